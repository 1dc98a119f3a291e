/*
 * Builds a read-only list of template libraries to borrow from. Each row shows the library name in
 * column 0 and its status in column 1, and keeps the name and path in hidden cells past the shown
 * columns. LoadLibraries fills the rows from a library scan, and MarkBorrowed then writes "默认" or
 * "已借用" into the status column of rows already loaded. btnBorrowClick reads the current row back
 * through RowInfo, refuses marked or pathless rows, and otherwise stores the row in m_chosen and
 * accepts.
 */
#include "BorrowFrm.h"

#include "DelphiText.h"
#include "LxExtGrid.h"
#include "MessageService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Hidden per-row values past the two shown columns.
constexpr int kNameValue = 0;
constexpr int kPathValue = 1;

} // namespace

TfrmBorrow::TfrmBorrow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBorrow"));
    setWindowTitle(QStringLiteral("借用其他模板库资料"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("实际工作中，您可能需要借用其他模板库中的某些资料表格，"), this));
    column->addWidget(new QLabel(QStringLiteral("本功能协助您完成这项工作，请在下面选中要借用的模板库。"), this));

    LxExtGrid1 = new TLxExtGrid(this);
    LxExtGrid1->setObjectName(QStringLiteral("LxExtGrid1"));
    TLxExtTree *tree = LxExtGrid1->Tree();
    tree->SetEnable(false);
    tree->EnableRoot = false;
    tree->ShowLines = true;
    tree->AutoRowNumber = true;
    TLxSetting &s = *LxExtGrid1->LxSetting();
    s.ClickToChangeEditCol = false; // a header click must not open a column for editing
    s.XColums().Add(QStringLiteral("模板库名称"), 350);
    s.XColums().Add(QStringLiteral("状态"), 70)->Alignment = LxTypes::taCenter;
    s.SetActive(true);
    LxExtGrid1->SetFixedRowHeight(22);
    // Keeps only the header rows, so the grid starts with no data rows.
    LxExtGrid1->SetRowCount(LxExtGrid1->HeaderRowCount());
    LxExtGrid1->SetEditing(false);
    LxExtGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    LxExtGrid1->OnCanEditCell = [](int, int, bool &canEdit) { canEdit = false; }; // a list to choose from
    LxExtGrid1->OnDblClickCell = [this](int, int row) {
        // Only a double click on a data row borrows; rows below HeaderRowCount() are headers.
        if (row >= LxExtGrid1->HeaderRowCount())
            btnBorrowClick();
    };
    column->addWidget(LxExtGrid1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnBorrow = new QPushButton(QStringLiteral("借用(&B)"), this);
    btnBorrow->setObjectName(QStringLiteral("btnBorrow"));
    btnBorrow->setDefault(true);
    btnExit = new QPushButton(QStringLiteral("退出(&X)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    buttons->addWidget(btnBorrow);
    buttons->addWidget(btnExit);
    column->addLayout(buttons);
    connect(btnBorrow, &QPushButton::clicked, this, &TfrmBorrow::btnBorrowClick);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);

    resize(560, 382);
}

void TfrmBorrow::addRow(const TExtendInfo &info)
{
    const int row = LxExtGrid1->AddRow();
    // ColCount() is the first column past the shown ones, where the hidden name and path are
    // stored.
    const int hidden = LxExtGrid1->ColCount();
    // RowInfo reads the hidden copies, not the shown name, so a row added for an empty TExtendInfo
    // gives back an empty path.
    LxExtGrid1->SetCells(0, row, info.Name);
    LxExtGrid1->SetCells(hidden + kNameValue, row, info.Name);
    LxExtGrid1->SetCells(hidden + kPathValue, row, info.Path);
}

bool TfrmBorrow::LoadLibraries(QString *error, const QString &root)
{
    // Drops the rows of any earlier load, so loading again does not list libraries twice.
    LxExtGrid1->SetRowCount(LxExtGrid1->HeaderRowCount());
    TLibraryScan scan;
    // On failure the grid keeps only its header rows and the scan fills `error`.
    if (!ScanLibraryFiles(scan, error, root))
        return false;
    // Each slot keeps its position; a slot without a value becomes a row with empty name and path,
    // which btnBorrowClick later refuses.
    for (const auto &slot : scan.slots)
        addRow(slot.value_or(TExtendInfo{}));
    // Libraries that are not in any listed slot follow the listed ones.
    for (const TExtendInfo &info : scan.unlisted)
        addRow(info);
    if (LxExtGrid1->DataRowCount() > 0) {
        const int first = LxExtGrid1->HeaderRowCount();
        LxExtGrid1->ClearRowSelect();
        LxExtGrid1->SelectRow(first);
        LxExtGrid1->FocusCell(0, first);
    }
    return true;
}

TExtendInfo TfrmBorrow::RowInfo(int row) const
{
    const int hidden = LxExtGrid1->ColCount();
    return {LxExtGrid1->Cells(hidden + kNameValue, row), LxExtGrid1->Cells(hidden + kPathValue, row)};
}

void TfrmBorrow::MarkBorrowed(const QList<TTempletFile> &libraries)
{
    for (const TTempletFile &library : libraries) {
        // Rows are searched top to bottom, and the break stops at the first match, so a path
        // listed twice is marked once.
        for (int row = LxExtGrid1->HeaderRowCount(); row < LxExtGrid1->RowCount(); ++row) {
            const QString path = RowInfo(row).Path;
            // An empty path never matches, so rows without a library file stay unmarked.
            if (!path.isEmpty() && path == library.LibraryFile) {
                // Any non-blank text in column 1 makes btnBorrowClick refuse the row.
                LxExtGrid1->SetCells(1, row, library.Id == 0 ? QStringLiteral("默认") : QStringLiteral("已借用"));
                break;
            }
        }
    }
}

void TfrmBorrow::btnBorrowClick()
{
    const int row = LxExtGrid1->Row();
    // Row() below HeaderRowCount() means no data row is current.
    if (row < LxExtGrid1->HeaderRowCount()) {
        Messages::ask(this, QStringLiteral("请选择要借用的模板库。"), QStringLiteral("确认"),
                      Messages::Icon::Information, Messages::Ok);
        return;
    }
    if (!Delphi::trim(LxExtGrid1->Cells(1, row)).isEmpty()) {
        Messages::ask(this, QStringLiteral("该模板库已经被借用，请选择其他的模板库。"), QStringLiteral("确认"),
                      Messages::Icon::Information, Messages::Ok);
        return;
    }
    const TExtendInfo info = RowInfo(row);
    if (info.Path.isEmpty()) {
        // An appTemplates entry whose file is not installed: there is nothing to borrow.
        Messages::ask(this, QStringLiteral("该行没有对应的模板库文件，请选择其他的模板库。"), QStringLiteral("确认"),
                      Messages::Icon::Information, Messages::Ok);
        return;
    }
    m_chosen = info;
    accept();
}
