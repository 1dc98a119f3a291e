#pragma once
// Paints a sheet region onto any QPainter. The view, the printer and PDF output all go through
// here, so a form looks the same on screen and on paper.
//
// Coordinates: a sheet has its own unzoomed pixel grid (column widths and row heights as
// stored). The painter works in device pixels: `zoom` device pixels per sheet pixel, and
// sheet point (0, 0) - the top-left of cell (1, 1) - lands at `origin`. Edges are rounded to
// whole device pixels so lines stay crisp at every zoom.
#include "Workbook.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRect>

#include <cmath>
#include <functional>
#include <vector>

class QPaintDevice;
class QPainter;

namespace cellctrl {

class TextLayoutCache;

// Maps the fonts that forms name (宋体, 仿宋, 黑体, 楷体...) onto installed CJK families. Runs once.
void installFontSubstitutions();

// Column and row edges of one sheet in sheet pixels; hidden columns and rows take no room.
class SheetGeometry
{
public:
    SheetGeometry() = default;
    explicit SheetGeometry(const Sheet &sheet);

    int cols() const { return cols_; }      // counts include header 0
    int rows() const { return rows_; }
    // Left edge of column `col` (1 .. cols); colLeft(cols) is the right edge of the last column.
    qint64 colLeft(int col) const;
    qint64 rowTop(int row) const;
    int colWidth(int col) const { return int(colLeft(col + 1) - colLeft(col)); }
    int rowHeight(int row) const { return int(rowTop(row + 1) - rowTop(row)); }
    qint64 totalWidth() const { return colLeft(cols_); }
    qint64 totalHeight() const { return rowTop(rows_); }
    // Column / row under a sheet x / y, clamped to the data cells.
    int colAt(double x) const;
    int rowAt(double y) const;
    // Same at a zoom, in device pixels: the edge rounding of the painter.
    static qint64 zoomed(qint64 v, double zoom) { return qint64(std::llround(double(v) * zoom)); }

private:
    int cols_ = 1, rows_ = 1;
    std::vector<qint64> colEdge_, rowEdge_;   // index 1 .. count
};

// The right and bottom edges (sheet pixels, exclusive) of the farthest floating pictures of a
// sheet; (0, 0) when it has none. A seal may reach past the sheet's last row or column, and the
// view and the paper then go on to hold it whole. A picture with a damaged size counts as at
// most 32768 pixels wide and tall.
QPoint floatingPicturesReach(const Workbook &book, int sheet, const SheetGeometry &geometry);
// Where each floating picture of a sheet lies, in sheet pixels (sizes as floatingPicturesReach
// takes them); pictures without a size are left out.
QList<QRect> floatingPictureRects(const Workbook &book, int sheet, const SheetGeometry &geometry);

// Where a cell picture of `imageSize` is drawn in its cell (or merged range) `cell` at `zoom`:
// stretched over the cell (style 1), fitted keeping its proportions (2) or at its own size (0),
// placed by its alignment. What reaches past the cell is cut off.
QRect cellPictureRect(const CellImage &pic, QSize imageSize, const QRect &cell, double zoom);

// Which parts of a sheet to paint. Printing leaves the screen-only decorations out.
struct PaintOptions {
    bool grid = true;          // the light grid between cells
    bool lines = true;         // cell borders and diagonals
    bool texts = true;
    bool pictures = true;      // floating and cell pictures
    bool floating = true;      // with `pictures`: the floating ones too (printing cuts them apart)
    bool backgrounds = true;   // cell colours and the sheet background picture
    bool decorations = true;   // comment markers, drop-down arrows, buttons, designer marks
    bool skipNoPrint = false;  // leave cells flagged "no print" out
};

// Decoded pictures of a workbook, kept between paints. A cached entry holds a copy of the
// encoded bytes, so equal data pointers mean the picture is unchanged.
class ImageCache
{
public:
    QImage image(const Workbook &book, int index);
    void clear() { cache_.clear(); }

private:
    struct Entry { QByteArray bytes; QImage image; };
    QHash<int, Entry> cache_;
};

class SheetPainter
{
public:
    // `texts`, when given, keeps the layouts of drawn texts for the next paint (a view's repaints).
    SheetPainter(const Workbook &book, int sheet, const SheetGeometry &geometry, ImageCache *images = nullptr,
                 TextLayoutCache *texts = nullptr);

    // Paints the cells of `range` (plus whatever merged ranges reach into it). The caller sets
    // the painter's clip; nothing outside the range's cells is touched apart from overlapping
    // merges and pictures.
    void paint(QPainter &p, const CellRange &range, double zoom, QPointF origin, const PaintOptions &options) const;

    // The floating pictures alone, as paint() draws them last; the caller's clip cuts them.
    void paintFloatingPictures(QPainter &p, double zoom, QPointF origin) const;

    // Device rectangle of a range at a zoom and origin.
    QRect rangeRect(const CellRange &range, double zoom, QPointF origin) const;

    // The text a cell shows: formula value or typed text, numbers formatted by number type.
    static QString displayText(const Workbook &book, const Cell &cell);
    // A number too wide for its `room` (in the units of `width`), shown as spreadsheets show it:
    // in the general format with fewer decimals, or in scientific form with fewer digits; a
    // number of any other format, or one no form fits, as "#"s filling the room. Never cut.
    static QString fittedNumber(double value, bool general, int room, const std::function<int(const QString &)> &width);
    // Whether the cell's value reads as a number (which sits right when no alignment is set);
    // digits kept as typed (an ID card number) read as a text.
    static bool showsNumber(const Cell &cell);
    // The font of a cell at a zoom, sized in device pixels.
    static QFont cellFont(const Workbook &book, const CellFormat &format, double zoom);
    // On paper (a printer, a PDF) a font takes its glyphs straight from the character map:
    // shaping a Latin run swaps its digits ("C30", "1E+20") for alternates a PDF cannot map back
    // to characters, so whoever reads the PDF would lose them.
    static void fitForDevice(QFont &font, const QPaintDevice *device);
    // Qt alignment flags of a cell, with a number right-aligned when no alignment is set.
    static int qtAlignment(const CellFormat &format, bool numeric);
    // Width in device pixels and pen style of a line code at a zoom; Qt::NoPen for codes that
    // draw nothing.
    struct LineShape { int width; Qt::PenStyle style; };
    static LineShape lineShape(int code, double zoom);
    // Pen of a line code at a zoom; Qt::NoPen for codes that draw nothing.
    static QPen linePen(int code, QColor color, double zoom);
    // Relative weight of a line code, used when two neighbours name different lines for one edge.
    static int lineWeight(int code);

private:
    class Pass;   // one paint, one method per pass (SheetPainter.cpp)
    const Workbook &book_;
    const Sheet &sheet_;
    const SheetGeometry &geo_;
    ImageCache *images_;
    TextLayoutCache *texts_;
};

} // namespace cellctrl
