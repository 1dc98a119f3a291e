#pragma once
// The data commands of the cell surface on a block of cells: sorting, transposing, rounding with
// balance, filling formulas, queries, summaries and sums across sheets. Each change is one undo
// step; values are read as formulas read them (typed numbers count as numbers).
#include "Workbook.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace cellctrl {

// A key of a sort: the column whose values order the rows, or the row that orders the columns.
struct SortKey {
    int line = 1;
    bool ascending = true;
};

// Sorts the rows of the block (sortRows) by the values in the key columns, or its columns by the
// values in the key rows. Cells move whole, with their formats; a moved formula keeps naming the
// cells beside it. Numbers come before texts, blanks always last. False (nothing changed) when
// the block is not on the sheet, a key lies outside it, or a merged range crosses it.
bool sortRange(Workbook &book, int sheet, const CellRange &range, bool sortRows, const QVector<SortKey> &keys);

// Copies the block turned over, rows becoming columns, with its top-left at (col, row): values
// (computed values for formulas) and formats. The source is emptied first. False when the
// result would not fit on the sheet.
bool transposeRange(Workbook &book, int sheet, const CellRange &range, int col, int row);

struct RoundBalance {
    double unit = 1;          // the values are divided by it (元 to 万元: 10000)
    int decimals = 0;
    bool byRows = true;       // balance each row (else each column)
};
// 舍位平衡: divides every typed number of the block by the unit and rounds it; the rounding
// differences of each row (or column) go onto its largest item, so that the items still add up
// to the rounded total. Formula cells are left: they compute from the rounded items. Returns the
// number of cells changed, -1 when the block or the options are bad.
int roundBalance(Workbook &book, int sheet, const CellRange &range, const RoundBalance &options);

// Writes `formula` (written for the top-left cell) into every cell of the block, its relative
// references moved with each cell. False when the formula cannot be read.
bool fillFormula(Workbook &book, int sheet, const CellRange &range, const QString &formula);

struct RangeStats {
    int cells = 0;            // non-blank cells
    int numbers = 0;
    double sum = 0, average = 0, min = 0, max = 0;
};
RangeStats rangeStats(const Workbook &book, int sheet, const CellRange &range);

struct QueryCondition {
    enum Op { Contains, Equals, NotEqual, Greater, Less, GreaterOrEqual, LessOrEqual };
    Op op = Contains;
    QString text;             // a number for the comparisons
    static QStringList opNames();    // in Op order, for the dialogs
};
struct QueryHit {
    int sheet = 0, col = 0, row = 0;
    QString shown;
};
// The cells of the sheets (within `range` when given, else the used part) whose shown value
// meets the condition, sheet by sheet, row by row.
QVector<QueryHit> queryCells(const Workbook &book, const QVector<int> &sheets,
                             const std::optional<CellRange> &range, const QueryCondition &condition);

// 区域分类汇总: the block's rows grouped by the text in the key column, with the sums of the
// value columns per group, in the order the groups first appear.
struct ClassSum {
    QString key;
    int count = 0;
    QVector<double> sums;
};
QVector<ClassSum> classSum(const Workbook &book, int sheet, const CellRange &range, int keyCol,
                           const QVector<int> &sumCols);
// Writes the groups as a table at (col, row): a heading row (key, then the columns' addresses
// or headings), one row per group and a 合计 row. False when it does not fit on the sheet.
bool writeClassSum(Workbook &book, int sheet, int col, int row, const QStringList &headings,
                   const QVector<ClassSum> &groups);

// 页间区域汇总: writes into the block of the `target` sheet, cell by cell, formulas adding the
// same cell of each of `sheets`.
bool sumAcrossSheets(Workbook &book, const CellRange &range, const QVector<int> &sheets, int target);

// 页间区域透视: the shown values of the block on each sheet; one row per sheet, the block's cells
// row by row.
QVector<QStringList> valuesAcrossSheets(const Workbook &book, const CellRange &range, const QVector<int> &sheets);

// The used part of a sheet: its stored cells' bounding block (invalid when the sheet is empty).
CellRange usedRange(const Workbook &book, int sheet);

} // namespace cellctrl
