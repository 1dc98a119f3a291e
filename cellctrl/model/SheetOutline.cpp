/*
 * Maintains one axis's outline groups as a sorted list with no repeated span and recounted levels.
 * Adding and removing groups each end in normalizeOutline, because a level is only the count of
 * groups holding a group and any edit can change that count. showOutlineLevel only flips collapsed
 * flags. HiddenLines reads a sheet's user-hidden set and its collapsed groups once, merging the
 * groups into sorted disjoint spans so each lookup is one binary search.
 */
#include "SheetOutline.h"

#include <algorithm>

namespace cellctrl {

namespace {

bool holds(const OutlineGroup &outer, const OutlineGroup &inner)
{
    // Containment is inclusive, so a group holds itself; callers that count holders skip the
    // group's own entry.
    return outer.first <= inner.first && inner.last <= outer.last;
}

bool crosses(const OutlineGroup &a, int first, int last)
{
    // True when the spans overlap without either holding the other, e.g. [2,5] against [4,8].
    // Disjoint or nested spans give false.
    return (a.first < first && first <= a.last && a.last < last) || (first < a.first && a.first <= last && last < a.last);
}

bool goodSpan(int &first, int &last, int lineCount)
{
    if (first > last)
        std::swap(first, last);
    return first >= 1 && last < lineCount;
}

} // namespace

QVector<OutlineGroup> &outlineGroups(Sheet &sheet, bool rows)
{
    return rows ? sheet.rowGroups : sheet.colGroups;
}

const QVector<OutlineGroup> &outlineGroups(const Sheet &sheet, bool rows)
{
    return rows ? sheet.rowGroups : sheet.colGroups;
}

void normalizeOutline(QVector<OutlineGroup> &groups)
{
    if (groups.isEmpty())
        return;
    std::sort(groups.begin(), groups.end(), [](const OutlineGroup &a, const OutlineGroup &b) {
        // Among groups that share a start, outer ones sort first, so a repeated span always lands
        // right after its twin for the merge below.
        return a.first != b.first ? a.first < b.first : a.last > b.last;
    });
    QVector<OutlineGroup> out;
    out.reserve(groups.size());
    for (const OutlineGroup &g : std::as_const(groups)) {
        if (!out.isEmpty() && out.last().first == g.first && out.last().last == g.last) {
            out.last().collapsed = out.last().collapsed || g.collapsed;   // one span, one group
            continue;
        }
        out.append(g);
    }
    for (OutlineGroup &g : out) {
        // The level is 1 plus the number of other groups holding this one: [2,10], [3,5] and [4,4]
        // get levels 1, 2 and 3. The double loop is quadratic in the group count.
        int depth = 1;
        for (const OutlineGroup &h : std::as_const(out)) {
            if (&h != &g && holds(h, g))
                ++depth;
        }
        // the byte reader takes levels up to 8; only damaged bytes could nest deeper
        g.level = std::min(depth, MaxOutlineLevel + 1);
    }
    groups = out;
}

OutlineChange addOutlineGroup(QVector<OutlineGroup> &groups, int first, int last, int lineCount)
{
    if (!goodSpan(first, last, lineCount))
        return OutlineChange::BadSpan;
    for (const OutlineGroup &g : std::as_const(groups)) {
        // The identical-span test runs before the crossing test, so adding an existing group again
        // answers Nothing.
        if (g.first == first && g.last == last)
            return OutlineChange::Nothing;
        if (crosses(g, first, last))
            return OutlineChange::Crossing;
    }
    // The new group goes into a copy, so a TooDeep refusal leaves `groups` as it was.
    QVector<OutlineGroup> grown = groups;
    grown.append({first, last, 1, false});
    normalizeOutline(grown);
    if (outlineDepth(grown) > MaxOutlineLevel)
        return OutlineChange::TooDeep;
    groups = grown;
    return OutlineChange::Done;
}

OutlineChange removeOutlineGroups(QVector<OutlineGroup> &groups, int first, int last, int lineCount)
{
    if (!goodSpan(first, last, lineCount))
        return OutlineChange::BadSpan;
    const OutlineGroup span{first, last, 0, false};
    QVector<OutlineGroup> inside;
    for (const OutlineGroup &g : std::as_const(groups)) {
        if (holds(span, g))
            inside.append(g);
    }
    QVector<OutlineGroup> drop;
    for (const OutlineGroup &g : std::as_const(inside)) {
        const bool outermost = std::none_of(inside.begin(), inside.end(), [&](const OutlineGroup &h) {
            return !(h.first == g.first && h.last == g.last) && holds(h, g);
        });
        if (outermost)
            drop.append(g);
    }
    // Example with groups [2,10] and [4,8]. Removing over [1,12] drops [2,10], and [4,8] rises to
    // level 1. Removing over [5,6] finds no group inside, so the innermost holder [4,8] goes.
    if (drop.isEmpty()) {
        const OutlineGroup *innermost = nullptr;
        for (const OutlineGroup &g : std::as_const(groups)) {
            // Each holder lying within the current pick replaces it, so the final pick is the
            // narrowest group that holds the whole span.
            if (holds(g, span) && (!innermost || holds(*innermost, g)))
                innermost = &g;
        }
        if (!innermost)
            return OutlineChange::Nothing;
        drop.append(*innermost);
    }
    groups.erase(std::remove_if(groups.begin(), groups.end(), [&](const OutlineGroup &g) {
        return std::any_of(drop.begin(), drop.end(), [&](const OutlineGroup &d) { return d.first == g.first && d.last == g.last; });
    }), groups.end());
    normalizeOutline(groups);
    return OutlineChange::Done;
}

int outlineDepth(const QVector<OutlineGroup> &groups)
{
    int depth = 0;
    for (const OutlineGroup &g : groups)
        depth = std::max(depth, g.level);
    return depth;
}

bool showOutlineLevel(QVector<OutlineGroup> &groups, int level)
{
    bool changed = false;
    for (OutlineGroup &g : groups) {
        // With levels 1, 2 and 3, level 2 leaves level 1 expanded and collapses 2 and 3; level 1
        // collapses every group.
        const bool collapse = g.level >= level;
        if (g.collapsed != collapse) {
            g.collapsed = collapse;
            changed = true;
        }
    }
    return changed;
}

// Keeps a pointer into the sheet's hidden set, so this object must not outlive the sheet it was
// built from.
HiddenLines::HiddenLines(const Sheet &sheet, bool rows) : hidden_(rows ? &sheet.hiddenRows : &sheet.hiddenCols)
{
    for (const OutlineGroup &g : outlineGroups(sheet, rows)) {
        if (g.collapsed)
            folded_.emplace_back(g.first, g.last);
    }
    if (folded_.empty())
        return;
    std::sort(folded_.begin(), folded_.end());
    std::vector<std::pair<int, int>> merged;
    // Overlapping or touching spans merge. Sorted [3,5], [4,4] and [6,9] become [3,9], since 6
    // directly follows 5.
    for (const auto &span : folded_) {
        if (!merged.empty() && span.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    folded_ = std::move(merged);
}

bool HiddenLines::contains(int line) const
{
    if (hidden_->contains(line))
        return true;
    auto it = std::upper_bound(folded_.begin(), folded_.end(), line,
                               [](int v, const std::pair<int, int> &span) { return v < span.first; });
    return it != folded_.begin() && line <= std::prev(it)->second;
}

} // namespace cellctrl
