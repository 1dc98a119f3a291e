/*
 * Holds a workbook's data as one WorkbookData value. Most edits open a step, record what they
 * change, notify the formula engine and note damage, so each outermost step becomes one undo entry
 * and one batch of change signals. Each sheet stores its cells in a CellStore: one flat sorted
 * slot array with row starts, side tables for texts and extras, and indexes into a shared style
 * list. Cell edits record each touched cell's before and after state, while structural edits
 * record whole-data snapshots. Number formatting turns stored values into shown text.
 */
#include "Workbook.h"

#include "CellDateTime.h"
#include "FormulaEval.h"
#include "FormulaRewrite.h"
#include "SheetOutline.h"
#include "WorkbookFormulas.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace cellctrl {

// Upper-cases only ASCII a to z, so "sheet1" and "SHEET1" share a key, while all other characters
// compare exactly.
QString nameKey(const QString &name)
{
    QString key = name;
    for (QChar &ch : key) {
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - 32);
    }
    return key;
}

CellRange CellRange::normalized() const
{
    // Puts the smaller column and row first, so a range dragged from bottom right to top left
    // reads as the same block.
    return {std::min(col1, col2), std::min(row1, row2), std::max(col1, col2), std::max(row1, row2)};
}

size_t qHash(const CellFormat &f, size_t seed)
{
    // Starts from the font and size, then folds in each listed field by multiplying by 1000003 and
    // XOR-ing.
    size_t h = seed ^ (size_t(unsigned(f.font)) * 31u + size_t(unsigned(f.fontSize)));
    const int rest[] = {f.fontStyle, f.textColor, f.backColor, f.align, f.textStyle, f.numType,
                        f.decimals, f.separator, f.dateStyle, f.timeStyle, f.inputMode, f.noPrint,
                        f.border[0], f.border[1], f.border[2], f.border[3], f.border[4], f.border[5],
                        f.borderColor[0], f.borderColor[1], f.borderColor[2], f.borderColor[3],
                        f.borderColor[4], f.borderColor[5]};
    for (int v : rest)
        h = h * 1000003u ^ size_t(unsigned(v));
    return h;
}

// ---------------------------------------------------------------- cell store

namespace {
auto slotLess = [](const CellSlot &s, int col) { return s.col < col; };
}

qsizetype CellStore::rowIndex(int row) const
{
    // rows_ is sorted by row number, so a binary search either finds the row or gives -1.
    auto it = std::lower_bound(rows_.cbegin(), rows_.cend(), row, [](const RowStart &r, int v) { return r.row < v; });
    return it != rows_.cend() && it->row == row ? it - rows_.cbegin() : -1;
}

qsizetype CellStore::position(int col, int row) const
{
    const qsizetype ri = rowIndex(row);
    if (ri < 0)
        return -1;
    const std::span<const CellSlot> cells = rowAt(ri).cells;
    auto it = std::lower_bound(cells.begin(), cells.end(), col, slotLess);
    // The result indexes the one flat slot array: the row's start plus the cell's offset within
    // the row, whose cells are sorted by column.
    return it != cells.end() && it->col == col ? rows_[ri].first + (it - cells.begin()) : -1;
}

CellStore::Rows CellStore::rowsBetween(int row1, int row2) const
{
    auto less = [](const RowStart &r, int v) { return r.row < v; };
    // Gives the half-open run of stored rows whose numbers lie in row1..row2. If row2 is below
    // row1, both ends are equal and the run is empty.
    const qsizetype first = std::lower_bound(rows_.cbegin(), rows_.cend(), row1, less) - rows_.cbegin();
    const qsizetype last = row2 < row1 ? first
        : std::lower_bound(rows_.cbegin() + first, rows_.cend(), row2 + 1, less) - rows_.cbegin();
    return {this, first, last};
}

std::span<const CellSlot> CellStore::row(int r) const
{
    const qsizetype ri = rowIndex(r);
    return ri < 0 ? std::span<const CellSlot>() : rowAt(ri).cells;
}

const CellSlot *CellStore::find(int col, int row) const
{
    const qsizetype at = position(col, row);
    return at < 0 ? nullptr : slots_.constData() + at;
}

const CellExtras &CellStore::extras(const CellSlot &slot) const
{
    static const CellExtras none;
    // Extras indexes are 1-based so that 0 can mean none. A slot without extras gets a shared
    // default record.
    const quint32 i = slot.extrasIndex();
    return i ? extras_[i - 1] : none;
}

bool CellStore::anyFormulas() const
{
    // The extras table is small next to the cells: look there before walking them.
    return std::any_of(extras_.cbegin(), extras_.cend(), [](const CellExtras &e) { return !e.formula.isEmpty(); });
}

void CellStore::dropEntries(const CellSlot &slot)
{
    // Only counts entries that no slot will use again; compactIfSparse decides later whether to
    // rebuild the tables.
    if (slot.text)
        ++deadTexts_;
    if (slot.extrasIndex())
        ++deadExtras_;
}

void CellStore::put(int col, int row, int style, const QString &text, std::optional<double> number,
                    const CellExtras &extras)
{
    qsizetype at = -1;
    // Fast path for filling in reading order: the same row as the last stored one, with a column
    // to its right.
    if (!rows_.isEmpty() && rows_.last().row == row && slots_.last().col < col) {
        at = slots_.size();   // after the last cell of the last row: the common order of a fill
        slots_.append(CellSlot());
    } else if (rows_.isEmpty() || rows_.last().row < row) {
        at = slots_.size();
        rows_.append({row, int(at)});
        slots_.append(CellSlot());
    } else {
        // Otherwise the row is found by binary search. A missing row is inserted at the slot
        // position where it belongs.
        auto rit = std::lower_bound(rows_.begin(), rows_.end(), row, [](const RowStart &r, int v) { return r.row < v; });
        qsizetype ri = rit - rows_.begin();
        if (rit == rows_.end() || rit->row != row) {
            at = rit == rows_.end() ? slots_.size() : rit->first;
            rows_.insert(ri, {row, int(at)});
        } else {
            const std::span<const CellSlot> cells = rowAt(ri).cells;
            auto it = std::lower_bound(cells.begin(), cells.end(), col, slotLess);
            // Inside an existing row, the cell goes before the first larger column; an equal
            // column reuses that slot.
            at = rows_[ri].first + (it - cells.begin());
            if (it != cells.end() && it->col == col) {
                ri = -1;   // replaced in place: no position moves
            }
        }
        if (ri >= 0) {
            slots_.insert(at, CellSlot());
            // The row at ri keeps its start, and every row after it moves up by the one inserted
            // slot.
            for (qsizetype i = ri + 1; i < rows_.size(); ++i)
                ++rows_[i].first;
        }
    }
    // A fresh slot has no text and no extras, so the assign calls add entries; a reused slot
    // overwrites its old entries in place.
    CellSlot &slot = slots_[at];
    slot.col = col;
    slot.style = style;
    assignText(slot, text);
    assignExtras(slot, extras);
    // The number flag is set afresh, and the value is 0 when there is no number, so equality can
    // skip the value.
    slot.extras = slot.extrasIndex() | (number ? CellSlot::HasNumber : 0);
    slot.value = number.value_or(0);
    compactIfSparse();
}

// A slot keeps its table entries: a new text or extras record takes the old one's place.
void CellStore::assignText(CellSlot &slot, const QString &text)
{
    // Each text entry belongs to one slot only, so it can be overwritten or counted dead without
    // looking at any other slot.
    if (text.isEmpty()) {
        if (slot.text)
            ++deadTexts_;
        slot.text = 0;
    } else if (slot.text) {
        texts_[slot.text - 1] = text;
    } else {
        slot.text = addText(text);
    }
}

void CellStore::assignExtras(CellSlot &slot, const CellExtras &extras)
{
    quint32 index = slot.extrasIndex();
    if (extras.isEmpty()) {
        if (index)
            ++deadExtras_;
        index = 0;
    } else if (index) {
        extras_[index - 1] = extras;
    } else {
        index = addExtras(extras);
    }
    // Keeps the number flag that shares this field.
    slot.extras = index | (slot.extras & CellSlot::HasNumber);
}

void CellStore::setText(int col, int row, const QString &text)
{
    // Changes only a stored cell; a missing cell stays missing.
    const qsizetype at = position(col, row);
    if (at < 0)
        return;
    assignText(slots_[at], text);
}

void CellStore::setExtras(int col, int row, const CellExtras &extras)
{
    const qsizetype at = position(col, row);
    if (at < 0)
        return;
    assignExtras(slots_[at], extras);
}

void CellStore::remove(int col, int row)
{
    const qsizetype ri = rowIndex(row);
    if (ri < 0)
        return;
    const std::span<const CellSlot> cells = rowAt(ri).cells;
    auto it = std::lower_bound(cells.begin(), cells.end(), col, slotLess);
    if (it == cells.end() || it->col != col)
        return;
    dropEntries(*it);
    // Read before the slot goes, because the span is stale once slots_ shrinks.
    const bool last = cells.size() == 1;
    slots_.remove(rows_[ri].first + (it - cells.begin()));
    for (qsizetype i = ri + 1; i < rows_.size(); ++i)
        --rows_[i].first;
    // Removing a row's only cell removes the row too, so no stored row is left empty.
    if (last)
        rows_.remove(ri);
    compactIfSparse();
}

void CellStore::remapLines(bool rows, const std::function<int(int)> &lineMap)
{
    QVector<CellSlot> slots;
    QVector<RowStart> starts;
    slots.reserve(slots_.size());
    starts.reserve(rows_.size());
    // The map must keep line order, as the insert and remove maps do, or the rebuilt rows and
    // columns would no longer be sorted.
    for (const Row r : this->rows()) {
        const int rowTo = rows ? lineMap(r.row) : r.row;
        const qsizetype first = slots.size();
        for (const CellSlot &slot : r.cells) {
            const int colTo = rows ? slot.col : lineMap(slot.col);
            // Cells mapped to -1 are dropped and their entries counted dead; a row left with no
            // cells gets no start.
            if (rowTo < 0 || colTo < 0) {
                dropEntries(slot);
                continue;
            }
            slots.append(slot);
            slots.last().col = colTo;
        }
        if (slots.size() > first)
            starts.append({rowTo, int(first)});
    }
    slots_ = std::move(slots);
    rows_ = std::move(starts);
    compactIfSparse();
}

CellSlot *CellStore::beginFill(qsizetype cells, qsizetype rows)
{
    // Meant only for an empty store (checked in debug builds). The caller gets room for `cells`
    // slots and must write each of them.
    Q_ASSERT(slots_.isEmpty() && texts_.isEmpty() && extras_.isEmpty());
    rows_.clear();
    rows_.reserve(rows);
    // The room is not cleared: the reader writes every cell it hands out, and finishFill keeps
    // only those. Growing the list cell by cell (what resize does) cost as much as reading.
    QArrayDataPointer<CellSlot> block(QTypedArrayData<CellSlot>::allocate(cells));
    block.size = cells;
    slots_ = QVector<CellSlot>(std::move(block));
    return slots_.data();
}

// Texts read from workbook bytes share one block per sheet: a run of texts on one block gives
// its references back in one step. One atomic step per text was most of what dropping a loaded
// sheet cost. Only the last holder of the table drops its texts; the texts' own destructors
// then find nothing left to give back.
void CellStore::releaseTexts() noexcept
{
    if (!texts_.isDetached())
        return;   // empty, or shared with a copy that still holds the texts
    QString *it = texts_.data();   // not shared: no copy
    QString *const end = it + texts_.size();
    while (it != end) {
        QTypedArrayData<char16_t> *const block = it->data_ptr().d;
        // A run is the consecutive texts that point at the same data block.
        QString *run = it + 1;
        while (run != end && run->data_ptr().d == block)
            ++run;
        const int count = int(run - it);
        // Single texts and null data are left to their own destructors.
        if (block && count > 1) {
            // fetchAndSubOrdered returns the count before subtracting. If that equals the run's
            // length, these texts were the block's last holders and it is freed. Three texts on a
            // block with count 3 free it; at count 4, another string keeps it.
            if (block->ref_.fetchAndSubOrdered(count) == count)
                QTypedArrayData<char16_t>::deallocate(block);
            // The texts are left pointing at nothing, so their destructors find no block to
            // release.
            for (; it != run; ++it)
                it->data_ptr().d = nullptr;
        }
        it = run;
    }
}

// Texts and extras of removed cells stay in their tables until they make up half of them.
void CellStore::compactIfSparse()
{
    // A table is rebuilt only when its dead entries pass a floor and exceed half the table: 101
    // dead of 200 texts qualifies, while 64 dead of 100 does not.
    const bool texts = deadTexts_ > 64 && deadTexts_ * 2 > texts_.size();
    const bool extras = deadExtras_ > 16 && deadExtras_ * 2 > extras_.size();
    if (!texts && !extras)
        return;
    QVector<QString> liveTexts;
    QVector<CellExtras> liveExtras;
    if (texts)
        liveTexts.reserve(texts_.size() - deadTexts_);
    if (extras)
        liveExtras.reserve(extras_.size() - deadExtras_);
    // Live entries are copied in slot order and each slot is renumbered 1-based, so the new table
    // holds exactly the entries some slot refers to.
    for (CellSlot &slot : slots_) {
        if (texts && slot.text) {
            liveTexts.append(texts_[slot.text - 1]);
            slot.text = quint32(liveTexts.size());
        }
        if (extras && slot.extrasIndex()) {
            liveExtras.append(extras_[slot.extrasIndex() - 1]);
            slot.extras = quint32(liveExtras.size()) | (slot.extras & CellSlot::HasNumber);
        }
    }
    if (texts) {
        texts_ = std::move(liveTexts);
        deadTexts_ = 0;
    }
    if (extras) {
        extras_ = std::move(liveExtras);
        deadExtras_ = 0;
    }
}

bool CellStore::operator==(const CellStore &o) const
{
    if (slots_.size() != o.slots_.size() || rows_.size() != o.rows_.size())
        return false;
    // Copies share their arrays until written: a sheet compared with its own copy (a layout
    // change checking whether it changed anything) costs nothing per cell.
    if (slots_.constData() == o.slots_.constData() && rows_.constData() == o.rows_.constData()
        && texts_.constData() == o.texts_.constData() && extras_.constData() == o.extras_.constData())
        return true;
    // The row layout must match exactly. Texts and extras are then compared by content, so two
    // stores with differently ordered tables can still be equal.
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_[i].row != o.rows_[i].row || rows_[i].first != o.rows_[i].first)
            return false;
    }
    for (qsizetype i = 0; i < slots_.size(); ++i) {
        const CellSlot &a = slots_[i], &b = o.slots_[i];
        if (a.col != b.col || a.style != b.style || a.hasNumber() != b.hasNumber()
            || (a.hasNumber() && a.value != b.value) || text(a) != o.text(b) || extras(a) != o.extras(b))
            return false;
    }
    return true;
}

Cell cellFromSlot(const CellStore &store, const CellSlot &slot, const QVector<CellFormat> &styles)
{
    Cell c;
    c.text = store.text(slot);
    c.number = slot.number();
    // Style 0 and indexes outside the list leave the cell's default format.
    if (slot.style > 0 && slot.style < styles.size())
        c.format = styles[slot.style];
    if (store.hasExtras(slot)) {
        const CellExtras &e = store.extras(slot);
        c.formula = e.formula;
        c.note = e.note;
        c.tip = e.tip;
        c.hyperlink = e.hyperlink;
        c.mark = e.mark;
        c.image = e.image;
        c.kind = e.kind;
        c.dropItems = e.dropItems;
        c.dropStyle = e.dropStyle;
        c.buttonText = e.buttonText;
    }
    return c;
}

int Sheet::mergeIndexAt(int col, int row) const
{
    // A linear scan; the first merge that contains the cell is returned.
    for (int i = 0; i < merges.size(); ++i) {
        if (merges[i].contains(col, row))
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------- undo history

namespace {

// One cell's state before and after a step; an empty optional means no stored cell.
struct CellChange {
    int sheet = 0, col = 0, row = 0;
    std::optional<Cell> before, after;
};

std::optional<Cell> cellOrNothing(const WorkbookData &d, int sheet, int col, int row)
{
    if (sheet < 0 || sheet >= d.sheets.size())
        return std::nullopt;
    const CellStore &store = d.sheets[sheet].cells;
    const CellSlot *s = store.find(col, row);
    if (!s)
        return std::nullopt;
    return cellFromSlot(store, *s, d.styles);
}

// One undo record: either a cell change or, with `snapshot` set, the whole data before and after a
// structural edit.
struct Change {
    bool snapshot = false;
    CellChange cell;
    std::shared_ptr<const WorkbookData> before, after;
};

quint64 touchKey(int col, int row, int sheet)
{
    // Packs sheet, row and column into one key by shifting them to bits 52, 20 and 0 and XOR-ing
    // them. The key lets each cell be recorded once between snapshots.
    return (quint64(quint32(sheet)) << 52) ^ (quint64(quint32(row)) << 20) ^ quint64(quint32(col));
}

// Palettes and the image list only grow, and cells refer to them by index. Undo restores an
// older snapshot but keeps entries added since, so indexes handed out stay good.
void keepGrownLists(WorkbookData &restored, const WorkbookData &current)
{
    // Each list is judged on its own and taken from the current data only when the current one is
    // longer.
    if (current.fonts.size() > restored.fonts.size())
        restored.fonts = current.fonts;
    if (current.colors.size() > restored.colors.size())
        restored.colors = current.colors;
    if (current.images.size() > restored.images.size())
        restored.images = current.images;
    if (current.styles.size() > restored.styles.size())
        restored.styles = current.styles;
}

} // namespace

// Holds one undo step's records in the order they happened; undo plays them backwards and redo
// forwards.
struct Workbook::Step {
    std::vector<Change> changes;
    QHash<quint64, int> touched;     // cells recorded since the last snapshot
    size_t flushed = 0;              // changes whose "after" is already known
    bool cutChanged = false;         // the pending cut before and after the step
    std::optional<PendingCut> cutBefore, cutAfter;
    // Sheets protected or unprotected in the step: before as "then", after as "now".
    QVector<ProtectionChange> protections;

    void flushAfters(const WorkbookData &d)
    {
        // Reads the after state of each cell change recorded since the last flush. Snapshots carry
        // their own after state and are skipped.
        for (; flushed < changes.size(); ++flushed) {
            Change &c = changes[flushed];
            if (c.snapshot)
                continue;
            c.cell.after = cellOrNothing(d, c.cell.sheet, c.cell.col, c.cell.row);
        }
    }
};

Workbook::Workbook(QObject *parent)
    : QObject(parent), d_(blankData()), formulas_(std::make_unique<WorkbookFormulas>(*this))
{
}

Workbook::~Workbook() = default;

WorkbookData Workbook::blankData()
{
    WorkbookData d;
    Sheet s;
    s.label = QStringLiteral("Sheet1");
    d.sheets.append(s);
    return d;
}

void Workbook::beginStep()
{
    // Steps nest. Only the outermost begin opens a record, and a record that is already open, as
    // after clearHistory, is reused.
    if (stepDepth_++ == 0 && !open_)
        open_ = std::make_unique<Step>();
}

void Workbook::endStep()
{
    // An unmatched end is ignored.
    if (stepDepth_ == 0)
        return;
    if (--stepDepth_ > 0)
        return;
    // Recalculation runs while the step is still open, so its results are in place before the
    // after states are read.
    flushFormulas();
    if (open_) {
        open_->flushAfters(d_);
        if (open_->cutChanged)
            open_->cutAfter = cut_;
        // A step that recorded nothing and left the cut alone adds no undo entry and keeps the
        // redo list.
        if (!open_->changes.empty() || open_->cutChanged) {
            undo_.push_back(std::move(open_));
            redo_.clear();
            // Past historyLimit_, the oldest steps go: with a limit of 100 and 101 steps, one is
            // erased from the front.
            if (int(undo_.size()) > historyLimit_)
                undo_.erase(undo_.begin(), undo_.begin() + (undo_.size() - historyLimit_));
        }
        open_.reset();
    }
    // Damage is swapped out before the signals go, so a handler that edits the workbook starts a
    // fresh list. More than 64 entries are replaced by one Everything notice.
    QVector<Damage> pending;
    pending.swap(pending_);
    if (pending.size() > 64) {
        Damage all;
        all.kinds = Damage::Everything;
        Q_EMIT changed(all);
    } else {
        for (const Damage &dm : std::as_const(pending))
            Q_EMIT changed(dm);
    }
}

void Workbook::beginBulk()
{
    // Bulk steps nest like plain steps but are counted separately, so endBulk ignores calls when
    // no bulk step is open.
    ++bulkDepth_;
    beginStep();
}

void Workbook::endBulk()
{
    if (bulkDepth_ == 0)
        return;
    --bulkDepth_;
    endStep();
}

void Workbook::touchCell(int col, int row, int sheet)
{
    // Nothing is recorded outside a step.
    if (!open_)
        return;
    const quint64 k = touchKey(col, row, sheet);
    // Only a cell's first touch since the last snapshot records its before state; later edits in
    // the step reuse that record.
    if (open_->touched.contains(k))
        return;
    Change c;
    c.cell.sheet = sheet;
    c.cell.col = col;
    c.cell.row = row;
    c.cell.before = cellOrNothing(d_, sheet, col, row);
    open_->touched.insert(k, int(open_->changes.size()));
    open_->changes.push_back(std::move(c));
}

void Workbook::snapshotBefore()
{
    if (!open_)
        return;
    // Cell changes still pending take their after state from the data before the structural edit,
    // since the snapshot covers everything from here on.
    open_->flushAfters(d_);
    Change c;
    c.snapshot = true;
    c.before = std::make_shared<const WorkbookData>(d_);
    open_->changes.push_back(std::move(c));
    // Touches are forgotten so that a cell edited after the snapshot is recorded again. Undo then
    // restores that cell first and the snapshot second, and redo applies the snapshot and then the
    // cell.
    open_->touched.clear();
}

void Workbook::snapshotAfter()
{
    // A structural edit can change the cell count, so the cache is dropped even when no step is
    // open.
    storedCells_ = -1;
    if (!open_ || open_->changes.empty())
        return;
    Change &c = open_->changes.back();
    // Only a snapshot record is completed here. Marking everything flushed keeps flushAfters from
    // going back over older records.
    if (c.snapshot) {
        c.after = std::make_shared<const WorkbookData>(d_);
        open_->flushed = open_->changes.size();
    }
}

void Workbook::noteDamage(const Damage &damage)
{
    pending_.append(damage);
}

bool Workbook::canUndo() const
{
    // Undo and redo wait until no step is open.
    return !undo_.empty() && stepDepth_ == 0;
}

bool Workbook::canRedo() const
{
    return !redo_.empty() && stepDepth_ == 0;
}

QVector<ProtectionChange> Workbook::protectionChanges(bool undo) const
{
    if (undo ? !canUndo() : !canRedo())
        return {};
    QVector<ProtectionChange> changes = (undo ? undo_ : redo_).back()->protections;
    // Records keep the step's after state as now and its before state as then; for redo, the
    // returned copy swaps the two pairs.
    if (!undo) {
        for (ProtectionChange &c : changes) {
            std::swap(c.protectNow, c.protectThen);
            std::swap(c.passwordNow, c.passwordThen);
        }
    }
    return changes;
}

void Workbook::putCell(int sheet, int col, int row, const std::optional<Cell> &cell)
{
    // Restores a cell directly, bypassing modifyCell, so there is no recording, no limits and no
    // damage; undo and redo report all damage at once.
    if (!isValidSheet(sheet))
        return;
    if (cell)
        storeCell(col, row, sheet, *cell);
    else
        d_.sheets[sheet].cells.remove(col, row);
    formulas_->cellReplaced(col, row, sheet);
}

bool Workbook::undo()
{
    if (!canUndo())
        return false;
    std::unique_ptr<Step> step = std::move(undo_.back());
    undo_.pop_back();
    // Changes are undone newest first, so a cell edited after a snapshot is put back before the
    // snapshot restores the older data.
    for (auto it = step->changes.rbegin(); it != step->changes.rend(); ++it) {
        if (it->snapshot) {
            WorkbookData restored = *it->before;
            keepGrownLists(restored, d_);
            d_ = std::move(restored);
            formulas_->structureChanged();
        } else {
            putCell(it->cell.sheet, it->cell.col, it->cell.row, it->cell.before);
        }
    }
    if (step->cutChanged)
        cut_ = step->cutBefore;
    redo_.push_back(std::move(step));
    historyMoved();
    return true;
}

// After an undo or redo: everything may have changed.
void Workbook::historyMoved()
{
    // Any move through history drops the cell-count cache and marks the workbook modified. Damage
    // noted during recalculation is dropped, because one Everything notice covers it.
    storedCells_ = -1;
    modified_ = true;
    flushFormulas();
    pending_.clear();
    Damage all;
    all.kinds = Damage::Everything;
    Q_EMIT changed(all);
}

bool Workbook::redo()
{
    if (!canRedo())
        return false;
    std::unique_ptr<Step> step = std::move(redo_.back());
    redo_.pop_back();
    // Redo replays the records in their recorded order, taking each after state.
    for (const Change &c : step->changes) {
        if (c.snapshot) {
            WorkbookData restored = *c.after;
            keepGrownLists(restored, d_);
            d_ = std::move(restored);
            formulas_->structureChanged();
        } else {
            putCell(c.cell.sheet, c.cell.col, c.cell.row, c.cell.after);
        }
    }
    if (step->cutChanged)
        cut_ = step->cutAfter;
    undo_.push_back(std::move(step));
    historyMoved();
    return true;
}

void Workbook::setPendingCut(std::optional<PendingCut> cut)
{
    // An unchanged cut records nothing.
    if (cut == cut_)
        return;
    beginStep();
    // Only the first cut change in a step records the before state; the after state is read once,
    // at endStep.
    if (open_ && !open_->cutChanged) {
        open_->cutChanged = true;
        open_->cutBefore = cut_;
    }
    cut_ = std::move(cut);
    endStep();
}

void Workbook::clearHistory()
{
    undo_.clear();
    redo_.clear();
    // An open step is replaced by an empty one, so changes recorded before the clear are not
    // pushed when that step ends.
    if (open_)
        open_ = std::make_unique<Step>();
}

// ---------------------------------------------------------------- reading

bool Workbook::isValidCell(int col, int row, int sheet) const
{
    if (!isValidSheet(sheet))
        return false;
    const Sheet &s = d_.sheets[sheet];
    return col >= 1 && col < s.cols && row >= 1 && row < s.rows;
}

const CellSlot *Workbook::slot(int col, int row, int sheet) const
{
    if (!isValidSheet(sheet))
        return nullptr;
    return d_.sheets[sheet].cells.find(col, row);
}

Cell Workbook::cell(int col, int row, int sheet) const
{
    const CellSlot *s = slot(col, row, sheet);
    return s ? cellFromSlot(d_.sheets[sheet].cells, *s, d_.styles) : Cell();
}

qint64 Workbook::storedCells() const
{
    // A negative storedCells_ marks the cache stale; it is rebuilt by counting every sheet's
    // cells.
    if (storedCells_ < 0) {
        storedCells_ = 0;
        for (const Sheet &s : d_.sheets)
            storedCells_ += s.cells.count();
    }
    return storedCells_;
}

bool Workbook::hasCell(int col, int row, int sheet) const
{
    return slot(col, row, sheet) != nullptr;
}

const CellFormat &Workbook::style(int index) const
{
    // Unknown indexes fall back to style 0.
    return d_.styles.at(index >= 0 && index < d_.styles.size() ? index : 0);
}

int Workbook::internStyle(const CellFormat &format)
{
    // The default format is never stored; it is always index 0.
    if (format == CellFormat())
        return 0;
    // The hash index is rebuilt whenever the style list's size differs from the size it was built
    // at, for example after replaceData sets the marker to -1.
    if (styleIndexSize_ != d_.styles.size()) {
        styleIndex_.clear();
        for (int i = 0; i < d_.styles.size(); ++i)
            styleIndex_.insert(d_.styles[i], i);
    }
    auto it = styleIndex_.constFind(format);
    if (it != styleIndex_.constEnd())
        return it.value();
    // A new format is appended and indexed, and the size marker is updated to match.
    d_.styles.append(format);
    const int index = int(d_.styles.size()) - 1;
    styleIndex_.insert(format, index);
    styleIndexSize_ = d_.styles.size();
    return index;
}

void Workbook::storeCell(int col, int row, int sheet, const Cell &c)
{
    CellStore &store = d_.sheets[sheet].cells;
    // An empty cell is not kept; storing one removes its slot.
    if (c.isEmpty()) {
        store.remove(col, row);
        return;
    }
    CellExtras e;
    e.formula = c.formula;
    e.note = c.note;
    e.tip = c.tip;
    e.hyperlink = c.hyperlink;
    e.mark = c.mark;
    e.image = c.image;
    e.kind = c.kind;
    e.dropItems = c.dropItems;
    e.dropStyle = c.dropStyle;
    e.buttonText = c.buttonText;
    // Style, text and number go into the slot. The rest goes into one extras record, which the
    // store does not keep when it is empty.
    store.put(col, row, internStyle(c.format), c.text, c.number, e);
}

std::optional<CellRange> Workbook::mergeAt(int col, int row, int sheet) const
{
    if (!isValidSheet(sheet))
        return std::nullopt;
    const Sheet &s = d_.sheets[sheet];
    const int i = s.mergeIndexAt(col, row);
    if (i < 0)
        return std::nullopt;
    return s.merges[i];
}

// The most decimals a format asks for (the control's limit).
constexpr int MaxShownDecimals = 30;

KeptNumberDigits keptDigits(double v, int scale, int decimals)
{
    // Formats |v| in scientific form with KeptDigits significant digits, then takes the digits
    // without the point, and the exponent.
    const QByteArray e = QByteArray::number(std::abs(v), 'e', KeptDigits - 1);   // d.ddd…de±xx
    const qsizetype at = e.indexOf('e');
    const QByteArray digits = e.left(1) + e.mid(2, at - 2);
    const int exponent = e.mid(at + 1).toInt();
    // The shown digits as one whole number n: digits × 10^shift.
    const int shift = exponent - (KeptDigits - 1) + scale + decimals;
    QByteArray n;
    // A non-negative shift appends zeros. A negative shift drops that many trailing digits,
    // rounding on the first one dropped. Dropping more than KeptDigits digits leaves nothing,
    // which reads as zero.
    if (shift >= 0) {
        n = digits + QByteArray(shift, '0');
    } else if (-shift <= KeptDigits) {
        const int keep = KeptDigits + shift;
        n = digits.left(keep);
        if (digits[keep] >= '5') {   // half away from zero, on the decimal digits
            int i = int(n.size()) - 1;
            // The carry turns trailing nines into zeros: kept digits 1299 become 1300, and 999
            // becomes 1000 through the prepended 1.
            for (; i >= 0 && n[i] == '9'; --i)
                n[i] = '0';
            if (i >= 0)
                ++n[i];
            else
                n.prepend('1');
        }
    }
    KeptNumberDigits out;
    while (n.size() > 1 && n.front() == '0')
        n.remove(0, 1);
    out.zero = n.isEmpty() || n == "0";
    // Padding keeps at least one whole digit: n = 5 with two decimals becomes 005, read as 0 and
    // 05.
    if (n.size() < decimals + 1)
        n.prepend(QByteArray(decimals + 1 - n.size(), '0'));
    out.whole = QString::fromLatin1(n.left(n.size() - decimals));
    out.fraction = QString::fromLatin1(n.right(decimals));
    return out;
}

QString fixedNumberText(double v, int decimals)
{
    // Decimals are clamped to 0..30.
    decimals = std::clamp(decimals, 0, MaxShownDecimals);
    // From 10^15 on every kept digit is a whole one: the rest of a double's digits are noise
    // of its binary form (110101199003071234 is held as …232), shown as zeros.
    if (!std::isfinite(v))
        return QString::number(v, 'f', decimals);
    if (std::abs(v) >= 1e15) {
        const KeptNumberDigits d = keptDigits(v, 0, decimals);
        // keptDigits works on the magnitude, so the sign is added back here.
        return (v < 0 ? QStringLiteral("-") : QString()) + d.whole + (decimals > 0 ? u'.' + d.fraction : QString());
    }
    return QString::number(formula::roundDigits(v, decimals) + 0.0, 'f', decimals);   // + 0.0: no "-0.00"
}

int spelledDigits(QStringView number, bool trailingZeros)
{
    // Counts the mantissa's significant digits. Signs, points and other non-digits are skipped,
    // leading zeros do not count, and the exponent part is ignored. "0012.3400" gives 6, or 4
    // without trailing zeros; "0.05" gives 1.
    int digits = 0, zerosAtEnd = 0;
    for (const QChar ch : number) {
        if (ch == u'E' || ch == u'e')
            break;
        if (!ch.isDigit() || (digits == 0 && ch == u'0'))
            continue;
        ++digits;
        zerosAtEnd = ch == u'0' ? zerosAtEnd + 1 : 0;
    }
    return trailingZeros ? digits : digits - zerosAtEnd;
}

bool showsTypedNumberExactly(QStringView typed, const QString &formatted)
{
    // A typed number is shown formatted if either it or its formatted text fits within KeptDigits
    // significant digits.
    return spelledDigits(typed, false) <= KeptDigits || spelledDigits(formatted) <= KeptDigits;
}

QString formatNumber(double v, const CellFormat &f)
{
    if (!std::isfinite(v))
        return QStringLiteral("#NUM!");
    // In every case below, a negative decimals value means the type's default.
    const int decimals = f.decimals;
    switch (f.numType) {
    case NumDate:
    case NumTime: {
        // Dates and times fall back to general number text when the style gives nothing.
        const QString shown = f.numType == NumDate ? formatDateStyle(v, f.dateStyle) : formatTimeStyle(v, f.timeStyle);
        if (!shown.isEmpty())
            return shown;
        return formula::numberText(v);
    }
    case NumPercent:
        // Percent multiplies by 100 and defaults to no decimals, so 0.125 with 1 decimal shows
        // 12.5%.
        return fixedNumberText(v * 100.0, decimals < 0 ? 0 : decimals) + u'%';
    case NumScientific: {
        // Scientific defaults to two decimals.
        const int digits = std::clamp(decimals < 0 ? 2 : decimals, 0, MaxShownDecimals);
        // the mantissa rounded as its digits read: 2.675 shows 2.68E+00
        const int exponent = v == 0 ? 0 : int(std::floor(std::log10(std::abs(v))));
        // Rounding to (digits - exponent) places keeps that many mantissa decimals: 0.012345 with
        // 2 digits has exponent -2, rounds to 4 places, giving 0.0123, and shows 1.23E-02. A
        // non-finite result falls back to v.
        const double rounded = formula::roundDigits(v, digits - exponent);
        return QString::number(std::isfinite(rounded) ? rounded + 0.0 : v, 'E', digits);
    }
    case NumNumber:
    case NumCurrency: {
        QString s = fixedNumberText(v, decimals < 0 ? 2 : decimals);
        if (f.separator == SeparatorOn) {
            // Grouping works on the unsigned text. -1234567.50 loses its sign, gets commas at
            // positions 4 and then 1 to read 1,234,567.50, and gets its sign back.
            const bool neg = s.startsWith(u'-');
            if (neg)
                s.remove(0, 1);
            int dot = int(s.indexOf(u'.'));
            if (dot < 0)
                dot = int(s.size());
            for (int i = dot - 3; i > 0; i -= 3)
                s.insert(i, u',');
            if (neg)
                s.prepend(u'-');
        }
        // The currency sign goes in front after grouping and sign handling, so it comes before any
        // minus.
        if (f.numType == NumCurrency)
            s.prepend(QChar(0xFFE5));
        return s;
    }
    default:
        // Other types use general number text unless the format sets its decimals.
        return decimals < 0 ? formula::numberText(v) : fixedNumberText(v, decimals);
    }
}

namespace {

// Number types that show a typed number formatted; the others show it as typed.
bool formatsTypedNumbers(int numType)
{
    return numType == NumNumber || numType == NumCurrency || numType == NumPercent || numType == NumScientific
        || numType == NumDate || numType == NumTime;
}

} // namespace

QString shownText(const QString &text, std::optional<double> number, const QString &formula, const CellFormat &f)
{
    // A stored number with no formula and no typed text is always shown formatted.
    if (number && formula.isEmpty() && text.isEmpty())
        return formatNumber(*number, f);
    if (formatsTypedNumbers(f.numType) && !text.isEmpty()) {
        bool ok = false;
        // Typed text is read as a number after trimming; text that does not parse is shown as
        // typed.
        const double v = text.trimmed().toDouble(&ok);
        if (ok) {
            // An ID card or account number stays as typed: formatted, it would end in digits
            // nobody typed.
            QString formatted = formatNumber(v, f);
            if (showsTypedNumberExactly(text, formatted))
                return formatted;
        }
    }
    return text;
}

bool keepsTypedDigits(const QString &text, const CellFormat &f)
{
    // Text within KeptDigits significant digits never needs its digits kept.
    if (spelledDigits(text, false) <= KeptDigits)
        return false;
    double v = 0;
    if (!formula::numberFromText(text, v))
        return false;
    // A type that shows typed text as it is keeps the digits of any long number. Formatting types
    // keep them only when the formatted text would not be exact.
    if (!formatsTypedNumbers(f.numType))
        return true;
    bool ok = false;
    const double typed = text.trimmed().toDouble(&ok);
    return !ok || !showsTypedNumberExactly(text, formatNumber(typed, f));
}

QString Workbook::displayText(int col, int row, int sheet) const
{
    const CellSlot *s = slot(col, row, sheet);
    if (!s)
        return {};
    const CellStore &store = d_.sheets[sheet].cells;
    return shownText(store.text(*s), s->number(), store.extras(*s).formula, style(s->style));
}

// ---------------------------------------------------------------- palettes and pictures

int Workbook::findFontIndex(const QString &name, bool add)
{
    // Blank names are refused. Matches go through nameKey, so a name differing only in ASCII case
    // reuses the entry.
    if (name.trimmed().isEmpty())
        return -1;
    const QString key = nameKey(name);
    for (int i = 0; i < d_.fonts.size(); ++i) {
        if (nameKey(d_.fonts[i]) == key)
            return i;
    }
    // A new font is stored as given, and only when `add` is set, the palette has room and the name
    // fits.
    if (!add || d_.fonts.size() >= MaxPaletteSize || name.size() > MaxFontNameLength)
        return -1;
    d_.fonts.append(name);
    return int(d_.fonts.size()) - 1;
}

QString Workbook::fontName(int index) const
{
    return d_.fonts.value(index);
}

int Workbook::findColorIndex(QColor color, bool add)
{
    if (!color.isValid())
        return -1;
    const QRgb rgb = color.rgb() | 0xFF000000u;
    const int i = int(d_.colors.indexOf(rgb));
    if (i >= 0)
        return i;
    if (!add || d_.colors.size() >= MaxPaletteSize)
        return -1;
    d_.colors.append(rgb);
    return int(d_.colors.size()) - 1;
}

QColor Workbook::color(int index) const
{
    if (index < 0 || index >= d_.colors.size())
        return {};
    return QColor::fromRgb(d_.colors[index]);
}

int Workbook::addImage(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > MaxPictureBytes)
        return -1;
    // Equal bytes reuse their entry, so pictures with the same content share one index.
    const int existing = int(d_.images.indexOf(bytes));
    if (existing >= 0)
        return existing;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // canRead only checks that the reader recognises the format from the header.
    if (!reader.canRead() || d_.images.size() >= MaxPaletteSize)
        return -1;
    d_.images.append(bytes);
    return int(d_.images.size()) - 1;
}

QByteArray Workbook::image(int index) const
{
    return d_.images.value(index);
}

// ---------------------------------------------------------------- cells

bool Workbook::modifyCell(int col, int row, int sheet, const std::function<void(Cell &)> &change)
{
    if (!isValidCell(col, row, sheet))
        return false;
    // The change runs on a copy. If the result is unchanged, the method returns true without
    // opening a step.
    const Cell before = cell(col, row, sheet);
    Cell after = before;
    change(after);
    if (after == before)
        return true;
    // Refuse what a workbook file could not hold, or the next save would not load.
    auto tooLong = [](const QString &t) { return t.size() > MaxTextLength; };
    if (tooLong(after.text) || tooLong(after.formula) || tooLong(after.note) || tooLong(after.tip)
        || tooLong(after.hyperlink) || tooLong(after.buttonText) || tooLong(after.mark.text)
        || tooLong(after.mark.extra) || std::any_of(after.dropItems.cbegin(), after.dropItems.cend(), tooLong))
        return false;
    // Adding a cell is refused once the store limit is reached; rewriting or clearing a cell is
    // not.
    const bool adds = !hasCell(col, row, sheet) && !after.isEmpty();
    if (adds && storedCells() >= MaxStoredCells)
        return false;
    beginStep();
    // A value written where a cut block stood: a paste no longer moves references away from it.
    if (cut_ && cut_->sheet == sheet && cut_->range.contains(col, row)
        && (after.text != before.text || after.formula != before.formula || after.number != before.number))
        setPendingCut(std::nullopt);
    // The before state is recorded ahead of the store write, in the same step as any cut change
    // above.
    touchCell(col, row, sheet);
    storeCell(col, row, sheet, after);
    formulas_->cellChanged(col, row, sheet, before, after);
    // The cached count moves by one: +1 when a cell is created, -1 when a stored cell is cleared,
    // and 0 otherwise.
    if (storedCells_ >= 0)
        storedCells_ += (adds ? 1 : 0) - (after.isEmpty() ? 1 : 0);
    modified_ = true;
    noteDamage({Damage::Cells, sheet, CellRange::cell(col, row)});
    Q_EMIT cellChanged(col, row, sheet);
    endStep();
    return true;
}

bool Workbook::modifyRange(const CellRange &range, int sheet, const std::function<void(Cell &)> &change)
{
    const CellRange r = range.normalized();
    // Both corners must be valid cells. Each cell then goes through modifyCell, all within one
    // step.
    if (!isValidCell(r.col1, r.row1, sheet) || !isValidCell(r.col2, r.row2, sheet))
        return false;
    beginStep();
    for (int row = r.row1; row <= r.row2; ++row) {
        for (int col = r.col1; col <= r.col2; ++col)
            modifyCell(col, row, sheet, change);
    }
    endStep();
    return true;
}

// ---------------------------------------------------------------- structure

namespace {

// Where line v goes when `count` lines are inserted before line `at`.
int insertedLine(int v, int at, int count) { return v >= at ? v + count : v; }

// A range of lines after inserting: an insertion inside the range widens it.
void insertIntoSpan(int &first, int &last, int at, int count)
{
    // Lines at or after `at` move, so inserting at a span's first line shifts the whole span,
    // while inserting inside it widens it: [3,8] with 2 lines inserted at 5 becomes [3,10].
    if (first >= at)
        first += count;
    if (last >= at)
        last += count;
}

// A range of lines after removing [at, at+count-1]; false when nothing of it is left.
bool removeFromSpan(int &first, int &last, int at, int count)
{
    const int end = at + count - 1;
    const int f = first < at ? first : (first > end ? first - count : at);
    const int l = last < at ? last : (last > end ? last - count : at - 1);
    if (l < f)
        return false;
    first = f;
    last = l;
    return true;
}

template <class Map> Map shiftKeys(const Map &m, const std::function<int(int)> &to)
{
    Map out;
    for (auto it = m.begin(); it != m.end(); ++it) {
        const int k = to(it.key());
        // Keys mapped to -1 are dropped; the others keep their values.
        if (k >= 0)
            out.insert(k, it.value());
    }
    return out;
}

QSet<int> shiftSet(const QSet<int> &s, const std::function<int(int)> &to)
{
    QSet<int> out;
    for (int v : s) {
        const int k = to(v);
        if (k >= 0)
            out.insert(k);
    }
    return out;
}

// Moves every row- (or column-) keyed thing of a sheet. `lineMap` gives the new line or -1
// when the line goes away; `spanMap` adjusts an inclusive span in place (false: gone).
void remapSheet(Sheet &s, bool rows, const std::function<int(int)> &lineMap,
                const std::function<bool(int &, int &)> &spanMap)
{
    s.cells.remapLines(rows, lineMap);

    if (rows) {
        s.rowHeights = shiftKeys(s.rowHeights, lineMap);
        s.hiddenRows = shiftSet(s.hiddenRows, lineMap);
        s.rowBreaks = shiftSet(s.rowBreaks, lineMap);
    } else {
        s.colWidths = shiftKeys(s.colWidths, lineMap);
        s.hiddenCols = shiftSet(s.hiddenCols, lineMap);
        s.colBreaks = shiftSet(s.colBreaks, lineMap);
    }

    QVector<CellRange> merges;
    for (CellRange m : std::as_const(s.merges)) {
        bool keep = rows ? spanMap(m.row1, m.row2) : spanMap(m.col1, m.col2);
        // A merge reduced to one cell is no longer a merge and is dropped.
        if (keep && !m.isSingleCell())
            merges.append(m);
    }
    s.merges = merges;

    QVector<FormulaRule> rules;
    for (FormulaRule r : std::as_const(s.formulaRules)) {
        if (rows ? spanMap(r.row1, r.row2) : spanMap(r.col1, r.col2))
            rules.append(r);
    }
    s.formulaRules = rules;

    QVector<OutlineGroup> groups;
    for (OutlineGroup g : std::as_const(rows ? s.rowGroups : s.colGroups)) {
        if (spanMap(g.first, g.last))
            groups.append(g);
    }
    normalizeOutline(groups);   // a removal can leave two groups over one span
    (rows ? s.rowGroups : s.colGroups) = groups;

    QVector<FloatImage> pictures;
    for (FloatImage p : std::as_const(s.floatImages)) {
        // A floating picture anchored to a removed line is dropped.
        int &v = rows ? p.row : p.col;
        v = lineMap(v);
        if (v >= 0)
            pictures.append(p);
    }
    s.floatImages = pictures;

    int &frozen = rows ? s.frozenRows : s.frozenCols;
    if (frozen > 0) {
        // The frozen lines are treated as the span 1..frozen. With 3 frozen, removing rows 2..5
        // leaves 1, and inserting 2 rows at 2 makes 5. If the span vanishes, nothing stays frozen.
        int first = 1, last = frozen;
        frozen = spanMap(first, last) ? last : 0;
    }
}

void remapNames(QVector<DefinedName> &names, int sheet, bool rows,
                const std::function<bool(int &, int &)> &spanMap)
{
    QVector<DefinedName> out;
    for (DefinedName n : std::as_const(names)) {
        if (n.sheet == sheet) {
            const bool keep = rows ? spanMap(n.range.row1, n.range.row2) : spanMap(n.range.col1, n.range.col2);
            if (!keep)
                continue;
            // The name's kind is recomputed, since a range can shrink to a single cell.
            n.kind = n.range.isSingleCell() ? NameCell : NameRange;
        }
        out.append(n);
    }
    names = out;
}

} // namespace

bool Workbook::modifySheet(int sheet, const std::function<void(Sheet &)> &change, int damageKinds)
{
    if (!isValidSheet(sheet))
        return false;
    // The change runs on a copy of the sheet; if it changes nothing, no step or damage is
    // recorded.
    Sheet copy = d_.sheets[sheet];
    change(copy);
    if (copy == d_.sheets[sheet])
        return true;
    beginStep();
    snapshotBefore();
    const Sheet &old = d_.sheets[sheet];
    // Changes to protection or password are listed with the step, taking now from the copy and
    // then from the old sheet, for protectionChanges.
    if (open_ && (old.protect != copy.protect || old.passwordHash != copy.passwordHash))
        open_->protections.append({sheet, copy.protect, old.protect, copy.passwordHash, old.passwordHash});
    d_.sheets[sheet] = std::move(copy);
    snapshotAfter();
    modified_ = true;
    noteDamage({damageKinds, sheet, {}});
    endStep();
    return true;
}

// Rows and columns are handled alike; `rows` picks the axis.
bool Workbook::insertLines(bool rows, int at, int count, int sheet)
{
    if (!isValidSheet(sheet) || count < 1)
        return false;
    const Sheet &s0 = d_.sheets[sheet];
    const int lines = rows ? s0.rows : s0.cols;
    // `at` may equal the line count, which appends after the last line. The count may not push the
    // axis past MaxRows or MaxCols.
    if (at < 1 || at > lines || count > (rows ? MaxRows : MaxCols) - lines)
        return false;
    beginStep();
    snapshotBefore();
    Sheet &s = d_.sheets[sheet];
    auto lineMap = [=](int v) { return insertedLine(v, at, count); };
    auto spanMap = [=](int &a, int &b) { insertIntoSpan(a, b, at, count); return true; };
    remapSheet(s, rows, lineMap, spanMap);
    (rows ? s.rows : s.cols) += count;
    remapNames(d_.names, sheet, rows, spanMap);
    moveCutLines(rows, sheet, at, count);
    // Every formula in the workbook is rewritten, given its own sheet's label and the changed
    // sheet's label.
    moveFormulas([&, changed = s.label](const QString &f, const QString &own) {
        return formula::adjustForLines(f, own, changed, rows, at, count);
    });
    snapshotAfter();
    modified_ = true;
    noteDamage({Damage::Structure | Damage::Names, sheet, {}});
    endStep();
    return true;
}

bool Workbook::removeLines(bool rows, int at, int count, int sheet)
{
    if (!isValidSheet(sheet) || count < 1)
        return false;
    const Sheet &s0 = d_.sheets[sheet];
    const int lines = rows ? s0.rows : s0.cols;
    if (at < 1 || at >= lines)
        return false;
    count = std::min(count, lines - at);
    if (lines - count < 2)
        return false;   // a sheet keeps at least one data row and one data column
    beginStep();
    snapshotBefore();
    Sheet &s = d_.sheets[sheet];
    const int end = at + count - 1;
    // Lines before the run stay, lines after it move up by count, and lines inside it map to -1.
    auto lineMap = [=](int v) { return v < at ? v : (v > end ? v - count : -1); };
    auto spanMap = [=](int &a, int &b) { return removeFromSpan(a, b, at, count); };
    remapSheet(s, rows, lineMap, spanMap);
    (rows ? s.rows : s.cols) -= count;
    remapNames(d_.names, sheet, rows, spanMap);
    moveCutLines(rows, sheet, at, -count);
    moveFormulas([&, changed = s.label](const QString &f, const QString &own) {
        return formula::adjustForLines(f, own, changed, rows, at, -count);
    });
    snapshotAfter();
    modified_ = true;
    noteDamage({Damage::Structure | Damage::Names, sheet, {}});
    endStep();
    return true;
}

bool Workbook::insertRows(int row, int count, int sheet) { return insertLines(true, row, count, sheet); }
bool Workbook::removeRows(int row, int count, int sheet) { return removeLines(true, row, count, sheet); }
bool Workbook::insertCols(int col, int count, int sheet) { return insertLines(false, col, count, sheet); }
bool Workbook::removeCols(int col, int count, int sheet) { return removeLines(false, col, count, sheet); }

bool Workbook::setSheetSize(int sheet, int cols, int rows)
{
    if (!isValidSheet(sheet) || cols < 2 || rows < 2 || cols > MaxCols || rows > MaxRows)
        return false;
    const Sheet &s = d_.sheets[sheet];
    if (s.cols == cols && s.rows == rows)
        return true;
    beginStep();
    bool ok = true;
    // Shrinking goes through removeCols and removeRows, so cells, names and formulas follow;
    // growing only raises the counts, all within one step. Setting 6 columns on a 10-column sheet
    // removes 4 columns from column 6.
    if (cols < s.cols)
        ok = removeCols(cols, s.cols - cols, sheet);
    if (ok && rows < d_.sheets[sheet].rows)
        ok = removeRows(rows, d_.sheets[sheet].rows - rows, sheet);
    if (ok && (cols > d_.sheets[sheet].cols || rows > d_.sheets[sheet].rows)) {
        snapshotBefore();
        Sheet &t = d_.sheets[sheet];
        t.cols = std::max(t.cols, cols);
        t.rows = std::max(t.rows, rows);
        formulas_->structureChanged();   // OffsetCell reaches as far as the sheet
        snapshotAfter();
        modified_ = true;
        noteDamage({Damage::Structure, sheet, {}});
    }
    endStep();
    return ok;
}

QString Workbook::newSheetLabel() const
{
    QSet<QString> used;
    for (const Sheet &s : d_.sheets)
        used.insert(nameKey(s.label));
    for (int n = 1;; ++n) {
        const QString label = QStringLiteral("Sheet%1").arg(n);
        if (!used.contains(nameKey(label)))
            return label;
    }
}

bool Workbook::insertSheets(int index, int count)
{
    if (index < 0 || index > sheetCount() || count < 1 || count > MaxSheets - sheetCount())
        return false;
    beginStep();
    snapshotBefore();
    for (int i = 0; i < count; ++i) {
        Sheet s;
        s.label = newSheetLabel();
        // Formulas still naming this label, when no sheet has it, are detached before the new
        // sheet takes it, so they do not bind to the new sheet.
        detachFromLabels({s.label});
        d_.sheets.insert(index + i, s);
    }
    // Names and the pending cut on later sheets shift by the inserted count.
    for (DefinedName &n : d_.names) {
        if (n.sheet >= index)
            n.sheet += count;
    }
    if (cut_ && cut_->sheet >= index) {
        PendingCut c = *cut_;
        c.sheet += count;
        setPendingCut(std::move(c));
    }
    formulas_->structureChanged();
    snapshotAfter();
    modified_ = true;
    noteDamage({Damage::Structure | Damage::Names, -1, {}});
    endStep();
    return true;
}

bool Workbook::dropSheets(int index, int count)
{
    if (!isValidSheet(index) || count < 1)
        return false;
    // The count is clipped to the sheets from `index` on, and removing every sheet is refused.
    count = std::min(count, sheetCount() - index);
    if (count >= sheetCount())
        return false;   // a workbook always keeps one sheet
    // Labels are collected before removal so that formulas naming them can be rewritten
    // afterwards.
    QStringList removed;
    for (int i = index; i < index + count; ++i)
        removed << d_.sheets[i].label;
    beginStep();
    snapshotBefore();
    if (cut_ && cut_->sheet >= index) {
        // A cut whose sheet goes keeps its block: at its paste the block's own cells follow it,
        // the other cells of its sheet are gone (#REF!). Its formulas stop naming the sheet by
        // label, as a sheet given that label later is another one.
        PendingCut c = *cut_;
        if (c.sheet < index + count) {
            for (auto &[at, f] : c.formulas)
                f = formula::dropSheetPrefix(f, d_.sheets[c.sheet].label);
            c.sheet = -1;
        } else {
            c.sheet -= count;
        }
        setPendingCut(std::move(c));
    }
    d_.sheets.remove(index, count);
    moveFormulas([&](const QString &f, const QString &) { return formula::adjustForSheetRemoval(f, removed); });
    QVector<DefinedName> names;
    // Names on removed sheets go, and names on later sheets shift down.
    for (DefinedName n : std::as_const(d_.names)) {
        if (n.sheet >= index && n.sheet < index + count)
            continue;
        if (n.sheet >= index + count)
            n.sheet -= count;
        names.append(n);
    }
    d_.names = names;
    snapshotAfter();
    modified_ = true;
    noteDamage({Damage::Structure | Damage::Names | Damage::Pictures, -1, {}});
    endStep();
    return true;
}

bool Workbook::reorderSheets(const QVector<int> &order)
{
    const int n = sheetCount();
    // `order` must be a permutation of 0..n-1: once sorted, it must read 0, 1, ... n-1.
    QVector<int> check = order;
    std::sort(check.begin(), check.end());
    for (int i = 0; i < n; ++i) {
        if (check.size() != n || check[i] != i)
            return false;
    }
    bool identity = true;
    for (int i = 0; i < n; ++i)
        identity = identity && order[i] == i;
    if (identity)
        return true;
    beginStep();
    snapshotBefore();
    QVector<Sheet> sheets;
    sheets.reserve(n);
    // order[i] is the old index of the sheet placed at i, so names and the cut find their new
    // index by searching `order`. With [2,0,1], old sheet 0 becomes sheet 1.
    for (int i = 0; i < n; ++i)
        sheets.append(d_.sheets[order[i]]);
    d_.sheets = sheets;
    for (DefinedName &name : d_.names)
        name.sheet = int(order.indexOf(name.sheet));
    if (cut_ && cut_->sheet >= 0) {
        PendingCut c = *cut_;
        c.sheet = int(order.indexOf(c.sheet));
        setPendingCut(std::move(c));
    }
    formulas_->structureChanged();
    snapshotAfter();
    modified_ = true;
    noteDamage({Damage::Structure | Damage::Names | Damage::Pictures, -1, {}});
    endStep();
    return true;
}

bool Workbook::copySheet(int from, int to)
{
    if (!isValidSheet(from) || to < 0 || to > sheetCount() || sheetCount() >= MaxSheets
        || storedCells() + d_.sheets[from].cells.count() > MaxStoredCells)
        return false;
    beginStep();
    snapshotBefore();
    Sheet copy = d_.sheets[from];
    // The copy gets a fresh label, and no defined names come with it.
    copy.label = newSheetLabel();
    detachFromLabels({copy.label});
    d_.sheets.insert(to, copy);
    for (DefinedName &n : d_.names) {
        if (n.sheet >= to)
            ++n.sheet;
    }
    if (cut_ && cut_->sheet >= to) {
        PendingCut c = *cut_;
        ++c.sheet;
        setPendingCut(std::move(c));
    }
    formulas_->structureChanged();
    snapshotAfter();
    modified_ = true;
    noteDamage({Damage::Structure | Damage::Names, -1, {}});
    endStep();
    return true;
}

bool Workbook::copySheetOnto(int from, int to)
{
    if (!isValidSheet(from) || !isValidSheet(to))
        return false;
    if (from == to)
        return true;
    const Sheet &source = d_.sheets[from];
    // The cell limit counts the target's cells as replaced by the source's.
    if (storedCells() - d_.sheets[to].cells.count() + source.cells.count() > MaxStoredCells)
        return false;
    beginStep();
    snapshotBefore();
    Sheet copy = source;
    // The target keeps its label, so formulas naming it now read the copied content.
    copy.label = d_.sheets[to].label;
    d_.sheets[to] = std::move(copy);
    const Sheet &now = d_.sheets[to];
    // Names on the target that reach beyond the new sheet size are removed.
    d_.names.removeIf([&](const DefinedName &n) {
        return n.sheet == to && (n.range.col2 >= now.cols || n.range.row2 >= now.rows);
    });
    if (cut_ && cut_->sheet == to)
        setPendingCut(std::nullopt);   // the cut's cells hold the other sheet's now
    formulas_->structureChanged();
    snapshotAfter();
    modified_ = true;
    noteDamage({Damage::Structure | Damage::Names | Damage::Pictures, to, {}});
    endStep();
    return true;
}

bool Workbook::setSheetViewState(int sheet, const std::function<void(Sheet &)> &change)
{
    if (!isValidSheet(sheet))
        return false;
    // View changes are applied directly, with no step, no undo record and no modified flag; damage
    // is signalled at once.
    change(d_.sheets[sheet]);
    Q_EMIT changed({Damage::Structure, sheet, {}});
    return true;
}

bool Workbook::setSheetLabel(int sheet, const QString &label)
{
    if (!isValidSheet(sheet) || label.isEmpty() || label.size() > MaxLabelLength)
        return false;
    const QString old = d_.sheets[sheet].label;
    if (old == label)
        return true;
    // Formulas name sheets by label: they follow the new one in the same undo step.
    beginStep();
    snapshotBefore();
    // A change of ASCII case alone keeps the same key, so detaching is skipped.
    if (nameKey(old) != nameKey(label))
        detachFromLabels({label});
    d_.sheets[sheet].label = label;
    moveFormulas([&](const QString &f, const QString &) { return formula::adjustForSheetRename(f, old, label); });
    snapshotAfter();
    modified_ = true;
    noteDamage({Damage::Structure, sheet, {}});
    endStep();
    return true;
}

bool Workbook::mergeCells(const CellRange &range, int sheet)
{
    const CellRange r = range.normalized();
    if (r.isSingleCell() || !isValidCell(r.col1, r.row1, sheet) || !isValidCell(r.col2, r.row2, sheet))
        return false;
    return modifySheet(sheet, [&](Sheet &s) {
        // A new merge replaces every merge it overlaps, as spreadsheets do.
        s.merges.removeIf([&](const CellRange &m) { return m.intersects(r); });
        s.merges.append(r);
    }, Damage::Cells | Damage::Structure);
}

bool Workbook::unmergeCells(const CellRange &range, int sheet)
{
    const CellRange r = range.normalized();
    if (!isValidSheet(sheet) || !r.isValid())
        return false;
    return modifySheet(sheet, [&](Sheet &s) {
        s.merges.removeIf([&](const CellRange &m) { return m.intersects(r); });
    }, Damage::Cells | Damage::Structure);
}

// ---------------------------------------------------------------- names

int Workbook::findName(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    // Lookup goes through nameKey, so names that differ only in ASCII case count as one name.
    const QString key = nameKey(name);
    for (int i = 0; i < d_.names.size(); ++i) {
        if (nameKey(d_.names[i].name) == key)
            return i;
    }
    return -1;
}

bool Workbook::defineName(const QString &name, int sheet, const CellRange &range)
{
    const CellRange r = range.normalized();
    if (name.isEmpty() || name.size() > MaxNameLength || !isValidCell(r.col1, r.row1, sheet)
        || !isValidCell(r.col2, r.row2, sheet))
        return false;
    DefinedName n{name, r.isSingleCell() ? NameCell : NameRange, sheet, r};
    // An existing name with the same key is replaced in place. An identical definition returns
    // true without opening a step.
    const int existing = findName(name);
    if (existing >= 0 && d_.names[existing] == n)
        return true;
    beginStep();
    snapshotBefore();
    if (existing >= 0)
        d_.names[existing] = n;
    else
        d_.names.append(n);
    formulas_->structureChanged();
    snapshotAfter();
    modified_ = true;
    noteDamage({Damage::Names, sheet, r});
    endStep();
    return true;
}

bool Workbook::deleteName(int index)
{
    if (index < 0 || index >= d_.names.size())
        return false;
    beginStep();
    snapshotBefore();
    const DefinedName n = d_.names.takeAt(index);
    formulas_->structureChanged();
    snapshotAfter();
    modified_ = true;
    noteDamage({Damage::Names, n.sheet, n.range});
    endStep();
    return true;
}

QString Workbook::cellName(int col, int row, int sheet) const
{
    // A single-cell name placed exactly on the cell wins; otherwise the first name whose range
    // holds the cell is used.
    for (const DefinedName &n : d_.names) {
        if (n.sheet == sheet && n.range.isSingleCell() && n.range.col1 == col && n.range.row1 == row)
            return n.name;
    }
    for (const DefinedName &n : d_.names) {
        if (n.sheet == sheet && n.range.contains(col, row))
            return n.name;
    }
    return {};
}

// ---------------------------------------------------------------- floating pictures

int Workbook::floatImageIndex(int sheet, const QString &name) const
{
    if (!isValidSheet(sheet))
        return -1;
    const auto &list = d_.sheets[sheet].floatImages;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].name == name)
            return i;
    }
    return -1;
}

bool Workbook::addFloatImage(int sheet, const FloatImage &picture)
{
    if (!isValidCell(picture.col, picture.row, sheet) || picture.image < 0
        || picture.image >= d_.images.size() || picture.name.isEmpty())
        return false;
    return modifySheet(sheet, [&](Sheet &s) {
        // A picture with the same name is replaced, so names stay unique on the sheet.
        s.floatImages.removeIf([&](const FloatImage &p) { return p.name == picture.name; });
        s.floatImages.append(picture);
    }, Damage::Pictures);
}

bool Workbook::deleteFloatImage(int sheet, const QString &name)
{
    const int i = floatImageIndex(sheet, name);
    if (i < 0)
        return false;
    return modifySheet(sheet, [&](Sheet &s) { s.floatImages.remove(i); }, Damage::Pictures);
}

bool Workbook::moveFloatImage(int sheet, const QString &name, int col, int row, int dx, int dy)
{
    const int i = floatImageIndex(sheet, name);
    if (i < 0 || !isValidCell(col, row, sheet))
        return false;
    return modifySheet(sheet, [&](Sheet &s) {
        FloatImage &p = s.floatImages[i];
        p.col = col;
        p.row = row;
        p.dx = dx;
        p.dy = dy;
    }, Damage::Pictures);
}

bool Workbook::setChartPicture(int sheet, const QString &name, const QByteArray &bytes, const ChartData &drawn)
{
    const int i = floatImageIndex(sheet, name);
    // Only chart pictures are accepted, and their bytes obey the same size limit as other images.
    if (i < 0 || !d_.sheets[sheet].floatImages[i].chart || bytes.isEmpty() || bytes.size() > MaxPictureBytes)
        return false;
    FloatImage &picture = d_.sheets[sheet].floatImages[i];
    const int old = picture.image;
    // Anything else showing the same image (pictures share equal bytes) keeps it.
    int users = 0;
    // The count includes this chart's own picture, so 1 means no background, other floating
    // picture or cell image uses the entry.
    for (const Sheet &s : std::as_const(d_.sheets)) {
        users += s.backImage == old ? 1 : 0;
        for (const FloatImage &p : s.floatImages)
            users += p.image == old ? 1 : 0;
        if (!s.cells.anyExtras())
            continue;
        for (const CellSlot &slot : s.cells.allSlots())
            users += s.cells.hasExtras(slot) && s.cells.extras(slot).image.image == old ? 1 : 0;
    }
    // A sole user overwrites the entry in place. Otherwise a new entry is appended, so the other
    // users keep the old picture.
    if (old >= 0 && old < d_.images.size() && users == 1) {
        d_.images[old] = bytes;
    } else {
        if (d_.images.size() >= MaxPaletteSize)
            return false;
        d_.images.append(bytes);
        picture.image = int(d_.images.size()) - 1;
    }
    picture.chart->drawn = drawn;
    // Like setSheetViewState, this writes directly, with no undo step and no modified flag.
    Q_EMIT changed({Damage::Pictures, sheet, {}});
    return true;
}

// ---------------------------------------------------------------- whole workbook

void Workbook::reset()
{
    replaceData(blankData());
}

void Workbook::replaceData(WorkbookData data)
{
    // Replacing the data clears the cut and the history; data without sheets becomes the blank
    // workbook.
    d_ = std::move(data);
    cut_.reset();
    if (d_.sheets.isEmpty())
        d_ = blankData();
    pending_.clear();
    // Both caches are marked stale, since the new data has its own styles and cells.
    styleIndexSize_ = -1;
    storedCells_ = -1;
    clearHistory();
    formulas_->structureChanged();
    flushFormulas();
    // Damage noted while recalculating the new data is dropped, because the Everything notice
    // below covers it. A freshly replaced workbook starts unmodified.
    pending_.clear();
    modified_ = false;
    Damage all;
    all.kinds = Damage::Everything;
    Q_EMIT changed(all);
}

// ---------------------------------------------------------------- formulas

void Workbook::moveFormulas(const std::function<QString(const QString &, const QString &)> &rewrite)
{
    // The rewrite gets each formula with its own sheet's label. The pending cut's formulas are
    // rewritten too, with an empty label once their sheet is gone.
    formulas_->rewriteFormulas([&](const QString &f, int own) { return rewrite(f, d_.sheets[own].label); });
    formulas_->structureChanged();
    if (cut_ && !cut_->formulas.isEmpty()) {
        PendingCut c = *cut_;
        const QString own = c.sheet >= 0 ? d_.sheets[c.sheet].label : QString();
        for (auto &[at, f] : c.formulas)
            f = rewrite(f, own);
        setPendingCut(std::move(c));
    }
}

void Workbook::moveCutLines(bool rows, int sheet, int at, int count)
{
    if (!cut_ || cut_->sheet != sheet)
        return;
    PendingCut c = *cut_;
    int &first = rows ? c.range.row1 : c.range.col1;
    int &last = rows ? c.range.row2 : c.range.col2;
    // For removals, count is negative, so at - count - 1 is the last removed line. For block rows
    // 10..12, removing rows 4..6 moves it to 7..9, inserting 2 rows at 10 moves it to 12..14, and
    // inserting at 11 drops the cut.
    if (at > last)
        return;   // the lines lie after the block
    // Inserted before it, or removed wholly before it: the block moves along.
    const bool before = count > 0 ? at <= first : at - count - 1 < first;
    if (before) {
        first += count;
        last += count;
        setPendingCut(std::move(c));
    } else {
        setPendingCut(std::nullopt);   // lines inserted into the block or taken from it split it
    }
}

void Workbook::detachFromLabels(const QStringList &labels)
{
    QStringList gone;
    for (const QString &label : labels) {
        // Only labels that no sheet has now are detached; formulas using them are rewritten as
        // references to a removed sheet.
        if (formulas_->sheetIndex(label) < 0)
            gone << label;
    }
    if (gone.isEmpty())
        return;
    moveFormulas([&](const QString &f, const QString &) {
        return f.contains(u'!') ? formula::adjustForSheetRemoval(f, gone) : f;   // only these name sheets
    });
}

void Workbook::flushFormulas()
{
    if (formulas_->engine().hasPendingWork())
        formulas_->engine().recalc();
}

QString Workbook::checkFormula(const QString &formula, int sheet) const
{
    const formula::CompileResult r = formula::compileFormula(formula, sheet, *formulas_);
    return r.ok ? QString() : r.error;
}

bool Workbook::setFormulaRule(int sheet, const FormulaRule &rule)
{
    // The range must be ordered, inside the sheet and of a known kind. An empty formula is
    // accepted; any other formula must compile.
    if (rule.col1 > rule.col2 || rule.row1 > rule.row2 || !isValidCell(rule.col1, rule.row1, sheet)
        || !isValidCell(rule.col2, rule.row2, sheet) || (rule.kind != FormulaRule::Display && rule.kind != FormulaRule::Color)
        || (!rule.formula.isEmpty() && !checkFormula(rule.formula, sheet).isEmpty()))
        return false;
    formulas_->rulesChanged();
    return modifySheet(sheet, [&](Sheet &s) { addFormulaRule(s.formulaRules, rule); }, Damage::Cells);
}

void Workbook::recalculate()
{
    // Wrapped in a step, so damage noted during recalculation is sent when the step ends.
    beginStep();
    flushFormulas();
    endStep();
}

void Workbook::calculateAll()
{
    beginStep();
    formulas_->engine().calculateAll();
    endStep();
}

} // namespace cellctrl
