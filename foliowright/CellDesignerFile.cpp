// The designer's 文件 menu beside 保存 and 返回 (CellDesigner.cpp): saving under another name,
// saving one sheet, imports, exports, page setup, preview and printing.
#include "CellDesigner.h"

#include "CellFileDialogs.h"
#include "Global.h"
#include "MessageService.h"
#include "TCell.h"

#include <QFileInfo>

namespace {
const QString kAllFiles = QStringLiteral("所有文件 (*)");
}

void TCellDesignerFrm::FileSaveAs()
{
    const QString file = cellctrl::chooseSaveFile(this, QStringLiteral("SaveDlg"), QStringLiteral("另存为"),
                                                  {QStringLiteral("表格文件 (*.cll)"), kAllFiles}, QStringLiteral("cll"));
    if (file.isEmpty())
        return;
    // A changed workbook goes back to the caller as well, even when the file cannot be written.
    if (m_cell->IsModified() == 1) {
        m_cell->CommitCellEdit();
        m_saved = true;
    }
    if (m_cell->SaveFile(file, 0) != 1)
        Messages::warning(this, QStringLiteral("文件“%1”没有保存：%2").arg(QFileInfo(file).fileName(), m_cell->LastError()));
}

void TCellDesignerFrm::ExportPdfFile()
{
    const QString file = cellctrl::chooseSaveFile(this, QStringLiteral("SaveDialog_PDF"), QStringLiteral("输出PDF文件"),
                                                  {QStringLiteral("PDF文件 (*.pdf)"), kAllFiles}, QStringLiteral("pdf"));
    if (file.isEmpty())
        return;
    if (m_cell->ExportPdf(file, -1, 0, m_cell->GetSheetCount()))
        Messages::information(this, QStringLiteral("成功导出到pdf格式文件。"));
    else
        Messages::warning(this, QStringLiteral("PDF文件“%1”没有写成：%2").arg(QFileInfo(file).fileName(), m_cell->LastError()));
}

void TCellDesignerFrm::ExportHtmlFile()
{
    const QString file = cellctrl::chooseSaveFile(this, QStringLiteral("SaveDialog_HTML"), QStringLiteral("输出HTML文件"),
                                                  {QStringLiteral("超文本文件 (*.htm)"), kAllFiles}, QStringLiteral("htm"));
    if (file.isEmpty())
        return;
    // A page that was not written is said, as for PDF: ending silently would look like success.
    if (m_cell->ExportHtml(file) == 1)
        Messages::information(this, QStringLiteral("成功导出到html格式文件。"));
    else
        Messages::warning(this, QStringLiteral("HTML文件“%1”没有写成：%2").arg(QFileInfo(file).fileName(), m_cell->LastError()));
}

void TCellDesignerFrm::ImportExcel()
{
    // The colour question comes first, so that the marking after the import finds the colour.
    if (m_varCellMode)
        Global::AskVarCellColorScheme(this);
    if (m_cell->ImportExcelDialog() != 1 || !m_varCellMode)
        return;
    if (Messages::confirm(this, QStringLiteral("是否要自动标识变量格？")))
        command(QStringLiteral("actAutoChangeToVarCell"))->trigger();
}

void TCellDesignerFrm::ConnectFileCommands()
{
    wire("N11Click", [this] { m_cell->ImportTextDialog(); });
    wire("ExcelE1Click", [this] { ImportExcel(); });
    wire("T5Click", [this] { m_cell->ExportTextDialog(); });
    wire("A4Click", [this] { FileSaveAs(); });
    wire("mnuFileSaveSheetClick", [this] { m_cell->SheetSaveAs(m_cell->GetCurSheet(), QString()); });
    wire("ExcelE2Click", [this] { m_cell->ExportExcelDialog(); });
    wire("HTMLH1Click", [this] { ExportHtmlFile(); });
    wire("PDFP1Click", [this] { ExportPdfFile(); });
    wire("FilePageSetting", [this] { m_cell->PagesetDialog(); });
    // The toolbar's 打印 shows the print dialog as the menu item does.
    wire("FilePrintWithDlg", [this] { m_cell->PrintSheet(1, m_cell->GetCurSheet()); });
    wire("FilePrintWithoutDlg", [this] { m_cell->PrintSheet(1, m_cell->GetCurSheet()); });
    wire("FilePrintPreview", [this] { m_cell->PrintPreviewEx(0, m_cell->GetCurSheet(), false); });
}
