// Sheet view switches, page-break display, go-to and fills of TCell.
#include "TCell.h"

#include "CellFill.h"
#include "CellView.h"

using namespace cellctrl;

namespace {

// Shared by the five Show* setters: `bar` points at the Sheet member to set, so one helper serves
// the tabs, both labels and both scroll bars. Any nonzero `show` counts as true, and the result is
// what modifySheet reports for `sheet`.
bool setBar(Workbook *book, int sheet, bool Sheet::*bar, int show)
{
    return book->modifySheet(sheet, [&](Sheet &s) { s.*bar = show != 0; });
}

// Reads the flag back as 0 or 1. An invalid sheet number also reads as 0, so the getters cannot
// tell a hidden bar from a missing sheet.
int barState(const Workbook *book, int sheet, bool Sheet::*bar)
{
    return book->isValidSheet(sheet) && book->sheet(sheet).*bar ? 1 : 0;
}

} // namespace

bool TCell::ShowSheetLabel(int show, int sheet) { return setBar(book_, sheet, &Sheet::showTabs, show); }
bool TCell::ShowSideLabel(int show, int sheet) { return setBar(book_, sheet, &Sheet::showSideLabel, show); }
bool TCell::ShowTopLabel(int show, int sheet) { return setBar(book_, sheet, &Sheet::showTopLabel, show); }
bool TCell::ShowHScroll(int show, int sheet) { return setBar(book_, sheet, &Sheet::showHScroll, show); }
bool TCell::ShowVScroll(int show, int sheet) { return setBar(book_, sheet, &Sheet::showVScroll, show); }
int TCell::GetSheetLabelState(int sheet) const { return barState(book_, sheet, &Sheet::showTabs); }
int TCell::GetSideLabelState(int sheet) const { return barState(book_, sheet, &Sheet::showSideLabel); }
int TCell::GetTopLabelState(int sheet) const { return barState(book_, sheet, &Sheet::showTopLabel); }
int TCell::GetHScrollState(int sheet) const { return barState(book_, sheet, &Sheet::showHScroll); }
int TCell::GetVScrollState(int sheet) const { return barState(book_, sheet, &Sheet::showVScroll); }

void TCell::ShowPageBreak(int show)
{
    // Asking for the state already shown returns without a repaint request.
    if (pageBreaksShown_ == (show != 0))
        return;
    pageBreaksShown_ = show != 0;
    Q_EMIT repaintRequested();
}

bool TCell::GotoCell(int col, int row, int sheet)
{
    if (!validCell(col, row, sheet))
        return false;
    // The sheet is switched first, so MoveToCell and ensureVisible act on the target sheet. An
    // invalid cell changes nothing and returns false.
    SetCurSheet(sheet);
    MoveToCell(col, row);
    if (view_)
        view_->ensureVisible(col, row);
    return true;
}

bool TCell::FillSelectedCells(int code)
{
    // The pending edit is committed before the read-only check, so typed text is kept even when
    // the fill is refused, and the fill sees the current contents.
    CommitCellEdit();
    if (readOnly_)
        return false;
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    if (!GetSelectRange(col1, row1, col2, row2))
        return false;
    const CellRange block(col1, row1, col2, row2);
    // A refusal for the selected block is reported to the user, and no cell is filled.
    if (const QString why = changeRefusal(block, curSheet_); !why.isEmpty()) {
        reportRefusal(why);
        return false;
    }
    return fillBlock(*book_, curSheet_, block, code);
}
