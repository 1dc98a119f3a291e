/*
 * Builds the seal dialog around a TLxGrid whose rows below the header mirror the SealList rows one
 * to one: grid row = seal row + HeaderRowCount. Each command calls its SealList method, then
 * refills the whole grid and selects the returned row, so the grid is always redrawn from the
 * list. Cell edits go through OnCellValidate to SealList::EndEdit. A refusal by the store sets
 * m_refill, and OnEditCellDone refills the grid once the edit is over. The picture preview follows
 * the grid's current row.
 */
#include "StamperyManager.h"

#include "FileDialogs.h"
#include "LxGrid.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "SheetPlan.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The bundled seals are PNG pictures, so PNG is offered beside the older formats.
const QString kPictureFilter = QStringLiteral("所有 (*.png *.gif *.jpg *.jpeg *.bmp);;PNG 文件 (*.png);;GIF 文件 (*.gif);;"
                                              "JPEG 文件 (*.jpg *.jpeg);;位图文件 (*.bmp)");

// Empty bytes give a null pixmap without a load attempt, as do bytes that do not decode; callers
// treat null as "no picture".
QPixmap pixmapOf(const QByteArray &bytes)
{
    QPixmap pixmap;
    if (!bytes.isEmpty())
        pixmap.loadFromData(bytes);
    return pixmap;
}

} // namespace

// The dialog is the parent of every SealList message.
TfrmStamperyManager::TfrmStamperyManager(QWidget *parent) : QDialog(parent), m_seals(this)
{
    setObjectName(QStringLiteral("frmStamperyManager"));
    setWindowTitle(QStringLiteral("电子印签"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // Makes one dialog-owned action with its object name, tooltip and a standard icon of the
    // current style.
    const auto action = [this](const char *name, const QString &text, const QString &hint, QStyle::StandardPixmap icon) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setIcon(style()->standardIcon(icon));
        return a;
    };
    actNew = action("actNew", QStringLiteral("增加印章(&A)"), QStringLiteral("增加印章"), QStyle::SP_FileDialogNewFolder);
    actDelete = action("actDelete", QStringLiteral("删除印章(&R)"), QStringLiteral("删除印章"), QStyle::SP_TrashIcon);
    actMoveUp = action("actMoveUp", QStringLiteral("上移(&U)"), QStringLiteral("上移"), QStyle::SP_ArrowUp);
    actMoveDown = action("actMoveDown", QStringLiteral("下移(&D)"), QStringLiteral("下移"), QStyle::SP_ArrowDown);
    actInsPic = new QAction(QStringLiteral("选择印章"), this);
    actInsPic->setObjectName(QStringLiteral("actInsPic"));
    connect(actNew, &QAction::triggered, this, &TfrmStamperyManager::onNew);
    connect(actDelete, &QAction::triggered, this, &TfrmStamperyManager::onDelete);
    connect(actMoveUp, &QAction::triggered, this, [this] { onMove(true); });
    connect(actMoveDown, &QAction::triggered, this, [this] { onMove(false); });
    connect(actInsPic, &QAction::triggered, this, &TfrmStamperyManager::onInsPic);

    auto *listLabel = new QLabel(QStringLiteral("印章列表:"), this);
    auto *tools = new QHBoxLayout;
    tools->addWidget(listLabel, 0, Qt::AlignBottom);
    tools->addStretch(1);
    for (QAction *a : {actNew, actDelete, actMoveUp, actMoveDown}) {
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        // The button is named after its action without the "act" prefix: actNew gives btnNew.
        b->setObjectName(QStringLiteral("btn") + a->objectName().mid(3));
        tools->addWidget(b);
    }

    LxGrid1 = new TLxGrid(this);
    LxGrid1->setObjectName(QStringLiteral("LxGrid1"));
    TLxSetting *model = LxGrid1->LxSetting();
    // The columns follow SealList::Column, so a grid column index is the column passed to text and
    // EndEdit; ID and SortX are kept but hidden.
    const struct { const char *caption; int width; bool visible; } columns[] = {
        {"名称", 160, true}, {"所属单位", 150, true}, {"备注", 130, true}, {"ID", 80, false}, {"SortX", 80, false},
    };
    for (const auto &c : columns) {
        TXColumn *column = model->Columns()->Add(QString::fromUtf8(c.caption), c.width);
        column->WordWrap = true;
        column->SetVisible(c.visible);
    }
    model->ClickToChangeEditCol = false;
    model->SetAutoRowHeight(true);
    model->SetActive(true);
    // The grid starts with only its header rows; fillGrid adds the seal rows.
    LxGrid1->SetRowCount(LxGrid1->HeaderRowCount());
    // Several rows can be selected for deletion; moving refuses more than one.
    LxGrid1->setSelectionMode(QAbstractItemView::MultiSelection);
    LxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    LxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LxGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(actNew);
        menu.addAction(actDelete);
        menu.addSeparator();
        menu.addAction(actMoveUp);
        menu.addAction(actMoveDown);
        menu.exec(LxGrid1->viewport()->mapToGlobal(pos));
    });
    LxGrid1->OnRowChanged = [this](int, int) { ShowSealPicture(); };
    LxGrid1->OnCellValidate = [this](int col, int row, QString &value, bool &valid) {
        // Grid rows count the header, seal rows do not.
        const int sealRow = row - LxGrid1->HeaderRowCount();
        // EndEdit says Saved even when the store refused the change, so a refusal is detected by
        // failedChanges moving.
        const int failedBefore = m_seals.failedChanges();
        const auto result = m_seals.EndEdit(sealRow, col, value);
        if (result == SealList::EditResult::EmptyName || result == SealList::EditResult::DuplicateName) {
            // EndEdit has already shown its message for these two cases.
            valid = false;
            return;
        }
        // The store refused: the list was read again, and the grid follows once the edit is over.
        m_refill = m_seals.failedChanges() != failedBefore;
        // After a refusal the cell keeps the grid's previous text; otherwise it shows the stored,
        // trimmed value, so "  印章A " is shown as "印章A".
        value = m_refill ? LxGrid1->Cells(col, row) : m_seals.text(sealRow, col);
    };
    LxGrid1->OnEditCellDone = [this](int, int row) {
        if (m_refill) {
            m_refill = false;
            // The ID is read from the hidden column before the refill, because the list was read
            // again and the seal may sit at another row or be gone, in which case rowOfId gives -1
            // and nothing is selected.
            const qint64 id = LxGrid1->Cells(SealList::IdColumn, row).toLongLong();
            fillGrid();
            SelectSeal(m_seals.rowOfId(id));
        }
    };

    auto *previewLabel = new QLabel(QStringLiteral("预览:"), this);
    btnInsPic = new QToolButton(this);
    btnInsPic->setObjectName(QStringLiteral("btnInsPic"));
    btnInsPic->setDefaultAction(actInsPic);
    btnInsPic->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *previewTools = new QHBoxLayout;
    previewTools->addWidget(previewLabel, 0, Qt::AlignBottom);
    previewTools->addStretch(1);
    previewTools->addWidget(btnInsPic);

    // Has no parent until the scroll area takes it through setWidget.
    imgPreview = new QLabel;
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *previewArea = new QScrollArea(this);
    previewArea->setWidget(imgPreview);
    previewArea->setWidgetResizable(true);
    previewArea->setBackgroundRole(QPalette::Base);

    btnInsert = new QPushButton(QStringLiteral("插入"), this);
    btnInsert->setObjectName(QStringLiteral("btnInsert"));
    btnInsert->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    CheckBox1 = new QCheckBox(QStringLiteral("固定印章"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setVisible(false);
    connect(btnInsert, &QPushButton::clicked, this, &TfrmStamperyManager::onInsert);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *left = new QVBoxLayout;
    left->addLayout(tools);
    left->addWidget(LxGrid1, 3);
    left->addLayout(previewTools);
    left->addWidget(previewArea, 2);
    auto *right = new QVBoxLayout;
    right->addSpacing(24);
    right->addWidget(btnInsert);
    right->addWidget(btnCancel);
    right->addStretch(1);
    right->addWidget(CheckBox1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);
    // The size is fixed, matching the fixed-size dialog hint.
    setFixedSize(562, 541);

    // Opening: the grid shows the store in its display order, the first seal current.
    m_seals.load();
    fillGrid();
    if (m_seals.rowCount() > 0)
        SelectSeal(0);
}

TfrmStamperyManager::~TfrmStamperyManager() = default;

void TfrmStamperyManager::fillGrid()
{
    const int h = LxGrid1->HeaderRowCount();
    LxGrid1->BeginUpdate();
    // All five columns are written, including the hidden ID column that OnEditCellDone reads back.
    LxGrid1->SetRowCount(h + m_seals.rowCount());
    for (int r = 0; r < m_seals.rowCount(); ++r) {
        for (int c = 0; c < SealList::ColumnCount; ++c)
            LxGrid1->SetCells(c, h + r, m_seals.text(r, c));
    }
    LxGrid1->EndUpdate();
    // Run after EndUpdate, since the word-wrapped columns need the final text to size their rows.
    LxGrid1->AutoSizeRows();
}

int TfrmStamperyManager::CurrentSeal() const
{
    const int row = LxGrid1->Row() - LxGrid1->HeaderRowCount();
    // The header rows and any rows past the list give -1.
    return row >= 0 && row < m_seals.rowCount() ? row : -1;
}

QList<int> TfrmStamperyManager::SelectedSeals() const
{
    QList<int> rows;
    for (int row : LxGrid1->SelectedRows()) {
        const int seal = row - LxGrid1->HeaderRowCount();
        if (seal >= 0 && seal < m_seals.rowCount())
            rows.append(seal);
    }
    return rows;
}

void TfrmStamperyManager::SelectSeal(int sealRow)
{
    // Cleared first, so the given row ends up as the only selected one; an out-of-range row leaves
    // nothing selected and the preview empty.
    LxGrid1->ClearRowSelect();
    if (sealRow < 0 || sealRow >= m_seals.rowCount()) {
        ShowSealPicture();
        return;
    }
    const int row = sealRow + LxGrid1->HeaderRowCount();
    LxGrid1->FocusCell(SealList::NameColumn, row);
    LxGrid1->SelectRow(row);
    ShowSealPicture();
}

void TfrmStamperyManager::ShowSealPicture()
{
    imgPreview->clear();
    const int seal = CurrentSeal();
    if (seal >= 0)
        imgPreview->setPixmap(pixmapOf(m_seals.picture(seal)));
}

void TfrmStamperyManager::onNew()
{
    // The grid is refilled even on -1, because a refused send has read the list again.
    const int row = m_seals.AddSeal();
    fillGrid();
    SelectSeal(row);
}

void TfrmStamperyManager::onDelete()
{
    const QList<int> selected = SelectedSeals();
    if (m_seals.rowCount() == 0 || selected.isEmpty())
        return;
    const int before = m_seals.rowCount();
    const int next = m_seals.DeleteSeals(selected);
    // The count unchanged and -1 means the deletion was declined; when every seal went, the count
    // changed, so the grid is still refilled.
    if (m_seals.rowCount() == before && next < 0)
        return;   // not confirmed
    fillGrid();
    SelectSeal(next);
}

void TfrmStamperyManager::onMove(bool up)
{
    const int moved = m_seals.MoveSeal(CurrentSeal(), SelectedSeals(), up);
    if (moved < 0)
        return;
    fillGrid();
    SelectSeal(moved);
}

void TfrmStamperyManager::onInsPic()
{
    if (m_seals.rowCount() == 0 || CurrentSeal() < 0)
        return;
    // Seal pictures are first looked for beside the program, then where the last one came from.
    QFileDialog dialog(this, QStringLiteral("选择印章"),
                       FileDialogs::startFolder(QStringLiteral("png"), ProgramPaths::programFolder()));
    dialog.setObjectName(QStringLiteral("dlgOpenPicture"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kPictureFilter);
    if (FileDialogs::exec(dialog, QStringLiteral("png"), FileDialogs::Start::AsSet) == QDialog::Accepted
        && !dialog.selectedFiles().isEmpty())
        LoadSealPicture(dialog.selectedFiles().constFirst());
}

bool TfrmStamperyManager::LoadSealPicture(const QString &path)
{
    const int seal = CurrentSeal();
    if (seal < 0)
        return false;
    // The limits of a picture on a sheet hold for a seal, which goes onto sheets: checked before
    // anything is decoded, so a picture too large to decode is told as such.
    QString problem;
    // readPictureFile reports the sheet-picture limits in `problem`; the bytes are decoded only
    // when it stays empty.
    const QByteArray bytes = cellctrl::readPictureFile(path, &problem);
    const QPixmap pixmap = problem.isEmpty() ? pixmapOf(bytes) : QPixmap();
    if (pixmap.isNull()) {
        // The reader's own problem text comes first; otherwise a generic message with the path in
        // native separators.
        Messages::error(this, problem.isEmpty() ? QStringLiteral("无法读取图片文件“%1”。").arg(QDir::toNativeSeparators(path))
                                                : problem);
        return false;
    }
    // Shown before the store answers; after a refusal the refill and SelectSeal redraw the preview
    // from the list as read again.
    imgPreview->setPixmap(pixmap);
    // "seal.png" gives ".png"; a file without a suffix stores an empty extension.
    const QString suffix = QFileInfo(path).suffix();
    // Taken before saving, because a refusal reloads the list and may move the row.
    const qint64 id = m_seals.id(seal);
    const bool saved = m_seals.SaveSealPicture(seal, bytes, suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    if (!saved) {
        fillGrid();
        SelectSeal(m_seals.rowOfId(id));
    }
    return saved;
}

void TfrmStamperyManager::onInsert()
{
    // CanInsert shows its own messages; the dialog is accepted only when the check passes.
    if (!m_seals.CanInsert(CurrentSeal()))
        return;
    accept();
}

SealRecord TfrmStamperyManager::ChosenSeal() const
{
    // With no current row, record(-1) gives a default SealRecord: id 0 and empty fields.
    return m_seals.record(CurrentSeal());
}
