// The view's page-break display and the per-sheet bars (tabs, scroll bars).
#include "CellView.h"

#include "CellPrinting.h"
#include "TCell.h"

#include <QPainter>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

namespace cellctrl {

namespace {

const QColor BreakColor(0x1f, 0x3f, 0xbf);
constexpr double SheetDpi = 96.0;

} // namespace

void CellView::applySheetBars()
{
    const Sheet &s = sheet();
    const bool tabs = cell_->workbook()->data().showSheetLabel && s.showTabs;
    tabs_->setVisible(tabs);
    sheetList_->setVisible(tabs);
    setHorizontalScrollBarPolicy(s.showHScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(s.showVScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    placeTabs();
}

void CellView::paintPageBreaks(QPainter &p)
{
    const Sheet &s = sheet();
    if (!pageStarts_) {
        // Where the print engine would start pages, on paper of the sheet's page setup.
        PageStarts starts;
        const QRectF paper = pageLayoutFor(s.print).paintRectPixels(int(SheetDpi));
        const QList<PrintPage> pages = paginate(*cell_->workbook(), sheetIndex(), geometry(), paper.size(), SheetDpi);
        for (const PrintPage &page : pages) {
            if (!page.cells.isValid())
                continue;   // room added for pictures only: it starts no column or row
            if (page.cells.col1 > 1 && !starts.cols.contains(page.cells.col1))
                starts.cols.append(page.cells.col1);
            if (page.cells.row1 > 1 && !starts.rows.contains(page.cells.row1))
                starts.rows.append(page.cells.row1);
        }
        for (int c : s.colBreaks)
            if (!starts.cols.contains(c))
                starts.cols.append(c);
        for (int r : s.rowBreaks)
            if (!starts.rows.contains(r))
                starts.rows.append(r);
        pageStarts_ = starts;
    }
    const int hw = headerWidth(), hh = headerHeight();
    const int right = std::min(viewport()->width(), colX(s.cols, s.cols - 1));
    const int bottom = std::min(viewport()->height(), rowY(s.rows, s.rows - 1));
    p.save();
    p.setClipRect(QRect(QPoint(hw, hh), QPoint(viewport()->width() - 1, viewport()->height() - 1)));
    // A set break is drawn solid; a page that ends by the paper's size, dashed.
    auto pen = [](bool set) { return QPen(BreakColor, set ? 2 : 1, set ? Qt::SolidLine : Qt::DashLine); };
    for (int c : pageStarts_->cols) {
        p.setPen(pen(s.colBreaks.contains(c)));
        const int x = colX(c);
        p.drawLine(x, hh, x, bottom - 1);
    }
    for (int r : pageStarts_->rows) {
        p.setPen(pen(s.rowBreaks.contains(r)));
        const int y = rowY(r);
        p.drawLine(hw, y, right - 1, y);
    }
    p.restore();
}

} // namespace cellctrl
