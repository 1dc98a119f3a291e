// Workbook files, imports and exports of TCell: the facade side; the formats live in their
// own units (CellFiles, SheetTransfer, the import and export units).
#include "TCell.h"

#include "CellFileDialogs.h"
#include "CellExportHtml.h"
#include "CellFiles.h"
#include "CellImportExcel.h"
#include "CellTextIO.h"
#include "CellPrinting.h"
#include "SheetTransfer.h"
#include "XlsxExport.h"

#include "AtomicFile.h"
#include "MessageService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>

#include <algorithm>

using namespace cellctrl;

namespace {

const QString WorkbookFilter = QStringLiteral("表格文件 (*.cll)");
const QString AllFilesFilter = QStringLiteral("所有文件 (*)");

// Whether a file read in may take the place of the whole workbook, which undo cannot bring
// back: a workbook holding anything the user made is given up only when the user says so.
bool mayReplace(QWidget *parent, const WorkbookData &d, const QString &file)
{
    // A workbook counts as holding something when it has more than one sheet, any defined name, or
    // a sheet with cells, merges or floating images; a lone empty sheet with no names is replaced
    // without asking.
    const bool holdsAnything = d.sheets.size() > 1 || !d.names.isEmpty()
        || std::any_of(d.sheets.cbegin(), d.sheets.cend(), [](const Sheet &s) {
               return !s.cells.isEmpty() || !s.merges.isEmpty() || !s.floatImages.isEmpty();
           });
    // The question defaults to No, so only an explicit Yes lets the replacement go ahead.
    return !holdsAnything
        || Messages::ask(parent, QStringLiteral("读入的文件“%1”将替换当前的整个表格，替换后不能撤消。\n\n是否继续？")
                                     .arg(QFileInfo(file).fileName()),
                         QStringLiteral("确认"), Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No)
               == Messages::Yes;
}

} // namespace

int TCell::SaveFile(const QString &file, int format)
{
    // The cell being edited is committed first so the text still in the editor is part of what
    // gets written.
    CommitCellEdit();
    // Only format 0 is accepted; any other format or an empty name fails with lastError_ set and
    // nothing written.
    if (format != 0 || file.isEmpty()) {
        lastError_ = QStringLiteral("不支持的文件格式。");
        return 0;
    }
    QString error;
    if (!writeWorkbookFile(file, book_->data(), &error)) {
        lastError_ = error;
        return 0;
    }
    // Success clears lastError_, so a caller reading it after a 1 finds no message from an earlier
    // failure.
    lastError_.clear();
    return 1;
}

int TCell::OpenFile(const QString &file)
{
    // The file is read into a separate WorkbookData, so a failed read leaves the current workbook
    // as it was; unlike the import dialogs, this neither asks before replacing nor marks the book
    // modified.
    WorkbookData data;
    QString error;
    if (!readWorkbookFile(file, data, &error)) {
        lastError_ = error;
        return 0;
    }
    lastError_.clear();
    adoptWorkbook(std::move(data));
    return 1;
}

int TCell::SheetSaveAs(int sheet, const QString &file)
{
    CommitCellEdit();
    if (!book_->isValidSheet(sheet)) {
        lastError_ = QStringLiteral("没有这个表页。");
        return 0;
    }
    QString target = file;
    // An empty name opens a save dialog; cancelling it returns 0 without touching lastError_.
    if (target.isEmpty()) {
        target = chooseSaveFile(this, QStringLiteral("CellSheetSaveAsDialog"), QStringLiteral("表页另存为"),
                                {WorkbookFilter, AllFilesFilter}, WorkbookFileSuffix);
        if (target.isEmpty())
            return 0;
    }
    QString error;
    // The one sheet is written as a workbook of its own through the same writer SaveFile uses;
    // unlike SaveFile, a failure here is also shown to the user.
    if (!writeWorkbookFile(target, sheetAsWorkbook(book_->data(), sheet), &error)) {
        lastError_ = error;
        Messages::warning(this, QStringLiteral("表页没有保存：%1").arg(error));
        return 0;
    }
    lastError_.clear();
    return 1;
}

int TCell::InsertSheetsFromFile(const QString &file, int first, int count, int at)
{
    CommitCellEdit();
    // Inserting changes the workbook, so a read-only control, or one whose EditRefusal gives a
    // reason, returns 0 with no message and lastError_ left as it was.
    if (readOnly_ || !EditRefusal().isEmpty())
        return 0;
    WorkbookData data;
    QString error;
    int inserted = 0;
    // A failed read leaves inserted at 0 with the read's error; insertSheetsFrom can also return 0
    // with its own error, and both cases end at the same warning.
    if (readWorkbookFile(file, data, &error))
        inserted = insertSheetsFrom(*book_, data, first, count, at, &error);
    if (inserted == 0) {
        lastError_ = error;
        Messages::warning(this, QStringLiteral("不能从文件插入表页：%1").arg(error));
        return 0;
    }
    lastError_.clear();
    // The return value is the number of sheets inserted, not just 1.
    showInsertedSheet(at);
    return inserted;
}

int TCell::AppendSheetsFromFile(const QString &file, int first, int count)
{
    // Appending is inserting at the position just past the last sheet.
    return InsertSheetsFromFile(file, first, count, GetSheetCount());
}

bool TCell::ExportPdf(const QString &file, int sheet, int first, int count)
{
    CommitCellEdit();
    QList<int> sheets;
    // A non-negative sheet picks that one sheet, and an invalid one picks nothing; a negative
    // sheet takes first to first+count-1 clipped to the book, so first -2 and count 5 give sheets
    // 0, 1 and 2 when the book has at least three.
    if (sheet >= 0) {
        if (book_->isValidSheet(sheet))
            sheets << sheet;
    } else {
        for (int i = std::max(0, first); i < first + count && i < GetSheetCount(); ++i)
            sheets << i;
    }
    if (sheets.isEmpty() || file.isEmpty()) {
        lastError_ = QStringLiteral("没有要输出的表页。");
        return false;
    }
    QString error;
    // The printer writes to the temporary path produceFile hands in; when printSheets reports no
    // pages the lambda returns false and the whole export fails.
    const bool ok = produceFile(file, [&](const QString &temp) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temp);
        printer.setDocName(QFileInfo(file).completeBaseName());
        return printSheets(*book_, sheets, printer, 1) > 0;
    }, &error);
    lastError_ = ok ? QString() : error;
    return ok;
}

int TCell::ExportExcelDialog()
{
    const QString file = chooseSaveFile(this, QStringLiteral("CellExportExcelDialog"), QStringLiteral("输出Excel文件"),
                                        {QStringLiteral("Excel文件 (*.xlsx)"), AllFilesFilter}, QStringLiteral("xlsx"));
    if (file.isEmpty())
        return 0;
    XlsxExportReport report;
    // ExportExcelFile fills report; a failure only warns with the file name and does not consult
    // the report.
    if (!ExportExcelFile(file, &report)) {
        Messages::warning(this, QStringLiteral("Excel文件“%1”没有写成。").arg(file));
        return 0;
    }
    showDoneInStatusBar(statusBarOf(this), QStringLiteral("已导出Excel文件：%1").arg(QDir::toNativeSeparators(file)));
    // A written file may still have left out cells or names; once the status bar shows success,
    // those are reported as a warning, and no warning appears when the notes text is empty.
    if (const QString notes = xlsxExportNotesText(report.cutCells, report.namesLeftOut); !notes.isEmpty())
        Messages::warning(this, notes);
    return 1;
}

int TCell::ExportHtml(const QString &file)
{
    CommitCellEdit();
    if (file.isEmpty()) {
        lastError_ = QStringLiteral("没有指定文件名。");
        return 0;
    }
    QString error;
    // The page title is the file's name without its suffix.
    if (!AtomicFile::write(file, workbookAsHtml(*book_, QFileInfo(file).completeBaseName()), &error)) {
        lastError_ = error;
        return 0;
    }
    lastError_.clear();
    return 1;
}

int TCell::ImportTextDialog()
{
    CommitCellEdit();
    if (readOnly_ || !EditRefusal().isEmpty())
        return 0;
    const QString file = chooseOpenFile(this, QStringLiteral("CellImportTextDialog"), QStringLiteral("读入文本文件"),
                                        {QStringLiteral("文本文件 (*.txt *.csv)"), AllFilesFilter});
    if (file.isEmpty())
        return 0;
    QString error;
    WorkbookData data;
    ReadProgress progress;
    // a reading the user stopped changes nothing and needs no word
    if (!readWithProgress(this, file, progress, [&] { importTextFile(file, data, &error, &progress); }))
        return 0;
    // An import that produced no sheets skips the question and goes straight to adoptImport, which
    // reports the failure.
    if (!data.sheets.isEmpty() && !mayReplace(this, book_->data(), file))
        return 0;
    return adoptImport(std::move(data), error);
}

int TCell::ImportExcelDialog()
{
    CommitCellEdit();
    if (readOnly_ || !EditRefusal().isEmpty())
        return 0;
    const QString file = chooseOpenFile(this, QStringLiteral("CellImportExcelDialog"), QStringLiteral("读入Excel文件"),
                                        {QStringLiteral("Excel文件 (*.xlsx *.xls)"),
                                         QStringLiteral("OpenDocument电子表格 (*.ods)"), AllFilesFilter});
    if (file.isEmpty())
        return 0;
    QString error;
    WorkbookData data;
    ImportNotes notes;
    ReadProgress progress;
    if (!readWithProgress(this, file, progress, [&] { importSpreadsheet(file, data, &error, &notes, &progress); }))
        return 0;
    if (!data.sheets.isEmpty() && !mayReplace(this, book_->data(), file))
        return 0;
    if (!adoptImport(std::move(data), error))
        return 0;
    // The notes are shown only after the data was adopted; an .xls file gets its own message in
    // place of any other notes.
    if (notes.kind == SpreadsheetKind::Xls)
        Messages::information(this, QStringLiteral("Excel 97-2003文件(.xls)只读入了其中的文字和数值，"
                                                   "格式、合并单元格和公式没有读入。另存为.xlsx文件后再读入可以保留它们。"));
    else if (!notes.isEmpty())
        Messages::information(this, notes.message());
    return 1;
}

int TCell::adoptImport(WorkbookData data, const QString &error)
{
    // Failure is decided by the sheets, not the error text: an import with sheets is adopted even
    // if error holds text, and with no sheets and no error text a general message is used.
    if (data.sheets.isEmpty()) {
        lastError_ = error.isEmpty() ? QStringLiteral("文件没有读入。") : error;
        Messages::warning(this, QStringLiteral("文件没有读入：%1").arg(lastError_));
        return 0;
    }
    lastError_.clear();
    adoptWorkbook(std::move(data));
    // An import is marked modified, since the book no longer matches any workbook file; OpenFile
    // does not do this.
    book_->setModified(true);
    return 1;
}

int TCell::ExportTextDialog()
{
    CommitCellEdit();
    const QString csvFilter = QStringLiteral("CSV文件(逗号分隔) (*.csv)");
    QString filter;
    const QString file = chooseSaveFile(this, QStringLiteral("CellExportTextDialog"), QStringLiteral("输出文本文件"),
                                        {QStringLiteral("文本文件(制表符分隔) (*.txt)"), csvFilter, AllFilesFilter},
                                        QStringLiteral("txt"), &filter);
    if (file.isEmpty())
        return 0;
    // A ".csv" or ".txt" name says what it holds; any other name is written as the filter chosen.
    const QString suffix = QFileInfo(file).suffix();
    // For example "a.CSV" is written as CSV, "a.txt" with the CSV filter chosen as tab-separated,
    // and "a.dat" with the CSV filter chosen as CSV.
    const bool csv = suffix.compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0
        || (suffix.compare(QStringLiteral("txt"), Qt::CaseInsensitive) != 0 && filter == csvFilter);
    // Only the current sheet is exported.
    const QString text = sheetAsText(*book_, curSheet_, csv ? QChar(u',') : QChar(u'\t'));
    QString error;
    // CSV is written as UTF-8 and tab-separated text as GBK.
    if (!AtomicFile::write(file, encodeTextFile(text, csv ? TextEncoding::Utf8 : TextEncoding::Gbk), &error)) {
        lastError_ = error;
        Messages::warning(this, QStringLiteral("文本文件没有写成：%1").arg(error));
        return 0;
    }
    lastError_.clear();
    return 1;
}
