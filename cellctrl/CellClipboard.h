#pragma once
// The clipboard of the cell surface. A copied range is kept for the process with its values,
// formats, merges and the palettes its indexes point into, so it pastes into the same or another
// control as it was. The system clipboard gets it as tab-separated text and, from the view, as
// workbook bytes under our own type for controls of other windows and processes. Text copied
// in another program pastes as values.
//
// TCell's CopyRange, CutRange and Paste forward here; ranges and cells are on the control's
// current sheet.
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

// The view's copy and cut: as above, plus the workbook bytes of the block on the system clipboard.
bool copyToSystemClipboard(TCell &cell, const CellRange &range, bool cut);
// The view's paste at the current cell: our own cells from the system clipboard when they are
// there (formats, merges and palettes included), else what copyRange kept or the text.
bool pasteFromSystemClipboard(TCell &cell);

} // namespace cellctrl
