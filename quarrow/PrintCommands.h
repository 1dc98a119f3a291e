#pragma once
// The editor's five print commands: print or preview the whole table, overlay-print or preview
// only what the user filled in (onto pre-printed forms), print templates; a node that is not a
// single table opens the batch printing dialog for its subtree.
class TCell;
class TfrmEditor;

namespace PrintCommands {

// Marks every locked data cell (input mode 5) of `sheet` not to print, so that only the cells
// the user fills reach the paper.
void MarkLockedCellsNoPrint(TCell *cell, int sheet);

// The overlay copy: `source`'s workbook (edits not yet saved included) goes into `printer`,
// which shows the sheet `source` shows, with that sheet's locked cells marked not to print and
// the print options 0, 1, 1, 0. `source` and its changed-flag stay as they were. False when the
// copy did not load.
bool MakeOverlayCopy(TCell *source, TCell *printer);

void PrintAllData(TfrmEditor *editor);
void PrintUserData(TfrmEditor *editor);
void PreviewAllData(TfrmEditor *editor);
void PreviewUserData(TfrmEditor *editor);
void PrintTemplates(TfrmEditor *editor);

} // namespace PrintCommands
