#include "XlsxExport.h"

#include "FormulaRewrite.h"
#include "WorkbookFormulas.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QImage>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <list>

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

} // namespace

bool exportXlsx(const Workbook &book, const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(fileName);
    lxw_workbook *xl = workbook_new(path.constData());
    if (!xl)
        return false;
    const WorkbookData &d = book.data();

    // Formats are made once per distinct cell format and owned by the file.
    QHash<QByteArray, lxw_format *> formats;
    auto formatFor = [&](const CellFormat &f) -> lxw_format * {
        if (f == CellFormat())
            return nullptr;
        QByteArray key;
        {
            QDataStream s(&key, QIODevice::WriteOnly);
            s << f.font << f.fontSize << f.fontStyle << f.textColor << f.backColor << f.align << f.textStyle
              << f.numType << f.decimals << f.separator;
            for (int i = 0; i < BorderSideCount; ++i)
                s << f.border[i] << f.borderColor[i];
        }
        if (lxw_format *known = formats.value(key))
            return known;
        lxw_format *x = workbook_add_format(xl);
        if (f.font >= 0 && f.font < d.fonts.size())
            format_set_font_name(x, d.fonts[f.font].toUtf8().constData());
        if (f.fontSize > 0)
            format_set_font_size(x, f.fontSize);
        if (f.fontStyle & FontBold)
            format_set_bold(x);
        if (f.fontStyle & FontItalic)
            format_set_italic(x);
        if (f.fontStyle & FontUnderline)
            format_set_underline(x, LXW_UNDERLINE_SINGLE);
        if (f.textColor >= 0)
            format_set_font_color(x, xlsxColor(d, f.textColor, LXW_COLOR_BLACK));
        if (f.backColor >= 0) {
            format_set_pattern(x, LXW_PATTERN_SOLID);
            format_set_bg_color(x, xlsxColor(d, f.backColor, LXW_COLOR_WHITE));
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
        const QString num = xlsxNumberFormat(f);
        if (!num.isEmpty())
            format_set_num_format(x, num.toUtf8().constData());
        auto side = [&](int s, void (*setLine)(lxw_format *, uint8_t), void (*setColor)(lxw_format *, lxw_color_t)) {
            if (f.border[s] <= LineNone)
                return;
            setLine(x, xlsxLine(f.border[s]));
            if (f.borderColor[s] >= 0)
                setColor(x, xlsxColor(d, f.borderColor[s], LXW_COLOR_BLACK));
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
                format_set_diag_color(x, xlsxColor(d, f.borderColor[s], LXW_COLOR_BLACK));
        }
        formats.insert(key, x);
        return x;
    };
    // The format's text limit; longer cell texts are cut rather than dropping the whole file.
    auto utf8 = [](const QString &t) { return t.left(XlsxMaxText).toUtf8(); };

    std::list<QByteArray> pictures;    // must outlive workbook_close
    QStringList usedNames, sheetNames;
    for (int si = 0; si < d.sheets.size(); ++si)
        sheetNames << xlsxSheetName(d.sheets[si].label, si, usedNames);
    for (int si = 0; si < d.sheets.size(); ++si) {
        const Sheet &s = d.sheets[si];
        lxw_worksheet *ws = workbook_add_worksheet(xl, utf8(sheetNames[si]).constData());
        if (!ws)
            ws = workbook_add_worksheet(xl, nullptr);
        if (!ws)
            break;
        if (!s.showGrid)
            worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
        worksheet_set_zoom(ws, uint16_t(std::clamp(qRound(s.zoom * 100), 10, 400)));
        for (int c = 1; c < s.cols; ++c) {
            lxw_row_col_options opt{};
            opt.hidden = s.hiddenCols.contains(c) ? 1 : 0;
            worksheet_set_column_pixels_opt(ws, lxw_col_t(c - 1), lxw_col_t(c - 1), uint32_t(s.colWidth(c)), nullptr, &opt);
        }
        QSet<int> sizedRows(s.rowHeights.keyBegin(), s.rowHeights.keyEnd());
        sizedRows.unite(s.hiddenRows);
        for (int r : std::as_const(sizedRows)) {
            if (r < 1 || r >= s.rows)
                continue;
            lxw_row_col_options opt{};
            opt.hidden = s.hiddenRows.contains(r) ? 1 : 0;
            worksheet_set_row_pixels_opt(ws, lxw_row_t(r - 1), uint32_t(s.rowHeight(r)), nullptr, &opt);
        }
        for (const CellRange &m : s.merges) {
            if (m.isSingleCell())
                continue;
            const Cell top = book.cell(m.col1, m.row1, si);
            worksheet_merge_range(ws, lxw_row_t(m.row1 - 1), lxw_col_t(m.col1 - 1), lxw_row_t(m.row2 - 1),
                                  lxw_col_t(m.col2 - 1), "", formatFor(top.format));
        }
        for (const CellStore::Row entry : s.cells.rows()) {
            for (const CellSlot &slot : entry.cells) {
                const int col = slot.col, row = entry.row;
                if (!book.isValidCell(col, row, si))
                    continue;
                const Cell c = book.cell(col, row, si);
                lxw_format *fmt = formatFor(c.format);
                const lxw_row_t r = lxw_row_t(row - 1);
                const lxw_col_t cc = lxw_col_t(col - 1);
                // A formula goes out as Excel's formula with its computed value, so a reader
                // shows the value and a spreadsheet recomputes it; one Excel cannot read goes
                // out as its value.
                if (!c.formula.isEmpty()) {
                    const QString excel = formula::excelFormula(c.formula, si, col, row, book.formulas(), &sheetNames);
                    if (!excel.isEmpty()) {
                        const formula::Value v = book.formulas().engine().value(si, col, row);
                        const QByteArray text = utf8(QLatin1Char('=') + excel);
                        if (v.type == formula::Value::Number || v.type == formula::Value::Bool)
                            worksheet_write_formula_num(ws, r, cc, text.constData(), fmt, v.number);
                        else
                            worksheet_write_formula_str(ws, r, cc, text.constData(), fmt, utf8(v.display()).constData());
                        continue;
                    }
                }
                bool numeric = false;
                double value = 0;
                if (c.formula.isEmpty() && c.number) {
                    numeric = true;
                    value = *c.number;
                } else if (!c.formula.isEmpty() && c.format.numType != NumText) {
                    value = c.text.trimmed().toDouble(&numeric);
                }
                const QString shown = c.formula.isEmpty() && !c.number ? c.text : book.displayText(col, row, si);
                if (numeric && std::isfinite(value) && c.format.numType != NumDate && c.format.numType != NumTime)
                    worksheet_write_number(ws, r, cc, value, fmt);
                else if (!shown.isEmpty())
                    worksheet_write_string(ws, r, cc, utf8(shown).constData(), fmt);
                else if (fmt)
                    worksheet_write_blank(ws, r, cc, fmt);
            }
        }
        for (const FloatImage &p : s.floatImages) {
            if (p.image < 0 || p.image >= d.images.size())
                continue;
            const QImage img = QImage::fromData(d.images[p.image]);
            if (img.isNull())
                continue;
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            pictures.push_back(png);
            lxw_image_options opt{};
            opt.x_offset = p.dx;
            opt.y_offset = p.dy;
            opt.x_scale = p.width > 0 ? double(p.width) / img.width() : 1.0;
            opt.y_scale = p.height > 0 ? double(p.height) / img.height() : 1.0;
            worksheet_insert_image_buffer_opt(ws, lxw_row_t(p.row - 1), lxw_col_t(p.col - 1),
                                              reinterpret_cast<const unsigned char *>(pictures.back().constData()),
                                              size_t(pictures.back().size()), &opt);
        }
    }
    return workbook_close(xl) == LXW_NO_ERROR;
}

} // namespace cellctrl
