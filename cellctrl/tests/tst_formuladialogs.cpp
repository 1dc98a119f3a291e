// The formula and data dialogs of the surface, driven through the test seam as a user fills them.
#include "AddVarDialog.h"
#include "CellView.h"
#include "ChartGuideDialog.h"
#include "FormulaListDialog.h"
#include "InputFormulaDialog.h"
#include "MessageService.h"
#include "Range3DSumDialog.h"
#include "Range3DViewDialog.h"
#include "RangeClassSumDialog.h"
#include "RangeEasySumDialog.h"
#include "RangeQueryDialog.h"
#include "RangeSortDialog.h"
#include "RoundBalanceDialog.h"
#include "TCell.h"
#include "TransposeDialog.h"
#include "WorkbookFormulas.h"
#include "WorkbookIO.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

// What the next handler types, and what it saw.
QString g_text;
// These globals pass text into and out of the capture-less dialog handlers. SetUp resets them for
// each test.
int g_index = 0;
QString g_seen;

class FormulaDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Messages::beginScript();
        g_text.clear();
        g_index = 0;
        g_seen.clear();
        // B2:C4 numbers, B5 their total.
        c.SetCellText(2, 2, 0, QStringLiteral("1"));
        c.SetCellText(2, 3, 0, QStringLiteral("2"));
        c.SetCellText(2, 4, 0, QStringLiteral("3"));
        c.SetCellText(3, 2, 0, QStringLiteral("10"));
        c.SetCellText(3, 3, 0, QStringLiteral("20"));
        c.SetCellText(3, 4, 0, QStringLiteral("30"));
        // B5 holds the total 6. Its formula is set without a leading '='.
        c.SetFormula(2, 5, 0, QStringLiteral("Sum(B2:B4)"));
    }
    void TearDown() override { Messages::endScript(); }

    TCell c;
};

TEST_F(FormulaDialogs, InputFormulaChecksBeforeTaking)
{
    Messages::setDialogHandler(QStringLiteral("InputFormulaDialog"), [](QWidget *w) {
        auto *d = static_cast<InputFormulaDialog *>(w);
        // Records what the dialog showed on opening before the handler types the new formula.
        g_seen = d->formula->text();
        d->formula->setText(g_text);
        return int(QDialog::Accepted);
    });
    // Full-width brackets and commas as a Chinese input method types them.
    g_text = QStringLiteral("＝Round（B5／7，2）");
    // Full-width signs are read as their ASCII forms. With B5 = 6, 6/7 = 0.857… rounds to 0.86.
    EXPECT_EQ(c.InputFormula(3, 5), 1);
    EXPECT_EQ(c.GetFormula(3, 5, 0), u"Round(B5/7,2)");
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"0.86");
    // C5 had no formula, so the dialog opened empty.
    EXPECT_TRUE(g_seen.isEmpty());
    g_text = QStringLiteral("=Sum(B2:B4)*2");
    EXPECT_EQ(c.InputFormula(2, 5), 1);
    EXPECT_EQ(g_seen, u"=Sum(B2:B4)");      // the dialog opens on the cell's formula
    // B5 is now 12, and C5 follows: 12/7 = 1.714… shows as 1.71.
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"1.71");

    g_text = QStringLiteral("=Sum(B2:B4");
    // A missing bracket is refused. C5 keeps its formula and one message names 右括号.
    EXPECT_EQ(c.InputFormula(3, 5), 0);
    EXPECT_EQ(c.GetFormula(3, 5, 0), u"Round(B5/7,2)");
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records()[0].text.contains(QStringLiteral("右括号")));

    // The dialog itself does not close on a formula it cannot read, and says where it fails.
    InputFormulaDialog dlg(&c, QStringLiteral("输入公式"), QString(), QStringLiteral("=Foo(1)"),
                           [this](const QString &f) { return c.workbook()->checkFormula(f, 0); });
    dlg.show();
    // accept runs the check passed in the constructor. On failure the dialog stays open and its
    // message names the unknown function.
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.message->text().contains(QStringLiteral("Foo")));
    dlg.insertFunction(0);
    // insertFunction(0) appends to the formula, which is expected to end with Sum(B2:B5).
    EXPECT_TRUE(dlg.formula->text().endsWith(QStringLiteral("Sum(B2:B5)")));
    // Texts in quotes keep their full-width characters.
    dlg.formula->setText(QStringLiteral("=\"（甲，乙）\"&（1）"));
    // formulaText drops the leading '='. It turns full-width signs into ASCII only outside quoted
    // text.
    EXPECT_EQ(dlg.formulaText(), u"\"（甲，乙）\"&(1)");

    // An emptied box takes the formula away.
    g_text.clear();
    // An empty box is accepted and removes C5's formula.
    EXPECT_EQ(c.InputFormula(3, 5), 1);
    EXPECT_TRUE(c.GetFormula(3, 5, 0).isEmpty());
}

TEST_F(FormulaDialogs, BatchAndSeriesFills)
{
    Messages::setDialogHandler(QStringLiteral("InputFormulaDialog"), [](QWidget *w) {
        static_cast<InputFormulaDialog *>(w)->formula->setText(g_text);
        return int(QDialog::Accepted);
    });
    g_text = QStringLiteral("=B2+C2");
    c.SelectRange(4, 2, 4, 4);
    // The formula is written for the top cell and shifted per row, so D4 gets B4+C4 = 3 + 30 = 33.
    EXPECT_EQ(c.BatchFormulaDialog(), 1);
    EXPECT_EQ(c.GetFormula(4, 4, 0), u"B4+C4");
    EXPECT_EQ(c.GetCellText(4, 4, 0), u"33");

    c.SelectRange(2, 5, 3, 5);
    // B5's formula is copied across the row, shifted one column: C5 = Sum(C2:C4) = 60.
    EXPECT_EQ(c.FillFormulaSeries(), 1);
    EXPECT_EQ(c.GetFormula(3, 5, 0), u"Sum(C2:C4)");
    EXPECT_EQ(c.GetCellText(3, 5, 0), u"60");
    c.SelectRange(2, 2, 3, 3);
    // Both refusals record a message, two in all. The first names B2, the first cell of the block.
    EXPECT_EQ(c.FillFormulaSeries(), 0);
    c.SelectRange(2, 5, 2, 5);
    EXPECT_EQ(c.FillFormulaSeries(), 0);
    EXPECT_EQ(Messages::recordTexts().size(), 2);
    EXPECT_TRUE(Messages::recordTexts()[0].contains(QStringLiteral("B2")));
}

TEST_F(FormulaDialogs, FormulaListMovesToTheChosenCell)
{
    ASSERT_TRUE(c.InsertSheet(1, 1));
    // A second formula, on sheet 1 at D7, whose value is a division error.
    c.SetFormula(4, 7, 1, QStringLiteral("1/0"));
    Messages::setDialogHandler(QStringLiteral("FormulaListDialog"), [](QWidget *w) {
        auto *d = static_cast<FormulaListDialog *>(w);
        // Two rows are listed, B5 on sheet 0 and D7 on sheet 1. Column 3 of row 1 shows D7's
        // value.
        g_index = d->table->rowCount();
        g_seen = d->table->item(1, 3)->text();
        // Choosing row 1 and accepting moves the current cell to sheet 1, D7.
        d->table->selectRow(1);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(c.FormulaListDialog(), 1);
    EXPECT_EQ(g_index, 2);
    EXPECT_EQ(g_seen, u"#DIV/0!");
    EXPECT_EQ(c.GetCurSheet(), 1);
    EXPECT_EQ(c.GetCurCol(), 4);
    EXPECT_EQ(c.GetCurRow(), 7);
}

TEST_F(FormulaDialogs, SortTransposeAndRoundBalance)
{
    Messages::setDialogHandler(QStringLiteral("RangeSortDialog"), [](QWidget *w) {
        auto *d = static_cast<RangeSortDialog *>(w);
        d->keys[0]->setCurrentIndex(1);            // C列
        d->orders[0]->setCurrentIndex(1);          // 降序
        return int(QDialog::Accepted);
    });
    // Sorting B2:C4 by C descending gives rows (3,30), (2,20), (1,10).
    c.SelectRange(2, 2, 3, 4);
    EXPECT_EQ(c.RangeSortDialog(), 1);
    EXPECT_EQ(c.GetCellText(2, 2, 0), u"3");
    EXPECT_EQ(c.GetCellText(3, 4, 0), u"10");

    Messages::setDialogHandler(QStringLiteral("TransposeDialog"), [](QWidget *w) {
        static_cast<TransposeDialog *>(w)->target->setText(g_text);
        return int(QDialog::Accepted);
    });
    g_text = QStringLiteral("E2");
    // The sorted 3×2 block moves into E2:G3 as 2×3: E2:G2 holds 3,2,1 and E3:G3 holds 30,20,10. F3
    // is 20 and the source is emptied.
    EXPECT_EQ(c.TransposeDialog(), 1);
    EXPECT_EQ(c.GetCellText(6, 3, 0), u"20");
    EXPECT_TRUE(c.GetCellText(2, 2, 0).isEmpty());
    g_text = QStringLiteral("第二格");
    c.SelectRange(5, 2, 7, 3);
    // A target that is not a cell address is refused, and the message quotes it.
    EXPECT_EQ(c.TransposeDialog(), 0);
    EXPECT_TRUE(Messages::recordTexts().last().contains(QStringLiteral("第二格")));

    Messages::setDialogHandler(QStringLiteral("RoundBalanceDialog"), [](QWidget *w) {
        auto *d = static_cast<RoundBalanceDialog *>(w);
        d->unit->setCurrentText(QStringLiteral("10"));
        d->decimals->setValue(0);
        return int(QDialog::Accepted);
    });
    // The selection is E2:G3, so the values are divided by unit 10 and rounded to whole numbers.
    EXPECT_EQ(c.RoundBalanceDialog(), 1);
    EXPECT_EQ(c.GetCellDisplayText(5, 2, 0), u"1");     // 0.3 + 0.2 + 0.1 rounds to 1: the largest takes it
    EXPECT_EQ(c.GetCellDisplayText(6, 3, 0), u"2");
    EXPECT_TRUE(Messages::recordTexts().last().contains(QStringLiteral("6")));
}

TEST_F(FormulaDialogs, QueriesFindAndMove)
{
    ASSERT_TRUE(c.InsertSheet(1, 1));
    ASSERT_TRUE(c.SetCurSheet(0));
    c.SetCellText(3, 3, 1, QStringLiteral("25"));
    c.SetCellText(9, 9, 1, QStringLiteral("99"));
    Messages::setDialogHandler(QStringLiteral("RangeQueryDialog"), [](QWidget *w) {
        auto *d = static_cast<RangeQueryDialog *>(w);
        // Greater than 15 over B2:C4 finds C3 = 20 and C4 = 30.
        d->op->setCurrentIndex(QueryCondition::Greater);
        d->text->setText(QStringLiteral("15"));
        d->find();
        g_index = d->results->count();
        g_seen = d->count->text();
        // Choosing the last result and accepting moves to C4, row 4.
        d->results->setCurrentRow(d->results->count() - 1);
        return int(QDialog::Accepted);
    });
    c.SelectRange(2, 2, 3, 4);
    EXPECT_EQ(c.RangeQueryDialog(), 1);
    EXPECT_EQ(g_index, 2);                 // 20 and 30 on this sheet
    EXPECT_EQ(c.GetCurRow(), 4);
    c.SelectRange(2, 2, 3, 4);
    // The same block is searched on both sheets, which adds sheet 1's C3 = 25. The last result
    // moves the current cell to sheet 1.
    EXPECT_EQ(c.Range3DQueryDialog(), 1);
    EXPECT_EQ(g_index, 3);                 // and 25 on the next
    EXPECT_EQ(c.GetCurSheet(), 1);
    // Whole sheets are searched, so sheet 1's I9 = 99 outside the block counts too, four results
    // in all. The count label is expected to contain 4.
    EXPECT_EQ(c.Sheet3DQueryDialog(), 1);
    EXPECT_EQ(g_index, 4);                 // and 99 outside the block
    EXPECT_TRUE(g_seen.contains(QStringLiteral("4")));
    EXPECT_EQ(c.GetCurCol(), 9);
}

TEST_F(FormulaDialogs, SummariesWriteWhereTheyAreAsked)
{
    Messages::setDialogHandler(QStringLiteral("RangeEasySumDialog"), [](QWidget *w) {
        auto *d = static_cast<RangeEasySumDialog *>(w);
        g_seen = d->summary->text();
        d->writeSum->setChecked(true);
        d->target->setText(g_text);
        return int(QDialog::Accepted);
    });
    c.SelectRange(2, 2, 3, 4);
    g_text = QStringLiteral("D6");
    EXPECT_EQ(c.RangeEasySumDialog(), 1);
    // The summary includes the total of B2:C4: 1+2+3+10+20+30 = 66.
    EXPECT_TRUE(g_seen.contains(QStringLiteral("合计: 66"))) << g_seen.toStdString();
    EXPECT_EQ(c.GetFormula(4, 6, 0), u"Sum(B2:C4)");
    g_text = QStringLiteral("C3");
    // A target inside the summed block is refused.
    EXPECT_EQ(c.RangeEasySumDialog(), 0);   // inside the block

    c.SetCellText(5, 2, 0, QStringLiteral("类"));
    c.SetCellText(5, 3, 0, QStringLiteral("甲"));
    c.SetCellText(5, 4, 0, QStringLiteral("甲"));
    Messages::setDialogHandler(QStringLiteral("RangeClassSumDialog"), [](QWidget *w) {
        auto *d = static_cast<RangeClassSumDialog *>(w);
        // Index 3 counts the block's columns from B, so E holds the keys. Without a heading row, 类
        // is grouped as a key like 甲.
        d->keyColumn->setCurrentIndex(3);       // E
        d->headingRow->setChecked(false);
        d->target->setText(QStringLiteral("B10"));
        return int(QDialog::Accepted);
    });
    c.SelectRange(2, 2, 5, 4);
    EXPECT_EQ(c.RangeClassSumDialog(), 1);
    EXPECT_EQ(c.GetCellText(2, 11, 0), u"类");
    EXPECT_EQ(c.GetCellText(2, 12, 0), u"甲");
    // The 甲 rows are 3 and 4, so their C sum is 20 + 30 = 50.
    EXPECT_EQ(c.GetCellDisplayText(3, 12, 0), u"50");       // C3 + C4
    EXPECT_EQ(c.GetCellText(2, 13, 0), u"合计");
}

TEST_F(FormulaDialogs, AcrossSheetsAndChart)
{
    // Three sheets now exist. B2 is 1 on sheet 0, 5 on sheet 1 and 7 on sheet 2.
    ASSERT_TRUE(c.InsertSheet(1, 2));
    ASSERT_TRUE(c.SetCurSheet(0));
    c.SetCellText(2, 2, 1, QStringLiteral("5"));
    c.SetCellText(2, 2, 2, QStringLiteral("7"));
    Messages::setDialogHandler(QStringLiteral("Range3DSumDialog"), [](QWidget *w) {
        auto *d = static_cast<Range3DSumDialog *>(w);
        d->sheets->item(0)->setCheckState(Qt::Checked);
        d->target->setCurrentIndex(2);
        return int(QDialog::Accepted);
    });
    c.SelectRange(2, 2, 2, 2);
    EXPECT_EQ(c.Range3DSumDialog(), 1);
    // Ticking list item 0 and choosing target index 2 writes a sum formula into sheet 2's B2. It
    // replaces the 7: 1 + 5 = 6.
    EXPECT_EQ(c.GetFormula(2, 2, 2), u"Sheet1!B2+Sheet2!B2");
    EXPECT_EQ(c.GetCellText(2, 2, 2), u"6");

    Messages::setDialogHandler(QStringLiteral("Range3DViewDialog"), [](QWidget *w) {
        auto *d = static_cast<Range3DViewDialog *>(w);
        g_index = d->table->rowCount() * 10 + d->table->columnCount();
        g_seen = d->table->item(2, 0)->text();
        return int(QDialog::Rejected);
    });
    c.SelectRange(2, 2, 3, 2);
    c.Range3DViewDialog();
    // rowCount×10 + columnCount: three rows, one per sheet, and two columns for B2:C2. Row 2,
    // column 0 reads sheet 2's B2, the 6 written above.
    EXPECT_EQ(g_index, 32);
    EXPECT_EQ(g_seen, u"6");

    Messages::setDialogHandler(QStringLiteral("ChartGuideDialog"), [](QWidget *w) {
        auto *d = static_cast<ChartGuideDialog *>(w);
        d->labels->setChecked(false);
        d->title->setText(QStringLiteral("工程量"));
        return int(QDialog::Accepted);
    });
    c.SetCurSheet(0);
    c.SelectRange(2, 2, 3, 4);
    EXPECT_EQ(c.ChartGuide(), 1);
    EXPECT_EQ(c.GetFloatImageCount(0), 1);
    // The first chart is named 图表1. A second run adds a second picture rather than replacing the
    // first.
    EXPECT_EQ(c.GetFirstFloatImage(0), u"图表1");
    const QImage chart = QImage::fromData(c.workbook()->image(0));
    EXPECT_EQ(chart.size(), QSize(480, 320));
    EXPECT_EQ(c.ChartGuide(), 1);
    EXPECT_EQ(c.GetFloatImageCount(0), 2);

    const ChartData data = chartData(*c.workbook(), 0, {2, 2, 3, 4}, true, false);
    // Categories are the block's rows 2 to 4. Series 1 holds column C's values.
    EXPECT_EQ(data.categories, (QStringList{QStringLiteral("第2行"), QStringLiteral("第3行"), QStringLiteral("第4行")}));
    ASSERT_EQ(data.series.size(), 2);
    EXPECT_EQ(data.series[1].values, (QVector<double>{10, 20, 30}));
    const ChartData rows = chartData(*c.workbook(), 0, {2, 2, 3, 4}, false, true);
    EXPECT_EQ(rows.categories, QStringList{QStringLiteral("10")});
    EXPECT_EQ(rows.series.size(), 2);
    // Each chart type must render a non-null image from the same data.
    for (int type : {ColumnChart, LineChart, PieChart})
        EXPECT_FALSE(renderChart(data, ChartType(type), QStringLiteral("t"), QSize(200, 100)).isNull());
}

// A chart made by the wizard over B2:C4 (one series per column, no names), and what it shows.
struct ChartFollowsBlock : FormulaDialogs {
    void SetUp() override
    {
        FormulaDialogs::SetUp();
        Messages::setDialogHandler(QStringLiteral("ChartGuideDialog"), [](QWidget *w) {
            auto *d = static_cast<ChartGuideDialog *>(w);
            d->labels->setChecked(false);
            d->title->setText(QStringLiteral("工程量"));
            return int(QDialog::Accepted);
        });
        c.SelectRange(2, 2, 3, 4);
        ASSERT_EQ(c.ChartGuide(), 1);
    }
    // The chart is the first floating picture on sheet 0. Its image field indexes the workbook's
    // image store.
    const FloatImage &picture(const TCell &cell) const { return cell.workbook()->sheet(0).floatImages.first(); }
    QImage shown(const TCell &cell) const { return QImage::fromData(cell.workbook()->image(picture(cell).image)); }
    // QVector::value returns an empty vector for an index past the end, so a removed series reads
    // as empty.
    QVector<double> series(const TCell &cell, int i) const { return picture(cell).chart->drawn.series.value(i).values; }
};

TEST_F(ChartFollowsBlock, ValuesTypedOrComputedAreDrawnAgain)
{
    ASSERT_TRUE(picture(c).chart);
    EXPECT_EQ(picture(c).chart->block, u"$B$2:$C$4");
    EXPECT_EQ(series(c, 1), (QVector<double>{10, 20, 30}));
    const QImage before = shown(c);
    // The store's size is kept so later checks can tell that a redraw replaced the picture rather
    // than adding one.
    const qsizetype images = c.workbook()->data().images.size();

    // Typed over by keys, as a user does.
    c.resize(700, 400);
    // The widget must be shown and exposed before key clicks reach the view.
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    c.MoveToCell(3, 3);
    QTest::keyClicks(c.view(), QStringLiteral("140"));
    QTest::keyClick(c.view(), Qt::Key_Return);
    ASSERT_EQ(c.GetCellText(3, 3, 0), u"140");
    EXPECT_EQ(series(c, 1), (QVector<double>{10, 140, 30}));
    EXPECT_NE(shown(c), before);
    EXPECT_EQ(shown(c).size(), before.size());
    EXPECT_EQ(c.workbook()->data().images.size(), images) << "the picture is replaced, not added";

    // A formula in the block computed again.
    c.SetFormula(3, 4, 0, QStringLiteral("B2*100"));
    // C4 now reads B2×100. Typing 7 into B2 recomputes it to 700, and both series are redrawn.
    c.SetCellText(2, 2, 0, QStringLiteral("7"));
    EXPECT_EQ(series(c, 0), (QVector<double>{7, 2, 3}));
    EXPECT_EQ(series(c, 1), (QVector<double>{10, 140, 700}));

    // Undo brings back the values and the picture drawn from them.
    c.Undo();
    // The two Undos take back B2's 7 and C4's formula, so C4 is again 30. The picture is redrawn
    // without growing the store.
    c.Undo();
    EXPECT_EQ(series(c, 1), (QVector<double>{10, 140, 30}));
    EXPECT_EQ(c.workbook()->data().images.size(), images);
}

TEST_F(ChartFollowsBlock, TheBlockIsKeptInTheBytesAndDrawnAgainOnOpening)
{
    QByteArray bytes;
    ASSERT_GT(c.SaveToBuffer(bytes), 0);
    TCell reopened;
    ASSERT_TRUE(reopened.LoadFromBuffer(bytes));
    EXPECT_EQ(reopened.workbook()->data(), c.workbook()->data());
    // Loading gives data equal to what was saved and is not a modification.
    EXPECT_EQ(reopened.IsModified(), 0);

    // Bytes whose picture is older than their values (written by a program that did not draw
    // again): opened, the chart shows the values.
    WorkbookData stale = c.workbook()->data();
    Workbook model;
    model.replaceData(stale);
    // modifyCell changes the text without redrawing, so the stored series still reads 20 at C3.
    model.modifyCell(3, 3, 0, [](Cell &cell) { cell.text = QStringLiteral("140"); });
    ASSERT_EQ(model.data().sheets[0].floatImages.first().chart->drawn.series[1].values[1], 20);
    // Loading these bytes redraws the chart from the values, giving 140.
    ASSERT_TRUE(reopened.LoadFromBuffer(saveWorkbook(model.data())));
    EXPECT_EQ(series(reopened, 1), (QVector<double>{10, 140, 30}));
    EXPECT_NE(shown(reopened), shown(c));
}

TEST_F(ChartFollowsBlock, TheBlockMovesWithRowsAndColumnsAndAGoneBlockIsShownAsGone)
{
    // Two rows inserted at row 1 and one column at column 1 move B2:C4 to C4:D6. The series values
    // are unchanged.
    ASSERT_TRUE(c.InsertRows(1, 2, 0));
    ASSERT_TRUE(c.InsertCols(1, 1, 0));
    EXPECT_EQ(picture(c).chart->block, u"$C$4:$D$6");
    EXPECT_EQ(series(c, 1), (QVector<double>{10, 20, 30}));
    c.SetCellText(4, 5, 0, QStringLiteral("25"));
    EXPECT_EQ(series(c, 1), (QVector<double>{10, 25, 30}));
    // A formula over the block's first column shows #REF! once both columns are gone.
    c.SetFormula(1, 1, 0, QStringLiteral("Sum(C4:C6)"));

    // One of its columns removed: one series less. Both removed: the block is gone, as the
    // formulas over it say with #REF!, and the picture says so too.
    ASSERT_TRUE(c.RemoveCols(4, 1, 0));
    EXPECT_EQ(picture(c).chart->block, u"$C$4:$C$6");
    EXPECT_EQ(picture(c).chart->drawn.series.size(), 1);
    const QImage oneSeries = shown(c);
    // Removing column C takes the whole block. The picture stays, with no series and blockGone
    // set, and is drawn differently.
    ASSERT_TRUE(c.RemoveCols(3, 1, 0));
    ASSERT_EQ(c.GetCellText(1, 1, 0), u"#REF!");
    ASSERT_EQ(c.GetFloatImageCount(0), 1);
    EXPECT_EQ(picture(c).chart->block, u"#REF!");
    EXPECT_TRUE(picture(c).chart->drawn.blockGone);
    EXPECT_TRUE(picture(c).chart->drawn.series.isEmpty());
    EXPECT_NE(shown(c), oneSeries);

    // The gone block survives saving; undoing the removal brings the chart back.
    QByteArray bytes;
    c.SaveToBuffer(bytes);
    TCell reopened;
    ASSERT_TRUE(reopened.LoadFromBuffer(bytes));
    EXPECT_TRUE(picture(reopened).chart->drawn.blockGone);
    // Undoing the last removal restores C4:C6, the series 1,2,3 and the picture of one series.
    c.Undo();
    EXPECT_EQ(picture(c).chart->block, u"$C$4:$C$6");
    EXPECT_EQ(series(c, 0), (QVector<double>{1, 2, 3}));
    EXPECT_EQ(shown(c), oneSeries);
}

// QUARROW_SHOT_DIR: the chart's pictures to look at, as drawn, after a change and once gone.
TEST_F(ChartFollowsBlock, Screenshot)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    // The pictures are written only when the variable names a directory. Otherwise the test is
    // skipped.
    if (dir.isEmpty())
        GTEST_SKIP();
    shown(c).save(dir + QStringLiteral("/chart-drawn.png"));
    c.SetCellText(3, 3, 0, QStringLiteral("140"));
    shown(c).save(dir + QStringLiteral("/chart-changed.png"));
    // Removing columns B and C takes the whole block, so the last picture shows it gone.
    c.RemoveCols(2, 2, 0);
    shown(c).save(dir + QStringLiteral("/chart-gone.png"));
}

TEST_F(FormulaDialogs, DisplayAndColourFormulaDialogs)
{
    Messages::setDialogHandler(QStringLiteral("InputFormulaDialog"), [](QWidget *w) {
        auto *d = static_cast<InputFormulaDialog *>(w);
        g_seen = d->windowTitle() + u'|' + d->formula->text();
        d->formula->setText(g_text);
        return int(QDialog::Accepted);
    });
    c.SelectRange(3, 2, 3, 4);
    g_text = QStringLiteral("=CurCell()*2&\"件\"");
    EXPECT_EQ(c.ShowFormulaDialog(), 1);
    // The title is recorded with the formula shown on opening, which is empty for a cell without
    // one.
    EXPECT_EQ(g_seen, u"定义单元显示公式|");
    const Workbook &book = *c.workbook();
    // The display rule covers C2:C4. At C4, CurCell() is 30, so the cell shows 30×2 followed by 件,
    // that is 60件.
    EXPECT_EQ(book.formulas().ruleLook(book.sheet(0), 3, 4).text, u"60件");
    c.SelectRange(3, 3, 3, 3);
    g_text = QStringLiteral("=RGB(0,0,255)");
    EXPECT_EQ(c.ColorFormulaDialog(), 1);
    EXPECT_TRUE(g_seen.startsWith(u"定义单元颜色公式|"));
    EXPECT_EQ(book.formulas().ruleLook(book.sheet(0), 3, 3).color, qRgb(0, 0, 255));
    // The colour rule was set on C3 alone, so C2 has no colour.
    EXPECT_FALSE(book.formulas().ruleLook(book.sheet(0), 3, 2).hasColor);
    // Reopened on a cell of the block, the dialog shows the formula as it reads there.
    EXPECT_EQ(c.ShowFormulaDialog(), 1);
    // Opened again on C3, the dialog shows the display formula C3 shares with the block.
    EXPECT_EQ(g_seen, u"定义单元显示公式|=CurCell()*2&\"件\"");
    g_text.clear();                                         // emptied: the cell shows itself
    c.SelectRange(3, 4, 3, 4);
    EXPECT_EQ(c.ShowFormulaDialog(), 1);
    // Emptying the formula on C4 removes the rule there only. C2 keeps its text.
    EXPECT_FALSE(book.formulas().ruleLook(book.sheet(0), 3, 4).hasText);
    EXPECT_TRUE(book.formulas().ruleLook(book.sheet(0), 3, 2).hasText);
    g_text = QStringLiteral("=Nosuch()");
    // An unknown function is refused, and the message names it.
    EXPECT_EQ(c.ColorFormulaDialog(), 0);
    EXPECT_TRUE(Messages::recordTexts().last().contains(QStringLiteral("Nosuch")));
}

TEST_F(FormulaDialogs, AddVarNamesTheCells)
{
    Messages::setDialogHandler(QStringLiteral("AddVarDialog"), [](QWidget *w) {
        static_cast<AddVarDialog *>(w)->name->setText(g_text);
        return int(QDialog::Accepted);
    });
    c.SelectRange(2, 2, 2, 2);
    g_text = QStringLiteral("工程名称");
    EXPECT_EQ(c.AddVarDialog(), 1);
    EXPECT_EQ(c.GetCellName(2, 2, 0), u"工程名称");
    // Besides the name, the cell gets the note 变量格.
    EXPECT_EQ(c.GetCellNote(2, 2, 0), u"变量格");
    // The same name elsewhere moves only when the user agrees.
    c.SelectRange(3, 3, 3, 3);
    Messages::pushAnswer(Messages::No);
    // The name already belongs to B2. Answering No leaves it there and returns 0, and Yes moves it
    // to C3.
    EXPECT_EQ(c.AddVarDialog(), 0);
    EXPECT_EQ(c.GetCellName(2, 2, 0), u"工程名称");
    Messages::pushAnswer(Messages::Yes);
    EXPECT_EQ(c.AddVarDialog(), 1);
    EXPECT_EQ(c.GetCellName(3, 3, 0), u"工程名称");
    g_text = QStringLiteral("  ");
    // A name of spaces only is refused.
    EXPECT_EQ(c.AddVarDialog(), 0);
}

} // namespace
