/*
 * Renders a whole workbook into one HTML page. PageWriter walks the sheets in order. It writes
 * each one as a positioned div that holds a fixed-layout table of the visible columns and rows of
 * its print area, followed by the sheet's floating pictures. Merges become column and row spans
 * anchored at their first visible cell. Each cell's look is turned into a CSS declaration list,
 * and identical lists share one numbered class, so the style element can only be written once
 * every sheet is done. Pictures are embedded as data URLs, and each workbook image is encoded at
 * most once.
 */
#include "CellExportHtml.h"

#include "CellPrinting.h"
#include "SheetPainter.h"
#include "WorkbookFormulas.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace cellctrl {

namespace {

// A cell whose font size is unset or equals this gets no font-size declaration and keeps the 10pt
// that the style sheet gives every td.
constexpr int DefaultPoints = 10;   // as the painter sizes a cell without a font size

// Escapes the characters that are special in HTML text and attribute values. It drops carriage
// returns and every other control character below space except newline and tab, which the cells'
// pre white-space shows as they are.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&#39;"); break;
        case u'\r': break;
        default:
            // other control characters have no place in a page
            if (ch.unicode() >= 0x20 || ch == u'\n' || ch == u'\t')
                out += ch;
        }
    }
    return out;
}

// A font name from a file goes into the style sheet: only the characters a family name needs,
// so that no name can end the rule or the style element.
QString cssFamily(const QString &name)
{
    QString clean;
    for (const QChar ch : name) {
        if (ch.isLetterOrNumber() || ch == u' ' || ch == u'_' || ch == u'-' || ch == u'.')
            clean += ch;
    }
    clean = clean.trimmed();
    QString out;
    if (!clean.isEmpty())
        out = QLatin1Char('"') + clean + QLatin1String("\",");
    // The cleaned family, when any is left, goes first and the fixed fallback families follow it,
    // so an empty or fully stripped name yields only the fallbacks.
    return out + QStringLiteral("\"宋体\",SimSun,serif");
}

QString cssColor(QColor c)
{
    // An invalid colour becomes black rather than nothing, so a border or colour declaration is
    // never left without its value.
    return c.isValid() ? c.name(QColor::HexRgb) : QStringLiteral("#000000");
}

// The line codes as the painter draws them: width in pixels and dash kind.
QString cssLine(int code, QColor color)
{
    // Thin lines and the plain dash kinds keep these defaults of 1px solid.
    int width = 1;
    const char *style = "solid";
    switch (code) {
    case LineThin: break;
    case LineMedium: width = 2; break;
    case LineThick: width = 3; break;
    case LineDash: case LineDashDot: style = "dashed"; break;
    case LineDot: case LineDashDotDot: style = "dotted"; break;
    case LineThickDash: case LineThickDashDot: width = 2; style = "dashed"; break;
    case LineThickDot: case LineThickDashDotDot: width = 2; style = "dotted"; break;
    // Any other code, no line included, gives an empty string, and cellCss then writes no border
    // for that side.
    default: return {};
    }
    return QStringLiteral("%1px %2 %3").arg(width).arg(QLatin1String(style), cssColor(color));
}

// A diagonal as a background layer: `direction` "to top right" draws from the top-left to the
// bottom-right corner, "to bottom right" from the bottom-left to the top-right.
QString cssDiagonal(const char *direction, int code, QColor color)
{
    // Lines the painter weighs at 20 or more are drawn 3px for LineThick and 2px for the other
    // heavy kinds; lighter ones are 1px.
    const int width = SheetPainter::lineWeight(code) >= 20 ? (code == LineThick ? 3 : 2) : 1;
    const QString c = cssColor(color);
    // The stripe is centred on the gradient's 50% line with hard transparent edges; for example,
    // width 3 puts the coloured band between calc(50% - 1.5px) and calc(50% + 1.5px).
    const QString half = QString::number(width / 2.0);
    return QStringLiteral("linear-gradient(%1,transparent calc(50% - %2px),%3 calc(50% - %2px),%3 calc(50% + %2px),"
                          "transparent calc(50% + %2px))")
        .arg(QLatin1String(direction), half, c);
}

// Browsers show these as they are; any other picture the workbook holds goes in as PNG.
QString dataUrl(const QByteArray &bytes)
{
    // Empty bytes give no URL, and callers skip a picture with an empty URL.
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is sniffed from the bytes themselves, so the buffer has to be open for reading
    // first.
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    static const QSet<QByteArray> shown = {"png", "jpeg", "jpg", "gif", "bmp", "webp"};
    if (shown.contains(format))
        return QStringLiteral("data:image/%1;base64,%2")
            .arg(QString::fromLatin1(format == "jpg" ? QByteArray("jpeg") : format), QString::fromLatin1(bytes.toBase64()));
    // Any other decodable format is re-encoded as PNG; undecodable bytes or a failed save give an
    // empty URL.
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}


// Collects the page body, the deduplicated CSS rules and the encoded images while it walks the
// workbook; each instance serves one page.
class PageWriter
{
public:
    explicit PageWriter(const Workbook &book) : book_(book) {}

    QByteArray page(const QString &title)
    {
        // Every sheet is written into body_ before the head is built, because the class rules are
        // complete only after every cell has been styled.
        for (int s = 0; s < book_.sheetCount(); ++s)
            writeSheet(s);
        QString out = QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>")
            + escaped(title) + QStringLiteral("</title>\n<style>\n"
                                              "body{margin:16px;background:#fff;color:#000}\n"
                                              "h2{font:bold 12pt \"宋体\",SimSun,serif;margin:12px 0 6px}\n"
                                              ".page{position:relative;margin-bottom:24px}\n"
                                              "table{border-collapse:collapse;table-layout:fixed}\n"
                                              "td{padding:0 3px;overflow:hidden;white-space:pre;vertical-align:middle;"
                                              "font-size:10pt;font-family:\"宋体\",SimSun,serif}\n"
                                              "td.run{overflow:visible}\n"
                                              "img.float{position:absolute}\n");
        // Class numbers are handed out in insertion order, so rule i is emitted as .c{i}, which
        // matches what classFor returned.
        for (int i = 0; i < rules_.size(); ++i)
            out += QStringLiteral(".c%1{%2}\n").arg(i).arg(rules_[i]);
        out += QStringLiteral("</style>\n</head>\n<body>\n") + body_ + QStringLiteral("</body>\n</html>\n");
        return out.toUtf8();
    }

private:
    // Returns the class for a declaration list and creates the next numbered class the first time
    // a list is seen, so cells with identical styles share one class such as c0.
    QString classFor(const QString &css)
    {
        auto it = classes_.constFind(css);
        if (it == classes_.constEnd()) {
            it = classes_.insert(css, int(rules_.size()));
            rules_.append(css);
        }
        return QStringLiteral("c%1").arg(*it);
    }

    // Caches each workbook image's data URL by its index, empty results included, so an image used
    // by many cells or floats is encoded once.
    QString imageUrl(int index)
    {
        auto it = images_.constFind(index);
        if (it == images_.constEnd())
            it = images_.insert(index, dataUrl(book_.image(index)));
        return *it;
    }

    // The heaviest line named for one side of a unit by the cells along that side.
    std::pair<int, int> sideOf(int sheet, const CellRange &r, int side) const
    {
        // The search starts at code 0 with colour index -1, which paletteColor turns into the
        // fallback. A line replaces the best only when it is strictly heavier, so among equal
        // weights the first cell along the side wins. Positions without a slot add nothing.
        std::pair<int, int> best{0, -1};
        auto consider = [&](int c, int row) {
            const CellSlot *slot = book_.slot(c, row, sheet);
            if (!slot)
                return;
            const CellFormat &f = book_.style(slot->style);
            if (SheetPainter::lineWeight(f.border[side]) > SheetPainter::lineWeight(best.first))
                best = {f.border[side], f.borderColor[side]};
        };
        // Left and right sides scan every row of the unit at its edge column, and top and bottom
        // scan every column at its edge row, so a merge's outer border comes from the cells along
        // its edges.
        if (side == SideLeft || side == SideRight) {
            for (int row = r.row1; row <= r.row2; ++row)
                consider(side == SideLeft ? r.col1 : r.col2, row);
        } else {
            for (int c = r.col1; c <= r.col2; ++c)
                consider(c, side == SideTop ? r.row1 : r.row2);
        }
        return best;
    }

    QColor paletteColor(int index, QColor fallback = QColor()) const
    {
        // Negative indexes and palette entries that are not valid colours give the fallback; the
        // default fallback is an invalid colour, which callers read as leaving the property unset.
        const QColor c = index >= 0 ? book_.color(index) : QColor();
        return c.isValid() ? c : fallback;
    }

    // Builds the declaration list for one cell or merge unit; an empty string means the cell needs
    // no class.
    QString cellCss(int sheet, const CellRange &unit, const Cell &cell, bool numeric, const WorkbookFormulas::RuleLook &look,
                    bool hasText)
    {
        const CellFormat &f = cell.format;
        QStringList css;
        if (f.font >= 0 && !book_.fontName(f.font).isEmpty())
            css << QStringLiteral("font-family:") + cssFamily(book_.fontName(f.font));
        if (f.fontSize > 0 && f.fontSize != DefaultPoints)
            css << QStringLiteral("font-size:%1pt").arg(std::min(f.fontSize, MaxFontSize));
        if (f.fontStyle & FontBold)
            css << QStringLiteral("font-weight:bold");
        if (f.fontStyle & FontItalic)
            css << QStringLiteral("font-style:italic");
        // Links are underlined whether or not the format asks for it.
        if ((f.fontStyle & FontUnderline) || !cell.hyperlink.isEmpty())
            css << QStringLiteral("text-decoration:underline");
        QColor fg = paletteColor(f.textColor);
        // A link without its own text colour gets a fixed link colour, and a colour from a
        // conditional rule in `look` overrides both.
        if (!fg.isValid() && !cell.hyperlink.isEmpty())
            fg = QColor(0x00, 0x33, 0xcc);
        if (look.hasColor)
            fg = QColor::fromRgb(look.color);
        // Colour is only written for cells that show text, so an empty cell whose other settings
        // match shares the same class.
        if (fg.isValid() && hasText)
            css << QStringLiteral("color:") + cssColor(fg);
        // The painter's alignment rule decides the alignment, and `numeric` affects it; when no
        // flag is set, the style sheet's left and middle defaults stay in force.
        const int a = SheetPainter::qtAlignment(f, numeric);
        if (a & Qt::AlignHCenter)
            css << QStringLiteral("text-align:center");
        else if (a & Qt::AlignRight)
            css << QStringLiteral("text-align:right");
        if (a & Qt::AlignTop)
            css << QStringLiteral("vertical-align:top");
        else if (a & Qt::AlignBottom)
            css << QStringLiteral("vertical-align:bottom");
        if (f.textStyle & TextWrap)
            css << QStringLiteral("white-space:pre-wrap;overflow-wrap:anywhere");
        static const char *const names[] = {"left", "top", "right", "bottom"};
        // Side indexes run left, top, right, bottom, in the same order as `names`.
        for (int side = SideLeft; side <= SideBottom; ++side) {
            const auto [code, color] = sideOf(sheet, unit, side);
            const QString line = cssLine(code, paletteColor(color, Qt::black));
            if (!line.isEmpty())
                css << QStringLiteral("border-%1:%2").arg(QLatin1String(names[side]), line);
        }
        // Background layers, top first: diagonals, the cell's picture, then its colour.
        QStringList layers, sizes, positions;
        // Each diagonal side whose line has weight adds a gradient layer covering the whole cell.
        for (const auto &[side, direction] : {std::pair{int(SideDiagDown), "to top right"}, std::pair{int(SideDiagUp), "to bottom right"}}) {
            if (SheetPainter::lineWeight(f.border[side]) > 0) {
                layers << cssDiagonal(direction, f.border[side], paletteColor(f.borderColor[side], Qt::black));
                sizes << QStringLiteral("100% 100%");
                positions << QStringLiteral("0 0");
            }
        }
        if (cell.image.image >= 0) {
            const QString url = imageUrl(cell.image.image);
            if (!url.isEmpty()) {
                layers << QStringLiteral("url(%1)").arg(url);
                // Image style 1 stretches to the cell, style 2 fits inside it, and any other value
                // keeps the natural size. The alignment indexes are clamped to 0..2 so that
                // out-of-range values still pick an edge.
                sizes << (cell.image.style == 1 ? QStringLiteral("100% 100%")
                          : cell.image.style == 2 ? QStringLiteral("contain") : QStringLiteral("auto"));
                static const char *const h[] = {"left", "center", "right"};
                static const char *const v[] = {"top", "center", "bottom"};
                positions << QStringLiteral("%1 %2").arg(QLatin1String(h[std::clamp(cell.image.halign, 0, 2)]),
                                                         QLatin1String(v[std::clamp(cell.image.valign, 0, 2)]));
            }
        }
        // Sizes and positions are appended in step with the layers, so the three comma-separated
        // lists pair up by position.
        if (!layers.isEmpty()) {
            css << QStringLiteral("background-image:") + layers.join(u',')
                << QStringLiteral("background-size:") + sizes.join(u',')
                << QStringLiteral("background-position:") + positions.join(u',')
                << QStringLiteral("background-repeat:no-repeat");
        }
        // The fill goes into background-color, which is painted beneath every image layer.
        const QColor bg = paletteColor(f.backColor);
        if (bg.isValid())
            css << QStringLiteral("background-color:") + cssColor(bg);
        return css.join(u';');
    }

    void writeSheet(int sheet)
    {
        const Sheet &s = book_.sheet(sheet);
        const SheetGeometry g(s);
        // Only columns and rows from 1 up to the print area's last column and row appear, and
        // those with zero width or height are left out.
        const CellRange area = printArea(book_, sheet);
        QVector<int> cols, rows;
        // Both lists come out ascending, and the binary searches below rely on that order.
        for (int c = 1; c <= area.col2; ++c)
            if (g.colWidth(c) > 0)
                cols << c;
        for (int r = 1; r <= area.row2; ++r)
            if (g.rowHeight(r) > 0)
                rows << r;
        // Packs a row and a column into one key; for example, column 3 of row 2 gives 2*65536+3 =
        // 131075.
        auto key = [](int c, int r) { return (qint64(r) << 16) | c; };
        // A merge shows at its first visible cell, spanning the visible columns and rows it holds.
        QHash<qint64, CellRange> anchors;
        QSet<qint64> covered;
        for (const CellRange &m : s.merges) {
            // The bound searches give the visible columns and rows inside the merge. For example,
            // visible columns {1,2,4,5} and a merge over columns 2..4 give {2,4}. A merge that is
            // wholly hidden gives an empty span and is skipped.
            const auto c1 = std::lower_bound(cols.cbegin(), cols.cend(), m.col1);
            const auto c2 = std::upper_bound(cols.cbegin(), cols.cend(), m.col2);
            const auto r1 = std::lower_bound(rows.cbegin(), rows.cend(), m.row1);
            const auto r2 = std::upper_bound(rows.cbegin(), rows.cend(), m.row2);
            if (c1 >= c2 || r1 >= r2)
                continue;
            for (auto r = r1; r != r2; ++r)
                for (auto c = c1; c != c2; ++c)
                    covered.insert(key(*c, *r));
            // Every visible cell of the merge is marked covered except the first one, which
            // carries the merge's full range, hidden parts included.
            covered.remove(key(*c1, *r1));
            anchors.insert(key(*c1, *r1), m);
        }
        // The page size sums only the visible columns and rows, in 64 bits.
        qint64 width = 0, height = 0;
        for (int c : cols)
            width += g.colWidth(c);
        for (int r : rows)
            height += g.rowHeight(r);

        QString &o = body_;
        o += QStringLiteral("<section class=\"sheet\">\n<h2>%1</h2>\n").arg(escaped(s.label));
        QString pageStyle = QStringLiteral("width:%1px;height:%2px").arg(width).arg(height);
        if (s.backImage >= 0) {
            const QString url = imageUrl(s.backImage);
            if (!url.isEmpty())
                pageStyle += QStringLiteral(";background-image:url(%1)").arg(url);
        }
        // The table has a fixed layout and an explicit width, so the col widths hold even when the
        // text is wider.
        o += QStringLiteral("<div class=\"page\" style=\"%1\">\n<table style=\"width:%2px\">\n<colgroup>")
                 .arg(pageStyle).arg(width);
        for (int c : cols)
            o += QStringLiteral("<col style=\"width:%1px\">").arg(g.colWidth(c));
        o += QStringLiteral("</colgroup>\n<tbody>\n");
        for (int r : rows) {
            o += QStringLiteral("<tr style=\"height:%1px\">").arg(g.rowHeight(r));
            for (qsizetype ci = 0; ci < cols.size(); ++ci) {
                const int c = cols[ci];
                if (covered.contains(key(c, r)))
                    continue;
                const auto merge = anchors.constFind(key(c, r));
                // A cell outside any merge becomes a one-cell unit.
                const CellRange unit = merge != anchors.cend() ? *merge : CellRange::cell(c, r);
                o += cellElement(sheet, s, unit, merge != anchors.cend(), cols, rows, ci, r);
            }
            o += QStringLiteral("</tr>\n");
        }
        o += QStringLiteral("</tbody>\n</table>\n");
        // Floating pictures are placed absolutely inside the page div, at the left of their anchor
        // column and the top of their anchor row plus their offsets; unless both dimensions are
        // positive they keep their natural size.
        for (const FloatImage &f : s.floatImages) {
            const QString url = imageUrl(f.image);
            // A picture that could not be encoded is left out.
            if (url.isEmpty())
                continue;
            QString size;
            if (f.width > 0 && f.height > 0)
                size = QStringLiteral(";width:%1px;height:%2px").arg(f.width).arg(f.height);
            o += QStringLiteral("<img class=\"float\" alt=\"%1\" style=\"left:%2px;top:%3px%4\" src=\"%5\">\n")
                     .arg(escaped(f.name), QString::number(g.colLeft(f.col) + f.dx), QString::number(g.rowTop(f.row) + f.dy),
                          size, url);
        }
        o += QStringLiteral("</div>\n</section>\n");
    }

    QString cellElement(int sheet, const Sheet &s, const CellRange &unit, bool merged, const QVector<int> &cols,
                        const QVector<int> &rows, qsizetype colIndex, int row)
    {
        // The unit's content and format come from its top-left cell.
        const Cell cell = book_.cell(unit.col1, unit.row1, sheet);
        QString text = SheetPainter::displayText(book_, cell);
        if (text.isEmpty() && cell.kind == KindButton)
            text = cell.buttonText;
        const WorkbookFormulas::RuleLook look = book_.formulas().ruleLook(s, unit.col1, unit.row1);
        // A conditional rule's text replaces the shown text only when the cell shows something.
        if (look.hasText && !text.isEmpty())
            text = look.text;
        const bool numeric = SheetPainter::showsNumber(cell);
        QStringList attrs;
        if (merged) {
            // colspan counts the visible columns from this one through the merge's last column.
            // rowspan counts the visible rows from this row through the merge's last row; for
            // example, visible rows {1,3,4} and a merge over rows 1..4 give 3.
            const qsizetype colSpan = std::upper_bound(cols.cbegin(), cols.cend(), unit.col2) - (cols.cbegin() + colIndex);
            const qsizetype rowSpan = std::upper_bound(rows.cbegin(), rows.cend(), unit.row2)
                - std::lower_bound(rows.cbegin(), rows.cend(), row);
            if (colSpan > 1)
                attrs << QStringLiteral("colspan=\"%1\"").arg(colSpan);
            if (rowSpan > 1)
                attrs << QStringLiteral("rowspan=\"%1\"").arg(rowSpan);
        }
        QStringList classes;
        const QString css = cellCss(sheet, unit, cell, numeric, look, !text.isEmpty());
        if (!css.isEmpty())
            classes << classFor(css);
        // Unwrapped text on the left runs on over an empty neighbour, as on the sheet.
        if (!text.isEmpty() && !merged && !(cell.format.textStyle & TextWrap)
            && (SheetPainter::qtAlignment(cell.format, numeric) & Qt::AlignLeft) && colIndex + 1 < cols.size()
            && book_.displayText(cols[colIndex + 1], row, sheet).isEmpty() && !book_.mergeAt(cols[colIndex + 1], row, sheet))
            classes << QStringLiteral("run");
        if (!classes.isEmpty())
            attrs << QStringLiteral("class=\"%1\"").arg(classes.join(u' '));
        QString content = escaped(text);
        // Only links with a followable scheme become anchors, and only when there is text to
        // click; the anchor inherits the cell's colour.
        if (!cell.hyperlink.isEmpty() && linkable(cell.hyperlink) && !content.isEmpty())
            content = QStringLiteral("<a href=\"%1\" style=\"color:inherit\">%2</a>").arg(escaped(cell.hyperlink.trimmed()), content);
        // Attributes are joined after a leading space, and a cell with no attributes gets a bare
        // td.
        return QStringLiteral("<td%1>%2</td>").arg(attrs.isEmpty() ? QString() : u' ' + attrs.join(u' '), content);
    }

    const Workbook &book_;
    // Maps each distinct declaration list to its class number; rules_ holds the lists in that
    // order.
    QHash<QString, int> classes_;
    QStringList rules_;
    // Data URLs by workbook image index; an empty value marks an image that cannot be shown.
    QHash<int, QString> images_;
    // Accumulates each sheet's section in the order the sheets are written.
    QString body_;
};

} // namespace

QByteArray workbookAsHtml(const Workbook &book, const QString &title)
{
    // A fresh writer for each call, so no classes or images carry over between exports.
    return PageWriter(book).page(title);
}

bool linkable(const QString &link)
{
    // The scheme is compared after trimming and in lower case; links without a scheme give an
    // empty one and are not linkable.
    const QString scheme = QUrl(link.trimmed()).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")
        || scheme == QLatin1String("ftp");
}

} // namespace cellctrl
