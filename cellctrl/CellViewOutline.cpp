// The view's outline bars: a bracket and a button per group, the level buttons, and the clicks
// that fold groups away and back.
#include "CellView.h"

#include "SheetOutline.h"
#include "TCell.h"

#include <QPainter>

#include <algorithm>

namespace cellctrl {

namespace {

// Each nesting level gets a lane of this width across the bar, so the lane centres step by 14
// pixels from one level to the next.
constexpr int LevelStep = 14;    // room per level across the bar
constexpr int ButtonSize = 11;
constexpr int BarPad = 4;
const QColor BarLine(0x60, 0x60, 0x60);
const QColor ButtonEdge(0x80, 0x80, 0x80);

// Bar thickness from the deepest nesting, capped at MaxOutlineLevel + 1 lanes. Two levels give 2 *
// 14 + 4 = 32 pixels; a sheet without groups gives 0, which hides the bar.
int barSize(const QVector<OutlineGroup> &groups)
{
    const int depth = std::min(outlineDepth(groups), MaxOutlineLevel + 1);
    return depth > 0 ? depth * LevelStep + BarPad : 0;
}

// Centre of level `level`'s lane across the bar.
int lane(int level)
{
    // Out-of-range levels are clamped into the first or last lane. Level 1 is centred at 2 + 0 + 7
    // = 9 and level 2 at 2 + 14 + 7 = 23.
    return BarPad / 2 + (std::clamp(level, 1, MaxOutlineLevel + 1) - 1) * LevelStep + LevelStep / 2;
}

// A group inside a collapsed one is folded away with it: it shows neither bracket nor button.
bool foldedAway(const QVector<OutlineGroup> &groups, const OutlineGroup &g)
{
    return std::any_of(groups.begin(), groups.end(), [&](const OutlineGroup &h) {
        // Only a strictly enclosing collapsed group counts. A collapsed group with the very same
        // span does not fold this one away.
        return h.collapsed && h.first <= g.first && g.last <= h.last && !(h.first == g.first && h.last == g.last);
    });
}

} // namespace

int CellView::outlineBarWidth() const
{
    return barSize(sheet().rowGroups);
}

int CellView::outlineBarHeight() const
{
    return barSize(sheet().colGroups);
}

QVector<CellView::OutlineButton> CellView::outlineButtons() const
{
    QVector<OutlineButton> out;
    const Sheet &s = sheet();
    const int hw = headerWidth(), hh = headerHeight();
    const int fw = frozenWidth(), fh = frozenHeight();
    const int vw = viewport()->width(), vh = viewport()->height();
    // The same pass serves row groups, then column groups; `rows` swaps x and y throughout.
    for (const bool rows : {true, false}) {
        const QVector<OutlineGroup> &groups = outlineGroups(s, rows);
        const int bar = rows ? outlineBarWidth() : outlineBarHeight();
        if (bar == 0)
            continue;
        const int lines = rows ? s.rows : s.cols;
        const int frozen = rows ? s.frozenRows : s.frozenCols;
        auto edge = [&](int line) { return rows ? rowY(line) : colX(line); };
        // The end edge is measured in the pane of the line itself, so a line at the frozen
        // boundary ends where it shows.
        auto endEdge = [&](int line) { return rows ? rowY(line + 1, line) : colX(line + 1, line); };
        for (const OutlineGroup &g : groups) {
            if (foldedAway(groups, g))
                continue;
            // The button sits on the line after the group, where its summary is; on the line
            // before it when the group runs to the end of the sheet.
            const int at = g.last + 1 < lines ? g.last + 1 : g.first - 1;
            int centre = 0;
            if (at >= 1) {
                const int a = edge(at), b = endEdge(at);
                if (b - a <= 0)
                    continue;   // that line is hidden: no room for the button
                centre = (a + b) / 2;
            } else {
                centre = endEdge(g.last) + ButtonSize / 2 + 1;
            }
            const int across = lane(g.level);
            OutlineButton button;
            button.rows = rows;
            button.first = g.first;
            button.last = g.last;
            button.level = g.level;
            button.collapsed = g.collapsed;
            button.rect = rows ? QRect(across - ButtonSize / 2, centre - ButtonSize / 2, ButtonSize, ButtonSize)
                               : QRect(centre - ButtonSize / 2, across - ButtonSize / 2, ButtonSize, ButtonSize);
            // the pane of the button's line: frozen lines do not scroll
            const bool inFrozen = at >= 1 && at <= frozen;
            const QRect pane = rows ? QRect(QPoint(0, inFrozen ? hh : hh + fh), QPoint(bar - 1, inFrozen ? hh + fh - 1 : vh - 1))
                                    : QRect(QPoint(inFrozen ? hw : hw + fw, 0), QPoint(inFrozen ? hw + fw - 1 : vw - 1, bar - 1));
            // Clipping to the pane keeps a scrolled button from showing over the frozen lines or
            // the header; a button scrolled fully out is dropped.
            button.rect &= pane;
            if (!button.rect.isEmpty())
                out.append(button);
        }
        // Level buttons 1 .. depth + 1 where the other header band leaves room for them.
        const int depth = std::min(outlineDepth(groups), MaxOutlineLevel);
        const int band = rows ? hh : hw;
        if (band < ButtonSize + 2)
            continue;
        for (int level = 1; level <= depth + 1; ++level) {
            OutlineButton button;
            button.rows = rows;
            button.level = level;
            // Level buttons sit in the header band across from the bar, 2 pixels short of its
            // inner edge. With hh = 20, `along` is 20 - 11 - 2 = 7.
            const int across = lane(level), along = band - ButtonSize - 2;
            button.rect = rows ? QRect(across - ButtonSize / 2, along, ButtonSize, ButtonSize)
                               : QRect(along, across - ButtonSize / 2, ButtonSize, ButtonSize);
            // Level buttons keep first and last at 0; paintOutline and outlinePress tell them
            // apart from group buttons by that.
            out.append(button);
        }
    }
    return out;
}

void CellView::paintOutline(QPainter &p)
{
    const Sheet &s = sheet();
    const int bw = outlineBarWidth(), bh = outlineBarHeight();
    if (bw == 0 && bh == 0)
        return;
    const int hw = headerWidth(), hh = headerHeight();
    const int fw = frozenWidth(), fh = frozenHeight();
    const int vw = viewport()->width(), vh = viewport()->height();
    p.save();
    QFont font = this->font();
    font.setPixelSize(9);
    p.setFont(font);

    // Brackets of the expanded groups: a line along the group and a tick to its button.
    for (const bool rows : {true, false}) {
        const QVector<OutlineGroup> &groups = outlineGroups(s, rows);
        const int bar = rows ? bw : bh;
        if (bar == 0)
            continue;
        const int frozen = rows ? s.frozenRows : s.frozenCols;
        for (const OutlineGroup &g : groups) {
            if (g.collapsed || foldedAway(groups, g))
                continue;
            const int a = rows ? rowY(g.first) : colX(g.first);
            const int b = rows ? rowY(g.last + 1, g.last) : colX(g.last + 1, g.last);
            // Groups whose span shows as 2 pixels or less get no bracket, since the 2-pixel insets
            // would leave no line.
            if (b - a <= 2)
                continue;
            // Groups starting in the frozen lines are clipped from the header edge, so their
            // bracket may cross into the scrolling pane. Later groups are clipped to the scrolling
            // pane only.
            const bool scrolled = g.first > frozen;
            p.setClipRect(rows ? QRect(QPoint(0, scrolled ? hh + fh : hh), QPoint(bar - 1, vh - 1))
                               : QRect(QPoint(scrolled ? hw + fw : hw, 0), QPoint(vw - 1, bar - 1)));
            const int across = lane(g.level);
            p.setPen(QPen(BarLine, 1));
            if (rows) {
                p.drawLine(across, a + 2, across, b - 2);
                p.drawLine(across, b - 2, across + 3, b - 2);
            } else {
                p.drawLine(a + 2, across, b - 2, across);
                p.drawLine(b - 2, across, b - 2, across + 3);
            }
        }
    }
    // Buttons are already clipped to their panes by outlineButtons, so they are drawn without the
    // bracket clip.
    p.setClipping(false);
    for (const OutlineButton &button : outlineButtons()) {
        const QRect r = button.rect;
        p.fillRect(r, Qt::white);
        p.setPen(ButtonEdge);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        if (button.first == 0) {
            p.drawText(r, Qt::AlignCenter, QString::number(button.level));
            continue;
        }
        const QPoint c = r.center();
        // A minus for an expanded group; the vertical stroke added next turns it into a plus when
        // collapsed.
        p.drawLine(c.x() - 3, c.y(), c.x() + 3, c.y());
        if (button.collapsed)
            p.drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
    }
    p.restore();
}

bool CellView::outlinePress(QPoint pos)
{
    const int bw = outlineBarWidth(), bh = outlineBarHeight();
    const bool onBar = (bw > 0 && pos.x() < bw) || (bh > 0 && pos.y() < bh);
    QVector<OutlineButton> buttons = outlineButtons();
    const auto hit = std::find_if(buttons.begin(), buttons.end(),
                                  [&](const OutlineButton &b) { return b.rect.adjusted(-1, -1, 1, 1).contains(pos); });
    if (hit == buttons.end())
        return onBar;
    // Refusal is checked before any change to the outline. The press is still reported as handled,
    // so a refused click does nothing more.
    if (sheetRefused())
        return true;
    if (hit->first == 0) {
        if (hit->rows)
            cell_->ShowRowCompageLevel(hit->level);
        else
            cell_->ShowColCompageLevel(hit->level);
    } else if (hit->rows) {
        // The button flips the group's state: 0 expands a collapsed group, 1 collapses an expanded
        // one.
        cell_->SetRowCompageCollapsed(hit->first, hit->last, hit->collapsed ? 0 : 1);
    } else {
        cell_->SetColCompageCollapsed(hit->first, hit->last, hit->collapsed ? 0 : 1);
    }
    return true;
}

} // namespace cellctrl
