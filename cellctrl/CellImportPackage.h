#pragma once
// Inside the spreadsheet import (CellImportExcel.cpp): what it collects of a file before the
// workbook is built, and the second look at the package's XML for what the orcus readers of
// this Debian release leave out: strings written inside the cells of an .xlsx (openpyxl
// writes them so), hidden rows and columns, and in an .ods merged cells, percentages and
// currencies and the number formats of the cells.
#include "Workbook.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace cellctrl::import {

struct CellRec {
    enum Kind : quint8 { Empty, Text, Number, Bool, Formula };
    Kind kind = Empty;
    bool isDate = false;
    bool hasXf = false;
    bool hasResult = false;   // a formula's: the file carries its last value
    bool textResult = false;  // ... and that value is a text (which may be empty)
    quint32 xf = 0;
    quint32 more = 0;         // 1 + index into SheetRec::more, for the few cells that have it
    double number = 0;
    QString text;             // a text, or the text a formula last gave
};

// What few cells have besides a value and a format.
struct CellMore {
    QString formula;       // as our engine writes it
    QString numberCode;    // a number format of the cell's own, in Excel's notation
};

// The cells of a sheet by (row, column), 0-based as the file counts. A spreadsheet program
// writes them in rows, columns ascending: those are added at the end of one list that never
// moves what it holds. A cell given out of that order waits in a map of its own until the walk
// over the cells (settle) puts it in place.
class CellList
{
public:
    using Pos = std::pair<int, int>;
    using Entry = std::pair<Pos, CellRec>;
    using List = std::deque<Entry>;

    CellRec &operator[](Pos pos)
    {
        if (cells_.empty() || cells_.back().first < pos) {
            cells_.emplace_back(pos, CellRec());
            return cells_.back().second;
        }
        if (cells_.back().first == pos)
            return cells_.back().second;
        if (const auto it = inList(pos); it != cells_.end())
            return it->second;
        return late_[pos];
    }
    CellRec *find(Pos pos)
    {
        if (const auto it = inList(pos); it != cells_.end())
            return &it->second;
        const auto late = late_.find(pos);
        return late == late_.end() ? nullptr : &late->second;
    }
    // Puts the cells given out of order in place; then the list holds every cell in order.
    void settle()
    {
        if (late_.empty())
            return;
        List merged;
        auto late = late_.begin();
        for (Entry &e : cells_) {
            for (; late != late_.end() && late->first < e.first; ++late)
                merged.emplace_back(late->first, std::move(late->second));
            merged.push_back(std::move(e));
        }
        for (; late != late_.end(); ++late)
            merged.emplace_back(late->first, std::move(late->second));
        cells_ = std::move(merged);
        late_.clear();
    }
    // The settled list (from settle, or as the cells came when none came late).
    List::iterator begin() { return cells_.begin(); }
    List::iterator end() { return cells_.end(); }
    List::const_iterator begin() const { return cells_.begin(); }
    List::const_iterator end() const { return cells_.end(); }
    List::iterator lowerBound(Pos pos)
    {
        return std::lower_bound(cells_.begin(), cells_.end(), pos, [](const Entry &e, const Pos &p) { return e.first < p; });
    }
    size_t size() const { return cells_.size() + late_.size(); }
    bool empty() const { return size() == 0; }

private:
    List::iterator inList(Pos pos)
    {
        const auto it = lowerBound(pos);
        return it != cells_.end() && it->first == pos ? it : cells_.end();
    }

    List cells_;
    std::map<Pos, CellRec> late_;
};

// Why a reading stopped before its end. Thrown from the reader's callbacks through the orcus
// reader: a standard exception, which the reader's threaded XML parser needs to see to stop its
// parsing thread (it waits for that thread otherwise, for ever); a type of its own, which the
// import tells from the reader's errors.
struct ReadStopped : std::exception {
    enum Why { TooManySheets, TooManyCells, Cancelled } why;
    explicit ReadStopped(Why w) : why(w) {}
    const char *what() const noexcept override { return "the reading was stopped"; }
};

// What one reading may take and how far it has come: the cells it holds (a workbook stores at
// most MaxStoredCells), and the user's wish to stop, looked at every few thousand cells. Once
// stopped, every later step stops at once too, so nothing reads past a refused step.
class ReadBudget
{
public:
    explicit ReadBudget(const std::atomic<bool> *cancel = nullptr, std::atomic<qint64> *progress = nullptr)
        : cancel_(cancel), progress_(progress) {}

    void addCell()
    {
        if (stopped_)
            throw ReadStopped{*stopped_};
        if (++cells_ > MaxStoredCells)
            stop(ReadStopped::TooManyCells);
        if ((cells_ & 0xFFF) == 0) {
            if (progress_)
                progress_->store(cells_, std::memory_order_relaxed);
            poll();
        }
    }
    // Stops when the user asked to.
    void poll()
    {
        if (stopped_)
            throw ReadStopped{*stopped_};
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            stop(ReadStopped::Cancelled);
    }
    [[noreturn]] void stop(ReadStopped::Why why)
    {
        stopped_ = why;
        throw ReadStopped{why};
    }
    std::optional<ReadStopped::Why> stopped() const { return stopped_; }
    qint64 cells() const { return cells_; }
    bool cancelRequested() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

private:
    const std::atomic<bool> *cancel_;
    std::atomic<qint64> *progress_;
    qint64 cells_ = 0;
    std::optional<ReadStopped::Why> stopped_;
};

struct SheetRec {
    explicit SheetRec(ReadBudget &b) : budget(b) {}
    ReadBudget &budget;
    QString name;
    CellList cells;
    std::vector<CellMore> more;
    QMap<int, int> colWidths, rowHeights;          // pixels
    QSet<int> hiddenCols, hiddenRows;               // 1-based
    QVector<CellRange> merges;                      // 1-based
    int maxRow = -1, maxCol = -1;
    int frozenCols = 0, frozenRows = 0;

    // The cell at (row, col), made when new: every cell made counts against the budget.
    // `content`: it holds something, so the sheet reaches it.
    CellRec &at(int row, int col, bool content = true)
    {
        if (content) {
            maxRow = std::max(maxRow, row);
            maxCol = std::max(maxCol, col);
        }
        const size_t before = cells.size();
        CellRec &c = cells[{row, col}];
        if (cells.size() != before)
            budget.addCell();
        return c;
    }
    CellMore &moreOf(CellRec &c)
    {
        if (!c.more) {
            more.emplace_back();
            c.more = quint32(more.size());
        }
        return more[c.more - 1];
    }
    const CellMore &moreOf(const CellRec &c) const
    {
        static const CellMore none;
        return c.more ? more[c.more - 1] : none;
    }
};

using SheetRecs = std::vector<std::unique_ptr<SheetRec>>;

// Limits of what one file may make the reader walk.
inline constexpr qint64 MaxPartSize = qint64(64) << 20;
// What all parts of a package may hold together once inflated: several times what a workbook
// of the most cells the model stores takes as XML.
inline constexpr qint64 MaxPackageContent = qint64(1) << 30;

// Whether the package's directory can be trusted with the sizes it gives. The orcus reader
// finds the end record as the last one in the bytes and takes every entry's sizes from the
// central directory as they stand, allocating what they say before it reads; so every size
// must fit the bytes there are: an entry's data lies inside the archive before the directory,
// an inflated size is no more than deflate can make of the compressed one, a stored entry
// is as long as it is, and all inflated sizes together stay under MaxPackageContent.
bool packageSizesSound(const QByteArray &package);

// The package with relationship targets named from the root ("/xl/worksheets/sheet1.xml")
// rewritten relative to their folder, as the reader looks for them; the bytes unchanged when
// nothing needs it or the package cannot be opened.
QByteArray relativePartNames(const QByteArray &package);

// Whether every numeric character reference ("&#2151205;") in the package's XML names a
// character: the orcus reader of this Debian release ends the program on one past U+10FFFF.
bool characterReferencesSound(const QByteArray &package);

// The worksheets a package holds: those an .xlsx's workbook lists, or the tables of an .ods's
// content (counted as its bytes stream by, never held whole); -1 when that cannot be told.
int countSheets(const QByteArray &package, bool openDocument);

// The cells of an .xlsx's worksheets when they may be more than `limit`: counted as the parts
// stream by (a cell element each, whatever it holds), so a sheet of too many cells is told
// before any of it is read. -1 when neither the sheets' dimensions claim more nor their parts
// are large enough to hold more (a dimension may lie; the size of a part does not). The
// reading itself counts too (ReadBudget). Stops as the budget says (a cancel).
qint64 countClaimedCells(const QByteArray &package, qint64 limit, ReadBudget &budget);

// What the orcus readers leave out, added to the sheets they read (same order as in the file).
void supplementXlsx(const QByteArray &package, SheetRecs &sheets);
void supplementOds(const QByteArray &package, SheetRecs &sheets);

} // namespace cellctrl::import
