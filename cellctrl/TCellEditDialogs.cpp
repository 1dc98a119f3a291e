// The control's find and replace dialog and its two fill dialogs.
#include "TCell.h"

#include "FillSeriesDialog.h"
#include "FillSheetsDialog.h"
#include "FindDialog.h"
#include "MessageService.h"

using namespace cellctrl;

namespace {

// Gives the block a fill dialog works on: the selection when GetSelectRange reports one, otherwise
// the current cell alone, so the dialog always gets at least one cell.
CellRange selectedBlock(const TCell *cell)
{
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    if (!cell->GetSelectRange(col1, row1, col2, row2))
        return CellRange::cell(cell->GetCurCol(), cell->GetCurRow());
    return CellRange(col1, row1, col2, row2);
}

} // namespace

int TCell::FindDialog(int mode)
{
    CommitCellEdit();
    // A read-only control passes mode 0 to the dialog whatever mode the caller asked for.
    cellctrl::FindDialog dlg(this, IsReadOnly() ? 0 : mode);
    Messages::execDialog(&dlg);
    // Returns 1 whenever the dialog changed something, whichever way it was closed.
    return dlg.changed() ? 1 : 0;
}

int TCell::FillSeriesDialog()
{
    if (IsReadOnly())
        return 0;
    CommitCellEdit();
    cellctrl::FillSeriesDialog dlg(this, selectedBlock(this));
    // 1 only when the dialog was accepted and wrote at least one cell; an accepted dialog that
    // wrote nothing still returns 0.
    return Messages::execDialog(&dlg) == QDialog::Accepted && dlg.written() > 0 ? 1 : 0;
}

int TCell::FillBetweenSheets()
{
    if (IsReadOnly())
        return 0;
    CommitCellEdit();
    if (GetSheetCount() < 2) {
        Messages::information(this, QStringLiteral("工作簿中只有这一张表页，没有可以填充的其他表页。"));
        return 0;
    }
    cellctrl::FillSheetsDialog dlg(this, selectedBlock(this));
    return Messages::execDialog(&dlg) == QDialog::Accepted && dlg.filled() > 0 ? 1 : 0;
}
