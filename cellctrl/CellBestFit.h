#pragma once
// The row height and column width that show a sheet's texts whole, in sheet pixels (unit 1):
// what "best fit" sets. Measured with the fonts and padding the painter uses.
#include "Workbook.h"

namespace cellctrl {

// The tallest cell of the row: its lines in its font, a wrapped text wrapped in its column's
// width. Cells of merged ranges are left out, as spreadsheet programs leave them. A row
// without texts gets DefaultRowHeight; 0 for a row or sheet that is not there.
int bestRowHeight(const Workbook &book, int sheet, int row);
// The height a spreadsheet program gives a row that has no height of its own: the best fit,
// where a merge lying in this row alone (a form's title) counts with its text. The default
// height is made for the file's plain font: a row needing no more than a line in `plain`
// keeps DefaultRowHeight, and no row gets less. 0 for a row or sheet that is not there.
int autoRowHeight(const Workbook &book, int sheet, int row, const CellFormat &plain);
// The widest line of the column's cells (wrapped texts by their longest line); merged cells
// left out; DefaultColWidth without texts; 0 for a column or sheet that is not there.
int bestColWidth(const Workbook &book, int sheet, int col);

} // namespace cellctrl
