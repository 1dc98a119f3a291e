// The designer's variable-cell commands as a template author uses them: toolbar buttons and menu
// items in variable-cell mode, the cell button (variable picker, choice lists) and the seal
// command, checked on the sheet text the designer hands back.
#include "AddVarDialog.h"
#include "CellDesigner.h"
#include "CellView.h"
#include "CellUtils.h"
#include "ChoiceCell.h"
#include "GbkText.h"
#include "LxGrid.h"
#include "MessageService.h"
#include "SealTestData.h"
#include "StamperyManager.h"
#include "TCell.h"
#include "VarCells.h"
#include "VarPick.h"
#include "support/SheetFixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using User = std::function<void(TCellDesignerFrm *)>;
User g_user;

// Each test gets its own temporary home with a 系统数据 folder holding two project variables, a fresh
// message record, and a handler that stands in for the designer window: it shows the form, runs
// the test's steps, saves, and returns, so every test reads its results from the text the designer
// hands back.
class DesignerVarCells : public ::testing::Test
{
protected:
    // The home must be valid before its path is used; the folder is made before the file is
    // written into it, and QUARROW_HOME is pointed at the temporary directory for the length of
    // the test.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkdir(QStringLiteral("系统数据"));
        qputenv("QUARROW_HOME", home.path().toUtf8());
        // The picker tests choose project variables by row, so the order here matters: 工程名称 is row
        // 0 and 施工单位 is row 1 below the grid's header rows.
        ASSERT_TRUE(Gbk::writeFile(home.filePath(QStringLiteral("系统数据/工程信息.xml")),
                                   QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><ProjectInfos>"
                                                  "<Info Name=\"工程名称\" VarType=\"PROJECT\"/>"
                                                  "<Info Name=\"施工单位\" VarType=\"PROJECT\"/>"
                                                  "</ProjectInfos>")));
        // Starts an empty script and record; tests that expect no message box check that the
        // record is still empty afterwards.
        Messages::beginScript();
        // FileSave writes the sheet back before FileBack closes the form; the modified flag is
        // cleared between them so the close raises no save question that would land in the message
        // record.
        Messages::setDialogHandler(QStringLiteral("CellDesignerFrm"), [](QWidget *w) {
            auto *frm = static_cast<TCellDesignerFrm *>(w);
            frm->show();
            // g_user is empty only when a test installs no steps; the window is then saved and
            // closed unchanged.
            if (g_user)
                g_user(frm);
            frm->FileSave();
            frm->Cell1()->SetModified(0);
            frm->FileBack();
            return frm->result();
        });
    }
    // Undoes each piece of shared state set up for a test: the message script, any choice-dialog
    // stub, the stored steps, and the home variable; the temporary directory itself goes with the
    // fixture.
    void TearDown() override
    {
        Messages::endScript();
        SetChoiceDialog({});
        g_user = nullptr;
        qunsetenv("QUARROW_HOME");
    }

    // Runs the designer on `data` with the user's steps; the returned text is loaded into `back`.
    void design(QByteArray data, unsigned flags, User user)
    {
        // The dialog handler takes no captures, so the steps reach it through this global.
        g_user = std::move(user);
        // DesignFolio runs with no parent and writes the designer's result back into data, which
        // is why data is taken by value and then loaded.
        ASSERT_TRUE(DesignFolio(nullptr, QStringLiteral("表"), data, 0, flags));
        ASSERT_TRUE(loadInto(back, data));
    }
    static void click(TCellDesignerFrm *frm, const char *button)
    {
        auto *b = frm->findChild<QToolButton *>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        // Its toolbar is shown (a narrow window may move the button into the overflow menu).
        ASSERT_TRUE(b->parentWidget()->isVisible()) << button;
        b->click();
    }
    // The action is triggered directly, so a menu item works whether or not its menu is open.
    static void trigger(TCellDesignerFrm *frm, const char *item)
    {
        auto *a = frm->findChild<QAction *>(QLatin1String(item));
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }

    // Removed with the fixture, taking the project file, seal database and any files the designer
    // wrote with it.
    QTemporaryDir home;
    // Holds the sheet as the designer returned it; each test's checks after design read from here.
    TCell back;
};

TEST_F(DesignerVarCells, AuthorMarksDatesTheRunningNumberAndRegionsAndTakesThemBack)
{
    design(plainSheet(), 1, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // Cells are given as (column, row): this selects B2:C2, so both get the date mark; C2's
        // mark is taken off again at the end, leaving B2 alone with [DATE][1].
        cell->SelectRange(2, 2, 3, 2);
        click(frm, "ToolButton28");                           // 设置为日期型
        // D4 gets the running number, [AUTOID].
        cell->SelectRange(4, 4, 4, 4);
        trigger(frm, "N26");                                  // 设置为自动编号变量
        // E5:F5 become plain variable cells: they get the note and mark but no name, so the count
        // below stays at two.
        cell->SelectRange(5, 5, 6, 5);
        click(frm, "tbtnSelectedRangeChangeToVarCell");
        // Leading blanks and the line break are what the clear-space command removes, giving 一二.
        cell->SetCellText(1, 6, 0, QStringLiteral(" 一 二\r\n"));
        cell->SelectRange(1, 6, 1, 6);
        click(frm, "tbtnClearSpace");
        // One undo per command: the blanks come back, the marks stay.
        EXPECT_EQ(cell->GetCellText(1, 6, 0), QStringLiteral("一二"));
        // The undo brings back the blanks while F5 keeps its note, so each command is undone on
        // its own.
        frm->findChild<QToolButton *>(QStringLiteral("TB_Undo"))->click();
        EXPECT_EQ(cell->GetCellText(1, 6, 0), QStringLiteral(" 一 二\r\n"));
        EXPECT_EQ(cell->GetCellNote(6, 5, 0), VarCells::Note);

        cell->SelectRange(3, 2, 3, 2);
        click(frm, "ToolButton30");                           // 取消日期型 on C2
    });
    // None of these commands raises a message box.
    EXPECT_TRUE(Messages::recordTexts().isEmpty()) << Messages::recordTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(back.GetCellName(2, 2, 0), QStringLiteral("[DATE][1]"));
    EXPECT_EQ(back.GetCellName(3, 2, 0), QString());
    EXPECT_EQ(back.GetCellName(4, 4, 0), QStringLiteral("[AUTOID]"));
    // B2, D4, E5 and F5 keep the note and the mark; C2, whose date was cancelled, keeps neither.
    for (const QPoint &p : {QPoint(2, 2), QPoint(4, 4), QPoint(5, 5), QPoint(6, 5)}) {
        EXPECT_EQ(back.GetCellNote(p.x(), p.y(), 0), VarCells::Note) << p.x() << "," << p.y();
        EXPECT_NE(back.IsCellMarked(p.x(), p.y(), 0), 0);
    }
    EXPECT_EQ(back.GetCellNote(3, 2, 0), QString());
    // Two names: [DATE][1] on B2 and [AUTOID] on D4.
    EXPECT_EQ(back.GetNameCount(), 2);
}

TEST_F(DesignerVarCells, ColourMarkingSelectionCancelAndClearingAllNames)
{
    // The colour comes from AppConfig.xml.
    ASSERT_TRUE(Gbk::writeFile(home.filePath(QStringLiteral("系统数据/AppConfig.xml")),
                               QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><c><appSettings>"
                                              "<add key=\"变量格的背景色\" value=\"clLime\"/></appSettings></c>")));
    TCell source;
    // The palette index of pure green, matching the clLime written to AppConfig.xml, so B3 and C3
    // carry the configured variable-cell colour.
    const int lime = source.FindColorIndex(QColor(0, 255, 0), 1);
    source.SetCellBackColor(2, 3, 0, lime);
    source.SetCellBackColor(3, 3, 0, lime);
    // C3 gets input mode 5, which the auto-marking below skips as locked.
    source.SetCellInputMode(3, 3, 0, 5);
    // Two names on D4 and E5 give the hint something to select and clear-all something to remove.
    source.DefineName(QStringLiteral("甲"), 4, 4, 0);
    source.DefineName(QStringLiteral("乙"), 5, 5, 0);
    design(GetSheetText(&source, 0), 1, [this](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // Marks every cell in the configured colour except the locked C3.
        click(frm, "tbtnAutoChangeToVarCell");
        EXPECT_EQ(cell->GetCellNote(2, 3, 0), VarCells::Note);
        EXPECT_EQ(cell->GetCellNote(3, 3, 0), QString()) << "locked";

        // With names present the hint selects their cells instead of showing a message.
        click(frm, "tbtnDataExistingVarHint");
        EXPECT_EQ(VarCells::SelectedCells(cell), (QList<QPoint>{{4, 4}, {5, 5}}));
        EXPECT_TRUE(Messages::recordTexts().isEmpty());

        // The first confirmation is answered No and keeps both names; the second is answered Yes;
        // the record then holds both questions and the closing notice.
        Messages::beginScript({Messages::No, Messages::Yes});
        click(frm, "ToolButton11");                           // 清除所有的变量: No
        EXPECT_EQ(cell->GetNameCount(), 2);
        click(frm, "ToolButton11");                           // Yes
        EXPECT_EQ(cell->GetNameCount(), 0);
        EXPECT_EQ(Messages::recordTexts(), (QStringList{QStringLiteral("确定把所有的表格中的变量都清除掉吗？"),
                                           QStringLiteral("确定把所有的表格中的变量都清除掉吗？"),
                                           QStringLiteral("清除完毕。")}));
        // Cleared so the next check sees only the hint's message for a sheet without names.
        Messages::clearRecords();
        trigger(frm, "mniDataExistingVarHint");
        EXPECT_EQ(Messages::recordTexts(), (QStringList{QStringLiteral("表格内未设置任何变量。")}));

        // Cancelling all variable cells takes the note off B3, which is why the returned B3 is
        // unmarked.
        trigger(frm, "mniCancelAllVarCells");
        EXPECT_EQ(cell->GetCellNote(2, 3, 0), QString());
    });
    EXPECT_EQ(back.IsCellMarked(2, 3, 0), 0);
    EXPECT_EQ(back.GetNameCount(), 0);
}

TEST_F(DesignerVarCells, TheCellButtonOfAVariableCellOpensThePickerAndBindsTheName)
{
    // Each run of the picker takes the next of these project variables (0 工程名称, 1 施工单位).
    static QList<int> picks;
    static QStringList shownNames;
    // Records the name the picker shows as the cell's own, switches to the project-variable grid,
    // focuses the chosen row below the header rows and presses btn5.
    Messages::setDialogHandler(QStringLiteral("VarPickFrm"), [](QWidget *w) {
        auto *picker = static_cast<TVarPickFrm *>(w);
        shownNames << picker->edtCurName->text();
        picker->pgc2->setCurrentWidget(picker->LxGrid2);
        picker->LxGrid2->FocusCell(0, picker->LxGrid2->HeaderRowCount() + picks.takeFirst());
        picker->btn5->click();
        return picker->result();
    });
    // Three pickers open: B1's button takes row 1 and renames it 施工单位; C3 through the menu takes
    // row 0, 工程名称; D4 takes row 1, 施工单位, which B1 now holds, so a question is asked and answered
    // Yes.
    picks = {1, 0, 1};
    shownNames.clear();
    design(varCellSheet(false), 1, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // The button signal is emitted directly, as the sheet would on a click of the cell button.
        Q_EMIT cell->OnButtonCellClicked(2, 1, 0);           // B1, a variable cell named 工程名称
        Q_EMIT cell->OnButtonCellClicked(1, 1, 0);           // A1 is no variable cell: no picker
        cell->MoveToCell(3, 3);
        trigger(frm, "mniCellSetVar");                        // the menu item works on any cell
        EXPECT_EQ(cell->GetCellName(3, 3, 0), QStringLiteral("工程名称"));
        // 施工单位 is B1's now: taking it asks, and Yes moves it.
        Messages::beginScript({Messages::Yes});
        cell->MoveToCell(4, 4);
        trigger(frm, "mniCellSetVar");
        // The only message is the question about moving 施工单位 from B1.
        EXPECT_EQ(Messages::records().size(), 1);
    });
    // B1 showed its old name 工程名称; C3 and D4 had none, so the picker showed an empty name; A1
    // opened no picker and adds no entry.
    EXPECT_EQ(shownNames, (QStringList{QStringLiteral("工程名称"), QString(), QString()}));
    EXPECT_EQ(back.GetCellName(3, 3, 0), QStringLiteral("工程名称"));
    EXPECT_EQ(back.GetCellTip(3, 3, 0), QStringLiteral("定义变量：工程名称"));
    EXPECT_EQ(back.GetCellName(4, 4, 0), QStringLiteral("施工单位"));
    EXPECT_EQ(back.GetCellTip(4, 4, 0), QStringLiteral("定义变量：施工单位"));
    // B1 gave its name away and with it its marks.
    EXPECT_EQ(back.GetCellName(2, 1, 0), QString());
    EXPECT_EQ(back.GetCellNote(2, 1, 0), QString());
    EXPECT_EQ(back.GetCellTip(2, 1, 0), QString());
    // Two names remain, 工程名称 on C3 and 施工单位 on D4.
    EXPECT_EQ(back.GetNameCount(), 2);
}

// A variable cell is a button only for a click: a drag that starts on it selects, so marked cells
// can be merged and formatted like any other.
TEST_F(DesignerVarCells, ADragOverAVariableCellSelectsAndOnlyAClickOpensThePicker)
{
    // Counts picker runs; the handler rejects each one, so the sheet is never changed by it.
    static int pickers = 0;
    pickers = 0;
    Messages::setDialogHandler(QStringLiteral("VarPickFrm"), [](QWidget *) {
        ++pickers;
        return int(QDialog::Rejected);
    });
    design(varCellSheet(false), 1, [](TCellDesignerFrm *frm) {
        frm->show();
        TCell *cell = frm->Cell1();
        cellctrl::CellView *view = cell->view();
        // B1 must be marked, otherwise a press on it could never open the picker and the drag
        // checks would prove nothing.
        ASSERT_NE(cell->IsCellMarked(2, 1, 0), 0);
        QWidget *viewport = view->viewport();
        const QPoint b1 = view->cellRect(2, 1, true).center();
        // Press on B1, move through C2 to D3 and release: a drag, so the selection grows to B1:D3
        // and no picker opens.
        QTest::mousePress(viewport, Qt::LeftButton, {}, b1);
        QTest::mouseMove(viewport, view->cellRect(3, 2, true).center());
        QTest::mouseMove(viewport, view->cellRect(4, 3, true).center());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, view->cellRect(4, 3, true).center());
        EXPECT_EQ(pickers, 0);
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        cell->GetSelectRange(c1, r1, c2, r2);
        EXPECT_EQ(QRect(QPoint(c1, r1), QPoint(c2, r2)), QRect(QPoint(2, 1), QPoint(4, 3)));

        // Back from a drag onto the cell it began on is still a drag.
        QTest::mousePress(viewport, Qt::LeftButton, {}, b1);
        QTest::mouseMove(viewport, view->cellRect(3, 1, true).center());
        QTest::mouseMove(viewport, b1);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, b1);
        EXPECT_EQ(pickers, 0);

        // A press and release in place is a click and opens the picker; Space on the marked
        // current cell opens it a second time.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, b1);
        EXPECT_EQ(pickers, 1);
        QTest::keyClick(view, Qt::Key_Space);
        EXPECT_EQ(pickers, 2);
        frm->FileBack();
    });
}

// The picker, answered by the next of `picks` (a row of the project variables: 0 工程名称,
// 1 施工单位; -1 cancels); the names it showed as the cell's are kept.
QList<int> g_picks;
QStringList g_pickerShown;

// Picks come from the front of g_picks; a pick of 1 with one header row focuses grid row 2, and
// btn5 confirms it.
int answerPicker(QWidget *w)
{
    auto *picker = static_cast<TVarPickFrm *>(w);
    g_pickerShown << picker->edtCurName->text();
    // An empty list answers like -1, so a picker the test did not expect cancels instead of
    // reading past the end.
    const int pick = g_picks.isEmpty() ? -1 : g_picks.takeFirst();
    if (pick < 0) {
        picker->btnCancel->click();
        return picker->result();
    }
    picker->pgc2->setCurrentWidget(picker->LxGrid2);
    picker->LxGrid2->FocusCell(0, picker->LxGrid2->HeaderRowCount() + pick);
    picker->btn5->click();
    return picker->result();
}

// Call before design so the answers and the record of shown names are in place when the first
// picker opens.
void usePicker(QList<int> picks)
{
    g_picks = std::move(picks);
    g_pickerShown.clear();
    Messages::setDialogHandler(QStringLiteral("VarPickFrm"), answerPicker);
}

TEST_F(DesignerVarCells, OpeningInVariableCellModeLeavesNothingToUndo)
{
    // Opening in variable-cell mode marks B1 and sets its tip, but leaves no undo step and no
    // modified flag.
    design(varCellSheet(false), 1, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        ASSERT_EQ(cell->GetCellTip(2, 1, 0), QStringLiteral("定义变量：工程名称"));
        EXPECT_NE(cell->IsCellMarked(2, 1, 0), 0);
        EXPECT_FALSE(frm->findChild<QToolButton *>(QStringLiteral("TB_Undo"))->isEnabled());
        EXPECT_FALSE(frm->findChild<QAction *>(QStringLiteral("mnuEditUndo"))->isEnabled());
        // The sheet's own undo key finds nothing to take back either.
        QTest::keyClick(cell->view(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(cell->GetCellTip(2, 1, 0), QStringLiteral("定义变量：工程名称"));
        EXPECT_NE(cell->IsCellMarked(2, 1, 0), 0);
        EXPECT_EQ(cell->IsModified(), 0);
        // So the designer closes without asking.
        Messages::clearRecords();
        // An unmodified sheet closes with no question, so the record stays empty.
        EXPECT_TRUE(frm->FormCloseQuery());
        EXPECT_TRUE(Messages::records().isEmpty());
    });
}

TEST_F(DesignerVarCells, AddingAVariableThatMovesANameReleasesTheCellItLeft)
{
    // The add-variable dialog is answered with 工程名称, a name B1 already holds.
    Messages::setDialogHandler(QStringLiteral("AddVarDialog"), [](QWidget *w) {
        auto *dialog = static_cast<cellctrl::AddVarDialog *>(w);
        dialog->name->setText(QStringLiteral("工程名称"));
        dialog->accept();
        return int(QDialog::Accepted);
    });
    design(varCellSheet(), 1, [](TCellDesignerFrm *frm) {
        // The Yes answers the question about moving the name from B1 to D4.
        Messages::beginScript({Messages::Yes});             // the name is B1's: move it
        frm->Cell1()->MoveToCell(4, 4);
        trigger(frm, "N35");
        EXPECT_EQ(Messages::records().size(), 1);
    });
    EXPECT_EQ(back.GetCellName(4, 4, 0), QStringLiteral("工程名称"));
    EXPECT_EQ(back.GetCellNote(4, 4, 0), VarCells::Note);
    EXPECT_EQ(back.GetCellTip(4, 4, 0), QStringLiteral("定义变量：工程名称"));
    EXPECT_NE(back.IsCellMarked(4, 4, 0), 0);
    // One cell claims the variable: B1 has none of its marks left, C1 keeps its own comment.
    EXPECT_EQ(back.GetCellName(2, 1, 0), QString());
    EXPECT_EQ(back.GetCellNote(2, 1, 0), QString());
    EXPECT_EQ(back.GetCellTip(2, 1, 0), QString());
    EXPECT_EQ(back.IsCellMarked(2, 1, 0), 0);
    // C1's own comment 自己的注释 is not one of the variable marks and survives the release of B1.
    EXPECT_EQ(back.GetCellTip(3, 1, 0), QStringLiteral("自己的注释"));
    // Only D4 holds 工程名称 now.
    EXPECT_EQ(back.GetNameCount(), 1);
}

TEST_F(DesignerVarCells, DateCommandsLookAtEveryNameOfTheCell)
{
    design(varCellSheet(false), 1, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        cell->SelectRange(2, 1, 2, 1);                       // B1, named 工程名称
        // The second press finds [DATE][1] among the cell's names and adds no copy, so B1 ends
        // with exactly two names.
        click(frm, "ToolButton28");
        click(frm, "ToolButton28");                           // a second press adds nothing
        EXPECT_EQ(VarCells::CellNames(cell, 2, 1, 0), (QStringList{QStringLiteral("工程名称"), QStringLiteral("[DATE][1]")}));
        // Cancelling removes only the date name; because 工程名称 stays, the note stays too.
        click(frm, "ToolButton30");
        // The date name goes; the cell stays the variable cell of 工程名称.
        EXPECT_EQ(VarCells::CellNames(cell, 2, 1, 0), QStringList{QStringLiteral("工程名称")});
        EXPECT_EQ(cell->GetCellNote(2, 1, 0), VarCells::Note);

        // C3 has no other name, so once the date name goes the note and the mark go with it.
        cell->SelectRange(3, 3, 3, 3);                       // a cell with a date name alone
        click(frm, "ToolButton28");
        click(frm, "ToolButton30");
        EXPECT_TRUE(VarCells::CellNames(cell, 3, 3, 0).isEmpty());
        EXPECT_EQ(cell->GetCellNote(3, 3, 0), QString());
        EXPECT_EQ(cell->IsCellMarked(3, 3, 0), 0);
    });
    // The names left are just 工程名称 on B1.
    EXPECT_EQ(back.GetNameCount(), 1);
    EXPECT_EQ(back.GetCellName(2, 1, 0), QStringLiteral("工程名称"));
}

TEST_F(DesignerVarCells, AClickOrSpaceOnAMarkedVariableCellOpensThePicker)
{
    // The click takes row 1 and renames B1 施工单位; the Space after it cancels.
    usePicker({1, -1});
    design(varCellSheet(false), 1, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        auto *view = cell->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(2, 1, true).center());
        ASSERT_EQ(g_pickerShown, QStringList{QStringLiteral("工程名称")});
        EXPECT_EQ(cell->GetCellName(2, 1, 0), QStringLiteral("施工单位"));
        EXPECT_EQ(cell->GetCellTip(2, 1, 0), QStringLiteral("定义变量：施工单位"));
        // The second picker shows the name set by the first, 施工单位, and Space opens no cell edit.
        QTest::keyClick(view, Qt::Key_Space);                // cancelled: nothing changes
        EXPECT_EQ(g_pickerShown, (QStringList{QStringLiteral("工程名称"), QStringLiteral("施工单位")}));
        EXPECT_FALSE(cell->IsCellEditing(2, 1));
        // A cell that is not marked is only selected.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(1, 1, true).center());
        EXPECT_EQ(g_pickerShown.size(), 2);
        EXPECT_EQ(cell->GetCurCol(), 1);
    });
    EXPECT_EQ(back.GetCellName(2, 1, 0), QStringLiteral("施工单位"));

    // Without the variable-cell mode the designer marks nothing, and a click only selects.
    usePicker({1});
    // With flags 0 the same click on B1 only selects it.
    design(varCellSheet(), 0, [](TCellDesignerFrm *frm) {
        auto *view = frm->Cell1()->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(2, 1, true).center());
        EXPECT_TRUE(g_pickerShown.isEmpty());
        EXPECT_EQ(frm->Cell1()->GetCurCol(), 2);
    });
}

// 单元格设置变量 makes the cell one of the designer's variable cells, so the conversions on
// return take its comment with its other marks and no clerk's table shows it.
TEST_F(DesignerVarCells, TheCommentOfASetVariableNeverReachesTheReturnedTable)
{
    // Runs the same steps under two flag sets; both include the variable-cell bit 1 and differ
    // only in the note the returned cell keeps.
    struct Case {
        unsigned flags;
        QString note;       // what the returned cell keeps of its marks
    };
    for (const Case &c : {Case{1 | 2, QString()}, Case{1 | 4, VarCells::Note}}) {
        SCOPED_TRACE(c.flags);
        usePicker({1});
        // Each pass picks row 1, so C3 becomes the variable cell of 施工单位 with note, tip and mark
        // while in the designer.
        design(plainSheet(), c.flags, [](TCellDesignerFrm *frm) {
            TCell *cell = frm->Cell1();
            cell->MoveToCell(3, 3);
            trigger(frm, "mniCellSetVar");
            EXPECT_EQ(cell->GetCellTip(3, 3, 0), QStringLiteral("定义变量：施工单位"));
            EXPECT_EQ(cell->GetCellNote(3, 3, 0), VarCells::Note);
            EXPECT_NE(cell->IsCellMarked(3, 3, 0), 0);
        });
        EXPECT_EQ(back.GetCellName(3, 3, 0), QStringLiteral("施工单位"));
        // Whatever the flags, the tip and the mark are gone from the returned cell; only the note
        // differs, empty for 1|2 and VarCells::Note for 1|4.
        EXPECT_EQ(back.GetCellTip(3, 3, 0), QString());
        EXPECT_EQ(back.IsCellMarked(3, 3, 0), 0);
        EXPECT_EQ(back.GetCellNote(3, 3, 0), c.note);
    }
}

TEST_F(DesignerVarCells, ChoiceCellsTakeTheChoiceOnlyWhenMadeAndAlwaysTheList)
{
    struct Case {
        // name labels the trace; result is what the stub returns, hasListOut and note are what it
        // hands out, text is the B2 text expected back.
        const char *name;
        int result;
        bool hasListOut;
        QString text, note;
    };
    const QString list = QStringLiteral("<PickSet A=\"1\"/>");
    const Case cases[] = {
        {"chosen", 1, true, QStringLiteral("合格"), QStringLiteral("<PickSet A=\"2\"/>")},
        {"closed", 0, true, QString(), QStringLiteral("<PickSet A=\"2\"/>")},
        {"unreadable", -1, true, QString(), list},
        {"internal error", -1, false, QString(), list},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The stub is a captureless lambda, so it reads the current case through this static
        // pointer, set again on every pass.
        static const Case *current = nullptr;
        current = &c;
        // Every call offers 合格 as the choice; only a result of 1 is expected to put it into B2.
        SetChoiceDialog([](QWidget *, const QString &, QString &listOut, bool &hasListOut, QString &chosen) {
            hasListOut = current->hasListOut;
            listOut = current->note;
            chosen = QStringLiteral("合格");
            return current->result;
        });
        TCell source;
        source.SetButtonCell(2, 2, 0, QStringLiteral("选"));   // shows its caption: no text of its own
        // B2 starts with the list as its note; for the last two cases the stub hands back that
        // same list.
        source.SetCellNote(2, 2, 0, list);
        source.SetButtonCell(3, 3, 0, QStringLiteral("选"));
        // C3 is a number button cell with the same list, and its note comes back unchanged in
        // every case.
        source.SetCellNumType(3, 3, 0, 1);                       // a number cell is no choice cell
        source.SetCellNote(3, 3, 0, list);
        design(GetSheetText(&source, 0), 0, [](TCellDesignerFrm *frm) {
            Q_EMIT frm->Cell1()->OnButtonCellClicked(2, 2, 0);
            Q_EMIT frm->Cell1()->OnButtonCellClicked(3, 3, 0);
        });
        // 合格 appears only in the chosen case; closed, unreadable and error results leave B2
        // without text.
        EXPECT_EQ(back.GetCellText(2, 2, 0), c.text);
        EXPECT_EQ(back.GetCellNote(2, 2, 0), c.note);
        EXPECT_EQ(back.GetCellNote(3, 3, 0), list);
    }
}

TEST_F(DesignerVarCells, SealsAreStampedUnderTheirNameOrAsFixedSeals)
{
    // A seal database with one seal named 施工章 is placed under 系统数据 before the designer opens.
    ASSERT_TRUE(SealTestData::createSealDatabaseWithSeal(home.filePath(QStringLiteral("系统数据/SystemData.db")), 5,
                                                         QStringLiteral("施工章")));
    struct Case {
        unsigned flags;
        // ticks gives one stamp per entry and whether the fixed-seal box is ticked for it;
        // pictures lists the floating image names expected back.
        QList<bool> ticks;            // one stamp per entry, "固定印章" ticked or not
        bool boxShown;
        QStringList pictures;
    };
    // With flags 8, two ticked stamps become fixed seals ZAD_0001_施工章 and ZAD_0002_施工章 and the
    // unticked third keeps the seal's name; with 9 the box is hidden and one picture 施工章 results;
    // with 0 the two stamps share a name and the second replaces the first.
    const Case cases[] = {
        {8, {true, true, false}, true, {QStringLiteral("ZAD_0001_施工章"), QStringLiteral("ZAD_0002_施工章"),
                                        QStringLiteral("施工章")}},
        {9, {true}, false, {QStringLiteral("施工章")}},           // variable-cell mode offers no fixed seals
        {0, {false, false}, false, {QStringLiteral("施工章")}},   // the same name twice: replaced
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        // The handler is captureless, so the tick to apply and whether the box was visible pass
        // through statics.
        static bool s_tick = false;
        static bool s_shown = false;
        Messages::setDialogHandler(QStringLiteral("frmStamperyManager"), [](QWidget *w) {
            auto *picker = static_cast<TfrmStamperyManager *>(w);
            s_shown = picker->CheckBox1->isVisibleTo(picker);
            // The box always opens unticked, so each tick comes from the case alone.
            EXPECT_FALSE(picker->CheckBox1->isChecked());
            picker->CheckBox1->setChecked(s_tick);
            picker->btnInsert->click();
            return picker->result();
        });
        design(plainSheet(), c.flags, [&](TCellDesignerFrm *frm) {
            // Stamps go down column B from row 2, one row per entry.
            int row = 2;
            for (const bool tick : c.ticks) {
                s_tick = tick;
                frm->Cell1()->MoveToCell(2, row++);
                click(frm, "btn2");
                EXPECT_EQ(s_shown, c.boxShown);
            }
        });
        QStringList names;
        // Picture names are read from the floating images of the first sheet of the returned
        // workbook.
        for (const auto &p : back.workbook()->sheet(0).floatImages)
            names << p.name;
        EXPECT_EQ(names, c.pictures);
        EXPECT_TRUE(Messages::recordTexts().isEmpty());
        // Stamping leaves no Temp folder behind in the home directory.
        EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Temp"))));
    }
}

} // namespace
