#include "PrintCommands.h"

#include "BatchPrint.h"
#include "CellUtils.h"
#include "EditorFrm.h"
#include "EditorSupport.h"
#include "ExportExcel.h"
#include "MessageService.h"
#include "TCell.h"

#include <QList>
#include <QPair>

using namespace cellctrl;

namespace PrintCommands {

namespace {

const QString kCaption = QStringLiteral("提示");

// A table whose stored text did not load shows a blank sheet in its place: printing it would
// hand out an empty form as that table.
bool refuseUnreadTable(TfrmEditor *editor, const TNodeRec *rec)
{
    if (!rec || rec->Kind != nkTable || !editor->SheetPane()->IsLoadFailed())
        return false;
    Messages::information(editor, QStringLiteral("表格“%1”的内容无法读取，不能打印。").arg(rec->Name));
    return true;
}

void reportPrint(TfrmEditor *editor, int pages)
{
    if (pages < 0)
        Messages::warning(editor, QStringLiteral("打印失败：无法打开打印机或输出文件。"));
}

// A print goes by the name of the node printed: the print dialog proposes "<name>.pdf", as the
// batch print proposes its top node's name.
TCell *named(TCell *cell, const TNodeRec *rec)
{
    if (cell && rec)
        cell->SetPrintDocName(SafeFileName(rec->Name));
    return cell;
}

// All content of the control's current sheet, with the print dialog.
void printWhole(TfrmEditor *editor, TCell *cell, const TNodeRec *rec)
{
    named(cell, rec)->SetPrintOptions(1, 1, 1, 1);
    reportPrint(editor, cell->PrintSheet(1, cell->GetCurSheet()));
}

void batch(TfrmEditor *editor, QTreeWidgetItem *node, int mode, int itemKind)
{
    RunBatchPrint(editor, node, *editor->Model(), mode, itemKind, editor->StatusBar());
}

// The control that shows template `rec`: the editing control, which holds it once it is selected,
// unless its sheet text is of another format (the control then kept what it had). Null, and the
// user told, when the template's text does not load: a blank or another sheet would be printed.
TCell *templateCell(TfrmEditor *editor, const TNodeRec *rec)
{
    const TTemplateSheets sheets = editor->Model()->TemplateSheets(rec->Id);
    TCell *printer = editor->SheetPane()->clPrinter();
    SheetLoadResult result = SheetLoadResult::NoCell;
    LoadSheetText(printer, sheets.FileObj, sheets.XType, &result);
    if (result != SheetLoadResult::Loaded && result != SheetLoadResult::Empty) {
        Messages::information(editor, QStringLiteral("模板“%1”的内容无法读取，不能打印。").arg(rec->Name));
        return nullptr;
    }
    return editor->Model()->ShownTableId() == -1 ? editor->SheetPane()->CellForMoban() : printer;
}

// The overlay copy of the shown table in clPrinter; false (and the user told) when it failed.
TCell *overlayCopy(TfrmEditor *editor)
{
    TCell *printer = editor->SheetPane()->clPrinter();
    if (!MakeOverlayCopy(editor->SheetPane()->CellForMoban(), printer)) {
        Messages::warning(editor, QStringLiteral("无法复制表格用于套打：%1").arg(printer->LastError()));
        return nullptr;
    }
    return printer;
}

} // namespace

void MarkLockedCellsNoPrint(TCell *cell, int sheet)
{
    const Workbook *book = cell ? cell->workbook() : nullptr;
    if (!book || !book->isValidSheet(sheet))
        return;
    // Only stored cells can be locked: a cell never written has the default input mode.
    QList<QPair<int, int>> locked;
    for (const CellStore::Row entry : book->sheet(sheet).cells.rows()) {
        for (const CellSlot &slot : entry.cells) {
            if (book->isValidCell(slot.col, entry.row, sheet) && book->style(slot.style).inputMode == InputLocked)
                locked.append({slot.col, entry.row});
        }
    }
    const CellBulkUpdate bulk(cell);
    for (const auto &[col, row] : std::as_const(locked))
        cell->SetCellNoPrint(col, row, sheet, 1);
}

bool MakeOverlayCopy(TCell *source, TCell *printer)
{
    if (!source || !printer)
        return false;
    // An entry still open in the cell editor is part of what the user sees.
    source->CommitCellEdit();
    QByteArray bytes;
    if (source->SaveToBuffer(bytes) <= 0 || !printer->LoadFromBuffer(bytes))
        return false;
    // The copy shows the sheet the user looks at, not the first one.
    printer->SetCurSheet(source->GetCurSheet());
    MarkLockedCellsNoPrint(printer, printer->GetCurSheet());
    printer->SetPrintOptions(0, 1, 1, 0);
    return true;
}

void PrintAllData(TfrmEditor *editor)
{
    QTreeWidgetItem *node = editor ? editor->CurrentNode() : nullptr;
    if (!node)
        return;
    const TNodeRec *rec = NodeRecOf(node);
    const bool table = rec && rec->Kind == nkTable;
    TEditorSheetPane *pane = editor->SheetPane();
    if (pane->IsExampleMode()) {
        if (!table) {
            Messages::information(editor, QStringLiteral("范例不提供批量打印的功能。"), kCaption);
            return;
        }
        if (Messages::ask(editor, QStringLiteral("确定要打印范例文件吗？"), kCaption, Messages::Icon::Question,
                          Messages::Yes | Messages::No, Messages::Yes)
            != Messages::Yes)
            return;
        printWhole(editor, pane->clDemo(), rec);
        return;
    }
    if (!table) {
        batch(editor, node, 0, nkTable);
        return;
    }
    if (refuseUnreadTable(editor, rec))
        return;
    printWhole(editor, pane->CellForMoban(), rec);
}

void PrintUserData(TfrmEditor *editor)
{
    QTreeWidgetItem *node = editor ? editor->CurrentNode() : nullptr;
    if (!node)
        return;
    if (editor->SheetPane()->IsExampleMode()) {
        Messages::information(editor, QStringLiteral("范例不提供套打相关的功能。"), kCaption);
        return;
    }
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable) {
        batch(editor, node, 1, nkTable);
        return;
    }
    if (refuseUnreadTable(editor, rec))
        return;
    if (TCell *printer = named(overlayCopy(editor), rec))
        reportPrint(editor, printer->PrintSheet(1, printer->GetCurSheet()));
}

void PreviewAllData(TfrmEditor *editor)
{
    QTreeWidgetItem *node = editor ? editor->CurrentNode() : nullptr;
    if (!node)
        return;
    const TNodeRec *rec = NodeRecOf(node);
    // What the editing control shows for any other node is left from before.
    if (!rec || (rec->Kind != nkTable && rec->Kind != nkTemplate))
        return;
    TEditorSheetPane *pane = editor->SheetPane();
    const bool example = pane->IsExampleMode();
    TCell *cell = example ? pane->clDemo() : pane->CellForMoban();
    if (!example && rec->Kind == nkTemplate)
        cell = templateCell(editor, rec);
    else if (!example && refuseUnreadTable(editor, rec))
        return;
    if (!cell)
        return;
    named(cell, rec)->SetPrintOptions(1, 1, 1, 1);
    cell->PrintPreview(1, cell->GetCurSheet());
}

void PreviewUserData(TfrmEditor *editor)
{
    QTreeWidgetItem *node = editor ? editor->CurrentNode() : nullptr;
    if (!node)
        return;
    if (editor->SheetPane()->IsExampleMode()) {
        Messages::information(editor, QStringLiteral("范例不提供套打有关的功能。"), kCaption);
        return;
    }
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec || rec->Kind != nkTable || refuseUnreadTable(editor, rec))
        return;
    if (TCell *printer = named(overlayCopy(editor), rec))
        printer->PrintPreview(1, printer->GetCurSheet());
}

void PrintTemplates(TfrmEditor *editor)
{
    QTreeWidgetItem *node = editor ? editor->CurrentNode() : nullptr;
    if (!node)
        return;
    if (editor->SheetPane()->IsExampleMode()) {
        Messages::information(editor, QStringLiteral("范例不提供打印空表的功能。"), kCaption);
        return;
    }
    switch (NodeKind(node)) {
    case nkTemplate:
        if (TCell *cell = templateCell(editor, NodeRecOf(node)))
            printWhole(editor, cell, NodeRecOf(node));
        break;
    case nkTable:
        Messages::ask(editor, QStringLiteral("请选择模版节点或者分类节点。"), kCaption, Messages::Icon::Information,
                      Messages::Ok);
        break;
    default:
        batch(editor, node, 0, nkTemplate);
        break;
    }
}

} // namespace PrintCommands
