#pragma once
// The row height and column width that show a sheet's texts whole, in sheet pixels (unit 1):
// what "best fit" sets. Measured with the fonts and padding the painter uses.
#include "Workbook.h"

namespace cellctrl {

// The tallest cell of the row: its lines in its font, a wrapped text wrapped in its column's
// width. Cells of merged ranges are left out, as spreadsheet programs leave them. A row
// without texts gets DefaultRowHeight; 0 for a row or sheet that is not there.
int bestRowHeight(const Workbook &book, int sheet, int row);
// The widest line of the column's cells (wrapped texts by their longest line); merged cells
// left out; DefaultColWidth without texts; 0 for a column or sheet that is not there.
int bestColWidth(const Workbook &book, int sheet, int col);

} // namespace cellctrl
