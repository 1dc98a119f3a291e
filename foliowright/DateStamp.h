#pragma once
// The date and time stamps of the designer's toolbar: the moment of the command as a number
// (days since 30 December 1899, the fraction being the time of day) written into cells as a
// date or a time in one of the styles of the drop-down menus.
#include <QDateTime>
#include <QRect>

#include <functional>

class TCell;

namespace DateStamp {

// Today's date with time 0 (date), or the time of day with date part 0 (time).
double Value(const QDateTime &moment, bool date);
// Every cell of `rect` on `sheet`, columns outer and rows inner: the value, number kind 3 (date)
// or 4 (time) and style `style`. One undo step.
void Stamp(TCell *cell, const QRect &rect, int sheet, bool date, int style, double value);

// The clock the commands read, once per command. Tests set their own; an empty function goes
// back to the system clock.
QDateTime Now();
void SetClock(std::function<QDateTime()> clock);

} // namespace DateStamp
