#pragma once
// Dates and times as cells show them. A date or time cell holds a number in the OLE Automation
// convention (days since 30 December 1899, the fraction being the time of day); its date style
// (1 .. DateStyleCount) or time style (1 .. TimeStyleCount) picks one of the forms the stamp
// menus offer, numbered as they are: date style 2 shows 1997-03-04 13:30:12, time style 7
// shows 下午1时30分. Style 0 (never set) shows the first form.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace cellctrl {

inline constexpr int DateStyleCount = 21;
// Further date styles after the stamp menus' forms, for the dates spreadsheet files bring in:
// 22 "2026-03-16", 23 "2026/3/16", 24 "2026/03/16", 25 "2026年03月16日".
inline constexpr int LastDateStyle = 25;
inline constexpr int TimeStyleCount = 10;

// The OLE date number of a moment and back. fromOleDate is invalid outside years 100..9999.
double toOleDate(const QDateTime &moment);
double toOleDate(const QDate &date);
double toOleTime(const QTime &time);
QDateTime fromOleDate(double value);

// The text of a date or time number in a style; empty when the number is no moment.
QString formatDateStyle(double value, int style);
QString formatTimeStyle(double value, int style);

// Chinese numerals as dates and times write them: 1997 -> 一九九七 (digit by digit), 21 -> 二十一.
QString chineseDigits(int value);
QString chineseNumber(int value);

} // namespace cellctrl
