#pragma once
// The few Delphi RTL rules that stored files and texts rely on, written once.
#include <QColor>
#include <QString>
#include <QStringList>

namespace Delphi {

// Trim / TrimLeft / TrimRight: strip characters <= U+0020 only (not other Unicode blanks).
QString trim(const QString &s);
QString trimLeft(const QString &s);
QString trimRight(const QString &s);

// UpperCase / LowerCase / SameText: ASCII letters only; other characters are left alone.
QString upperCase(const QString &s);
QString lowerCase(const QString &s);
bool sameText(const QString &a, const QString &b);

// StrToIntDef (Val): leading spaces, an optional sign, then decimal digits or hex after "$", "x"
// or "0x"; nothing may follow. Decimal must fit in Integer; hex may use all 32 bits ("$FFFFFFFF"
// is -1). Anything else gives def.
int strToIntDef(const QString &s, int def);
bool tryStrToInt(const QString &s, int *value);

// TStrings.CommaText. Split: blanks (<= U+0020) and commas separate items; a double quote starts
// a quoted item in which "" stands for one quote; empty items between commas are kept and a
// final comma adds an empty item. Join: items containing blanks, control characters, commas or
// quotes are quoted; a list of one empty item is written as "".
QStringList commaTextSplit(const QString &text);
QString commaTextJoin(const QStringList &items);

// Format("%.4d", n) and Format("%0.3d", n): at least `digits` digits, zero padded, sign first.
QString formatDigits(int value, int digits);

// TColor text: "$00BBGGRR" (ColorToString writes cl names for the standard colours and
// "$00BBGGRR" otherwise); StringToColor accepts both (names in any case), plus decimal.
// ok=false for bad text.
QString colorToString(QColor color);
QColor stringToColor(const QString &text, bool *ok = nullptr);
// The same on the TColor integer, which keeps clNone, clDefault and system colours (clWindow...).
QString tColorToString(quint32 tcolor);
bool stringToTColor(const QString &text, quint32 *tcolor);
// TColor integer (0x00BBGGRR) <-> QColor. clNone (0x1FFFFFFF) is a transparent QColor (alpha 0),
// clDefault (0x20000000) an invalid QColor; a system colour becomes its classic Windows default.
QColor fromTColor(quint32 tcolor);
quint32 toTColor(QColor color);

// GUID text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex, as CreateGUID/GUIDToString).
QString newGuidText();
bool isGuidText(const QString &text); // braces required, hex of either case

} // namespace Delphi
