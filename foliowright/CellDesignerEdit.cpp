// The designer's 编辑 menu and editing buttons: clipboard, special paste, find and replace,
// select all, the clear and fill families, series and fills across sheets, special characters,
// hyperlinks, going to a cell and the date and time stamps.
#include "CellDesigner.h"

#include "CellTypes.h"
#include "DateStamp.h"
#include "Locate.h"
#include "MessageService.h"
#include "SpecialPaste.h"
#include "TCell.h"

#include <QRect>

QRect TCellDesignerFrm::SelectionRect() const
{
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    m_cell->GetSelectRange(col1, row1, col2, row2);
    return QRect(QPoint(col1, row1), QPoint(col2, row2));
}

void TCellDesignerFrm::ConnectEditCommands()
{
    wire("EditCut", [this] {
        const QRect r = SelectionRect();
        m_cell->CutRange(r.left(), r.top(), r.right(), r.bottom());
    });
    wire("EditCopy", [this] {
        const QRect r = SelectionRect();
        m_cell->CopyRange(r.left(), r.top(), r.right(), r.bottom());
    });
    // Everything, at the current cell, in the size copied.
    wire("EditPaste", [this] { m_cell->Paste(m_cell->GetCurCol(), m_cell->GetCurRow(), 0, 1, 1); });
    wire("EditSpecialPaste", [this] {
        TSpecialPasteFrm frm(m_cell, this);
        Messages::execDialog(&frm);
    });
    wire("EditSelectAll", [this] {
        m_cell->CellOp164();
        const int sheet = m_cell->GetCurSheet();
        m_cell->SelectRange(1, 1, m_cell->GetCols(sheet) - 1, m_cell->GetRows(sheet) - 1);
        m_cell->Invalidate();
    });
    const struct { const char *command; int code; } clears[] = {
        {"EditClearContent", cellctrl::ClearContent}, {"EditClearFormula", cellctrl::ClearFormula},
        {"EditClearHyperlink", cellctrl::ClearHyperlink}, {"EditClearFormat", cellctrl::ClearFormat},
        {"EditClearAll", cellctrl::ClearAll}};
    for (const auto &c : clears)
        wire(c.command, [this, code = c.code] { m_cell->ClearSelectedCells(code); });
    wire("EditSpecialChar", [this] { m_cell->SpecialCharDialog(); });
    // Both the menu item and the toolbar button edit the current cell's hyperlink.
    wire("EditHyperlink", [this] { m_cell->HyperlinkDialog(); });
    wire("ToolButton47Click", [this] { m_cell->HyperlinkDialog(); });
    const struct { const char *command; int code; } fills[] = {
        {"EditFillDown", 1}, {"EditFillRight", 2}, {"EditFillUp", 4}, {"EditFillLeft", 8}, {"EditFileRepeat", 16}};
    for (const auto &f : fills)
        wire(f.command, [this, code = f.code] { m_cell->FillSelectedCells(code); });
    wire("EditFind", [this] { m_cell->FindDialog(0); });
    wire("EditReplace", [this] { m_cell->FindDialog(1); });
    // The menu item and the toolbar button both open the series dialog.
    wire("S2Click", [this] { m_cell->FillSeriesDialog(); });
    wire("BarFillSerialDlg", [this] { m_cell->FillSeriesDialog(); });
    wire("EditFillBetweenSheet", [this] { m_cell->FillBetweenSheets(); });
    wire("EditGoto", [this] {
        TLocatefrm frm(m_cell, this);
        Messages::execDialog(&frm);
    });
}

void TCellDesignerFrm::StampDateTime(bool date, int k)
{
    // One moment for the whole command: every cell of the selection shows the same time.
    const double value = DateStamp::Value(DateStamp::Now(), date);
    DateStamp::Stamp(m_cell, SelectionRect(), m_cell->GetCurSheet(), date, k, value);
    UpdateUndoRedoState();
}
