/*
 * Reproduces Delphi's text rules on QString: trimming of characters up to U+0020, case mapping
 * that touches only ASCII, Val-style integer parsing, CommaText splitting and joining, zero-padded
 * numbers, TColor text and GUID text. The colour functions are layered: stringToTColor trims the
 * text, matches names with sameText and falls back to tryStrToInt, and the QColor versions go
 * through the TColor integer via toTColor and fromTColor. The only state is the constant tables
 * and one static regular expression, so the functions can be called in any order.
 */
#include "DelphiText.h"

#include <QRegularExpression>
#include <QUuid>

#include <limits>

namespace {

// Every control character counts as blank, NUL included, as well as the space.
inline bool isBlank(QChar ch) { return ch.unicode() <= 0x20; }

struct NamedColor {
    const char *name;
    quint32 value;
};

// The names ColorToString writes: the standard colours, the extra ones, the two special values
// and the system colours (index in the low byte, 0xFF000000 above it).
constexpr NamedColor kNamedColors[] = {
    {"clBlack", 0x000000},   {"clMaroon", 0x000080},    {"clGreen", 0x008000},
    {"clOlive", 0x008080},   {"clNavy", 0x800000},      {"clPurple", 0x800080},
    {"clTeal", 0x808000},    {"clGray", 0x808080},      {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},     {"clLime", 0x00FF00},      {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},    {"clFuchsia", 0xFF00FF},   {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},   {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},   {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},  {"clDefault", 0x20000000},
    {"clScrollBar", 0xFF000000}, {"clBackground", 0xFF000001}, {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003}, {"clMenu", 0xFF000004}, {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006}, {"clMenuText", 0xFF000007}, {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009}, {"clActiveBorder", 0xFF00000A}, {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C}, {"clHighlight", 0xFF00000D}, {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F}, {"clBtnShadow", 0xFF000010}, {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012}, {"clInactiveCaptionText", 0xFF000013}, {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015}, {"cl3DLight", 0xFF000016}, {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018},
};

// Windows' classic default for each system colour index, as 0x00BBGGRR; what a system colour
// paints as on a platform that has no such palette.
constexpr quint32 kSystemColors[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF,
};

constexpr quint32 kClNone = 0x1FFFFFFF;
constexpr quint32 kClDefault = 0x20000000;

} // namespace

namespace Delphi {

QString trim(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    // The input comes back unchanged when nothing was stripped. For "  ab\t", b=2 and e=4, giving
    // "ab"; an all-blank string meets in the middle and gives an empty string.
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

QString trimLeft(const QString &s)
{
    qsizetype b = 0;
    while (b < s.size() && isBlank(s.at(b)))
        ++b;
    return b == 0 ? s : s.mid(b);
}

QString trimRight(const QString &s)
{
    qsizetype e = s.size();
    while (e > 0 && isBlank(s.at(e - 1)))
        --e;
    return e == s.size() ? s : s.left(e);
}

QString upperCase(const QString &s)
{
    QString r = s;
    for (QChar &ch : r)
        if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z'))
            ch = QChar(ch.unicode() - 32);
    return r;
}

QString lowerCase(const QString &s)
{
    QString r = s;
    for (QChar &ch : r)
        if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
            ch = QChar(ch.unicode() + 32);
    return r;
}

bool sameText(const QString &a, const QString &b)
{
    // ASCII case folding never changes a length, so strings of different lengths can never match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        ushort x = a.at(i).unicode();
        ushort y = b.at(i).unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

bool tryStrToInt(const QString &s, int *value)
{
    // Val: leading blanks, an optional sign, then decimal digits or "$", "x", "0x" and hex digits;
    // nothing may follow. Hex may use all 32 bits ("$FFFFFFFF" is -1), decimal must fit in Integer.
    qsizetype i = 0;
    const qsizetype n = s.size();
    // Only U+0020 is skipped here, not the other blanks that trim removes; a leading tab fails.
    while (i < n && s.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && s.at(i) == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i < n && (s.at(i) == QLatin1Char('x') || s.at(i) == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s.at(i) == QLatin1Char('0')
               && (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // An empty string, or a sign or prefix with no digits after it, is rejected.
    if (i >= n)
        return false;
    quint64 acc = 0;
    for (; i < n; ++i) {
        const ushort c = s.at(i).unicode();
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        acc = acc * (hex ? 16 : 10) + static_cast<quint64>(d);
        // Checking after every digit keeps acc far below quint64 overflow and rejects hex wider
        // than 32 bits, such as "$100000000".
        if (acc > 0xFFFFFFFFull)
            return false;
    }
    qint64 result;
    if (hex) {
        // The hex value is reinterpreted as 32 bits. "$FFFFFFFF" gives -1, "-$1" gives 0-1 =
        // 0xFFFFFFFF, which is also -1, and "-$FFFFFFFF" gives 1.
        result = static_cast<qint32>(static_cast<quint32>(acc));
        if (negative)
            result = static_cast<qint32>(0u - static_cast<quint32>(acc));
    } else {
        // "2147483648" fails the range check, while "-2147483648" passes.
        result = negative ? -static_cast<qint64>(acc) : static_cast<qint64>(acc);
        if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
            return false;
    }
    // With a null value pointer the call only validates the text.
    if (value)
        *value = static_cast<int>(result);
    return true;
}

int strToIntDef(const QString &s, int def)
{
    int v;
    return tryStrToInt(s, &v) ? v : def;
}

QStringList commaTextSplit(const QString &text)
{
    // TStrings.SetDelimitedText with ',' and '"' and no strict delimiter. A NUL ends the text as
    // it ends a PChar.
    QStringList items;
    // Anything after the first NUL is ignored.
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul < 0 ? text.size() : nul;
    qsizetype p = 0;
    // at() returns 0 past the end, so the lookahead at p+1 below cannot read out of range.
    auto at = [&](qsizetype i) -> ushort { return i < n ? text.at(i).unicode() : 0; };
    auto skipBlanks = [&] {
        while (p < n && at(p) >= 1 && at(p) <= 0x20)
            ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (at(p) == '"') {
            ++p;
            for (;;) {
                if (p >= n)
                    break; // an unclosed quote takes the rest of the text
                if (at(p) == '"') {
                    // Inside quotes a doubled quote gives one quote: "a""b" in quotes yields a"b.
                    // Text right after a closing quote starts a new item, so "a"b gives the items
                    // a and b.
                    if (at(p + 1) == '"') {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p);
                ++p;
            }
        } else {
            const qsizetype start = p;
            // An unquoted item ends at any blank as well as at a comma, so "a b" gives two items.
            while (p < n && at(p) > 0x20 && at(p) != ',')
                ++p;
            item = text.mid(start, p - start);
        }
        items.append(item);
        skipBlanks();
        // Each comma starts a new item, so ",," gives three empty items. Only a comma that is the
        // very last character adds the final empty item: "a," gives a and an empty item, but "a, "
        // gives only a.
        if (p < n && at(p) == ',') {
            if (p + 1 >= n)
                items.append(QString());
            ++p;
            skipBlanks();
        }
    }
    return items;
}

QString commaTextJoin(const QStringList &items)
{
    // TStrings.GetDelimitedText: a lone empty item is written as "", empty items among others
    // as nothing (the commas keep them).
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &s = items.at(i);
        bool quote = false;
        for (QChar ch : s) {
            // An empty item among others has nothing to quote, so it is written as nothing between
            // two commas.
            if (ch.unicode() <= 0x20 || ch == QLatin1Char('"') || ch == QLatin1Char(',')) {
                quote = true;
                break;
            }
        }
        if (i > 0)
            out += QLatin1Char(',');
        if (quote) {
            out += QLatin1Char('"');
            out += QString(s).replace(QLatin1Char('"'), QLatin1String("\"\""));
            out += QLatin1Char('"');
        } else {
            out += s;
        }
    }
    return out;
}

QString formatDigits(int value, int digits)
{
    // Widening to 64 bits lets INT_MIN be negated without overflow. The digit count excludes the
    // sign: formatDigits(-7, 3) gives "-007".
    const qint64 v = value;
    QString d = QString::number(v < 0 ? -v : v);
    if (d.size() < digits)
        d.prepend(QString(digits - d.size(), QLatin1Char('0')));
    return v < 0 ? QLatin1Char('-') + d : d;
}

QString tColorToString(quint32 tcolor)
{
    // The first name whose value matches exactly is returned. Otherwise the result is eight
    // zero-padded upper-case hex digits after "$": 0x123456 gives "$00123456".
    for (const NamedColor &c : kNamedColors)
        if (c.value == tcolor)
            return QLatin1String(c.name);
    return QStringLiteral("$%1").arg(tcolor, 8, 16, QLatin1Char('0')).toUpper();
}

bool stringToTColor(const QString &text, quint32 *tcolor)
{
    const QString t = trim(text);
    for (const NamedColor &c : kNamedColors) {
        if (sameText(t, QLatin1String(c.name))) {
            if (tcolor)
                *tcolor = c.value;
            return true;
        }
    }
    // Negative numbers keep their bit pattern: "-1" becomes 0xFFFFFFFF, which fromTColor treats as
    // a system colour with index 0xFF.
    int v;
    if (!tryStrToInt(t, &v))
        return false;
    if (tcolor)
        *tcolor = static_cast<quint32>(v);
    return true;
}

QString colorToString(QColor color)
{
    return tColorToString(toTColor(color));
}

QColor stringToColor(const QString &text, bool *ok)
{
    quint32 t = 0;
    const bool good = stringToTColor(text, &t);
    if (ok)
        *ok = good;
    // A failed parse returns the same invalid QColor that clDefault gives, so only ok tells the
    // two apart.
    return good ? fromTColor(t) : QColor();
}

QColor fromTColor(quint32 tcolor)
{
    // Both special values are tested before the high-bit test. clNone (0x1FFFFFFF) lacks that bit,
    // but the order keeps the rule explicit.
    if (tcolor == kClNone)
        return QColor(0, 0, 0, 0);
    if (tcolor == kClDefault)
        return QColor();
    if (tcolor & 0x80000000u) {
        // System colour (old 0x80000000 and newer 0xFF000000 bases): its index is the low byte.
        const quint32 index = tcolor & 0xFFu;
        // An index past the table gives black. For example, 0xFF000005 picks kSystemColors[5].
        tcolor = index < std::size(kSystemColors) ? kSystemColors[index] : 0;
    }
    // The low byte of a TColor is red: 0x0000FF becomes QColor(255, 0, 0).
    return QColor(static_cast<int>(tcolor & 0xFF), static_cast<int>((tcolor >> 8) & 0xFF),
                  static_cast<int>((tcolor >> 16) & 0xFF));
}

quint32 toTColor(QColor color)
{
    if (!color.isValid())
        return kClDefault;
    // Any alpha other than 0 is dropped. A system colour read by fromTColor comes back as its
    // plain RGB value, not its system code.
    if (color.alpha() == 0)
        return kClNone;
    const QRgb rgb = color.rgb();
    return static_cast<quint32>(qRed(rgb)) | (static_cast<quint32>(qGreen(rgb)) << 8)
           | (static_cast<quint32>(qBlue(rgb)) << 16);
}

QString newGuidText()
{
    // The hex digits come back in upper case, inside braces.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool isGuidText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    // The 38 characters are 32 hex digits, 4 dashes and 2 braces. The expression is compiled once
    // and shared by all calls.
    return text.size() == 38 && re.match(text).hasMatch();
}

} // namespace Delphi
