/*
 * Carries out the new-table command of a project editor. NewFileExecute picks a path by the
 * editor's view: the template view asks about the selected template through AskNewTable, while the
 * sequence and time views open the template browser. Both paths build a node record with the
 * model's next table id and pass it to addTable, which puts the node into the tree before the
 * project stores the table, then selects it. finishNewTable then fills variable cells, removes
 * pictures and clears the edit state, but only when the table was stored and is the one shown.
 */
#include "NewFileCommand.h"

#include "DelphiText.h"
#include "EditorFrm.h"
#include "EditorSupport.h"
#include "MessageService.h"
#include "NewFileQueryFrm.h"
#include "NewXFrm.h"
#include "VariableFill.h"

#include <QTreeWidget>

namespace {

void reportProjectError(TfrmEditor *editor)
{
    // Prefers the model's own error text; the fixed message is used only when the model gives
    // none.
    const QString error = editor->Model()->LastError();
    Messages::warning(editor, error.isEmpty() ? QStringLiteral("工程文件保存失败。") : error);
}

// Adds the table to the project and its node to the view, then selects it (which shows it).
// Null when the project did not take it.
QTreeWidgetItem *addTable(TfrmEditor *editor, const TNodeRec &rec, QTreeWidgetItem *templateNode,
                          const QByteArray &sheetText)
{
    EditorModel *model = editor->Model();
    QTreeWidgetItem *node = editor->AddNewTableNode(rec, templateNode);
    // A failed store is reported, but while the project stays loaded the node is kept and
    // selected; only an unloaded project loses the node and makes the result null.
    if (!model->AddTable(rec, QDate::currentDate(), sheetText)) {
        reportProjectError(editor);
        if (!model->IsLoaded()) {
            delete node;
            return nullptr;
        }
    }
    if (node) {
        // Every ancestor up to the root is expanded so the selected new node is visible.
        for (QTreeWidgetItem *p = node->parent(); p; p = p->parent()) {
            p->setExpanded(true);
            // The sequence view hides a template's attached-table row; a new table shows it again.
            if (p == node->parent() && p->text(1) == QStringLiteral("附") && p->isHidden())
                p->setHidden(false);
        }
        editor->SelectNode(node);
    }
    return node;
}

// The steps after the table is shown: fill (n = running number, -1 no fill), pictures (template
// view only), and the clean edit state when the editing control holds the new table.
void finishNewTable(TfrmEditor *editor, int tableId, int runningNumber, bool removePictures)
{
    EditorModel *model = editor->Model();
    TCell *pen = editor->SheetPane()->CellForMoban();
    bool stored = true;
    // The fill runs only when a running number was given, so -1 skips it entirely.
    if (runningNumber >= 0)
        stored = FillVariableCells(*model, pen, tableId, runningNumber, editor);
    if (removePictures)
        stored = RemoveUnfixedPictures(*model, pen, tableId, editor) && stored;
    // The edit state is reset only when the editing control really shows this table and loaded it,
    // so another table's state is never cleared.
    if (stored && model->ShownTableId() == tableId && !model->IsShownLoadFailed())
        ResetEditState(pen);
}

void newInTemplateView(TfrmEditor *editor, QTreeWidgetItem *node)
{
    const TNodeRec *rec = NodeRecOf(node);
    if (!rec || (rec->Kind != nkTemplate && rec->Kind != nkTable)) {
        Messages::information(editor, QStringLiteral("请选择要新建样式表格。"));
        return;
    }
    // A selected table stands for its parent template, so both kinds lead to the same template
    // node and the same template id.
    QTreeWidgetItem *templateNode = rec->Kind == nkTemplate ? node : node->parent();
    const TNodeRec *templ = NodeRecOf(templateNode);
    if (!templ)
        return;
    EditorModel *model = editor->Model();
    const int templateId = rec->Kind == nkTemplate ? rec->Id : rec->ParentId;
    const TTemplateSheets sheets = model->TemplateSheets(templateId);
    QString name = templ->Name;
    // Counted before the new node is added: a template that already has 3 tables gives the running
    // number 4.
    const int runningNumber = templateNode->childCount() + 1;
    // The dialog starts on option 2 only when the template has a non-empty FileObjX; otherwise it
    // starts on 0.
    int option = sheets.Found && !sheets.FileObjX.isEmpty() ? 2 : 0;
    bool autoFill = true;
    if (!AskNewTable(name, option, autoFill, editor))
        return;
    if (Delphi::trim(name).isEmpty()) {
        Messages::warning(editor, QStringLiteral("名称无效，请提供一个正确有效的名称。"));
        return;
    }
    // A sheet the program cannot read would become a table that shows as something else.
    const TTemplateSheets source = option == 3 && sheets.Found ? model->TemplateSheets(0) : sheets;
    if (const QString refusal = TemplateFormatRefusal(source); !refusal.isEmpty()) {
        Messages::warning(editor, refusal);
        return;
    }
    WaitCursor wait;
    QByteArray text;
    // Option 0, or a template without sheets, adds the table with empty sheet text; option 3 takes
    // the FileObj of template id 0.
    if (sheets.Found) {
        if (option == 1)
            text = sheets.FileObj;
        else if (option == 2)
            text = sheets.FileObjX;
        else if (option == 3)
            text = source.FileObj;
    }
    const TNodeRec table = MakeNodeRec(model->NextTableId(), name, nkTable, templateId);
    if (!addTable(editor, table, templateNode, text))
        return;
    // Unchecking auto fill passes -1, so no variable cells are filled; pictures are still tidied
    // in this view.
    finishNewTable(editor, table.Id, autoFill ? runningNumber : -1, true);
}

void newFromBrowser(TfrmEditor *editor)
{
    EditorModel *model = editor->Model();
    QString name;
    QByteArray text;
    int templateId = -1;
    if (!AskNewFile(model->Library(), name, text, templateId, editor))
        return;
    WaitCursor wait;
    // The template id comes from the browser, so the new table is filed under the chosen template
    // even though no tree node is passed as its parent.
    const TNodeRec table = MakeNodeRec(model->NextTableId(), name, nkTable, templateId);
    if (!addTable(editor, table, nullptr, text))
        return;
    // The browser path always fills with running number 0 and leaves pictures as they are.
    finishNewTable(editor, table.Id, 0, false);
}

} // namespace

void NewFileExecute(TfrmEditor *editor)
{
    if (!editor)
        return;
    QTreeWidgetItem *node = editor->CurrentNode();
    // A current node is required in every view, though only the template view reads it.
    if (!node)
        return;
    switch (editor->ViewMode()) {
    case TfrmEditor::TemplateView:
        newInTemplateView(editor, node);
        break;
    case TfrmEditor::SequenceView:
    case TfrmEditor::TimeView:
        newFromBrowser(editor);
        break;
    // Views other than these leave the command without effect.
    default:
        break;
    }
}
