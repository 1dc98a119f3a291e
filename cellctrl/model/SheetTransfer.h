#pragma once
// Sheets carried between workbooks: the sheets of a workbook file inserted into the shown
// workbook, and one sheet saved as a workbook of its own. Cells keep their look (palette
// indexes are rewritten), layout, merges, pictures and print settings travel with the sheet,
// and names defined on it come along where the target does not use them already.
#include "Workbook.h"

namespace cellctrl {

// Inserts `count` sheets of `source`, from its sheet `first` on (fewer when it has fewer), before
// sheet `at` of `target` as one undo step. A label the target uses already gets a number
// ("表1(2)"); formulas of the inserted sheets follow such renames. Returns the sheets inserted;
// 0 with a reason in *error when nothing was inserted.
int insertSheetsFrom(Workbook &target, const WorkbookData &source, int first, int count, int at,
                     QString *error = nullptr);

// The workbook holding only sheet `sheet` of `data`, with the names defined on it.
WorkbookData sheetAsWorkbook(const WorkbookData &data, int sheet);

// A label not used by any sheet of `used` (compared as names are, ASCII case-insensitive):
// `wanted` itself, else `wanted` with "(2)", "(3)" ... added.
QString freeSheetLabel(const QString &wanted, const QStringList &used);

} // namespace cellctrl
