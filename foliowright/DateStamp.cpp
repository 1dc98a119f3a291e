/*
 * Turns a moment into a stamp value and writes it with a date or time format into each cell of a
 * rectangle. The moment comes from a clock that can be replaced.
 */
#include "DateStamp.h"

#include "CellDateTime.h"
#include "CellTypes.h"
#include "TCell.h"

namespace DateStamp {

namespace {
std::function<QDateTime()> &clockInUse()
{
    // Empty until SetClock; an empty function tests false, so Now uses the system clock.
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

double Value(const QDateTime &moment, bool date)
{
    return date ? cellctrl::toOleDate(moment.date()) : cellctrl::toOleTime(moment.time());
}

void Stamp(TCell *cell, const QRect &rect, int sheet, bool date, int style, double value)
{
    // All writes for the rectangle happen while this CellBulkUpdate lives, which ends when Stamp
    // returns.
    const CellBulkUpdate bulk(cell);
    for (int col = rect.left(); col <= rect.right(); ++col) {
        for (int row = rect.top(); row <= rect.bottom(); ++row) {
            cell->SetCellDouble(col, row, sheet, value);
            cell->SetCellNumType(col, row, sheet, date ? cellctrl::NumDate : cellctrl::NumTime);
            if (date)
                cell->SetCellDateStyle(col, row, sheet, style);
            else
                cell->SetCellTimeStyle(col, row, sheet, style);
        }
    }
}

QDateTime Now()
{
    const auto &clock = clockInUse();
    return clock ? clock() : QDateTime::currentDateTime();
}

void SetClock(std::function<QDateTime()> clock)
{
    clockInUse() = std::move(clock);
}

} // namespace DateStamp
