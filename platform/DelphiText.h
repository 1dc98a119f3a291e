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

// StrToIntDef: optional blanks? no: the whole text must be an integer (optional sign, decimal,
// "$hex" or "0x"/"0X" hex) that fits in 32 bits, else def.
int strToIntDef(const QString &s, int def);
bool tryStrToInt(const QString &s, int *value);

// TStrings.CommaText. Split: blanks (<= U+0020) and commas separate items; a double quote starts
// a quoted item in which "" stands for one quote. Join: items containing blanks, commas or
// quotes are quoted; an empty item is written as "".
QStringList commaTextSplit(const QString &text);
QString commaTextJoin(const QStringList &items);

// Format("%.4d", n) and Format("%0.3d", n): at least `digits` digits, zero padded, sign first.
QString formatDigits(int value, int digits);

// TColor text: "$00BBGGRR" (ColorToString writes cl names for the standard colours and
// "$00BBGGRR" otherwise); StringToColor accepts both, plus decimal. ok=false for bad text.
QString colorToString(QColor color);
QColor stringToColor(const QString &text, bool *ok = nullptr);
// TColor integer (0x00BBGGRR) <-> QColor.
QColor fromTColor(quint32 tcolor);
quint32 toTColor(QColor color);

// GUID text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex, as CreateGUID/GUIDToString).
QString newGuidText();
bool isGuidText(const QString &text); // braces required, hex of either case

} // namespace Delphi
