/*
 * Paints a rectangle of a sheet's cells onto any QPainter device. SheetGeometry turns column
 * widths and row heights into cumulative edges, with hidden and folded lines taking no room.
 * SheetPainter keeps the workbook, the sheet, that geometry and optional picture and text-layout
 * caches, and paint() clamps the range to the sheet and runs one Pass over it. A Pass first
 * gathers the range's cells into a flat table, the merges reaching into it and the units to draw.
 * It then paints layer over layer: white and the tiled background, grid, cell colours, cell
 * pictures, texts with run-on and number shortening, borders and diagonals, screen-only
 * decorations and marks, and floating pictures last. Free functions place floating pictures in
 * sheet units and map Chinese face names onto installed families once per process.
 */
#include "SheetPainter.h"

#include "SheetOutline.h"
#include "TextLayoutCache.h"
#include "WorkbookFormulas.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace cellctrl {

namespace {

// The size in points for a format that gives none.
constexpr int DefaultFontPoints = 10;
// How many columns a text may run on over: it bounds both the search for texts starting left of
// the range and the extension of one to the right.
constexpr int MaxOverflowCols = 64;

// Returns the first wanted family that is installed, so each list is in order of preference; an
// empty string when none is, which the caller takes as no substitution at all.
QString pickFamily(const QStringList &wanted)
{
    const QStringList families = QFontDatabase::families();
    for (const QString &w : wanted) {
        if (families.contains(w))
            return w;
    }
    return {};
}

// A null slot is empty; stored text, a number or a formula each make the cell occupied, which
// stops a neighbour's text from running on over it.
bool hasContent(const CellStore &cells, const CellSlot *s)
{
    return s && (s->text || s->hasNumber() || !cells.extras(*s).formula.isEmpty());
}

// Decides right alignment, no wrapping and shortening for a cell. The text format always reads as
// text, and a stored number with nothing typed always reads as a number. Otherwise the trimmed
// text must parse as a double, so " 12.5 " counts and "12a" does not.
bool readsAsNumber(const QString &text, std::optional<double> number, const CellFormat &f)
{
    if (f.numType == NumText)
        return false;
    if (number && text.isEmpty())
        return true;
    // Digits kept as typed are a text: aligned and run on as one, never shortened to 1.1E+17.
    if (keepsTypedDigits(text, f))
        return false;
    bool ok = false;
    const QString t = text.trimmed();
    t.toDouble(&ok);
    return ok && !t.isEmpty();
}

} // namespace

// Runs once per process, guarded by the static flag. The 宋体, 仿宋 and 楷体 names and their Latin
// spellings go to the first installed family of the serif list, and 黑体 and 微软雅黑 go to the first of
// the sans list. With no candidate installed, those names are left alone.
void installFontSubstitutions()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString serif = pickFamily({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
                                      QStringLiteral("Droid Sans Fallback")});
    const QString sans = pickFamily({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"),
                                     QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Droid Sans Fallback")});
    if (!serif.isEmpty()) {
        for (const char16_t *name : {u"宋体", u"SimSun", u"新宋体", u"NSimSun", u"仿宋", u"仿宋_GB2312",
                                     u"FangSong", u"楷体", u"楷体_GB2312", u"KaiTi"})
            QFont::insertSubstitution(QString::fromUtf16(name), serif);
    }
    if (!sans.isEmpty()) {
        for (const char16_t *name : {u"黑体", u"SimHei", u"微软雅黑", u"Microsoft YaHei"})
            QFont::insertSubstitution(QString::fromUtf16(name), sans);
    }
}

// ---------------------------------------------------------------- geometry

SheetGeometry::SheetGeometry(const Sheet &sheet)
    : cols_(std::max(1, sheet.cols)), rows_(std::max(1, sheet.rows))
{
    // colEdge_[c] is the left edge of column c in sheet units for c in 1..cols_, so
    // colEdge_[cols_] is the total width; indices 0 and 1 stay 0. With widths 10, hidden and 20
    // for columns 1 to 3 and cols_ 4, the edges are 0, 0, 10, 10, 30.
    colEdge_.assign(size_t(cols_) + 1, 0);
    rowEdge_.assign(size_t(rows_) + 1, 0);
    // hidden lines and those folded into collapsed outline groups take no room
    const HiddenLines hiddenCols(sheet, false), hiddenRows(sheet, true);
    // Negative widths count as 0, so the edges never decrease, which the binary searches in colAt
    // and rowAt depend on.
    for (int c = 1; c < cols_; ++c)
        colEdge_[c + 1] = colEdge_[c] + (hiddenCols.contains(c) ? 0 : std::max(0, sheet.colWidth(c)));
    for (int r = 1; r < rows_; ++r)
        rowEdge_[r + 1] = rowEdge_[r] + (hiddenRows.contains(r) ? 0 : std::max(0, sheet.rowHeight(r)));
}

// Clamping makes a column past the last one give the total width and one below 1 give 0.
qint64 SheetGeometry::colLeft(int col) const
{
    if (colEdge_.empty())
        return 0;
    return colEdge_[size_t(std::clamp(col, 1, cols_))];
}

// Same clamping as colLeft, over rows.
qint64 SheetGeometry::rowTop(int row) const
{
    if (rowEdge_.empty())
        return 0;
    return rowEdge_[size_t(std::clamp(row, 1, rows_))];
}

// Binary search for x in sheet units. A hidden column shares its edge with the next shown one, and
// upper_bound passes every equal edge, so the shown column wins. With the edges above, x 5 gives
// column 1, while x 10 and x 12 give column 3 since column 2 is hidden. An x of -3 or any x past
// the end is clamped into 1..cols_-1.
int SheetGeometry::colAt(double x) const
{
    if (cols_ <= 1)
        return 1;
    // the last column whose left edge is at or before x, skipping hidden ones
    auto it = std::upper_bound(colEdge_.begin() + 1, colEdge_.end() - 1, qint64(std::floor(x)));
    int c = int(it - colEdge_.begin()) - 1;
    return std::clamp(c, 1, cols_ - 1);
}

// Same search as colAt, over the row edges.
int SheetGeometry::rowAt(double y) const
{
    if (rows_ <= 1)
        return 1;
    auto it = std::upper_bound(rowEdge_.begin() + 1, rowEdge_.end() - 1, qint64(std::floor(y)));
    int r = int(it - rowEdge_.begin()) - 1;
    return std::clamp(r, 1, rows_ - 1);
}

// ---------------------------------------------------------------- pictures

QImage ImageCache::image(const Workbook &book, int index)
{
    const QByteArray bytes = book.image(index);
    if (bytes.isEmpty())
        return {};
    auto it = cache_.find(index);
    if (it != cache_.end() && it->bytes.constData() == bytes.constData() && it->bytes.size() == bytes.size())
        return it->image;
    // The entry keeps the bytes, sharing their buffer, so the pointer test above matches on the
    // next call for the same picture.
    Entry e{bytes, QImage::fromData(bytes)};
    cache_.insert(index, e);
    return e.image;
}

// ---------------------------------------------------------------- painter

SheetPainter::SheetPainter(const Workbook &book, int sheet, const SheetGeometry &geometry, ImageCache *images,
                           TextLayoutCache *texts)
    : book_(book), sheet_(book.sheet(sheet)), geo_(geometry), images_(images), texts_(texts)
{
    // Substitutions go in before the painter makes any font.
    installFontSubstitutions();
}

// The workbook is not consulted: the shown text comes from the cell's own text, number, formula
// and format.
QString SheetPainter::displayText(const Workbook &book, const Cell &cell)
{
    Q_UNUSED(book);
    return shownText(cell.text, cell.number, cell.formula, cell.format);
}

bool SheetPainter::showsNumber(const Cell &cell)
{
    return readsAsNumber(cell.text, cell.number, cell.format);
}

// A font index below 0, or a name the workbook gives as empty, falls back to 宋体, which
// installFontSubstitutions maps onto an installed family.
QFont SheetPainter::cellFont(const Workbook &book, const CellFormat &f, double zoom)
{
    QFont font(f.font >= 0 ? book.fontName(f.font) : QStringLiteral("宋体"));
    if (font.family().isEmpty())
        font.setFamily(QStringLiteral("宋体"));
    // A format without a size takes 10 points, and a larger one is capped at MaxFontSize. The
    // pixel size below is points × 96/72 × zoom, at least 1, so 10 points at zoom 1.5 give 20
    // pixels.
    const int points = f.fontSize > 0 ? std::min(f.fontSize, MaxFontSize) : DefaultFontPoints;
    // Sized in device pixels: the painter may be a screen, a 1200 dpi printer or a PDF.
    font.setPixelSize(std::max(1, int(std::lround(points * 96.0 / 72.0 * zoom))));
    font.setBold(f.fontStyle & FontBold);
    font.setItalic(f.fontStyle & FontItalic);
    font.setUnderline(f.fontStyle & FontUnderline);
    // Vertical hinting only: horizontal strokes snap to pixels, so small Chinese text stays
    // crisp on screen, while advances stay unhinted and a line keeps its width at every zoom.
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

// Only printer devices get PreferNoShaping; fonts for any other device are left as made.
void SheetPainter::fitForDevice(QFont &font, const QPaintDevice *device)
{
    if (device && device->devType() == QInternal::Printer)
        font.setStyleStrategy(QFont::PreferNoShaping);
}

// Rectangles of the sheet's floating pictures in unzoomed sheet units, each placed at its anchor
// cell's edge plus its offset. A stored width and height win; otherwise the picture's own size is
// used, and a picture whose size cannot be found is left out.
QList<QRect> floatingPictureRects(const Workbook &book, int sheet, const SheetGeometry &g)
{
    // Extents are capped at 32768 and positions clamped to ±2^30, so every rectangle fits QRect's
    // int coordinates.
    constexpr int MaxPictureExtent = 1 << 15;
    constexpr qint64 Far = 1 << 30;
    QList<QRect> rects;
    for (const FloatImage &f : book.sheet(sheet).floatImages) {
        QSize size(f.width, f.height);
        if (size.width() <= 0 || size.height() <= 0) {
            // the picture's own size, from its header where the format gives it there
            QByteArray data = book.image(f.image);
            QBuffer buffer(&data);
            QImageReader reader(&buffer);
            size = reader.size();
            // When the header gives no size, the reader decodes the whole picture to get one.
            if (!size.isValid())
                size = reader.read().size();
        }
        if (size.isEmpty())
            continue;
        const qint64 left = std::clamp<qint64>(g.colLeft(f.col) + f.dx, -Far, Far);
        const qint64 top = std::clamp<qint64>(g.rowTop(f.row) + f.dy, -Far, Far);
        rects.append(QRect(int(left), int(top), std::min(size.width(), MaxPictureExtent),
                           std::min(size.height(), MaxPictureExtent)));
    }
    return rects;
}

// The farthest right and bottom any floating picture reaches, in sheet units. Starting at 0, it is
// never negative, and a sheet without pictures gives (0, 0); both values are capped at 2^30 to fit
// an int.
QPoint floatingPicturesReach(const Workbook &book, int sheet, const SheetGeometry &g)
{
    qint64 right = 0, bottom = 0;
    for (const QRect &r : floatingPictureRects(book, sheet, g)) {
        right = std::max(right, qint64(r.x()) + r.width());
        bottom = std::max(bottom, qint64(r.y()) + r.height());
    }
    return QPoint(int(std::min<qint64>(right, 1 << 30)), int(std::min<qint64>(bottom, 1 << 30)));
}

// Horizontal bits are tested centre, then right, then left, so centre wins when several are set;
// with none set, numbers go right and texts go left. Vertically, top beats bottom and the default
// is centred.
int SheetPainter::qtAlignment(const CellFormat &f, bool numeric)
{
    int a = 0;
    if (f.align & AlignHCenter)
        a |= Qt::AlignHCenter;
    else if (f.align & AlignRight)
        a |= Qt::AlignRight;
    else if (f.align & AlignLeft)
        a |= Qt::AlignLeft;
    else
        a |= numeric ? Qt::AlignRight : Qt::AlignLeft;
    if (f.align & AlignTop)
        a |= Qt::AlignTop;
    else if (f.align & AlignBottom)
        a |= Qt::AlignBottom;
    else
        a |= Qt::AlignVCenter;   // forms centre their captions vertically
    return a;
}

// Ranks border codes so the heavier of two neighbouring sides is drawn: thick 30, medium 20, the
// thick dashed kinds 15, thin 10, the thin dashed kinds 5. Any other code is 0, which means no
// line.
int SheetPainter::lineWeight(int code)
{
    switch (code) {
    case LineThin: return 10;
    case LineDash: case LineDot: case LineDashDot: case LineDashDotDot: return 5;
    case LineMedium: return 20;
    case LineThickDash: case LineThickDot: case LineThickDashDot: case LineThickDashDotDot: return 15;
    case LineThick: return 30;
    default: return 0;
    }
}

// Device width and Qt pen style of a border code. The base width of 1, 2 or 3 is scaled by zoom,
// rounded, and kept at least 1, so a medium line at zoom 1.5 is 3 pixels and a thin one at zoom
// 0.4 is still 1. Codes without a line give NoPen.
SheetPainter::LineShape SheetPainter::lineShape(int code, double zoom)
{
    int width = 1;
    Qt::PenStyle style = Qt::SolidLine;
    switch (code) {
    case LineThin: break;
    case LineMedium: width = 2; break;
    case LineThick: width = 3; break;
    case LineDash: style = Qt::DashLine; break;
    case LineDot: style = Qt::DotLine; break;
    case LineDashDot: style = Qt::DashDotLine; break;
    case LineDashDotDot: style = Qt::DashDotDotLine; break;
    case LineThickDash: width = 2; style = Qt::DashLine; break;
    case LineThickDot: width = 2; style = Qt::DotLine; break;
    case LineThickDashDot: width = 2; style = Qt::DashDotLine; break;
    case LineThickDashDotDot: width = 2; style = Qt::DashDotDotLine; break;
    default: return {0, Qt::NoPen};
    }
    return {std::max(1, int(std::lround(width * zoom))), style};
}

// An invalid colour draws black. Flat caps keep a line's ends at the given points instead of half
// the width beyond them.
QPen SheetPainter::linePen(int code, QColor color, double zoom)
{
    const LineShape shape = lineShape(code, zoom);
    if (shape.style == Qt::NoPen)
        return QPen(Qt::NoPen);
    QPen pen(color.isValid() ? color : QColor(Qt::black));
    pen.setWidth(shape.width);
    pen.setStyle(shape.style);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The range's device rectangle. Each edge is zoomed on its own and the origin added; the right and
// bottom are one pixel before the next column's and row's edge, so neighbouring ranges meet
// without overlap. At zoom 1 and origin 0, a column from 0 to 64 gives x 0 to 63. Coordinates are
// clamped to ±2^30 to fit int.
QRect SheetPainter::rangeRect(const CellRange &r, double zoom, QPointF origin) const
{
    const qint64 x1 = SheetGeometry::zoomed(geo_.colLeft(r.col1), zoom) + qint64(origin.x());
    const qint64 y1 = SheetGeometry::zoomed(geo_.rowTop(r.row1), zoom) + qint64(origin.y());
    const qint64 x2 = SheetGeometry::zoomed(geo_.colLeft(r.col2 + 1), zoom) + qint64(origin.x());
    const qint64 y2 = SheetGeometry::zoomed(geo_.rowTop(r.row2 + 1), zoom) + qint64(origin.y());
    auto clampI = [](qint64 v) { return int(std::clamp<qint64>(v, -(1 << 30), 1 << 30)); };
    return QRect(QPoint(clampI(x1), clampI(y1)), QPoint(clampI(x2) - 1, clampI(y2) - 1));
}

// One paint of a range: what the passes share (the range's cells in a flat table, the merges
// reaching into it, the drawn units) and one method per pass, in painting order.
class SheetPainter::Pass
{
public:
    Pass(const SheetPainter &painter, QPainter &p, const CellRange &range, double zoom, QPointF origin,
         const PaintOptions &options);
    void run();

private:
    // A drawn unit: a single cell or a merged range shown through its top-left cell.
    struct Unit { CellRange r; const CellSlot *cell; };

    // The collect steps fill grid_, mergeOf_, units_ and edges_; run() calls each before the
    // painting steps that read it.
    void collectCells();
    void collectMerges();
    void collectUnits();
    void paintSheetBackground();
    void paintGrid();
    void paintCellBackgrounds();
    void paintCellPictures();
    void paintTexts();
    void collectBorders();
    void paintBorders();
    void paintDiagonals();
    void paintDecorations();
    void paintCellMarks();
    void paintFloatingPictures();
    // Through the view's layout cache when there is one.
    void drawText(const QRect &rect, int flags, const QString &text)
    {
        if (sp_.texts_)
            sp_.texts_->draw(p_, rect, flags, text);
        else
            p_.drawText(rect, flags, text);
    }
    // Widths go through the layout cache when there is one, rounded to whole pixels, so fitting
    // and drawing measure alike.
    int textWidth(const QFont &font, const QString &text)
    {
        return sp_.texts_ ? qRound(sp_.texts_->advance(font, text)) : QFontMetrics(font).horizontalAdvance(text);
    }

    // Device edges; those of the range's columns and rows are worked out once per pass.
    int X(int c) const
    {
        // Edges inside the range come from xs_; others are zoomed on demand for cells outside it.
        return c >= range_.col1 && c <= range_.col2 + 1 ? xs_[size_t(c - range_.col1)] : edgeX(c);
    }
    int Y(int r) const
    {
        return r >= range_.row1 && r <= range_.row2 + 1 ? ys_[size_t(r - range_.row1)] : edgeY(r);
    }
    int edgeX(int c) const { return int(SheetGeometry::zoomed(geo_.colLeft(c), zoom_) + ox_); }
    int edgeY(int r) const { return int(SheetGeometry::zoomed(geo_.rowTop(r), zoom_) + oy_); }
    // Row-major index into the range's tables; only valid for cells inside the range.
    size_t at(int c, int r) const { return size_t(r - range_.row1) * size_t(w_) + size_t(c - range_.col1); }
    const CellSlot *cellAt(int c, int r) const
    {
        // Inside the range, the flat table answers; outside it, the sheet's own lookup does, since
        // run-on texts and border edges reach past the range.
        return range_.contains(c, r) ? grid_[at(c, r)] : sheet_.cells.find(c, r);
    }
    // Takes a non-null slot; every caller either tests first or passes a unit's cell, which is
    // never null.
    const CellFormat &fmt(const CellSlot *s) const { return book_.style(s->style); }
    const CellExtras &extrasOf(const CellSlot *s) const
    {
        // A null slot gives one shared, empty set of extras.
        static const CellExtras none;
        return s ? sheet_.cells.extras(*s) : none;
    }
    // A missing cell is never printable; with skipNoPrint, cells formatted not to print are left
    // out too.
    bool printable(const CellSlot *c) const { return c && !(opt_.skipNoPrint && fmt(c).noPrint); }
    int mergeIdAt(int c, int r) const;
    QRect unitRect(const CellRange &r) const { return sp_.rangeRect(r, zoom_, QPointF(ox_, oy_)); }

    const SheetPainter &sp_;
    const Workbook &book_;
    const Sheet &sheet_;
    const SheetGeometry &geo_;
    QPainter &p_;
    const CellRange range_;
    const double zoom_;
    const PaintOptions &opt_;
    // The origin floored to whole device pixels, so every edge lands on a pixel.
    const qint64 ox_, oy_;
    // The range's width and height in cells.
    const int w_, h_;
    std::vector<int> xs_, ys_;   // X(col1 .. col2 + 1), Y(row1 .. row2 + 1)
    // w_ × h_ row-major pointers to the stored cells of the range, null where none is stored.
    std::vector<const CellSlot *> grid_;
    // Only merges that intersect the range; a merge's id is its index here.
    QVector<CellRange> merges_;
    std::vector<int> mergeOf_;   // per cell of the range: index into merges_, or -1
    // Units to draw: every drawn merge, even one starting outside the range, then the single cells
    // that are in no merge.
    std::vector<Unit> units_;
    // A border edge to draw: vertical ones at the left of column `line` in row `at`,
    // horizontal ones at the top of row `line` in column `at`.
    struct Edge { bool vertical; int line, at, code, colorIndex; };
    std::vector<Edge> edges_;
    // Grid pixels a solid border paints over: per edge of the range (vertical: (w+1) x h,
    // horizontal: (h+1) x w), 1 when covered.
    std::vector<quint8> coveredV_, coveredH_;
    // The pixel at the right of column c is the grid pixel of vertical edge c + 1. When borders
    // were not collected, both tables stay empty and report nothing covered.
    bool coveredRight(int c, int r) const
    {
        return !coveredV_.empty() && coveredV_[size_t(c + 1 - range_.col1) * size_t(h_) + size_t(r - range_.row1)];
    }
    bool coveredBelow(int c, int r) const
    {
        return !coveredH_.empty() && coveredH_[size_t(r + 1 - range_.row1) * size_t(w_) + size_t(c - range_.col1)];
    }
};

// Precomputes the device edges of the range's columns and rows, w_ + 1 and h_ + 1 of them, since
// the passes ask for them over and over.
SheetPainter::Pass::Pass(const SheetPainter &painter, QPainter &p, const CellRange &range, double zoom,
                         QPointF origin, const PaintOptions &options)
    : sp_(painter), book_(painter.book_), sheet_(painter.sheet_), geo_(painter.geo_), p_(p), range_(range),
      zoom_(zoom), opt_(options), ox_(qint64(std::floor(origin.x()))), oy_(qint64(std::floor(origin.y()))),
      w_(range.col2 - range.col1 + 1), h_(range.row2 - range.row1 + 1)
{
    xs_.resize(size_t(w_) + 1);
    for (int i = 0; i <= w_; ++i)
        xs_[size_t(i)] = edgeX(range_.col1 + i);
    ys_.resize(size_t(h_) + 1);
    for (int i = 0; i <= h_; ++i)
        ys_[size_t(i)] = edgeY(range_.row1 + i);
}

// Normalises the range and clamps it to columns 1 to cols - 1 and rows 1 to rows - 1. A zoom of 0
// or less paints nothing. A range lying wholly past the sheet's last row or column still gets its
// floating pictures, since those may reach beyond the cells.
void SheetPainter::paint(QPainter &p, const CellRange &input, double zoom, QPointF origin, const PaintOptions &opt) const
{
    CellRange range = input.normalized();
    range.col1 = std::max(range.col1, 1);
    range.row1 = std::max(range.row1, 1);
    range.col2 = std::min(range.col2, sheet_.cols - 1);
    range.row2 = std::min(range.row2, sheet_.rows - 1);
    if (zoom <= 0)
        return;
    if (range.isValid())
        Pass(*this, p, range, zoom, origin, opt).run();
    else if (input.normalized().isValid() && opt.pictures && opt.floating && images_)
        paintFloatingPictures(p, zoom, origin);   // room past the sheet's end holds only pictures
}

// Antialiasing is off so one-pixel lines land on whole pixels, and save and restore give the
// caller back its painter state. Each layer is drawn over the earlier ones. Decorations and marks
// run only with the decorations option.
void SheetPainter::Pass::run()
{
    collectCells();
    collectMerges();
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing, false);
    paintSheetBackground();
    if (opt_.lines)
        collectBorders();
    if (opt_.grid)
        paintGrid();
    collectUnits();
    if (opt_.backgrounds || opt_.decorations)
        paintCellBackgrounds();
    if (opt_.pictures && sp_.images_)
        paintCellPictures();
    if (opt_.texts)
        paintTexts();
    if (opt_.lines) {
        paintBorders();
        paintDiagonals();
    }
    if (opt_.decorations) {
        paintDecorations();
        paintCellMarks();
    }
    if (opt_.pictures && opt_.floating && sp_.images_)
        paintFloatingPictures();
    p_.restore();
}

// Cells of the range in a flat table; a sheet is sparse, so one walk of the map per row.
void SheetPainter::Pass::collectCells()
{
    // Stored rows past rowCount have no cells. Each stored row is searched with lower_bound, which
    // needs it sorted by column, and then walked until past col2.
    grid_.assign(size_t(w_) * size_t(h_), nullptr);
    const int storedRows = sheet_.cells.rowCount();
    for (int r = range_.row1; r <= std::min(range_.row2, storedRows - 1); ++r) {
        const std::span<const CellSlot> row = sheet_.cells.row(r);
        auto it = std::lower_bound(row.begin(), row.end(), range_.col1,
                                   [](const CellSlot &s, int col) { return s.col < col; });
        for (; it != row.end() && it->col <= range_.col2; ++it)
            grid_[at(it->col, r)] = &*it;
    }
}

// Merges reaching into the range, and which one covers each cell of it.
void SheetPainter::Pass::collectMerges()
{
    // Each cell starts outside any merge (-1). A merge's id is its position in merges_, and a cell
    // under two overlapping merges keeps the later one.
    mergeOf_.assign(grid_.size(), -1);
    for (const CellRange &m : sheet_.merges) {
        if (!m.intersects(range_))
            continue;
        const int id = int(merges_.size());
        merges_.append(m);
        const int c1 = std::max(m.col1, range_.col1), c2 = std::min(m.col2, range_.col2);
        const int r1 = std::max(m.row1, range_.row1), r2 = std::min(m.row2, range_.row2);
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                mergeOf_[at(c, r)] = id;
    }
}

// -1 means no merge. Cells in the range read the table; others search merges_ and then the whole
// sheet. A sheet index i ≥ 0 becomes -2 - i, which is below -1, so it never equals a listed id or
// -1. Two cells of the same unlisted merge still get the same id.
int SheetPainter::Pass::mergeIdAt(int c, int r) const
{
    if (range_.contains(c, r))
        return mergeOf_[at(c, r)];
    for (int i = 0; i < merges_.size(); ++i)
        if (merges_[i].contains(c, r))
            return i;
    return -2 - sheet_.mergeIndexAt(c, r);   // a merge outside the list: distinct negative id
}

// Units in hidden (or folded) rows and columns take no room and draw nothing: their marks and
// lines would otherwise land on the next shown row or column.
void SheetPainter::Pass::collectUnits()
{
    // A merge is drawn only when its top-left cell is stored and it has some shown width and
    // height. A single cell needs a stored slot, no merge, and a shown row and column; equal X or
    // Y at both edges means zero size.
    units_.reserve(grid_.size() / 4 + size_t(merges_.size()));
    for (const CellRange &m : std::as_const(merges_)) {
        const CellSlot *s = sheet_.cells.find(m.col1, m.row1);
        if (s && edgeX(m.col2 + 1) > edgeX(m.col1) && edgeY(m.row2 + 1) > edgeY(m.row1))
            units_.push_back({m, s});
    }
    for (int r = range_.row1; r <= range_.row2; ++r) {
        if (Y(r + 1) == Y(r))
            continue;
        for (int c = range_.col1; c <= range_.col2; ++c) {
            const size_t i = at(c, r);
            if (mergeOf_[i] < 0 && grid_[i] && X(c + 1) > X(c))
                units_.push_back({CellRange::cell(c, r), grid_[i]});
        }
    }
}

// White under the range, then the sheet background picture, tiled from the sheet's top-left.
void SheetPainter::Pass::paintSheetBackground()
{
    // The range's inclusive device rectangle, first filled white.
    const QRect area(QPoint(X(range_.col1), Y(range_.row1)), QPoint(X(range_.col2 + 1) - 1, Y(range_.row2 + 1) - 1));
    p_.fillRect(area, Qt::white);
    if (!(opt_.backgrounds && opt_.pictures && sheet_.backImage >= 0 && sp_.images_))
        return;
    const QImage img = sp_.images_->image(book_, sheet_.backImage);
    if (img.isNull())
        return;
    // The tile is scaled to the zoom, at least 1 pixel each way. The offset is the area's distance
    // from the sheet's top-left modulo the tile size, so ranges painted apart tile seamlessly.
    // With 64-pixel tiles and an area 150 pixels right of the origin, tiling starts 22 pixels into
    // the tile.
    const QSize ts(std::max(1, int(img.width() * zoom_)), std::max(1, int(img.height() * zoom_)));
    const QImage tile = zoom_ == 1.0 ? img : img.scaled(ts, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p_.drawTiledPixmap(area, QPixmap::fromImage(tile), QPoint(int((area.left() - ox_) % ts.width()),
                                                              int((area.top() - oy_) % ts.height())));
}

// Grid: the last device pixel of each cell, so a cell's own area starts at its edge.
void SheetPainter::Pass::paintGrid()
{
    // Light grey lines on the last pixel column of each column with non-zero width.
    p_.setPen(QColor(0xd4, 0xd4, 0xd4));
    for (int c = range_.col1; c <= range_.col2; ++c) {
        if (geo_.colWidth(c) == 0)
            continue;
        const int x = X(c + 1) - 1;
        int r = range_.row1;
        while (r <= range_.row2) {
            // runs of rows where this edge is not inside a merge nor under a solid border
            auto hidden = [&](int row) {
                // Inside a merge, every column but the last has no line at its right; the last
                // column keeps the merge's outer edge.
                const int m = mergeOf_[at(c, row)];
                return (m >= 0 && c < merges_[m].col2) || coveredRight(c, row);
            };
            if (hidden(r)) { ++r; continue; }
            int r2 = r;
            while (r2 + 1 <= range_.row2 && !hidden(r2 + 1))
                ++r2;
            // Each run of rows where the line shows is one drawLine, from the first row's top to
            // the last row's bottom pixel.
            p_.drawLine(x, Y(r), x, Y(r2 + 1) - 1);
            r = r2 + 1;
        }
    }
    for (int r = range_.row1; r <= range_.row2; ++r) {
        // Rows of zero height draw no horizontal line. The same run logic applies along the
        // columns, and inside a merge only its last row keeps its bottom line.
        if (geo_.rowHeight(r) == 0)
            continue;
        const int y = Y(r + 1) - 1;
        int c = range_.col1;
        while (c <= range_.col2) {
            auto hidden = [&](int col) {
                const int m = mergeOf_[at(col, r)];
                return (m >= 0 && r < merges_[m].row2) || coveredBelow(col, r);
            };
            if (hidden(c)) { ++c; continue; }
            int c2 = c;
            while (c2 + 1 <= range_.col2 && !hidden(c2 + 1))
                ++c2;
            p_.drawLine(X(c), y, X(c2 + 1) - 1, y);
            c = c2 + 1;
        }
    }
}

// Cell colours and designer marks.
void SheetPainter::Pass::paintCellBackgrounds()
{
    // A background colour wins; the designer tint shows only when backgrounds are off or the
    // format has no colour. A colour index that gives an invalid colour fills nothing and also
    // suppresses the tint.
    for (const Unit &u : units_) {
        if (!printable(u.cell))
            continue;
        const QRect rect = unitRect(u.r);
        if (opt_.backgrounds && fmt(u.cell).backColor >= 0) {
            const QColor bg = book_.color(fmt(u.cell).backColor);
            if (bg.isValid())
                p_.fillRect(rect, bg);
        } else if (opt_.decorations && extrasOf(u.cell).mark.isSet()) {
            // The tint stops one pixel short at the right and bottom, leaving the grid pixels of
            // the cell's own edges visible.
            p_.fillRect(rect.adjusted(0, 0, -1, -1), QColor(0xff, 0xf4, 0xc2));
        }
    }
}

// The designer's marking of variable cells: a frame inside the cell and a corner tab, so that a
// marked cell stands out over any background colour. Screen only, never printed.
void SheetPainter::Pass::paintCellMarks()
{
    // Marks ignore printable; the pass runs them only with decorations on.
    for (const Unit &u : units_) {
        if (!extrasOf(u.cell).mark.isSet())
            continue;
        // Inset 1 pixel at the left and top and 2 at the right and bottom; a cell under 3 pixels
        // after that gets no mark.
        const QRect rect = unitRect(u.r).adjusted(1, 1, -2, -2);
        if (rect.width() < 3 || rect.height() < 3)
            continue;
        const QColor ink(0x9c, 0x27, 0xb0);   // apart from the blue of the selection
        QPen pen(ink);
        pen.setWidth(std::max(1, int(std::lround(2 * zoom_))));
        pen.setJoinStyle(Qt::MiterJoin);
        p_.setPen(pen);
        p_.setBrush(Qt::NoBrush);
        // The rectangle is inset by half the pen, so the stroke stays within rect.
        const int inset = pen.width() / 2;
        p_.drawRect(rect.adjusted(inset, inset, -inset, -inset));
        // The tab is a right triangle at the bottom-left with sides of s: 8 pixels at zoom 1, at
        // least 5, and never more than the rect.
        const int s = std::min({rect.width(), rect.height(), std::max(5, int(std::lround(8 * zoom_)))});
        QPainterPath tab;
        tab.moveTo(rect.left(), rect.bottom() + 1);
        tab.lineTo(rect.left() + s, rect.bottom() + 1);
        tab.lineTo(rect.left(), rect.bottom() + 1 - s);
        tab.closeSubpath();
        p_.fillPath(tab, ink);
    }
}

// Style 1 stretches the picture over the whole cell, and style 2 fits its unzoomed size into the
// cell keeping its aspect ratio. Any other style uses its size times zoom. An halign or valign of
// 1 centres it, 2 puts it at the right or bottom, and anything else at the left or top: a 40-pixel
// picture centred in a 100-pixel cell starts 30 pixels in.
QRect cellPictureRect(const CellImage &pic, QSize imageSize, const QRect &cr, double zoom)
{
    if (pic.style == 1)
        return cr;
    QSize s(int(std::lround(imageSize.width() * zoom)), int(std::lround(imageSize.height() * zoom)));
    if (pic.style == 2)
        s = imageSize.scaled(cr.size(), Qt::KeepAspectRatio);
    const int hx = pic.halign, vy = pic.valign;
    const int x = hx == 1 ? cr.left() + (cr.width() - s.width()) / 2 : hx == 2 ? cr.right() + 1 - s.width() : cr.left();
    const int y = vy == 1 ? cr.top() + (cr.height() - s.height()) / 2 : vy == 2 ? cr.bottom() + 1 - s.height() : cr.top();
    return QRect(QPoint(x, y), s);
}

// Pictures are clipped to their cell, so a large or offset one never spills over its neighbours;
// smoothing is on only when the picture is scaled.
void SheetPainter::Pass::paintCellPictures()
{
    for (const Unit &u : units_) {
        if (!printable(u.cell) || extrasOf(u.cell).image.image < 0)
            continue;
        const CellImage &pic = extrasOf(u.cell).image;
        const QImage img = sp_.images_->image(book_, pic.image);
        if (img.isNull())
            continue;
        const QRect cr = unitRect(u.r);
        const QRect target = cellPictureRect(pic, img.size(), cr, zoom_);
        p_.save();
        p_.setClipRect(cr, Qt::IntersectClip);
        p_.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != img.size());
        p_.drawImage(target, img);
        p_.restore();
    }
}

// Texts. Unwrapped left-aligned text runs on over empty neighbours, as in a spreadsheet.
void SheetPainter::Pass::paintTexts()
{
    // Padding scales with zoom: 3 pixels a side horizontally (at least 1) and 1 vertically (may be
    // 0).
    const int padX = std::max(1, int(std::lround(3 * zoom_)));
    const int padY = std::max(0, int(std::lround(1 * zoom_)));
    const QColor link(0x00, 0x33, 0xcc);
    // Many cells share a style: one font per style (and link underline) for the whole pass.
    QHash<qint64, QFont> fonts;
    // The last font and pen set, so setFont and setPen run only when they change between cells.
    qint64 lastFontKey = -1;
    QColor lastPen;
    // Texts that start left of the range may run on into it.
    std::vector<Unit> texts = units_;
    const int storedRows = sheet_.cells.rowCount();
    // In each shown row, only the nearest stored cell left of col1 is considered, and only within
    // MaxOverflowCols and outside any merge. If it has content, it is drawn like any unit, and its
    // run-on reaches into the range.
    for (int r = range_.row1; r <= std::min(range_.row2, storedRows - 1) && range_.col1 > 1; ++r) {
        if (Y(r + 1) == Y(r))
            continue;
        const std::span<const CellSlot> row = sheet_.cells.row(r);
        auto it = std::lower_bound(row.begin(), row.end(), range_.col1,
                                   [](const CellSlot &slot, int col) { return slot.col < col; });
        // No stored cell lies left of the range in this row.
        if (it == row.begin())
            continue;
        --it;
        if (it->col >= range_.col1 - MaxOverflowCols && hasContent(sheet_.cells, &*it) && mergeIdAt(it->col, r) == -1)
            texts.push_back({CellRange::cell(it->col, r), &*it});
    }
    for (const Unit &u : texts) {
        if (!printable(u.cell))
            continue;
        const CellSlot &cell = *u.cell;
        const CellExtras &x = extrasOf(&cell);
        const CellFormat &f = fmt(&cell);
        const QString &typed = sheet_.cells.text(cell);
        // shownText formats the typed text, number and formula by the format. A rule's text
        // replaces only a text that is not empty, and cells showing nothing are skipped.
        QString text = shownText(typed, cell.number(), x.formula, f);
        // Display and colour formulas over the cell have the last word on what it shows.
        const WorkbookFormulas::RuleLook look = book_.formulas().ruleLook(sheet_, u.r.col1, u.r.row1);
        if (look.hasText && !text.isEmpty())
            text = look.text;
        if (text.isEmpty())
            continue;
        // The number test drives the default alignment, turns wrapping off and allows shortening
        // below.
        const bool numeric = readsAsNumber(typed, cell.number(), f);
        int flags = qtAlignment(f, numeric);
        // a number is one line: it fits its room or is shown in a form that does
        const bool wrap = (f.textStyle & TextWrap) && !numeric;
        if (wrap)
            flags |= Qt::TextWordWrap;
        // The key is style × 2, plus 1 for a hyperlink, so a linked cell gets an underlined copy
        // of its style's font.
        const qint64 fontKey = qint64(cell.style) * 2 + (x.hyperlink.isEmpty() ? 0 : 1);
        auto fontIt = fonts.find(fontKey);
        if (fontIt == fonts.end()) {
            QFont made = cellFont(book_, f, zoom_);
            if (!x.hyperlink.isEmpty())
                made.setUnderline(true);
            fitForDevice(made, p_.device());
            fontIt = fonts.insert(fontKey, made);
        }
        const QFont &font = *fontIt;
        if (fontKey != lastFontKey) {
            p_.setFont(font);
            lastFontKey = fontKey;
        }
        // Colour order: a rule's colour, else the format's text colour, else link blue for a
        // hyperlink, else black; an invalid result also draws black.
        QColor fg = f.textColor >= 0 ? book_.color(f.textColor) : QColor(Qt::black);
        if (!x.hyperlink.isEmpty() && f.textColor < 0)
            fg = link;
        if (look.hasColor)
            fg = QColor::fromRgb(look.color);
        if (!fg.isValid())
            fg = Qt::black;
        if (fg != lastPen) {
            p_.setPen(fg);
            lastPen = fg;
        }
        if (opt_.decorations && x.kind == KindButton)
            continue;   // drawn as the button's caption with the decorations
        const QRect rect = unitRect(u.r);
        QRect textRect = rect.adjusted(padX, padY, -padX, -padY);
        // Run-on applies only to single, unwrapped, one-line, left-aligned cells. The text takes
        // the next column while it is wider than its room, and stops at the sheet's end, after
        // MaxOverflowCols columns, at a cell with content or in a merge, or at a drawn border
        // between. With 64-pixel columns and padding 3, a 150-pixel text has 58 pixels, then 122,
        // then 186, so it takes two more columns.
        if (!wrap && !text.contains(u'\n') && u.r.isSingleCell() && (flags & Qt::AlignLeft)) {
            const int need = textWidth(font, text);
            int c = u.r.col2;
            while (need > textRect.width() && c + 1 < sheet_.cols && c + 1 - u.r.col2 <= MaxOverflowCols) {
                const CellSlot *next = cellAt(c + 1, u.r.row1);
                if (hasContent(sheet_.cells, next) || mergeIdAt(c + 1, u.r.row1) != -1)
                    break;
                // a drawn line between the two cells closes the text in, as a form's box does
                const CellSlot *here = cellAt(c, u.r.row1);
                const int right = here ? fmt(here).border[SideRight] : 0;
                const int left = next ? fmt(next).border[SideLeft] : 0;
                if (opt_.lines && (lineWeight(right) > 0 || lineWeight(left) > 0))
                    break;
                // the grid line the text runs over goes, as it does in a spreadsheet
                if (opt_.grid && geo_.colWidth(c) > 0) {
                    QColor under = Qt::white;
                    if (opt_.backgrounds && next && fmt(next).backColor >= 0 && book_.color(fmt(next).backColor).isValid())
                        under = book_.color(fmt(next).backColor);
                    // Paints the one-pixel grid column at the right of column c with the next
                    // cell's background or white. The last pixel row is left, so the row's own
                    // grid line stays.
                    p_.fillRect(QRect(X(c + 1) - 1, rect.top(), 1, rect.height() - 1), under);
                }
                ++c;
                textRect.setRight(X(c + 1) - 1 - padX);
            }
        }
        // A number wider than its room is replaced by a shorter form unless a rule supplies the
        // text. Shortening uses the general path for the general format or a type numbered after
        // NumText. A stored number with set decimals and nothing typed or computed is excluded and
        // gets hashes instead. The value comes from the stored number when nothing is typed, else
        // from the typed text.
        if (numeric && !look.hasText && textWidth(font, text) > textRect.width()) {
            const bool numberOnly = typed.isEmpty() && x.formula.isEmpty();
            const bool general = (f.numType == NumGeneral || f.numType > NumText) && !(numberOnly && f.decimals >= 0);
            const double value = typed.isEmpty() && cell.number() ? *cell.number() : typed.trimmed().toDouble();
            text = fittedNumber(value, general, textRect.width(), [&](const QString &t) { return textWidth(font, t); });
        }
        drawText(textRect, flags, text);
    }
}

// Returns the first candidate that fits in room pixels. General, finite values try fixed notation
// with fewer and fewer decimals, then scientific with 14 down to 0 decimals. Anything else, or a
// value for which nothing fits, becomes as many # as fit, at least one.
QString SheetPainter::fittedNumber(double value, bool general, int room, const std::function<int(const QString &)> &width)
{
    QString last;
    // Trimming often gives the same text for consecutive decimal counts; such a repeat was already
    // found too wide, so it is not measured again.
    auto fits = [&](const QString &t) {
        if (t == last)
            return false;   // measured already
        last = t;
        return width(t) <= room;
    };
    // "100" has no point and stays as it is, since only zeros after a decimal point are dropped.
    auto trimmed = [](QString t) {
        // the general format writes no trailing zeros: 1.50 is 1.5, 2.00E+06 is 2E+06
        const qsizetype e = t.indexOf(u'E');
        QString mantissa = e < 0 ? t : t.left(e);
        const QString exponent = e < 0 ? QString() : t.mid(e);
        if (mantissa.contains(u'.')) {
            while (mantissa.endsWith(u'0'))
                mantissa.chop(1);
            if (mantissa.endsWith(u'.'))
                mantissa.chop(1);
        }
        return mantissa + exponent;
    };
    // Counts digits before any exponent, with leading zeros excluded: "0.0012" has 2, "1.2E+03"
    // has 2, and "0" has 0.
    auto significant = [](const QString &t) {
        int n = 0;
        for (const QChar ch : t) {
            if (ch == u'E' || ch == u'e')
                break;
            if (ch.isDigit() && (n > 0 || ch != u'0'))
                ++n;
        }
        return n;
    };
    if (general && std::isfinite(value)) {
        // The power of ten of the leading digit: 1234.5 gives 3, 0.05 gives -2.
        const int magnitude = value == 0 ? 0 : int(std::floor(std::log10(std::abs(value))));
        // fewer decimals, while two digits of the value are left (or all it has)
        const int keep = std::min(2, significant(QString::number(value, 'g', 15)));
        // Values of 10^15 and above go straight to the scientific form.
        if (magnitude < 15) {
            for (int d = std::min(15, std::max(0, 14 - magnitude)); d >= 0; --d) {
                const QString t = trimmed(fixedNumberText(value, d));
                if (value != 0 && significant(t) < keep)
                    break;
                if (fits(t))
                    return t;
            }
        }
        // then the scientific form, with fewer digits
        CellFormat scientific;
        scientific.numType = NumScientific;
        for (int d = 14; d >= 0; --d) {
            scientific.decimals = d;
            const QString t = trimmed(formatNumber(value, scientific));
            if (fits(t))
                return t;
        }
    }
    // The width of # counts as at least 1: 30 pixels with a 7-pixel # give 4.
    const int hash = std::max(1, width(QStringLiteral("#")));
    return QString(std::max(1, room / hash), u'#');
}

// Borders: every edge once, the heavier of the two cells' sides winning. The edges are picked
// before the grid is drawn: a grid line under a solid border would only be painted over.
void SheetPainter::Pass::collectBorders()
{
    // A side of a cell as a pair of code and colour index; a missing or unprintable cell has none.
    auto side = [&](int c, int r, int s) -> std::pair<int, int> {
        const CellSlot *cell = cellAt(c, r);
        if (!printable(cell))
            return {0, -1};
        return {fmt(cell).border[s], fmt(cell).borderColor[s]};
    };
    // The heavier line wins; on a tie, the left or upper cell's side does.
    auto pick = [&](std::pair<int, int> a, std::pair<int, int> b) {
        return lineWeight(b.first) > lineWeight(a.first) ? b : a;
    };
    // The coverage tables start clear, with one flag per grid pixel of every edge inside and
    // around the range.
    coveredV_.assign(size_t(w_ + 1) * size_t(h_), 0);
    coveredH_.assign(size_t(h_ + 1) * size_t(w_), 0);
    // An edge at index `line` (column or row) and position `at` along it; a solid opaque line
    // covers the grid pixel of that edge whole.
    auto add = [&](bool vertical, int line, int at, int code, int colorIndex) {
        Edge e{vertical, line, at, code, colorIndex};
        const LineShape shape = lineShape(code, zoom_);
        if (shape.style == Qt::NoPen)
            return;
        edges_.push_back(e);
        const QColor col = colorIndex >= 0 ? book_.color(colorIndex) : QColor(Qt::black);
        // An invalid colour index counts as covering, since paintBorders draws it black.
        if (shape.style == Qt::SolidLine && (!col.isValid() || col.alpha() == 255)) {
            if (vertical)
                coveredV_[size_t(line - range_.col1) * size_t(h_) + size_t(at - range_.row1)] = 1;
            else
                coveredH_[size_t(line - range_.row1) * size_t(w_) + size_t(at - range_.col1)] = 1;
        }
    };
    // Hidden columns and rows take no room: an edge joins the nearest shown neighbours.
    auto shownBefore = [](int i, auto size) {
        for (--i; i >= 1; --i)
            if (size(i) > 0)
                return i;
        return 0;
    };
    auto colSize = [&](int c) { return geo_.colWidth(c); };
    auto rowSize = [&](int r) { return geo_.rowHeight(r); };
    // Vertical edges run from the range's left edge through its right one. A hidden column's edge
    // is skipped and drawn at the next shown column, joining the shown neighbours. When only
    // hidden columns follow up to the sheet's end, the edge carries the left neighbour's right
    // side alone. With columns 2 and 3 hidden, the edge at column 4 joins column 1's right side
    // and column 4's left side.
    for (int c = range_.col1; c <= range_.col2 + 1; ++c) {
        const bool end = c >= sheet_.cols;
        if (!end && colSize(c) == 0 && geo_.colLeft(c) < geo_.totalWidth())
            continue;   // a shown column further on owns this edge
        const int left = shownBefore(c, colSize);
        const int right = end || colSize(c) == 0 ? 0 : c;
        for (int r = range_.row1; r <= range_.row2; ++r) {
            if (rowSize(r) == 0)
                continue;
            const int ml = left ? mergeIdAt(left, r) : -1;
            const int mr = right ? mergeIdAt(right, r) : -1;
            // An edge inside one merge has no border; mergeIdAt gives both sides of the same merge
            // the same id, even outside the list.
            if (ml != -1 && ml == mr)
                continue;
            std::pair<int, int> a{0, -1}, b{0, -1};
            if (left)
                a = side(left, r, SideRight);
            if (right)
                b = side(right, r, SideLeft);
            const auto s = pick(a, b);
            if (lineWeight(s.first) > 0)
                add(true, c, r, s.first, s.second);
        }
    }
    // Horizontal edges, built the same way over rows: the upper cell's bottom against the lower
    // cell's top.
    for (int r = range_.row1; r <= range_.row2 + 1; ++r) {
        const bool end = r >= sheet_.rows;
        if (!end && rowSize(r) == 0 && geo_.rowTop(r) < geo_.totalHeight())
            continue;
        const int above = shownBefore(r, rowSize);
        const int below = end || rowSize(r) == 0 ? 0 : r;
        for (int c = range_.col1; c <= range_.col2; ++c) {
            if (colSize(c) == 0)
                continue;
            const int mt = above ? mergeIdAt(c, above) : -1;
            const int mb = below ? mergeIdAt(c, below) : -1;
            if (mt != -1 && mt == mb)
                continue;
            std::pair<int, int> a{0, -1}, b{0, -1};
            if (above)
                a = side(c, above, SideBottom);
            if (below)
                b = side(c, below, SideTop);
            const auto s = pick(a, b);
            if (lineWeight(s.first) > 0)
                add(false, r, c, s.first, s.second);
        }
    }
}

// Each edge's line lies on the grid pixel of its edge, one pixel before the device edge.
void SheetPainter::Pass::paintBorders()
{
    for (const Edge &e : edges_) {
        const int fixed = e.vertical ? X(e.line) : Y(e.line);
        const int from = e.vertical ? Y(e.at) : X(e.at);
        const int to = e.vertical ? Y(e.at + 1) : X(e.at + 1);
        const LineShape shape = lineShape(e.code, zoom_);
        const int lw = shape.width;
        const int off = 1 + (lw - 1) / 2;        // the line covers the edge's grid pixel
        const int ext = lw / 2;                  // reach into the crossing lines at corners
        QColor col = e.colorIndex >= 0 ? book_.color(e.colorIndex) : QColor(Qt::black);
        if (!col.isValid())
            col = Qt::black;
        // With lw 3, off is 2 and ext is 1: a vertical edge fills x from fixed - 2 to fixed and y
        // from from - 2 to to, reaching a pixel into the crossing lines.
        if (shape.style == Qt::SolidLine) {
            // solid edges are filled rectangles: no pen to make per edge
            if (e.vertical)
                p_.fillRect(QRect(fixed - off, from - 1 - ext, lw, to - from + lw), col);
            else
                p_.fillRect(QRect(from - 1 - ext, fixed - off, to - from + lw, lw), col);
        } else {
            // Dashed and dotted edges are stroked along the middle of the same band that a solid
            // line would fill.
            const QPen pen = linePen(e.code, col, zoom_);
            p_.setPen(pen);
            const double mid = fixed - off + lw / 2.0;
            if (e.vertical)
                p_.drawLine(QPointF(mid, from - 1), QPointF(mid, to - 1));
            else
                p_.drawLine(QPointF(from - 1, mid), QPointF(to - 1, mid));
        }
    }
}

// Diagonals, across the whole merged range when the cell leads one.
void SheetPainter::Pass::paintDiagonals()
{
    // Diagonals run corner to corner of the unit's rectangle. They are antialiased only while
    // drawn, so the other lines stay crisp.
    for (const Unit &u : units_) {
        if (!printable(u.cell))
            continue;
        for (int s : {SideDiagDown, SideDiagUp}) {
            const int code = fmt(u.cell).border[s];
            const int colorIndex = fmt(u.cell).borderColor[s];
            const QPen pen = linePen(code, colorIndex >= 0 ? book_.color(colorIndex) : QColor(Qt::black), zoom_);
            if (pen.style() == Qt::NoPen)
                continue;
            const QRect rect = unitRect(u.r);
            p_.setPen(pen);
            p_.setRenderHint(QPainter::Antialiasing, true);
            if (s == SideDiagDown)
                p_.drawLine(rect.topLeft(), rect.bottomRight());
            else
                p_.drawLine(rect.bottomLeft(), rect.topRight());
            p_.setRenderHint(QPainter::Antialiasing, false);
        }
    }
}

// Screen-only marks: comments, drop-down arrows and buttons.
void SheetPainter::Pass::paintDecorations()
{
    // Decorations ignore printable; the pass runs them only with decorations on.
    for (const Unit &u : units_) {
        const CellExtras &cell = extrasOf(u.cell);
        const QRect rect = unitRect(u.r);
        if (!cell.tip.isEmpty()) {
            // The comment marker is a red triangle in the top-right corner: 6 pixels at zoom 1, at
            // least 4.
            const int s = std::max(4, int(std::lround(6 * zoom_)));
            QPainterPath tri;
            tri.moveTo(rect.right() - s, rect.top());
            tri.lineTo(rect.right(), rect.top());
            tri.lineTo(rect.right(), rect.top() + s);
            tri.closeSubpath();
            p_.fillPath(tri, QColor(0xe0, 0x20, 0x20));
        }
        if (cell.kind == KindDropDown || cell.kind == KindButton) {
            // A strip at the right holds the drop-down arrow. It is 16 pixels at zoom 1, at least
            // 12, and never wider than the cell is tall; the arrow points down and is centred in
            // it.
            const int bw = std::min(rect.height(), std::max(12, int(std::lround(16 * zoom_))));
            const QRect b(rect.right() - bw + 1, rect.top() + 1, bw - 1, rect.height() - 2);
            if (cell.kind == KindDropDown) {
                const int s = std::max(3, bw / 4);
                const QPoint c = b.center();
                QPainterPath tri;
                tri.moveTo(c.x() - s, c.y() - s / 2);
                tri.lineTo(c.x() + s, c.y() - s / 2);
                tri.lineTo(c.x(), c.y() + s / 2 + 1);
                tri.closeSubpath();
                p_.setRenderHint(QPainter::Antialiasing, true);
                p_.fillPath(tri, QColor(0x50, 0x50, 0x50));
                p_.setRenderHint(QPainter::Antialiasing, false);
            } else {
                // The whole cell is the button; its caption is the cell's text.
                const QRect bb = rect.adjusted(2, 2, -3, -3);
                // Light top and left edges with dark bottom and right ones give the raised look.
                p_.fillRect(bb, QColor(0xec, 0xec, 0xec));
                p_.setPen(QColor(0xff, 0xff, 0xff));
                p_.drawLine(bb.topLeft(), bb.topRight());
                p_.drawLine(bb.topLeft(), bb.bottomLeft());
                p_.setPen(QColor(0x80, 0x80, 0x80));
                p_.drawLine(bb.bottomLeft(), bb.bottomRight());
                p_.drawLine(bb.topRight(), bb.bottomRight());
                p_.setPen(Qt::black);
                // The caption is the cell's typed text when it has any, else the button text from
                // the extras.
                const QString caption = u.cell->text ? sheet_.cells.text(*u.cell) : cell.buttonText;
                p_.setFont(cellFont(book_, book_.style(u.cell->style), zoom_));
                drawText(bb, Qt::AlignCenter, caption);
            }
        }
    }
}

// Floating pictures above everything.
void SheetPainter::Pass::paintFloatingPictures()
{
    // Passes on the floored origin, so the pictures line up with this pass's cells.
    sp_.paintFloatingPictures(p_, zoom_, QPointF(double(ox_), double(oy_)));
}

// Each picture sits at its anchor cell's edge plus its offset, zoomed. It takes its stored size or
// else its own, zoomed and at least 1 pixel. Pictures outside the clip are skipped; without
// clipping, the target is tested against itself and is drawn. images_ must be set, and both
// callers check it.
void SheetPainter::paintFloatingPictures(QPainter &p, double zoom, QPointF origin) const
{
    const qint64 ox = qint64(std::floor(origin.x())), oy = qint64(std::floor(origin.y()));
    for (const FloatImage &fi : sheet_.floatImages) {
        const QImage img = images_->image(book_, fi.image);
        if (img.isNull())
            continue;
        const qint64 x = SheetGeometry::zoomed(geo_.colLeft(fi.col) + fi.dx, zoom) + ox;
        const qint64 y = SheetGeometry::zoomed(geo_.rowTop(fi.row) + fi.dy, zoom) + oy;
        const int iw = fi.width > 0 ? fi.width : img.width();
        const int ih = fi.height > 0 ? fi.height : img.height();
        const QRect target(int(x), int(y), std::max(1, int(std::lround(iw * zoom))), std::max(1, int(std::lround(ih * zoom))));
        if (!target.intersects(p.hasClipping() ? p.clipBoundingRect().toAlignedRect() : target))
            continue;
        p.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != img.size());
        p.drawImage(target, img);
    }
}

} // namespace cellctrl
