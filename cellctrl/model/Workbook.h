#pragma once
// The workbook model behind the cell surface: sheets, sparse cells, palettes, merges, defined
// names, pictures and the undo history. No widgets: the view, the printer and the headless
// controls used for export all work on this model.
//
// Sheets are 0-based; rows and columns are 1-based and the counts include header row and
// column 0, so data cells run 1 .. count-1.
#include "CellTypes.h"
#include "FormulaRules.h"
#include "SheetCharts.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace cellctrl {

class WorkbookFormulas;

// A rectangle of cells, corners inclusive.
struct CellRange {
    int col1 = 0, row1 = 0, col2 = -1, row2 = -1;

    CellRange() = default;
    CellRange(int c1, int r1, int c2, int r2) : col1(c1), row1(r1), col2(c2), row2(r2) {}
    static CellRange cell(int col, int row) { return {col, row, col, row}; }
    bool isValid() const { return col1 <= col2 && row1 <= row2; }
    bool isSingleCell() const { return col1 == col2 && row1 == row2; }
    bool contains(int col, int row) const
    { return col >= col1 && col <= col2 && row >= row1 && row <= row2; }
    bool intersects(const CellRange &o) const
    { return col1 <= o.col2 && o.col1 <= col2 && row1 <= o.row2 && o.row1 <= row2; }
    CellRange normalized() const;
    bool operator==(const CellRange &) const = default;
};

// Everything about a cell's look. Palette indexes are -1 for "default".
struct CellFormat {
    int font = -1;              // font palette index
    int fontSize = 0;           // points; 0 = default
    int fontStyle = 0;          // FontStyleBit
    int textColor = -1;         // colour palette index
    int backColor = -1;
    int align = 0;              // AlignBit
    int textStyle = TextNormal; // TextStyle
    int numType = NumGeneral;
    int decimals = -1;          // -1 = as typed
    int separator = SeparatorUnset;
    int dateStyle = 0;
    int timeStyle = 0;
    int inputMode = InputDefault;
    bool noPrint = false;
    int border[BorderSideCount] = {0, 0, 0, 0, 0, 0};            // LineCode per side
    int borderColor[BorderSideCount] = {-1, -1, -1, -1, -1, -1}; // colour palette index
    bool operator==(const CellFormat &) const = default;
};

// The designer's variable-cell marking: stored as given, drawn by the view.
struct CellMark {
    QString text;
    int style = 0;
    QString extra;
    int kind = 0;
    bool isSet() const { return kind != 0 || !text.isEmpty(); }
    bool operator==(const CellMark &) const = default;
};

// A cell's background picture (SetCellImage).
struct CellImage {
    int image = -1;   // image list index; -1 none
    int style = 0;
    int halign = 0;
    int valign = 0;
    bool operator==(const CellImage &) const = default;
};

// A cell as the facade reads and writes it: a value type put together from the stores below.
struct Cell {
    QString text;             // what the user typed; for formula cells the cached value
    QString formula;          // without the leading "="; empty = no formula
    std::optional<double> number;   // a value set as a number (SetCellDouble)
    CellFormat format;
    QString note;             // hidden per-cell text (the editor's choice list, "变量格")
    QString tip;              // comment shown to the user
    QString hyperlink;
    CellMark mark;
    CellImage image;
    int kind = KindNormal;    // CellKind
    QStringList dropItems;
    int dropStyle = DropListOnly;
    QString buttonText;

    bool isEmpty() const { return *this == Cell(); }
    bool operator==(const Cell &) const = default;
};

// What few cells carry besides text, number and format.
struct CellExtras {
    QString formula;
    QString note, tip, hyperlink;
    CellMark mark;
    CellImage image;
    int kind = KindNormal;
    QStringList dropItems;
    int dropStyle = DropListOnly;
    QString buttonText;
    bool isEmpty() const { return *this == CellExtras(); }
    bool operator==(const CellExtras &) const = default;
};

// One stored cell in 24 bytes without a destructor: its column, its format as an index into
// the workbook's style table, its number, and its text and rarer data as indexes into tables of
// its sheet's store. A form is thousands of bordered cells sharing a few formats: loading one
// fills a few arrays, dropping one frees a few blocks.
struct CellSlot {
    static constexpr quint32 HasNumber = 0x80000000u;

    int col = 0;
    int style = 0;
    quint32 text = 0;      // 1 + index into the store's texts; 0: no text
    quint32 extras = 0;    // 1 + index into the store's extras (0: none), or'ed with HasNumber
    double value = 0;      // the number, when HasNumber is set

    bool hasNumber() const { return extras & HasNumber; }
    std::optional<double> number() const { return hasNumber() ? std::optional<double>(value) : std::nullopt; }
    quint32 extrasIndex() const { return extras & ~HasNumber; }
};

} // namespace cellctrl

// Zero bytes make a blank cell: arrays of cells are grown by clearing memory.
Q_DECLARE_TYPEINFO(cellctrl::CellSlot, Q_PRIMITIVE_TYPE);

namespace cellctrl {

// Sparse cells of a sheet: every stored cell in one array in row order (columns ascending
// within a row), an index of the used rows, and tables of the cells' texts and extras. Copies
// share all of it until written (the undo history keeps copies of sheets). A row number costs
// nothing until the row holds a cell.
class CellStore
{
public:
    // A used row and its cells.
    struct Row {
        int row;
        std::span<const CellSlot> cells;
    };
    class RowIterator
    {
    public:
        RowIterator(const CellStore *store, qsizetype index) : store_(store), i_(index) {}
        Row operator*() const { return store_->rowAt(i_); }
        RowIterator &operator++()
        {
            ++i_;
            return *this;
        }
        bool operator==(const RowIterator &o) const { return i_ == o.i_; }

    private:
        const CellStore *store_;
        qsizetype i_;
    };
    // Used rows in order: for (const CellStore::Row &r : store.rows()).
    struct Rows {
        const CellStore *store;
        qsizetype first, last;   // indexes of used rows, last exclusive
        RowIterator begin() const { return {store, first}; }
        RowIterator end() const { return {store, last}; }
        qsizetype size() const { return last - first; }
        bool isEmpty() const { return first == last; }
    };
    CellStore() = default;
    CellStore(const CellStore &) = default;
    CellStore(CellStore &&) noexcept = default;
    CellStore &operator=(const CellStore &) = default;
    CellStore &operator=(CellStore &&) noexcept = default;
    // Texts that share one block (as the byte reader makes them) are given back together.
    ~CellStore() { releaseTexts(); }

    Rows rows() const { return {this, 0, rows_.size()}; }
    // The used rows from row1 to row2, both included.
    Rows rowsBetween(int row1, int row2) const;
    // Highest used row + 1, and the slots of one row (empty when none).
    int rowCount() const { return rows_.isEmpty() ? 0 : rows_.last().row + 1; }
    std::span<const CellSlot> row(int r) const;
    // Every stored cell in row order; a cell's position here is its index.
    std::span<const CellSlot> allSlots() const { return {slots_.constData(), size_t(slots_.size())}; }
    int count() const { return int(slots_.size()); }
    bool isEmpty() const { return slots_.isEmpty(); }

    const CellSlot *find(int col, int row) const;
    const QString &text(const CellSlot &slot) const
    {
        static const QString none;
        return slot.text ? texts_[slot.text - 1] : none;
    }
    // The slot's extras; a blank record when it has none.
    const CellExtras &extras(const CellSlot &slot) const;
    bool hasExtras(const CellSlot &slot) const { return slot.extrasIndex() != 0; }
    // Whether any cell has extras (formulas, notes...): walks for them can skip a store without.
    bool anyExtras() const { return extras_.size() > deadExtras_; }
    bool anyTexts() const { return texts_.size() > deadTexts_; }
    // The text table in table order, dead entries included: for walks that only warm memory.
    std::span<const QString> textTable() const { return {texts_.constData(), size_t(texts_.size())}; }
    // Whether any cell may hold a formula (a removed cell's formula may still be counted).
    bool anyFormulas() const;

    // --- writing
    // Puts the cell at (col, row), replacing one that is there.
    void put(int col, int row, int style, const QString &text, std::optional<double> number, const CellExtras &extras);
    // Changes the text or the extras of a stored cell; nothing when (col, row) holds none.
    void setText(int col, int row, const QString &text);
    void setExtras(int col, int row, const CellExtras &extras);
    void remove(int col, int row);
    // Moves whole rows (rows true) or columns: `lineMap` gives a line's new number, or -1 when
    // its cells go. The order of lines must be kept.
    void remapLines(bool rows, const std::function<int(int)> &lineMap);

    // --- filling in cell order, for the byte reader
    // An empty store takes room for `cells` cells at most in one piece, not cleared; the reader
    // writes whole cells into it in order, names each row's first cell (startRow) and keeps
    // the cells it wrote (finishFill).
    CellSlot *beginFill(qsizetype cells, qsizetype rows);
    void startRow(int row, qsizetype first) { rows_.append({row, int(first)}); }
    void finishFill(qsizetype cellsUsed) { slots_.resize(cellsUsed); }
    CellSlot &slotAt(qsizetype position) { return slots_[position]; }
    // The text table likewise, for an empty table: room for `count` texts, not constructed;
    // the reader constructs texts in order in that room and keeps the ones it made
    // (finishTexts). No empty string is made only to be overwritten.
    QString *beginTexts(qsizetype count)
    {
        Q_ASSERT(texts_.isEmpty());
        QArrayDataPointer<QString> block(QTypedArrayData<QString>::allocate(count));
        block.size = count;
        QString *const room = block.data();
        texts_ = QVector<QString>(std::move(block));
        return room;
    }
    void finishTexts(qsizetype made)
    {
        // The room never constructed takes the bytes of empty strings (all zero) before the
        // table is cut to what was made, so nothing unmade is taken down.
        // A sheet without texts has no room at all (a null block): nothing to clear then.
        if (made < texts_.size())
            std::memset(static_cast<void *>(texts_.data() + made), 0, size_t(texts_.size() - made) * sizeof(QString));
        texts_.resize(made);
    }
    // Table entries for a slot being filled: the value to store in CellSlot::text / ::extras.
    quint32 addText(QString text)
    {
        texts_.append(std::move(text));
        return quint32(texts_.size());
    }
    quint32 addExtras(CellExtras extras)
    {
        extras_.append(std::move(extras));
        return quint32(extras_.size());
    }

    // Same cells with the same content (table positions do not matter).
    bool operator==(const CellStore &o) const;

private:
    struct RowStart {
        int row;
        int first;   // position of the row's first cell
    };
    Row rowAt(qsizetype i) const
    {
        const int first = rows_[i].first;
        const int end = i + 1 < rows_.size() ? rows_[i + 1].first : int(slots_.size());
        return {rows_[i].row, std::span<const CellSlot>(slots_.constData() + first, size_t(end - first))};
    }
    qsizetype rowIndex(int row) const;   // index into rows_, or -1
    qsizetype position(int col, int row) const;   // index into slots_, or -1
    void dropEntries(const CellSlot &slot);
    void assignText(CellSlot &slot, const QString &text);
    void assignExtras(CellSlot &slot, const CellExtras &extras);
    void compactIfSparse();
    void releaseTexts() noexcept;

    QVector<CellSlot> slots_;
    QVector<RowStart> rows_;      // never a row without cells
    QVector<QString> texts_;
    QVector<CellExtras> extras_;
    int deadTexts_ = 0, deadExtras_ = 0;
};

struct DefinedName {
    QString name;
    int kind = NameCell;      // NameKind
    int sheet = 0;
    CellRange range;
    bool operator==(const DefinedName &) const = default;
};

// A picture floating over a sheet, anchored at a cell with an offset in pixels.
struct FloatImage {
    QString name;
    int image = -1;           // image list index
    int col = 1, row = 1;
    int dx = 0, dy = 0;
    int width = 0, height = 0;   // 0 = the picture's own size
    std::optional<SheetChart> chart;   // a chart's picture, drawn from its block
    bool operator==(const FloatImage &) const = default;
};

struct OutlineGroup {
    int first = 1, last = 1;
    int level = 1;
    bool collapsed = false;
    bool operator==(const OutlineGroup &) const = default;
};

struct PrintSettings {
    int orientation = 0;      // 0 portrait, 1 landscape
    int paper = 9;            // A4
    int marginLeft = 20, marginTop = 25, marginRight = 20, marginBottom = 25;   // millimetres
    int scalePercent = 100;
    int fitWidth = 0, fitHeight = 0;
    int hcenter = 0, vcenter = 0;
    int options[4] = {1, 1, 1, 1};   // SetPrintOptions
    int copies = 1;
    QString header, footer;
    QString printer;
    bool operator==(const PrintSettings &) const = default;
};

inline constexpr int DefaultColWidth = 72;
inline constexpr int DefaultRowHeight = 20;

struct Sheet {
    QString label;
    int cols = 11;            // includes header column 0
    int rows = 31;            // includes header row 0
    CellStore cells;
    QMap<int, int> colWidths;         // only the non-default ones
    QMap<int, int> rowHeights;
    QSet<int> hiddenCols, hiddenRows;
    int frozenCols = 0, frozenRows = 0;
    QVector<OutlineGroup> rowGroups, colGroups;
    QSet<int> rowBreaks, colBreaks;
    bool protect = false;
    QByteArray passwordHash;          // salt + SHA-256(salt + UTF-8 password); empty: none
    double zoom = 1.0;
    bool showGrid = true;
    bool showTopLabel = true, showSideLabel = true;
    bool showTabs = true, showHScroll = true, showVScroll = true;   // the view's bars on this sheet
    QVector<CellRange> merges;
    QVector<FloatImage> floatImages;
    QVector<FormulaRule> formulaRules;    // display and colour formulas, later ones first
    int backImage = -1;
    PrintSettings print;

    int colWidth(int col) const { return colWidths.value(col, DefaultColWidth); }
    int rowHeight(int row) const { return rowHeights.value(row, DefaultRowHeight); }
    int mergeIndexAt(int col, int row) const;
    bool operator==(const Sheet &) const = default;
};

// The whole state that is saved, loaded and snapshotted for undo. Copies are cheap: the
// containers share their data until written.
struct WorkbookData {
    QVector<Sheet> sheets;
    QVector<CellFormat> styles = QVector<CellFormat>(1);   // style table; entry 0 is the plain format
    QStringList fonts;                // font palette: face names
    QVector<QRgb> colors;             // colour palette
    QVector<QByteArray> images;       // image list: encoded picture files
    QVector<DefinedName> names;
    bool showSheetLabel = true;
    bool operator==(const WorkbookData &) const = default;
};

// What a change touched, so views repaint only that and listeners can react.
struct Damage {
    enum Kind {
        Cells = 1,          // values or formats in `range`
        Structure = 2,      // rows, columns or sheets inserted, removed, resized
        Names = 4,
        Pictures = 8,
        Everything = 16     // load, reset, undo of a structural change
    };
    int kinds = Cells;
    int sheet = -1;         // -1: every sheet
    CellRange range;        // meaningful for Cells
};

// A cut block waiting for its paste: where its cells stood and the formulas it took, kept up
// to date as rows, columns and sheets are inserted, removed or renamed, so that the paste moves
// what named those cells. Part of the undo history: undoing the cut ends it, undoing its paste
// (or a change since) brings it back as it then stood.
struct PendingCut {
    quint64 id = 0;                   // the clipboard's copy it belongs to
    int sheet = -1;                   // -1 once its sheet was deleted
    CellRange range;
    // The block's formulas as they now read, by position in the block (row-major).
    QVector<std::pair<int, QString>> formulas;
    bool operator==(const PendingCut &) const = default;
};

// A sheet's protection as an undo or redo would change it: as it is now, and as it would be.
struct ProtectionChange {
    int sheet = 0;
    bool protectNow = false, protectThen = false;
    QByteArray passwordNow, passwordThen;   // the sheet's password hashes
    // The move would lift a protection that a password guards.
    bool liftsPassword() const { return protectNow && !passwordNow.isEmpty() && (!protectThen || passwordThen.isEmpty()); }
};

class Workbook : public QObject
{
    Q_OBJECT
public:
    explicit Workbook(QObject *parent = nullptr);
    ~Workbook() override;

    // --- reading
    const WorkbookData &data() const { return d_; }
    int sheetCount() const { return int(d_.sheets.size()); }
    bool isValidSheet(int sheet) const { return sheet >= 0 && sheet < sheetCount(); }
    const Sheet &sheet(int index) const { return d_.sheets.at(index); }
    // true when col/row address a data cell (1 .. count-1) of an existing sheet
    bool isValidCell(int col, int row, int sheet) const;
    // The cell put together from the stores; a blank Cell where nothing is stored.
    Cell cell(int col, int row, int sheet) const;
    bool hasCell(int col, int row, int sheet) const;
    const CellSlot *slot(int col, int row, int sheet) const;
    const CellFormat &style(int index) const;   // the plain format for a bad index
    // The merged range containing the cell, or nullopt.
    std::optional<CellRange> mergeAt(int col, int row, int sheet) const;
    // Text as shown: the cached formula value, or the typed text, or the number, under the
    // cell's number format (shownText).
    QString displayText(int col, int row, int sheet) const;

    // --- palettes and pictures
    int findFontIndex(const QString &name, bool add);      // -1 when missing and not added
    QString fontName(int index) const;
    int findColorIndex(QColor color, bool add);
    QColor color(int index) const;                          // invalid QColor for bad index
    int addImage(const QByteArray &bytes);                  // -1 when not a readable picture
    QByteArray image(int index) const;

    // --- changing cells. Each call is one undo step unless inside beginBulk/endBulk.
    // Runs `change` on the cell (created when missing) and drops it again when it became empty.
    bool modifyCell(int col, int row, int sheet, const std::function<void(Cell &)> &change);
    bool modifyRange(const CellRange &range, int sheet, const std::function<void(Cell &)> &change);

    // --- structure (undoable)
    bool setSheetSize(int sheet, int cols, int rows);
    bool insertRows(int row, int count, int sheet);
    bool removeRows(int row, int count, int sheet);
    bool insertCols(int col, int count, int sheet);
    bool removeCols(int col, int count, int sheet);
    bool insertSheets(int index, int count);
    bool dropSheets(int index, int count);             // never drops the last sheet
    bool setSheetLabel(int sheet, const QString &label);
    // Puts the sheets in a new order: new position i holds the sheet that was at order[i].
    // Names follow their sheets; formulas name sheets by label and so keep their cells.
    bool reorderSheets(const QVector<int> &order);
    // Inserts a copy of sheet `from` (cells, layout, merges, pictures; not its names) at `to`.
    bool copySheet(int from, int to);
    // Makes the existing sheet `to` a copy of sheet `from` (cells, layout, merges, pictures,
    // print settings). `to` keeps its label and those of its names that still fit it; the
    // names of `from` stay where they are, as a name stands for one place.
    bool copySheetOnto(int from, int to);
    bool mergeCells(const CellRange &range, int sheet);
    bool unmergeCells(const CellRange &range, int sheet);
    // Changes the sheet's layout data (sizes, freezes, print settings...) as one undo step.
    bool modifySheet(int sheet, const std::function<void(Sheet &)> &change, int damageKinds = Damage::Structure);
    // View state kept in the workbook (zoom): no undo step, not a modification.
    bool setSheetViewState(int sheet, const std::function<void(Sheet &)> &change);

    // --- names (kind 2 cell, 3 range); a name that exists (ASCII case-insensitive) is redefined
    int findName(const QString &name) const;
    bool defineName(const QString &name, int sheet, const CellRange &range);
    bool deleteName(int index);
    // The first name defined on exactly this cell, else the first range containing it.
    QString cellName(int col, int row, int sheet) const;

    // --- floating pictures
    bool addFloatImage(int sheet, const FloatImage &picture);   // replaces one of the same name
    bool deleteFloatImage(int sheet, const QString &name);
    // Anchors a picture at another cell and offset, keeping its place in the stacking order.
    bool moveFloatImage(int sheet, const QString &name, int col, int row, int dx, int dy);
    int floatImageIndex(int sheet, const QString &name) const;
    // A chart's picture drawn again from its block (`drawn` being what it shows now). Like a
    // formula's computed value this is no edit: no undo step, the modified flag left alone. The
    // picture's bytes are replaced where it alone uses them, so redrawing does not grow the file.
    bool setChartPicture(int sheet, const QString &name, const QByteArray &bytes, const ChartData &drawn);

    // --- whole workbook
    void reset();                                    // blank workbook; clears history and flag
    void replaceData(WorkbookData data);             // used by loading; clears history and flag
    static WorkbookData blankData();

    // --- formulas. Their values are computed when a change ends (the outermost bulk bracket
    // included) and shown as the formula cells' text.
    WorkbookFormulas &formulas() { return *formulas_; }
    const WorkbookFormulas &formulas() const { return *formulas_; }
    // Empty when the formula (without "=") can stand on the sheet, else why not, in Chinese.
    QString checkFormula(const QString &formula, int sheet) const;
    // Adds a display or colour formula over a block (one undo step); false for a bad block or a
    // formula that cannot be read.
    bool setFormulaRule(int sheet, const FormulaRule &rule);
    // Brings every formula value up to date now, also inside a bulk bracket.
    void recalculate();
    // Computes every formula again, the clock functions included.
    void calculateAll();

    // --- a cut waiting for its paste; one at a time, recorded in the open undo step. A value
    // written into its cells, a row or column inserted or removed across it, or its sheet
    // overwritten ends it: the paste is then a plain copy.
    void setPendingCut(std::optional<PendingCut> cut);
    const std::optional<PendingCut> &pendingCut() const { return cut_; }

    // --- modified flag and history
    bool isModified() const { return modified_; }
    void setModified(bool on) { modified_ = on; }
    void beginBulk();
    void endBulk();
    bool inBulk() const { return bulkDepth_ > 0; }
    bool canUndo() const;
    bool canRedo() const;
    // The sheets whose protection the next undo (or redo) would change.
    QVector<ProtectionChange> protectionChanges(bool undo) const;
    bool undo();
    bool redo();
    void clearHistory();
    void setHistoryLimit(int steps) { historyLimit_ = steps < 1 ? 1 : steps; }

Q_SIGNALS:
    void changed(const cellctrl::Damage &damage);
    void cellChanged(int col, int row, int sheet);

private:
    friend class WorkbookFormulas;
    struct Step;
    void beginStep();
    void endStep();
    void touchCell(int col, int row, int sheet);
    void snapshotBefore();
    void snapshotAfter();
    void historyMoved();
    void noteDamage(const Damage &damage);
    bool insertLines(bool rows, int at, int count, int sheet);
    bool removeLines(bool rows, int at, int count, int sheet);
    QString newSheetLabel() const;
    int internStyle(const CellFormat &format);
    void putCell(int sheet, int col, int row, const std::optional<Cell> &cell);
    void storeCell(int col, int row, int sheet, const Cell &cell);

    WorkbookData d_;
    bool modified_ = false;
    int bulkDepth_ = 0;
    int stepDepth_ = 0;
    int historyLimit_ = 100;
    std::unique_ptr<Step> open_;
    std::vector<std::unique_ptr<Step>> undo_, redo_;
    QVector<Damage> pending_;
    qint64 storedCells() const;
    mutable qint64 storedCells_ = -1;    // -1: count again
    QHash<CellFormat, int> styleIndex_;   // rebuilt when the table was replaced
    qsizetype styleIndexSize_ = -1;
    std::unique_ptr<WorkbookFormulas> formulas_;
    std::optional<PendingCut> cut_;
    // The stored formulas, and those a pending cut took, follow rows, columns and sheets that
    // move; computed again later. `ownSheet` is the label of the sheet the formula stands on
    // (empty for a cut whose sheet is gone).
    void moveFormulas(const std::function<QString(const QString &formula, const QString &ownSheet)> &rewrite);
    // The pending cut's place after `count` lines inserted at `at` (count < 0: removed there).
    void moveCutLines(bool rows, int sheet, int at, int count);
    // Before a sheet takes a label that no sheet has: references to that label name a sheet that
    // is gone (or never was), and stay #REF! rather than reach the new one.
    void detachFromLabels(const QStringList &labels);
    void flushFormulas();
};

size_t qHash(const CellFormat &format, size_t seed = 0);

// A number as a cell of this format shows it: number type, decimals, thousands separator and
// currency sign; "#NUM!" for infinities and NaN. The view and the printer use the same rules.
QString formatNumber(double v, const CellFormat &format);
// `v` with `decimals` fixed decimals, rounded as its decimal digits read: halves away from zero,
// as ROUND rounds, so that 2.675 shows 2.68 where a sum over ROUND(…, 2) also takes 2.68. Past
// the digits a number keeps, zeros: 6222021234567890123 shows 6222021234567890000, as a
// spreadsheet shows it.
QString fixedNumberText(double v, int decimals);

// Significant digits a number keeps (a double holds every decimal of this many digits, and the
// spreadsheets we exchange files with keep no more).
constexpr int KeptDigits = 15;

// The digits shown of |v| × 10^scale rounded to `decimals` places, as whole part and fraction:
// the first KeptDigits significant digits, zeros past them.
struct KeptNumberDigits {
    QString whole;
    QString fraction;
    bool zero = false;   // nothing but zeros
};
KeptNumberDigits keptDigits(double v, int scale, int decimals);

// The significant digits a shown or typed number spells out, from its first non-zero digit to
// its last digit (an exponent aside); `trailingZeros` false leaves out the zeros at the end, which
// a number keeps whatever their count. 0 for text with no digits.
int spelledDigits(QStringView number, bool trailingZeros = true);

// True when `formatted`, what a number format makes of typed number `typed`, shows it exactly:
// the typed number has no more significant digits than a number keeps, or the format shows no
// more than those. False for an ID card or account number of 16 digits and more at a format that
// shows every digit: the digits past the fifteenth would be ones nobody typed.
bool showsTypedNumberExactly(QStringView typed, const QString &formatted);
// What a cell shows: a number of its own, or a typed or computed text that reads as a number,
// formatted by the cell's number type; any other text as it stands, and so a typed number the
// format cannot show exactly (see showsTypedNumberExactly). Every place that shows a cell (view,
// paper, text, HTML and Excel export, clipboard) goes through here.
QString shownText(const QString &text, std::optional<double> number, const QString &formula, const CellFormat &format);
// True when `text`, which reads as a number, is shown in a cell of `format` as the digits typed
// because it has more significant digits than a number keeps: an ID card or account number.
// The sheet shows, paints, computes with and exports such a text as a text, never as the number
// it would round to.
bool keepsTypedDigits(const QString &text, const CellFormat &format);

// The cell value made from a stored slot and the style table.
Cell cellFromSlot(const CellStore &store, const CellSlot &slot, const QVector<CellFormat> &styles);

// ASCII-only upper-casing for name comparison, as stored files expect.
QString nameKey(const QString &name);

} // namespace cellctrl
