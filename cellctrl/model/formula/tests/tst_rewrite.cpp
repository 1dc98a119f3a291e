// References that move with the cells they name, and the formula text written to Excel files.
#include "support/TestHost.h"

#include <gtest/gtest.h>

using namespace testhost;

namespace {

struct LineCase {
    const char16_t *formula;
    bool rows;
    int at, count;            // count < 0: removed
    const char16_t *own;      // the formula's sheet
    const char16_t *expected;
};

TEST(FormulaRewrite, ReferencesFollowInsertedAndRemovedLines)
{
    static const LineCase kCases[] = {
        // rows inserted before row 3 of Sheet1
        {u"A1+A3", true, 3, 2, u"Sheet1", u"A1+A5"},
        {u"Sum(B2:B5)", true, 3, 2, u"Sheet1", u"Sum(B2:B7)"},          // inside: the range grows
        {u"Sum(B3:B5)", true, 3, 1, u"Sheet1", u"Sum(B4:B6)"},
        {u"Sum(B1:B2)", true, 3, 1, u"Sheet1", u"Sum(B1:B2)"},
        {u"$A$3*2", true, 3, 1, u"Sheet1", u"$A$4*2"},                    // absolute refs move too
        {u"sum( a3 , 1 )", true, 1, 1, u"Sheet1", u"sum( A4 , 1 )"},      // the rest stays as typed
        {u"A3", true, 3, 1, u"Sheet2", u"A3"},                            // another sheet's rows
        {u"Sheet1!A3+A3", true, 3, 1, u"Sheet2", u"Sheet1!A4+A3"},
        {u"'sheet1'!A3", true, 3, 1, u"Sheet2", u"sheet1!A4"},
        // rows 3..4 removed
        {u"A1+A5", true, 3, -2, u"Sheet1", u"A1+A3"},
        {u"A3+1", true, 3, -2, u"Sheet1", u"#REF!+1"},
        {u"Sum(B2:B6)", true, 3, -2, u"Sheet1", u"Sum(B2:B4)"},           // the range shrinks
        {u"Sum(B3:B4)", true, 3, -2, u"Sheet1", u"Sum(#REF!)"},
        {u"Sum(B4:B9)", true, 3, -2, u"Sheet1", u"Sum(B3:B7)"},
        {u"Sum(B9:B4)", true, 3, -2, u"Sheet1", u"Sum(B3:B7)"},
        {u"Sheet1!C3", true, 3, -1, u"Sheet2", u"#REF!"},
        // columns
        {u"B1+D1", false, 3, 1, u"Sheet1", u"B1+E1"},
        {u"Sum(A1:C1)", false, 2, -1, u"Sheet1", u"Sum(A1:B1)"},
        {u"Z1", false, 1, 1, u"Sheet1", u"AA1"},
        {u"XFC1", false, 1, 1, u"Sheet1", u"#REF!"},                      // pushed past the last column
        // what is not a reference stays
        {u"\"A3\"&A3", true, 1, 1, u"Sheet1", u"\"A3\"&A4"},
        {u"Sum(1", true, 1, 1, u"Sheet1", u"Sum(1"},
    };
    for (const LineCase &c : kCases) {
        const QString f = QString::fromUtf16(c.formula);
        EXPECT_EQ(adjustForLines(f, QString::fromUtf16(c.own), QStringLiteral("Sheet1"), c.rows, c.at, c.count),
                  QString::fromUtf16(c.expected)) << f.toStdString();
    }
}

TEST(FormulaRewrite, SheetsRenamedAndRemoved)
{
    EXPECT_EQ(adjustForSheetRename(u"Sheet1!A1+'SHEET1'!B2+A1", QStringLiteral("Sheet1"), QStringLiteral("本期")),
              u"本期!A1+本期!B2+A1");
    EXPECT_EQ(adjustForSheetRename(u"Sheet1!A1", QStringLiteral("Sheet1"), QStringLiteral("上 期")), u"'上 期'!A1");
    EXPECT_EQ(adjustForSheetRename(u"Sheet2!A1", QStringLiteral("Sheet1"), QStringLiteral("x")), u"Sheet2!A1");
    EXPECT_EQ(adjustForSheetRemoval(u"Sum(Sheet2!A1:A3)+Sheet3!A1+A1", {QStringLiteral("Sheet2")}),
              u"Sum(#REF!)+Sheet3!A1+A1");
    // The removed reference stays an error when a new sheet takes the old name.
    TestHost h;
    h.set(QStringLiteral("A1"), QStringLiteral("=") + adjustForSheetRemoval(u"Sheet2!A1", {QStringLiteral("Sheet2")}));
    EXPECT_EQ(h.shown(QStringLiteral("A1")), u"#REF!");
}

TEST(FormulaRewrite, CopiesShiftRelativeParts)
{
    struct Case {
        const char16_t *formula;
        int dcol, drow;
        const char16_t *expected;
    };
    static const Case kCases[] = {
        {u"A1+B2", 1, 2, u"B3+C4"},
        {u"$A$1+A$1+$A1", 1, 1, u"$A$1+B$1+$A2"},
        {u"Sum(B2:B5)", 2, 0, u"Sum(D2:D5)"},
        {u"Sheet2!A1", 0, 3, u"Sheet2!A4"},
        {u"A1", -1, 0, u"#REF!"},
        {u"A2+1", 0, -1, u"A1+1"},
        {u"OffsetCell(CurCell(),0,0,-1)", 5, 5, u"OffsetCell(CurCell(),0,0,-1)"},
        {u"A1", 0, 0, u"A1"},
    };
    for (const Case &c : kCases) {
        const QString f = QString::fromUtf16(c.formula);
        EXPECT_EQ(shiftFormula(f, c.dcol, c.drow), QString::fromUtf16(c.expected)) << f.toStdString();
    }
}

// Cut and paste, as LibreOffice Calc moves references: only those wholly inside the block
// follow it (absolute parts too); a range partly inside and cells the block lands on keep theirs.
TEST(FormulaRewrite, MovedBlocksTakeTheReferencesWhollyInsideThem)
{
    struct Case {
        const char16_t *formula;
        const char16_t *wasOn, *nowOn;   // the formula's sheet before and after
        const char16_t *block;           // moved from Sheet1
        const char16_t *toSheet;
        int dcol, drow;
        const char16_t *expected;
    };
    static const Case kCases[] = {
        // G1:H1 cut and pasted at G5
        {u"H1+G1", u"Sheet1", u"Sheet1", u"G1:H1", u"Sheet1", 0, 4, u"H5+G5"},
        {u"$G$1+$H1+G$1", u"Sheet1", u"Sheet1", u"G1:H1", u"Sheet1", 0, 4, u"$G$5+$H5+G$5"},
        {u"Sum(G1:H1)+Sum(G1:G2)", u"Sheet1", u"Sheet1", u"G1:H1", u"Sheet1", 0, 4, u"Sum(G5:H5)+Sum(G1:G2)"},
        {u"Sheet1!G1+Sheet2!G1", u"Sheet2", u"Sheet2", u"G1:H1", u"Sheet1", 0, 4, u"Sheet1!G5+Sheet2!G1"},
        {u"G1", u"Sheet2", u"Sheet2", u"G1:H1", u"Sheet1", 0, 4, u"G1"},
        {u"Sum(A1:A10)", u"Sheet1", u"Sheet1", u"A10:A10", u"Sheet1", 0, 2, u"Sum(A1:A10)"},   // an end cell moved
        {u"Sum(A1:A10)", u"Sheet1", u"Sheet1", u"A1:A10", u"Sheet1", 3, 0, u"Sum(D1:D10)"},
        // G1:G3 one row down: G4 is overwritten, what named it keeps naming it
        {u"G1+G3+G4", u"Sheet1", u"Sheet1", u"G1:G3", u"Sheet1", 0, 1, u"G2+G4+G4"},
        // to another sheet: references name the sheet where they point
        {u"G1*2+A1", u"Sheet1", u"Sheet2", u"G1:H1", u"Sheet2", -4, 2, u"C3*2+Sheet1!A1"},
        {u"G1", u"Sheet1", u"Sheet1", u"G1:H1", u"Sheet2", -4, 2, u"Sheet2!C3"},
        {u"sheet1!G1:H1", u"Sheet2", u"Sheet2", u"G1:H1", u"Sheet2", -4, 2, u"Sheet2!C3:D3"},
        {u"\"G1\"&A1", u"Sheet1", u"Sheet1", u"A1:A1", u"Sheet1", 0, 0, u"\"G1\"&A1"},
    };
    for (const Case &c : kCases) {
        const QString f = QString::fromUtf16(c.formula);
        const QStringList corners = QString::fromUtf16(c.block).split(u':');
        CellAddress a, b;
        ASSERT_TRUE(parseCellAddress(corners[0], a) && parseCellAddress(corners[1], b));
        const BlockMove move{QStringLiteral("Sheet1"), Ref{0, a.col, a.row, b.col, b.row}, QString::fromUtf16(c.toSheet),
                             c.dcol, c.drow};
        EXPECT_EQ(adjustForMove(f, QString::fromUtf16(c.wasOn), QString::fromUtf16(c.nowOn), move),
                  QString::fromUtf16(c.expected)) << f.toStdString();
    }
}

TEST(FormulaRewrite, ExcelTextsAndWhatExcelCannotTake)
{
    TestHost h;
    h.labels = {QStringLiteral("第1页"), QStringLiteral("第2页"), QStringLiteral("my sheet")};
    h.cols = 11;
    h.rows = 31;
    h.names.insert(QStringLiteral("合计"), Ref{0, 2, 2, 4, 6});
    h.names.insert(QStringLiteral("对方"), Ref::cell(1, 3, 3));
    struct Case {
        const char16_t *formula;
        const char16_t *excel;    // empty: value only
    };
    static const Case kCases[] = {
        {u"Sum(B2:B5)", u"SUM(B2:B5)"},
        {u"sum (B2:B5) + 1", u"SUM(B2:B5) + 1"},
        {u"RGB(255,0,0)", u""},
        {u"round(A1, 2)&\"元\"", u"ROUND(A1, 2)&\"元\""},
        {u"第2页!A1+'my sheet'!B2:C3", u"'第2页'!A1+'my sheet'!B2:C3"},
        {u"OffsetCell(CurCell(), 0, 0, 1)", u"'第2页'!C4"},
        {u"OffsetCell(CurCell(), 0, 0, -1)", u"#REF!"},
        {u"OffsetCell(CurCell(), 1, -1)", u"D3"},
        {u"OffsetCell(A1, 0, 0, +2)*2", u"'my sheet'!A1*2"},
        {u"OffsetCell(CurCell(), 20, 0)", u"#REF!"},
        {u"OffsetCell(A1, B1, 0)", u""},
        {u"CurCell()", u"C4"},
        {u"Sum(合计)+对方", u"SUM(B2:D6)+'第2页'!C3"},
        {u"未定义+1", u""},
        {u"#CYCLE!", u""},
        {u"Sum(1", u""},
        {u"true", u"TRUE"},
    };
    for (const Case &c : kCases) {
        const QString f = QString::fromUtf16(c.formula);
        EXPECT_EQ(excelFormula(f, 0, 3, 4, h), QString::fromUtf16(c.excel)) << f.toStdString();
    }
}

} // namespace
