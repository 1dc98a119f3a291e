// The designer's commands on rows, columns and layout: inserting, appending and deleting lines
// with what stands on them, counted inserts, merges, freezing, hiding and cell pictures.
#include "CellDesigner.h"
#include "CellUtils.h"
#include "InsertColRow.h"
#include "LineSizeFrm.h"
#include "MessageService.h"
#include "NumberEdit.h"
#include "SealTestData.h"
#include "TCell.h"
#include "support/DesignerHarness.h"
#include "support/SheetFixtures.h"

#include <QAction>
#include <QInputDialog>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

// Adds nothing to DesignerTest; it only gives the row, column and layout tests their own group.
class DesignerRows : public DesignerTest
{
};

// A 20-row, 8-column sheet (counts with the headers) with texts in column A naming their row,
// and on row 6: a defined name, a merge B6:C7, a floating picture, a row group 6..7 and a height.
void shapedSheet(TCell *cell)
{
    // The counts include the header row and column, so data rows run from 1 to 19 and data columns
    // from 1 to 7. That is why the loop below stops before 20.
    cell->SetRows(20, 0);
    cell->SetCols(8, 0);
    for (int row = 1; row < 20; ++row)
        cell->SetCellText(1, row, 0, QStringLiteral("r%1").arg(row));
    // Column 8 - 1 = 7 (G) is the last data column. CountCase::textCol follows "last" on row 2 to
    // see whether a column insert pushed it right.
    cell->SetCellText(8 - 1, 2, 0, QStringLiteral("last"));
    // The name is anchored at B6, and shapeOf reads its row back. A command that moves row 6 must
    // move the name with it.
    cell->DefineName(QStringLiteral("工程名称"), 2, 6, 0);
    // The arguments are col1, row1, col2, row2, giving B6:C7. The toolbar test expects the merge
    // to start at nameRow and to stay two rows tall after any command.
    cell->MergeCells(2, 6, 3, 7);
    cell->AddFloatImage(4, 6, 0, QStringLiteral("图"), cell->AddImageFromBuffer(SealTestData::pngBytes(Qt::red, 4)));
    // The group is placed straight into the sheet data, not through a command, so it is part of
    // the starting state rather than an undo step. It spans rows 6 to 7, matching the merge.
    cell->workbook()->modifySheet(0, [](Sheet &s) { s.rowGroups = {OutlineGroup{6, 7, 1, false}}; });
    // Row 6 gets a height of 33. The toolbar test reads it back at nameRow to see that the height
    // moved with its row.
    cell->SetRowHeight(1, 33, 6, 0);
}

// A snapshot of the sheet after a command: its counts, the row the name now stands on, and the
// selection.
struct Shape {
    int rows, cols;
    int nameRow;        // where the name, the merge, the picture, the group and the height are
    QList<int> sel;     // selection after the command: col1, row1, col2, row2
};

Shape shapeOf(TCell *cell)
{
    // nameRow starts at 0 and stays 0 when the name is no longer found.
    Shape s{cell->GetRows(0), cell->GetCols(0), 0, {}};
    int col = 0, row = 0, sheet = 0;
    if (cell->GetNameCell(QStringLiteral("工程名称"), col, row, sheet))
        s.nameRow = row;
    int c1, r1, c2, r2;
    // Returned in the same col1, row1, col2, row2 order that SelectRange takes, so a case's sel
    // and selAfter can be compared directly.
    cell->GetSelectRange(c1, r1, c2, r2);
    s.sel = {c1, r1, c2, r2};
    return s;
}

TEST_F(DesignerRows, ToolbarLinesMoveWhatStandsOnThemAndKeepTheSelection)
{
    struct Case {
        const char *button;
        QList<int> sel;         // selected before
        int rows, cols, nameRow;
        QList<int> selAfter;
        int textRow;            // where "r6" stands afterwards
    };
    // Traced on the 20 x 8 sheet. Inserting over rows 3..5 adds 3 rows before row 6, so the name
    // goes to 9 and the selection stays put. Appending 3 rows adds rows 20..22 and selects them.
    // Deleting rows 3..4 leaves 18 rows and puts row 6 at 4. Appending columns 2..3 adds columns
    // 8..9 and selects them.
    const Case cases[] = {
        {"TB_FormatRowInsertRow", {1, 3, 2, 5}, 23, 8, 9, {1, 3, 2, 5}, 9},
        {"TB_FormatRowAppendRow", {1, 3, 2, 5}, 23, 8, 6, {1, 20, 2, 22}, 6},
        {"TB_FormatRowDelRow", {1, 3, 2, 4}, 18, 8, 4, {1, 3, 2, 4}, 4},
        {"TB_FormatColInsertCol", {5, 1, 5, 2}, 20, 9, 6, {5, 1, 5, 2}, 6},
        {"TB_FormatColAppendCol", {2, 1, 3, 2}, 20, 10, 6, {8, 1, 9, 2}, 6},
        {"TB_FormatColDelCol", {5, 1, 5, 1}, 20, 7, 6, {5, 1, 5, 1}, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // runDesigner hands back the document as it stands when the lambda ends. The checks after
        // it therefore see the state after the redo.
        const QByteArray back = runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
            TCell *cell = frm->Cell1();
            shapedSheet(cell);
            // The current cell is put on the selection's top-left corner before the range is
            // selected, as a user's drag would leave it.
            cell->MoveToCell(c.sel[0], c.sel[1]);
            cell->SelectRange(c.sel[0], c.sel[1], c.sel[2], c.sel[3]);
            clickButton(frm, c.button);
            const Shape s = shapeOf(cell);
            EXPECT_EQ(s.rows, c.rows);
            EXPECT_EQ(s.cols, c.cols);
            EXPECT_EQ(s.sel, c.selAfter);
            // One step takes the whole command back.
            clickButton(frm, "TB_Undo");
            EXPECT_EQ(shapeOf(cell).rows, 20);
            EXPECT_EQ(shapeOf(cell).cols, 8);
            // Redo is needed here: without it the saved bytes would hold the undone sheet, and
            // every check on `saved` below would fail.
            clickButton(frm, "TB_Redo");
        });
        TCell saved;
        ASSERT_TRUE(loadInto(saved, back));
        EXPECT_EQ(shapeOf(&saved).nameRow, c.nameRow);
        EXPECT_EQ(saved.GetCellText(1, c.textRow, 0), QStringLiteral("r6"));
        int c1, r1, c2, r2;
        // GetMergeRange answers 1 when column 2 of nameRow lies in a merge. It fills the merge's
        // corners so the two-row height can be checked.
        ASSERT_EQ(saved.GetMergeRange(2, c.nameRow, c1, r1, c2, r2), 1);
        EXPECT_EQ(r1, c.nameRow);
        EXPECT_EQ(r2, c.nameRow + 1);
        const Sheet &sheet = saved.workbook()->sheet(0);
        ASSERT_EQ(sheet.rowGroups.size(), 1);
        EXPECT_EQ(sheet.rowGroups[0].first, c.nameRow);
        EXPECT_EQ(sheet.rowGroups[0].last, c.nameRow + 1);
        ASSERT_EQ(sheet.floatImages.size(), 1);
        EXPECT_EQ(sheet.floatImages[0].row, c.nameRow);
        // Name, text, merge, group, picture and height all moved together, so one command carries
        // every kind of thing standing on the line.
        EXPECT_EQ(saved.GetRowHeight(1, c.nameRow, 0), 33);
    }
}

TEST_F(DesignerRows, SheetSizeEndsWithTheCurrentCell)
{
    const QByteArray back = runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        shapedSheet(cell);
        cell->MoveToCell(4, 10);
        // With the current cell at D10 the command cuts the sheet to end there: 4 + 1 = 5 columns
        // and 10 + 1 = 11 rows, counting the headers.
        clickButton(frm, "ToolButton36");
        EXPECT_EQ(cell->GetCols(0), 5);
        EXPECT_EQ(cell->GetRows(0), 11);
    });
    TCell saved;
    ASSERT_TRUE(loadInto(saved, back));
    EXPECT_EQ(saved.GetCols(0), 5);
    EXPECT_EQ(saved.GetRows(0), 11);
    // Row 10 lies inside the kept area, so its text survives both the cut and the save.
    EXPECT_EQ(saved.GetCellText(1, 10, 0), QStringLiteral("r10"));
}

// item names the menu item chosen; answer is what the handler types into the query box; title and
// prompt are what the box must show.
struct CountCase {
    const char *item;
    const char *answer;         // nullptr: cancelled
    const char *title;
    const char *prompt;
    int rows, cols;             // afterwards; the sheet starts at 20 x 8
    const char *message;        // nullptr: none
    int textCol;                // where "last" of column G stands afterwards
};

// Shared between the test and answerQuery. Each case sets g_answer before running, and answerQuery
// fills the other three for the checks afterwards.
const char *g_answer = nullptr;
QString g_title, g_prompt, g_start;

// Stands in for the user at an "InputQuery" box. It records the box's title, prompt and starting
// text, then cancels when g_answer is null or types g_answer and accepts. It returns the result
// code that the dialog's exec would give.
int answerQuery(QWidget *w)
{
    // The cast relies on the handler being registered only under "InputQuery", whose widget is a
    // QInputDialog.
    auto *query = static_cast<QInputDialog *>(w);
    g_title = query->windowTitle();
    g_prompt = query->labelText();
    g_start = query->textValue();
    if (!g_answer)
        return QDialog::Rejected;
    query->setTextValue(QString::fromUtf8(g_answer));
    return QDialog::Accepted;
}

TEST_F(DesignerRows, CountedInsertsAskCheckAndSaySo)
{
    // Traced from C2 on the 20 x 8 sheet. "3" for A6 appends three rows, making 23. "2" for I4
    // inserts two columns at C, so "last" moves from G (7) to 9. "1" for A7 appends one column at
    // the end, leaving "last" at 7. Every refused or cancelled answer leaves 20 x 8.
    const CountCase cases[] = {
        {"A6", "3", "追加行", "请输入追加行数：", 23, 8, nullptr, 7},
        {"A6", "abc", "追加行", "请输入追加行数：", 20, 8, "输入的行数不是合法的数值，请重新输入。", 7},
        {"A6", "0", "追加行", "请输入追加行数：", 20, 8, "输入的行数小于等于0，请重新输入。", 7},
        {"A6", nullptr, "追加行", "请输入追加行数：", 20, 8, nullptr, 7},
        {"I4", "2", "插入列", "请输入插入的列数：", 20, 10, nullptr, 9},     // at the current column C
        {"I4", "2列", "插入列", "请输入插入的列数：", 20, 8, "输入的列数不是合法的数值，请重新输入。", 7},
        {"A7", "1", "追加列", "请输入追加的列数：", 20, 9, nullptr, 7},
        {"A7", "0", "追加列", "请输入追加的列数：", 20, 8, "输入的列数小于等于0，请重新输入。", 7},
        {"A7", "99999", "追加列", "请输入追加的列数：", 20, 8, "表页容不下99999个新列，请输入较小的数。", 7},
    };
    Messages::setDialogHandler(QStringLiteral("InputQuery"), answerQuery);
    for (const CountCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << " " << (c.answer ? c.answer : "(cancel)"));
        Messages::beginScript();
        // Registered again after beginScript so that every case runs with this handler in place.
        Messages::setDialogHandler(QStringLiteral("InputQuery"), answerQuery);
        // The pointer refers to a string literal in the case table, which lives for the whole run.
        g_answer = c.answer;
        runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
            TCell *cell = frm->Cell1();
            shapedSheet(cell);
            // C2 is the current cell. The column insert lands at column C, which lies before G.
            cell->MoveToCell(3, 2);
            chooseItem(frm, c.item);
            EXPECT_EQ(cell->GetRows(0), c.rows);
            EXPECT_EQ(cell->GetCols(0), c.cols);
            EXPECT_EQ(cell->GetCellText(c.textCol, 2, 0), QStringLiteral("last"));
        });
        EXPECT_EQ(g_title, QString::fromUtf8(c.title));
        EXPECT_EQ(g_prompt, QString::fromUtf8(c.prompt));
        // The count box always opens empty, never with a suggested number.
        EXPECT_TRUE(g_start.isEmpty());
        // A refused answer gives exactly one message, and the sheet stays unchanged. A cancel
        // gives none.
        EXPECT_EQ(Messages::recordTexts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    }
}

TEST_F(DesignerRows, MergingAndUnmerging)
{
    // The ranges are sorted so the comparison does not depend on the order in which the sheet
    // stores its merges.
    auto merges = [](TCell *cell) {
        QList<QList<int>> out;
        for (const CellRange &m : cell->workbook()->sheet(0).merges)
            out << QList<int>{m.col1, m.row1, m.col2, m.row2};
        std::sort(out.begin(), out.end());
        return out;
    };
    struct Case {
        const char *name;
        bool button;                // a toolbar button, else a menu item
        const char *control;
        QList<QList<int>> before;   // merged ranges before
        QList<int> sel;
        QList<QList<int>> after;
    };
    // ToolButton38 and M1 merge the whole selection. ToolButton40 makes one merge per selected row
    // and ToolButton41 one per column. For U4 the selection D3:E3 touches both B2:D4 and E1:E3, so
    // both go, and G6:G7 stays.
    const Case cases[] = {
        {"组合单元格", true, "ToolButton38", {}, {2, 2, 4, 3}, {{2, 2, 4, 3}}},
        {"设置组合", false, "M1", {}, {2, 2, 4, 3}, {{2, 2, 4, 3}}},
        {"行组合 merges each row", true, "ToolButton40", {}, {2, 2, 4, 4}, {{2, 2, 4, 2}, {2, 3, 4, 3}, {2, 4, 4, 4}}},
        {"列组合 merges each column", true, "ToolButton41", {}, {2, 2, 3, 4}, {{2, 2, 2, 4}, {3, 2, 3, 4}}},
        // A range reaching out of the selection is undone as well; one outside stays.
        {"取消组合单元", true, "ToolButton39", {{2, 2, 4, 4}, {6, 6, 7, 7}}, {3, 3, 3, 3}, {{6, 6, 7, 7}}},
        {"取消组合", false, "U4", {{2, 2, 4, 4}, {5, 1, 5, 3}, {6, 6, 7, 7}}, {4, 3, 5, 3}, {{6, 6, 7, 7}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
            TCell *cell = frm->Cell1();
            for (const QList<int> &m : c.before)
                cell->MergeCells(m[0], m[1], m[2], m[3]);
            cell->MoveToCell(c.sel[0], c.sel[1]);
            cell->SelectRange(c.sel[0], c.sel[1], c.sel[2], c.sel[3]);
            if (c.button)
                clickButton(frm, c.control);
            else
                chooseItem(frm, c.control);
            EXPECT_EQ(merges(cell), c.after);
            clickButton(frm, "TB_Undo");
            // Sorted the same way as merges() sorts its result, so the lists compare equal when
            // the same ranges are present.
            QList<QList<int>> before = c.before;
            std::sort(before.begin(), before.end());
            EXPECT_EQ(merges(cell), before) << "one undo step";
        });
    }
    // Checked once after all cases, so no merge or unmerge command may raise a message in any
    // case.
    EXPECT_TRUE(Messages::recordTexts().isEmpty());
}

// Merging over cells that hold values keeps the top-left one only, so the command asks first:
// no leaves the sheet as it was, yes merges and drops the others, which one undo brings back.
TEST_F(DesignerRows, MergingOverValuesAsksBeforeDroppingThem)
{
    // The exact text of the question the merge commands ask before dropping values.
    const QString question = QStringLiteral("选定区域包含多个值，组合单元格后只保留左上角的值，其他的值将被删除。是否继续？");
    struct Case {
        const char *name;
        const char *control;        // a toolbar button, or the menu's 设置组合
        QList<int> sel;
        Messages::Button answer;
        bool asked;
        QList<QList<int>> merges;   // after the command
        QStringList texts;          // B2, C2, B3, C3 afterwards
    };
    // The four texts as they start. C3 shows "4" because its formula adds 1 to B3's 3.
    const QStringList all = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("3"), QStringLiteral("4")};
    const Case cases[] = {
        {"组合单元格, yes", "ToolButton38", {2, 2, 3, 3}, Messages::Yes, true, {{2, 2, 3, 3}},
         {QStringLiteral("甲"), QString(), QString(), QString()}},
        {"组合单元格, no", "ToolButton38", {2, 2, 3, 3}, Messages::No, true, {}, all},
        {"设置组合, yes", "M1", {2, 2, 3, 3}, Messages::Yes, true, {{2, 2, 3, 3}},
         {QStringLiteral("甲"), QString(), QString(), QString()}},
        {"行组合 asks once for its rows", "ToolButton40", {2, 2, 3, 3}, Messages::Yes, true, {{2, 2, 3, 2}, {2, 3, 3, 3}},
         {QStringLiteral("甲"), QString(), QStringLiteral("3"), QString()}},
        {"列组合, no", "ToolButton41", {2, 2, 3, 3}, Messages::No, true, {}, all},
        {"only the top-left cell holds a value", "ToolButton38", {3, 2, 5, 2}, Messages::No, false, {{3, 2, 5, 2}}, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is queued for the question box. A case that is never asked leaves it unread.
        Messages::beginScript({c.answer});
        runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
            TCell *cell = frm->Cell1();
            cell->SetCellText(2, 2, 0, QStringLiteral("甲"));
            cell->SetCellText(3, 2, 0, QStringLiteral("乙"));
            cell->SetCellDouble(2, 3, 0, 3);
            // The formula is given with a leading '='. After undo, GetFormula returns it without
            // one.
            cell->SetFormula(3, 3, 0, QStringLiteral("=B3+1"));
            auto texts = [cell] {
                return QStringList{cell->GetCellText(2, 2, 0), cell->GetCellText(3, 2, 0), cell->GetCellText(2, 3, 0),
                                   cell->GetCellText(3, 3, 0)};
            };
            // Kept so a declined merge can be shown to leave the undo state exactly as it found
            // it.
            const int undoable = cell->CanUndo();
            cell->MoveToCell(c.sel[0], c.sel[1]);
            cell->SelectRange(c.sel[0], c.sel[1], c.sel[2], c.sel[3]);
            // Compares contents, not pointers. M1 is a menu item and every other control is a
            // toolbar button.
            if (QByteArray(c.control) == "M1")
                chooseItem(frm, c.control);
            else
                clickButton(frm, c.control);
            QList<QList<int>> merges;
            for (const CellRange &m : cell->workbook()->sheet(0).merges)
                merges << QList<int>{m.col1, m.row1, m.col2, m.row2};
            std::sort(merges.begin(), merges.end());
            EXPECT_EQ(merges, c.merges);
            EXPECT_EQ(texts(), c.texts);
            // No merges expected means the merge was declined. Clicking undo then would take back
            // an earlier step, so the case ends here.
            if (c.merges.isEmpty()) {
                EXPECT_EQ(cell->CanUndo(), undoable) << "no undo step for a merge not made";
                return;
            }
            clickButton(frm, "TB_Undo");
            EXPECT_TRUE(cell->workbook()->sheet(0).merges.isEmpty());
            EXPECT_EQ(texts(), all) << "one undo step";
            EXPECT_EQ(cell->GetFormula(3, 3, 0), QStringLiteral("B3+1"));
        });
        EXPECT_EQ(Messages::recordTexts(), c.asked ? QStringList{question} : QStringList());
        if (c.asked) {
            // The question offers Yes and No and no other button.
            EXPECT_EQ(Messages::records().first().buttons, unsigned(Messages::Yes | Messages::No));
        }
    }
}

TEST_F(DesignerRows, FreezingFollowsTheSheetItActsOn)
{
    runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // Gives the workbook a second sheet, so the freeze state can be compared across sheets.
        cell->InsertSheet(1, 1);
        cell->SetCurSheet(0);
        // The menu mark and the toolbar button are read again after each switch of sheet. They
        // must describe the current sheet, not the last one acted on.
        QAction *mark = designerItem(frm, "miFreeze");
        QToolButton *button = designerButton(frm, "ToolButton27");
        auto frozen = [cell](int sheet) {
            const Sheet &s = cell->workbook()->sheet(sheet);
            return QList<int>{s.frozenCols, s.frozenRows};
        };

        // Freezing at C4 freezes what lies left of and above the cell: 3 - 1 = 2 columns and 4 - 1
        // = 3 rows, giving {2, 3}.
        cell->MoveToCell(3, 4);
        chooseItem(frm, "miFreeze");
        EXPECT_EQ(frozen(0), (QList<int>{2, 3}));
        EXPECT_TRUE(mark->isChecked());
        EXPECT_TRUE(button->isChecked());

        // Sheet 1 is not frozen: its marks say so, and the command freezes it.
        cell->SetCurSheet(1);
        EXPECT_FALSE(mark->isChecked());
        EXPECT_FALSE(button->isChecked());
        cell->MoveToCell(2, 2);
        clickButton(frm, "ToolButton27");
        EXPECT_EQ(frozen(1), (QList<int>{1, 1}));
        EXPECT_TRUE(mark->isChecked());

        // Back on sheet 0 the command unfreezes.
        cell->SetCurSheet(0);
        EXPECT_TRUE(mark->isChecked());
        // The same item on a frozen sheet unfreezes it, wherever the current cell is.
        chooseItem(frm, "miFreeze");
        EXPECT_EQ(frozen(0), (QList<int>{0, 0}));
        EXPECT_FALSE(mark->isChecked());
        EXPECT_FALSE(button->isChecked());

        // At A1 nothing lies above or left of the cell: nothing is frozen and no mark claims it.
        cell->MoveToCell(1, 1);
        chooseItem(frm, "miFreeze");
        EXPECT_EQ(frozen(0), (QList<int>{0, 0}));
        EXPECT_FALSE(mark->isChecked());
    });
}

TEST_F(DesignerRows, HidingLinesAndRemovingTheCellPicture)
{
    const QByteArray back = runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // Puts a picture into B2. L4 later removes it, and the saved copy must show none.
        cell->SetCellImage(2, 2, 0, cell->AddImageFromBuffer(SealTestData::pngBytes(Qt::red, 4)), 0, 0, 0);
        cell->MoveToCell(2, 2);
        // Selects B2:D4, so hiding covers rows 2..4 and columns 2..3.
        cell->SelectRange(2, 2, 3, 4);
        chooseItem(frm, "mnuFormatRowHidden");
        chooseItem(frm, "mnuFormatColHidden");
        const Sheet &s = cell->workbook()->sheet(0);
        EXPECT_EQ(s.hiddenRows, (QSet<int>{2, 3, 4}));
        EXPECT_EQ(s.hiddenCols, (QSet<int>{2, 3}));
        // Unhiding acts only on the lines of the new selection, C3. Rows 2 and 4 and column 2 stay
        // hidden.
        cell->SelectRange(3, 3, 3, 3);
        chooseItem(frm, "mnuFormatRowUnhidden");
        chooseItem(frm, "mnuFormatColUnhidden");
        EXPECT_EQ(cell->workbook()->sheet(0).hiddenRows, (QSet<int>{2, 4}));
        EXPECT_EQ(cell->workbook()->sheet(0).hiddenCols, (QSet<int>{2}));
        cell->MoveToCell(2, 2);
        chooseItem(frm, "L4");
    });
    TCell saved;
    ASSERT_TRUE(loadInto(saved, back));
    // -1 is what GetCellImage answers for B2 once its picture is gone.
    EXPECT_EQ(saved.GetCellImage(2, 2, 0), -1);
    EXPECT_EQ(saved.workbook()->sheet(0).hiddenRows, (QSet<int>{2, 4}));
    EXPECT_TRUE(Messages::recordTexts().isEmpty());
}

// A row height or column width of 0 hides the line as well: 取消隐藏 over it shows it again
// at the default size; undo gives it its 0 back.
TEST_F(DesignerRows, UnhidingShowsLinesSizedToNothing)
{
    // Types 0 into the size box and confirms it, so the current row gets a height of 0. The next
    // handler does the same for the column width.
    Messages::setDialogHandler(QStringLiteral("RowHeightfrm"), [](QWidget *w) {
        auto *d = static_cast<TLineSizeFrm *>(w);
        d->Edit1->setText(QStringLiteral("0"));
        d->Confirm();
        return d->result();
    });
    Messages::setDialogHandler(QStringLiteral("ColWidthfrm"), [](QWidget *w) {
        auto *d = static_cast<TLineSizeFrm *>(w);
        d->Edit1->setText(QStringLiteral("0"));
        d->Confirm();
        return d->result();
    });
    const QByteArray back = runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        cell->SetRowHeight(1, 40, 5, 0);   // a height of its own, outside the zero-sized row
        // C3 is current, so row 3 and column 3 are sized to 0.
        cell->MoveToCell(3, 3);
        chooseItem(frm, "mnuFormatRowHeight");
        chooseItem(frm, "mnuFormatColWidth");
        ASSERT_EQ(cell->GetRowHeight(1, 3, 0), 0);
        ASSERT_EQ(cell->GetColWidth(1, 3, 0), 0);
        // Around the hidden row and column, as a user selects them.
        cell->MoveToCell(2, 2);
        // B2:D5 reaches over row 3 and column 3 and includes row 5. Row 5 has a height of its own,
        // 40, which unhiding must leave alone.
        cell->SelectRange(2, 2, 4, 5);
        chooseItem(frm, "mnuFormatRowUnhidden");
        EXPECT_EQ(cell->GetRowHeight(1, 3, 0), cellctrl::DefaultRowHeight);
        EXPECT_EQ(cell->GetRowHeight(1, 5, 0), 40);
        EXPECT_EQ(cell->GetColWidth(1, 3, 0), 0) << "the rows' command leaves the columns";
        chooseItem(frm, "mnuFormatColUnhidden");
        EXPECT_EQ(cell->GetColWidth(1, 3, 0), cellctrl::DefaultColWidth);
        // Undo takes back only the last command, the column unhide, so the row keeps its default
        // height.
        clickButton(frm, "TB_Undo");
        EXPECT_EQ(cell->GetColWidth(1, 3, 0), 0);
        // Redo makes the saved document hold both lines at their default sizes.
        clickButton(frm, "TB_Redo");
    });
    TCell saved;
    ASSERT_TRUE(loadInto(saved, back));
    EXPECT_EQ(saved.GetRowHeight(1, 3, 0), cellctrl::DefaultRowHeight);
    EXPECT_EQ(saved.GetColWidth(1, 3, 0), cellctrl::DefaultColWidth);
    EXPECT_TRUE(Messages::recordTexts().isEmpty());
}

// Object names of the dialogs opened, in the order they opened.
QStringList g_dialogs;

// Records the dialog and cancels it, so no menu item in the test changes the sheet.
int recordDialog(QWidget *w)
{
    g_dialogs << w->objectName();
    return QDialog::Rejected;
}

TEST_F(DesignerRows, MenuItemsOpenTheirDialogs)
{
    const struct { const char *item; const char *dialog; } cases[] = {
        {"mnuFormatSheetSize", "SetSheetSizeFrm"}, {"D2", "DelRowFrm"}, {"D6", "DelColsFrm"},
        {"mnuFormatRowHeight", "RowHeightfrm"}, {"mnuFormatColWidth", "ColWidthfrm"}, {"D8", "DelSheetfrm"},
        {"I3", "InsertColRowfrm"}, {"mnuSheetInsert", "SheetInsertfrm"}, {"mnuSheetAppend", "SheetAppfrm"},
        {"D3", "DrawLineDialog"}, {"B1", "BackPictureDialog"}, {"mnuSheetStyleSheetSort", "SortFormatSheetDialog"},
        {"M4", "SheetManageDialog"},
    };
    // Cleared because the list is global and could hold names from another test.
    g_dialogs.clear();
    QStringList expected;
    for (const auto &c : cases) {
        // Every expected dialog name is routed to recordDialog. Any other dialog would not land in
        // g_dialogs, and the comparison would fail.
        Messages::setDialogHandler(QLatin1String(c.dialog), recordDialog);
        expected << QLatin1String(c.dialog);
    }
    runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
        for (const auto &c : cases)
            chooseItem(frm, c.item);
        // The header menus reach the same items.
        TCell *cell = frm->Cell1();
        // 1023 is started with 2, 1036 with 3, and 1047 and 1045 with 5. In that order they open
        // RowHeightfrm, ColWidthfrm, SetSheetSizeFrm and SortFormatSheetDialog, as appended to
        // expected below.
        for (const int id : {1023, 1036, 1047, 1045}) {
            Q_EMIT cell->OnMenuStart(1, 1, id >= 1040 ? 5 : id == 1036 ? 3 : 2);
            cell->takePopupMenuItems();
            Q_EMIT cell->OnMenuCommand(1, 1, id);
        }
    });
    expected << QStringLiteral("RowHeightfrm") << QStringLiteral("ColWidthfrm") << QStringLiteral("SetSheetSizeFrm")
             << QStringLiteral("SortFormatSheetDialog");
    // The order counts: the menu items in table order first, then the header menu commands.
    EXPECT_EQ(g_dialogs, expected);
    EXPECT_TRUE(Messages::recordTexts().isEmpty());
}

TEST_F(DesignerRows, InsertingCountedRowsAtTheCurrentRow)
{
    // Types 4 into the insert dialog and confirms.
    Messages::setDialogHandler(QStringLiteral("InsertColRowfrm"), [](QWidget *w) {
        auto *dialog = static_cast<TInsertColRowfrm *>(w);
        dialog->Edit1->setText(QStringLiteral("4"));
        dialog->Confirm();
        return dialog->result();
    });
    runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        shapedSheet(cell);
        // Row 6 is current, so 4 rows go in before it: 20 + 4 = 24 rows, with "r6" moved to row 6
        // + 4 = 10.
        cell->MoveToCell(1, 6);
        chooseItem(frm, "I3");
        EXPECT_EQ(cell->GetRows(0), 24);
        EXPECT_EQ(cell->GetCellText(1, 10, 0), QStringLiteral("r6"));
    });
    EXPECT_TRUE(Messages::recordTexts().isEmpty());
}

using Groups = QVector<OutlineGroup>;

TEST_F(DesignerRows, OutlineGroupsFollowTheSelectionAndComeBackWithUndo)
{
    struct Case {
        const char *name;
        const char *item;
        QList<int> sel;                 // col1, row1, col2, row2
        Groups rowsBefore, colsBefore;
        Groups rowsAfter, colsAfter;
        QString message;                // told to the user; the groups then stay as they were
    };
    // A8 groups the selected rows. Inside 3..8, the new group 4..5 gets 2 in its third field where
    // the outer group has 1. A group crossing 4..8 is refused. B6 and D7 remove the group matching
    // the selection. C6 groups columns 2..4 whatever rows are selected. R10 removes every group on
    // the sheet.
    const Case cases[] = {
        {"rows grouped", "A8", {1, 3, 2, 5}, {}, {}, {{3, 5, 1, false}}, {}, {}},
        {"a group nested in another", "A8", {1, 4, 1, 5}, {{3, 8, 1, false}}, {},
         {{3, 8, 1, false}, {4, 5, 2, false}}, {}, {}},
        {"a group crossing another", "A8", {1, 2, 1, 5}, {{4, 8, 1, false}}, {}, {{4, 8, 1, false}}, {},
         QStringLiteral("分级显示不能与已有的分级显示交叉，请选择包含它或在它之内的区域。")},
        {"row group removed", "B6", {1, 3, 1, 5}, {{3, 5, 1, false}}, {}, {}, {}, {}},
        {"no row group to remove", "B6", {1, 3, 1, 5}, {}, {}, {}, {}, QStringLiteral("所选区域没有分级显示。")},
        {"columns grouped", "C6", {2, 1, 4, 9}, {}, {}, {}, {{2, 4, 1, false}}, {}},
        {"column group removed", "D7", {2, 1, 4, 1}, {}, {{2, 4, 1, true}}, {}, {}, {}},
        {"every group removed", "R10", {1, 1, 1, 1}, {{3, 5, 1, true}}, {{2, 4, 1, false}}, {}, {}, {}},
        {"no group at all", "R10", {1, 1, 1, 1}, {}, {}, {}, {}, QStringLiteral("表页没有分级显示。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the message check below sees only this case's messages.
        Messages::clearRecords();
        runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
            TCell *cell = frm->Cell1();
            // The starting groups are set without a command, so the one undo below must return
            // exactly to them.
            cell->workbook()->modifySheet(0, [&](Sheet &s) {
                s.rowGroups = c.rowsBefore;
                s.colGroups = c.colsBefore;
            });
            cell->SelectRange(c.sel[0], c.sel[1], c.sel[2], c.sel[3]);
            chooseItem(frm, c.item);
            const Sheet &after = cell->workbook()->sheet(0);
            // When a message is expected, the command must have left both group lists as they
            // were.
            EXPECT_EQ(after.rowGroups, c.message.isEmpty() ? c.rowsAfter : c.rowsBefore);
            EXPECT_EQ(after.colGroups, c.message.isEmpty() ? c.colsAfter : c.colsBefore);
            EXPECT_EQ(Messages::recordTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
            if (!c.message.isEmpty())
                return;
            // One undo step each.
            chooseItem(frm, "mnuEditUndo");
            EXPECT_EQ(cell->workbook()->sheet(0).rowGroups, c.rowsBefore);
            EXPECT_EQ(cell->workbook()->sheet(0).colGroups, c.colsBefore);
        });
    }
}

TEST_F(DesignerRows, BestFitSizesEachSelectedLineToItsTexts)
{
    runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // Row and column 2 hold a big text, 3 an ordinary one, 4 nothing; all start squeezed.
        cell->SetCellText(2, 2, 0, QStringLiteral("施工日志施工日志"));
        cell->SetCellFontSize(2, 2, 0, 28);
        cell->SetCellText(3, 3, 0, QStringLiteral("记录人"));
        struct Case { const char *item; bool rows; };
        // The same steps run for rows and for columns. c.rows picks which getters and setters size
        // and best use.
        for (const Case c : {Case{"mnuFormatRowBestHeight", true}, Case{"mnuFormatRowBestWidth", false}}) {
            SCOPED_TRACE(c.item);
            auto size = [&](int line) {
                return c.rows ? cell->GetRowHeight(1, line, 0) : cell->GetColWidth(1, line, 0);
            };
            auto best = [&](int line) {
                return c.rows ? cell->GetRowBestHeight(line, 0) : cell->GetColBestWidth(line, 0);
            };
            for (int line = 1; line <= 5; ++line)
                c.rows ? cell->SetRowHeight(1, 3, line, 0) : cell->SetColWidth(1, 3, line, 0);
            cell->SelectRange(2, 2, 4, 4);
            chooseItem(frm, c.item);
            for (int line = 2; line <= 4; ++line)
                EXPECT_EQ(size(line), best(line)) << line;
            EXPECT_GT(size(2), size(3));
            // Lines outside the selection keep their size.
            EXPECT_EQ(size(1), 3);
            EXPECT_EQ(size(5), 3);
            chooseItem(frm, "mnuEditUndo");
            for (int line = 2; line <= 4; ++line)
                EXPECT_EQ(size(line), 3) << line;
        }
        // The header menus reach the same commands.
        cell->SetRowHeight(1, 3, 2, 0);
        cell->SetColWidth(1, 3, 2, 0);
        for (const int id : {1024, 1037}) {
            // 1024 is started with 2 and 1037 with 3, both at B2. Afterwards row 2 and column 2
            // must equal their best sizes.
            Q_EMIT cell->OnMenuStart(2, 2, id == 1024 ? 2 : 3);
            cell->takePopupMenuItems();
            Q_EMIT cell->OnMenuCommand(2, 2, id);
        }
        EXPECT_EQ(cell->GetRowHeight(1, 2, 0), cell->GetRowBestHeight(2, 0));
        EXPECT_EQ(cell->GetColWidth(1, 2, 0), cell->GetColBestWidth(2, 0));
    });
    EXPECT_TRUE(Messages::recordTexts().isEmpty());
}

} // namespace
