// A clerk's form through TCell: typed amounts, money rounded to two decimals, a balance check,
// dates, a count over a column with blanks and variables' names, computed as a spreadsheet
// program computes the same cells, and the same again after the workbook is saved and loaded.
// Sheets that go and come back by name leave references to the old one broken.
#include "TCell.h"

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

struct Shown {
    const char16_t *cell;
    const char16_t *text;
};

// What the cells show; the values were computed by a spreadsheet program from the same inputs.
const Shown kForm[] = {
    {u"D2", u"123"}, {u"D3", u"9.36"}, {u"D4", u"1.01"}, {u"D5", u"0.8"}, {u"D6", u"134.17"},
    {u"E4", u"0.3"}, {u"F2", u"TRUE"}, {u"F3", u"平"},
    {u"G3", u"2024-03-29"}, {u"G4", u"2024-03-29"}, {u"G5", u"1899"}, {u"G7", u"28"},
    {u"H8", u"2"}, {u"H9", u"2"}, {u"H10", u"4"}, {u"H11", u"4"}, {u"H12", u"4"}, {u"H13", u"20"},
    {u"A10", u"6"}, {u"B10", u"5"},
    // the variables' names of the form (the date cell and the designer's numbered one)
    {u"I2", u"2024-03-29"}, {u"I3", u"2024-04-08"}, {u"I4", u"2024-02-29"},
};

void fillForm(TCell &c)
{
    const auto put = [&](const char16_t *address, const char16_t *content) {
        int col = 0, row = 0;
        const QString a = QString::fromUtf16(address);
        col = a[0].unicode() - u'A' + 1;
        row = a.mid(1).toInt();
        const QString text = QString::fromUtf16(content);
        if (text.startsWith(u'='))
            ASSERT_EQ(c.SetFormula(col, row, 0, text), 1) << a.toStdString();
        else
            c.SetCellText(col, row, 0, text);
    };
    // quantities and unit prices as typed; amounts rounded to cents, and their total
    for (const auto &[cell, content] : std::initializer_list<std::pair<const char16_t *, const char16_t *>>{
             {u"B2", u"12"}, {u"C2", u"10.25"}, {u"B3", u"3.5"}, {u"C3", u"2.675"}, {u"B4", u"1"}, {u"C4", u"1.005"},
             {u"B5", u"8"}, {u"C5", u"0.1"},
             {u"D2", u"=Round(B2*C2,2)"}, {u"D3", u"=Round(B3*C3,2)"}, {u"D4", u"=Round(B4*C4,2)"},
             {u"D5", u"=Round(B5*C5,2)"}, {u"D6", u"=Sum(D2:D5)"},
             // payments and the balance check
             {u"E2", u"0.1"}, {u"E3", u"0.2"}, {u"E4", u"=Sum(E2:E3)"}, {u"F2", u"=E4=0.3"},
             {u"F3", u"=If(E4-0.3=0,\"平\",\"差\")"},
             // dates: a start, thirty days on, the later one, the year of one not filled in yet
             {u"G2", u"2024-02-28"}, {u"G3", u"=G2+30"}, {u"G4", u"=Max(G2,G3)"}, {u"G5", u"=Year(G6)"},
             {u"G7", u"=Day(G2)"},
             // a column of results with blanks
             {u"H2", u"合格"}, {u"H4", u"不合格"}, {u"H5", u"合格"}, {u"H7", u"合格品"},
             {u"H8", u"=CountIf(H2:H7,\"\")"}, {u"H9", u"=CountIf(H2:H7,\"合格\")"},
             {u"H10", u"=CountIf(H2:H7,\"<>合格\")"}, {u"H11", u"=CountIf(H2:H7,\"*合格*\")"},
             {u"H12", u"=CountA(H2:H7)"}, {u"H13", u"=SumIf(H2:H7,\"合格\",B2:B7)"},
             // a branch over a cell computed later
             {u"A10", u"=B10+1"}, {u"B10", u"=If(C10=0,A10,5)"}, {u"C10", u"=D10*1"}, {u"D10", u"3"}})
        put(cell, content);
    // A date cell as the date picker fills it (text type), and one holding a date number.
    ASSERT_TRUE(c.DefineName(QStringLiteral("开工日期[DATE]"), 7, 2, 0));
    ASSERT_TRUE(c.SetCellNumType(7, 8, 0, 7));
    c.SetCellText(7, 8, 0, QStringLiteral("2024年03月09日"));
    ASSERT_TRUE(c.DefineName(QStringLiteral("[DATE][1]"), 7, 8, 0));
    c.SetCellDouble(7, 9, 0, 45350);
    ASSERT_TRUE(c.SetCellNumType(7, 9, 0, 3));
    put(u"I2", u"=开工日期[DATE]+30");
    put(u"I3", u"=[DATE][1]+30");
    put(u"I4", u"=G9+1");
}

void expectForm(TCell &c, const char *when)
{
    for (const Shown &s : kForm) {
        const QString a = QString::fromUtf16(s.cell);
        const int col = a[0].unicode() - u'A' + 1, row = a.mid(1).toInt();
        EXPECT_EQ(c.GetCellText(col, row, 0), QString::fromUtf16(s.text)) << when << " " << a.toStdString();
    }
}

TEST(FormulaValues, AFormComputesAsASpreadsheetBeforeAndAfterSaving)
{
    TCell c;
    fillForm(c);
    expectForm(c, "typed");

    QByteArray bytes;
    ASSERT_GT(c.SaveToBuffer(bytes), 0);
    TCell d;
    ASSERT_TRUE(d.LoadFromBuffer(bytes));
    expectForm(d, "loaded");
    d.CalculateAll();
    expectForm(d, "computed again");

    // An input changed after the load reaches what reads it.
    d.SetCellText(3, 5, 0, QStringLiteral("0.125"));
    EXPECT_EQ(d.GetCellText(4, 5, 0), u"1");
    EXPECT_EQ(d.GetCellText(4, 6, 0), u"134.37");
}

// An ID card or account number is more digits than a number keeps: formulas take it as the
// text the sheet shows, as a spreadsheet reading the exported sheet does, while amounts beside
// it still add up; the same after the workbook is saved and loaded.
TEST(FormulaValues, LongDigitsComputeAsTheTextTheSheetShows)
{
    TCell c;
    c.SetCellText(2, 1, 0, QStringLiteral("110101199003071234"));   // formatted as a whole number
    ASSERT_TRUE(c.SetCellNumType(2, 1, 0, NumNumber));
    ASSERT_TRUE(c.SetCellDigital(2, 1, 0, 0));
    c.SetCellText(2, 2, 0, QStringLiteral("6222021234567890123"));  // General
    c.SetCellText(2, 3, 0, QStringLiteral("1250.5"));
    c.SetCellText(2, 4, 0, QStringLiteral("12345678"));
    ASSERT_TRUE(c.SetCellNumType(2, 4, 0, NumCurrency));
    ASSERT_EQ(c.SetFormula(3, 1, 0, QStringLiteral("=B1")), 1);
    ASSERT_EQ(c.SetFormula(3, 2, 0, QStringLiteral("=B2&\"\"")), 1);
    ASSERT_EQ(c.SetFormula(3, 3, 0, QStringLiteral("=SUM(B1:B4)")), 1);
    ASSERT_EQ(c.SetFormula(3, 4, 0, QStringLiteral("=LEN(B1)")), 1);
    ASSERT_EQ(c.SetFormula(3, 5, 0, QStringLiteral("=ISTEXT(B2)")), 1);
    ASSERT_EQ(c.SetFormula(3, 6, 0, QStringLiteral("=B1*1")), 1);
    const auto expectValues = [](TCell &t, const char *when) {
        EXPECT_EQ(t.GetCellText(3, 1, 0), u"110101199003071234") << when;
        EXPECT_EQ(t.GetCellText(3, 2, 0), u"6222021234567890123") << when;
        EXPECT_EQ(t.GetCellText(3, 3, 0), u"12346928.5") << when;
        EXPECT_EQ(t.GetCellText(3, 4, 0), u"18") << when;
        EXPECT_EQ(t.GetCellText(3, 5, 0), u"TRUE") << when;
        EXPECT_EQ(t.GetCellText(3, 6, 0), u"1.10101199003071E+17") << when;   // arithmetic reads it still
        EXPECT_EQ(t.GetCellText(2, 1, 0), u"110101199003071234") << when;
    };
    expectValues(c, "typed");
    QByteArray bytes;
    ASSERT_GT(c.SaveToBuffer(bytes), 0);
    TCell d;
    ASSERT_TRUE(d.LoadFromBuffer(bytes));
    d.CalculateAll();
    expectValues(d, "loaded");
    EXPECT_EQ(d.workbook()->displayText(2, 1, 0), u"110101199003071234");
}

TEST(FormulaValues, ReferencesToARemovedSheetStayBroken)
{
    TCell c;
    ASSERT_TRUE(c.InsertSheet(1, 1));
    c.SetCellText(1, 1, 1, QStringLiteral("5"));
    ASSERT_EQ(c.SetFormula(1, 1, 0, QStringLiteral("=Sheet2!A1*2")), 1);
    ASSERT_EQ(c.SetFormula(2, 1, 0, QStringLiteral("=Sheet3!A1+1")), 1);    // a sheet that never was
    EXPECT_EQ(c.GetCellText(1, 1, 0), u"10");
    EXPECT_EQ(c.GetCellText(2, 1, 0), u"#REF!");
    ASSERT_TRUE(c.DropSheets(1, 1));
    EXPECT_EQ(c.GetCellText(1, 1, 0), u"#REF!");

    // New sheets take the free labels "Sheet2" and "Sheet3"; a sheet renamed to one is the same.
    ASSERT_TRUE(c.InsertSheet(1, 1));
    ASSERT_TRUE(c.InsertSheet(2, 1));
    ASSERT_EQ(c.GetSheetLabel(1), u"Sheet2");
    ASSERT_EQ(c.GetSheetLabel(2), u"Sheet3");
    c.SetCellText(1, 1, 1, QStringLiteral("7"));
    c.SetCellText(1, 1, 2, QStringLiteral("7"));
    EXPECT_EQ(c.GetCellText(1, 1, 0), u"#REF!");
    EXPECT_EQ(c.GetCellText(2, 1, 0), u"#REF!");

    ASSERT_EQ(c.SetFormula(3, 1, 0, QStringLiteral("=估算!A1")), 1);
    ASSERT_TRUE(c.SetSheetLabel(2, QStringLiteral("估算")));
    EXPECT_EQ(c.GetCellText(3, 1, 0), u"#REF!");
    // Formulas that name an existing sheet follow its new label, as before.
    ASSERT_EQ(c.SetFormula(4, 1, 0, QStringLiteral("=Sheet2!A1")), 1);
    ASSERT_TRUE(c.SetSheetLabel(1, QStringLiteral("sheet2")));
    EXPECT_EQ(c.GetCellText(4, 1, 0), u"7");
    ASSERT_TRUE(c.SetSheetLabel(1, QStringLiteral("本期")));
    EXPECT_EQ(c.GetFormula(4, 1, 0), u"本期!A1");
    EXPECT_EQ(c.GetCellText(4, 1, 0), u"7");
}

} // namespace
