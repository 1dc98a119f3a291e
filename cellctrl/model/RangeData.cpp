/*
 * Implements the block commands on a workbook's cells. Each command normalizes the block and
 * validates it against the sheet. Values are read through the formula engine, so formula cells
 * count by their results, and writes go through modifyCell between beginBulk and endBulk.
 * forStoredCells walks only stored cells, so statistics, queries and rounding skip empty cells;
 * sorting, transposing, filling and the cross-sheet commands visit every position instead.
 */
#include "RangeData.h"

#include "FormulaEval.h"
#include "FormulaRewrite.h"
#include "WorkbookFormulas.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

namespace cellctrl {

using formula::Value;

namespace {

Value valueAt(const Workbook &book, int sheet, int col, int row)
{
    return book.formulas().engine().value(sheet, col, row);
}

// Whitespace-only text counts as blank, like an empty value.
bool isBlank(const Value &v)
{
    return v.type == Value::Blank || (v.type == Value::Text && v.text.trimmed().isEmpty());
}

// Numbers, then texts in the reading order of the language, then logicals, then errors.
int compareForSort(const Value &a, const Value &b)
{
    auto rank = [](const Value &v) {
        switch (v.type) {
        case Value::Number: return 0;
        case Value::Text: return 1;
        case Value::Bool: return 2;
        default: return 3;
        }
    };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    // Equal ranks mean both sides are the same kind here. Booleans compare by their number field,
    // and anything of rank 3 ties, so the stable sort keeps its order.
    if (a.type == Value::Text)
        return QString::localeAwareCompare(a.text, b.text);
    if (a.type == Value::Number || a.type == Value::Bool)
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    return 0;
}

bool inside(const Workbook &book, int sheet, const CellRange &r)
{
    return r.isValid() && book.isValidCell(r.col1, r.row1, sheet) && book.isValidCell(r.col2, r.row2, sheet);
}

bool crossesMerge(const Workbook &book, int sheet, const CellRange &r)
{
    // Any overlap counts, even a merge that lies only partly inside the block.
    for (const CellRange &m : book.sheet(sheet).merges) {
        if (m.intersects(r))
            return true;
    }
    return false;
}

// The stored cells of a block, row by row.
template <class F> void forStoredCells(const Workbook &book, int sheet, const CellRange &r, F visit)
{
    // Only the stored rows that rowsBetween yields are visited, and their cells outside the
    // block's columns are filtered out here.
    for (const CellStore::Row row : book.sheet(sheet).cells.rowsBetween(r.row1, r.row2)) {
        for (const CellSlot &slot : row.cells) {
            if (slot.col >= r.col1 && slot.col <= r.col2)
                visit(slot.col, row.row);
        }
    }
}

// A cell as its value: a formula's computed value typed in, everything else kept.
Cell asValue(const Workbook &book, int sheet, int col, int row)
{
    Cell c = book.cell(col, row, sheet);
    // Example: a formula giving 3.5 becomes a typed number 3.5 with no text, while one giving a
    // date or a text keeps only its display text; either way the cell no longer depends on other
    // cells.
    if (!c.formula.isEmpty()) {
        const Value v = valueAt(book, sheet, col, row);
        c.formula.clear();
        c.number.reset();
        c.text = v.display();
        if (v.type == Value::Number && !v.date) {
            c.text.clear();
            c.number = v.number;
        }
    }
    return c;
}

} // namespace

bool sortRange(Workbook &book, int sheet, const CellRange &range, bool sortRows, const QVector<SortKey> &keys)
{
    const CellRange r = range.normalized();
    // All checks come before any write, so a rejected sort changes nothing.
    if (!inside(book, sheet, r) || keys.isEmpty() || crossesMerge(book, sheet, r))
        return false;
    for (const SortKey &k : keys) {
        // Each key line must be a column of the block when rows are sorted, and a row of it when
        // columns are.
        if (sortRows ? (k.line < r.col1 || k.line > r.col2) : (k.line < r.row1 || k.line > r.row2))
            return false;
    }
    // Items are the lines being reordered and across is their length. Example: B2:D5 sorted by
    // rows gives first 2, count 4, across1 = B's column and across 3.
    const int first = sortRows ? r.row1 : r.col1;
    const int count = sortRows ? r.row2 - r.row1 + 1 : r.col2 - r.col1 + 1;
    const int across1 = sortRows ? r.col1 : r.row1;
    const int across = sortRows ? r.col2 - r.col1 + 1 : r.row2 - r.row1 + 1;
    auto at = [&](int item, int key) {
        return sortRows ? valueAt(book, sheet, key, first + item) : valueAt(book, sheet, first + item, key);
    };
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // The comparator answers whether item x goes before y, and the first key that tells them apart
    // decides. A blank goes after a non-blank whatever the direction, and two blanks pass on to
    // the next key. stable_sort keeps ties in their original order.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        for (const SortKey &k : keys) {
            const Value a = at(x, k.line), b = at(y, k.line);
            const bool ba = isBlank(a), bb = isBlank(b);
            if (ba || bb) {
                if (ba != bb)
                    return bb;      // blanks last, either way
                continue;
            }
            const int c = compareForSort(a, b);
            if (c != 0)
                return k.ascending ? c < 0 : c > 0;
        }
        return false;
    });
    bool moved = false;
    // An unchanged order returns true without opening a bulk change or touching a cell.
    for (int i = 0; i < count; ++i)
        moved = moved || order[size_t(i)] != i;
    if (!moved)
        return true;

    // All cells are copied out first, because writing a line while later items still read from
    // their old lines would read overwritten cells.
    QVector<Cell> cells(count * across);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < across; ++j) {
            const int col = sortRows ? across1 + j : first + i;
            const int row = sortRows ? first + i : across1 + j;
            cells[i * across + j] = book.cell(col, row, sheet);
        }
    }
    book.beginBulk();
    for (int to = 0; to < count; ++to) {
        const int from = order[size_t(to)];
        for (int j = 0; j < across; ++j) {
            Cell c = cells[from * across + j];
            if (!c.formula.isEmpty())
                c.formula = formula::shiftFormula(c.formula, sortRows ? 0 : to - from, sortRows ? to - from : 0);
            const int col = sortRows ? across1 + j : first + to;
            const int row = sortRows ? first + to : across1 + j;
            book.modifyCell(col, row, sheet, [&](Cell &x) { x = c; });
        }
    }
    book.endBulk();
    return true;
}

bool transposeRange(Workbook &book, int sheet, const CellRange &range, int col, int row)
{
    const CellRange r = range.normalized();
    if (!inside(book, sheet, r))
        return false;
    // The target swaps the block's extent: B2:D3 (three columns, two rows) placed at F2 covers
    // F2:G4.
    const CellRange target(col, row, col + (r.row2 - r.row1), row + (r.col2 - r.col1));
    if (!inside(book, sheet, target) || crossesMerge(book, sheet, r) || crossesMerge(book, sheet, target))
        return false;
    const int cols = r.col2 - r.col1 + 1, rows = r.row2 - r.row1 + 1;
    // Values are captured before any clearing, because the source and the target may overlap.
    QVector<Cell> cells(cols * rows);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x)
            cells[y * cols + x] = asValue(book, sheet, r.col1 + x, r.row1 + y);
    }
    book.beginBulk();
    for (int y = 0; y < rows; ++y) {
        // Clearing the whole source before writing lets cells in an overlap end up with their
        // transposed content.
        for (int x = 0; x < cols; ++x)
            book.modifyCell(r.col1 + x, r.row1 + y, sheet, [](Cell &c) { c = Cell(); });
    }
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x)
            book.modifyCell(col + y, row + x, sheet, [&](Cell &c) { c = cells[y * cols + x]; });
    }
    book.endBulk();
    return true;
}

int roundBalance(Workbook &book, int sheet, const CellRange &range, const RoundBalance &o)
{
    const CellRange r = range.normalized();
    // NaN fails the o.unit > 0 test and infinity fails the isfinite test; decimals is held to
    // 0..6.
    if (!inside(book, sheet, r) || !(o.unit > 0) || !std::isfinite(o.unit) || o.decimals < 0 || o.decimals > 6)
        return -1;
    struct Item {
        int col, row;
        double scaled, rounded;
    };
    int changed = 0;
    book.beginBulk();
    const int lines = o.byRows ? r.row2 - r.row1 + 1 : r.col2 - r.col1 + 1;
    for (int l = 0; l < lines; ++l) {
        std::vector<Item> items;
        const CellRange line = o.byRows ? CellRange(r.col1, r.row1 + l, r.col2, r.row1 + l)
                                        : CellRange(r.col1 + l, r.row1, r.col1 + l, r.row2);
        double total = 0, roundedSum = 0;
        forStoredCells(book, sheet, line, [&](int col, int row) {
            // Formula cells and date numbers are skipped, so only typed plain numbers are rounded.
            if (!book.cell(col, row, sheet).formula.isEmpty())
                return;
            const Value v = valueAt(book, sheet, col, row);
            if (v.type != Value::Number || v.date)
                return;
            // Example: with unit 10000 and decimals 0, the values 12345, 23456 and 34567 scale to
            // 1.2345, 2.3456 and 3.4567, round to 1, 2 and 3 (sum 6), while the total 7.0368
            // rounds to 7.
            const double scaled = v.number / o.unit;
            const double rounded = formula::roundDigits(scaled, o.decimals);
            items.push_back({col, row, scaled, rounded});
            total += scaled;
            roundedSum += rounded;
        });
        if (items.empty())
            continue;
        // What the rounded items miss of the rounded total goes onto the largest item.
        const double diff = formula::roundDigits(formula::roundDigits(total, o.decimals) - roundedSum, o.decimals);
        if (diff != 0) {
            // The item with the largest absolute scaled value takes the difference, and
            // max_element returns the first one on ties. In the example 3 becomes 4, so the items
            // add up to 7.
            auto largest = std::max_element(items.begin(), items.end(), [](const Item &a, const Item &b) {
                return std::fabs(a.scaled) < std::fabs(b.scaled);
            });
            largest->rounded = formula::roundDigits(largest->rounded + diff, o.decimals);
        }
        for (const Item &it : items) {
            book.modifyCell(it.col, it.row, sheet, [&](Cell &c) {
                c.text.clear();
                // Adding 0.0 turns a negative zero into plain zero.
                c.number = it.rounded + 0.0;
            });
            ++changed;
        }
    }
    book.endBulk();
    return changed;
}

bool fillFormula(Workbook &book, int sheet, const CellRange &range, const QString &text)
{
    const CellRange r = range.normalized();
    QString f = text.trimmed();
    if (f.startsWith(u'='))
        f.remove(0, 1);
    // A non-empty result from checkFormula rejects the text before anything is written.
    if (!inside(book, sheet, r) || f.isEmpty() || !book.checkFormula(f, sheet).isEmpty())
        return false;
    book.beginBulk();
    for (int row = r.row1; row <= r.row2; ++row) {
        for (int col = r.col1; col <= r.col2; ++col) {
            // The formula is shifted by each cell's offset from the top-left; e.g. in the block
            // B2:C3, cell C3 gets it moved one column and one row.
            const QString moved = formula::shiftFormula(f, col - r.col1, row - r.row1);
            book.modifyCell(col, row, sheet, [&](Cell &c) {
                c.formula = moved;
                // Only the stored number is reset; the cell's text is left as it was.
                c.number.reset();
            });
        }
    }
    book.endBulk();
    return true;
}

RangeStats rangeStats(const Workbook &book, int sheet, const CellRange &range)
{
    RangeStats s;
    const CellRange r = range.normalized();
    // Unlike the writers, this needs only a valid sheet and block, not a block that fits the
    // sheet; only stored cells are read.
    if (!book.isValidSheet(sheet) || !r.isValid())
        return s;
    forStoredCells(book, sheet, r, [&](int col, int row) {
        const Value v = valueAt(book, sheet, col, row);
        if (isBlank(v))
            return;
        ++s.cells;
        if (v.type != Value::Number)
            return;
        // The first number seeds min and max, so their 0 defaults never take part.
        s.min = s.numbers == 0 ? v.number : std::min(s.min, v.number);
        s.max = s.numbers == 0 ? v.number : std::max(s.max, v.number);
        ++s.numbers;
        s.sum += v.number;
    });
    // With no numbers the average stays 0 instead of dividing by zero.
    s.average = s.numbers ? s.sum / s.numbers : 0;
    return s;
}

QStringList QueryCondition::opNames()
{
    // The order matches the Op enum, so a dialog's list index is the op.
    return {QStringLiteral("包含"), QStringLiteral("等于"), QStringLiteral("不等于"), QStringLiteral("大于"),
            QStringLiteral("小于"), QStringLiteral("大于等于"), QStringLiteral("小于等于")};
}

QVector<QueryHit> queryCells(const Workbook &book, const QVector<int> &sheets, const std::optional<CellRange> &range,
                             const QueryCondition &c)
{
    QVector<QueryHit> hits;
    double wanted = 0;
    // Records whether the condition text parses as a number; the ordering comparisons match only
    // when it does.
    const bool numeric = formula::numberFromText(c.text, wanted);
    for (int sheet : sheets) {
        if (!book.isValidSheet(sheet))
            continue;
        const CellRange r = range ? range->normalized() : usedRange(book, sheet);
        if (!r.isValid())
            continue;
        forStoredCells(book, sheet, r, [&](int col, int row) {
            const QString shown = book.displayText(col, row, sheet);
            const Value v = valueAt(book, sheet, col, row);
            bool match = false;
            switch (c.op) {
            case QueryCondition::Contains:
                // An empty search text matches nothing.
                match = !c.text.isEmpty() && shown.contains(c.text, Qt::CaseInsensitive);
                break;
            case QueryCondition::Equals:
            case QueryCondition::NotEqual: {
                // Equality holds on the trimmed shown text, ignoring case, or else on the numeric
                // value; e.g. the text 5 matches a cell that holds 5 but shows 5.00.
                bool same = shown.trimmed().compare(c.text.trimmed(), Qt::CaseInsensitive) == 0;
                if (!same && numeric && v.type == Value::Number)
                    same = v.number == wanted;
                // NotEqual leaves out stored cells that show nothing.
                match = c.op == QueryCondition::Equals ? same : !same && !shown.isEmpty();
                break;
            }
            default:
                // The ordering ops compare only numeric values against a numeric condition, so
                // text cells never match.
                if (numeric && v.type == Value::Number) {
                    const double x = v.number;
                    match = c.op == QueryCondition::Greater ? x > wanted
                          : c.op == QueryCondition::Less ? x < wanted
                          : c.op == QueryCondition::GreaterOrEqual ? x >= wanted : x <= wanted;
                }
                break;
            }
            if (match)
                hits.append({sheet, col, row, shown});
        });
    }
    return hits;
}

QVector<ClassSum> classSum(const Workbook &book, int sheet, const CellRange &range, int keyCol,
                           const QVector<int> &sumCols)
{
    QVector<ClassSum> groups;
    const CellRange r = range.normalized();
    // The key column must lie inside the block; the sum columns are not checked against it.
    if (!inside(book, sheet, r) || keyCol < r.col1 || keyCol > r.col2)
        return groups;
    QHash<QString, int> index;
    for (int row = r.row1; row <= r.row2; ++row) {
        // Rows whose key is blank after trimming are left out of every group.
        const QString key = book.displayText(keyCol, row, sheet).trimmed();
        if (key.isEmpty())
            continue;
        // The hash maps a key to its position in groups, which keeps the groups in
        // first-appearance order.
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.insert(key, int(groups.size()));
            groups.append({key, 0, QVector<double>(sumCols.size(), 0.0)});
        }
        ClassSum &g = groups[it.value()];
        ++g.count;
        for (int i = 0; i < sumCols.size(); ++i) {
            const Value v = valueAt(book, sheet, sumCols[i], row);
            // Non-numeric cells add nothing, but their row still counts.
            if (v.type == Value::Number)
                g.sums[i] += v.number;
        }
    }
    return groups;
}

bool writeClassSum(Workbook &book, int sheet, int col, int row, const QStringList &headings,
                   const QVector<ClassSum> &groups)
{
    const int width = int(headings.size());
    // The table is width columns by groups + 2 rows: the heading, the groups and the total.
    // Example: three groups with the headings key, A and B placed at A1 fill A1:C5.
    const CellRange target(col, row, col + width - 1, row + int(groups.size()) + 1);
    if (width < 1 || !inside(book, sheet, target))
        return false;
    book.beginBulk();
    auto put = [&](int c, int r, const QString &text, std::optional<double> number) {
        book.modifyCell(c, r, sheet, [&](Cell &x) {
            x.formula.clear();
            x.text = text;
            x.number = number;
        });
    };
    for (int i = 0; i < width; ++i)
        put(col + i, row, headings[i], std::nullopt);
    // There is one total per value column; a group with fewer sums than columns leaves the rest of
    // its row untouched.
    QVector<double> totals(width - 1, 0.0);
    for (int g = 0; g < groups.size(); ++g) {
        put(col, row + 1 + g, groups[g].key, std::nullopt);
        for (int i = 0; i + 1 < width && i < groups[g].sums.size(); ++i) {
            put(col + 1 + i, row + 1 + g, QString(), groups[g].sums[i]);
            totals[i] += groups[g].sums[i];
        }
    }
    const int last = row + 1 + int(groups.size());
    put(col, last, QStringLiteral("合计"), std::nullopt);
    for (int i = 0; i + 1 < width; ++i)
        put(col + 1 + i, last, QString(), totals[i]);
    book.endBulk();
    return true;
}

bool sumAcrossSheets(Workbook &book, const CellRange &range, const QVector<int> &sheets, int target)
{
    const CellRange r = range.normalized();
    // The target may not be among the summed sheets, since its cells would then add themselves;
    // the block is checked on the target sheet only.
    if (sheets.isEmpty() || sheets.contains(target) || !inside(book, target, r))
        return false;
    for (int s : sheets) {
        if (!book.isValidSheet(s))
            return false;
    }
    book.beginBulk();
    for (int row = r.row1; row <= r.row2; ++row) {
        for (int col = r.col1; col <= r.col2; ++col) {
            QStringList parts;
            for (int s : sheets)
                parts << formula::sheetPrefix(book.sheet(s).label) + formula::cellAddressText(col, row);
            const QString f = parts.join(u'+');
            book.modifyCell(col, row, target, [&](Cell &c) {
                c.formula = f;
                c.number.reset();
            });
        }
    }
    book.endBulk();
    return true;
}

QVector<QStringList> valuesAcrossSheets(const Workbook &book, const CellRange &range, const QVector<int> &sheets)
{
    QVector<QStringList> out;
    const CellRange r = range.normalized();
    for (int s : sheets) {
        QStringList line;
        // An invalid sheet still yields an empty line, which keeps the output rows aligned with
        // sheets.
        if (book.isValidSheet(s)) {
            for (int row = r.row1; row <= r.row2; ++row) {
                for (int col = r.col1; col <= r.col2; ++col)
                    line << book.displayText(col, row, s);
            }
        }
        out.append(line);
    }
    return out;
}

CellRange usedRange(const Workbook &book, int sheet)
{
    if (!book.isValidSheet(sheet))
        return {};
    const CellStore &cells = book.sheet(sheet).cells;
    if (cells.isEmpty())
        return {};
    // Starts from an empty box (INT_MAX minimums, 0 maximums) that each stored row widens; a row's
    // front and back cells give its first and last column.
    CellRange r(INT_MAX, INT_MAX, 0, 0);
    for (const CellStore::Row e : cells.rows()) {
        r.row1 = std::min(r.row1, e.row);
        r.row2 = std::max(r.row2, e.row);
        r.col1 = std::min(r.col1, e.cells.front().col);
        r.col2 = std::max(r.col2, e.cells.back().col);
    }
    return r;
}

} // namespace cellctrl
