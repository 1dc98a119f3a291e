// The designer's formula and data commands: the sum, sort and sheet-reference buttons step by
// step, the audit and recalculation, and the menu items reaching their dialogs.
#include "CellDesigner.h"
#include "CellUtils.h"
#include "MessageService.h"
#include "TCell.h"

#include <QAction>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Counts every dialog routed to countDialog; SetUp resets it, and a test that checks it more than
// once resets it again before each check.
int g_dialogs = 0;

// Stands in for a dialog's event loop: it records that the dialog was reached and returns 0, which
// the tests take as the user cancelling, so nothing after the dialog changes the sheet.
int countDialog(QWidget *)
{
    ++g_dialogs;
    return 0;   // cancelled
}

class DesignerFormula : public ::testing::Test
{
protected:
    // Each test scripts the message service from a clean state. The grid it works on is the one
    // owned by the designer frame, not a separate TCell.
    void SetUp() override
    {
        Messages::beginScript();
        g_dialogs = 0;
        cell = frm.Cell1();
    }
    void TearDown() override { Messages::endScript(); }

    // Reads the formulas of the block row by row, left to right, on the current sheet. This is the
    // order in which the expected lists in the tests are written.
    QStringList formulas(int col1, int row1, int col2, int row2)
    {
        QStringList out;
        for (int r = row1; r <= row2; ++r)
            for (int c = col1; c <= col2; ++c)
                out << cell->GetFormula(c, r, cell->GetCurSheet());
        return out;
    }
    // Buttons are found by object name and clicked as a user would click them, so each test goes
    // through the same slot as the toolbar.
    void click(const char *button) { frm.findChild<QToolButton *>(QLatin1String(button))->click(); }

    TCellDesignerFrm frm;
    TCell *cell = nullptr;
};

TEST_F(DesignerFormula, SumButtonsWriteTotalsBesideAndBelowTheBlock)
{
    struct Case {
        const char *button;
        int col1, row1, col2, row2;
        QStringList expected;       // formulas of the block, row by row
    };
    // The total lands in the block's last column (row sums), last row (column sums) or both. The
    // cells before it keep no formula, and the row or column holding the totals is left out of
    // every range.
    const Case cases[] = {
        // Row sums over two columns: each row's second cell sums the first one alone.
        {"ToolButton18", 2, 2, 3, 4,
         {QString(), QStringLiteral("Sum(B2:B2)"), QString(), QStringLiteral("Sum(B3:B3)"), QString(),
          QStringLiteral("Sum(B4:B4)")}},
        // Column sums over B2:D6: row 6 sums rows 2 to 5 of its column.
        {"ToolButton19", 2, 2, 4, 6,
         {QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
          QString(), QString(), QString(), QStringLiteral("Sum(B2:B5)"), QStringLiteral("Sum(C2:C5)"),
          QStringLiteral("Sum(D2:D5)")}},
        // Both ways over 3 x 3: the corner keeps the total of the top-left 2 x 2 block.
        {"ToolButton20", 2, 2, 4, 4,
         {QString(), QString(), QStringLiteral("Sum(B2:C2)"), QString(), QString(), QStringLiteral("Sum(B3:C3)"),
          QStringLiteral("Sum(B2:B3)"), QStringLiteral("Sum(C2:C3)"), QStringLiteral("Sum(B2:C3)")}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.button);
        cell->ResetContent();
        cell->SelectRange(k.col1, k.row1, k.col2, k.row2);
        click(k.button);
        EXPECT_EQ(formulas(k.col1, k.row1, k.col2, k.row2), k.expected);
    }
    EXPECT_TRUE(Messages::records().isEmpty());

    // The totals compute.
    cell->ResetContent();
    // Fills B2:C3 with r*10+c: 22, 23 in row 2 and 32, 33 in row 3.
    for (int r = 2; r <= 3; ++r)
        for (int c = 2; c <= 3; ++c)
            cell->SetCellText(c, r, 0, QString::number(r * 10 + c));
    cell->SelectRange(2, 2, 4, 4);
    click("ToolButton20");
    // Row 2 total in D2: 22+23 = 45. Column B total in B4: 22+32 = 54. The corner D4 sums the
    // whole inner block: 22+23+32+33 = 110.
    EXPECT_EQ(cell->GetCellText(4, 2, 0), u"45");
    EXPECT_EQ(cell->GetCellText(2, 4, 0), u"54");
    EXPECT_EQ(cell->GetCellText(4, 4, 0), u"110");

    // A block of one column (row sums), one row (column sums) or either (both) is refused.
    struct Refusal {
        const char *button;
        int col1, row1, col2, row2;
    };
    // Each refused shape has a single row or column left after the total line is taken away. For
    // the both-ways button, either thin shape is refused.
    const Refusal refusals[] = {{"ToolButton18", 6, 2, 6, 5}, {"ToolButton19", 6, 2, 8, 2},
                                {"ToolButton20", 6, 2, 6, 5}, {"ToolButton20", 6, 2, 8, 2}};
    for (const Refusal &r : refusals) {
        Messages::clearRecords();
        cell->SelectRange(r.col1, r.row1, r.col2, r.row2);
        click(r.button);
        ASSERT_EQ(Messages::records().size(), 1) << r.button;
        EXPECT_EQ(Messages::records()[0].text, u"请选择一个矩形区域！");
        // A refusal writes no formula anywhere in F2:H5, the area all four refused selections fall
        // in.
        EXPECT_TRUE(formulas(6, 2, 8, 5).join(QString()).isEmpty());
    }
}

TEST_F(DesignerFormula, SortButtonsByTheShapeOfTheSelection)
{
    Messages::setDialogHandler(QStringLiteral("RangeSortDialog"), countDialog);
    // B2:D2 start as 3, 1, 2, so an ascending sort gives 1, 2, 3 and a descending one would change
    // the order again.
    cell->SetCellText(2, 2, 0, QStringLiteral("3"));
    cell->SetCellText(3, 2, 0, QStringLiteral("1"));
    cell->SetCellText(4, 2, 0, QStringLiteral("2"));
    cell->SelectRange(2, 2, 2, 2);
    click("ToolButton24");                 // a single cell: nothing
    EXPECT_EQ(cell->GetCellText(2, 2, 0), u"3");
    cell->SelectRange(2, 2, 4, 2);
    click("ToolButton22");                 // one row, ascending
    EXPECT_EQ(cell->GetCellText(2, 2, 0), u"1");
    EXPECT_EQ(cell->GetCellText(4, 2, 0), u"3");
    // After the row sort B2 holds 1. With B3 = 9, the descending column sort moves 9 to the top.
    cell->SetCellText(2, 3, 0, QStringLiteral("9"));
    cell->SelectRange(2, 2, 2, 3);
    click("ToolButton24");                 // one column, descending
    EXPECT_EQ(cell->GetCellText(2, 2, 0), u"9");
    EXPECT_EQ(g_dialogs, 0);
    cell->SelectRange(2, 2, 3, 3);
    // Only a block with more than one row and more than one column asks which way to sort. The
    // handler cancels it, so the test checks only that the dialog was opened.
    click("ToolButton22");                 // 2 x 2: the sort dialog
    EXPECT_EQ(g_dialogs, 1);
    EXPECT_TRUE(Messages::records().isEmpty());
}

TEST_F(DesignerFormula, SheetButtonsLinkTheSameCellOfTheNeighbours)
{
    // Three sheets (0 to 2). Sheet 1 has a neighbour on each side, and sheets 0 and 2 are the
    // edges tested at the end.
    ASSERT_TRUE(cell->InsertSheet(1, 2));
    cell->SetCellText(2, 2, 0, QStringLiteral("上期结余"));
    cell->SetCellText(3, 3, 0, QStringLiteral("100"));
    cell->SetCellText(3, 3, 2, QStringLiteral("300"));
    cell->SetCurSheet(1);
    cell->SelectRange(2, 2, 3, 3);
    click("ToolButton59");
    // The link is a relative formula: the same cell, one sheet back. The text in B2 and the number
    // in C3 both come through.
    EXPECT_EQ(cell->GetFormula(3, 3, 1), u"OffsetCell(CurCell(), 0, 0, -1)");
    EXPECT_EQ(cell->GetCellText(2, 2, 1), u"上期结余");
    EXPECT_EQ(cell->GetCellText(3, 3, 1), u"100");
    EXPECT_TRUE(cell->GetCellText(3, 2, 1).isEmpty());     // an empty cell stays empty
    // The link is live: changing the cell on sheet 0 shows at once on sheet 1.
    cell->SetCellText(3, 3, 0, QStringLiteral("120"));
    EXPECT_EQ(cell->GetCellText(3, 3, 1), u"120");
    cell->SelectRange(3, 3, 3, 3);
    click("ToolButton60");
    EXPECT_EQ(cell->GetCellText(3, 3, 1), u"300");
    // Past the first or the last sheet there is no cell.
    cell->SetCurSheet(0);
    cell->SelectRange(4, 4, 4, 4);
    click("ToolButton59");
    EXPECT_EQ(cell->GetCellText(4, 4, 0), u"#REF!");
    cell->SetCurSheet(2);
    cell->SelectRange(4, 4, 4, 4);
    click("ToolButton60");
    EXPECT_EQ(cell->GetCellText(4, 4, 2), u"#REF!");
}

TEST_F(DesignerFormula, AuditListsErrorsAndRecalculationSaysDone)
{
    frm.command(QStringLiteral("FormulaAuditing"))->trigger();
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records()[0].text, u"审核全表正确！");

    // Three kinds of error: B2 divides by zero, C3 refers to itself, and D4 takes the error over
    // from B2. Each is reported under its sheet and A1-style address.
    cell->SetFormula(2, 2, 0, QStringLiteral("1/0"));
    cell->SetFormula(3, 3, 0, QStringLiteral("C3+1"));
    cell->SetFormula(4, 4, 0, QStringLiteral("B2*2"));
    Messages::clearRecords();
    frm.command(QStringLiteral("FormulaAuditing"))->trigger();
    ASSERT_EQ(Messages::records().size(), 1);
    const QString report = Messages::records()[0].text;
    EXPECT_FALSE(report.contains(QStringLiteral("审核全表正确")));
    EXPECT_TRUE(report.contains(QStringLiteral("Sheet1!B2：#DIV/0!"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Sheet1!C3：#CYCLE!"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Sheet1!D4：#DIV/0!"))) << report.toStdString();

    Messages::clearRecords();
    frm.command(QStringLiteral("FormulaCalculateAll"))->trigger();
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records()[0].text, u"表格中的全部公式计算完毕。");
}

TEST_F(DesignerFormula, MenuItemsReachTheirDialogs)
{
    struct Item {
        const char *item;
        const char *dialog;
    };
    const Item items[] = {
        {"mnuFormulaInput", "InputFormulaDialog"}, {"B2", "InputFormulaDialog"}, {"L5", "FormulaListDialog"},
        {"R5", "TransposeDialog"}, {"B3", "RoundBalanceDialog"}, {"S5", "RangeSortDialog"},
        {"Q1", "RangeQueryDialog"}, {"T2", "RangeEasySumDialog"}, {"Y2", "RangeClassSumDialog"},
        {"R6", "Range3DSumDialog"}, {"V2", "Range3DViewDialog"}, {"Q2", "RangeQueryDialog"},
        {"Q3", "RangeQueryDialog"}, {"C5", "ChartGuideDialog"}, {"N35", "AddVarDialog"},
    };
    // Variable-cell mode is turned on before the loop starts, so every item is triggered with it
    // on.
    frm.SetVarCellMode(true);
    cell->SetCellText(2, 2, 0, QStringLiteral("1"));
    cell->SelectRange(2, 2, 3, 3);
    // For each item, only that item's dialog is routed to countDialog, and the counter is reset
    // first. A count of 1 shows this item opened this dialog.
    for (const Item &i : items) {
        g_dialogs = 0;
        Messages::setDialogHandler(QLatin1String(i.dialog), countDialog);
        frm.findChild<QAction *>(QLatin1String(i.item))->trigger();
        EXPECT_EQ(g_dialogs, 1) << i.item;
    }
    EXPECT_TRUE(Messages::records().isEmpty());
    EXPECT_EQ(frm.command(QStringLiteral("FormulaList"))->property("category").toString(), u"Formula");
    EXPECT_EQ(frm.command(QStringLiteral("DataSumCol"))->property("category").toString(), u"Data");
    EXPECT_EQ(frm.command(QStringLiteral("BarDesc"))->property("category").toString(), u"Bar");
    // The toolbar's formula and chart buttons are the same commands.
    g_dialogs = 0;
    // The toolbar buttons are checked against the dialogs the loop left registered, and each opens
    // exactly one of them.
    click("ToolButton21");
    click("ToolButton26");
    EXPECT_EQ(g_dialogs, 2);
}

TEST_F(DesignerFormula, FormulasSurviveTheSheetTextOfASavedDesign)
{
    // The user writes totals in the designer and saves; the table's sheet text carries them.
    Messages::setDialogHandler(QStringLiteral("CellDesignerFrm"), [](QWidget *w) {
        auto *d = static_cast<TCellDesignerFrm *>(w);
        TCell *c = d->Cell1();
        c->InsertSheet(1, 1);
        c->SetCurSheet(0);
        c->SetCellText(2, 2, 0, QStringLiteral("7"));
        c->SetCellText(3, 2, 0, QStringLiteral("8"));
        c->SelectRange(2, 2, 4, 2);
        d->findChild<QToolButton *>(QStringLiteral("ToolButton18"))->click();
        c->SetCurSheet(1);
        c->SelectRange(4, 2, 4, 2);
        d->findChild<QToolButton *>(QStringLiteral("ToolButton59"))->click();
        d->FileSave();
        d->FileBack();
        return d->result();
    });
    QByteArray data;
    // The queued Yes answers the prompt to keep changes on close, so the edited sheets reach
    // `data`.
    Messages::pushAnswer(Messages::Yes);    // keep the changes when closing
    ASSERT_TRUE(DesignFolio(nullptr, QStringLiteral("汇总表"), data, 0, 0));
    TCell back;
    ASSERT_TRUE(LoadSheetText(&back, data, 0));
    // D2 = 7+8 = 15 on both sheets. Changing B2 to 10 in the loaded copy gives 10+8 = 18 on sheet
    // 1 through the cross-sheet link.
    EXPECT_EQ(back.GetFormula(4, 2, 0), u"Sum(B2:C2)");
    EXPECT_EQ(back.GetCellText(4, 2, 0), u"15");
    EXPECT_EQ(back.GetCellText(4, 2, 1), u"15");
    back.SetCellText(2, 2, 0, QStringLiteral("10"));
    EXPECT_EQ(back.GetCellText(4, 2, 1), u"18");
}

} // namespace
