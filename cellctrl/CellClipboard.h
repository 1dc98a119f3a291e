#pragma once
// The clipboard of the cell surface. A copied range is kept for the process with its values,
// formats, merges and the palettes its indexes point into, so it pastes into the same or another
// control as it was. The system clipboard gets it as tab-separated text and as workbook bytes
// with the block's origin under our own types, for controls of other windows and processes.
// Text copied in another program pastes as values.
//
// A pasted copy's formulas name the cells at the same distance from where it lands; a cut block
// moves at its first paste, and what named its cells follows it from where they stand then
// (spreadsheet programs' cut and paste). A later paste of it is a copy.
//
// TCell's CopyRange, CutRange and Paste forward here, as do the view's keys; ranges and cells
// are on the control's current sheet.
#include "Workbook.h"

class TCell;

namespace cellctrl {

bool copyRange(TCell &cell, const CellRange &range);
// Refused whole when a cell of the range refuses changes (TCell::refusesChange).
bool cutRange(TCell &cell, const CellRange &range);
// mode 0 everything, 1 values only, 2 formulas, 3 formats; sizeFlag 0 repeats the block over a
// larger selection starting at (col, row); blankFlag 0 skips blank source cells. Refused whole
// when the block would land on a cell that refuses changes. A block running past the sheet's
// last row or column grows the sheet to hold it (one undo step with the paste).
bool pasteRange(TCell &cell, int col, int row, int mode, int sizeFlag, int blankFlag);

} // namespace cellctrl
