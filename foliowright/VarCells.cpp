/*
 * Decides which cells are variable cells and keeps a TCell's defined names, cell notes, markings
 * and comments in agreement. A cell counts as a variable cell only by its note being Note; Mark
 * only paints it. Names are found in the TCell's name table through FindName and GetNameInfo, then
 * placed through GetNameCell or GetNameRange. Cell walks go through SheetCells or SelectedCells,
 * which skip the non-top-left cells of merged ranges, so each merged block is handled once. Before
 * a name is defined on a cell, the release functions strip the cell it leaves of its comment and,
 * if no name stays there, of its note and marking.
 */
#include "VarCells.h"

#include "CellTypes.h"
#include "DelphiText.h"
#include "TCell.h"

#include <QSet>

namespace VarCells {

namespace {

// GetMergeRange returning 1 means the cell lies in a merge; then only the range's top-left counts.
// With B2:D3 merged, (3,2) gives false and (2,2) true; any other return counts as unmerged.
bool isTopLeftOrUnmerged(const TCell *cell, int col, int row)
{
    int c1 = col, r1 = row, c2 = col, r2 = row;
    return cell->GetMergeRange(col, row, c1, r1, c2, r2) != 1 || (c1 == col && r1 == row);
}

// For example, dateName(7) gives "[DATE][7]".
QString dateName(int n)
{
    return QStringLiteral("[DATE][%1]").arg(n);
}

} // namespace

void Mark(TCell *cell, int col, int row, int sheet)
{
    cell->MarkCell(col, row, sheet, QStringLiteral("ab"), 0, QString(), 3);
}

void MakeVarCell(TCell *cell, int col, int row, int sheet)
{
    Mark(cell, col, row, sheet);
    // The note is what IsVarCell checks; the marking alone does not make a variable cell.
    cell->SetCellNote(col, row, sheet, Note);
}

void UnmakeVarCell(TCell *cell, int col, int row, int sheet)
{
    cell->UnmarkCell(col, row, sheet);
    cell->SetCellNote(col, row, sheet, QString());
}

bool IsVarCell(const TCell *cell, int col, int row, int sheet)
{
    // Exact, case-sensitive comparison with Note.
    return cell->GetCellNote(col, row, sheet) == Note;
}

void ClearVarTip(TCell *cell, int col, int row, int sheet)
{
    // contains, not a prefix test: any comment holding TipPrefix anywhere is cleared, while other
    // comments stay.
    if (cell->GetCellTip(col, row, sheet).contains(TipPrefix))
        cell->SetCellTip(col, row, sheet, QString());
}

bool NameCell(const TCell *cell, const QString &name, int &col, int &row, int &sheet)
{
    // Fails when the name is missing, unreadable, or of a kind other than cell or range; for a
    // range only the top-left corner is returned and col2/row2 are dropped.
    const int index = cell->FindName(name);
    if (index < 0)
        return false;
    QString stored;
    int kind = 0;
    if (!cell->GetNameInfo(index, stored, kind))
        return false;
    int col2 = 0, row2 = 0;
    if (kind == cellctrl::NameCell)
        return cell->GetNameCell(stored, col, row, sheet);
    if (kind == cellctrl::NameRange)
        return cell->GetNameRange(stored, col, row, col2, row2, sheet);
    return false;
}

QList<QPoint> SheetCells(const TCell *cell, int sheet)
{
    QList<QPoint> cells;
    const int cols = cell->GetCols(sheet);
    const int rows = cell->GetRows(sheet);
    // Both indices start at 1 and stop before GetCols/GetRows, so with rows = 4 the rows walked
    // are 1..3.
    for (int col = 1; col < cols; ++col)
        for (int row = 1; row < rows; ++row)
            if (isTopLeftOrUnmerged(cell, col, row))
                cells << QPoint(col, row);
    return cells;
}

QList<QPoint> SelectedCells(TCell *cell)
{
    QList<QPoint> cells;
    int col = 0, row = 0;
    // A return of 0 means a cell was delivered; the first nonzero return ends the walk.
    for (int got = cell->GetFirstSelectedCell(col, row); got == 0; got = cell->GetNextSelectedCell(col, row))
        if (isTopLeftOrUnmerged(cell, col, row))
            cells << QPoint(col, row);
    return cells;
}

void ShowVarCells(TCell *cell)
{
    // Each sheet is made current while its cells are marked, and the sheet current on entry is
    // restored afterwards.
    const int current = cell->GetCurSheet();
    for (int sheet = 0; sheet < cell->GetSheetCount(); ++sheet) {
        cell->SetCurSheet(sheet);
        for (const QPoint &p : SheetCells(cell, sheet))
            if (IsVarCell(cell, p.x(), p.y(), sheet))
                Mark(cell, p.x(), p.y(), sheet);
    }
    cell->SetCurSheet(current);
    ShowVarNames(cell);
    // The marks belong to the opening, not to the author's work: nothing to undo, nothing changed.
    cell->CellOp158();
    cell->SetModified(0);
}

void ShowVarNames(TCell *cell)
{
    // Range names are tested on their top-left cell only; names whose cell is not a variable cell
    // get no comment.
    for (int i = 0; i < cell->GetNameCount(); ++i) {
        QString name;
        int kind = 0;
        if (!cell->GetNameInfo(i, name, kind))
            continue;
        int col = 0, row = 0, col2 = 0, row2 = 0, sheet = 0;
        bool found = false;
        if (kind == cellctrl::NameCell)
            found = cell->GetNameCell(name, col, row, sheet);
        else if (kind == cellctrl::NameRange)
            found = cell->GetNameRange(name, col, row, col2, row2, sheet);
        if (found && IsVarCell(cell, col, row, sheet))
            cell->SetCellTip(col, row, sheet, TipPrefix + name);
    }
}

void StripVarMarks(TCell *cell, bool keepNote)
{
    // Runs over every sheet, unlike CancelAllVarCells, which touches only the current one.
    for (int sheet = 0; sheet < cell->GetSheetCount(); ++sheet) {
        for (const QPoint &p : SheetCells(cell, sheet)) {
            if (!IsVarCell(cell, p.x(), p.y(), sheet))
                continue;
            cell->UnmarkCell(p.x(), p.y(), sheet);
            ClearVarTip(cell, p.x(), p.y(), sheet);
            if (!keepNote)
                cell->SetCellNote(p.x(), p.y(), sheet, QString());
        }
    }
}

int SelectNamedCells(TCell *cell)
{
    // The old selection is dropped first, so afterwards only named cells and ranges of the current
    // sheet are selected; names on other sheets are skipped but still counted in the return value.
    cell->UnselectAll();
    const int count = cell->GetNameCount();
    const int current = cell->GetCurSheet();
    for (int i = 0; i < count; ++i) {
        QString name;
        int kind = 0;
        if (!cell->GetNameInfo(i, name, kind))
            continue;
        int col1 = 0, row1 = 0, col2 = 0, row2 = 0, sheet = -1;
        if (kind == cellctrl::NameCell && cell->GetNameCell(name, col1, row1, sheet) && sheet == current)
            cell->AddSelectRange(col1, row1, col1, row1);
        else if (kind == cellctrl::NameRange && cell->GetNameRange(name, col1, row1, col2, row2, sheet)
                 && sheet == current)
            cell->AddSelectRange(col1, row1, col2, row2);
    }
    return count;
}

void MarkSelection(TCell *cell)
{
    const int sheet = cell->GetCurSheet();
    for (const QPoint &p : SelectedCells(cell))
        MakeVarCell(cell, p.x(), p.y(), sheet);
}

bool MarkVarCellByColor(TCell *cell, int col, int row, int sheet, const QColor &color)
{
    // Checked first: a locked cell is never marked, even when it already carries the note.
    if (cell->GetCellInputMode(col, row, sheet) == cellctrl::InputLocked)
        return false;
    if (IsVarCell(cell, col, row, sheet)) {
        Mark(cell, col, row, sheet);
        return true;
    }
    // The background index is turned into a colour; an invalid colour or a differing rgb() value
    // means no match.
    const QColor back = cell->GetColor(cell->GetCellBackColor(col, row, sheet));
    if (!back.isValid() || back.rgb() != color.rgb())
        return false;
    MakeVarCell(cell, col, row, sheet);
    return true;
}

int MarkSheetByColor(TCell *cell, const QColor &color)
{
    const int sheet = cell->GetCurSheet();
    int marked = 0;
    for (const QPoint &p : SheetCells(cell, sheet))
        marked += MarkVarCellByColor(cell, p.x(), p.y(), sheet, color);
    return marked;
}

void CancelAllVarCells(TCell *cell)
{
    const int sheet = cell->GetCurSheet();
    for (const QPoint &p : SheetCells(cell, sheet)) {
        if (IsVarCell(cell, p.x(), p.y(), sheet))
            UnmakeVarCell(cell, p.x(), p.y(), sheet);
        // Every cell's variable comment is cleared, not only those of variable cells, so a stale
        // comment on a cell without the note goes too.
        ClearVarTip(cell, p.x(), p.y(), sheet);
    }
}

int ClearAllNames(TCell *cell)
{
    const int count = cell->GetNameCount();
    // Deleting from the last index down keeps the indices not yet deleted valid.
    for (int i = count - 1; i >= 0; --i)
        cell->DeleteName(i);
    return count;
}

void ReleaseCell(TCell *cell, int col, int row, int sheet)
{
    ClearVarTip(cell, col, row, sheet);
    // The marking and note stay while any name still stands on the cell.
    if (IsVarCell(cell, col, row, sheet) && cell->GetCellName(col, row, sheet).isEmpty())
        UnmakeVarCell(cell, col, row, sheet);
}

void ReleaseName(TCell *cell, const QString &name, int col, int row, int sheet)
{
    const int index = cell->FindName(name);
    if (index < 0)
        return;
    int oldCol = 0, oldRow = 0, oldSheet = -1;
    const bool located = NameCell(cell, name, oldCol, oldRow, oldSheet);
    // A name that cannot be located is still deleted below; there is just no old cell to release.
    if (located && oldCol == col && oldRow == row && oldSheet == sheet)
        return;     // already this cell's: redefining it there moves nothing
    cell->DeleteName(index);
    if (located)
        ReleaseCell(cell, oldCol, oldRow, oldSheet);
}

QList<NamePlace> NamePlaces(const TCell *cell)
{
    QList<NamePlace> places;
    for (int i = 0; i < cell->GetNameCount(); ++i) {
        NamePlace place;
        int kind = 0;
        // Names that cannot be placed on a cell are left out, so ReleaseMovedNames never sees
        // them.
        if (cell->GetNameInfo(i, place.name, kind) && NameCell(cell, place.name, place.col, place.row, place.sheet))
            places << place;
    }
    return places;
}

void ReleaseMovedNames(TCell *cell, const QList<NamePlace> &before, int col, int row, int sheet)
{
    for (const NamePlace &old : before) {
        // Names already on the target cell before the command did not move.
        if (old.col == col && old.row == row && old.sheet == sheet)
            continue;
        int nowCol = 0, nowRow = 0, nowSheet = -1;
        // Only a name that now resolves to the target cell counts as moved; its old cell is
        // released.
        if (NameCell(cell, old.name, nowCol, nowRow, nowSheet) && nowCol == col && nowRow == row && nowSheet == sheet)
            ReleaseCell(cell, old.col, old.row, old.sheet);
    }
}

void SetCellVariable(TCell *cell, int col, int row, int sheet, const QString &oldName, const QString &name)
{
    // When sameText holds for the two names, the name table is left as is and only the comment
    // below is rewritten, in the new spelling.
    if (oldName.isEmpty() || !Delphi::sameText(oldName, name)) {
        if (!oldName.isEmpty()) {
            const int old = cell->FindName(oldName);
            if (old >= 0)
                cell->DeleteName(old);
        }
        // Freed first, so a name standing on another cell is deleted there and that cell released
        // before it is defined here.
        ReleaseName(cell, name, col, row, sheet);
        cell->DefineName(name, col, row, sheet);
    }
    cell->SetCellTip(col, row, sheet, TipPrefix + name);
    // Repaints so the new comment shows at once.
    cell->Invalidate();
}

bool StripBlanks(TCell *cell, int col, int row, int sheet)
{
    if (!cell->GetFormula(col, row, sheet).isEmpty())
        return false;   // its text is the formula's value: rewriting it would drop the formula
    const QString text = cell->GetCellText(col, row, sheet);
    // Only the ends go through Delphi::trim; inside the text only spaces, CR and LF are removed,
    // so an inner tab survives. For example, " a b\r\n" becomes "ab".
    QString stripped = Delphi::trim(text);
    stripped.remove(QLatin1Char(' '));
    stripped.remove(QLatin1Char('\r'));
    stripped.remove(QLatin1Char('\n'));
    // Unchanged text is not written back, so the cell is not touched.
    if (stripped == text)
        return false;
    return cell->SetCellText(col, row, sheet, stripped);
}

int StripSelection(TCell *cell)
{
    const int sheet = cell->GetCurSheet();
    int changed = 0;
    // Each true adds 1 to the count of cells rewritten.
    for (const QPoint &p : SelectedCells(cell))
        changed += StripBlanks(cell, p.x(), p.y(), sheet);
    return changed;
}

QString NextDateVarName(const TCell *cell)
{
    // One pass over the names, not one search per number: a form may hold many date cells.
    QSet<QString> taken;
    for (int i = 0; i < cell->GetNameCount(); ++i) {
        QString name;
        int kind = 0;
        // Upper-cased so that "[date][3]" also counts as taken for "[DATE][3]".
        if (cell->GetNameInfo(i, name, kind))
            taken.insert(Delphi::upperCase(name));
    }
    // The first gap wins: with [DATE][1] and [DATE][3] defined, [DATE][2] is returned.
    for (int n = 1; n <= MaxNumberedName; ++n)
        if (!taken.contains(dateName(n)))
            return dateName(n);
    return {};
}

QStringList CellNames(const TCell *cell, int col, int row, int sheet)
{
    QStringList names;
    for (int i = 0; i < cell->GetNameCount(); ++i) {
        QString name;
        int kind = 0;
        if (!cell->GetNameInfo(i, name, kind))
            continue;
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0, s = -1;
        // A cell name must sit exactly on the cell; a range name counts when the cell lies inside
        // it, bounds included.
        if (kind == cellctrl::NameCell && cell->GetNameCell(name, c1, r1, s) && s == sheet && c1 == col && r1 == row)
            names << name;
        else if (kind == cellctrl::NameRange && cell->GetNameRange(name, c1, r1, c2, r2, s) && s == sheet
                 && c1 <= col && col <= c2 && r1 <= row && row <= r2)
            names << name;
    }
    return names;
}

namespace {

QStringList dateNames(const TCell *cell, int col, int row, int sheet)
{
    // A case-sensitive substring test, so any name containing "[DATE]" anywhere counts.
    return CellNames(cell, col, row, sheet).filter(DateMarker, Qt::CaseSensitive);
}

} // namespace

bool SetDateVars(TCell *cell)
{
    const int sheet = cell->GetCurSheet();
    for (const QPoint &p : SelectedCells(cell)) {
        // Any of the cell's names may be its date name, not only the one GetCellName gives.
        if (!dateNames(cell, p.x(), p.y(), sheet).isEmpty())
            continue;
        // Searched again for each cell, so names defined earlier in this loop are already taken;
        // running out stops the loop with the earlier cells keeping their new names.
        const QString name = NextDateVarName(cell);
        if (name.isEmpty())
            return false;
        cell->DefineName(name, p.x(), p.y(), sheet);
        MakeVarCell(cell, p.x(), p.y(), sheet);
    }
    return true;
}

void CancelDateVars(TCell *cell)
{
    const int sheet = cell->GetCurSheet();
    for (const QPoint &p : SelectedCells(cell)) {
        const QStringList names = dateNames(cell, p.x(), p.y(), sheet);
        if (names.isEmpty())
            continue;
        for (const QString &name : names)
            if (const int index = cell->FindName(name); index >= 0)
                cell->DeleteName(index);
        // A cell that keeps another variable stays a variable cell.
        if (cell->GetCellName(p.x(), p.y(), sheet).isEmpty())
            UnmakeVarCell(cell, p.x(), p.y(), sheet);
    }
}

namespace {

// The first selected cell, unless it lies inside a merged range without being its top-left cell.
bool firstSelected(TCell *cell, int &col, int &row)
{
    // A nonzero return means nothing is selected.
    if (cell->GetFirstSelectedCell(col, row) != 0)
        return false;
    return isTopLeftOrUnmerged(cell, col, row);
}

} // namespace

void SetAutoId(TCell *cell)
{
    int col = 0, row = 0;
    if (!firstSelected(cell, col, row))
        return;
    const int sheet = cell->GetCurSheet();
    // Already holding AutoId: nothing to move, mark or redefine.
    if (cell->GetCellName(col, row, sheet) == AutoId)
        return;
    // One running number per workbook: the cell that had it gives it up with its marks.
    ReleaseName(cell, AutoId, col, row, sheet);
    cell->DefineName(AutoId, col, row, sheet);
    MakeVarCell(cell, col, row, sheet);
}

void CancelAutoId(TCell *cell)
{
    int col = 0, row = 0;
    if (!firstSelected(cell, col, row))
        return;
    const int sheet = cell->GetCurSheet();
    // Only a cell whose GetCellName is AutoId is cancelled, so a range holding AutoId over the
    // cell does not count.
    if (cell->GetCellName(col, row, sheet) != AutoId)
        return;
    const int index = cell->FindName(AutoId);
    if (index < 0)
        return;
    cell->DeleteName(index);
    UnmakeVarCell(cell, col, row, sheet);
}

QString MakeSealObjectName(TCell *cell, const QString &sealName)
{
    const int sheet = cell->GetCurSheet();
    QSet<QString> taken;
    // Names are collected case-folded, so a picture named with other letter case still blocks the
    // candidate.
    for (QString name = cell->GetFirstFloatImage(sheet); !name.isEmpty(); name = cell->GetNextFloatImage(sheet))
        taken.insert(name.toCaseFolded());
    for (int n = 1; n <= MaxNumberedName; ++n) {
        // For n = 12 and seal "S" this gives "ZAD_0012_S", with the number padded to four digits.
        const QString name = QStringLiteral("ZAD_%1_%2").arg(Delphi::formatDigits(n, 4), sealName);
        if (!taken.contains(name.toCaseFolded()))
            return name;
    }
    return {};
}

} // namespace VarCells
