/*
 * Exports a table to an .xlsx file through a fixed-size dialog that holds a hidden copy of the
 * sheet control. runExport proposes a file name from the node's name, lets a fill callback load
 * the workbook into the hidden control, and shows the dialog only when that succeeds. accept
 * checks and completes the typed path, creates its folder, prepares the current sheet of the
 * hidden copy and writes the file, keeping the report's notes for runExport to show afterwards.
 * The two entry points fill the copy either from a live control or, when the editor shows another
 * sheet, from the table's stored text.
 */
#include "ExportExcel.h"

#include "CellFileDialogs.h"
#include "CellUtils.h"
#include "DelphiText.h"
#include "EditorFrm.h"
#include "EditorSupport.h"
#include "FileDialogs.h"
#include "FileNames.h"
#include "MainStatusBar.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "TCell.h"
#include "XlsxExport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

using namespace cellctrl;

namespace {

// Above this many cells outside row 0 and column 0, only the cells actually stored are prepared
// instead of the whole range.
constexpr qint64 PreparedCellLimit = 1000000;
// Cap, in UTF-16 units, on the base name proposed for the file.
constexpr int FileNameLimit = 120;

} // namespace

QString SafeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar ch : name) {
        // Control characters and the reserved path characters become '_', then spaces, dots and
        // ideographic spaces are cut from both ends. Example: " a:b. " becomes "a_b".
        if (ch.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(ch))
            out += u'_';
        else
            out += ch;
    }
    auto cut = [](QChar ch) { return ch == u' ' || ch == u'.' || ch == QChar(0x3000); };
    while (!out.isEmpty() && cut(out.front()))
        out.remove(0, 1);
    while (!out.isEmpty() && cut(out.back()))
        out.chop(1);
    // After the cut a trailing high surrogate is dropped so no pair is split; an empty result
    // becomes "_" so a name always remains.
    out = out.left(FileNameLimit);
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("_") : out;
}

void PrepareExportSheet(TCell *cell, int sheet)
{
    Workbook *book = cell ? cell->workbook() : nullptr;
    // Nothing happens without a workbook, for an unknown sheet, or when the sheet has no cell past
    // row 0 or column 0.
    if (!book || !book->isValidSheet(sheet))
        return;
    const Sheet &s = book->sheet(sheet);
    if (s.cols < 2 || s.rows < 2)
        return;
    // When no white color index is found, only the input mode is set.
    const int white = book->findColorIndex(QColor(255, 255, 255), true);
    const auto prepare = [white](Cell &c) {
        c.format.inputMode = InputEditable;
        if (white >= 0)
            c.format.backColor = white;
    };
    // Keeps the control in one bulk update for the whole preparation.
    const CellBulkUpdate bulk(cell);
    // Multiplied in 64 bits so large sheets cannot overflow int. Example: 1001 columns by 1001
    // rows give 1,000,000 cells, still within the limit, so the range from (1, 1) is changed at
    // once.
    if (qint64(s.cols - 1) * (s.rows - 1) <= PreparedCellLimit) {
        book->modifyRange(CellRange(1, 1, s.cols - 1, s.rows - 1), sheet, prepare);
        return;
    }
    // Positions are gathered first and changed afterwards, so the store is not modified while it
    // is being walked.
    QList<QPair<int, int>> stored;
    for (const CellStore::Row entry : s.cells.rows())
        for (const CellSlot &slot : entry.cells)
            stored.append({slot.col, entry.row});
    for (const auto &[col, row] : std::as_const(stored))
        book->modifyCell(col, row, sheet, prepare);
}

QString ProposedExcelFile(const QString &nodeName)
{
    // The folder last remembered for xlsx exports, else the program's Excel folder.
    const QString folder = FileDialogs::startFolder(QStringLiteral("xlsx"), ProgramPaths::programPath(QStringLiteral("Excel")));
    return QDir(folder).filePath(FileNames::fit({}, SafeFileName(nodeName), QStringLiteral(".xlsx")));
}

TfrmExportExcel::TfrmExportExcel(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmExportExcel"));
    setWindowTitle(QStringLiteral("导出到Excel"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Receives the workbook to export; every preparation step changes this copy, never the user's
    // control.
    m_cell = new TCell(this);
    m_cell->setObjectName(QStringLiteral("Cell1"));
    m_cell->hide();

    auto *label = new QLabel(QStringLiteral("文件名:"), this);
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    label->setBuddy(edtFileName);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setFixedWidth(28);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(label);
    nameRow->addWidget(edtFileName, 1);
    nameRow->addWidget(btnBrowse);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addLayout(buttons);
    setFixedSize(432, 91);

    connect(btnBrowse, &QPushButton::clicked, this, &TfrmExportExcel::Browse);
    // Goes to the overridden accept, so a click runs the checks and the export, and the dialog
    // closes only on success.
    connect(btnOK, &QPushButton::clicked, this, &TfrmExportExcel::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmExportExcel::LoadExportWorkbook(const QByteArray &buffer)
{
    return m_cell->LoadFromBuffer(buffer);
}

void TfrmExportExcel::Browse()
{
    QFileDialog dialog(this, QStringLiteral("导出到Excel"));
    dialog.setObjectName(QStringLiteral("ExcelFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.setNameFilter(QStringLiteral("Excel 文件 (*.xlsx)"));
    // Starts in the folder of an absolute typed path and preselects its file name; the chosen file
    // is written back with native separators.
    const QFileInfo current(Delphi::trim(edtFileName->text()));
    if (current.isAbsolute())
        dialog.setDirectory(current.absolutePath());
    dialog.selectFile(current.fileName());
    if (FileDialogs::exec(dialog, QStringLiteral("xlsx"), FileDialogs::Start::AsSet) == QDialog::Accepted
        && !dialog.selectedFiles().isEmpty())
        edtFileName->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

void TfrmExportExcel::accept()
{
    // Trimmed and given forward slashes before QFileInfo reads it. A relative path, or one ending
    // in a folder such as C:/out/, is refused and the dialog stays open.
    QString name = QDir::fromNativeSeparators(Delphi::trim(edtFileName->text()));
    const QFileInfo info(name);
    if (name.isEmpty() || !info.isAbsolute() || info.fileName().isEmpty()) {
        Messages::warning(this, QStringLiteral("文件名“%1”没有指明文件夹，请输入完整的文件名。").arg(edtFileName->text()));
        return;
    }
    // Only a name without any suffix is completed: C:/out/report becomes C:/out/report.xlsx, while
    // report.v2 is kept as typed.
    if (info.suffix().isEmpty())
        name += QStringLiteral(".xlsx");
    const QString folder = info.absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        Messages::warning(this, QStringLiteral("无法创建文件夹“%1”。").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    // Prepares the sheet the fill step selected in the hidden copy.
    PrepareExportSheet(m_cell, m_cell->GetCurSheet());
    XlsxExportReport report;
    // On failure the report's error is shown and the dialog stays open for another name.
    if (!m_cell->ExportExcelFile(name, &report)) {
        Messages::warning(this, QStringLiteral("导出Excel文件“%1”失败：%2").arg(QDir::toNativeSeparators(name), report.error));
        return;
    }
    // Kept for runExport, which reads them after the dialog has closed.
    m_written = name;
    m_cutCells = report.cutCells;
    m_namesLeftOut = report.namesLeftOut;
    // The next export proposes the folder this one went to, typed or chosen.
    FileDialogs::remember(QStringLiteral("xlsx"), name);
    QDialog::accept();
}

namespace {

// Where the editor of `owner` (or its window) shows its notes.
QStatusBar *statusBarFor(QWidget *owner)
{
    // The nearest enclosing editor with a status bar is used; otherwise statusBarOf decides.
    for (QWidget *w = owner; w; w = w->parentWidget()) {
        if (auto *editor = qobject_cast<TfrmEditor *>(w); editor && editor->StatusBar())
            return editor->StatusBar();
    }
    return statusBarOf(owner);
}

// Shows the dialog once `fill` has put the workbook into its control.
void runExport(QWidget *owner, const QString &nodeName, const std::function<bool(TCell *, QString *)> &fill)
{
    TfrmExportExcel dialog(owner);
    // The name is proposed before the fill, and a failed fill shows its error without the dialog
    // ever appearing.
    dialog.edtFileName->setText(QDir::toNativeSeparators(ProposedExcelFile(nodeName)));
    QString error;
    if (!fill(dialog.ExportCell(), &error)) {
        Messages::warning(owner, error);
        return;
    }
    if (Messages::execDialog(&dialog) != QDialog::Accepted)
        return;
    // The note and any warning about cut cells or names left out come only after a file was
    // written.
    showDoneInStatusBar(statusBarFor(owner), QStringLiteral("已导出Excel文件：%1").arg(QDir::toNativeSeparators(dialog.WrittenFile())));
    if (const QString notes = xlsxExportNotesText(dialog.CutCells(), dialog.NamesLeftOut()); !notes.isEmpty())
        Messages::warning(owner, notes);
}

} // namespace

void ExportTableToExcel(QWidget *owner, TCell *cell, const QString &nodeName)
{
    // Without a control nothing is exported and nothing is shown.
    if (!cell)
        return;
    runExport(owner, nodeName, [cell](TCell *copy, QString *error) {
        // The shown content, with an entry still open in the cell editor and unsaved edits.
        cell->CommitCellEdit();
        QByteArray bytes;
        // The content goes through a byte buffer into the dialog's copy, so the user's control is
        // only read; a save of zero or fewer bytes or a failed load is reported with the copy's
        // last error.
        if (cell->SaveToBuffer(bytes) <= 0 || !copy->LoadFromBuffer(bytes)) {
            *error = QStringLiteral("无法复制表格用于导出：%1").arg(copy->LastError());
            return false;
        }
        // The copy shows the same sheet, so the export writes the sheet the user sees.
        copy->SetCurSheet(cell->GetCurSheet());
        return true;
    });
}

void ExportTableToExcel(TfrmEditor *editor)
{
    const TNodeRec *rec = editor ? NodeRecOf(editor->CurrentNode()) : nullptr;
    // Only a table node is exported; any other node, or no editor or no current node, does
    // nothing.
    if (!rec || rec->Kind != nkTable)
        return;
    EditorModel *model = editor->Model();
    // When this table is the one shown, its live control is exported, unsaved edits included,
    // unless its content could not be loaded.
    if (model->ShownTableId() == rec->Id) {
        if (model->IsShownLoadFailed()) {
            Messages::information(editor, QStringLiteral("表格“%1”的内容无法读取，不能导出。").arg(rec->Name));
            return;
        }
        ExportTableToExcel(editor->window(), editor->SheetPane()->CellForMoban(), rec->Name);
        return;
    }
    // The editing control holds another sheet (the example is shown): the stored table goes out.
    const int id = rec->Id;
    const QString name = rec->Name;
    // id and name are copied into the lambda, so it does not keep the node's record pointer.
    runExport(editor->window(), name, [model, id, name](TCell *copy, QString *error) {
        const QByteArray text = model->SheetText(id);
        // An empty stored text and an unreadable one get different messages.
        if (!LoadSheetText(copy, text, 0)) {
            *error = text.isEmpty() ? QStringLiteral("表格“%1”没有内容，不能导出。").arg(name)
                                    : QStringLiteral("表格“%1”的内容无法读取，不能导出。").arg(name);
            return false;
        }
        return true;
    });
}
