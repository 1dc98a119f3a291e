#pragma once
// Outline groups of a sheet: spans of rows (or columns) that fold away together.
//
// The groups of one axis nest: two groups are disjoint or one holds the other, never crossing,
// and no two cover the same span. A group's level is its depth, 1 for the outermost. A
// collapsed group hides its lines; the lines show again when it is expanded or removed, and
// lines the user hid stay hidden either way (they are kept apart, in Sheet::hiddenRows/Cols).
#include "Workbook.h"

#include <utility>

namespace cellctrl {

// Levels deeper than this are refused, as spreadsheet programs and Excel files allow no more.
inline constexpr int MaxOutlineLevel = 7;

enum class OutlineChange {
    Done,
    Nothing,     // no group to remove, or the same group exists already
    BadSpan,     // lines outside the sheet
    Crossing,    // a new group would cross an existing one
    TooDeep      // a new group would nest deeper than MaxOutlineLevel
};

QVector<OutlineGroup> &outlineGroups(Sheet &sheet, bool rows);
const QVector<OutlineGroup> &outlineGroups(const Sheet &sheet, bool rows);

// Sorted by first line (outer groups before the inner ones that start on the same line), no
// repeated span, levels recounted. Keeps a group that crosses another (only damaged bytes
// hold one) at the depth its containing groups give it.
void normalizeOutline(QVector<OutlineGroup> &groups);

// Adds a group over lines first .. last (either order), expanded. `lineCount` is the sheet's
// count including header line 0, so data lines run 1 .. lineCount - 1.
OutlineChange addOutlineGroup(QVector<OutlineGroup> &groups, int first, int last, int lineCount);

// Removes one level over the span, as ungrouping does in a spreadsheet: the outermost groups
// lying wholly inside first .. last go (those nested in them move up a level); when none lies
// inside, the innermost group holding the whole span goes.
OutlineChange removeOutlineGroups(QVector<OutlineGroup> &groups, int first, int last, int lineCount);

// The deepest level on the axis, 0 without groups.
int outlineDepth(const QVector<OutlineGroup> &groups);

// Collapses every group of `level` and deeper and expands the others; false when nothing
// changed. Level depth + 1 (or more) expands every group.
bool showOutlineLevel(QVector<OutlineGroup> &groups, int level);

// Which lines of an axis take no room: hidden by the user or folded into a collapsed group.
class HiddenLines
{
public:
    HiddenLines(const Sheet &sheet, bool rows);
    bool contains(int line) const;
    bool any() const { return !hidden_->isEmpty() || !folded_.empty(); }

private:
    const QSet<int> *hidden_;
    std::vector<std::pair<int, int>> folded_;   // disjoint, sorted spans of collapsed groups
};

} // namespace cellctrl
