#pragma once
// Filling a block of cells: copying its first (or last) row or column over the rest, repeating
// its first cell, continuing a series, and carrying a block onto other sheets. A filled cell
// gets the source cell's value (formulas move as when copied) and format, and its kind with
// the drop-down items; notes, comments, links and designer marks stay with the cells they
// belong to. Each call is one undo step.
#include "Workbook.h"

#include <QDate>

#include <optional>
#include <variant>

namespace cellctrl {

// FillSelectedCells codes.
enum FillCode { FillDown = 1, FillRight = 2, FillUp = 4, FillLeft = 8, FillRepeat = 16 };

// Down: the block's first row into the rows below it, column by column; up: its last row
// upwards; right and left likewise with columns; repeat: the top-left cell into every cell.
// Cells inside merged ranges other than their top-left cell are left alone. False for a bad
// code or block.
bool fillBlock(Workbook &book, int sheet, const CellRange &block, int code);

// The block's cells (values and formats) written into the same cells of each sheet of
// `targets` that is large enough; the source sheet itself is skipped. Returns the sheets filled.
int fillBetweenSheets(Workbook &book, int sheet, const CellRange &block, const QVector<int> &targets);

// A series along the rows (each row from its first cell rightwards) or down the columns.
struct SeriesOptions {
    enum Type { Arithmetic, Geometric, Dates, Auto };
    enum DateUnit { Day, Weekday, Month, Year };
    bool alongRows = false;          // false: down each column
    Type type = Arithmetic;
    DateUnit unit = Day;
    double step = 1.0;
    std::optional<double> stop;      // a value past it ends the series (numbers and date numbers)
};

// Fills each line of the block from its first cell: a number (arithmetic adds the step,
// geometric multiplies), a date (a date number with a date format, or a text that reads as a
// date; dates step by day, weekday, month or year). Auto continues what the line's first two
// filled cells show (numbers: their difference; dates: one day; a text ending in a number,
// "第1组": that number counts up); a line whose first cell holds nothing a series can start
// from is left alone. A block of one cell runs from it down its column (along its row) up to
// the stop value, the sheet growing to hold it; without a stop value, or when the run would
// pass the sheet's last row or column, nothing is written. Returns the cells written; 0 with a
// reason in *error when nothing could start.
int fillSeries(Workbook &book, int sheet, const CellRange &block, const SeriesOptions &options,
               QString *error = nullptr);
// The cells fillSeries would fill (for one cell, its run to the stop value, which may lie past
// the sheet's end), or why it fills none.
std::variant<CellRange, QString> seriesBlock(const Workbook &book, int sheet, const CellRange &block,
                                             const SeriesOptions &options);

// A text as a date, in the forms forms use: 2024-1-5, 2024/01/05, 2024.1.5, 2024年1月5日.
std::optional<QDate> readDateText(const QString &text);

} // namespace cellctrl
