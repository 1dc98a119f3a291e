/*
 * Turns a sheet's print settings into pages and paints them on a QPrinter. paperKinds maps stored
 * paper codes to Qt page sizes; checkPageSetup validates settings, and pageLayoutFor turns them
 * into a QPageLayout. paginate takes the printed cell range, derives a zoom from the scale and the
 * fit-to-pages counts, and cuts columns and rows into bands at the paper length and at manual
 * breaks. placeBands then puts those bands on the paper and adds further bands where floating
 * pictures reach past the cells. Each column band crossed with each row band that holds cells or a
 * picture becomes a PrintPage. PrintSession keeps one QPainter across print calls, and finish ends
 * it.
 */
#include "CellPrinting.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace cellctrl {

namespace {

// Sheet pixels are taken at 96 per inch, so the base zoom is the printer's dpi over this; at 600
// dpi and 100 % that is 6.25 device pixels per sheet pixel.
constexpr double ScreenDpi = 96.0;

// An unknown paper code falls back to A4.
QPageSize::PageSizeId paperId(int paper)
{
    for (const PaperKind &kind : paperKinds()) {
        if (kind.code == paper)
            return kind.size;
    }
    return QPageSize::A4;
}

// Header and footer texts sit centred in the top and bottom margins; "&P" is the page
// number and "&N" the page count of the sheet.
void paintHeaderFooter(QPainter &p, QPrinter &printer, const PrintSettings &settings, int page, int pages)
{
    if (settings.header.isEmpty() && settings.footer.isEmpty())
        return;
    const double dpi = printer.resolution();
    const QRectF paint = printer.pageLayout().paintRectPixels(int(dpi));
    const QRectF full = printer.pageLayout().fullRectPixels(int(dpi));
    QFont font(QStringLiteral("宋体"));
    // Nine points in device pixels: 9 × dpi / 72, so 75 pixels at 600 dpi. The max keeps it at
    // least 1 at very low resolutions.
    font.setPixelSize(std::max(1, int(std::lround(9 * dpi / 72.0))));
    SheetPainter::fitForDevice(font, &printer);
    p.save();
    p.setFont(font);
    p.setPen(Qt::black);
    // Every occurrence is replaced, "&P" before "&N"; "&P of &N" on page 2 of 5 gives "2 of 5".
    auto text = [&](QString t) {
        return t.replace(QStringLiteral("&P"), QString::number(page)).replace(QStringLiteral("&N"), QString::number(pages));
    };
    // painter coordinates start at the paint rectangle's top-left
    const double top = paint.top() - full.top(), bottom = full.bottom() - paint.bottom();
    // The header's rectangle lies above the paint rectangle (negative y, as tall as the top
    // margin), and the footer's lies below it (as tall as the bottom margin).
    if (!settings.header.isEmpty())
        p.drawText(QRectF(0, -top, paint.width(), top), Qt::AlignCenter, text(settings.header));
    if (!settings.footer.isEmpty())
        p.drawText(QRectF(0, paint.height(), paint.width(), bottom), Qt::AlignCenter, text(settings.footer));
    p.restore();
}

// One page: its cells cut exactly at its breaks, then its share of the floating pictures. A
// border on a break keeps its whole width: the part of it past the cut is drawn alone.
void paintPage(QPainter &p, const SheetPainter &sp, const PrintPage &page, const PaintOptions &opt)
{
    p.save();
    if (page.cells.isValid()) {
        PaintOptions cells = opt;
        // Floating pictures are left out of the cell pass and drawn afterwards under their own,
        // wider clip.
        cells.floating = false;
        p.setClipRect(page.cellClip);
        sp.paint(p, page.cells, page.zoom, page.origin, cells);
        // A second pass paints borders only, clipped to a ring around the page's cell clip. The
        // ring reaches half the thickest line at this zoom plus 2 pixels, so a border on the cut
        // keeps its full width while no fill or text spills over.
        if (opt.lines) {
            PaintOptions lines;
            lines.grid = lines.texts = lines.pictures = lines.backgrounds = lines.decorations = false;
            lines.skipNoPrint = opt.skipNoPrint;
            const int reach = SheetPainter::lineShape(LineThick, page.zoom).width / 2 + 2;
            p.setClipRegion(QRegion(page.cellClip.adjusted(-reach, -reach, reach, reach)) - QRegion(page.cellClip));
            sp.paint(p, page.cells, page.zoom, page.origin, lines);
        }
    }
    if (opt.pictures) {
        p.setClipRect(page.pictureClip);
        sp.paintFloatingPictures(p, page.zoom, page.origin);
    }
    p.restore();
}

} // namespace

// The code is what PrintSettings.paper stores; the first entry is what the dialog shows for an
// unknown code.
const QList<PaperKind> &paperKinds()
{
    static const QList<PaperKind> kinds = {
        {9, QStringLiteral("A4 (210×297毫米)"), QPageSize::A4},
        {8, QStringLiteral("A3 (297×420毫米)"), QPageSize::A3},
        {66, QStringLiteral("A2 (420×594毫米)"), QPageSize::A2},
        {11, QStringLiteral("A5 (148×210毫米)"), QPageSize::A5},
        {12, QStringLiteral("B4 (257×364毫米)"), QPageSize::B4},
        {13, QStringLiteral("B5 (182×257毫米)"), QPageSize::B5},
        {1, QStringLiteral("Letter (8.5×11英寸)"), QPageSize::Letter},
        {5, QStringLiteral("Legal (8.5×14英寸)"), QPageSize::Legal},
    };
    return kinds;
}

// Returns the message for the first problem found, or an empty string when the settings can print.
QString checkPageSetup(const PrintSettings &p)
{
    for (int m : {p.marginLeft, p.marginTop, p.marginRight, p.marginBottom}) {
        if (m < 0 || m > MaxMargin)
            return QStringLiteral("页边距应在0到%1毫米之间。").arg(MaxMargin);
    }
    if (p.scalePercent < MinScalePercent || p.scalePercent > MaxScalePercent)
        return QStringLiteral("缩放比例应在%1%到%2%之间。").arg(MinScalePercent).arg(MaxScalePercent);
    if (p.fitWidth < 0 || p.fitWidth > MaxFitPages || p.fitHeight < 0 || p.fitHeight > MaxFitPages)
        return QStringLiteral("页数应在0到%1之间。").arg(MaxFitPages);
    // At least a centimetre of paper between the margins, so that a page holds a cell.
    QSizeF paper = QPageSize(paperId(p.paper)).size(QPageSize::Millimeter);
    // Landscape swaps width and height before the check; on A4 portrait (210 mm wide), left plus
    // right may be at most 200 mm.
    if (p.orientation == 1)
        paper.transpose();
    if (p.marginLeft + p.marginRight > paper.width() - 10)
        return QStringLiteral("左右页边距之和太大，纸张宽度只有%1毫米。").arg(qRound(paper.width()));
    if (p.marginTop + p.marginBottom > paper.height() - 10)
        return QStringLiteral("上下页边距之和太大，纸张高度只有%1毫米。").arg(qRound(paper.height()));
    return {};
}

// Room past the sheet's last row and column, where a picture may reach: rows as tall as a
// default row, columns as narrow as a spreadsheet program makes a column it was not told about.
constexpr int PastEndColWidth = 64;
constexpr int PastEndRowHeight = DefaultRowHeight;

// The range always starts at row and column 1. It ends at the last stored cell or merge, capped
// inside the sheet. Cells at index 0 or beyond the sheet's size are skipped, and an empty sheet
// gives just A1.
CellRange printedCells(const Workbook &book, int sheet)
{
    const Sheet &s = book.sheet(sheet);
    int lastCol = 1, lastRow = 1;
    for (const CellStore::Row entry : s.cells.rows()) {
        const int r = entry.row;
        if (r < 1 || r >= s.rows)
            continue;
        for (const CellSlot &slot : entry.cells) {
            if (slot.col < 1 || slot.col >= s.cols)
                continue;
            lastRow = std::max(lastRow, r);
            lastCol = std::max(lastCol, slot.col);
        }
    }
    // A merge widens the range even where its cells hold nothing.
    for (const CellRange &m : s.merges) {
        lastCol = std::max(lastCol, m.col2);
        lastRow = std::max(lastRow, m.row2);
    }
    return CellRange(1, 1, std::min(lastCol, s.cols - 1), std::min(lastRow, s.rows - 1));
}

// Widens printedCells to where floating pictures reach, even past the sheet's last row or column,
// capped at MaxCols - 1 and MaxRows - 1.
CellRange printArea(const Workbook &book, int sheet)
{
    const Sheet &s = book.sheet(sheet);
    const CellRange cells = printedCells(book, sheet);
    int lastCol = cells.col2, lastRow = cells.row2;
    if (!s.floatImages.isEmpty()) {
        const SheetGeometry g(s);
        // the column or row that holds sheet pixel `v`, counting on past the sheet's end
        auto reach = [](qint64 v, qint64 end, int last, int pastSize, auto at) {
            // Past the sheet's pixel end, the count continues in fixed-size steps: 100 px past the
            // end with 64-px columns gives last + 2. Using far - 1 keeps a picture that ends
            // exactly on an edge from claiming the next column.
            if (v < end)
                return at(double(v));
            return last + 1 + int((v - end) / pastSize);
        };
        // A reach of 0 or less on either axis adds nothing.
        if (const QPoint far = floatingPicturesReach(book, sheet, g); far.x() > 0 && far.y() > 0) {
            lastCol = std::max(lastCol, reach(far.x() - 1, g.totalWidth(), s.cols - 1, PastEndColWidth,
                                              [&](double x) { return g.colAt(x); }));
            lastRow = std::max(lastRow, reach(far.y() - 1, g.totalHeight(), s.rows - 1, PastEndRowHeight,
                                              [&](double y) { return g.rowAt(y); }));
        }
    }
    return CellRange(1, 1, std::min(lastCol, MaxCols - 1), std::min(lastRow, MaxRows - 1));
}

QPageLayout pageLayoutFor(const PrintSettings &p)
{
    // Margins are clamped to 0..MaxMargin here too, since this function does not run
    // checkPageSetup.
    auto mm = [](int v) { return std::clamp(v, 0, MaxMargin); };
    return QPageLayout(QPageSize(paperId(p.paper)),
                       p.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(mm(p.marginLeft), mm(p.marginTop), mm(p.marginRight), mm(p.marginBottom)),
                       QPageLayout::Millimeter);
}

PaintOptions printPaintOptions(const PrintSettings &p)
{
    // The grid and screen decorations are never printed. Options 0 to 3 switch lines, texts,
    // pictures and backgrounds.
    PaintOptions o;
    o.grid = false;
    o.decorations = false;
    o.skipNoPrint = true;
    o.lines = p.options[0] != 0;
    o.texts = p.options[1] != 0;
    o.pictures = p.options[2] != 0;
    o.backgrounds = p.options[3] != 0;
    return o;
}

namespace {

// Where the pages of one axis (columns across, or rows down) lie, in device pixels.
struct PageBand {
    int first = 0, last = -1;        // its cells; none on a band added for pictures
    qint64 origin = 0;               // device position of sheet position 0
    qint64 from = 0, to = 0;         // its cells, from the band's first edge up to its last
    qint64 shareFrom = 0, shareTo = 0;   // its share of the pictures
};

// A span [from, to) on the axis in global device pixels: sheet pixels at the zoom, no origin.
using Span = std::pair<qint64, qint64>;

// Places the cell bands on the paper (centred when asked) and gives the first and last of them
// the margin before and after them as their share of the pictures. Pictures reaching past the
// paper's edge get further bands of one paper length each (from the printable area's start to
// the paper's edge), only where a picture lies.
QList<PageBand> placeBands(const QList<QPair<int, int>> &cellBands, const std::function<qint64(int)> &edge, double zoom,
                           double length, double before, double after, bool centre, const QList<Span> &pictures)
{
    // Each band's origin puts its first edge at offset: with a 1000-px length, a 600-px extent and
    // centring, the offset is 200, so a band starting at global 5000 gets origin -4800 and from =
    // 200.
    QList<PageBand> out;
    for (const auto &[first, last] : cellBands) {
        PageBand band;
        band.first = first;
        band.last = last;
        const qint64 start = SheetGeometry::zoomed(edge(first), zoom);
        const qint64 end = SheetGeometry::zoomed(edge(last + 1), zoom);
        const double extent = double(edge(last + 1) - edge(first)) * zoom;
        const double offset = centre ? std::max(0.0, (length - extent) / 2) : 0.0;
        band.origin = qint64(std::floor(offset - double(start)));
        band.from = band.shareFrom = start + band.origin;
        band.to = band.shareTo = end + band.origin;
        out.append(band);
    }
    // From the printable area's start to the paper's edge: the printable length plus the margin
    // after it.
    const qint64 paper = qint64(std::floor(length)) + qint64(std::floor(after));
    // The first band's picture share reaches back into the margin before it (negative, as painter
    // coordinates start at the paint rectangle).
    out.first().shareFrom = -qint64(std::floor(before));
    out.last().shareTo = std::max(out.last().to, paper);
    // Guards the division by paper below.
    if (paper <= 0)
        return out;
    // The global position where the last band's share ends; added bands tile on from here, one
    // paper length each.
    const qint64 room = out.last().shareTo - out.last().origin;   // where the added room starts
    std::set<qint64> added;
    for (const auto &[from, to] : pictures) {
        if (to <= room)
            continue;
        // Each paper-length slot a picture touches gets a band. With room 1000, paper 800 and a
        // picture at [1500, 2700), k runs from 0 to 1699 / 800 = 2, which gives three slots. The
        // max handles pictures that start before room.
        for (qint64 k = std::max<qint64>(0, (from - room) / paper); k <= (to - 1 - room) / paper; ++k)
            added.insert(k);
    }
    for (const qint64 k : added) {
        // The origin maps global room + k × paper to device 0. first and last keep 0 and -1, so
        // the band has no cells.
        PageBand band;
        band.origin = -(room + k * paper);
        band.shareTo = paper;
        out.append(band);
    }
    return out;
}

} // namespace

QList<PrintPage> paginate(const Workbook &book, int sheet, const SheetGeometry &g, QSizeF paintRect, double dpi,
                          QMarginsF margins)
{
    const Sheet &s = book.sheet(sheet);
    const PrintSettings &p = s.print;
    const CellRange area = printedCells(book, sheet);
    auto colEdge = [&](int c) { return g.colLeft(c); };
    auto rowEdge = [&](int r) { return g.rowTop(r); };
    // The scale is clamped to the allowed range, and 0 or less means 100; at 600 dpi and 50 % the
    // zoom is 3.125.
    double zoom = dpi / ScreenDpi * std::clamp(p.scalePercent > 0 ? p.scalePercent : 100, MinScalePercent, MaxScalePercent) / 100.0;
    const double areaW = double(colEdge(area.col2 + 1) - colEdge(area.col1));
    const double areaH = double(rowEdge(area.row2 + 1) - rowEdge(area.row1));
    // Fit to a number of pages wide / tall: shrink only.
    if (p.fitWidth > 0 && areaW > 0)
        zoom = std::min(zoom, paintRect.width() * p.fitWidth / areaW);
    // Fitting only lowers the zoom. A 2000-px-wide area on one 4000-px page gives 2.0, which
    // replaces 6.25 but would leave 1.5 as it was.
    if (p.fitHeight > 0 && areaH > 0)
        zoom = std::min(zoom, paintRect.height() * p.fitHeight / areaH);
    // The paper's printable size in sheet pixels at this zoom.
    const double availW = paintRect.width() / zoom, availH = paintRect.height() / zoom;

    // Greedy: a band grows until the next column or row would overflow it or is a manual break. A
    // single item longer than the page still forms a band of its own, because of the i > start
    // test.
    auto bands = [](int first, int last, double avail, auto size, const QSet<int> &breaks) {
        QList<QPair<int, int>> out;
        int start = first;
        double used = 0;
        for (int i = first; i <= last; ++i) {
            const double w = size(i);
            const bool broken = i > start && breaks.contains(i);
            // a band the fitting made exactly as long as the paper stays one page
            if (i > start && (broken || used + w > avail * (1 + 1e-9))) {
                out.append({start, i - 1});
                start = i;
                used = 0;
            }
            used += w;
        }
        out.append({start, last});
        return out;
    };
    const auto colBands = bands(area.col1, area.col2, availW, [&](int c) { return double(colEdge(c + 1) - colEdge(c)); }, s.colBreaks);
    const auto rowBands = bands(area.row1, area.row2, availH, [&](int r) { return double(rowEdge(r + 1) - rowEdge(r)); }, s.rowBreaks);

    // The floating pictures as the painter places them, in global device pixels.
    QList<QRect> sheetPictures;
    // With the pictures option off, no spans exist, so no picture-only bands or pages arise.
    if (p.options[2] != 0)
        sheetPictures = floatingPictureRects(book, sheet, g);
    QList<Span> across, down;
    for (const QRect &r : std::as_const(sheetPictures)) {
        // Each span is at least one device pixel, so a zero-sized picture still claims a page.
        const qint64 x = SheetGeometry::zoomed(r.x(), zoom), y = SheetGeometry::zoomed(r.y(), zoom);
        across.append({x, x + std::max<qint64>(1, std::llround(r.width() * zoom))});
        down.append({y, y + std::max<qint64>(1, std::llround(r.height() * zoom))});
    }
    const QList<PageBand> cols = placeBands(colBands, colEdge, zoom, paintRect.width(), margins.left(), margins.right(),
                                            p.hcenter, across);
    const QList<PageBand> rows = placeBands(rowBands, rowEdge, zoom, paintRect.height(), margins.top(), margins.bottom(),
                                            p.vcenter, down);
    // A band's share is turned back into global pixels by subtracting its origin, then tested for
    // half-open overlap on both axes.
    auto holdsPicture = [&](const PageBand &cb, const PageBand &rb) {
        for (qsizetype i = 0; i < across.size(); ++i) {
            if (across[i].first < cb.shareTo - cb.origin && across[i].second > cb.shareFrom - cb.origin
                && down[i].first < rb.shareTo - rb.origin && down[i].second > rb.shareFrom - rb.origin)
                return true;
        }
        return false;
    };

    QList<PrintPage> pages;
    // Pages run down each column band first, then across to the next.
    for (const PageBand &cb : cols) {
        for (const PageBand &rb : rows) {
            const bool cells = cb.first <= cb.last && rb.first <= rb.last;
            // A crossing of bands without cells is printed only if a picture lies in it.
            if (!cells && !holdsPicture(cb, rb))
                continue;
            PrintPage page;
            page.zoom = zoom;
            page.origin = QPointF(double(cb.origin), double(rb.origin));
            // QRect's two-corner form is inclusive, hence the - 1 on the far edges.
            page.pictureClip = QRect(QPoint(int(cb.shareFrom), int(rb.shareFrom)), QPoint(int(cb.shareTo - 1), int(rb.shareTo - 1)));
            if (cells) {
                page.cells = CellRange(cb.first, rb.first, cb.last, rb.last);
                page.cellClip = QRect(QPoint(int(cb.from), int(rb.from)), QPoint(int(cb.to - 1), int(rb.to - 1)));
            }
            pages.append(page);
        }
    }
    return pages;
}

// Returns -1 when no sheet was valid, the printer could not start, or ending failed before any
// page was printed. Otherwise it returns the pages printed, even if ending failed after some.
int printSheets(const Workbook &book, const QList<int> &sheets, QPrinter &printer, int copies, bool sheetLayouts)
{
    PrintSession session(printer);
    const int printed = session.print(book, sheets, copies, sheetLayouts);
    const bool finished = session.finish();
    return printed < 0 || (!finished && printed == 0) ? -1 : printed;
}

PrintSession::PrintSession(QPrinter &printer) : printer_(printer)
{
}

PrintSession::~PrintSession()
{
    // Ends a painting left open, so a session dropped without finish still ends the printer's job.
    finish();
}

bool PrintSession::finish()
{
    // Without a painter, it reports only whether an earlier step failed.
    if (!painter_)
        return !failed_;
    const bool ended = painter_->end();
    delete painter_;
    painter_ = nullptr;
    return ended && !failed_;
}

int PrintSession::print(const Workbook &book, const QList<int> &sheets, int copies, bool sheetLayouts)
{
    QList<int> valid;
    for (int s : sheets) {
        if (book.isValidSheet(s))
            valid.append(s);
    }
    // After a failure, every later call returns -1 at once.
    if (valid.isEmpty() || failed_)
        return -1;
    // Each copy repeats all the sheets in their order.
    copies = std::clamp(copies, 1, 9999);
    // One image cache serves every sheet and copy of this call.
    ImageCache images;
    int printed = 0;
    for (int copy = 0; copy < copies; ++copy) {
        for (int sheet : std::as_const(valid)) {
            const Sheet &s = book.sheet(sheet);
            const SheetGeometry g(s);
            if (!painter_) {
                // The sheet's layout is set ahead of begin or newPage, so its pages start with its
                // own paper and margins.
                if (sheetLayouts)
                    printer_.setPageLayout(pageLayoutFor(s.print));
                painter_ = new QPainter;
                if (!painter_->begin(&printer_)) {
                    delete painter_;
                    painter_ = nullptr;
                    failed_ = true;
                    return -1;
                }
            } else {
                if (sheetLayouts)
                    printer_.setPageLayout(pageLayoutFor(s.print));
                // No new page comes before the first page printed in this session; pages_ counts
                // across print calls.
                if (pages_ > 0 && !printer_.newPage()) {
                    failed_ = true;
                    // Returns the pages printed so far; failed_ makes finish report false.
                    return printed;
                }
            }
            // The margins are derived from the paint and full rectangles at the printer's
            // resolution, and paginate gives them to pictures.
            const QRectF paint = printer_.pageLayout().paintRectPixels(printer_.resolution());
            const QRectF full = printer_.pageLayout().fullRectPixels(printer_.resolution());
            const QMarginsF margins(paint.left() - full.left(), paint.top() - full.top(), full.right() - paint.right(),
                                    full.bottom() - paint.bottom());
            const QList<PrintPage> pages = paginate(book, sheet, g, paint.size(), printer_.resolution(), margins);
            const SheetPainter sp(book, sheet, g, &images);
            const PaintOptions opt = printPaintOptions(s.print);
            for (int i = 0; i < pages.size(); ++i) {
                if (i > 0 && !printer_.newPage()) {
                    failed_ = true;
                    return printed;
                }
                paintPage(*painter_, sp, pages[i], opt);
                // Numbering restarts for each sheet and copy: &P counts from 1 and &N is this
                // sheet's page count.
                paintHeaderFooter(*painter_, printer_, s.print, i + 1, int(pages.size()));
                ++printed;
                ++pages_;
            }
        }
    }
    return printed;
}

} // namespace cellctrl
