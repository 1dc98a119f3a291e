#include "XlsxExport.h"

#include "AtomicFile.h"
#include "CellExportHtml.h"
#include "CellPrinting.h"
#include "FormulaEval.h"
#include "FormulaRewrite.h"
#include "SheetOutline.h"
#include "SheetPainter.h"
#include "WorkbookFormulas.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>

namespace cellctrl {

namespace {

// Limits of the format and of the writer library, each in the unit it is counted in. The
// library copies some texts into fixed buffers: past their size it cuts bytes in the middle of a
// character or writes past the buffer, so those are measured in UTF-8 bytes before each call.
constexpr int XlsxMaxText = 32767;       // UTF-16 units of a cell text or a comment
constexpr int XlsxMaxListBytes = 255;    // UTF-8 bytes of an inline drop-down list, commas included
constexpr int XlsxMaxNameBytes = 127;    // UTF-8 bytes of a defined name, and of its reference
constexpr int XlsxMaxFieldBytes = 127;   // UTF-8 bytes of a font name or a number format
constexpr int XlsxMaxFontName = 31;      // characters of a font name Excel reads
constexpr int XlsxMaxHeader = 255;       // UTF-16 units of a header or footer, codes included
constexpr int XlsxMaxFormula = 8192;     // UTF-16 units of a formula
constexpr int XlsxMaxUrlBytes = 2079;    // UTF-8 bytes of a link address, the writer's escapes included
constexpr double XlsxFirstDate = 61;     // 1900-03-01: from here on the date numbers agree with Excel's
constexpr double XlsxLastDate = 2958466; // 10000-01-01: Excel shows no date from here on
constexpr int ExcelGeneralWidth = 11;    // characters Excel's General shows of a number, its sign aside
// A text colour of no palette entry: the colour the sheet draws links in.
constexpr int LinkColor = -2;
constexpr lxw_color_t LinkRgb = 0x0033CC;

// At most `units` UTF-16 units of `text`, never half a character.
QString wholeLeft(const QString &text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    if (units > 0 && text[units - 1].isHighSurrogate())
        --units;
    return text.left(units);
}

bool fitsBytes(const QString &text, int bytes)
{
    return text.size() <= bytes && text.toUtf8().size() <= bytes;
}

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
    label = wholeLeft(label, LXW_SHEETNAME_MAX);
    while (label.endsWith(u'\''))
        label.chop(1);
    if (label.trimmed().isEmpty())
        label = QStringLiteral("Sheet%1").arg(index + 1);
    const QString base = label;
    for (int n = 2; used.contains(label, Qt::CaseInsensitive); ++n) {
        const QString suffix = QStringLiteral("(%1)").arg(n);
        label = wholeLeft(base, LXW_SHEETNAME_MAX - suffix.size()) + suffix;
    }
    used.append(label);
    return label;
}

// Excel's codes for the date and time styles, showing what the cells show here: the stamps'
// numbered forms, Chinese numerals through [DBNum1], English month names and AM/PM through the
// English locale, 上午/下午 and weekday names through the Chinese one.
QString dateStyleFormat(int style)
{
    switch (style) {
    case 2: return QStringLiteral("yyyy-mm-dd hh:mm:ss");
    case 3: return QStringLiteral("[$-409]yyyy-m-d h:mm AM/PM");
    case 4: return QStringLiteral("yyyy-m-d h:mm");
    case 5: return QStringLiteral("yy-m-d");
    case 6: return QStringLiteral("m-d-yy");
    case 7: return QStringLiteral("mm-dd-yy");
    case 8: return QStringLiteral("m-d");
    case 9: return QStringLiteral("[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"");
    case 10: return QStringLiteral("[DBNum1][$-804]yyyy\"年\"m\"月\"");
    case 11: return QStringLiteral("[DBNum1][$-804]m\"月\"d\"日\"");
    case 12: return QStringLiteral("yyyy\"年\"m\"月\"d\"日\"");
    case 13: return QStringLiteral("yyyy\"年\"m\"月\"");
    case 14: return QStringLiteral("m\"月\"d\"日\"");
    case 15: return QStringLiteral("[$-804]aaaa");
    case 16: return QStringLiteral("[$-804]aaa");
    case 17: return QStringLiteral("[$-409]d-mmm");
    case 18: return QStringLiteral("[$-409]d-mmm-yy");
    case 19: return QStringLiteral("[$-409]dd-mmm-yy");
    case 20: return QStringLiteral("[$-409]mmm-yy");
    case 21: return QStringLiteral("[$-409]mmmm-yy");
    case 22: return QStringLiteral("yyyy-mm-dd");
    case 23: return QStringLiteral("yyyy/m/d");
    case 24: return QStringLiteral("yyyy/mm/dd");
    case 25: return QStringLiteral("yyyy\"年\"mm\"月\"dd\"日\"");
    default: return QStringLiteral("yyyy-m-d");
    }
}

QString timeStyleFormat(int style)
{
    switch (style) {
    case 2: return QStringLiteral("[$-409]h:mm AM/PM");
    case 3: return QStringLiteral("h:mm:ss");
    case 4: return QStringLiteral("[$-409]h:mm:ss AM/PM");
    case 5: return QStringLiteral("h\"时\"mm\"分\"");
    case 6: return QStringLiteral("h\"时\"mm\"分\"ss\"秒\"");
    case 7: return QStringLiteral("[$-804]AM/PMh\"时\"mm\"分\"");
    case 8: return QStringLiteral("[$-804]AM/PMh\"时\"mm\"分\"ss\"秒\"");
    case 9: return QStringLiteral("[DBNum1][$-804]h\"时\"m\"分\"");
    case 10: return QStringLiteral("[DBNum1][$-804]AM/PMh\"时\"m\"分\"");
    default: return QStringLiteral("h:mm");
    }
}

// The number format that shows a number as the cell shows it here (see formatNumber); empty for
// Excel's General.
QString xlsxNumberFormat(const CellFormat &f)
{
    const QString decimals = f.decimals > 0 ? u'.' + QString(f.decimals, u'0') : QString();
    switch (f.numType) {
    case NumText:
        return QStringLiteral("@");
    case NumDate:
        return dateStyleFormat(f.dateStyle);
    case NumTime:
        return timeStyleFormat(f.timeStyle);
    case NumPercent:
        return u'0' + decimals + u'%';
    case NumScientific:
        return u'0' + (f.decimals < 0 ? QStringLiteral(".00") : decimals) + QStringLiteral("E+00");
    case NumNumber:
    case NumCurrency: {
        QString fmt = (f.separator == SeparatorOn ? QStringLiteral("#,##0") : QStringLiteral("0"))
            + (f.decimals < 0 ? QStringLiteral(".00") : decimals);
        if (f.numType == NumCurrency)   // the sign after the symbol, as the cell shows it
            fmt = QStringLiteral("\"\uFFE5\"%1;\"\uFFE5\"-%1").arg(fmt);
        return fmt;
    }
    default:
        return f.decimals >= 0 ? u'0' + decimals : QString();
    }
}

// The kinds whose format the cell applies to typed digits as well as to stored numbers.
bool formatsTypedDigits(int numType)
{
    return numType == NumNumber || numType == NumCurrency || numType == NumPercent || numType == NumScientific
        || numType == NumDate || numType == NumTime;
}

// The format that shows a typed date as it was typed: its separators and its leading zeros.
QString typedDateFormat(const QString &t)
{
    static const QRegularExpression dashed(QStringLiteral("^\\d{4}([-/.])(\\d{1,2})([-/.])(\\d{1,2})$"));
    static const QRegularExpression chinese(QStringLiteral("^\\d{4}年(\\d{1,2})月(\\d{1,2})日$"));
    const auto code = [](const QString &digits, QChar c) { return QString(digits.size(), c); };
    if (const QRegularExpressionMatch m = dashed.match(t); m.hasMatch())
        return QStringLiteral("yyyy\"%1\"%2\"%3\"%4").arg(m.captured(1), code(m.captured(2), u'm'), m.captured(3),
                                                            code(m.captured(4), u'd'));
    if (const QRegularExpressionMatch m = chinese.match(t); m.hasMatch())
        return QStringLiteral("yyyy\"年\"%1\"月\"%2\"日\"").arg(code(m.captured(1), u'm'), code(m.captured(2), u'd'));
    return QStringLiteral("yyyy-m-d");
}

// The format that shows a typed number as it was typed: its decimals and its thousands
// separators; General for plain whole numbers General shows whole (Excel turns twelve digits and
// more into 1.23457E+11), "0" for longer ones.
QString typedNumberFormat(QStringView t)
{
    static const QRegularExpression plain(QStringLiteral("^[-+]?(\\d*(?:,\\d{3})*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = plain.match(t);
    if (!m.hasMatch())
        return QStringLiteral("General");
    const bool grouped = m.capturedView(1).contains(u',');
    const qsizetype decimals = m.capturedView(2).size();
    if (!grouped && decimals == 0)
        return m.capturedView(1).size() <= ExcelGeneralWidth ? QStringLiteral("General") : QStringLiteral("0");
    QString fmt = grouped ? QStringLiteral("#,##0") : m.capturedView(1).isEmpty() ? QStringLiteral("#") : QStringLiteral("0");
    if (decimals > 0)
        fmt += u'.' + QString(decimals, u'0');
    return fmt;
}

// The mantissa digits (one whole digit, `decimals` more) and the exponent a spreadsheet shows of
// v in scientific notation.
std::pair<QString, int> excelMantissa(double v, int decimals)
{
    if (v == 0)
        return {decimals > 0 ? QStringLiteral("0.") + QString(decimals, u'0') : QStringLiteral("0"), 0};
    const QByteArray e = QByteArray::number(std::abs(v), 'e', KeptDigits - 1);
    const int exponent = e.mid(e.indexOf('e') + 1).toInt();
    // The mantissa is a number between 1 and 10: its digits are those of v at that scale.
    const KeptNumberDigits d = keptDigits(v, -exponent, decimals);
    if (d.whole == QLatin1String("10"))   // 9.996 rounded to two decimals
        return {QStringLiteral("1") + (decimals > 0 ? u'.' + QString(decimals, u'0') : QString()), exponent + 1};
    return {d.whole + (decimals > 0 ? u'.' + d.fraction : QString()), exponent};
}

// What a spreadsheet shows of number `v` in number format `code`, for the codes this export
// writes for numbers; nothing for a code it cannot tell (dates and times among them).
std::optional<QString> excelShownNumber(double v, const QString &code)
{
    if (!std::isfinite(v))
        return std::nullopt;
    if (code.isEmpty() || code == QLatin1String("General")) {
        // General shows a number whole while it fits its width, in scientific notation past it.
        const QString s = formula::numberText(v);
        if (s.contains(u'E') || s.size() - (v < 0) > ExcelGeneralWidth)
            return std::nullopt;
        return s;
    }
    // The sections for positive, negative and zero values, split outside quoted literals.
    QStringList sections(QString{});
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (code[i] == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0)
                return std::nullopt;
            sections.back() += code.mid(i, end - i + 1);
            i = end;
        } else if (code[i] == u';') {
            sections.append(QString());
        } else {
            sections.back() += code[i];
        }
    }
    const bool negative = v < 0;
    const QString &section = negative && sections.size() > 1 ? sections[1]
        : v == 0 && sections.size() > 2                      ? sections[2]
                                                             : sections[0];
    const bool ownMinus = negative && sections.size() == 1;
    // One run of digit placeholders between literal text.
    QString prefix, suffix;
    int wholeZeros = 0, decimals = 0, expZeros = 0, scale = 0;
    bool inNumber = false, afterNumber = false, grouped = false, point = false, scientific = false, expPlus = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar ch = section[i];
        QString literal;
        if (ch == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            literal = section.mid(i + 1, end - i - 1);
            i = end;
        } else if (ch == u'\\' && i + 1 < section.size()) {
            literal = section[++i];
        } else if (!afterNumber && !scientific && (ch == u'0' || ch == u'#' || (inNumber && (ch == u',' || ch == u'.')))) {
            inNumber = true;
            if (ch == u'.') {
                if (point)
                    return std::nullopt;
                point = true;
            } else if (ch == u',') {
                grouped = true;
            } else if (point) {
                if (ch != u'0')
                    return std::nullopt;
                ++decimals;
            } else if (ch == u'0') {
                ++wholeZeros;
            }
            continue;
        } else if (inNumber && !scientific && (ch == u'E' || ch == u'e') && i + 1 < section.size()
                   && (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            scientific = true;
            expPlus = section[++i] == u'+';
            while (i + 1 < section.size() && section[i + 1] == u'0') {
                ++expZeros;
                ++i;
            }
            afterNumber = true;
            continue;
        } else if (ch == u'%') {
            scale += 2;
            literal = ch;
        } else if (QStringLiteral("$-+/():!^&'~{}<>= ").contains(ch) || ch.unicode() >= 0x80) {
            literal = ch;
        } else {
            return std::nullopt;   // dates, times, colours, conditions, text
        }
        if (inNumber)
            afterNumber = true;
        (afterNumber ? suffix : prefix) += literal;
    }
    if (!inNumber)
        return std::nullopt;
    QString number;
    if (scientific) {
        if (expZeros == 0)
            return std::nullopt;
        const auto [mantissa, exponent] = excelMantissa(v * std::pow(10.0, scale), decimals);
        number = mantissa + u'E' + (exponent < 0 ? QStringLiteral("-") : expPlus ? QStringLiteral("+") : QString())
            + QStringLiteral("%1").arg(std::abs(exponent), expZeros, 10, QLatin1Char('0'));
    } else {
        const KeptNumberDigits d = keptDigits(v, scale, decimals);
        // A small negative number rounded to nothing: spreadsheets differ on its "-0".
        if (negative && d.zero)
            return std::nullopt;
        QString whole = d.whole == QLatin1String("0") && wholeZeros == 0 ? QString() : d.whole;
        if (whole.size() < wholeZeros)
            whole.prepend(QString(wholeZeros - whole.size(), u'0'));
        if (grouped) {
            for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
                whole.insert(i, u',');
        }
        number = whole + (point ? u'.' + d.fraction : QString());
    }
    return (ownMinus ? QStringLiteral("-") : QString()) + prefix + number + suffix;
}

// True when number `v`, shown with number format `code`, reads as `shown` does on the sheet.
// Date and time formats are made to show what the sheet shows: a number needs only to be one
// the format shows as a date or time.
bool showsAsTheSheet(double v, const QString &code, bool date, bool time, const QString &shown)
{
    if (date)
        return v >= XlsxFirstDate && v < XlsxLastDate;
    if (time)
        return v >= 0 && v < XlsxLastDate;
    const std::optional<QString> excel = excelShownNumber(v, code);
    return excel && *excel == QStringView(shown).trimmed();
}

// Typed text that the sheet computes with as a number leaves as that number.
struct TypedNumber {
    double value = 0;
    QString format;     // empty: the cell's own format shows it
    bool date = false;
};

// What typed `text` is worth as a number in the receiver's hands; nothing when it is text: a
// cell formatted as text, digits with a leading zero ("007", an identifier), a number typed
// with a leading quote, or anything the sheet does not compute with. A date cell's picked date
// is a date although its cell is formatted as text.
std::optional<TypedNumber> typedNumber(const QString &text, const CellFormat &f, bool dateCell)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty() || (f.numType == NumText && !dateCell))
        return std::nullopt;
    // Every number and date the sheet reads begins so; most texts of a form end here.
    const char16_t first = t.front().unicode();
    if (!(first >= u'0' && first <= u'9') && first != u'-' && first != u'+' && first != u'.')
        return std::nullopt;
    const qsizetype digit = first == u'-' || first == u'+' ? 1 : 0;
    if (t.size() > digit + 1 && t[digit] == u'0' && t[digit + 1].isDigit())
        return std::nullopt;
    double v = 0;
    bool date = false;
    if (dateCell) {
        if (!formula::numberFromText(t, v, &date) || !date)
            return std::nullopt;
        return TypedNumber{v, typedDateFormat(t.toString()), true};
    }
    bool plain = false;
    const double p = t.toDouble(&plain);
    if (plain && std::isfinite(p) && formatsTypedDigits(f.numType))
        return TypedNumber{p, {}, f.numType == NumDate};
    if (!formula::numberFromText(t, v, &date) || !std::isfinite(v))
        return std::nullopt;
    return TypedNumber{v, date ? typedDateFormat(t.toString()) : typedNumberFormat(t), date};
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
    // Excel refuses headers beyond 255 characters; a cut never leaves half a code.
    QString header = wholeLeft(QStringLiteral("&C") + out, XlsxMaxHeader);
    qsizetype amps = 0;
    while (amps < header.size() && header[header.size() - 1 - amps] == u'&')
        ++amps;
    if (amps % 2)
        header.chop(1);
    return header.toUtf8();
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
// a comma inside an item; the writer holds 255 bytes of it.
bool fitsInlineList(const QStringList &items)
{
    qsizetype bytes = -1;
    for (const QString &item : items) {
        if (item.contains(u',') || item.contains(u'"'))
            return false;
        bytes += item.toUtf8().size() + 1;
        if (bytes > XlsxMaxListBytes)
            return false;
    }
    return true;
}

} // namespace

QString xlsxExportNotesText(const QStringList &cutCells, const QStringList &namesLeftOut)
{
    constexpr int Listed = 20;
    const auto list = [](const QStringList &items, const QString &more) {
        QString text = items.mid(0, Listed).join(QStringLiteral("、"));
        if (items.size() > Listed)
            text += more.arg(items.size());
        return text;
    };
    QStringList parts;
    if (!cutCells.isEmpty())
        parts << QStringLiteral("以下单元格的内容超过 Excel 单元格所能容纳的 %1 个字符，导出的文件中只保留了前 %1 个字符：\n")
                     .arg(XlsxMaxText)
                + list(cutCells, QStringLiteral(" 等 %1 处"));
    if (!namesLeftOut.isEmpty())
        parts << QStringLiteral("以下单元格名称 Excel 文件不能容纳（不合 Excel 的名称规则或过长），导出的文件中没有这些名称，"
                                "单元格的内容照常导出：\n")
                + list(namesLeftOut, QStringLiteral(" 等 %1 个"));
    return parts.join(QStringLiteral("\n\n"));
}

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
        // Date cells: the cells of the names that carry the date mark, whose picked dates are
        // texts here and dates for the receiver.
        dateCells_.resize(d_.sheets.size());
        for (const DefinedName &n : d_.names) {
            if (n.name.contains(QStringLiteral("[DATE]")) && n.sheet >= 0 && n.sheet < d_.sheets.size())
                dateCells_[n.sheet].append(n.range.normalized());
        }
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
    static QByteArray utf8(const QString &t) { return wholeLeft(t, XlsxMaxText).toUtf8(); }

    // A text of cell (col, row) as the format holds it; a cut one is listed in the report.
    QByteArray cellText(const QString &t, int si, int col, int row, bool comment = false)
    {
        if (t.size() > XlsxMaxText) {
            char ref[LXW_MAX_CELL_NAME_LENGTH];
            lxw_rowcol_to_cell(ref, lxw_row_t(row - 1), lxw_col_t(col - 1));
            report_.cutCells << d_.sheets[si].label + u'!' + QString::fromLatin1(ref)
                    + (comment ? QStringLiteral("（批注）") : QString());
        }
        return utf8(t);
    }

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

    // `f` with the number format `num` in place of its own.
    lxw_format *formatFor(const CellFormat &f, const QString &num = QString())
    {
        if (f == CellFormat() && num.isEmpty())
            return nullptr;
        const std::pair<CellFormat, QString> key(f, num);
        if (lxw_format *known = formats_.value(key))
            return known;
        lxw_format *x = workbook_add_format(xl_);
        // A name Excel cannot read, or one the writer would cut, leaves the default font.
        if (f.font >= 0 && f.font < d_.fonts.size() && d_.fonts[f.font].size() <= XlsxMaxFontName
            && fitsBytes(d_.fonts[f.font], XlsxMaxFieldBytes))
            format_set_font_name(x, d_.fonts[f.font].toUtf8().constData());
        if (f.fontSize > 0)
            format_set_font_size(x, f.fontSize);
        if (f.fontStyle & FontBold)
            format_set_bold(x);
        if (f.fontStyle & FontItalic)
            format_set_italic(x);
        if (f.fontStyle & FontUnderline)
            format_set_underline(x, LXW_UNDERLINE_SINGLE);
        if (f.textColor == LinkColor)
            format_set_font_color(x, LinkRgb);
        else if (f.textColor >= 0)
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
        if (const QString code = num.isEmpty() ? xlsxNumberFormat(f) : num; !code.isEmpty() && fitsBytes(code, XlsxMaxFieldBytes))
            format_set_num_format(x, code.toUtf8().constData());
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
        formats_.insert(key, x);
        return x;
    }

    void writeSheet(int si, lxw_worksheet *ws)
    {
        const Sheet &s = d_.sheets[si];
        linksInSheet_ = 0;
        if (!s.showGrid)
            worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
        worksheet_set_zoom(ws, uint16_t(std::clamp(qRound(s.zoom * 100), 10, 400)));
        // Frozen lines: Excel's split is at the first line that scrolls.
        const int frozenRows = std::clamp(s.frozenRows, 0, s.rows - 1), frozenCols = std::clamp(s.frozenCols, 0, s.cols - 1);
        if (frozenRows > 0 || frozenCols > 0)
            worksheet_freeze_panes(ws, lxw_row_t(frozenRows), lxw_col_t(frozenCols));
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
        writePictures(si, s, ws);
        writePageSetup(si, ws);
    }

    void writeCell(int si, lxw_worksheet *ws, const CellStore &store, const CellSlot &slot, int row)
    {
        const int col = slot.col;
        const CellExtras &x = store.extras(slot);
        CellFormat format = book_.style(slot.style);
        lxw_format *fmt = formatOfStyle(slot.style);
        const lxw_row_t r = lxw_row_t(row - 1);
        const lxw_col_t cc = lxw_col_t(col - 1);
        // A link is drawn underlined, in the link colour unless the cell has its own; the
        // address goes first, the cell's value then takes the place of its text.
        if (!x.hyperlink.isEmpty() && (slot.text || slot.hasNumber() || !x.formula.isEmpty())) {
            format.fontStyle |= FontUnderline;
            if (format.textColor < 0)
                format.textColor = LinkColor;
            fmt = formatFor(format);
            writeLink(ws, r, cc, x.hyperlink, fmt);
        }
        writeValue(si, ws, r, cc, col, row, store.text(slot), x.formula, slot, format, fmt);
        if (!store.hasExtras(slot))
            return;
        if (!x.tip.isEmpty())
            worksheet_write_comment(ws, r, cc, cellText(x.tip, si, col, row, true).constData());
        if (x.kind == KindDropDown && !x.dropItems.isEmpty())
            writeDropDown(ws, r, cc, x.dropItems, x.dropStyle);
    }

    // Only addresses a reader can follow; one the writer would cut, and links past the
    // format's count per sheet, stay out (the cell keeps its text and look).
    void writeLink(lxw_worksheet *ws, lxw_row_t r, lxw_col_t c, const QString &link, lxw_format *fmt)
    {
        const QString url = link.trimmed();
        qsizetype bytes = url.toUtf8().size();
        for (QChar ch : url)
            bytes += QStringLiteral(" \"<>\\[]^{}").contains(ch) ? 2 : 0;   // written as %xx
        if (!linkable(url) || bytes > XlsxMaxUrlBytes || linksInSheet_ >= LXW_MAX_NUMBER_URLS)
            return;
        if (worksheet_write_url(ws, r, c, url.toUtf8().constData(), fmt) == LXW_NO_ERROR)
            ++linksInSheet_;
    }

    bool isDateCell(int si, int col, int row) const
    {
        return std::any_of(dateCells_[si].begin(), dateCells_[si].end(),
                           [&](const CellRange &r) { return r.contains(col, row); });
    }

    void writeValue(int si, lxw_worksheet *ws, lxw_row_t r, lxw_col_t cc, int col, int row, const QString &text,
                    const QString &formulaText, const CellSlot &slot, const CellFormat &format, lxw_format *fmt)
    {
        // A formula goes out as Excel's formula with its computed value, so a reader shows the
        // value and a spreadsheet recomputes it; one Excel cannot read goes out as its value.
        if (!formulaText.isEmpty()) {
            const QString excel = formula::excelFormula(formulaText, si, col, row, book_.formulas(), &sheetNames_);
            if (!excel.isEmpty() && excel.size() < XlsxMaxFormula) {
                const formula::Value v = book_.formulas().engine().value(si, col, row);
                const QByteArray formula = (QLatin1Char('=') + excel).toUtf8();
                // A date the formula gives is shown as a date whatever the cell's format.
                if (v.type == formula::Value::Number && v.date) {
                    const bool timed = v.display().contains(u':');
                    fmt = formatFor(format, timed ? QStringLiteral("yyyy-mm-dd hh:mm") : QStringLiteral("yyyy-mm-dd"));
                }
                if (v.type == formula::Value::Number || v.type == formula::Value::Bool)
                    worksheet_write_formula_num(ws, r, cc, formula.constData(), fmt, v.number);
                else
                    worksheet_write_formula_str(ws, r, cc, formula.constData(), fmt, utf8(v.display()).constData());
                return;
            }
        }
        // A stored number; typed text the sheet computes with; a formula's value.
        std::optional<double> value;
        bool date = format.numType == NumDate;
        if (formulaText.isEmpty() && slot.hasNumber()) {
            value = slot.value;
        } else {
            QString code;   // the number format the text would leave with
            if (formulaText.isEmpty()) {
                if (const std::optional<TypedNumber> typed = typedNumber(text, format, isDateCell(si, col, row))) {
                    value = typed->value;
                    date = typed->date;
                    code = typed->format;
                }
            } else if (format.numType != NumText) {
                bool ok = false;
                const double v = QStringView(text).trimmed().toDouble(&ok);
                if (ok)
                    value = v;
            }
            const bool ownFormat = code.isEmpty();
            if (ownFormat)
                code = xlsxNumberFormat(format);
            // A text leaves as a number only when the number comes back as the sheet shows the
            // text: an identifier of 18 digits would come back with zeros past the fifteenth.
            if (value && !showsAsTheSheet(*value, code, date, format.numType == NumTime && ownFormat, book_.displayText(col, row, si)))
                value.reset();
            else if (value && !ownFormat)
                fmt = formatFor(format, code);
        }
        // Dates before March 1900 have other numbers in Excel: those go out as shown.
        if (value && std::isfinite(*value) && !(date && *value < XlsxFirstDate)) {
            worksheet_write_number(ws, r, cc, *value, fmt);
            return;
        }
        const QString shown = formulaText.isEmpty() && !slot.hasNumber() ? text : book_.displayText(col, row, si);
        if (!shown.isEmpty())
            worksheet_write_string(ws, r, cc, cellText(shown, si, col, row).constData(), fmt);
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
            // Cells offering the same list share its column.
            int listColumn = int(lists_.indexOf(items));
            if (listColumn < 0) {
                listColumn = int(lists_.size());
                if (listColumn >= MaxCols)
                    return;
                lists_.append(items);
            }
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
        const QImage img = pictureOf(image);
        if (img.isNull())
            return nullptr;
        if (decoded)
            *decoded = img;
        return &kept(img);
    }

    QImage pictureOf(int image) const
    {
        return image < 0 || image >= d_.images.size() ? QImage() : QImage::fromData(d_.images[image]);
    }

    const QByteArray &kept(const QImage &img)
    {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        pictures_.push_back(png);
        return pictures_.back();
    }

    void writePictures(int si, const Sheet &s, lxw_worksheet *ws)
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
        writeCellPictures(si, s, ws);
    }

    // A cell's picture has no place of its own in the format: it goes out as a floating
    // picture, drawn as the sheet draws it into its cell (or merged range) and cut to it.
    void writeCellPictures(int si, const Sheet &s, lxw_worksheet *ws)
    {
        if (!s.cells.anyExtras())
            return;
        const SheetGeometry geometry(s);
        for (const CellStore::Row entry : s.cells.rows()) {
            for (const CellSlot &slot : entry.cells) {
                const CellImage &pic = s.cells.extras(slot).image;
                if (pic.image < 0 || !book_.isValidCell(slot.col, entry.row, si))
                    continue;
                const CellRange unit = book_.mergeAt(slot.col, entry.row, si).value_or(CellRange::cell(slot.col, entry.row));
                if (unit.col1 != slot.col || unit.row1 != entry.row)
                    continue;
                const QRect cell(QPoint(int(geometry.colLeft(unit.col1)), int(geometry.rowTop(unit.row1))),
                                 QPoint(int(geometry.colLeft(unit.col2 + 1)) - 1, int(geometry.rowTop(unit.row2 + 1)) - 1));
                const QImage img = cell.isEmpty() ? QImage() : pictureOf(pic.image);
                if (img.isNull())
                    continue;
                const QRect target = cellPictureRect(pic, img.size(), cell, 1.0);
                const QRect shown = target & cell;
                if (shown.isEmpty())
                    continue;
                QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
                drawn.fill(Qt::transparent);
                QPainter painter(&drawn);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != img.size());
                painter.drawImage(target.translated(-shown.topLeft()), img);
                painter.end();
                const QByteArray &png = kept(drawn);
                lxw_image_options opt{};
                opt.x_offset = shown.left() - cell.left();
                opt.y_offset = shown.top() - cell.top();
                worksheet_insert_image_buffer_opt(ws, lxw_row_t(unit.row1 - 1), lxw_col_t(unit.col1 - 1),
                                                  reinterpret_cast<const unsigned char *>(png.constData()),
                                                  size_t(png.size()), &opt);
            }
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
            bool fits = isExcelDefinedName(n.name) && fitsBytes(n.name, XlsxMaxNameBytes) && n.sheet >= 0
                && n.sheet < sheetNames_.size() && book_.isValidCell(r.col1, r.row1, n.sheet)
                && book_.isValidCell(r.col2, r.row2, n.sheet);
            const QString formula = fits ? u'=' + rangeRef(sheetNames_[n.sheet], r) : QString();
            fits = fits && fitsBytes(formula, XlsxMaxNameBytes);
            if (fits && workbook_define_name(xl_, n.name.toUtf8().constData(), formula.toUtf8().constData()) == LXW_NO_ERROR)
                ++report_.namesWritten;
            else if (!report_.namesLeftOut.contains(n.name))
                report_.namesLeftOut << n.name;
        }
    }

    const Workbook &book_;
    const WorkbookData &d_;
    lxw_workbook *xl_;
    XlsxExportReport &report_;
    QHash<std::pair<CellFormat, QString>, lxw_format *> formats_;
    std::vector<lxw_format *> byStyle_;
    std::vector<bool> styleDone_;
    QStringList sheetNames_;
    QString listSheetName_;
    QList<QStringList> lists_;           // drop-down lists too long for Excel's inline form
    QVector<QVector<CellRange>> dateCells_;   // per sheet
    int linksInSheet_ = 0;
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
