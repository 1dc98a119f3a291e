#include "CellPrinting.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace cellctrl {

namespace {

constexpr double ScreenDpi = 96.0;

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
    font.setPixelSize(std::max(1, int(std::lround(9 * dpi / 72.0))));
    SheetPainter::fitForDevice(font, &printer);
    p.save();
    p.setFont(font);
    p.setPen(Qt::black);
    auto text = [&](QString t) {
        return t.replace(QStringLiteral("&P"), QString::number(page)).replace(QStringLiteral("&N"), QString::number(pages));
    };
    // painter coordinates start at the paint rectangle's top-left
    const double top = paint.top() - full.top(), bottom = full.bottom() - paint.bottom();
    if (!settings.header.isEmpty())
        p.drawText(QRectF(0, -top, paint.width(), top), Qt::AlignCenter, text(settings.header));
    if (!settings.footer.isEmpty())
        p.drawText(QRectF(0, paint.height(), paint.width(), bottom), Qt::AlignCenter, text(settings.footer));
    p.restore();
}

} // namespace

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

CellRange printArea(const Workbook &book, int sheet)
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
    for (const CellRange &m : s.merges) {
        lastCol = std::max(lastCol, m.col2);
        lastRow = std::max(lastRow, m.row2);
    }
    lastCol = std::min(lastCol, s.cols - 1);
    lastRow = std::min(lastRow, s.rows - 1);
    if (!s.floatImages.isEmpty()) {
        const SheetGeometry g(s);
        // the column or row that holds sheet pixel `v`, counting on past the sheet's end
        auto reach = [](qint64 v, qint64 end, int last, int pastSize, auto at) {
            if (v < end)
                return at(double(v));
            return last + 1 + int((v - end) / pastSize);
        };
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
    auto mm = [](int v) { return std::clamp(v, 0, MaxMargin); };
    return QPageLayout(QPageSize(paperId(p.paper)),
                       p.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(mm(p.marginLeft), mm(p.marginTop), mm(p.marginRight), mm(p.marginBottom)),
                       QPageLayout::Millimeter);
}

PaintOptions printPaintOptions(const PrintSettings &p)
{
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

QList<PrintPage> paginate(const Workbook &book, int sheet, const SheetGeometry &g, QSizeF paintRect, double dpi)
{
    const Sheet &s = book.sheet(sheet);
    const PrintSettings &p = s.print;
    const CellRange area = printArea(book, sheet);
    // edges in sheet pixels, going on past the sheet's end where pictures reach
    auto colEdge = [&](int c) {
        return c <= s.cols ? double(g.colLeft(c)) : double(g.totalWidth()) + double(c - s.cols) * PastEndColWidth;
    };
    auto rowEdge = [&](int r) {
        return r <= s.rows ? double(g.rowTop(r)) : double(g.totalHeight()) + double(r - s.rows) * PastEndRowHeight;
    };
    double zoom = dpi / ScreenDpi * std::clamp(p.scalePercent > 0 ? p.scalePercent : 100, MinScalePercent, MaxScalePercent) / 100.0;
    const double areaW = colEdge(area.col2 + 1) - colEdge(area.col1);
    const double areaH = rowEdge(area.row2 + 1) - rowEdge(area.row1);
    // Fit to a number of pages wide / tall: shrink only.
    if (p.fitWidth > 0 && areaW > 0)
        zoom = std::min(zoom, paintRect.width() * p.fitWidth / areaW);
    if (p.fitHeight > 0 && areaH > 0)
        zoom = std::min(zoom, paintRect.height() * p.fitHeight / areaH);
    const double availW = paintRect.width() / zoom, availH = paintRect.height() / zoom;

    auto bands = [](int first, int last, double avail, auto size, const QSet<int> &breaks) {
        QList<QPair<int, int>> out;
        int start = first;
        double used = 0;
        for (int i = first; i <= last; ++i) {
            const double w = size(i);
            const bool broken = i > start && breaks.contains(i);
            if (i > start && (broken || used + w > avail)) {
                out.append({start, i - 1});
                start = i;
                used = 0;
            }
            used += w;
        }
        out.append({start, last});
        return out;
    };
    const auto colBands = bands(area.col1, area.col2, availW, [&](int c) { return colEdge(c + 1) - colEdge(c); }, s.colBreaks);
    const auto rowBands = bands(area.row1, area.row2, availH, [&](int r) { return rowEdge(r + 1) - rowEdge(r); }, s.rowBreaks);

    QList<PrintPage> pages;
    for (const auto &cb : colBands) {
        for (const auto &rb : rowBands) {
            PrintPage page;
            page.cells = CellRange(cb.first, rb.first, cb.second, rb.second);
            page.zoom = zoom;
            const double w = (colEdge(cb.second + 1) - colEdge(cb.first)) * zoom;
            const double h = (rowEdge(rb.second + 1) - rowEdge(rb.first)) * zoom;
            const double ox = p.hcenter ? std::max(0.0, (paintRect.width() - w) / 2) : 0.0;
            const double oy = p.vcenter ? std::max(0.0, (paintRect.height() - h) / 2) : 0.0;
            page.origin = QPointF(std::floor(ox - std::llround(colEdge(cb.first) * zoom)),
                                  std::floor(oy - std::llround(rowEdge(rb.first) * zoom)));
            pages.append(page);
        }
    }
    return pages;
}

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
    finish();
}

bool PrintSession::finish()
{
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
    if (valid.isEmpty() || failed_)
        return -1;
    copies = std::clamp(copies, 1, 9999);
    ImageCache images;
    int printed = 0;
    for (int copy = 0; copy < copies; ++copy) {
        for (int sheet : std::as_const(valid)) {
            const Sheet &s = book.sheet(sheet);
            const SheetGeometry g(s);
            if (!painter_) {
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
                if (pages_ > 0 && !printer_.newPage()) {
                    failed_ = true;
                    return printed;
                }
            }
            const QRectF paint = printer_.pageLayout().paintRectPixels(printer_.resolution());
            const QList<PrintPage> pages = paginate(book, sheet, g, paint.size(), printer_.resolution());
            const SheetPainter sp(book, sheet, g, &images);
            const PaintOptions opt = printPaintOptions(s.print);
            for (int i = 0; i < pages.size(); ++i) {
                if (i > 0 && !printer_.newPage()) {
                    failed_ = true;
                    return printed;
                }
                painter_->save();
                painter_->setClipRect(QRectF(QPointF(0, 0), paint.size()));
                sp.paint(*painter_, pages[i].cells, pages[i].zoom, pages[i].origin, opt);
                painter_->restore();
                paintHeaderFooter(*painter_, printer_, s.print, i + 1, int(pages.size()));
                ++printed;
                ++pages_;
            }
        }
    }
    return printed;
}

} // namespace cellctrl
