// Selecting, moving and removing the pictures that float over a sheet (stamped seals among them).
#include "CellView.h"

#include "TCell.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace cellctrl {

// Selects, moves and deletes the floating pictures of the current sheet, and draws the dashed
// outline and handles of the selected one. pictureRect turns a picture's anchor cell and offset
// into viewport pixels, and pictureAt hit-tests those rectangles. picturePress records the grab
// point, and while drag_ is Drag::Picture the outline is drawn shifted by pictureNow_ minus
// pictureGrab_. pictureDragEnd turns the dropped corner back into an anchor cell and offset. A
// selection counts only while pictureSheet_ equals the current sheet index, and every edit asks
// pictureRefusal first.
const QString CellView::FixedPictureMark = QStringLiteral("ZAD_");
const QString CellView::ReadOnlyPictureRefusal = QStringLiteral("只读显示，不能修改图片。");
const QString CellView::ProtectedPictureRefusal = QStringLiteral("工作表已保护，不能修改图片。");

// Returns an empty rect when the name is not on the current sheet or its image cannot be loaded. A
// picture anchored in a frozen pane (col <= frozenCols, row <= frozenRows) ignores that scroll
// offset. A width or height of 0 means the image's own size: a 200-pixel image at zoom 0.5 becomes
// 100 wide, and a tiny zoom still gives at least 1. Clamping x and y to ±2^29 keeps the int
// conversion from overflowing.
QRect CellView::pictureRect(const QString &name) const
{
    const Workbook &book = *cell_->workbook();
    const int sh = sheetIndex();
    const int i = book.floatImageIndex(sh, name);
    if (i < 0)
        return {};
    const FloatImage &fi = book.sheet(sh).floatImages[i];
    const QImage img = images_.image(book, fi.image);
    if (img.isNull())
        return {};
    // placed as the painter places it, in the pane of its anchor cell
    const double z = zoom();
    const SheetGeometry &g = geometry();
    const int sx = fi.col <= sheet().frozenCols ? 0 : horizontalScrollBar()->value();
    const int sy = fi.row <= sheet().frozenRows ? 0 : verticalScrollBar()->value();
    const qint64 x = SheetGeometry::zoomed(g.colLeft(fi.col) + fi.dx, z) + headerWidth() - sx;
    const qint64 y = SheetGeometry::zoomed(g.rowTop(fi.row) + fi.dy, z) + headerHeight() - sy;
    const int w = fi.width > 0 ? fi.width : img.width();
    const int h = fi.height > 0 ? fi.height : img.height();
    return QRect(int(std::clamp<qint64>(x, -(1 << 29), 1 << 29)), int(std::clamp<qint64>(y, -(1 << 29), 1 << 29)),
                 std::max(1, int(std::lround(w * z))), std::max(1, int(std::lround(h * z))));
}

QString CellView::pictureAt(QPoint pos) const
{
    // Presses on the row or column headers never hit a picture.
    if (pos.x() < headerWidth() || pos.y() < headerHeight())
        return {};
    const bool formFixed = cell_->IsLockedCellsReadOnly() != 0;
    const auto &list = sheet().floatImages;
    for (auto it = list.crbegin(); it != list.crend(); ++it) {   // the last one lies on top
        // In locked-cells read-only mode, pictures whose name contains FixedPictureMark cannot be
        // hit, so they cannot be selected, dragged or deleted.
        if (formFixed && it->name.contains(FixedPictureMark))
            continue;
        if (pictureRect(it->name).contains(pos))
            return it->name;
    }
    return {};
}

void CellView::selectPicture(const QString &name)
{
    // A name that is not on the current sheet becomes empty, which clears the selection. Returning
    // early when nothing changed avoids a repaint.
    const QString now = cell_->workbook()->floatImageIndex(sheetIndex(), name) >= 0 ? name : QString();
    if (now == selectedPicture_ && (now.isEmpty() || pictureSheet_ == sheetIndex()))
        return;
    selectedPicture_ = now;
    // Recording the sheet makes the selection lapse after the user switches to another sheet.
    pictureSheet_ = now.isEmpty() ? -1 : sheetIndex();
    viewport()->update();
}

QString CellView::pictureRefusal() const
{
    // The control's own edit refusal wins, then read-only display, then sheet protection. An empty
    // result means the picture may be changed.
    if (!cell_->EditRefusal().isEmpty())
        return cell_->EditRefusal();
    if (readOnly_)
        return ReadOnlyPictureRefusal;
    if (sheet().protect)
        return ProtectedPictureRefusal;
    return {};
}

bool CellView::deleteSelectedPicture()
{
    if (selectedPicture_.isEmpty() || pictureSheet_ != sheetIndex())
        return false;
    const QString why = pictureRefusal();
    if (!why.isEmpty()) {
        cell_->reportRefusal(why);
        return false;
    }
    const QString name = selectedPicture_;
    // The selection is cleared before the workbook removes the picture, so no outline is painted
    // for a name that no longer exists.
    selectPicture({});
    return cell_->workbook()->deleteFloatImage(sheetIndex(), name);
}

bool CellView::picturePress(QPoint pos)
{
    const QString name = pictureAt(pos);
    // A press on empty space deselects and returns false, which leaves the press to the caller's
    // cell handling.
    if (name.isEmpty()) {
        selectPicture({});
        return false;
    }
    selectPicture(name);
    drag_ = Drag::Picture;
    pictureGrab_ = pictureNow_ = pos;
    return true;
}

void CellView::pictureDragEnd(QPoint pos)
{
    const QPoint delta = pos - pictureGrab_;
    // Resetting pictureNow_ to the grab point makes the painted outline stop following the mouse
    // whether or not the move is accepted.
    pictureNow_ = pictureGrab_;
    viewport()->update();
    if (delta.manhattanLength() < 2 || selectedPicture_.isEmpty() || pictureSheet_ != sheetIndex())
        return;   // a click, not a move
    const QString why = pictureRefusal();
    if (!why.isEmpty()) {
        cell_->reportRefusal(why);
        return;
    }
    const Workbook &book = *cell_->workbook();
    const int sh = sheetIndex();
    const FloatImage fi = book.sheet(sh).floatImages[book.floatImageIndex(sh, selectedPicture_)];
    // the new top-left corner in sheet pixels, scrolled as the anchor's pane is
    const QPoint topLeft = pictureRect(selectedPicture_).topLeft() + delta;
    const double z = zoom();
    const int sx = fi.col <= sheet().frozenCols ? 0 : horizontalScrollBar()->value();
    const int sy = fi.row <= sheet().frozenRows ? 0 : verticalScrollBar()->value();
    const SheetGeometry &g = geometry();
    // The drop corner goes back to unzoomed sheet pixels and is clamped inside the sheet. Example:
    // zoom 2, header width 40, no scroll, corner x 240 gives sheet x 100; if colAt(100) has
    // colLeft 80, the picture is anchored there with dx 20.
    const double x = std::clamp((topLeft.x() - headerWidth() + sx) / z, 0.0, double(g.colLeft(sheet().cols - 1)));
    const double y = std::clamp((topLeft.y() - headerHeight() + sy) / z, 0.0, double(g.rowTop(sheet().rows - 1)));
    // Column and row 0 are excluded, so the anchor stays between 1 and cols-1 or rows-1.
    const int col = std::clamp(g.colAt(x), 1, sheet().cols - 1);
    const int row = std::clamp(g.rowAt(y), 1, sheet().rows - 1);
    cell_->workbook()->moveFloatImage(sh, fi.name, col, row, int(std::lround(x - g.colLeft(col))),
                                      int(std::lround(y - g.rowTop(row))));
}

bool CellView::pictureKey(QKeyEvent *event)
{
    if (selectedPicture_.isEmpty())
        return false;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        deleteSelectedPicture();
        return true;
    case Qt::Key_Escape:
        selectPicture({});
        return true;
    // A lone modifier key is passed through and keeps the selection, so Ctrl+Z can still act with
    // the picture selected.
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return false;   // the start of a shortcut keeps the selection
    default:
        // any other key goes to the cells: the picture is no longer what it acts on
        if (!event->matches(QKeySequence::Undo) && !event->matches(QKeySequence::Redo))
            selectPicture({});
        return false;
    }
}

void CellView::paintPictureSelection(QPainter &p)
{
    if (selectedPicture_.isEmpty() || pictureSheet_ != sheetIndex())
        return;
    QRect r = pictureRect(selectedPicture_);
    if (r.isNull())
        return;
    if (drag_ == Drag::Picture)
        r.translate(pictureNow_ - pictureGrab_);
    p.save();
    p.setClipRect(QRect(QPoint(headerWidth(), headerHeight()), viewport()->rect().bottomRight()));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0x1f, 0x3f, 0xbf), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // handles at the corners and edge middles
    const int hs = 6;
    p.setPen(QColor(0x1f, 0x3f, 0xbf));
    p.setBrush(Qt::white);
    const int xs[] = {r.left(), r.center().x(), r.right()};
    const int ys[] = {r.top(), r.center().y(), r.bottom()};
    for (int yi = 0; yi < 3; ++yi) {
        for (int xi = 0; xi < 3; ++xi) {
            if (xi == 1 && yi == 1)
                continue;
            p.drawRect(xs[xi] - hs / 2, ys[yi] - hs / 2, hs, hs);
        }
    }
    p.restore();
}

} // namespace cellctrl
