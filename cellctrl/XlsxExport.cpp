#include "XlsxExport.h"

#include "AtomicFile.h"
#include "CellPrinting.h"
#include "FormulaRewrite.h"
#include "SheetOutline.h"
#include "WorkbookFormulas.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>

namespace cellctrl {

namespace {

constexpr int XlsxMaxText = 32767;    // characters a cell of the format holds

uint8_t xlsxLine(int code)
{
    switch (code) {
    case LineThin: return LXW_BORDER_THIN;
    case LineMedium: return LXW_BORDER_MEDIUM;
    case LineThick: return LXW_BORDER_THICK;
    case LineDash: return LXW_BORDER_DASHED;
    case LineDot: return LXW_BORDER_DOTTED;
    case LineDashDot: return LXW_BORDER_DASH_DOT;
    case LineDashDotDot: return LXW_BORDER_DASH_DOT_DOT;
    case LineThickDash:
    case LineThickDot: return LXW_BORDER_MEDIUM_DASHED;
    case LineThickDashDot: return LXW_BORDER_MEDIUM_DASH_DOT;
    case LineThickDashDotDot: return LXW_BORDER_MEDIUM_DASH_DOT_DOT;
    default: return LXW_BORDER_NONE;
    }
}

// The file format's own colour value: plain black must be told apart from "no colour".
lxw_color_t xlsxColor(const WorkbookData &d, int index, lxw_color_t fallback)
{
    if (index < 0 || index >= d.colors.size())
        return fallback;
    const lxw_color_t rgb = d.colors[index] & 0xFFFFFF;
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : rgb;
}

// A worksheet name the format accepts: no []:*?/\, no quote at either end, at most 31
// characters, and unique without regard to case.
QString xlsxSheetName(QString label, int index, QStringList &used)
{
    for (QChar &ch : label) {
        if (QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 32)
            ch = u'_';
    }
    while (label.startsWith(u'\''))
        label.remove(0, 1);
    label = label.left(LXW_SHEETNAME_MAX);
    while (label.endsWith(u'\''))
        label.chop(1);
    if (label.trimmed().isEmpty())
        label = QStringLiteral("Sheet%1").arg(index + 1);
    const QString base = label;
    for (int n = 2; used.contains(label, Qt::CaseInsensitive); ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        label = base.left(LXW_SHEETNAME_MAX - suffix.size()) + suffix;
    }
    used.append(label);
    return label;
}

QString xlsxNumberFormat(const CellFormat &f)
{
    if (f.numType == NumText)
        return QStringLiteral("@");
    if (f.numType != NumNumber && f.numType != NumCurrency && f.numType != NumPercent)
        return {};
    QString fmt = f.separator == SeparatorOn ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (f.decimals > 0)
        fmt += u'.' + QString(f.decimals, u'0');
    if (f.numType == NumPercent)
        fmt += u'%';
    else if (f.numType == NumCurrency)
        fmt.prepend(QStringLiteral("\"¥\""));
    return (f.decimals < 0 && f.separator != SeparatorOn && f.numType == NumNumber) ? QString() : fmt;
}

// Paper codes the sheet's print settings use are the ones Excel uses; anything the printing does
// not know prints on A4, and goes out as A4.
uint8_t xlsxPaper(int paper)
{
    switch (paper) {
    case 1: case 5: case 8: case 9: case 11: case 12: case 13: case 66: return uint8_t(paper);
    default: return 9;
    }
}

// Header and footer text: "&P" and "&N" are page number and count in both; any other "&" is
// doubled, so that Excel does not read it as a code. Centred, as the printing draws it.
QByteArray xlsxHeaderFooter(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'&' && i + 1 < text.size() && (text[i + 1] == u'P' || text[i + 1] == u'N')) {
            out += ch;
            out += text[++i];
        } else if (ch == u'&') {
            out += QStringLiteral("&&");
        } else {
            out += ch;
        }
    }
    // Excel refuses headers beyond 255 characters.
    return (QStringLiteral("&C") + out).left(255).toUtf8();
}

QString quotedSheet(const QString &name)
{
    return u'\'' + QString(name).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString absoluteRef(int col, int row)
{
    char buf[32];
    lxw_rowcol_to_cell_abs(buf, lxw_row_t(row - 1), lxw_col_t(col - 1), 1, 1);
    return QString::fromLatin1(buf);
}

QString rangeRef(const QString &sheetName, const CellRange &r)
{
    QString ref = quotedSheet(sheetName) + u'!' + absoluteRef(r.col1, r.row1);
    if (!r.isSingleCell())
        ref += u':' + absoluteRef(r.col2, r.row2);
    return ref;
}

// Excel's inline list holds at most 255 characters, separated by commas, with no way to quote
// a comma inside an item.
bool fitsInlineList(const QStringList &items)
{
    int length = 0;
    for (const QString &item : items) {
        if (item.contains(u',') || item.contains(u'"'))
            return false;
        length += int(item.size()) + 1;
    }
    return length - 1 <= 255;
}

} // namespace

bool isExcelDefinedName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255)
        return false;
    const QChar first = name.front();
    if (!first.isLetter() && first != u'_' && first != u'\\')
        return false;
    for (QChar ch : name) {
        if (!ch.isLetterOrNumber() && ch != u'_' && ch != u'.' && ch != u'\\')
            return false;
    }
    // Names that read as addresses: A1 style up to XFD1048576, and the R1C1 forms.
    static const QRegularExpression a1(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]+)$"));
    if (const QRegularExpressionMatch m = a1.match(name); m.hasMatch()) {
        int col = 0;
        for (QChar ch : m.captured(1))
            col = col * 26 + (ch.toUpper().unicode() - u'A' + 1);
        bool ok = false;
        const qlonglong row = m.captured(2).toLongLong(&ok);
        if (col <= MaxCols && ok && row >= 1 && row <= MaxRows)
            return false;
    }
    static const QRegularExpression r1c1(QStringLiteral("^([Rr][0-9]*)?([Cc][0-9]*)?$"));
    if (r1c1.match(name).hasMatch())
        return false;
    return true;
}

namespace {

// Builds the file; the caller moves it into place.
class XlsxWriter
{
public:
    XlsxWriter(const Workbook &book, lxw_workbook *xl, XlsxExportReport &report)
        : book_(book), d_(book.data()), xl_(xl), report_(report),
          byStyle_(size_t(d_.styles.size()), nullptr), styleDone_(size_t(d_.styles.size()), false)
    {
    }

    void write()
    {
        QStringList used;
        for (int si = 0; si < d_.sheets.size(); ++si)
            sheetNames_ << xlsxSheetName(d_.sheets[si].label, si, used);
        listSheetName_ = xlsxSheetName(QStringLiteral("下拉列表"), int(d_.sheets.size()), used);
        for (int si = 0; si < d_.sheets.size(); ++si) {
            lxw_worksheet *ws = workbook_add_worksheet(xl_, utf8(sheetNames_[si]).constData());
            if (!ws)
                ws = workbook_add_worksheet(xl_, nullptr);
            if (!ws)
                break;
            writeSheet(si, ws);
        }
        writeLists();
        writeNames();
    }

private:
    static QByteArray utf8(const QString &t) { return t.left(XlsxMaxText).toUtf8(); }

    // One Excel format per distinct cell format, found by the style index the cell carries and,
    // for a style not seen yet, by a hash of the format's fields.
    lxw_format *formatOfStyle(int style)
    {
        if (style < 0 || size_t(style) >= byStyle_.size())
            return formatFor(book_.style(style));
        if (!styleDone_[size_t(style)]) {
            byStyle_[size_t(style)] = formatFor(d_.styles[style]);
            styleDone_[size_t(style)] = true;
        }
        return byStyle_[size_t(style)];
    }

    lxw_format *formatFor(const CellFormat &f)
    {
        if (f == CellFormat())
            return nullptr;
        if (lxw_format *known = formats_.value(f))
            return known;
        lxw_format *x = workbook_add_format(xl_);
        if (f.font >= 0 && f.font < d_.fonts.size())
            format_set_font_name(x, d_.fonts[f.font].toUtf8().constData());
        if (f.fontSize > 0)
            format_set_font_size(x, f.fontSize);
        if (f.fontStyle & FontBold)
            format_set_bold(x);
        if (f.fontStyle & FontItalic)
            format_set_italic(x);
        if (f.fontStyle & FontUnderline)
            format_set_underline(x, LXW_UNDERLINE_SINGLE);
        if (f.textColor >= 0)
            format_set_font_color(x, xlsxColor(d_, f.textColor, LXW_COLOR_BLACK));
        if (f.backColor >= 0) {
            format_set_pattern(x, LXW_PATTERN_SOLID);
            format_set_bg_color(x, xlsxColor(d_, f.backColor, LXW_COLOR_WHITE));
        }
        if (f.align & AlignLeft)
            format_set_align(x, LXW_ALIGN_LEFT);
        else if (f.align & AlignHCenter)
            format_set_align(x, LXW_ALIGN_CENTER);
        else if (f.align & AlignRight)
            format_set_align(x, LXW_ALIGN_RIGHT);
        if (f.align & AlignTop)
            format_set_align(x, LXW_ALIGN_VERTICAL_TOP);
        else if (f.align & AlignVCenter)
            format_set_align(x, LXW_ALIGN_VERTICAL_CENTER);
        else if (f.align & AlignBottom)
            format_set_align(x, LXW_ALIGN_VERTICAL_BOTTOM);
        if (f.textStyle == TextWrap)
            format_set_text_wrap(x);
        // Excel locks every cell by default; a cell made editable goes out unlocked.
        if (f.inputMode == InputEditable)
            format_set_unlocked(x);
        const QString num = xlsxNumberFormat(f);
        if (!num.isEmpty())
            format_set_num_format(x, num.toUtf8().constData());
        auto side = [&](int s, void (*setLine)(lxw_format *, uint8_t), void (*setColor)(lxw_format *, lxw_color_t)) {
            if (f.border[s] <= LineNone)
                return;
            setLine(x, xlsxLine(f.border[s]));
            if (f.borderColor[s] >= 0)
                setColor(x, xlsxColor(d_, f.borderColor[s], LXW_COLOR_BLACK));
        };
        side(SideLeft, format_set_left, format_set_left_color);
        side(SideTop, format_set_top, format_set_top_color);
        side(SideRight, format_set_right, format_set_right_color);
        side(SideBottom, format_set_bottom, format_set_bottom_color);
        const bool down = f.border[SideDiagDown] > LineNone, up = f.border[SideDiagUp] > LineNone;
        if (down || up) {
            format_set_diag_type(x, down && up ? LXW_DIAGONAL_BORDER_UP_DOWN
                                               : down ? LXW_DIAGONAL_BORDER_DOWN : LXW_DIAGONAL_BORDER_UP);
            const int s = down ? SideDiagDown : SideDiagUp;
            format_set_diag_border(x, xlsxLine(f.border[s]));
            if (f.borderColor[s] >= 0)
                format_set_diag_color(x, xlsxColor(d_, f.borderColor[s], LXW_COLOR_BLACK));
        }
        formats_.insert(f, x);
        return x;
    }

    void writeSheet(int si, lxw_worksheet *ws)
    {
        const Sheet &s = d_.sheets[si];
        if (!s.showGrid)
            worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
        worksheet_set_zoom(ws, uint16_t(std::clamp(qRound(s.zoom * 100), 10, 400)));
        // Outline groups travel as Excel's outline levels; a collapsed group's lines are
        // hidden and the line after it carries the collapsed mark, where Excel puts its button.
        const HiddenLines hiddenCols(s, false), hiddenRows(s, true);
        auto outline = [](const QVector<OutlineGroup> &groups, int line, lxw_row_col_options &opt) {
            int level = 0;
            for (const OutlineGroup &g : groups) {
                level += g.first <= line && line <= g.last;
                opt.collapsed |= g.collapsed && g.last + 1 == line;
            }
            opt.level = uint8_t(std::min(level, MaxOutlineLevel));
        };
        for (int c = 1; c < s.cols; ++c) {
            lxw_row_col_options opt{};
            opt.hidden = hiddenCols.contains(c) ? 1 : 0;
            outline(s.colGroups, c, opt);
            worksheet_set_column_pixels_opt(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), uint32_t(s.colWidth(c)), nullptr, &opt);
        }
        QSet<int> sizedRows(s.rowHeights.keyBegin(), s.rowHeights.keyEnd());
        sizedRows.unite(s.hiddenRows);
        for (const OutlineGroup &g : s.rowGroups) {
            for (int r = g.first; r <= g.last + 1; ++r)
                sizedRows.insert(r);
        }
        for (int r : std::as_const(sizedRows)) {
            if (r < 1 || r >= s.rows)
                continue;
            lxw_row_col_options opt{};
            opt.hidden = hiddenRows.contains(r) ? 1 : 0;
            outline(s.rowGroups, r, opt);
            worksheet_set_row_pixels_opt(ws, lxw_row_t(r - 1), uint32_t(s.rowHeight(r)), nullptr, &opt);
        }
        for (const CellRange &m : s.merges) {
            if (m.isSingleCell())
                continue;
            const CellSlot *top = s.cells.find(m.col1, m.row1);
            worksheet_merge_range(ws, lxw_row_t(m.row1 - 1), lxw_col_t(m.col1 - 1), lxw_row_t(m.row2 - 1),
                                  lxw_col_t(m.col2 - 1), "", top ? formatOfStyle(top->style) : nullptr);
        }
        for (const CellStore::Row entry : s.cells.rows()) {
            for (const CellSlot &slot : entry.cells) {
                if (book_.isValidCell(slot.col, entry.row, si))
                    writeCell(si, ws, s.cells, slot, entry.row);
            }
        }
        writePictures(s, ws);
        writePageSetup(si, ws);
    }

    void writeCell(int si, lxw_worksheet *ws, const CellStore &store, const CellSlot &slot, int row)
    {
        const int col = slot.col;
        const CellExtras &x = store.extras(slot);
        const CellFormat &format = book_.style(slot.style);
        lxw_format *fmt = formatOfStyle(slot.style);
        const lxw_row_t r = lxw_row_t(row - 1);
        const lxw_col_t cc = lxw_col_t(col - 1);
        writeValue(si, ws, r, cc, col, row, store.text(slot), x.formula, slot.number(), format, fmt);
        if (!store.hasExtras(slot))
            return;
        if (!x.tip.isEmpty())
            worksheet_write_comment(ws, r, cc, utf8(x.tip).constData());
        if (x.kind == KindDropDown && !x.dropItems.isEmpty())
            writeDropDown(ws, r, cc, x.dropItems, x.dropStyle);
    }

    void writeValue(int si, lxw_worksheet *ws, lxw_row_t r, lxw_col_t cc, int col, int row, const QString &text,
                    const QString &formulaText, std::optional<double> number, const CellFormat &format, lxw_format *fmt)
    {
        // A formula goes out as Excel's formula with its computed value, so a reader shows the
        // value and a spreadsheet recomputes it; one Excel cannot read goes out as its value.
        if (!formulaText.isEmpty()) {
            const QString excel = formula::excelFormula(formulaText, si, col, row, book_.formulas(), &sheetNames_);
            if (!excel.isEmpty()) {
                const formula::Value v = book_.formulas().engine().value(si, col, row);
                const QByteArray formula = utf8(QLatin1Char('=') + excel);
                if (v.type == formula::Value::Number || v.type == formula::Value::Bool)
                    worksheet_write_formula_num(ws, r, cc, formula.constData(), fmt, v.number);
                else
                    worksheet_write_formula_str(ws, r, cc, formula.constData(), fmt, utf8(v.display()).constData());
                return;
            }
        }
        bool numeric = false;
        double value = 0;
        if (formulaText.isEmpty() && number) {
            numeric = true;
            value = *number;
        } else if (!formulaText.isEmpty() && format.numType != NumText) {
            value = text.trimmed().toDouble(&numeric);
        }
        const QString shown = formulaText.isEmpty() && !number ? text : book_.displayText(col, row, si);
        if (numeric && std::isfinite(value) && format.numType != NumDate && format.numType != NumTime)
            worksheet_write_number(ws, r, cc, value, fmt);
        else if (!shown.isEmpty())
            worksheet_write_string(ws, r, cc, utf8(shown).constData(), fmt);
        else if (fmt)
            worksheet_write_blank(ws, r, cc, fmt);
    }

    // A drop-down cell becomes a list validation; a list that Excel cannot hold inline goes to
    // a hidden sheet and is referred to from there. A drop-down that takes typed text keeps
    // taking it.
    void writeDropDown(lxw_worksheet *ws, lxw_row_t r, lxw_col_t c, const QStringList &items, int style)
    {
        lxw_data_validation v{};
        v.ignore_blank = LXW_VALIDATION_ON;
        v.show_error = style == DropEditable ? LXW_VALIDATION_OFF : LXW_VALIDATION_ON;
        QByteArray formula;
        std::vector<QByteArray> texts;
        std::vector<const char *> list;
        if (fitsInlineList(items)) {
            v.validate = LXW_VALIDATION_TYPE_LIST;
            for (const QString &item : items)
                texts.push_back(item.toUtf8());
            for (const QByteArray &t : texts)
                list.push_back(t.constData());
            list.push_back(nullptr);
            v.value_list = const_cast<char **>(list.data());
        } else {
            const int listColumn = int(lists_.size());
            lists_.append(items);
            const CellRange range(listColumn + 1, 1, listColumn + 1, int(items.size()));
            formula = (u'=' + rangeRef(listSheetName_, range)).toUtf8();
            v.validate = LXW_VALIDATION_TYPE_LIST_FORMULA;
            v.value_formula = formula.data();
        }
        worksheet_data_validation_cell(ws, r, c, &v);
    }

    void writeLists()
    {
        if (lists_.isEmpty())
            return;
        lxw_worksheet *ws = workbook_add_worksheet(xl_, utf8(listSheetName_).constData());
        if (!ws)
            return;
        for (int c = 0; c < lists_.size() && c < MaxCols; ++c) {
            const QStringList &items = lists_[c];
            for (int r = 0; r < items.size() && r < MaxRows - 1; ++r)
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), utf8(items[r]).constData(), nullptr);
        }
        worksheet_hide(ws);
    }

    // A picture of the image list as PNG bytes kept until the file is closed; null when the
    // index or the picture is bad.
    const QByteArray *keptPng(int image, QImage *decoded = nullptr)
    {
        if (image < 0 || image >= d_.images.size())
            return nullptr;
        const QImage img = QImage::fromData(d_.images[image]);
        if (img.isNull())
            return nullptr;
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        pictures_.push_back(png);
        if (decoded)
            *decoded = img;
        return &pictures_.back();
    }

    void writePictures(const Sheet &s, lxw_worksheet *ws)
    {
        // The sheet's background picture, tiled behind the cells as Excel shows one.
        if (const QByteArray *back = keptPng(s.backImage))
            worksheet_set_background_buffer(ws, reinterpret_cast<const unsigned char *>(back->constData()), size_t(back->size()));
        for (const FloatImage &p : s.floatImages) {
            QImage img;
            const QByteArray *png = keptPng(p.image, &img);
            if (!png)
                continue;
            lxw_image_options opt{};
            opt.x_offset = p.dx;
            opt.y_offset = p.dy;
            opt.x_scale = p.width > 0 ? double(p.width) / img.width() : 1.0;
            opt.y_scale = p.height > 0 ? double(p.height) / img.height() : 1.0;
            worksheet_insert_image_buffer_opt(ws, lxw_row_t(p.row - 1), lxw_col_t(p.col - 1),
                                              reinterpret_cast<const unsigned char *>(png->constData()),
                                              size_t(png->size()), &opt);
        }
    }

    // Paper, orientation, margins, scaling, centring, header and footer, page breaks and the
    // print area, as the sheet prints here.
    void writePageSetup(int si, lxw_worksheet *ws)
    {
        const Sheet &s = d_.sheets[si];
        const PrintSettings &p = s.print;
        worksheet_set_paper(ws, xlsxPaper(p.paper));
        if (p.orientation == 1)
            worksheet_set_landscape(ws);
        else
            worksheet_set_portrait(ws);
        auto inches = [](int mm) { return std::clamp(mm, 0, 200) / 25.4; };
        worksheet_set_margins(ws, inches(p.marginLeft), inches(p.marginRight), inches(p.marginTop),
                              inches(p.marginBottom));
        if (p.fitWidth > 0 || p.fitHeight > 0)
            worksheet_fit_to_pages(ws, uint16_t(std::clamp(p.fitWidth, 0, 32767)), uint16_t(std::clamp(p.fitHeight, 0, 32767)));
        else
            worksheet_set_print_scale(ws, uint16_t(std::clamp(p.scalePercent > 0 ? p.scalePercent : 100, 10, 400)));
        if (p.hcenter)
            worksheet_center_horizontally(ws);
        if (p.vcenter)
            worksheet_center_vertically(ws);
        if (!p.header.isEmpty())
            worksheet_set_header(ws, xlsxHeaderFooter(p.header).constData());
        if (!p.footer.isEmpty())
            worksheet_set_footer(ws, xlsxHeaderFooter(p.footer).constData());
        auto breaks = [](const QSet<int> &set, int count, int limit) {
            // A break at line i starts a new page there: Excel's break after line i - 1.
            std::vector<uint32_t> out;
            for (int i : set) {
                if (i > 1 && i < count)
                    out.push_back(uint32_t(i - 1));
            }
            std::sort(out.begin(), out.end());
            if (out.size() > size_t(limit))
                out.resize(size_t(limit));
            out.push_back(0);
            return out;
        };
        if (!s.rowBreaks.isEmpty()) {
            std::vector<uint32_t> rows = breaks(s.rowBreaks, s.rows, 1023);
            std::vector<lxw_row_t> list(rows.begin(), rows.end());
            worksheet_set_h_pagebreaks(ws, list.data());
        }
        if (!s.colBreaks.isEmpty()) {
            std::vector<uint32_t> cols = breaks(s.colBreaks, s.cols, 1023);
            std::vector<lxw_col_t> list(cols.begin(), cols.end());
            worksheet_set_v_pagebreaks(ws, list.data());
        }
        if (!s.cells.isEmpty() || !s.merges.isEmpty() || !s.floatImages.isEmpty()) {
            const CellRange area = printArea(book_, si);
            if (area.isValid())
                worksheet_print_area(ws, lxw_row_t(area.row1 - 1), lxw_col_t(area.col1 - 1), lxw_row_t(area.row2 - 1),
                                     lxw_col_t(area.col2 - 1));
        }
    }

    void writeNames()
    {
        for (const DefinedName &n : d_.names) {
            const CellRange r = n.range.normalized();
            const bool fits = isExcelDefinedName(n.name) && n.sheet >= 0 && n.sheet < sheetNames_.size()
                && book_.isValidCell(r.col1, r.row1, n.sheet) && book_.isValidCell(r.col2, r.row2, n.sheet);
            const QByteArray formula = fits ? (u'=' + rangeRef(sheetNames_[n.sheet], r)).toUtf8() : QByteArray();
            if (fits && workbook_define_name(xl_, n.name.toUtf8().constData(), formula.constData()) == LXW_NO_ERROR)
                ++report_.namesWritten;
            else
                report_.namesLeftOut << n.name;
        }
    }

    const Workbook &book_;
    const WorkbookData &d_;
    lxw_workbook *xl_;
    XlsxExportReport &report_;
    QHash<CellFormat, lxw_format *> formats_;
    std::vector<lxw_format *> byStyle_;
    std::vector<bool> styleDone_;
    QStringList sheetNames_;
    QString listSheetName_;
    QList<QStringList> lists_;           // drop-down lists too long for Excel's inline form
    std::list<QByteArray> pictures_;     // must outlive workbook_close
};

} // namespace

bool exportXlsx(const Workbook &book, const QString &fileName, XlsxExportReport *report)
{
    XlsxExportReport local;
    XlsxExportReport &out = report ? *report : local;
    out = XlsxExportReport();
    if (fileName.isEmpty()) {
        out.error = QStringLiteral("文件名为空。");
        return false;
    }
    // Written aside and copied into place, so a failure never leaves half a file under the name.
    QTemporaryDir temp;
    if (!temp.isValid()) {
        out.error = QStringLiteral("无法创建临时文件夹。");
        return false;
    }
    const QString staged = temp.filePath(QStringLiteral("export.xlsx"));
    const QByteArray path = QFile::encodeName(staged);
    lxw_workbook_options options{};
    const QByteArray tmpdir = QFile::encodeName(temp.path());
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    lxw_workbook *xl = workbook_new_opt(path.constData(), &options);
    if (!xl) {
        out.error = QStringLiteral("无法创建Excel文件。");
        return false;
    }
    XlsxWriter(book, xl, out).write();
    const lxw_error closed = workbook_close(xl);
    if (closed != LXW_NO_ERROR) {
        out.error = QString::fromUtf8(lxw_strerror(closed));
        return false;
    }
    QString error;
    if (!AtomicFile::copy(staged, fileName, &error)) {
        out.error = error;
        return false;
    }
    return true;
}

} // namespace cellctrl
