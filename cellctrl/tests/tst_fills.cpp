// Date and time stamps as cells show them, and the fill commands: block fills in four
// directions and repeat, series, and filling across sheets.
#include "CellDateTime.h"
#include "CellFill.h"
#include "TCell.h"

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

// 1997-03-04 13:30:12, the moment the stamp menus' captions show.
const double Sample = toOleDate(QDateTime(QDate(1997, 3, 4), QTime(13, 30, 12)));

} // namespace

// The caption lists are read at style number minus one, so style k's text is entry k - 1; the size
// checks tie each list to its style count, so a style with no caption fails there instead of the
// loop reading past the list.
TEST(DateStyles, EveryStampStyleShowsItsCaption)
{
    const QStringList dates = {
        "1997-3-4", "1997-03-04 13:30:12", "1997-3-4 1:30 PM", "1997-3-4 13:30", "97-3-4", "3-4-97",
        "03-04-97", "3-4", "一九九七年三月四日", "一九九七年三月", "三月四日", "1997年3月4日", "1997年3月",
        "3月4日", "星期二", "二", "4-Mar", "4-Mar-97", "04-Mar-97", "Mar-97", "March-97"};
    ASSERT_EQ(dates.size(), DateStyleCount);
    for (int k = 1; k <= DateStyleCount; ++k)
        EXPECT_EQ(formatDateStyle(Sample, k), dates[k - 1]) << "date style " << k;
    // The time sample is Sample's time without its seconds, 13:30:00, so the forms with seconds
    // end in 00, as in 13:30:00 and 13时30分00秒.
    const double time = toOleTime(QTime(13, 30, 0));
    const QStringList times = {"13:30", "1:30 PM", "13:30:00", "1:30:00 PM", "13时30分", "13时30分00秒",
                               "下午1时30分", "下午1时30分00秒", "十三时三十分", "下午一时三十分"};
    ASSERT_EQ(times.size(), TimeStyleCount);
    for (int k = 1; k <= TimeStyleCount; ++k)
        EXPECT_EQ(formatTimeStyle(time, k), times[k - 1]) << "time style " << k;

    // Edges of the clock and the calendar.
    EXPECT_EQ(formatTimeStyle(toOleTime(QTime(0, 5)), 7), QStringLiteral("上午12时05分"));
    // Noon counts as afternoon: 12:00 shows 下午 with hour twelve, and 0:05 above shows 上午12时05分, so
    // the twelve-hour forms never show hour zero.
    EXPECT_EQ(formatTimeStyle(toOleTime(QTime(12, 0)), 10), QStringLiteral("下午十二时零分"));
    // The expected text is written with 〇 and then each 〇 is replaced by 零, so style 9 writes the
    // year's zero digit as 零: 2021 gives 二零二一.
    EXPECT_EQ(formatDateStyle(toOleDate(QDate(2021, 12, 31)), 9), QStringLiteral("二〇二一年十二月三十一日").replace(u'〇', u'零'));
    // 2023-01-01 fell on a Sunday; style 15 gives the weekday alone, the 星期二 of the sample.
    EXPECT_EQ(formatDateStyle(toOleDate(QDate(2023, 1, 1)), 15), QStringLiteral("星期日"));
    // A serial this far past any calendar date formats as empty text.
    EXPECT_TRUE(formatDateStyle(1e12, 1).isEmpty());
    // A moment on the day before 1899-12-30, the zero of OLE dates, has a negative serial; the
    // round trip checks that both its day and its 6:00 come back.
    EXPECT_EQ(fromOleDate(toOleDate(QDateTime(QDate(1899, 12, 29), QTime(6, 0)))),
              QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
}

TEST(DateStyles, AStampedCellShowsItsDateNotTheNumber)
{
    TCell c;
    const double today = toOleDate(QDate(2025, 1, 21));
    c.SetCellDouble(2, 2, 0, today);
    c.SetCellNumType(2, 2, 0, NumDate);
    // Style 12 is the list's 1997年3月4日 form; the cell needs the NumDate type as well as the style
    // to show its serial as a date.
    c.SetCellDateStyle(2, 2, 0, 12);
    EXPECT_EQ(c.GetCellDisplayText(2, 2, 0), QStringLiteral("2025年1月21日"));
    c.SetCellDouble(3, 2, 0, toOleTime(QTime(9, 5, 7)));
    c.SetCellNumType(3, 2, 0, NumTime);
    // Style 6 pads the minutes and seconds but not the hour: 9:05:07 shows 9时05分07秒.
    c.SetCellTimeStyle(3, 2, 0, 6);
    EXPECT_EQ(c.GetCellDisplayText(3, 2, 0), QStringLiteral("9时05分07秒"));
    // A date style never set shows the first form.
    c.SetCellDateStyle(2, 2, 0, 0);
    EXPECT_EQ(c.GetCellDisplayText(2, 2, 0), QStringLiteral("2025-1-21"));
}

namespace {

// A 3 x 3 block B2:D4: the first row "甲", 5, =C2*2 in bold; the last row "丙", 7, =C4+1.
void buildBlock(TCell &c)
{
    c.SetCellText(2, 2, 0, QStringLiteral("甲"));
    c.SetCellDouble(3, 2, 0, 5);
    // Formulas are set without a leading "=", and GetFormula returns them in the same form, as
    // "C4+1".
    c.SetFormula(4, 2, 0, QStringLiteral("C2*2"));
    for (int col = 2; col <= 4; ++col)
        c.SetCellFontStyle(col, 2, 0, FontBold);
    c.SetCellText(2, 4, 0, QStringLiteral("丙"));
    c.SetCellDouble(3, 4, 0, 7);
    c.SetFormula(4, 4, 0, QStringLiteral("C4+1"));
    // The note goes on B3, which holds no text, so each fill can be checked for leaving it in
    // place.
    c.SetCellNote(2, 3, 0, QStringLiteral("变量格"));
}

} // namespace

TEST(BlockFills, EachDirectionCopiesItsEdgeAndMovesFormulas)
{
    struct Case { int code; int col, row; QString text; QString formula; };
    // Worked cases: FillDown moves D2's C2*2 to D3 as C3*2, and C3 is now 5, so 10; FillUp gives
    // D3 C3+1 with C3 now 7, so 8; FillLeft gives B4 A4+1 = 1, then C4 B4+1 = 2, and B2 A2*2 = 0
    // as A2 is empty.
    const Case cases[] = {
        {FillDown, 2, 4, "甲", ""}, {FillDown, 4, 3, "10", "C3*2"}, {FillDown, 4, 4, "10", "C4*2"},
        {FillUp, 2, 2, "丙", ""}, {FillUp, 4, 3, "8", "C3+1"},
        {FillRight, 3, 2, "甲", ""}, {FillRight, 4, 4, "丙", ""},
        {FillLeft, 2, 2, "0", "A2*2"}, {FillLeft, 3, 4, "2", "B4+1"},
        {FillRepeat, 4, 4, "甲", ""}, {FillRepeat, 3, 3, "甲", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "code " << k.code << " at " << k.col << "," << k.row);
        TCell c;
        buildBlock(c);
        c.SelectRange(2, 2, 4, 4);
        ASSERT_TRUE(c.FillSelectedCells(k.code));
        EXPECT_EQ(c.GetFormula(k.col, k.row, 0), k.formula);
        if (k.formula.isEmpty())
            EXPECT_EQ(c.GetCellDisplayText(k.col, k.row, 0), k.text);
        else
            EXPECT_EQ(c.GetCellText(k.col, k.row, 0), k.text);
        // Notes stay with their cells; one fill is one undo step.
        EXPECT_EQ(c.GetCellNote(2, 3, 0), QStringLiteral("变量格"));
        c.Undo();
        // C3 is empty in the built block, so finding it empty after a single Undo shows that one
        // step took the whole fill back.
        EXPECT_TRUE(c.GetCellText(3, 3, 0).isEmpty());
    }
    TCell c;
    buildBlock(c);
    c.SelectRange(2, 2, 4, 4);
    ASSERT_TRUE(c.FillSelectedCells(FillDown));
    EXPECT_EQ(c.GetCellFontStyle(3, 4, 0), FontBold) << "formats come along";
    EXPECT_FALSE(c.FillSelectedCells(3));
}

TEST(BlockFills, MergedCellsAndLockedCellsAreRespected)
{
    TCell c;
    buildBlock(c);
    // With B3:C3 merged, FillDown puts 甲 into B3, the merge's top-left, while C3, which would
    // otherwise get 5, stays empty.
    c.MergeCells(2, 3, 3, 3);
    c.SelectRange(2, 2, 4, 4);
    ASSERT_TRUE(c.FillSelectedCells(FillDown));
    EXPECT_EQ(c.GetCellText(2, 3, 0), QStringLiteral("甲")) << "the merge's top-left cell is filled";
    EXPECT_TRUE(c.GetCellText(3, 3, 0).isEmpty()) << "a cell under a merge keeps nothing of its own";

    TCell locked;
    buildBlock(locked);
    locked.SetCellInputMode(3, 3, 0, InputLocked);
    // Only C3 is locked, yet with the sheet locked the whole fill is refused and writes nothing,
    // not even to B3.
    locked.LockSheet(0, QString());
    locked.SelectRange(2, 2, 4, 4);
    EXPECT_FALSE(locked.FillSelectedCells(FillDown));
    EXPECT_TRUE(locked.GetCellText(2, 3, 0).isEmpty());
}

TEST(SeriesFills, NumbersDatesAndTexts)
{
    struct Case {
        const char *what;
        QStringList start;        // the first cells of column B
        SeriesOptions options;
        QStringList expected;     // B2:B7 as shown
    };
    // Builds series options; the stop defaults to none and the date unit to days.
    auto opts = [](SeriesOptions::Type t, double step, std::optional<double> stop = std::nullopt,
                   SeriesOptions::DateUnit unit = SeriesOptions::Day) {
        SeriesOptions o;
        o.type = t;
        o.step = step;
        o.stop = stop;
        o.unit = unit;
        return o;
    };
    // Stops end the series at the last value not past them: 1, 3, 5 and then 7 > 6; 10, 7, 4, 1
    // and then -2 < 0. From January 31 each month lands on its last day, 2024-02-29 in the leap
    // year; the start cell keeps its typed text. Friday 8 March steps to Monday the 11th. Two
    // numbers set the step, 100 to 95 giving -5, and a numbered text keeps its digit width, 08 to
    // 09 to 10.
    const Case cases[] = {
        {"arithmetic", {"1"}, opts(SeriesOptions::Arithmetic, 2), {"1", "3", "5", "7", "9", "11"}},
        {"arithmetic to a stop", {"1"}, opts(SeriesOptions::Arithmetic, 2, 6), {"1", "3", "5", "", "", ""}},
        {"downwards", {"10"}, opts(SeriesOptions::Arithmetic, -3, 0), {"10", "7", "4", "1", "", ""}},
        {"geometric", {"3"}, opts(SeriesOptions::Geometric, 2), {"3", "6", "12", "24", "48", "96"}},
        {"months from a month end", {"2024-01-31"}, opts(SeriesOptions::Dates, 1, std::nullopt, SeriesOptions::Month),
         {"2024-01-31", "2024-2-29", "2024-3-31", "2024-4-30", "2024-5-31", "2024-6-30"}},
        {"weekdays skip the weekend", {"2024年3月8日"}, opts(SeriesOptions::Dates, 1, std::nullopt, SeriesOptions::Weekday),
         {"2024年3月8日", "2024年3月11日", "2024年3月12日", "2024年3月13日", "2024年3月14日", "2024年3月15日"}},
        {"auto from two numbers", {"100", "95"}, opts(SeriesOptions::Auto, 1), {"100", "95", "90", "85", "80", "75"}},
        {"auto counts a numbered text", {"第08组"}, opts(SeriesOptions::Auto, 1),
         {"第08组", "第09组", "第10组", "第11组", "第12组", "第13组"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TCell c;
        for (int i = 0; i < k.start.size(); ++i)
            c.SetCellText(2, 2 + i, 0, k.start[i]);
        QString error;
        // fillSeries answers more than zero when it wrote, and otherwise can leave its reason in
        // the error text, which is printed.
        EXPECT_GT(fillSeries(*c.workbook(), 0, CellRange(2, 2, 2, 7), k.options, &error), 0) << error.toStdString();
        QStringList shown;
        for (int row = 2; row <= 7; ++row)
            shown << c.GetCellDisplayText(2, row, 0);
        EXPECT_EQ(shown, k.expected) << shown.join(u' ').toStdString();
    }

    // Along rows: each row from its own first cell; a row with nothing to start from stays.
    TCell c;
    c.SetCellText(1, 1, 0, QStringLiteral("1"));
    c.SetCellText(1, 2, 0, QStringLiteral("说明"));
    SeriesOptions rows;
    rows.alongRows = true;
    // Row 1 counts on from its 1 with the default step, giving 3 in C1; row 2 starts with text and
    // stays, and the answer 2 matches the two cells written, B1 and C1.
    EXPECT_EQ(fillSeries(*c.workbook(), 0, CellRange(1, 1, 3, 2), rows), 2);
    EXPECT_EQ(c.GetCellDisplayText(3, 1, 0), QStringLiteral("3"));
    EXPECT_TRUE(c.GetCellText(2, 2, 0).isEmpty());
    QString error;
    // With only the row that has no number to start from, nothing is written, the answer is 0 and
    // an error text is set.
    EXPECT_EQ(fillSeries(*c.workbook(), 0, CellRange(1, 2, 3, 2), rows, &error), 0);
    EXPECT_FALSE(error.isEmpty());
}

TEST(SheetFills, TheBlockGoesToTheChosenSheetsThatCanHoldIt)
{
    TCell c;
    buildBlock(c);
    c.InsertSheet(1, 3);
    c.SetRows(3, 2);          // too short for B2:D4
    c.SetCellTip(3, 3, 1, QStringLiteral("自己的注释"));
    // Sheet 0 is the block's own sheet and sheet 2 is too short to hold it, so the answer 2 counts
    // sheets 1 and 3.
    EXPECT_EQ(fillBetweenSheets(*c.workbook(), 0, CellRange(2, 2, 4, 4), {0, 1, 2, 3}), 2);
    EXPECT_EQ(c.GetCellText(2, 2, 1), QStringLiteral("甲"));
    EXPECT_EQ(c.GetCellText(4, 2, 3), QStringLiteral("10"));
    EXPECT_EQ(c.GetFormula(4, 4, 3), QStringLiteral("C4+1"));
    // A tip that the target sheet already had on C3 survives, since the block's C3 brings none.
    EXPECT_EQ(c.GetCellTip(3, 3, 1), QStringLiteral("自己的注释"));
    EXPECT_TRUE(c.GetCellText(2, 2, 2).isEmpty());
}
