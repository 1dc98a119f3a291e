/*
 * Implements TCell, a control that sits in front of a Workbook and exposes it through many small
 * methods. Most methods check the sheet, column and row, then read a cell through readCell or
 * change it through setCell or modifySheet, so that the workbook's signals, which the constructor
 * connects, report each change. TCell keeps only view state: the current sheet and cell, the
 * selection list with its emptySelection_ flag, the cell being edited, and walk cursors over
 * selected cells and floating pictures. It resets or clamps that state when the workbook changes
 * shape or when sheets are loaded, inserted, dropped or switched. Before an edit, changeRefusal
 * checks a reason set by the host and locked cells. beginBulk/endBulk brackets group many changes
 * into one repaint.
 */
#include "TCell.h"

#include "CellClipboard.h"
#include "SheetOutline.h"
#include "SheetUnits.h"
#include "WorkbookFormulas.h"
#include "WorkbookIO.h"
#include "XlsxExport.h"

#include <QCryptographicHash>
#include <QMetaMethod>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

using namespace cellctrl;

namespace {

// Header sizes are in sheet pixels: lineSize reports them for index 0, and GetCellRect adds them
// before the first column or row when the sheet shows its labels.
constexpr int HeaderColWidth = 40;    // width of the row-number column
constexpr int HeaderRowHeight = 20;   // height of the column-letter row
// 64 << 20 bytes; AddImage and AddImageFromBuffer return -1 for anything larger.
constexpr qint64 MaxPictureFile = 64 << 20;

// The sides of cell (col, row) of block `r` that a line command of `kind` (LinesAll ..
// LinesDiagUp) draws or erases; "all" takes the diagonals only when `allWithDiagonals`.
QVector<int> borderSides(int kind, const CellRange &r, int col, int row, bool allWithDiagonals)
{
    // For example, LinesOuter on block (2,2)-(4,3) gives cell (3,2) only SideTop, and gives cell
    // (2,3) SideLeft and SideBottom. A kind outside the listed cases gives no sides.
    QVector<int> sides;
    switch (kind) {
    case LinesAll:
        sides = {SideLeft, SideTop, SideRight, SideBottom};
        if (allWithDiagonals)
            sides << SideDiagDown << SideDiagUp;
        break;
    case LinesOuter:
        if (col == r.col1) sides << SideLeft;
        if (col == r.col2) sides << SideRight;
        if (row == r.row1) sides << SideTop;
        if (row == r.row2) sides << SideBottom;
        break;
    case LinesLeft: if (col == r.col1) sides << SideLeft; break;
    case LinesRight: if (col == r.col2) sides << SideRight; break;
    case LinesTop: if (row == r.row1) sides << SideTop; break;
    case LinesBottom: if (row == r.row2) sides << SideBottom; break;
    case LinesDiagDown: sides = {SideDiagDown}; break;
    case LinesDiagUp: sides = {SideDiagUp}; break;
    }
    return sides;
}

// Columns and rows are sized alike; only the sheet's fields and the sizes differ.
struct SheetLines {
    // Pointers to members let lineSize and setLineSize reach either Sheet::cols and colWidths or
    // Sheet::rows and rowHeights through one path.
    int Sheet::*count;
    QMap<int, int> Sheet::*sizes; // only the non-default ones
    int headerSize;
    int defaultSize;
};
constexpr SheetLines ColumnLines{&Sheet::cols, &Sheet::colWidths, HeaderColWidth, DefaultColWidth};
constexpr SheetLines RowLines{&Sheet::rows, &Sheet::rowHeights, HeaderRowHeight, DefaultRowHeight};

// The size of line `index` (0 is the header) in `unit`; -1 when there is no such line or unit.
int lineSize(const Workbook &book, const SheetLines &lines, int unit, int index, int sheet)
{
    // Returns -1 for a bad sheet, an index at or past the count, or an unknown unit; index 0 is
    // valid and answers the header size.
    if (!book.isValidSheet(sheet) || index < 0 || index >= book.sheet(sheet).*lines.count || !validSizeUnit(unit))
        return -1;
    if (index == 0)
        return pixelsToUnit(lines.headerSize, unit);
    // A line that is missing from the map has the default size.
    return pixelsToUnit((book.sheet(sheet).*lines.sizes).value(index, lines.defaultSize), unit);
}

// The header keeps its size; a line set to the default size is stored as having none.
bool setLineSize(Workbook &book, const SheetLines &lines, int unit, int size, int index, int sheet)
{
    // The size is converted before the checks, and a negative pixel count refuses the call; index
    // 0, the header, is refused too.
    const int pixels = unitToPixels(size, unit);
    if (!book.isValidSheet(sheet) || index < 1 || index >= book.sheet(sheet).*lines.count || pixels < 0)
        return false;
    return book.modifySheet(sheet, [&lines, pixels, index](Sheet &s) {
        // Setting a line back to the default removes its entry, so the map only ever holds
        // non-default sizes.
        if (pixels == lines.defaultSize)
            (s.*lines.sizes).remove(index);
        else
            (s.*lines.sizes).insert(index, pixels);
    });
}

// The sheet password is kept as a random 16-byte salt followed by SHA-256(salt + UTF-8 text),
// never as the text itself.
constexpr int SaltSize = 16;

// An empty password gives an empty hash, which passwordMatches takes as no password. Without a
// salt, 16 fresh bytes are drawn from the system generator. With a salt, which passwordMatches
// takes from a stored value, that salt is reused so the whole result can be compared. The result
// is 16 + 32 = 48 bytes.
QByteArray passwordHash(const QString &password, QByteArray salt = {})
{
    if (password.isEmpty())
        return {};
    if (salt.isEmpty()) {
        quint32 words[SaltSize / 4];
        QRandomGenerator::system()->fillRange(words);
        salt = QByteArray(reinterpret_cast<const char *>(words), SaltSize);
    }
    return salt + QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

// An empty stored value matches any password. Otherwise the stored value must be longer than the
// salt, and its first 16 bytes salt a new hash of the given password, which must equal the stored
// value byte for byte.
bool passwordMatches(const QByteArray &stored, const QString &password)
{
    if (stored.isEmpty())
        return true;
    return stored.size() > SaltSize && passwordHash(password, stored.left(SaltSize)) == stored;
}

} // namespace

// These are the texts sent through editRefused; changeRefusal returns LockedCellRefusal for a cell
// that refuses changes.
const QString TCell::LockedCellRefusal = QStringLiteral("单元格已加锁，不能修改。");
const QString TCell::ProtectedLockRefusal = QStringLiteral("表页已保护，不能更改单元格的锁定。请先解除表页保护。");

// book_ is created with this control as its parent. Its per-cell and whole-book signals drive the
// control's reactions.
TCell::TCell(QWidget *parent) : QWidget(parent), book_(new Workbook(this))
{
    connect(book_, &Workbook::cellChanged, this, &TCell::OnChangeCell);
    connect(book_, &Workbook::changed, this, &TCell::onBookChanged);
}

TCell::~TCell()
{
    // Any print job still open ends before the control goes away.
    EndPrintJob();
}

// Qt calls this for each connection made to a signal of this object. While answeringConnects_ is
// above zero, the connect helpers are making the connection and it passes silently. A plain
// connect to one of the three answering signals warns and names the helper: name() + 2 drops the
// leading "On", so OnAllowEditCell points to connectAllowEditCell.
void TCell::connectNotify(const QMetaMethod &signal)
{
    if (answeringConnects_ > 0)
        return;
    if (signal == QMetaMethod::fromSignal(&TCell::OnAllowEditCell)
        || signal == QMetaMethod::fromSignal(&TCell::OnKeyDown2)
        || signal == QMetaMethod::fromSignal(&TCell::OnCommitCellEdit))
        qWarning("TCell: %s answers only over a direct connection; connect it through connect%s",
                 signal.name().constData(), signal.name().constData() + 2);
}

// Charts are redrawn after every change. The current sheet, cell and selection are clamped only
// after structural or whole-book changes. While a bracket opened through CellOp161 is open, the
// repaint waits for the bracket to close.
void TCell::onBookChanged(const Damage &damage)
{
    redrawCharts(damage);
    if (damage.kinds & (Damage::Structure | Damage::Everything))
        clampCurrent();
    if (!bulkOpen_)
        Q_EMIT repaintRequested();
}

// If the current sheet is gone, the last sheet becomes current, its selection is dropped, and
// OnSheetChanged reports the switch.
void TCell::clampCurrent()
{
    const int count = book_->sheetCount();
    if (curSheet_ >= count) {
        curSheet_ = count - 1;
        selection_.clear();
        emptySelection_ = false;
        Q_EMIT OnSheetChanged(curSheet_);
    }
    const Sheet &s = book_->sheet(curSheet_);
    // Counts include header 0, so data cells run 1 .. count-1; for example, when a sheet is cut to
    // 5 rows, current row 8 becomes row 4.
    curCol_ = std::clamp(curCol_, 1, s.cols - 1);
    curRow_ = std::clamp(curRow_, 1, s.rows - 1);
    // Each selection range is cut at the new far edges, and a range that then fails isValid() is
    // dropped.
    QVector<CellRange> kept;
    for (CellRange r : std::as_const(selection_)) {
        r.col2 = std::min(r.col2, s.cols - 1);
        r.row2 = std::min(r.row2, s.rows - 1);
        if (r.isValid())
            kept.append(r);
    }
    selection_ = kept;
}

bool TCell::validCell(int col, int row, int sheet) const
{
    return book_->isValidCell(col, row, sheet);
}

Cell TCell::cellAt(int col, int row, int sheet) const
{
    return book_->cell(col, row, sheet);
}

// Returns fallback for an address outside the workbook, so each getter below states what a bad
// address gives (-1, 0 or empty).
template <class T, class F>
T TCell::readCell(int col, int row, int sheet, T fallback, F getter) const
{
    if (!validCell(col, row, sheet))
        return fallback;
    return getter(cellAt(col, row, sheet));
}

// Every single-cell change goes through modifyCell, and its bool is what the setters return.
bool TCell::setCell(int col, int row, int sheet, const std::function<void(Cell &)> &change)
{
    return book_->modifyCell(col, row, sheet, change);
}

// ---------------------------------------------------------------- workbook as a whole

int TCell::SaveToBuffer(QByteArray &buffer)
{
    // The buffer is replaced, not appended to, and the byte count is returned.
    buffer = saveWorkbook(book_->data());
    return int(buffer.size());
}

bool TCell::LoadFromBuffer(const QByteArray &buffer)
{
    WorkbookData data;
    QString error;
    // On failure the loaded workbook stays as it was and lastError_ keeps the loader's message; on
    // success the message is cleared before the data is taken over.
    if (!loadWorkbook(buffer, data, &error)) {
        lastError_ = error;
        return false;
    }
    lastError_.clear();
    adoptWorkbook(std::move(data));
    return true;
}

void TCell::adoptWorkbook(WorkbookData data)
{
    // An open editor is cancelled, not committed, because its cell belongs to data that is about
    // to go away.
    Q_EMIT cancelEditRequested();
    editCol_ = editRow_ = 0;
    // View state goes back to sheet 0, cell (1,1) before the data is replaced. OnSheetChanged is
    // sent only when the sheet number actually changed.
    const int oldSheet = curSheet_;
    curSheet_ = 0;
    curCol_ = curRow_ = 1;
    selection_.clear();
    emptySelection_ = false;
    book_->replaceData(std::move(data));
    if (oldSheet != 0)
        Q_EMIT OnSheetChanged(0);
}

void TCell::ResetContent()
{
    // Same order of steps as adoptWorkbook, with an empty workbook in place of loaded data.
    Q_EMIT cancelEditRequested();
    editCol_ = editRow_ = 0;
    const int oldSheet = curSheet_;
    curSheet_ = 0;
    curCol_ = curRow_ = 1;
    selection_.clear();
    emptySelection_ = false;
    book_->reset();
    if (oldSheet != 0)
        Q_EMIT OnSheetChanged(0);
}

int TCell::IsModified() const
{
    return book_->isModified() ? 1 : 0;
}

void TCell::SetModified(int flag)
{
    book_->setModified(flag != 0);
}

void TCell::CommitCellEdit()
{
    // editCol_ is 0 when no editor is open, and only then is no commit requested; the edit
    // position is cleared in both cases.
    if (editCol_ != 0)
        Q_EMIT commitEditRequested();
    editCol_ = editRow_ = 0;
}

// flag 0 opens the bracket and any other flag closes it. A second open, or a close with nothing
// open, does nothing. While the bracket is open, onBookChanged sends no repaint.
void TCell::CellOp161(int flag)
{
    // A switch rather than a counter: callers close the bracket without having opened it.
    if (flag == 0 && !bulkOpen_) {
        bulkOpen_ = true;
        book_->beginBulk();
    } else if (flag != 0 && bulkOpen_) {
        // the changes the bracket held back are announced first; one repaint follows them all
        book_->endBulk();
        bulkOpen_ = false;
        Q_EMIT repaintRequested();
    }
}

void TCell::CellOp158()
{
    Q_EMIT cancelEditRequested();
    editCol_ = editRow_ = 0;
    // This is read before clearing, because afterwards both are false.
    const bool hadHistory = book_->canUndo() || book_->canRedo();
    book_->clearHistory();
    // Hosts show undo and redo as enabled or not: they re-read them, as after an undo.
    if (hadHistory)
        Q_EMIT historyMoved();
}

void TCell::CellOp174()
{
    // Brings the current sheet, cell and selection into the workbook's present bounds, then
    // repaints.
    clampCurrent();
    Q_EMIT repaintRequested();
}

void TCell::CellOp164()
{
    Q_EMIT repaintRequested();
}

void TCell::CellOp267()
{
    Q_EMIT cancelEditRequested();
    editCol_ = editRow_ = 0;
    // SetCurSheet does nothing when sheet 0 is already shown, but MoveToCell still clears the
    // selection and reports cell (1,1).
    SetCurSheet(0);
    MoveToCell(1, 1);
}

void TCell::Invalidate()
{
    Q_EMIT repaintRequested();
}

// ---------------------------------------------------------------- sheets

int TCell::GetSheetCount() const
{
    return book_->sheetCount();
}

// Switching commits an open edit first, so its text goes to the sheet it was typed on. Asking for
// the sheet already shown keeps its cell and selection.
bool TCell::SetCurSheet(int sheet)
{
    if (!book_->isValidSheet(sheet))
        return false;
    if (sheet == curSheet_)
        return true;
    CommitCellEdit();
    curSheet_ = sheet;
    curCol_ = curRow_ = 1;
    selection_.clear();
    emptySelection_ = false;
    Q_EMIT OnSheetChanged(sheet);
    return true;
}

QString TCell::GetSheetLabel(int sheet) const
{
    return book_->isValidSheet(sheet) ? book_->sheet(sheet).label : QString();
}

bool TCell::SetSheetLabel(int sheet, const QString &label)
{
    return book_->setSheetLabel(sheet, label);
}

bool TCell::InsertSheet(int index, int count)
{
    if (!book_->insertSheets(index, count))
        return false;
    // The first new sheet becomes current: callers address the new sheets from it.
    showInsertedSheet(index);
    return true;
}

// Unlike SetCurSheet, this signals even when index equals curSheet_, because a different sheet now
// stands at that number.
void TCell::showInsertedSheet(int index)
{
    CommitCellEdit();
    curSheet_ = index;
    curCol_ = curRow_ = 1;
    selection_.clear();
    emptySelection_ = false;
    Q_EMIT OnSheetChanged(curSheet_);
}

bool TCell::DropSheets(int index, int count)
{
    // This is the number actually removed when the span runs past the end; for example 5 sheets,
    // index 3, count 10 gives 2.
    const int dropped = std::min(count, GetSheetCount() - index);
    const int before = curSheet_;
    if (!book_->dropSheets(index, count))
        return false;
    // A current sheet after the removed ones moves down by dropped. One inside them goes to the
    // sheet that now holds number index, or to the last sheet when none follow. For example, with
    // 6 sheets and 2 dropped at 1, current 4 becomes 2, and current 1 stays 1 but shows another
    // sheet.
    int now = before;
    if (before >= index + dropped)
        now = before - dropped;
    else if (before >= index)
        now = std::min(index, GetSheetCount() - 1);
    // The view must show another sheet even when the number stayed: the sheet it showed is gone.
    if (now != curSheet_ || (before >= index && before < index + dropped)) {
        curSheet_ = now;
        curCol_ = curRow_ = 1;
        selection_.clear();
        emptySelection_ = false;
        Q_EMIT OnSheetChanged(curSheet_);
    }
    return true;
}

int TCell::GetCols(int sheet) const
{
    return book_->isValidSheet(sheet) ? book_->sheet(sheet).cols : 0;
}

int TCell::GetRows(int sheet) const
{
    return book_->isValidSheet(sheet) ? book_->sheet(sheet).rows : 0;
}

bool TCell::SetCols(int cols, int sheet)
{
    // The row count is kept as it is; only the column count changes. SetRows does the reverse.
    return book_->isValidSheet(sheet) && book_->setSheetSize(sheet, cols, book_->sheet(sheet).rows);
}

bool TCell::SetRows(int rows, int sheet)
{
    return book_->isValidSheet(sheet) && book_->setSheetSize(sheet, book_->sheet(sheet).cols, rows);
}

bool TCell::InsertRows(int row, int count, int sheet) { return book_->insertRows(row, count, sheet); }
bool TCell::RemoveRows(int row, int count, int sheet) { return book_->removeRows(row, count, sheet); }
bool TCell::InsertCols(int col, int count, int sheet) { return book_->insertCols(col, count, sheet); }
bool TCell::RemoveCols(int col, int count, int sheet) { return book_->removeCols(col, count, sheet); }

bool TCell::SetScale(int sheet, double scale)
{
    // NaN and infinities fail isfinite. Zoom goes through setSheetViewState, not modifySheet.
    if (!std::isfinite(scale) || scale < MinZoom || scale > MaxZoom)
        return false;
    return book_->setSheetViewState(sheet, [=](Sheet &s) { s.zoom = scale; });
}

double TCell::GetScale(int sheet) const
{
    return book_->isValidSheet(sheet) ? book_->sheet(sheet).zoom : 1.0;
}

bool TCell::ShowGridLine(int show, int sheet)
{
    return book_->modifySheet(sheet, [=](Sheet &s) { s.showGrid = show != 0; });
}

int TCell::GetGridLineState(int sheet) const
{
    return book_->isValidSheet(sheet) && book_->sheet(sheet).showGrid ? 1 : 0;
}

int TCell::GetColWidth(int unit, int col, int sheet) const
{
    return lineSize(*book_, ColumnLines, unit, col, sheet);
}

bool TCell::SetColWidth(int unit, int size, int col, int sheet)
{
    return setLineSize(*book_, ColumnLines, unit, size, col, sheet);
}

int TCell::GetRowHeight(int unit, int row, int sheet) const
{
    return lineSize(*book_, RowLines, unit, row, sheet);
}

bool TCell::SetRowHeight(int unit, int size, int row, int sheet)
{
    return setLineSize(*book_, RowLines, unit, size, row, sheet);
}

bool TCell::SetFixedCol(int col1, int col2)
{
    const int cols = GetCols(curSheet_);
    // A pair with col1 >= 1 and col2 >= col1 freezes columns 1 .. col2; any other pair with col1
    // >= 0 unfreezes. For example (2,3) freezes through column 3, and (3,2) sets 0. col2 must be
    // below the column count.
    const int frozen = (col1 >= 1 && col2 >= col1) ? col2 : 0;
    if (frozen >= cols || col1 < 0)
        return false;
    return book_->modifySheet(curSheet_, [=](Sheet &s) { s.frozenCols = frozen; });
}

bool TCell::SetFixedRow(int row1, int row2)
{
    const int rows = GetRows(curSheet_);
    const int frozen = (row1 >= 1 && row2 >= row1) ? row2 : 0;
    if (frozen >= rows || row1 < 0)
        return false;
    return book_->modifySheet(curSheet_, [=](Sheet &s) { s.frozenRows = frozen; });
}

bool TCell::SetRowPageBreak(int row, int state)
{
    // Only data rows qualify. Any non-zero state sets the break, and the set ignores repeats.
    if (row < 1 || row >= GetRows(curSheet_))
        return false;
    return book_->modifySheet(curSheet_, [=](Sheet &s) {
        if (state)
            s.rowBreaks.insert(row);
        else
            s.rowBreaks.remove(row);
    });
}

bool TCell::SetColPageBreak(int col, int state)
{
    if (col < 1 || col >= GetCols(curSheet_))
        return false;
    return book_->modifySheet(curSheet_, [=](Sheet &s) {
        if (state)
            s.colBreaks.insert(col);
        else
            s.colBreaks.remove(col);
    });
}

int TCell::GetRowPageBreak(int row) const
{
    return book_->sheet(curSheet_).rowBreaks.contains(row) ? 1 : 0;
}

int TCell::GetColPageBreak(int col) const
{
    return book_->sheet(curSheet_).colBreaks.contains(col) ? 1 : 0;
}

static bool setLinesHidden(Workbook *book, int sheet, bool rows, int first, int last, bool hide)
{
    if (!book->isValidSheet(sheet))
        return false;
    const int count = rows ? book->sheet(sheet).rows : book->sheet(sheet).cols;
    if (first < 1 || last < first || last >= count)
        return false;
    return book->modifySheet(sheet, [=](Sheet &s) {
        QSet<int> &set = rows ? s.hiddenRows : s.hiddenCols;
        for (int i = first; i <= last; ++i) {
            if (hide)
                set.insert(i);
            else
                set.remove(i);
        }
        if (hide)
            return;
        // A line sized to nothing is hidden too: it shows again at the default size.
        QMap<int, int> &sizes = rows ? s.rowHeights : s.colWidths;
        // Only entries inside first .. last are looked at. erase returns the next entry, so the
        // walk stays valid while sizes of 0 are removed.
        for (auto it = sizes.lowerBound(first); it != sizes.end() && it.key() <= last;)
            it = it.value() == 0 ? sizes.erase(it) : std::next(it);
    });
}

bool TCell::HideRow(int row1, int row2) { return setLinesHidden(book_, curSheet_, true, row1, row2, true); }
bool TCell::UnhideRow(int row1, int row2) { return setLinesHidden(book_, curSheet_, true, row1, row2, false); }
bool TCell::HideCol(int col1, int col2) { return setLinesHidden(book_, curSheet_, false, col1, col2, true); }
bool TCell::UnhideCol(int col1, int col2) { return setLinesHidden(book_, curSheet_, false, col1, col2, false); }

bool TCell::LockSheet(int sheet, const QString &password)
{
    // An empty password stores an empty hash, and UnlockSheet then accepts any password. Locking
    // again replaces the hash with one built on a new salt.
    return book_->modifySheet(sheet, [&](Sheet &s) {
        s.protect = true;
        s.passwordHash = passwordHash(password);
    });
}

bool TCell::UnlockSheet(int sheet, const QString &password)
{
    if (!book_->isValidSheet(sheet))
        return false;
    const Sheet &s = book_->sheet(sheet);
    // A wrong password returns false and leaves the protection and its hash as they were.
    if (!passwordMatches(s.passwordHash, password))
        return false;
    return book_->modifySheet(sheet, [](Sheet &t) {
        t.protect = false;
        t.passwordHash.clear();
    });
}

int TCell::IsSheetLocked(int sheet) const
{
    return book_->isValidSheet(sheet) && book_->sheet(sheet).protect ? 1 : 0;
}

bool TCell::CopySheet(int target, int source)
{
    // An open edit on the target sheet is committed before the copy replaces that sheet.
    if (target == curSheet_)
        CommitCellEdit();
    return book_->copySheetOnto(source, target);
}

// ---------------------------------------------------------------- cell content

QString TCell::GetCellText(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, QString(), [&](const Cell &c) {
        // A cell holding only a number has no text of its own, so its formatted display text is
        // returned instead.
        return c.text.isEmpty() && c.number ? book_->displayText(col, row, sheet) : c.text;
    });
}

bool TCell::SetCellText(int col, int row, int sheet, const QString &text)
{
    // Typed text replaces any formula and stored number.
    return setCell(col, row, sheet, [&](Cell &c) {
        c.text = text;
        c.formula.clear();
        c.number.reset();
    });
}

QString TCell::GetCellDisplayText(int col, int row, int sheet) const
{
    if (!validCell(col, row, sheet))
        return {};
    const QString shown = book_->displayText(col, row, sheet);
    // A button cell without text of its own shows its caption, as the painter draws it.
    if (shown.isEmpty() && GetCellKind(col, row, sheet) == cellctrl::KindButton)
        return readCell(col, row, sheet, QString(), [](const cellctrl::Cell &c) { return c.buttonText; });
    return shown;
}

double TCell::GetCellDouble(int col, int row, int sheet) const
{
    // Values are taken in this order: the formula's result (0 unless the engine gives a number),
    // then the stored number, then the text parsed after trimming. For example " 12.5 " gives 12.5
    // and "abc" gives 0.
    return readCell(col, row, sheet, 0.0, [&](const Cell &c) {
        if (!c.formula.isEmpty()) {
            const formula::Value v = book_->formulas().engine().value(sheet, col, row);
            return v.type == formula::Value::Number ? v.number : 0.0;
        }
        if (c.number)
            return *c.number;
        bool ok = false;
        const double v = c.text.trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    });
}

bool TCell::SetCellDouble(int col, int row, int sheet, double value)
{
    // Infinity and NaN are refused.
    if (!std::isfinite(value))
        return false;
    return setCell(col, row, sheet, [=](Cell &c) {
        c.number = value;
        c.text.clear();
        c.formula.clear();
    });
}

QString TCell::GetFormula(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, QString(), [](const Cell &c) { return c.formula; });
}

int TCell::SetFormula(int col, int row, int sheet, const QString &formula)
{
    // One leading "=" is dropped, so "=A1+1" and "A1+1" store the same formula.
    QString f = formula.trimmed();
    if (f.startsWith(u'='))
        f.remove(0, 1);
    // A formula that cannot be read is refused and the cell keeps what it had.
    if (!validCell(col, row, sheet) || (!f.isEmpty() && !book_->checkFormula(f, sheet).isEmpty()))
        return 0;
    const bool ok = setCell(col, row, sheet, [&](Cell &c) {
        c.formula = f;
        // An empty formula also clears the text, which leaves the cell without a value; for a
        // non-empty formula the text is kept, and SetFormulaResult writes into it.
        if (f.isEmpty())
            c.text.clear();
        c.number.reset();
    });
    return ok ? 1 : 0;
}

void TCell::CalculateAll()
{
    book_->calculateAll();
}

QString TCell::GetCellAddress(int col, int row) const
{
    // This checks the format's limits MaxCols and MaxRows, not the size of any sheet.
    if (col < 1 || col >= MaxCols || row < 1 || row >= MaxRows)
        return {};
    return formula::cellAddressText(col, row);
}

bool TCell::SetFormulaResult(int col, int row, int sheet, const QString &value)
{
    // Only a formula cell takes a result; the value goes into the text and the formula stays.
    if (!validCell(col, row, sheet) || GetFormula(col, row, sheet).isEmpty())
        return false;
    return setCell(col, row, sheet, [&](Cell &c) { c.text = value; });
}

QString TCell::GetCellNote(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, QString(), [](const Cell &c) { return c.note; });
}

bool TCell::SetCellNote(int col, int row, int sheet, const QString &note)
{
    return setCell(col, row, sheet, [&](Cell &c) { c.note = note; });
}

QString TCell::GetCellTip(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, QString(), [](const Cell &c) { return c.tip; });
}

bool TCell::SetCellTip(int col, int row, int sheet, const QString &tip)
{
    return setCell(col, row, sheet, [&](Cell &c) { c.tip = tip; });
}

QString TCell::GetCellHyperlink(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, QString(), [](const Cell &c) { return c.hyperlink; });
}

bool TCell::SetCellHyperlink(int col, int row, int sheet, const QString &link)
{
    return setCell(col, row, sheet, [&](Cell &c) { c.hyperlink = link; });
}

bool TCell::MarkCell(int col, int row, int sheet, const QString &text, int style, const QString &extra, int kind)
{
    // Kind 0 needs a text; other kinds may carry an empty one.
    if (kind == 0 && text.isEmpty())
        return false;
    return setCell(col, row, sheet, [&](Cell &c) { c.mark = {text, style, extra, kind}; });
}

bool TCell::UnmarkCell(int col, int row, int sheet)
{
    return setCell(col, row, sheet, [](Cell &c) { c.mark = CellMark(); });
}

int TCell::IsCellMarked(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, 0, [](const Cell &c) { return c.mark.isSet() ? 1 : 0; });
}

bool TCell::SetDropCell(int col, int row, int sheet, const QString &items, int style)
{
    if (style != DropListOnly && style != DropEditable && style != 1)
        return false;
    // CRLF and LF both separate items. Trailing empty lines are dropped but empty items in the
    // middle stay; for example "a\r\n\r\nb\r\n" gives a, "", b.
    QString text = items;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList list = text.split(u'\n');
    while (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return setCell(col, row, sheet, [&](Cell &c) {
        c.kind = KindDropDown;
        c.dropItems = list;
        c.dropStyle = style;
    });
}

QString TCell::GetDropItems(int col, int row, int sheet) const
{
    // Items come back joined with CRLF.
    return readCell(col, row, sheet, QString(), [](const Cell &c) { return c.dropItems.join(QStringLiteral("\r\n")); });
}

bool TCell::SetButtonCell(int col, int row, int sheet, const QString &caption)
{
    // Drop-down items and style are reset when the cell becomes a button.
    return setCell(col, row, sheet, [&](Cell &c) {
        c.kind = KindButton;
        c.buttonText = caption;
        c.dropItems.clear();
        c.dropStyle = DropListOnly;
    });
}

int TCell::GetCellKind(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, -1, [](const Cell &c) { return c.kind; });
}

bool TCell::ClearCell(int col, int row, int sheet, int code)
{
    // code is a bit set: zero, negative values and unknown bits are refused.
    if (code <= 0 || (code & ~(ClearContent | ClearFormula | ClearHyperlink | ClearFormat | ClearAll)) != 0)
        return false;
    return setCell(col, row, sheet, [=](Cell &c) {
        // ClearAll wins over every other bit and resets the whole cell, format included.
        if (code & ClearAll) {
            c = Cell();
            return;
        }
        if (code & ClearContent) {
            c.text.clear();
            c.formula.clear();
            c.number.reset();
        }
        // The text of a formula cell holds its result, so it is cleared with the formula; typed
        // text and numbers stay.
        if (code & ClearFormula) {
            if (!c.formula.isEmpty())
                c.text.clear();
            c.formula.clear();
        }
        if (code & ClearHyperlink)
            c.hyperlink.clear();
        if (code & ClearFormat)
            c.format = CellFormat();
    });
}

// ---------------------------------------------------------------- cell format

#define CELL_INT_PROPERTY(Getter, Setter, field, fallback, valid)                         \
    int TCell::Getter(int col, int row, int sheet) const                                  \
    {                                                                                     \
        return readCell(col, row, sheet, fallback, [](const Cell &c) { return int(c.format.field); }); \
    }                                                                                     \
    bool TCell::Setter(int col, int row, int sheet, int value)                            \
    {                                                                                     \
        if (!(valid))                                                                     \
            return false;                                                                 \
        return setCell(col, row, sheet, [=](Cell &c) { c.format.field = value; });       \
    }

// Each use defines a getter that returns the format field as int, or the fallback for a bad cell,
// and a setter that tests the condition on value before setCell. For fonts and colours, -1 is
// accepted beside the palette indices.
CELL_INT_PROPERTY(GetCellFont, SetCellFont, font, -1,
                  value >= -1 && value < book_->data().fonts.size())
CELL_INT_PROPERTY(GetCellFontSize, SetCellFontSize, fontSize, 0, value >= 1 && value <= MaxFontSize)
CELL_INT_PROPERTY(GetCellFontStyle, SetCellFontStyle, fontStyle, 0, value >= 0 && (value & ~FontStyleMask) == 0)
CELL_INT_PROPERTY(GetCellTextColor, SetCellTextColor, textColor, -1,
                  value >= -1 && value < book_->data().colors.size())
CELL_INT_PROPERTY(GetCellBackColor, SetCellBackColor, backColor, -1,
                  value >= -1 && value < book_->data().colors.size())
CELL_INT_PROPERTY(GetCellTextStyle, SetCellTextStyle, textStyle, 0, value >= 0 && value <= 3)
CELL_INT_PROPERTY(GetCellAlign, SetCellAlign, align, 0,
                  value >= 0 && (value & ~(AlignHorizontalMask | AlignVerticalMask)) == 0)
CELL_INT_PROPERTY(GetCellNumType, SetCellNumType, numType, 0, value >= 0 && value <= NumTypeMax)
CELL_INT_PROPERTY(GetCellDigital, SetCellDigital, decimals, -1, value >= -1 && value <= 30)
CELL_INT_PROPERTY(GetCellSeparator, SetCellSeparator, separator, 0, value >= 0 && value <= SeparatorOn)
CELL_INT_PROPERTY(GetCellDateStyle, SetCellDateStyle, dateStyle, 0, value >= 0 && value <= 255)
CELL_INT_PROPERTY(GetCellTimeStyle, SetCellTimeStyle, timeStyle, 0, value >= 0 && value <= 255)
CELL_INT_PROPERTY(GetCellInputMode, SetCellInputMode, inputMode, 0, value >= 0 && value <= 255)

#undef CELL_INT_PROPERTY

int TCell::GetCellNoPrint(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, 0, [](const Cell &c) { return c.format.noPrint ? 1 : 0; });
}

bool TCell::SetCellNoPrint(int col, int row, int sheet, int flag)
{
    // Only 0 and 1 are accepted.
    if (flag != 0 && flag != 1)
        return false;
    return setCell(col, row, sheet, [=](Cell &c) { c.format.noPrint = flag != 0; });
}

int TCell::GetCellBorder(int col, int row, int sheet, int side) const
{
    // A side outside 0 .. BorderSideCount-1 answers -1, the same as a bad cell.
    if (side < 0 || side >= BorderSideCount)
        return -1;
    return readCell(col, row, sheet, -1, [=](const Cell &c) { return c.format.border[side]; });
}

bool TCell::SetCellBorder(int col, int row, int sheet, int side, int lineCode, int colorIndex)
{
    // colorIndex may be -1 or any palette index.
    if (side < 0 || side >= BorderSideCount || lineCode < 0 || lineCode > LineCodeMax
        || colorIndex < -1 || colorIndex >= book_->data().colors.size())
        return false;
    return setCell(col, row, sheet, [=](Cell &c) {
        c.format.border[side] = lineCode;
        c.format.borderColor[side] = colorIndex;
    });
}

bool TCell::SetRangeBorder(int col1, int row1, int col2, int row2, int kind, int lineCode, int colorIndex)
{
    // This works on the current sheet, and normalising lets the two corners come in either order.
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    const int sheet = curSheet_;
    if (kind < LinesAll || kind > LinesDiagUp || lineCode < 0 || lineCode > LineCodeMax
        || colorIndex < -1 || colorIndex >= book_->data().colors.size()
        || !validCell(r.col1, r.row1, sheet) || !validCell(r.col2, r.row2, sheet))
        return false;
    // All cell changes of the block share one bulk bracket. Each cell gets the sides borderSides
    // gives it, and "all" draws no diagonals here. The call returns true once the checks above
    // pass.
    book_->beginBulk();
    for (int row = r.row1; row <= r.row2; ++row) {
        for (int col = r.col1; col <= r.col2; ++col) {
            const QVector<int> sides = borderSides(kind, r, col, row, false);
            for (int side : std::as_const(sides))
                SetCellBorder(col, row, sheet, side, lineCode, colorIndex);
        }
    }
    book_->endBulk();
    return true;
}

bool TCell::ClearRangeBorder(int col1, int row1, int col2, int row2, int kind)
{
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    const int sheet = curSheet_;
    if (kind < LinesAll || kind > LinesDiagUp || !validCell(r.col1, r.row1, sheet) || !validCell(r.col2, r.row2, sheet))
        return false;
    book_->beginBulk();
    for (int row = r.row1; row <= r.row2; ++row) {
        for (int col = r.col1; col <= r.col2; ++col) {
            // Erasing every line also takes the diagonals and the neighbours' shared sides.
            const QVector<int> sides = borderSides(kind, r, col, row, true);
            for (int side : std::as_const(sides))
                setCell(col, row, sheet, [=](Cell &c) {
                    c.format.border[side] = LineUnset;
                    c.format.borderColor[side] = -1;
                });
            // A line between two cells may be stored on either of them.
            auto clearNeighbour = [&](int c2, int r2, int side) {
                if (validCell(c2, r2, sheet))
                    setCell(c2, r2, sheet, [=](Cell &c) {
                        c.format.border[side] = LineUnset;
                        c.format.borderColor[side] = -1;
                    });
            };
            if (sides.contains(SideLeft)) clearNeighbour(col - 1, row, SideRight);
            if (sides.contains(SideRight)) clearNeighbour(col + 1, row, SideLeft);
            if (sides.contains(SideTop)) clearNeighbour(col, row - 1, SideBottom);
            if (sides.contains(SideBottom)) clearNeighbour(col, row + 1, SideTop);
        }
    }
    book_->endBulk();
    return true;
}

bool TCell::SetCellImage(int col, int row, int sheet, int image, int style, int halign, int valign)
{
    // An image of -1 removes the cell picture; other values must index the image list, and style
    // and alignments must be 0 .. 255.
    if (image < -1 || image >= book_->data().images.size() || style < 0 || halign < 0 || valign < 0
        || style > 255 || halign > 255 || valign > 255)
        return false;
    return setCell(col, row, sheet, [=](Cell &c) {
        c.image = image < 0 ? CellImage() : CellImage{image, style, halign, valign};
    });
}

int TCell::GetCellImage(int col, int row, int sheet) const
{
    return readCell(col, row, sheet, -1, [](const Cell &c) { return c.image.image; });
}

// ---------------------------------------------------------------- palettes and pictures

int TCell::FindFontIndex(const QString &name, int add)
{
    return book_->findFontIndex(name, add != 0);
}

QString TCell::GetFontName(int index) const
{
    return book_->fontName(index);
}

int TCell::FindColorIndex(const QColor &color, int add)
{
    return book_->findColorIndex(color, add != 0);
}

QColor TCell::GetColor(int index) const
{
    return book_->color(index);
}

int TCell::AddImage(const QString &file)
{
    QFile f(file);
    // A file that cannot be opened or is larger than MaxPictureFile gives -1; otherwise the index
    // comes from addImage.
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxPictureFile)
        return -1;
    return book_->addImage(f.readAll());
}

int TCell::AddImageFromBuffer(const QByteArray &bytes)
{
    if (bytes.size() > MaxPictureFile)
        return -1;
    return book_->addImage(bytes);
}

bool TCell::AddFloatImage(int col, int row, int sheet, const QString &name, int image)
{
    FloatImage p;
    p.name = name;
    p.image = image;
    p.col = col;
    p.row = row;
    return book_->addFloatImage(sheet, p);
}

bool TCell::DeleteFloatImage(int sheet, const QString &name)
{
    return book_->deleteFloatImage(sheet, name);
}

QString TCell::GetFirstFloatImage(int sheet)
{
    // Any earlier walk ends here. A bad or empty sheet leaves floatWalkSheet_ at -1, so
    // GetNextFloatImage then answers empty.
    floatWalkSheet_ = -1;
    if (!book_->isValidSheet(sheet) || book_->sheet(sheet).floatImages.isEmpty())
        return {};
    floatWalkSheet_ = sheet;
    floatWalkPos_ = 0;
    floatWalkName_ = book_->sheet(sheet).floatImages.first().name;
    return floatWalkName_;
}

QString TCell::GetNextFloatImage(int sheet)
{
    if (sheet != floatWalkSheet_ || !book_->isValidSheet(sheet))
        return {};
    const auto &list = book_->sheet(sheet).floatImages;
    // The picture returned last may have been deleted since; then the one after it now
    // stands at its place.
    int pos = floatWalkPos_;
    // For example, with pictures A, B, C and the walk at B, once B is deleted the list is A, C.
    // Position 1 holds C, not B, and floatImageIndex finds no B, so pos stays 1 and C comes next.
    // A picture that moved is followed from its new place.
    if (pos < list.size() && list[pos].name == floatWalkName_)
        ++pos;
    else {
        const int at = book_->floatImageIndex(sheet, floatWalkName_);
        if (at >= 0)
            pos = at + 1;
    }
    // Past the end the walk closes, so later calls answer empty until GetFirstFloatImage starts
    // again.
    if (pos >= list.size()) {
        floatWalkSheet_ = -1;
        return {};
    }
    floatWalkPos_ = pos;
    floatWalkName_ = list[pos].name;
    return floatWalkName_;
}

int TCell::GetFloatImageCount(int sheet) const
{
    return book_->isValidSheet(sheet) ? int(book_->sheet(sheet).floatImages.size()) : 0;
}

// ---------------------------------------------------------------- merges

int TCell::GetMergeRange(int col, int row, int &col1, int &row1, int &col2, int &row2) const
{
    // Only the current sheet is looked at. An unmerged cell answers itself as a one-cell range and
    // returns 0.
    const auto m = book_->mergeAt(col, row, curSheet_);
    if (!m) {
        col1 = col2 = col;
        row1 = row2 = row;
        return 0;
    }
    col1 = m->col1;
    row1 = m->row1;
    col2 = m->col2;
    row2 = m->row2;
    return 1;
}

bool TCell::MergeCells(int col1, int row1, int col2, int row2)
{
    return book_->mergeCells({col1, row1, col2, row2}, curSheet_);
}

bool TCell::UnmergeCells(int col1, int row1, int col2, int row2)
{
    return book_->unmergeCells({col1, row1, col2, row2}, curSheet_);
}

// ---------------------------------------------------------------- defined names

int TCell::GetNameCount() const
{
    return int(book_->data().names.size());
}

bool TCell::GetNameInfo(int index, QString &name, int &kind) const
{
    const auto &names = book_->data().names;
    if (index < 0 || index >= names.size())
        return false;
    name = names[index].name;
    kind = names[index].kind;
    return true;
}

bool TCell::GetNameCell(const QString &name, int &col, int &row, int &sheet) const
{
    const int i = book_->findName(name);
    // The kind must match: a range name fails here and succeeds in GetNameRange, and the other way
    // round.
    if (i < 0 || book_->data().names[i].kind != NameCell)
        return false;
    const DefinedName &n = book_->data().names[i];
    col = n.range.col1;
    row = n.range.row1;
    sheet = n.sheet;
    return true;
}

bool TCell::GetNameRange(const QString &name, int &col1, int &row1, int &col2, int &row2, int &sheet) const
{
    const int i = book_->findName(name);
    if (i < 0 || book_->data().names[i].kind != NameRange)
        return false;
    const DefinedName &n = book_->data().names[i];
    col1 = n.range.col1;
    row1 = n.range.row1;
    col2 = n.range.col2;
    row2 = n.range.row2;
    sheet = n.sheet;
    return true;
}

QString TCell::GetCellName(int col, int row, int sheet) const
{
    return validCell(col, row, sheet) ? book_->cellName(col, row, sheet) : QString();
}

bool TCell::DefineName(const QString &name, int col, int row, int sheet)
{
    // A name for one cell is stored as a one-cell range on the given sheet.
    return book_->defineName(name, sheet, CellRange::cell(col, row));
}

bool TCell::DefineNameRange(const QString &name, int col1, int row1, int col2, int row2, int sheet)
{
    return book_->defineName(name, sheet, {col1, row1, col2, row2});
}

int TCell::FindName(const QString &name) const
{
    return book_->findName(name);
}

bool TCell::DeleteName(int index)
{
    return book_->deleteName(index);
}

// ---------------------------------------------------------------- current cell and selection

bool TCell::MoveToCell(int col, int row)
{
    // A valid move drops every selected range and reports the single cell as the selection.
    if (!validCell(col, row, curSheet_))
        return false;
    curCol_ = col;
    curRow_ = row;
    selection_.clear();
    emptySelection_ = false;
    Q_EMIT OnSelChanged(col, row, col, row);
    return true;
}

bool TCell::SelectRange(int col1, int row1, int col2, int row2)
{
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    if (!validCell(r.col1, r.row1, curSheet_) || !validCell(r.col2, r.row2, curSheet_))
        return false;
    // One range replaces the whole selection, and its top-left corner becomes the current cell.
    selection_ = {r};
    emptySelection_ = false;
    curCol_ = r.col1;
    curRow_ = r.row1;
    Q_EMIT OnSelChanged(r.col1, r.row1, r.col2, r.row2);
    return true;
}

bool TCell::AddSelectRange(int col1, int row1, int col2, int row2)
{
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    if (!validCell(r.col1, r.row1, curSheet_) || !validCell(r.col2, r.row2, curSheet_))
        return false;
    // Without a selection the current cell counts as selected (a ctrl-click keeps it), unless
    // UnselectAll emptied the selection: then the added ranges are all that is selected.
    if (selection_.isEmpty() && !emptySelection_)
        selection_.append(CellRange::cell(curCol_, curRow_));
    emptySelection_ = false;
    selection_.append(r);
    // The signal reports only the added range, not the whole selection.
    Q_EMIT OnSelChanged(r.col1, r.row1, r.col2, r.row2);
    return true;
}

void TCell::UnselectAll()
{
    selection_.clear();
    // The flag marks the emptiness as chosen; only AddSelectRange reads it, and other readers
    // still take the current cell when the list is empty.
    emptySelection_ = true;
    Q_EMIT OnSelChanged(curCol_, curRow_, curCol_, curRow_);
}

bool TCell::GetSelectRange(int &col1, int &row1, int &col2, int &row2) const
{
    // With several ranges the last one added is reported.
    const CellRange r = selection_.isEmpty() ? CellRange::cell(curCol_, curRow_) : selection_.last();
    col1 = r.col1;
    row1 = r.row1;
    col2 = r.col2;
    row2 = r.row2;
    return true;
}

int TCell::GetFirstSelectedCell(int &col, int &row)
{
    // Returns 0 with a cell in col and row, or 1 once no cell is left, the same as
    // GetNextSelectedCell.
    walkActive_ = true;
    walkRange_ = 0;
    const QVector<CellRange> ranges = selection_.isEmpty()
        ? QVector<CellRange>{CellRange::cell(curCol_, curRow_)} : selection_;
    walkCol_ = ranges.first().col1;
    walkRow_ = ranges.first().row1;
    return GetNextSelectedCell(col, row);
}

int TCell::GetNextSelectedCell(int &col, int &row)
{
    if (!walkActive_)
        return 1;
    // Ranges are read again on each call, so a selection changed during a walk changes what
    // follows.
    const QVector<CellRange> ranges = selection_.isEmpty()
        ? QVector<CellRange>{CellRange::cell(curCol_, curRow_)} : selection_;
    while (walkRange_ < ranges.size()) {
        const CellRange &r = ranges[walkRange_];
        // Past this range's last row the walk steps to the next range's top-left corner. The loop
        // ends when walkRange_ reaches the count.
        if (walkRow_ > r.row2) {
            if (++walkRange_ < ranges.size()) {
                walkCol_ = ranges[walkRange_].col1;
                walkRow_ = ranges[walkRange_].row1;
            }
            continue;
        }
        const int c = walkCol_, rw = walkRow_;
        if (++walkCol_ > r.col2) {
            walkCol_ = r.col1;
            ++walkRow_;
        }
        // A cell covered by an earlier range was given already.
        bool seen = false;
        // For example, ranges (1,1)-(2,2) and (2,2)-(3,2) give cell (2,2) only once.
        for (int i = 0; i < walkRange_ && !seen; ++i)
            seen = ranges[i].contains(c, rw);
        if (!seen && validCell(c, rw, curSheet_)) {
            col = c;
            row = rw;
            return 0;
        }
    }
    walkActive_ = false;
    return 1;
}

void TCell::SetLockedCellsReadOnly(int flag)
{
    // When set, locked cells refuse changes even on sheets that are not protected; see
    // changeRefusal.
    lockedReadOnly_ = flag != 0;
}

void TCell::SetEditRefusal(const QString &reason)
{
    // Setting a reason commits an open edit first, so that edit is written before refusals begin;
    // an empty reason lifts the refusal.
    if (!reason.isEmpty())
        CommitCellEdit();
    editRefusal_ = reason;
}

void TCell::SetWorkbookSizeLimit(qsizetype bytes, const QString &reason)
{
    // A limit of 0 or less means no limit; see PictureRefusal.
    sizeLimit_ = bytes;
    sizeLimitReason_ = reason;
}

QString TCell::PictureRefusal(const QByteArray &picture) const
{
    // Returns empty when the picture is allowed, and a picture already in the image list adds
    // nothing.
    if (sizeLimit_ <= 0 || book_->data().images.contains(picture))
        return {};
    // Beside its own bytes a picture brings a record with its name and place: far below this.
    constexpr qsizetype RecordAllowance = 16 * 1024;
    // The picture alone must fit first, which skips saving the workbook for one that is far too
    // big. For example, with a limit of 1024 KiB, a saved size of 900 KiB and a picture of 100
    // KiB: 900 + 100 + 16 = 1016 KiB, so it is allowed.
    if (picture.size() + RecordAllowance <= sizeLimit_
        && saveWorkbook(book_->data()).size() + picture.size() + RecordAllowance <= sizeLimit_)
        return {};
    return sizeLimitReason_;
}

bool TCell::lockedCell(int col, int row, int sheet) const
{
    // A cell without a stored slot is never locked, because the lock lives in the style of the
    // slot.
    const CellSlot *slot = book_->slot(col, row, sheet);
    return slot && book_->style(slot->style).inputMode == InputLocked;
}

QString TCell::changeRefusal(const CellRange &input, int sheet) const
{
    // A host reason applies to every cell and wins. Lock checks run only when locked cells are
    // read-only or the sheet is protected.
    if (!editRefusal_.isEmpty())
        return editRefusal_;
    if (!book_->isValidSheet(sheet) || !(lockedReadOnly_ || book_->sheet(sheet).protect))
        return {};
    const CellRange r = input.normalized();
    if (r.isSingleCell())
        return lockedCell(r.col1, r.row1, sheet) ? LockedCellRefusal : QString();
    // only stored cells can be locked: a huge range costs no more than the cells it holds
    for (const CellStore::Row entry : book_->sheet(sheet).cells.rows()) {
        if (entry.row < r.row1 || entry.row > r.row2)
            continue;
        for (const CellSlot &slot : entry.cells) {
            if (slot.col >= r.col1 && slot.col <= r.col2 && book_->style(slot.style).inputMode == InputLocked)
                return LockedCellRefusal;
        }
    }
    return {};
}

bool TCell::refusesChange(int col, int row, int sheet) const
{
    return !changeRefusal(CellRange::cell(col, row), sheet).isEmpty();
}

bool TCell::refusesChange(const CellRange &range, int sheet) const
{
    return !changeRefusal(range, sheet).isEmpty();
}

void TCell::reportRefusal(const QString &reason)
{
    // An empty reason sends nothing.
    if (!reason.isEmpty())
        Q_EMIT editRefused(reason);
}

bool TCell::ClearSelectedCells(int code)
{
    if (code <= 0)
        return false;
    if (!editRefusal_.isEmpty()) {
        reportRefusal(editRefusal_);
        return false;
    }
    // All clearing shares one bracket. ClearCell is called before "&& ok" is evaluated, so one
    // failure does not stop the later cells. The last refusal reason seen is reported once, after
    // the bracket closes.
    book_->beginBulk();
    int col = 0, row = 0;
    bool ok = true;
    QString skipped;
    // Locked cells that refuse changes keep theirs, as with Delete in the view.
    for (int got = GetFirstSelectedCell(col, row); got == 0; got = GetNextSelectedCell(col, row)) {
        const QString why = changeRefusal(CellRange::cell(col, row), curSheet_);
        if (why.isEmpty())
            ok = ClearCell(col, row, curSheet_, code) && ok;
        else
            skipped = why;
    }
    book_->endBulk();
    reportRefusal(skipped);
    return ok;
}

// ---------------------------------------------------------------- clipboard and history

bool TCell::CopyRange(int col1, int row1, int col2, int row2)
{
    return copyRange(*this, CellRange(col1, row1, col2, row2));
}

bool TCell::CutRange(int col1, int row1, int col2, int row2)
{
    return cutRange(*this, CellRange(col1, row1, col2, row2));
}

bool TCell::Paste(int col, int row, int mode, int sizeFlag, int blankFlag)
{
    return pasteRange(*this, col, row, mode, sizeFlag, blankFlag);
}

void TCell::FormatPainter()
{
    painterArmed_ = true;
    // The current cell's format is copied now, so later changes to that cell do not reach the
    // cells it is applied to.
    painterFormat_ = cellAt(curCol_, curRow_, curSheet_).format;
}

bool TCell::ApplyFormatPainter(int col1, int row1, int col2, int row2)
{
    if (!painterArmed_)
        return false;
    // Arming is used up before applying, even when modifyRange fails.
    painterArmed_ = false;
    const CellFormat f = painterFormat_;
    return book_->modifyRange({col1, row1, col2, row2}, curSheet_, [&](Cell &c) { c.format = f; });
}

int TCell::CanUndo() const
{
    return book_->canUndo() ? 1 : 0;
}

int TCell::CanRedo() const
{
    return book_->canRedo() ? 1 : 0;
}

const QString TCell::ProtectedHistoryRefusal = QStringLiteral("这一步会解除表页保护，须先输入口令。");

bool TCell::historyMoveAllowed(bool undo)
{
    // Only protection changes that lift a password need one. Without a prompt callback the move is
    // refused with ProtectedHistoryRefusal. The prompt gets a checker bound to the hash in force
    // now, and every such change must pass.
    for (const ProtectionChange &c : book_->protectionChanges(undo)) {
        if (!c.liftsPassword())
            continue;
        if (!passwordPrompt_) {
            reportRefusal(ProtectedHistoryRefusal);
            return false;
        }
        const QByteArray hash = c.passwordNow;
        if (!passwordPrompt_(c.sheet, [hash](const QString &password) { return passwordMatches(hash, password); }))
            return false;
    }
    return true;
}

// A step taken back may bring back a chart as drawn then while keeping the picture drawn since
// (the picture list only grows): every chart is drawn again.
void TCell::Undo()
{
    // An open edit is committed first; the move is then checked against protection before the
    // workbook steps back.
    CommitCellEdit();
    if (!historyMoveAllowed(true) || !book_->undo())
        return;
    redrawCharts({Damage::Everything, -1, {}}, true);
    Q_EMIT historyMoved();
}

void TCell::Redo()
{
    CommitCellEdit();
    if (!historyMoveAllowed(false) || !book_->redo())
        return;
    redrawCharts({Damage::Everything, -1, {}}, true);
    Q_EMIT historyMoved();
}

// ---------------------------------------------------------------- view-facing state

int TCell::IsCellEditing(int col, int row) const
{
    // editCol_ is 0 when no cell is being edited, so no cell matches then.
    return editCol_ != 0 && editCol_ == col && editRow_ == row ? 1 : 0;
}

void TCell::setEditingCell(int col, int row)
{
    editCol_ = col;
    editRow_ = row;
}

bool TCell::GetCellRect(int col, int row, int &left, int &top, int &right, int &bottom, bool merged, bool clip) const
{
    Q_UNUSED(clip);
    if (!validCell(col, row, curSheet_))
        return false;
    QRect rect;
    // A rect provider set by the host decides when present. Otherwise the rect is built from the
    // sheet, and merged widens it to the whole merge holding the cell.
    if (rectProvider_) {
        if (!rectProvider_(col, row, merged, rect))
            return false;
    } else {
        const Sheet &s = book_->sheet(curSheet_);
        CellRange r = CellRange::cell(col, row);
        if (merged) {
            if (const auto m = book_->mergeAt(col, row, curSheet_))
                r = *m;
        }
        const HiddenLines hiddenCols(s, false), hiddenRows(s, true);
        // An edge is the header size (when labels show) plus the widths or heights of the visible
        // lines before upTo; hidden lines add nothing.
        auto edge = [&](bool cols, int upTo) {
            int v = cols ? (s.showSideLabel ? HeaderColWidth : 0) : (s.showTopLabel ? HeaderRowHeight : 0);
            for (int i = 1; i < upTo; ++i) {
                if (!(cols ? hiddenCols : hiddenRows).contains(i))
                    v += cols ? s.colWidth(i) : s.rowHeight(i);
            }
            return v;
        };
        const double z = s.zoom;
        // int() rounds each zoomed edge down before scrolling is taken off. For example, with
        // labels shown, zoom 1.5, column 1 of 80 and column 2 of 64, column 2 runs from 180 to
        // 276, and setCoords gets 275 as its inclusive right.
        rect.setCoords(int(edge(true, r.col1) * z) - scrollX_, int(edge(false, r.row1) * z) - scrollY_,
                       int(edge(true, r.col2 + 1) * z) - scrollX_ - 1, int(edge(false, r.row2 + 1) * z) - scrollY_ - 1);
    }
    left = rect.left();
    top = rect.top();
    // The returned right and bottom are one past the last pixel.
    right = rect.right() + 1;
    bottom = rect.bottom() + 1;
    return true;
}

void TCell::AddPopupMenuItem(int id, const QString &caption, int flags)
{
    popup_.append({id, caption, flags});
}

QVector<TCell::PopupItem> TCell::takePopupMenuItems()
{
    // Takes the items and leaves the list empty, so items added for one popup do not carry over to
    // the next.
    QVector<PopupItem> items;
    items.swap(popup_);
    return items;
}

// ---------------------------------------------------------------- Excel export

bool TCell::ExportExcelFile(const QString &fileName, XlsxExportReport *report)
{
    // An open edit is committed so it is included in the exported file.
    CommitCellEdit();
    return exportXlsx(*book_, fileName, report);
}
