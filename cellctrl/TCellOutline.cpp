// Outline groups and best-fit sizes of TCell.
#include "TCell.h"

#include "CellBestFit.h"
#include "SheetOutline.h"

#include "MessageService.h"

using namespace cellctrl;

namespace {

// Turns an outline result into the message kept in lastError_. Done gives an empty string, and
// Nothing reads differently for adding and for removing. The final return covers any value outside
// the listed cases.
QString outlineError(OutlineChange result, bool adding)
{
    switch (result) {
    case OutlineChange::Done:
        return {};
    case OutlineChange::Nothing:
        return adding ? QStringLiteral("所选区域已经是一个分级显示。") : QStringLiteral("所选区域没有分级显示。");
    case OutlineChange::BadSpan:
        return QStringLiteral("所选区域不在表页内。");
    case OutlineChange::Crossing:
        return QStringLiteral("分级显示不能与已有的分级显示交叉，请选择包含它或在它之内的区域。");
    case OutlineChange::TooDeep:
        return QStringLiteral("分级显示最多只能有%1级。").arg(MaxOutlineLevel);
    }
    return {};
}

// Adds (or removes) a group on the current sheet in one undo step. A refused addition is told
// to the user: the command came from a menu, and it must not come to nothing without a word.
bool changeOutline(TCell *cell, Workbook *book, int sheet, bool rows, bool adding, int first, int last,
                          QString &error)
{
    if (!book->isValidSheet(sheet))
        return false;
    OutlineChange result = OutlineChange::Nothing;
    // The line count of the matching direction (rows for row groups, columns otherwise) bounds the
    // group that is added or removed.
    const int lines = rows ? book->sheet(sheet).rows : book->sheet(sheet).cols;
    book->modifySheet(sheet, [&](Sheet &s) {
        QVector<OutlineGroup> &groups = outlineGroups(s, rows);
        result = adding ? addOutlineGroup(groups, first, last, lines) : removeOutlineGroups(groups, first, last, lines);
    });
    error = outlineError(result, adding);
    // Only Crossing and TooDeep on an addition open a message box. Nothing and BadSpan, and every
    // refused removal, only fill `error` for the caller to read.
    if (adding && (result == OutlineChange::Crossing || result == OutlineChange::TooDeep))
        Messages::information(cell, error);
    return result == OutlineChange::Done;
}

} // namespace

// Each of the four Add/Delete commands commits the pending edit and acts on the current sheet.
// lastError_ receives the message, which is empty on success.
bool TCell::AddRowCompage(int row1, int row2)
{
    CommitCellEdit();
    return changeOutline(this, book_, curSheet_, true, true, row1, row2, lastError_);
}

bool TCell::DeleteRowCompage(int row1, int row2)
{
    CommitCellEdit();
    return changeOutline(this, book_, curSheet_, true, false, row1, row2, lastError_);
}

bool TCell::AddColCompage(int col1, int col2)
{
    CommitCellEdit();
    return changeOutline(this, book_, curSheet_, false, true, col1, col2, lastError_);
}

bool TCell::DeleteColCompage(int col1, int col2)
{
    CommitCellEdit();
    return changeOutline(this, book_, curSheet_, false, false, col1, col2, lastError_);
}

bool TCell::DeleteAllCompage()
{
    CommitCellEdit();
    if (!book_->isValidSheet(curSheet_))
        return false;
    const Sheet &s = book_->sheet(curSheet_);
    // With no group in either direction, the sheet is left untouched and false comes back with a
    // message, rather than calling modifySheet to change nothing.
    if (s.rowGroups.isEmpty() && s.colGroups.isEmpty()) {
        lastError_ = QStringLiteral("表页没有分级显示。");
        return false;
    }
    return book_->modifySheet(curSheet_, [](Sheet &t) {
        t.rowGroups.clear();
        t.colGroups.clear();
    });
}

namespace {

// The current cell does not stay on a folded line, where typing would fill a cell nobody sees:
// it moves to the next shown line (the one with the group's button), else the one before.
void leaveFoldedLines(TCell *cell, const Workbook *book, int sheet)
{
    // The current column and row belong to the current sheet, so a change on any other sheet
    // leaves the cursor where it is.
    if (!book->isValidSheet(sheet) || cell->GetCurSheet() != sheet)
        return;
    const Sheet &s = book->sheet(sheet);
    // Searches forward from `v` up to `count - 1`, then backward down to 1, and returns `v` itself
    // when every line is hidden. With count 10 and hidden {4, 5}, v = 4 gives 6; with hidden {8,
    // 9}, v = 8 gives 7.
    auto shown = [](const HiddenLines &hidden, int v, int count) {
        for (int n = v; n < count; ++n)
            if (!hidden.contains(n))
                return n;
        for (int n = v - 1; n >= 1; --n)
            if (!hidden.contains(n))
                return n;
        return v;
    };
    // HiddenLines is built after the fold has changed, so it reflects the new collapsed state.
    const int col = shown(HiddenLines(s, false), cell->GetCurCol(), s.cols);
    const int row = shown(HiddenLines(s, true), cell->GetCurRow(), s.rows);
    if (col != cell->GetCurCol() || row != cell->GetCurRow())
        cell->MoveToCell(col, row);
}

bool setCollapsed(Workbook *book, int sheet, bool rows, int first, int last, int collapsed)
{
    if (!book->isValidSheet(sheet))
        return false;
    // The bounds are put in order, so (5, 3) finds the group stored as first 3 and last 5. Only a
    // group with exactly these bounds matches; a range inside or around a group finds nothing.
    if (first > last)
        std::swap(first, last);
    const QVector<OutlineGroup> &groups = outlineGroups(book->sheet(sheet), rows);
    const auto it = std::find_if(groups.begin(), groups.end(),
                                 [&](const OutlineGroup &g) { return g.first == first && g.last == last; });
    if (it == groups.end())
        return false;
    // The group is found again by its position inside modifySheet, because the lambda receives its
    // own Sheet reference and the iterator belongs to the const view.
    const qsizetype index = it - groups.begin();
    return book->modifySheet(sheet, [&](Sheet &s) { outlineGroups(s, rows)[index].collapsed = collapsed != 0; });
}

} // namespace

bool TCell::SetRowCompageCollapsed(int row1, int row2, int collapsed)
{
    CommitCellEdit();
    const bool done = setCollapsed(book_, curSheet_, true, row1, row2, collapsed);
    // The cursor check runs even when no group matched, and it is harmless then because nothing
    // was folded.
    leaveFoldedLines(this, book_, curSheet_);
    return done;
}

bool TCell::SetColCompageCollapsed(int col1, int col2, int collapsed)
{
    CommitCellEdit();
    const bool done = setCollapsed(book_, curSheet_, false, col1, col2, collapsed);
    leaveFoldedLines(this, book_, curSheet_);
    return done;
}

namespace {

bool showLevel(Workbook *book, int sheet, bool rows, int level)
{
    // Levels below 1 are refused before the sheet is touched. `changed` stays false unless
    // showOutlineLevel reports a change.
    if (!book->isValidSheet(sheet) || level < 1)
        return false;
    bool changed = false;
    book->modifySheet(sheet, [&](Sheet &s) { changed = showOutlineLevel(outlineGroups(s, rows), level); });
    return changed;
}

} // namespace

bool TCell::ShowRowCompageLevel(int level)
{
    CommitCellEdit();
    const bool done = showLevel(book_, curSheet_, true, level);
    leaveFoldedLines(this, book_, curSheet_);
    return done;
}

bool TCell::ShowColCompageLevel(int level)
{
    CommitCellEdit();
    const bool done = showLevel(book_, curSheet_, false, level);
    leaveFoldedLines(this, book_, curSheet_);
    return done;
}

// Both best-fit queries take an explicit sheet rather than curSheet_, and they leave the measuring
// to the CellBestFit functions.
int TCell::GetRowBestHeight(int row, int sheet) const
{
    return bestRowHeight(*book_, sheet, row);
}

int TCell::GetColBestWidth(int col, int sheet) const
{
    return bestColWidth(*book_, sheet, col);
}
