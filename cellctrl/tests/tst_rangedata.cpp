// The data commands on a block: sorting, transposing, rounding with balance, formula fills,
// queries, summaries and sums across sheets, on the model as the dialogs drive it.
#include "RangeData.h"
#include "TCell.h"
#include "WorkbookFormulas.h"

#include <gtest/gtest.h>

using namespace cellctrl;
using namespace Qt::Literals::StringLiterals;

namespace {

// Rows of texts, one string per row with cells split by "|" starting at column `col`.
void put(TCell &c, int col, int row, const QStringList &rows, int sheet = 0)
{
    // Each string in `rows` is one sheet row starting at `row + r`, and each "|"-separated piece
    // goes one column further right from `col`. A piece starting with "=" is written as a formula
    // and anything else as text, so an empty piece writes empty text into its cell.
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(u'|');
        for (int k = 0; k < cells.size(); ++k) {
            if (cells[k].startsWith(u'='))
                c.SetFormula(col + k, row + r, sheet, cells[k]);
            else
                c.SetCellText(col + k, row + r, sheet, cells[k]);
        }
    }
}

// Reads the display text of every cell of `r`, with both corners inclusive, and joins each row
// with "|". The result reads like the strings `put` takes, so expected blocks can be written the
// same way.
QStringList shown(TCell &c, const CellRange &r, int sheet = 0)
{
    QStringList rows;
    for (int row = r.row1; row <= r.row2; ++row) {
        QStringList cells;
        for (int col = r.col1; col <= r.col2; ++col)
            cells << c.GetCellDisplayText(col, row, sheet);
        rows << cells.join(u'|');
    }
    return rows;
}

TEST(RangeData, SortsRowsAndColumnsByTheirKeys)
{
    struct Case {
        const char *what;
        bool sortRows;
        QVector<SortKey> keys;
        QStringList expected;
    };
    // Block B2:D6; column B names, C numbers (one blank, one word), D a formula on C.
    const QStringList block = {u"丙|3|=C2*10"_s, u"甲|10|=C3*10"_s, u"乙||=C4*10"_s, u"丁|2|=C5*10"_s,
                               u"戊|x|=C6"_s};
    // Keys pair a column number (3 is C, 4 is D) with ascending. Sorting C ascending gives 2, 3,
    // 10, then the word "x", and the blank row last. Descending reverses the numbers and the word
    // but still keeps the blank last. D holds 0 for the blank C, because =C4*10 reads it as 0. So
    // by D the order is 0, 20, 30, 100, then "x", and B as a second key never decides because D
    // has no ties.
    const Case cases[] = {
        {"by C ascending: numbers, then texts, blanks last", true, {{3, true}},
         {u"丁|2|20"_s, u"丙|3|30"_s, u"甲|10|100"_s, u"戊|x|x"_s, u"乙||0"_s}},
        {"by C descending: blanks still last", true, {{3, false}},
         {u"戊|x|x"_s, u"甲|10|100"_s, u"丙|3|30"_s, u"丁|2|20"_s, u"乙||0"_s}},
        {"by D then B", true, {{4, true}, {2, false}},
         {u"乙||0"_s, u"丁|2|20"_s, u"丙|3|30"_s, u"甲|10|100"_s, u"戊|x|x"_s}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TCell c;
        put(c, 2, 2, block);
        // The range is given as col1, row1, col2, row2, so {2, 2, 4, 6} is B2:D6.
        ASSERT_TRUE(sortRange(*c.workbook(), 0, {2, 2, 4, 6}, k.sortRows, k.keys));
        EXPECT_EQ(shown(c, {2, 2, 4, 6}), k.expected);
        // A moved formula still names the cell beside it.
        for (int row = 2; row <= 6; ++row) {
            const QString f = c.GetFormula(4, row, 0);
            EXPECT_TRUE(f.contains(QStringLiteral("C%1").arg(row))) << f.toStdString();
        }
        // One Undo brings back the original order, so the whole sort is a single step.
        c.Undo();
        EXPECT_EQ(shown(c, {2, 2, 3, 6}), (QStringList{u"丙|3"_s, u"甲|10"_s, u"乙|"_s, u"丁|2"_s, u"戊|x"_s}));
    }

    // One row sorted by itself: its cells change places.
    TCell c;
    put(c, 2, 2, {u"5|1|3"_s});
    ASSERT_TRUE(c.SortRangeByRow(1, 2, 2, 2, 4, 2));
    EXPECT_EQ(shown(c, {2, 2, 4, 2}), QStringList{u"1|3|5"_s});
    // Column 3, rows 1–2, holds a blank above the 3 left there by the row sort. Sorting descending
    // puts the 3 on row 1.
    ASSERT_TRUE(c.SortRangeByCol(0, 3, 3, 1, 3, 2));   // one column, descending
    EXPECT_EQ(c.GetCellText(3, 1, 0), u"3");
    // Keys outside the block and merged cells refuse.
    EXPECT_FALSE(c.SortRangeByCol(1, 9, 2, 2, 4, 2));
    // Merging two cells inside the block makes the same kind of sort refuse.
    ASSERT_TRUE(c.MergeCells(2, 5, 3, 5));
    EXPECT_FALSE(sortRange(*c.workbook(), 0, {2, 4, 4, 6}, true, {{2, true}}));
}

TEST(RangeData, TransposesValuesAndFormats)
{
    TCell c;
    put(c, 2, 2, {u"1|2|3"_s, u"4|5|=Sum(B2:C3)"_s});
    c.SetCellFontStyle(3, 2, 0, FontBold);
    // The 3×2 block B2:D3 is written as 2×3 from B2. The formula arrives as its value: 1+2+4+5 =
    // 12. Source cells the result does not cover, in column D, end up empty.
    ASSERT_TRUE(transposeRange(*c.workbook(), 0, {2, 2, 4, 3}, 2, 2));
    EXPECT_EQ(shown(c, {2, 2, 4, 4}), (QStringList{u"1|4|"_s, u"2|5|"_s, u"3|12|"_s}));
    EXPECT_TRUE(c.GetFormula(3, 4, 0).isEmpty());          // formulas become their values
    // Formats travel with the values: the bold on C2 is now on B3.
    EXPECT_EQ(c.GetCellFontStyle(2, 3, 0), FontBold);
    EXPECT_FALSE(transposeRange(*c.workbook(), 0, {2, 2, 4, 4}, 9, 29));   // past the sheet's edge
    c.Undo();
    // Undo brings back the formula, which is stored without its leading "=".
    EXPECT_EQ(c.GetFormula(4, 3, 0), u"Sum(B2:C3)");
}

TEST(RangeData, RoundsAndKeepsEachRowsTotal)
{
    TCell c;
    // Amounts in 元 with a formula total in column E.
    put(c, 2, 2, {u"1234|2345|3456|=Sum(B2:D2)"_s, u"1499|1499|1499|=Sum(B3:D3)"_s, u"|x|-2500|"_s});
    RoundBalance o;
    o.unit = 1000;
    o.decimals = 0;
    // The unit 1000 scales 1234 down to 1.234. The test expects 7 cells written: the three amounts
    // of each of the first two rows and the -2500. The formula totals are left to recalculate.
    EXPECT_EQ(roundBalance(*c.workbook(), 0, {2, 2, 5, 4}, o), 7);
    // 1.234 + 2.345 + 3.456 = 7.035 -> 7; rounded 1 + 2 + 3 = 6: the largest takes the 1 (of
    // equal ones the first).
    EXPECT_EQ(shown(c, {2, 2, 5, 4}), (QStringList{u"1|2|4|7"_s, u"2|1|1|4"_s, u"|x|-3|"_s}));
    o.decimals = 9;
    // Nine decimals, or a unit of 0, make the call return -1.
    EXPECT_EQ(roundBalance(*c.workbook(), 0, {2, 2, 5, 4}, o), -1);
    o.decimals = 1;
    o.unit = 0;
    EXPECT_EQ(roundBalance(*c.workbook(), 0, {2, 2, 5, 4}, o), -1);

    // Column by column, with decimals.
    TCell d;
    put(d, 1, 1, {u"0.333"_s, u"0.333"_s, u"0.334"_s});
    RoundBalance cols;
    cols.byRows = false;
    cols.decimals = 1;
    // The column sums to 1.0, but rounding each value gives 0.3 × 3 = 0.9. The missing 0.1 goes to
    // the largest value, 0.334, which becomes 0.4.
    EXPECT_EQ(roundBalance(*d.workbook(), 0, {1, 1, 1, 3}, cols), 3);
    EXPECT_EQ(shown(d, {1, 1, 1, 3}), (QStringList{u"0.3"_s, u"0.3"_s, u"0.4"_s}));
}

TEST(RangeData, FillsAFormulaOverABlock)
{
    TCell c;
    put(c, 1, 1, {u"1|2"_s, u"3|4"_s});
    // The formula is written for the top-left cell C1 and shifted for each other cell. At D2, one
    // column and one row further, A1 becomes B2 while $B$1 stays. The values are C1 = 1×2, D1 =
    // 2×2, C2 = 3×2 and D2 = 4×2.
    ASSERT_TRUE(fillFormula(*c.workbook(), 0, {3, 1, 4, 2}, QStringLiteral("=A1*$B$1")));
    EXPECT_EQ(c.GetFormula(4, 2, 0), u"B2*$B$1");
    EXPECT_EQ(shown(c, {3, 1, 4, 2}), (QStringList{u"2|4"_s, u"6|8"_s}));
    // A formula that does not parse is refused, and the formulas written before it stay.
    EXPECT_FALSE(fillFormula(*c.workbook(), 0, {3, 1, 4, 2}, QStringLiteral("=A1*(")));
    EXPECT_EQ(c.GetFormula(4, 2, 0), u"B2*$B$1");
}

TEST(RangeData, StatisticsQueriesAndGroups)
{
    TCell c;
    ASSERT_TRUE(c.InsertSheet(1, 1));
    put(c, 2, 2, {u"名称|数量|金额"_s, u"钢筋|2|100"_s, u"水泥|5|50.5"_s, u"钢筋|1|20"_s, u"砂|x|"_s});
    put(c, 2, 3, {u"钢筋|7|70"_s}, 1);

    // C3:D6 has eight cells. The blank D6 is not counted, which leaves 7. The word "x" is counted
    // but is not a number, which leaves 6 numbers summing to 2+100+5+50.5+1+20 = 178.5.
    const RangeStats s = rangeStats(*c.workbook(), 0, {3, 3, 4, 6});
    EXPECT_EQ(s.cells, 7);
    EXPECT_EQ(s.numbers, 6);
    EXPECT_DOUBLE_EQ(s.sum, 178.5);
    EXPECT_DOUBLE_EQ(s.max, 100);
    EXPECT_DOUBLE_EQ(s.min, 1);

    struct Query {
        QueryCondition::Op op;
        const char16_t *text;
        QVector<int> sheets;
        bool block;
        int hits;
    };
    // The block is B3:D6. 钢 is found twice on sheet 0, and three times once sheet 1's B3 is added.
    // Greater than 10 over whole sheets finds 100, 50.5, 20 and 70. "50.50" equals 50.5 as a
    // number. A word never compares as a number, so "x" finds nothing. NotEqual counts 12 cells,
    // less the two 钢筋 and the blank D6, which gives 9.
    const Query queries[] = {
        {QueryCondition::Contains, u"钢", {0}, true, 2},
        {QueryCondition::Contains, u"钢", {0, 1}, true, 3},
        {QueryCondition::Greater, u"10", {0, 1}, false, 4},
        {QueryCondition::Equals, u"50.50", {0}, true, 1},
        {QueryCondition::LessOrEqual, u"x", {0}, true, 0},
        {QueryCondition::NotEqual, u"钢筋", {0}, true, 9},
    };
    for (const Query &q : queries) {
        QueryCondition cond;
        cond.op = q.op;
        cond.text = QString::fromUtf16(q.text);
        const auto hits = queryCells(*c.workbook(), q.sheets, q.block ? std::optional<CellRange>({2, 3, 4, 6}) : std::nullopt, cond);
        EXPECT_EQ(hits.size(), q.hits) << int(q.op) << " " << cond.text.toStdString();
    }

    // Groups come in order of first appearance, keyed on column B and summing columns C and D. The
    // "x" and the blank add 0, so 砂 sums to 0 and 0.
    const auto groups = classSum(*c.workbook(), 0, {2, 3, 4, 6}, 2, {3, 4});
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].key, u"钢筋");
    EXPECT_EQ(groups[0].count, 2);
    EXPECT_EQ(groups[0].sums, (QVector<double>{3, 120}));
    EXPECT_EQ(groups[2].sums, (QVector<double>{0, 0}));
    // The header goes at F2 with one row per group, followed by a 合计 row: 3+5+0 = 8 and 120+50.5+0
    // = 170.5.
    ASSERT_TRUE(writeClassSum(*c.workbook(), 0, 6, 2, {u"名称"_s, u"数量"_s, u"金额"_s}, groups));
    EXPECT_EQ(shown(c, {6, 2, 8, 6}), (QStringList{u"名称|数量|金额"_s, u"钢筋|3|120"_s, u"水泥|5|50.5"_s,
                                                   u"砂|0|0"_s, u"合计|8|170.5"_s}));
    EXPECT_FALSE(writeClassSum(*c.workbook(), 0, 9, 28, {u"a"_s, u"b"_s, u"c"_s}, groups));
}

TEST(RangeData, SumsAndViewsAcrossSheets)
{
    TCell c;
    ASSERT_TRUE(c.InsertSheet(1, 3));
    ASSERT_TRUE(c.SetSheetLabel(2, QStringLiteral("三 月")));
    for (int s = 1; s <= 3; ++s)
        put(c, 2, 2, {QStringLiteral("%1|%2").arg(s).arg(s * 10)}, s);
    // Sheet 0 receives, for each cell, a formula adding the same cell on sheets 1 to 3. The label
    // with a space is quoted, and the others show the default labels Sheet2 and Sheet4. B2 = 1+2+3
    // and C2 = 10+20+30.
    ASSERT_TRUE(sumAcrossSheets(*c.workbook(), {2, 2, 3, 2}, {1, 2, 3}, 0));
    EXPECT_EQ(c.GetFormula(2, 2, 0), u"Sheet2!B2+'三 月'!B2+Sheet4!B2");
    EXPECT_EQ(shown(c, {2, 2, 3, 2}), QStringList{u"6|60"_s});
    c.SetCellText(3, 2, 2, QStringLiteral("100"));
    // The sum follows its sources: 10 + 100 + 30 = 140.
    EXPECT_EQ(c.GetCellText(3, 2, 0), u"140");
    EXPECT_FALSE(sumAcrossSheets(*c.workbook(), {2, 2, 3, 2}, {0, 1}, 0));   // into one of its own sheets
    EXPECT_FALSE(sumAcrossSheets(*c.workbook(), {2, 2, 3, 2}, {}, 0));

    // One list comes back per sheet asked for, holding the block's display texts in order.
    const auto values = valuesAcrossSheets(*c.workbook(), {2, 2, 3, 2}, {0, 2});
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[0], (QStringList{u"6"_s, u"140"_s}));
    EXPECT_EQ(values[1], (QStringList{u"2"_s, u"100"_s}));
    EXPECT_EQ(usedRange(*c.workbook(), 1), CellRange(2, 2, 3, 2));
    // Sheet 4 does not exist in this four-sheet workbook, so no valid range comes back.
    EXPECT_FALSE(usedRange(*c.workbook(), 4).isValid());
}

} // namespace
