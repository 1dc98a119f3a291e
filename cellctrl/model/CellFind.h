#pragma once
// Finding and replacing text in a workbook. A cell is found by the text it shows (a date as
// its date, a formula as its value); only texts the user typed are replaced, never a formula,
// a number or a button's caption. Cells that a merged range covers without being its
// top-left cell show nothing and are never found.
#include "Workbook.h"

#include <functional>
#include <optional>

namespace cellctrl {

struct FindOptions {
    QString what;
    bool matchCase = false;
    bool wholeCell = false;     // the cell's whole text must be `what`
    bool allSheets = false;     // the workbook from the current sheet on, else the current sheet
};

struct CellPos {
    int sheet = 0, col = 0, row = 0;
    bool operator==(const CellPos &) const = default;
};

// Whether the cell shows what is looked for.
bool cellMatches(const Workbook &book, int col, int row, int sheet, const FindOptions &options);

// The next cell after `from` (row by row, then the next sheets when allSheets), wrapping round
// to `from` itself last; nothing when no cell matches or `what` is empty.
std::optional<CellPos> findNext(const Workbook &book, const CellPos &from, const FindOptions &options);

// The text with what is looked for replaced (every occurrence; the whole text with wholeCell);
// nothing when it holds no match.
std::optional<QString> replacedText(const QString &text, const FindOptions &options, const QString &with);

// Whether a replace may write into the cell: it holds a typed text (no formula, no number,
// not a button's caption alone) that matches.
bool replaceable(const Workbook &book, int col, int row, int sheet, const FindOptions &options);

struct ReplaceResult {
    int replaced = 0;     // cells written
    int refused = 0;      // matching cells the caller's check refused (locked)
    int notText = 0;      // matching cells that show a formula's value, a number or a caption
};

// Replaces in every matching cell of the current sheet (or, with allSheets, of every sheet) as
// one undo step. `mayChange` refuses cells that must keep their content.
ReplaceResult replaceAll(Workbook &book, int sheet, const FindOptions &options, const QString &with,
                         const std::function<bool(int col, int row, int sheet)> &mayChange);

} // namespace cellctrl
