/*
 * Draws a workbook sheet as a scrolling grid and turns key, mouse and input-method events into
 * calls on the TCell facade, which holds the workbook, the current cell and the selection.
 * Positions come from a cached SheetGeometry scaled by the sheet's zoom. colX and rowY place any
 * column or row edge in the viewport, keeping frozen columns and rows unscrolled, and hitTest maps
 * a point back to a cell. Painting runs up to four panes through SheetPainter, then draws
 * selection, page breaks and headers on top. In-cell editing uses a CellEditor on the viewport;
 * the host approves the start through OnAllowEditCell and the text through OnCommitCellEdit.
 */
#include "CellView.h"

#include "CellClipboard.h"
#include "FormulaEval.h"
#include "SheetOutline.h"

#include "TCell.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <utility>

namespace cellctrl {

namespace {

// Header sizes at zoom 1, in pixels; rowLabelWidth and colLabelHeight scale them with the zoom.
constexpr int HeaderColWidth = 40;
constexpr int HeaderRowHeight = 20;
// How many pixels on either side of a header edge still grab it for resizing.
constexpr int ResizeGrip = 3;
const QColor HeaderBack(0xf3, 0xf3, 0xf3);
const QColor HeaderActive(0xd9, 0xe4, 0xf2);
const QColor HeaderLine(0xc0, 0xc0, 0xc0);
// Partly transparent, so cell contents stay readable under a selected range.
const QColor SelectFill(0x21, 0x73, 0xd9, 0x30);
const QColor SelectEdge(0x1f, 0x5f, 0xbf);

// Column letters in bijective base 26: 1 is A, 26 is Z, 27 is AA. For 28, (28-1)%26 = 1 gives B,
// then c = 27/26 = 1 puts A in front: AB. Zero or less gives an empty string.
QString columnName(int col)
{
    QString s;
    for (int c = col; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

} // namespace

// ---------------------------------------------------------------- editor

CellEditor::CellEditor(CellView *view) : QPlainTextEdit(view->viewport()), view_(view)
{
    // A frameless editor without scroll bars lying over the cell on the viewport; it stays hidden
    // until beginEdit places and shows it.
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab has to reach keyPressEvent, where the view's editorKey turns it into commit-and-move.
    setTabChangesFocus(false);
    // Lets an input method compose straight into the editor once an edit is open.
    setAttribute(Qt::WA_InputMethodEnabled);
    document()->setDocumentMargin(1);
    hide();
}

void CellEditor::setText(const QString &text)
{
    setPlainText(text);
    // The cursor goes to the end, so typing carries on after the existing text.
    moveCursor(QTextCursor::End);
}

// Horizontal alignment and wrapping go on the document's text option, and the widget's wrap mode
// matches it; wrap_ is kept for placeLine.
void CellEditor::setLayout(Qt::Alignment alignment, bool wrap)
{
    QTextOption option(alignment);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    document()->setDefaultTextOption(option);
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    wrap_ = wrap;
}

// Centres a single unwrapped line vertically by pushing the viewport down, while wrapped or
// multi-line text starts at the top. A 30 px editor with a 16 px font line gets a top margin of
// (30-16-2)/2 = 6. It has to run again whenever the text or size changes.
void CellEditor::placeLine()
{
    const bool single = !wrap_ && !toPlainText().contains(u'\n');
    const int top = single ? std::max(0, (height() - fontMetrics().height() - 2) / 2) : 0;
    setViewportMargins(0, top, 0, 0);
}

void CellEditor::keyPressEvent(QKeyEvent *event)
{
    // The view sees each key first; a key it handles (commit, move, cancel, or one the host
    // swallows) never reaches the text.
    if (view_->editorKey(event))
        return;
    // Alt+Enter adds a line break inside the cell; editorKey lets it through for this. placeLine
    // runs because the text is now multi-line.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::AltModifier)) {
        insertPlainText(QStringLiteral("\n"));
        placeLine();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    event->accept();   // the surface behind must not act on a key meant for the text
}

bool CellEditor::focusNextPrevChild(bool)
{
    return false;   // Tab ends the edit instead of leaving the surface
}

void CellEditor::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
}

// ---------------------------------------------------------------- view

CellView::CellView(TCell *cell, QWidget *parent) : QAbstractScrollArea(parent), cell_(cell)
{
    installFontSubstitutions();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // paintEvent fills every dirty pixel itself (surround, panes, headers), so the viewport need
    // not be cleared first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves with no button held must still arrive, for the resize and move cursors in
    // mouseMoveEvent.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    sheetList_ = new QToolButton(this);
    sheetList_->setText(QStringLiteral("≡"));
    sheetList_->setToolTip(QStringLiteral("表页"));
    sheetList_->setAutoRaise(true);
    // Opens the sheet-list menu at the button's top-left corner, for the current cell.
    connect(sheetList_, &QToolButton::clicked, this, [this] {
        runContextMenu(SectionSheetList, cell_->GetCurCol(), cell_->GetCurRow(),
                       sheetList_->mapToGlobal(QPoint(0, 0)));
    });
    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    // Context-menu events on the tabs come to eventFilter, which switches sheet before showing the
    // tab menu.
    tabs_->installEventFilter(this);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        // refreshTabs blocks the tab bar's signals while it rebuilds, and picking the sheet
        // already shown does nothing. Otherwise the edit is committed first, so it lands on the
        // sheet it was typed on.
        if (index < 0 || index == cell_->GetCurSheet())
            return;
        commitEdit();
        cell_->SetCurSheet(index);
    });

    editor_ = new CellEditor(this);
    scrollTimer_.setInterval(60);
    connect(&scrollTimer_, &QTimer::timeout, this, &CellView::autoScroll);
    // Sizes may have changed as well, so the scroll ranges are refreshed before repainting.
    connect(cell_, &TCell::repaintRequested, this, [this] {
        updateScrollBars();
        viewport()->update();
    });
    // Direct connections run the commit or cancel during the emit itself, so the facade can count
    // on the edit being over when the emit returns.
    connect(cell_, &TCell::commitEditRequested, this, [this] { commitEdit(); }, Qt::DirectConnection);
    connect(cell_, &TCell::cancelEditRequested, this, &CellView::cancelEdit, Qt::DirectConnection);
    connect(cell_, &TCell::OnSheetChanged, this, [this](int) {
        // An open edit is dropped, not written, on a sheet switch; the cached geometry and page
        // starts belong to the old sheet, and the new sheet opens at its top-left.
        cancelEdit();
        geoDirty_ = true;
        pageStarts_.reset();
        refreshTabs();
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        updateScrollBars();
        viewport()->update();
    });
    connect(cell_, &TCell::OnSelChanged, this, [this] { viewport()->update(); });
    connect(cell_->workbook(), &Workbook::changed, this, &CellView::onBookChanged);
    // Gives the facade a cell's rectangle in TCell's own coordinates. The QPointer makes the
    // callback return false once the view is gone, as it does for an invalid cell.
    cell_->setCellRectProvider([view = QPointer<CellView>(this)](int col, int row, bool merged, QRect &rect) {
        if (!view)
            return false;
        const QRect r = view->cellRect(col, row, merged);
        if (r.isNull())
            return false;
        rect = QRect(view->viewport()->mapTo(view->cell_, r.topLeft()), r.size());
        return true;
    });
    refreshTabs();
    updateScrollBars();
}

// The view dies with its TCell (a child widget), after the facade's own members: it must not
// call back into it here. The rectangle provider checks the view is still alive instead.
CellView::~CellView() = default;

int CellView::sheetIndex() const
{
    // the facade corrects its current sheet on the same change; never look past the end meanwhile
    return std::clamp(cell_->GetCurSheet(), 0, std::max(0, cell_->workbook()->sheetCount() - 1));
}

const Sheet &CellView::sheet() const
{
    return cell_->workbook()->sheet(sheetIndex());
}

double CellView::zoom() const
{
    // a stored zoom comes from a file: keep it to what SetScale accepts
    const double z = sheet().zoom;
    // NaN, infinity or anything below MinZoom gives 1.0; anything above MaxZoom is cut to MaxZoom.
    return std::isfinite(z) && z >= MinZoom ? std::min(z, MaxZoom) : 1.0;
}

const SheetGeometry &CellView::geometry() const
{
    // The cache is rebuilt when it is marked dirty or when another sheet is shown. It is assigned
    // inside a const method, so const painting and hit-testing can refresh it.
    if (geoDirty_ || geoSheet_ != sheetIndex()) {
        geo_ = SheetGeometry(sheet());
        geoSheet_ = sheetIndex();
        geoDirty_ = false;
    }
    return geo_;
}

void CellView::onBookChanged(const Damage &damage)
{
    // Page starts are dropped on every change. Geometry, tabs and scroll ranges are redone only
    // for structure, picture or whole-workbook changes, and the image and text caches only when
    // the whole workbook was replaced.
    pageStarts_.reset();
    if (!selectedPicture_.isEmpty() && (pictureSheet_ != sheetIndex()
                                        || cell_->workbook()->floatImageIndex(pictureSheet_, selectedPicture_) < 0))
        selectPicture({});   // undone, removed or another sheet shown
    if (damage.kinds & (Damage::Structure | Damage::Everything | Damage::Pictures)) {
        geoDirty_ = true;
        if (damage.kinds & Damage::Everything) {
            images_.clear();
            texts_.clear();   // another workbook: its texts start afresh
        }
        refreshTabs();
        updateScrollBars();
        // The edited cell may have moved or changed size, so the editor is placed again.
        if (isEditing())
            placeEditor();
    }
    viewport()->update();
}

void CellView::refreshTabs()
{
    Workbook *book = cell_->workbook();
    // Trims surplus tabs, relabels the rest and appends missing ones, so tab indexes stay equal to
    // sheet indexes. The blocker keeps these edits from firing currentChanged and switching sheet.
    const QSignalBlocker block(tabs_);
    while (tabs_->count() > book->sheetCount())
        tabs_->removeTab(tabs_->count() - 1);
    for (int i = 0; i < book->sheetCount(); ++i) {
        if (i < tabs_->count())
            tabs_->setTabText(i, book->sheet(i).label);
        else
            tabs_->addTab(book->sheet(i).label);
    }
    tabs_->setCurrentIndex(cell_->GetCurSheet());
    applySheetBars();
}

void CellView::placeTabs()
{
    // The sheet tabs take a row of their own under the cells, above the scroll bar.
    const int h = tabs_->isVisibleTo(this) ? tabs_->sizeHint().height() : 0;
    // The margin is kept at the viewport's bottom. Hidden tabs take no room; shown ones set the
    // row height, the list button is a square of that height at the left, and the tabs take the
    // rest of the width.
    setViewportMargins(0, 0, 0, h);
    const QRect vp = viewport()->geometry();
    sheetList_->setGeometry(vp.left(), vp.bottom() + 1, h, h);
    tabs_->setGeometry(vp.left() + h, vp.bottom() + 1, std::max(0, vp.width() - h), h);
}

int CellView::headerWidth() const
{
    return outlineBarWidth() + rowLabelWidth();
}

int CellView::headerHeight() const
{
    return outlineBarHeight() + colLabelHeight();
}

int CellView::rowLabelWidth() const
{
    if (!sheet().showSideLabel)
        return 0;
    // room for the longest row number: five digits and more need a wider column
    const int digits = int(QString::number(std::max(1, sheet().rows - 1)).size());
    // headers stay readable at the smallest zooms
    return std::max(int(std::lround(std::max(HeaderColWidth, digits * 7 + 12) * zoom())), digits * 5 + 6);
}

int CellView::colLabelHeight() const
{
    // No lower than 9 px, whatever the zoom.
    return sheet().showTopLabel ? std::max(int(std::lround(HeaderRowHeight * zoom())), 9) : 0;
}

int CellView::frozenWidth() const
{
    const int f = sheet().frozenCols;
    // Frozen columns are 1 to f, so their width is the left edge of column f + 1, zoomed.
    return f > 0 ? int(SheetGeometry::zoomed(geometry().colLeft(f + 1), zoom())) : 0;
}

int CellView::frozenHeight() const
{
    const int f = sheet().frozenRows;
    return f > 0 ? int(SheetGeometry::zoomed(geometry().rowTop(f + 1), zoom())) : 0;
}

// Viewport x of a column edge, in the pane of column `pane` (frozen panes do not scroll).
int CellView::colX(int col, int pane) const
{
    const qint64 x = SheetGeometry::zoomed(geometry().colLeft(col), zoom());
    // pane defaults to the column itself. Passing the column before an edge, as colX(c + 1, c)
    // does, keeps the right edge of the last frozen column unscrolled. With two frozen columns,
    // colX(3, 2) is unscrolled while colX(3) moves with the scroll value.
    const int scroll = (pane < 0 ? col : pane) <= sheet().frozenCols ? 0 : horizontalScrollBar()->value();
    // Clamped to ±2^29, so far-off edges at large zooms stay inside int range for QRect
    // arithmetic.
    return int(std::clamp<qint64>(headerWidth() + x - scroll, -(1 << 29), 1 << 29));
}

int CellView::rowY(int row, int pane) const
{
    const qint64 y = SheetGeometry::zoomed(geometry().rowTop(row), zoom());
    const int scroll = (pane < 0 ? row : pane) <= sheet().frozenRows ? 0 : verticalScrollBar()->value();
    return int(std::clamp<qint64>(headerHeight() + y - scroll, -(1 << 29), 1 << 29));
}

QRect CellView::rangeRect(const CellRange &r) const
{
    // The right and bottom edges are taken in the pane of the range's last column and row, one
    // pixel in, so the rectangle ends inside the range.
    return QRect(QPoint(colX(r.col1), rowY(r.row1)),
                 QPoint(colX(r.col2 + 1, r.col2) - 1, rowY(r.row2 + 1, r.row2) - 1));
}

QRect CellView::cellRect(int col, int row, bool merged) const
{
    // Null for a cell outside the sheet; with merged set, a cell in a merge gives the whole
    // merge's rectangle.
    if (!cell_->workbook()->isValidCell(col, row, sheetIndex()))
        return {};
    CellRange r = CellRange::cell(col, row);
    if (merged) {
        if (const auto m = cell_->workbook()->mergeAt(col, row, sheetIndex()))
            r = *m;
    }
    return rangeRect(r);
}

bool CellView::hitTest(QPoint pos, int &col, int &row, int &section) const
{
    // Points over the headers are first pushed to the header edge, so a column-header press still
    // yields that column and the first row showing. In the frozen part the column is capped at the
    // last frozen one; past it, the scroll value is added before dividing by the zoom. It always
    // returns true.
    const SheetGeometry &g = geometry();
    const double z = zoom();
    const int hw = headerWidth(), hh = headerHeight();
    auto colFor = [&](int x) {
        const int rel = x - hw;
        if (sheet().frozenCols > 0 && rel < frozenWidth())
            return std::min(g.colAt(rel / z), sheet().frozenCols);
        return g.colAt((rel + horizontalScrollBar()->value()) / z);
    };
    auto rowFor = [&](int y) {
        const int rel = y - hh;
        if (sheet().frozenRows > 0 && rel < frozenHeight())
            return std::min(g.rowAt(rel / z), sheet().frozenRows);
        return g.rowAt((rel + verticalScrollBar()->value()) / z);
    };
    col = colFor(std::max(pos.x(), hw));
    row = rowFor(std::max(pos.y(), hh));
    if (pos.x() < hw && pos.y() < hh)
        section = SectionCorner;
    else if (pos.x() < hw)
        section = SectionRowHeader;
    else if (pos.y() < hh)
        section = SectionColHeader;
    else
        section = SectionCells;
    return true;
}

void CellView::updateScrollBars()
{
    const SheetGeometry &g = geometry();
    const double z = zoom();
    // a seal reaching past the sheet's last row or column can be scrolled to, as paper holds it
    const QPoint far = floatingPicturesReach(*cell_->workbook(), sheetIndex(), g);
    // Content size is the larger of the sheet and the pictures' reach, zoomed, less the frozen
    // part, which never scrolls. The range is that size minus the visible scrolling area, never
    // below 0.
    const qint64 w = SheetGeometry::zoomed(std::max<qint64>(g.totalWidth(), far.x()), z) - frozenWidth();
    const qint64 h = SheetGeometry::zoomed(std::max<qint64>(g.totalHeight(), far.y()), z) - frozenHeight();
    const int vw = std::max(0, viewport()->width() - headerWidth() - frozenWidth());
    const int vh = std::max(0, viewport()->height() - headerHeight() - frozenHeight());
    horizontalScrollBar()->setRange(0, int(std::clamp<qint64>(w - vw, 0, 1 << 29)));
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(h - vh, 0, 1 << 29)));
    horizontalScrollBar()->setPageStep(std::max(1, vw));
    verticalScrollBar()->setPageStep(std::max(1, vh));
    // One step is half a default column across and one default row down, zoomed, and at least one
    // pixel.
    horizontalScrollBar()->setSingleStep(std::max(1, int(DefaultColWidth * z / 2)));
    verticalScrollBar()->setSingleStep(std::max(1, int(DefaultRowHeight * z)));
}

void CellView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // placeTabs sets the viewport margins and so the viewport size that updateScrollBars reads,
    // which makes this order matter.
    placeTabs();
    updateScrollBars();
}

void CellView::scrollContentsBy(int, int)
{
    // Everything is painted from the scroll values, so a scroll only repaints instead of moving
    // pixels; the editor has to follow its cell.
    viewport()->update();
    if (isEditing())
        placeEditor();
}

// ---------------------------------------------------------------- painting

void CellView::paintEvent(QPaintEvent *event)
{
    // Paints in this order: the surround outside the sheet, each pane's cells and selection, pane
    // dividers, picture selection, page breaks, headers, and last the resize guide. The headers
    // come after the panes so cells scrolled under them are covered.
    QPainter p(viewport());
    const QRect dirty = event->rect();
    const SheetGeometry &g = geometry();
    const Sheet &s = sheet();
    const double z = zoom();
    const int hw = headerWidth(), hh = headerHeight();
    const int fw = frozenWidth(), fh = frozenHeight();
    const int sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();
    // The panes paint the sheet's own area white; only what lies past the sheet's end (and the
    // headers, painted again below) needs the surround, so a full view is not filled twice.
    const int vw = viewport()->width(), vh = viewport()->height();
    const QRect sheetArea(QPoint(hw, hh), QPoint(std::min(vw, colX(s.cols, s.cols - 1)) - 1,
                                                std::min(vh, rowY(s.rows, s.rows - 1)) - 1));
    const QColor surround = palette().color(QPalette::Window).lighter(103);
    for (const QRect &r : QRegion(dirty).subtracted(sheetArea))
        p.fillRect(r, surround);

    PaintOptions opt;
    opt.grid = s.showGrid;
    SheetPainter painter(*cell_->workbook(), sheetIndex(), g, &images_, &texts_);
    // pr and pc equal to 0 stand for the frozen rows and columns, 1 for the scrolling part. Frozen
    // panes are skipped when nothing is frozen, so an unfrozen sheet paints only the scrolling
    // pane.
    for (int pr = 0; pr < 2; ++pr) {
        for (int pc = 0; pc < 2; ++pc) {
            const bool frozenCol = pc == 0, frozenRow = pr == 0;
            if ((frozenCol && s.frozenCols == 0) || (frozenRow && s.frozenRows == 0))
                continue;
            QRect clip(QPoint(frozenCol ? hw : hw + fw, frozenRow ? hh : hh + fh),
                       QPoint(frozenCol ? hw + fw - 1 : vw - 1, frozenRow ? hh + fh - 1 : vh - 1));
            clip &= dirty;
            if (clip.isEmpty())
                continue;
            // Frozen panes are placed as if unscrolled, while the scrolling pane's origin moves
            // back by the scroll value. The cells are found from the clip's corners, then trimmed
            // to the pane's side of the frozen line.
            const QPointF origin(frozenCol ? hw : hw - sx, frozenRow ? hh : hh - sy);
            CellRange r(g.colAt((clip.left() - origin.x()) / z), g.rowAt((clip.top() - origin.y()) / z),
                        g.colAt((clip.right() - origin.x()) / z), g.rowAt((clip.bottom() - origin.y()) / z));
            if (frozenCol)
                r.col2 = std::min(r.col2, s.frozenCols);
            else
                r.col1 = std::max(r.col1, s.frozenCols + 1);
            if (frozenRow)
                r.row2 = std::min(r.row2, s.frozenRows);
            else
                r.row1 = std::max(r.row1, s.frozenRows + 1);
            if (!r.isValid())
                continue;
            p.save();
            p.setClipRect(clip);
            // Each pane draws its own share of the selection under its own clip, so frames never
            // spill across a frozen line.
            painter.paint(p, r, z, origin, opt);
            paintSelection(p, frozenCol, frozenRow);
            p.restore();
        }
    }
    if (fw > 0 || fh > 0) {
        // the pane dividers end where the sheet ends
        const int right = std::min(vw, colX(s.cols, s.cols - 1)), bottom = std::min(vh, rowY(s.rows, s.rows - 1));
        p.setPen(QColor(0x80, 0x80, 0x80));
        if (fw > 0)
            p.drawLine(hw + fw - 1, hh, hw + fw - 1, bottom - 1);
        if (fh > 0)
            p.drawLine(hw, hh + fh - 1, right - 1, hh + fh - 1);
    }
    paintPictureSelection(p);
    if (cell_->GetPageBreakState())
        paintPageBreaks(p);
    paintHeaders(p, dirty);
    // The dotted guide follows the pointer while a column or row is being resized; the size is
    // applied only on release.
    if (drag_ == Drag::ResizeCol || drag_ == Drag::ResizeRow) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        if (drag_ == Drag::ResizeCol)
            p.drawLine(resizeNow_, 0, resizeNow_, vh);
        else
            p.drawLine(0, resizeNow_, vw, resizeNow_);
    }
}

QRect CellView::paneRect(const CellRange &range, bool frozenCol, bool frozenRow) const
{
    // the part of a range inside one pane, placed by that pane's scrolling
    const Sheet &s = sheet();
    CellRange r = range;
    if (frozenCol)
        r.col2 = std::min(r.col2, s.frozenCols);
    else
        r.col1 = std::max(r.col1, s.frozenCols + 1);
    if (frozenRow)
        r.row2 = std::min(r.row2, s.frozenRows);
    else
        r.row1 = std::max(r.row1, s.frozenRows + 1);
    if (!r.isValid())
        return {};
    // Passing the pane's first column and row (1, or one past the frozen lines) to colX and rowY
    // makes every edge use that pane's scrolling.
    const int pc = frozenCol ? 1 : s.frozenCols + 1, pr = frozenRow ? 1 : s.frozenRows + 1;
    return QRect(QPoint(colX(r.col1, pc), rowY(r.row1, pr)), QPoint(colX(r.col2 + 1, pc) - 1, rowY(r.row2 + 1, pr) - 1));
}

void CellView::paintSelection(QPainter &p, bool frozenCol, bool frozenRow)
{
    const QVector<CellRange> ranges = cell_->selectedRanges();
    // A lone current cell gets only the thick frame, grown to its merge. Otherwise every range is
    // filled except the current cell, the last range gets a thin frame, and the current cell gets
    // the thick one. Ranges are grown to merges, so a half-selected merge is drawn whole.
    const CellRange currentRange = expandToMerges(CellRange::cell(cell_->GetCurCol(), cell_->GetCurRow()));
    const QRect current = paneRect(currentRange, frozenCol, frozenRow);
    const bool single = ranges.isEmpty() || (ranges.size() == 1 && ranges.first().isSingleCell());
    if (!single) {
        for (const CellRange &r : ranges) {
            QRegion fill(paneRect(expandToMerges(r), frozenCol, frozenRow));
            fill -= current;
            for (const QRect &rect : fill)
                p.fillRect(rect, SelectFill);
        }
        const QRect last = paneRect(expandToMerges(ranges.last()), frozenCol, frozenRow);
        if (!last.isNull()) {
            p.setPen(QPen(SelectEdge, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(last.adjusted(0, 0, -1, -1));
        }
    }
    if (!current.isNull()) {
        p.setPen(QPen(SelectEdge, 2));
        p.setBrush(Qt::NoBrush);
        // Drawn as a QRectF, so the 2 px pen lands on whole pixels inside the cell.
        p.drawRect(QRectF(current).adjusted(0, 0, -1, -1));
    }
}

void CellView::paintHeaders(QPainter &p, const QRect &dirty)
{
    Q_UNUSED(dirty);
    const Sheet &s = sheet();
    const SheetGeometry &g = geometry();
    const double z = zoom();
    const int hw = headerWidth(), hh = headerHeight();
    const int vw = viewport()->width(), vh = viewport()->height();
    QFont font = this->font();
    // Header text is 12 px scaled by the zoom, never below 6 px.
    font.setPixelSize(std::max(6, int(std::lround(12 * z))));
    p.setFont(font);

    // Which columns and rows hold selected cells, to light their headers.
    QSet<int> selCols, selRows;
    QVector<CellRange> ranges = cell_->selectedRanges();
    if (ranges.isEmpty())
        ranges.append(expandToMerges(CellRange::cell(cell_->GetCurCol(), cell_->GetCurRow())));
    for (const CellRange &r : std::as_const(ranges)) {
        // Each set stops at 4096 entries, so a whole-sheet selection does not put every row into
        // it.
        for (int c = r.col1; c <= r.col2 && selCols.size() < 4096; ++c)
            selCols.insert(c);
        for (int rr = r.row1; rr <= r.row2 && selRows.size() < 4096; ++rr)
            selRows.insert(rr);
    }

    const QPen linePen(HeaderLine), textPen(Qt::black);   // made once, not per header
    // Draws the headers of columns from..to that show between left and right. Zero-width (hidden)
    // columns and those ending before left are skipped, and the loop stops at the first one
    // starting past right.
    auto visibleCols = [&](int from, int to, int left, int right) {
        for (int c = from; c <= to; ++c) {
            const int x1 = colX(c), x2 = colX(c + 1, c);
            if (x2 <= left || x2 == x1)
                continue;
            if (x1 > right)
                break;
            const QRect rect(QPoint(x1, hh - colLabelHeight()), QPoint(x2 - 1, hh - 1));
            p.fillRect(rect, selCols.contains(c) ? HeaderActive : HeaderBack);
            p.setPen(linePen);
            p.drawLine(rect.topRight(), rect.bottomRight());
            p.setPen(textPen);
            texts_.draw(p, rect, Qt::AlignCenter, columnName(c));
        }
    };
    // Same walk for row headers, downwards between top and bottom.
    auto visibleRows = [&](int from, int to, int top, int bottom) {
        for (int r = from; r <= to; ++r) {
            const int y1 = rowY(r), y2 = rowY(r + 1, r);
            if (y2 <= top || y2 == y1)
                continue;
            if (y1 > bottom)
                break;
            const QRect rect(QPoint(hw - rowLabelWidth(), y1), QPoint(hw - 1, y2 - 1));
            p.fillRect(rect, selRows.contains(r) ? HeaderActive : HeaderBack);
            p.setPen(linePen);
            p.drawLine(rect.bottomLeft(), rect.bottomRight());
            p.setPen(textPen);
            texts_.draw(p, rect, Qt::AlignCenter, QString::number(r));
        }
    };
    if (hh > 0) {
        p.save();
        p.setClipRect(QRect(hw, 0, vw - hw, hh));
        p.fillRect(QRect(hw, 0, vw - hw, hh), HeaderBack);
        if (s.frozenCols > 0)
            visibleCols(1, s.frozenCols, hw, vw);
        p.setClipRect(QRect(hw + frozenWidth(), 0, vw - hw - frozenWidth(), hh));
        // The scroll value counts zoomed pixels past the frozen part, so scroll / z plus the
        // frozen columns' width (0 when none are frozen) is the sheet x at the scrolling pane's
        // left edge.
        const int first = g.colAt(horizontalScrollBar()->value() / z + g.colLeft(s.frozenCols + 1) * (s.frozenCols > 0));
        visibleCols(std::max(first, s.frozenCols + 1), s.cols - 1, hw + frozenWidth(), vw);
        p.restore();
        p.setPen(HeaderLine);
        p.drawLine(0, hh - 1, vw, hh - 1);
    }
    if (hw > 0) {
        p.save();
        p.setClipRect(QRect(0, hh, hw, vh - hh));
        p.fillRect(QRect(0, hh, hw, vh - hh), HeaderBack);
        if (s.frozenRows > 0)
            visibleRows(1, s.frozenRows, hh, vh);
        p.setClipRect(QRect(0, hh + frozenHeight(), hw, vh - hh - frozenHeight()));
        const int first = g.rowAt(verticalScrollBar()->value() / z + g.rowTop(s.frozenRows + 1) * (s.frozenRows > 0));
        visibleRows(std::max(first, s.frozenRows + 1), s.rows - 1, hh + frozenHeight(), vh);
        p.restore();
        p.setPen(HeaderLine);
        p.drawLine(hw - 1, 0, hw - 1, vh);
    }
    // The corner box where both headers meet, repainted last so no header text shows through it.
    if (hw > 0 && hh > 0)
        p.fillRect(QRect(0, 0, hw - 1, hh - 1), HeaderBack);
    paintOutline(p);
}

// ---------------------------------------------------------------- selection

CellRange CellView::expandToMerges(CellRange r) const
{
    // Grows a range until no merge sticks out of it. Each overlapping merge is joined in, and the
    // scan repeats until a whole pass grows nothing, since a grown range can reach further merges.
    // A1 touching merge A1:B2, with merge B2:C3 beside it, ends as A1:C3.
    r = r.normalized();
    const QVector<CellRange> &merges = sheet().merges;
    for (bool grown = true; grown;) {
        grown = false;
        for (const CellRange &m : merges) {
            if (!m.intersects(r))
                continue;
            const CellRange u(std::min(r.col1, m.col1), std::min(r.row1, m.row1),
                              std::max(r.col2, m.col2), std::max(r.row2, m.row2));
            if (!(u == r)) {
                r = u;
                grown = true;
            }
        }
    }
    return r;
}

// Sets the moving end of the selection. With extend, the range runs from the anchor to (col, row).
// Otherwise the anchor moves to that cell and the selection starts again there, or is added as a
// further range when add is true.
void CellView::selectTo(int col, int row, bool extend, bool add)
{
    endCol_ = col;
    endRow_ = row;
    if (extend) {
        // Whole rows and columns stay as chosen: a merged title across the sheet must not turn
        // one column into all of them.
        const Sheet &s = sheet();
        CellRange r = CellRange(anchorCol_, anchorRow_, col, row).normalized();
        const bool wholeRows = r.col1 <= 1 && r.col2 >= s.cols - 1;
        const bool wholeCols = r.row1 <= 1 && r.row2 >= s.rows - 1;
        if (!wholeRows && !wholeCols)
            r = expandToMerges(r);
        if (addingRange_) {
            // replace the range being dragged, keep the earlier ones
            QVector<CellRange> ranges = cell_->selectedRanges();
            if (!ranges.isEmpty())
                ranges.removeLast();
            {
                // Signals are held while the list is rebuilt range by range, so listeners get one
                // OnSelChanged for the dragged range instead of one per call.
                const QSignalBlocker block(cell_);
                if (ranges.isEmpty()) {
                    cell_->SelectRange(r.col1, r.row1, r.col2, r.row2);
                } else {
                    cell_->SelectRange(ranges[0].col1, ranges[0].row1, ranges[0].col2, ranges[0].row2);
                    for (int i = 1; i < ranges.size(); ++i)
                        cell_->AddSelectRange(ranges[i].col1, ranges[i].row1, ranges[i].col2, ranges[i].row2);
                    cell_->AddSelectRange(r.col1, r.row1, r.col2, r.row2);
                }
            }
            Q_EMIT cell_->OnSelChanged(r.col1, r.row1, r.col2, r.row2);
        } else {
            cell_->SelectRange(r.col1, r.row1, r.col2, r.row2);
        }
    } else {
        anchorCol_ = col;
        anchorRow_ = row;
        const CellRange r = expandToMerges(CellRange::cell(col, row));
        if (add) {
            addingRange_ = true;
            cell_->AddSelectRange(r.col1, r.row1, r.col2, r.row2);
        } else {
            addingRange_ = false;
            // A lone cell is made current with MoveToCell; a merge, grown to its whole range, is
            // selected with SelectRange.
            if (r.isSingleCell())
                cell_->MoveToCell(col, row);
            else
                cell_->SelectRange(r.col1, r.row1, r.col2, r.row2);
        }
    }
    viewport()->update();
}

void CellView::moveCurrent(int dCol, int dRow, bool extend)
{
    const Sheet &s = sheet();
    // With extend the step moves the selection's far end from the anchor; without it, the current
    // cell moves.
    int col = extend ? endCol_ : cell_->GetCurCol();
    int row = extend ? endRow_ : cell_->GetCurRow();
    if (!extend) {
        // step off a merged range from its far side
        if (const auto m = cell_->workbook()->mergeAt(col, row, sheetIndex())) {
            if (dCol > 0) col = m->col2;
            if (dRow > 0) row = m->row2;
        }
    }
    // Moves v by d shown lines: hidden lines are passed over without counting, and the walk stops
    // at 1 or max. If it ends on a hidden line it backs up to a shown one, not below 1. From row 3
    // down 2 with row 4 hidden, it lands on 6.
    auto step = [&](int &v, int d, int max, const HiddenLines &hidden) {
        if (d == 0)
            return;
        int n = v;
        for (int left = std::abs(d); left > 0;) {
            const int next = n + (d > 0 ? 1 : -1);
            if (next < 1 || next > max)
                break;
            n = next;
            if (!hidden.contains(n))
                --left;
        }
        while (hidden.contains(n) && n > 1)
            --n;
        v = n;
    };
    step(col, dCol, s.cols - 1, HiddenLines(s, false));
    step(row, dRow, s.rows - 1, HiddenLines(s, true));
    if (!extend) {
        // Landing inside a merge moves to its top-left cell, where the merge's content is kept.
        if (const auto m = cell_->workbook()->mergeAt(col, row, sheetIndex())) {
            col = m->col1;
            row = m->row1;
        }
    }
    // The selection follows before scrolling, and ensureVisible uses the plain cell, not its
    // merge.
    selectTo(col, row, extend, false);
    ensureVisible(col, row);
}

void CellView::ensureVisible(int col, int row)
{
    const Sheet &s = sheet();
    const QRect r = cellRect(col, row, false);
    if (r.isNull())
        return;
    // Only cells outside the frozen part scroll. A cell past the right edge is scrolled in by its
    // overflow, but never so far that its left edge passes the pane's left, so a cell wider than
    // the pane shows from its start. Pane from x 100, viewport 500 wide, cell at 480 to 579: the
    // overflow is 80 and the left margin 380, so the scroll is 80.
    const int left = headerWidth() + frozenWidth(), top = headerHeight() + frozenHeight();
    const int vw = viewport()->width(), vh = viewport()->height();
    if (col > s.frozenCols) {
        if (r.left() < left)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (left - r.left()));
        else if (r.right() >= vw)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + std::min(r.right() - vw + 1, r.left() - left));
    }
    if (row > s.frozenRows) {
        if (r.top() < top)
            verticalScrollBar()->setValue(verticalScrollBar()->value() - (top - r.top()));
        else if (r.bottom() >= vh)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + std::min(r.bottom() - vh + 1, r.top() - top));
    }
}

// ---------------------------------------------------------------- editing

bool CellView::canEditCell(int col, int row) const
{
    // Refused when the view is read-only, the cell is off the sheet, or the facade refuses a
    // change there.
    if (readOnly_ || !cell_->workbook()->isValidCell(col, row, sheetIndex()))
        return false;
    return !cell_->refusesChange(col, row, sheetIndex());
}

bool CellView::canEditRange(const CellRange &range) const
{
    return !readOnly_ && !cell_->refusesChange(range, sheetIndex());
}

bool CellView::refusedChange(const CellRange &range)
{
    // Unlike canEditRange this hands the reason, possibly empty, to reportRefusal; true means the
    // change must not go ahead. A read-only view refuses without a report.
    if (readOnly_)
        return true;
    const QString why = cell_->changeRefusal(range, sheetIndex());
    cell_->reportRefusal(why);
    return !why.isEmpty();
}

bool CellView::sheetRefused()
{
    // The same for a change to the sheet as a whole, such as undo or resizing.
    if (readOnly_)
        return true;
    cell_->reportRefusal(cell_->EditRefusal());
    return !cell_->EditRefusal().isEmpty();
}

QString CellView::editText(const Cell &c)
{
    // what the user typed, not its display form: "1234.5" rather than "1,234.50"
    if (!c.formula.isEmpty())
        return QStringLiteral("=") + c.formula;
    // A number stored without text is shown in its plain number form.
    if (c.text.isEmpty() && c.number)
        return formula::numberText(*c.number);
    return c.text;
}

// Opens the editor on the current cell. initial is the text whose typing started the edit and
// replaces the content; null, as for F2 or a double-click, edits the stored text. Returns whether
// an edit is open, or a drop list has been opened instead.
bool CellView::beginEdit(const QString *initial)
{
    if (isEditing())
        return true;
    const int col = cell_->GetCurCol(), row = cell_->GetCurRow(), sh = sheetIndex();
    if (!cell_->workbook()->isValidCell(col, row, sh) || refusedChange(CellRange::cell(col, row)))
        return false;
    Workbook *book = cell_->workbook();
    const Cell before = book->cell(col, row, sh);
    // A drop-down that cannot be typed into opens its list on F2 or double-click, and refuses a
    // start by typing.
    if (before.kind == KindDropDown && before.dropStyle != DropEditable && !initial)
        return openDropDown();
    if (before.kind == KindDropDown && before.dropStyle != DropEditable)
        return false;
    int approve = 1;
    // typedEdit is set only for the emit, so a handler can tell typing from F2 while it decides.
    cell_->setTypedEdit(initial != nullptr);
    Q_EMIT cell_->OnAllowEditCell(col, row, approve);
    cell_->setTypedEdit(false);
    if (!approve)
        return false;
    // A handler that wrote the cell itself (a date picked in a calendar) has done the edit.
    if (!(book->cell(col, row, sh) == before) || sh != sheetIndex() || col != cell_->GetCurCol()
        || row != cell_->GetCurRow() || !book->isValidCell(col, row, sh))
        return false;
    // Where the edit began is kept apart from the current cell, which may move before the commit.
    editCol_ = col;
    editRow_ = row;
    editSheet_ = sh;
    editor_->typedEntry = initial != nullptr;
    // Font and alignment come from the cell's format at the current zoom, so the text looks as it
    // will in the cell. Only the horizontal alignment is used, since placeLine does the vertical
    // placing.
    editor_->setFont(SheetPainter::cellFont(*book, before.format, zoom()));
    const int align = SheetPainter::qtAlignment(before.format, false);
    editor_->setLayout(Qt::Alignment(align & Qt::AlignHorizontal_Mask), before.format.textStyle & TextWrap);
    editor_->setText(initial ? *initial : editText(before));
    // Tells the facade which cell is under edit; commitEdit and cancelEdit set it back to (0, 0).
    cell_->setEditingCell(col, row);
    placeEditor();
    editor_->show();
    editor_->setFocus();
    return true;
}

void CellView::placeEditor()
{
    // Covers the merge, without its right and bottom grid lines, but is at least 40 zoomed pixels
    // wide and one text line plus 2 px high, so tiny cells still get a usable editor.
    QRect r = cellRect(editCol_, editRow_, true);
    if (r.isNull())
        return;
    r.setWidth(std::max(r.width() - 1, int(40 * zoom())));
    r.setHeight(std::max(r.height() - 1, editor_->fontMetrics().height() + 2));
    editor_->setGeometry(r);
    editor_->placeLine();
}

// Ends the edit and writes the text unless the host answers otherwise. An unchanged text only
// closes the editor. committing_ stops a handler's own commit request from re-entering. On refusal
// with keepOnRefusal the editor keeps its text and focus and false is returned. Any answer other
// than CommitWrite closes without writing, and only CommitRefused returns false.
bool CellView::commitEdit(bool keepOnRefusal)
{
    if (!isEditing() || committing_)
        return true;
    QString text = editor_->text();
    const int col = editCol_, row = editRow_, sh = editSheet_;
    Workbook *book = cell_->workbook();
    int answer = TCell::CommitWrite;
    if (book->isValidCell(col, row, sh) && text != editText(book->cell(col, row, sh))) {
        // The host may read the text (a date typed into a date cell) and may refuse it with a
        // message; the editor stays up meanwhile, so the text is never lost unseen.
        committing_ = true;
        Q_EMIT cell_->OnCommitCellEdit(col, row, sh, text, answer);
        committing_ = false;
        // The handler may itself have closed the edit or moved it to another cell; its outcome
        // then stands and nothing more is done here.
        if (!isEditing() || editCol_ != col || editRow_ != row)
            return answer != TCell::CommitRefused;
        if (answer == TCell::CommitRefused && keepOnRefusal) {
            editor_->setFocus();
            return false;
        }
    }
    editor_->hide();
    editCol_ = editRow_ = 0;
    cell_->setEditingCell(0, 0);
    setFocus();
    if (answer != TCell::CommitWrite || !book->isValidCell(col, row, sh))
        return answer != TCell::CommitRefused;
    // A handler that has already stored this same text leaves nothing to write.
    if (text == editText(book->cell(col, row, sh)))
        return true;
    // A formula that cannot be read is kept as typed text: nothing the user typed is lost.
    if (text.size() > 1 && text.startsWith(u'=') && cell_->SetFormula(col, row, sh, text) == 1)
        return true;
    cell_->SetCellText(col, row, sh, text);
    return true;
}

void CellView::cancelEdit()
{
    // Hides an open drop list too. Focus comes back to the view only if the view or the editor had
    // it, so a cancel started from elsewhere takes no focus.
    if (dropList_)
        dropList_->hide();
    if (!isEditing())
        return;
    editor_->hide();
    editCol_ = editRow_ = 0;
    cell_->setEditingCell(0, 0);
    if (hasFocus() || editor_->hasFocus())
        setFocus();
}

// Shows a cell's choices as a popup list under the cell, after the same refusal and host checks as
// an edit. The list widget is made once and reused; either activation or a single click chooses.
// The item equal to the cell's text starts as current.
bool CellView::openDropDown()
{
    const int col = cell_->GetCurCol(), row = cell_->GetCurRow();
    const Cell c = cell_->workbook()->cell(col, row, sheetIndex());
    if (c.kind != KindDropDown || refusedChange(CellRange::cell(col, row)))
        return false;
    int approve = 1;
    cell_->setTypedEdit(false);
    Q_EMIT cell_->OnAllowEditCell(col, row, approve);
    if (!approve)
        return false;
    if (!dropList_) {
        dropList_ = new QListWidget(this);
        dropList_->setWindowFlag(Qt::Popup);
        connect(dropList_, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
            chooseDropItem(item->text());
        });
        connect(dropList_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
            chooseDropItem(item->text());
        });
    }
    dropCol_ = col;
    dropRow_ = row;
    dropList_->clear();
    dropList_->addItems(c.dropItems);
    const int shown = c.dropItems.indexOf(c.text);
    if (shown >= 0)
        dropList_->setCurrentRow(shown);
    const QRect r = cellRect(col, row, true);
    // Fits up to 12 items, and at least room for one, each a font line plus 4 px. For 20 items
    // with 16 px lines the height is 12*20+4 = 244; the width is the cell's, at least 120 px.
    const int h = std::min(12, std::max(1, int(c.dropItems.size()))) * (dropList_->fontMetrics().height() + 4) + 4;
    dropList_->setGeometry(QRect(viewport()->mapToGlobal(r.bottomLeft()), QSize(std::max(r.width(), 120), h)));
    dropList_->show();
    dropList_->setFocus();
    return true;
}

void CellView::chooseDropItem(const QString &text)
{
    // dropCol_ and dropRow_ hold the cell the list was opened for. The check runs again at choice
    // time, since the sheet may have changed while the list was open.
    if (dropList_)
        dropList_->hide();
    setFocus();
    if (canEditCell(dropCol_, dropRow_))
        cell_->SetCellText(dropCol_, dropRow_, sheetIndex(), text);
}

// ---------------------------------------------------------------- keys

int CellView::shiftState(Qt::KeyboardModifiers mods)
{
    // Bits: 1 Shift, 2 Alt, 4 Control.
    return (mods & Qt::ShiftModifier ? 1 : 0) | (mods & Qt::AltModifier ? 2 : 0) | (mods & Qt::ControlModifier ? 4 : 0);
}

// The key code reported to the host. Letters and digits keep their character codes, F1 to F24 run
// on from 0x70, and the listed keys get fixed numbers. Any other key uses its native virtual key
// when it lies in 1 to 255, else 0.
int CellView::virtualKey(const QKeyEvent *event)
{
    const int k = event->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return 0x70 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return event->nativeVirtualKey() > 0 && event->nativeVirtualKey() < 256 ? int(event->nativeVirtualKey()) : 0;
    }
}

bool CellView::approveKey(QKeyEvent *event)
{
    // Each key is offered to the host through OnKeyDown2 with the current cell; setting approve to
    // 0 swallows it.
    int approve = 1;
    Q_EMIT cell_->OnKeyDown2(cell_->GetCurCol(), cell_->GetCurRow(), sheetIndex(), virtualKey(event),
                             shiftState(event->modifiers()), approve);
    return approve != 0;
}

bool CellView::editorKey(QKeyEvent *event)
{
    // True when the key was dealt with here and must not reach the text; false lets the editor
    // process it. Keys that commit and move stay on the cell when the host refuses the text.
    if (!approveKey(event))
        return true;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::AltModifier)
            return false;   // a new line inside the cell
        if (commitEdit(true))
            moveCurrent(0, shift ? -1 : 1, false);
        return true;
    case Qt::Key_Tab:
        if (commitEdit(true))
            moveCurrent(1, 0, false);
        return true;
    case Qt::Key_Backtab:
        if (commitEdit(true))
            moveCurrent(-1, 0, false);
        return true;
    case Qt::Key_Escape:
        cancelEdit();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // In an F2 edit of multi-line text, Up and Down move between its lines; a typed entry
        // always leaves the cell.
        if (!editor_->typedEntry && editor_->text().contains(u'\n'))
            return false;   // moving between the lines of a multi-line text
        if (commitEdit(true))
            moveCurrent(0, event->key() == Qt::Key_Up ? -1 : 1, false);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left and Right move the caret in an F2 edit and leave the cell only in a typed entry.
        if (!editor_->typedEntry)
            return false;
        if (commitEdit(true))
            moveCurrent(event->key() == Qt::Key_Left ? -1 : 1, 0, false);
        return true;
    default:
        return false;
    }
}

bool CellView::focusNextPrevChild(bool)
{
    return false;   // Tab moves between cells
}

void CellView::keyPressEvent(QKeyEvent *event)
{
    // The order that follows: host approval, picture keys, clipboard and undo shortcuts,
    // navigation, then a printable key starts a typed edit.
    if (isEditing()) {
        // keys for the editor; one it ignores comes back here and stops
        if (!forwarding_) {
            forwarding_ = true;
            QApplication::sendEvent(editor_, event);
            forwarding_ = false;
        }
        event->accept();
        return;
    }
    if (!approveKey(event)) {
        event->accept();
        return;
    }
    if (pictureKey(event))
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if (event->matches(QKeySequence::Copy)) { copySelection(false); return; }
    if (event->matches(QKeySequence::Cut)) { copySelection(true); return; }
    if (event->matches(QKeySequence::Paste)) { paste(); return; }
    if (event->matches(QKeySequence::Undo)) { if (!sheetRefused()) cell_->Undo(); return; }
    if (event->matches(QKeySequence::Redo) || (ctrl && event->key() == Qt::Key_Y)) { if (!sheetRefused()) cell_->Redo(); return; }
    if (event->matches(QKeySequence::SelectAll)) {
        anchorCol_ = 1; anchorRow_ = 1;
        selectTo(sheet().cols - 1, sheet().rows - 1, true, false);
        return;
    }
    if ((mods & Qt::AltModifier) && event->key() == Qt::Key_Down) {
        openDropDown();
        return;
    }
    // A page step assumes default row heights: the cell area's height over a zoomed default row,
    // at least 1.
    const int page = std::max(1, (viewport()->height() - headerHeight()) / std::max(1, int(DefaultRowHeight * zoom())));
    switch (event->key()) {
    case Qt::Key_Left: moveCurrent(-1, 0, shift); return;
    case Qt::Key_Right: moveCurrent(1, 0, shift); return;
    case Qt::Key_Up: moveCurrent(0, -1, shift); return;
    case Qt::Key_Down: moveCurrent(0, 1, shift); return;
    case Qt::Key_PageUp: moveCurrent(0, -page, shift); return;
    case Qt::Key_PageDown: moveCurrent(0, page, shift); return;
    case Qt::Key_Tab: moveCurrent(1, 0, false); return;
    case Qt::Key_Backtab: moveCurrent(-1, 0, false); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: moveCurrent(0, shift ? -1 : 1, false); return;
    case Qt::Key_Home:
        // A step of the whole sheet's size runs up against column 1 (and row 1 with Ctrl), since
        // step stops at the first line. End without Ctrl does nothing.
        if (ctrl)
            moveCurrent(-sheet().cols, -sheet().rows, shift);
        else
            moveCurrent(-sheet().cols, 0, shift);
        return;
    case Qt::Key_End:
        if (ctrl)
            moveCurrent(sheet().cols, sheet().rows, shift);
        return;
    case Qt::Key_F2: beginEdit(); return;
    case Qt::Key_Delete: clearSelection(); return;
    case Qt::Key_Escape:
        // Escape drops an armed format painter.
        if (cell_->IsFormatPainterArmed())
            cell_->ApplyFormatPainter(0, 0, -1, -1);   // disarms without applying
        return;
    default:
        break;
    }
    // Space on a cell that acts as a button clicks it instead of starting an edit.
    if (event->key() == Qt::Key_Space && !ctrl) {
        const Cell c = cell_->workbook()->cell(cell_->GetCurCol(), cell_->GetCurRow(), sheetIndex());
        if (actsAsButton(c)) {
            Q_EMIT cell_->OnButtonCellClicked(cell_->GetCurCol(), cell_->GetCurRow(), sheetIndex());
            return;
        }
    }
    const QString text = event->text();
    // A printable character starts a typed edit with that character as its text, and Backspace
    // starts one with an empty text. When beginEdit refuses, the key falls through to the scroll
    // area.
    if (!ctrl && !text.isEmpty() && text.at(0).isPrint()) {
        if (beginEdit(&text))
            return;
    } else if (event->key() == Qt::Key_Backspace) {
        const QString empty;
        beginEdit(&empty);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CellView::inputMethodEvent(QInputMethodEvent *event)
{
    // With no edit open, composition input starts an empty typed edit and then goes to the editor,
    // so the composed text appears in the cell. An event with neither text changes nothing.
    if (!isEditing()) {
        if (event->commitString().isEmpty() && event->preeditString().isEmpty())
            return;
        const QString empty;
        if (!beginEdit(&empty)) {
            event->ignore();
            return;
        }
    }
    QApplication::sendEvent(editor_, event);
}

QVariant CellView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The current cell, mapped from the viewport to the view, so the input method's candidate
    // window opens at the cell.
    if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
        const QRect r = cellRect(cell_->GetCurCol(), cell_->GetCurRow(), true);
        return QRect(viewport()->mapTo(this, r.topLeft()), r.size());
    }
    if (query == Qt::ImEnabled)
        return !readOnly_;
    return QAbstractScrollArea::inputMethodQuery(query);
}

// ---------------------------------------------------------------- clipboard and clearing

void CellView::clearSelection()
{
    // Cells are gathered first and cleared in one bulk change, with a single locked-cell report if
    // any were passed over.
    if (sheetRefused())
        return;
    // Only stored cells hold content: a whole-sheet selection is not walked cell by cell.
    // Locked cells that refuse changes keep theirs.
    Workbook *book = cell_->workbook();
    const int sh = sheetIndex();
    QVector<CellRange> ranges = cell_->selectedRanges();
    if (ranges.isEmpty())
        ranges.append(CellRange::cell(cell_->GetCurCol(), cell_->GetCurRow()));
    QList<QPair<int, int>> targets;
    bool skipped = false;
    const CellStore &store = sheet().cells;
    for (const CellRange &r : std::as_const(ranges)) {
        for (const CellStore::Row entry : store.rows()) {
            if (entry.row < r.row1 || entry.row > r.row2)
                continue;
            for (const CellSlot &slot : entry.cells) {
                if (slot.col < r.col1 || slot.col > r.col2)
                    continue;
                if (canEditCell(slot.col, entry.row))
                    targets.append({slot.col, entry.row});
                else
                    skipped = true;
            }
        }
    }
    if (skipped)
        cell_->reportRefusal(TCell::LockedCellRefusal);
    if (targets.isEmpty())
        return;
    book->beginBulk();
    for (const auto &[col, row] : std::as_const(targets))
        cell_->ClearCell(col, row, sh, ClearContent);
    book->endBulk();
}

void CellView::copySelection(bool cut)
{
    if (readOnly_)
        return;
    int c1, r1, c2, r2;
    cell_->GetSelectRange(c1, r1, c2, r2);
    if (cut)
        cutRange(*cell_, CellRange(c1, r1, c2, r2));
    else
        copyRange(*cell_, CellRange(c1, r1, c2, r2));
}

void CellView::paste()
{
    if (refusedChange(CellRange::cell(cell_->GetCurCol(), cell_->GetCurRow())))
        return;
    // Only the current cell, the paste's top-left target, is checked for refusal here.
    pasteRange(*cell_, cell_->GetCurCol(), cell_->GetCurRow(), 0, 1, 1);
}

// ---------------------------------------------------------------- mouse

bool CellView::buttonHit(int col, int row, QPoint pos, bool dropArrow) const
{
    const Cell c = cell_->workbook()->cell(col, row, sheetIndex());
    const QRect r = cellRect(col, row, true);
    // With dropArrow: whether pos lies in the arrow strip at the right of a drop-down cell. The
    // strip is 16 zoomed pixels (at least 12) wide, and no wider than the cell is high. Otherwise:
    // whether the cell acts as a button and its merged rectangle holds pos.
    if (dropArrow) {
        if (c.kind != KindDropDown)
            return false;
        const int bw = std::min(r.height(), std::max(12, int(std::lround(16 * zoom()))));
        return pos.x() > r.right() - bw;
    }
    return actsAsButton(c) && r.contains(pos);
}

bool CellView::actsAsButton(const Cell &c) const
{
    // Marked cells count as buttons only while the facade's MarkedCellButtons is on.
    return c.kind == KindButton || (cell_->MarkedCellButtons() && c.mark.isSet());
}

void CellView::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A left press commits any open edit, then outline bars and pictures get it first. On headers
    // it resizes near an edge or selects whole lines, on the corner it selects all, and on cells
    // it selects, extending with Shift and adding with Ctrl.
    commitEdit();
    const QPoint pos = event->position().toPoint();
    if (outlinePress(pos) || picturePress(pos))
        return;
    int col, row, section;
    hitTest(pos, col, row, section);
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const Sheet &s = sheet();
    pressCol_ = col;
    pressRow_ = row;
    if (section == SectionColHeader || section == SectionRowHeader) {
        const bool cols = section == SectionColHeader;
        // a press on a header edge starts resizing the line before it
        const int edge = cols ? colX(col + 1, col) : rowY(row + 1, row);
        const int before = cols ? colX(col) : rowY(row);
        const int at = cols ? pos.x() : pos.y();
        int index = 0;
        // Near the right edge resizes this line, near the left edge the one before, so both sides
        // of an edge grab the same line. If column 4 spans x 200 to 263, x 262 (column 4) and x
        // 265 (column 5) both resize column 4.
        if (std::abs(at - edge) <= ResizeGrip)
            index = cols ? col : row;
        else if (std::abs(at - before) <= ResizeGrip && (cols ? col : row) > 1)
            index = (cols ? col : row) - 1;
        if (index > 0) {
            // A refused sheet change still returns here, so a press on an edge never selects.
            if (!sheetRefused()) {
                drag_ = cols ? Drag::ResizeCol : Drag::ResizeRow;
                resizeIndex_ = index;
                // The line's start edge; the released size is the guide's distance from it.
                resizeOrigin_ = cols ? colX(index) : rowY(index);
                resizeStart_ = at;
                resizeNow_ = at;
            }
            return;
        }
        drag_ = cols ? Drag::Cols : Drag::Rows;
        // Without Shift the anchor moves to the pressed line; with Shift it stays, so the press
        // extends from it.
        if (!shift) {
            anchorCol_ = cols ? col : 1;
            anchorRow_ = cols ? 1 : row;
            if (ctrl) {
                addingRange_ = true;
                cell_->AddSelectRange(anchorCol_, anchorRow_, cols ? col : s.cols - 1, cols ? s.rows - 1 : row);
            } else {
                addingRange_ = false;
            }
        }
        selectTo(cols ? col : s.cols - 1, cols ? s.rows - 1 : row, true, false);
        return;
    }
    if (section == SectionCorner) {
        anchorCol_ = 1;
        anchorRow_ = 1;
        addingRange_ = false;
        selectTo(s.cols - 1, s.rows - 1, true, false);
        return;
    }
    // A press inside a merge selects from the merge's top-left cell.
    if (const auto m = cell_->workbook()->mergeAt(col, row, sheetIndex())) {
        col = m->col1;
        row = m->row1;
    }
    drag_ = Drag::Cells;
    buttonPressed_ = false;
    if (shift)
        selectTo(col, row, true, false);
    else
        selectTo(col, row, false, ctrl);
    if (!shift && !ctrl) {
        // An open list takes the release: the click is reported first, so a handler that shows
        // the cell's format sees the cell that was clicked. A button waits for the release.
        if (buttonHit(col, row, pos, false)) {
            buttonPressed_ = true;
            buttonCol_ = col;
            buttonRow_ = row;
        } else if (buttonHit(col, row, pos, true)) {
            drag_ = Drag::None;
            Q_EMIT cell_->OnMouseLClick(pressCol_, pressRow_);
            openDropDown();
        }
    }
}

void CellView::autoScroll()
{
    // Timer step while a selection drag is held outside the cells: one line per 60 ms tick toward
    // the pointer, columns only for column drags and rows only for row drags. The timer stops when
    // the pointer is back over the cells or no drag runs.
    if (drag_ != Drag::Cells && drag_ != Drag::Rows && drag_ != Drag::Cols) {
        scrollTimer_.stop();
        return;
    }
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    const QRect cells(headerWidth() + frozenWidth(), headerHeight() + frozenHeight(),
                      viewport()->width() - headerWidth() - frozenWidth(), viewport()->height() - headerHeight() - frozenHeight());
    int dx = 0, dy = 0;
    if (pos.x() < cells.left() && drag_ != Drag::Rows) dx = -1;
    if (pos.x() > cells.right() && drag_ != Drag::Rows) dx = 1;
    if (pos.y() < cells.top() && drag_ != Drag::Cols) dy = -1;
    if (pos.y() > cells.bottom() && drag_ != Drag::Cols) dy = 1;
    if (!dx && !dy) {
        scrollTimer_.stop();
        return;
    }
    moveCurrent(dx, dy, true);
}

void CellView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (drag_ == Drag::Picture) {
        pictureNow_ = pos;
        viewport()->update();
        return;
    }
    if (drag_ == Drag::ResizeCol || drag_ == Drag::ResizeRow) {
        // The guide cannot go left of or above the line's start, so the released size is never
        // below 0.
        resizeNow_ = std::max(resizeOrigin_, drag_ == Drag::ResizeCol ? pos.x() : pos.y());
        viewport()->update();
        return;
    }
    int col, row, section;
    hitTest(pos, col, row, section);
    if (!(event->buttons() & Qt::LeftButton) || drag_ == Drag::None) {
        // the resize cursor over header edges
        Qt::CursorShape shape = Qt::ArrowCursor;
        // the outline bars beside the headers resize nothing
        const bool onOutline = pos.x() < outlineBarWidth() || pos.y() < outlineBarHeight();
        const bool resizable = !readOnly_ && cell_->EditRefusal().isEmpty() && !onOutline;
        if (resizable && section == SectionColHeader
            && (std::abs(pos.x() - colX(col + 1, col)) <= ResizeGrip || (col > 1 && std::abs(pos.x() - colX(col)) <= ResizeGrip)))
            shape = Qt::SplitHCursor;
        else if (resizable && section == SectionRowHeader
                 && (std::abs(pos.y() - rowY(row + 1, row)) <= ResizeGrip || (row > 1 && std::abs(pos.y() - rowY(row)) <= ResizeGrip)))
            shape = Qt::SplitVCursor;
        else if (section == SectionCells && !pictureAt(pos).isEmpty())
            shape = Qt::SizeAllCursor;   // a picture can be picked up and moved
        viewport()->setCursor(shape);
        return;
    }
    const Sheet &s = sheet();
    // Header drags keep the far end on the last row or column, so whole lines stay selected.
    if (drag_ == Drag::Cols)
        row = s.rows - 1;
    else if (drag_ == Drag::Rows)
        col = s.cols - 1;
    if (buttonPressed_) {
        // The press stops counting once the pointer leaves the button's cell, and moving back does
        // not restore it.
        int c, r;
        if (!cellOfMerge(pos, c, r) || c != buttonCol_ || r != buttonRow_)
            buttonPressed_ = false;
    }
    if (col != endCol_ || row != endRow_) {
        selectTo(col, row, true, false);
        ensureVisible(col, row);
    }
    // held beyond the cells: keep extending, as spreadsheets do
    if (!viewport()->rect().adjusted(headerWidth(), headerHeight(), 0, 0).contains(pos) && !scrollTimer_.isActive())
        scrollTimer_.start();
}

void CellView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Drag was = drag_;
    // The drag is cleared first, so nothing later in the release sees it as still running.
    drag_ = Drag::None;
    scrollTimer_.stop();
    if (was == Drag::Picture) {
        pictureDragEnd(event->position().toPoint());
        return;
    }
    if (was == Drag::ResizeCol || was == Drag::ResizeRow) {
        // Size in sheet pixels: the guide's distance from the line's start over the zoom. Zoom
        // 1.5, start 300, release at 390 gives 60. A release where the drag began changes nothing.
        const int size = int(std::lround((resizeNow_ - resizeOrigin_) / zoom()));
        if (resizeNow_ != resizeStart_) {
            if (was == Drag::ResizeCol)
                cell_->SetColWidth(1, size, resizeIndex_, sheetIndex());
            else
                cell_->SetRowHeight(1, size, resizeIndex_, sheetIndex());
        }
        viewport()->update();
        return;
    }
    if (was == Drag::None)
        return;
    // An armed format painter is applied on release to the selection just made.
    if (cell_->IsFormatPainterArmed() && !readOnly_) {
        int c1, r1, c2, r2;
        cell_->GetSelectRange(c1, r1, c2, r2);
        // a format carries the lock bit: painting it over locked cells would unlock them
        if (!refusedChange(CellRange(c1, r1, c2, r2)))
            cell_->ApplyFormatPainter(c1, r1, c2, r2);
        else
            cell_->ApplyFormatPainter(0, 0, -1, -1);   // disarms without applying
    }
    // Reports the cell that was pressed, after any format painting.
    Q_EMIT cell_->OnMouseLClick(pressCol_, pressRow_);
    if (std::exchange(buttonPressed_, false)) {
        // Clicked only when released over the button it was pressed on.
        int col, row;
        if (cellOfMerge(event->position().toPoint(), col, row) && col == buttonCol_ && row == buttonRow_
            && buttonHit(col, row, event->position().toPoint(), false))
            Q_EMIT cell_->OnButtonCellClicked(col, row, sheetIndex());
    }
}

bool CellView::cellOfMerge(QPoint pos, int &col, int &row) const
{
    int section;
    hitTest(pos, col, row, section);
    if (section != SectionCells)
        return false;
    if (const auto m = cell_->workbook()->mergeAt(col, row, sheetIndex())) {
        col = m->col1;
        row = m->row1;
    }
    return true;
}

void CellView::mouseDoubleClickEvent(QMouseEvent *event)
{
    int col, row, section;
    hitTest(event->position().toPoint(), col, row, section);
    if (event->button() == Qt::LeftButton && section == SectionCells) {
        if (!pictureAt(event->position().toPoint()).isEmpty())
            return;   // the picture, not the cell under it
        // The press before the double-click already made the clicked cell current, so this tests
        // the button under the pointer.
        if (buttonHit(cell_->GetCurCol(), cell_->GetCurRow(), event->position().toPoint(), false))
            return;
        beginEdit();
    }
}

void CellView::contextMenuEvent(QContextMenuEvent *event)
{
    int col, row, section;
    hitTest(event->pos(), col, row, section);
    commitEdit();
    if (section == SectionCells) {
        // a right click outside the selection moves there first
        bool inside = false;
        QVector<CellRange> ranges = cell_->selectedRanges();
        if (ranges.isEmpty())
            ranges.append(CellRange::cell(cell_->GetCurCol(), cell_->GetCurRow()));
        for (const CellRange &r : std::as_const(ranges))
            inside = inside || expandToMerges(r).contains(col, row);
        if (!inside) {
            if (const auto m = cell_->workbook()->mergeAt(col, row, sheetIndex())) {
                col = m->col1;
                row = m->row1;
            }
            selectTo(col, row, false, false);
        }
    } else if (section == SectionRowHeader || section == SectionColHeader) {
        // A right click on a row or column outside the selection selects it first, so that the
        // menu's row and column commands, which act at the current cell, act where clicked.
        const bool rows = section == SectionRowHeader;
        const Sheet &s = sheet();
        bool inside = false;
        for (const CellRange &r : cell_->selectedRanges()) {
            if (rows)
                inside = inside || (r.col1 <= 1 && r.col2 >= s.cols - 1 && row >= r.row1 && row <= r.row2);
            else
                inside = inside || (r.row1 <= 1 && r.row2 >= s.rows - 1 && col >= r.col1 && col <= r.col2);
        }
        if (!inside) {
            anchorCol_ = rows ? 1 : col;
            anchorRow_ = rows ? row : 1;
            addingRange_ = false;
            selectTo(rows ? s.cols - 1 : col, rows ? row : s.rows - 1, true, false);
        }
        // The menu is given the current cell's column for a row header and its current row for a
        // column header.
        if (rows)
            col = cell_->GetCurCol();
        else
            row = cell_->GetCurRow();
    }
    runContextMenu(section, col, row, event->globalPos());
}

void CellView::runContextMenu(int section, int col, int row, QPoint globalPos)
{
    // The host fills the menu during OnMenuStart. An empty caption is a separator. The chosen id
    // comes back through OnMenuCommand, and menuChooser_, when set, picks in place of a real menu.
    cell_->takePopupMenuItems();   // nothing left over from an earlier menu
    Q_EMIT cell_->OnMenuStart(col, row, section);
    const QVector<TCell::PopupItem> items = cell_->takePopupMenuItems();
    if (items.isEmpty())
        return;
    QMenu menu(this);
    for (const TCell::PopupItem &item : items) {
        if (item.caption.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction *a = menu.addAction(item.caption);
        a->setData(item.id);
        // Windows menu flags: 1 grayed, 2 disabled, 8 checked.
        a->setEnabled((item.flags & 3) == 0);
        if (item.flags & 8) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    QAction *chosen = menuChooser_ ? menuChooser_(menu, globalPos) : menu.exec(globalPos);
    if (chosen && chosen->data().isValid())
        Q_EMIT cell_->OnMenuCommand(col, row, chosen->data().toInt());
}

bool CellView::eventFilter(QObject *watched, QEvent *event)
{
    // A right click on a tab switches to that sheet first, committing the edit, then the tab menu
    // runs for the current cell; the event stops here.
    if (watched == tabs_ && event->type() == QEvent::ContextMenu) {
        auto *e = static_cast<QContextMenuEvent *>(event);
        const int index = tabs_->tabAt(e->pos());
        if (index >= 0 && index != cell_->GetCurSheet()) {
            commitEdit();
            cell_->SetCurSheet(index);
        }
        runContextMenu(SectionSheetTab, cell_->GetCurCol(), cell_->GetCurRow(), e->globalPos());
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool CellView::viewportEvent(QEvent *event)
{
    // The tip is the cell's own tip, else its hyperlink. It is cleared over other places, so an
    // old tip does not linger over cells without one.
    if (event->type() == QEvent::ToolTip) {
        auto *e = static_cast<QHelpEvent *>(event);
        int col, row, section;
        hitTest(e->pos(), col, row, section);
        if (section == SectionCells) {
            if (const auto m = cell_->workbook()->mergeAt(col, row, sheetIndex())) {
                col = m->col1;
                row = m->row1;
            }
            const Cell c = cell_->workbook()->cell(col, row, sheetIndex());
            const QString tip = !c.tip.isEmpty() ? c.tip : c.hyperlink;
            if (!tip.isEmpty()) {
                viewport()->setToolTip(tip);
                return QAbstractScrollArea::viewportEvent(event);
            }
        }
        viewport()->setToolTip({});
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace cellctrl
