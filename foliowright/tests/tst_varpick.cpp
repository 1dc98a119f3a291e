// The variable picker "选取变量": both pages and grids from the variables file, the checks of
// 确定, the overwrite question and the variables table behind "变量列表".
#include "GbkText.h"
#include "LxGrid.h"
#include "MessageService.h"
#include "SystemVarsFrm.h"
#include "TCell.h"
#include "VarCells.h"
#include "VarPick.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Entries whose VarType is PROJECT in any letter case are expected in the project grid (LxGrid2).
// SYSTEM or a missing VarType goes to the system grid (LxGrid1), with the name kept untrimmed.
const QString kVariables = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"GB2312\"?><ProjectInfos>"
    "<Info Name=\"工程名称\" Content=\"\" CellType=\"普通\" VarType=\"PROJECT\"/>"
    "<Info Name=\"施工单位\" CellType=\"普通\" VarType=\"project\"/>"
    "<Info Name=\"天气\" CellType=\"下拉框\" VarType=\"SYSTEM\"/>"
    "<Info Name=\"  资料员 \" CellType=\"普通\"/>"
    "</ProjectInfos>");

// Each test gets its own temporary folder and variables file, plus a cell that already defines
// 工程名称.
class VarPick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("工程信息.xml"));
        // The file is written through Gbk to match the GB2312 declaration in its header.
        ASSERT_TRUE(Gbk::writeFile(file, kVariables));
        // B2 holds 工程名称 with its comment; C3 is the cell being set.
        cell.DefineName(QStringLiteral("工程名称"), 2, 2, 0);
        // This tip is what the "Yes" overwrite answer is expected to remove.
        cell.SetCellTip(2, 2, 0, VarCells::TipPrefix + QStringLiteral("工程名称"));
        // Message boxes are recorded for Messages::records(); the table test restarts the script
        // with each case's answers.
        Messages::beginScript();
    }
    void TearDown() override { Messages::endScript(); }

    // A picker as the designer opens it for a cell whose name is `current`.
    std::unique_ptr<TVarPickFrm> open(const QString &current = {})
    {
        auto frm = std::make_unique<TVarPickFrm>();
        // The cell is attached before loading, because the tests expect the project grid's √
        // column to mark names the cell already defines.
        frm->AttachCell(&cell);
        frm->LoadVariables(file);
        frm->SetVarName(current);
        // The form is shown so that isVisible on its labels reflects the form's own choice.
        frm->show();
        return frm;
    }
    static QStringList column(TLxGrid *grid, int col)
    {
        QStringList out;
        // Header rows are skipped, so element 0 is the first data row.
        for (int r = grid->HeaderRowCount(); r < grid->RowCount(); ++r)
            out << grid->Cells(col, r);
        return out;
    }

    QTemporaryDir dir;
    QString file;
    TCell cell;
};

TEST_F(VarPick, PagesListSystemAndProjectVariablesAndWhichAreUsed)
{
    auto frm = open();
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("选取变量"));
    EXPECT_EQ(column(frm->LxGrid1, 0), (QStringList{QStringLiteral("天气"), QStringLiteral("  资料员 ")}));
    EXPECT_EQ(column(frm->LxGrid1, 1), (QStringList{QStringLiteral("下拉框"), QStringLiteral("普通")}));
    EXPECT_EQ(column(frm->LxGrid2, 0), (QStringList{QStringLiteral("工程名称"), QStringLiteral("施工单位")}));
    // Only 工程名称 is marked, because only it is defined on the cell.
    EXPECT_EQ(column(frm->LxGrid2, 2), (QStringList{QStringLiteral("√"), QString()}));
    EXPECT_EQ(frm->pgc2->currentWidget(), frm->LxGrid2) << "工程概况信息 is shown first";
    EXPECT_TRUE(frm->lblNoVar->isVisible());
    // The grids are expected to be read-only.
    EXPECT_FALSE(frm->LxGrid1->CanEditCell(0, 1));
    EXPECT_EQ(frm->LxGrid1->Row(), 1);
    EXPECT_EQ(frm->LxGrid2->Row(), 1);
    EXPECT_TRUE(frm->btn5->isEnabled());

    auto named = open(QStringLiteral("施工单位"));
    EXPECT_FALSE(named->lblNoVar->isVisible());
    EXPECT_EQ(named->edtCurName->text(), QStringLiteral("施工单位"));
    EXPECT_EQ(named->edt1->text(), QStringLiteral("施工单位"));
}

TEST_F(VarPick, OkFollowsTheShownPageAndAMissingOrBrokenFileGivesEmptyGrids)
{
    ASSERT_TRUE(Gbk::writeFile(file, QStringLiteral("<ProjectInfos><Info Name=\"甲\"/></ProjectInfos>")));
    auto frm = open();
    // The one entry lacks a VarType, so the project grid is empty and OK is disabled on its page.
    EXPECT_FALSE(frm->btn5->isEnabled()) << "no project variables";
    frm->pgc2->setCurrentWidget(frm->LxGrid1);
    EXPECT_TRUE(frm->btn5->isEnabled());
    frm->pgc2->setCurrentWidget(frm->LxGrid2);
    frm->pgc1->setCurrentIndex(1);
    EXPECT_TRUE(frm->btn5->isEnabled()) << "手工修改 always may";

    QFile::remove(file);
    frm = open();
    EXPECT_EQ(frm->LxGrid1->DataRowCount() + frm->LxGrid2->DataRowCount(), 0);
    // A missing file is expected to stay silent, while a malformed one reports its name once.
    EXPECT_TRUE(Messages::records().isEmpty());

    ASSERT_TRUE(Gbk::writeFile(file, QStringLiteral("<ProjectInfos><Info")));
    frm = open();
    EXPECT_EQ(frm->LxGrid1->DataRowCount() + frm->LxGrid2->DataRowCount(), 0);
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records().first().text.contains(QStringLiteral("工程信息.xml")));
    frm->pgc1->setCurrentIndex(1);
    frm->edt1->setText(QStringLiteral("手写"));
    frm->btn5->click();
    EXPECT_EQ(frm->VarName(), QStringLiteral("手写"));
}

TEST_F(VarPick, OkChecksTheChoiceAndAsksBeforeTakingANameInUse)
{
    struct Case {
        const char *name;
        int page;                       // 0 列表选取, 1 手工修改
        bool systemGrid;
        int row;                        // data row of the shown grid
        QString typed;
        QString current;                // the cell's name
        QList<Messages::Button> answers;
        QString message;                // the one information box, if any
        QString chosen;                 // empty: stays open
    };
    const Case cases[] = {
        {"a project variable", 0, false, 1, {}, {}, {}, {}, QStringLiteral("施工单位")},
        {"trimmed system variable", 0, true, 1, {}, {}, {}, {}, QStringLiteral("资料员")},
        {"in use, No", 0, false, 0, {}, {}, {Messages::No}, {}, {}},
        {"in use, Yes", 0, false, 0, {}, {}, {Messages::Yes}, {}, QStringLiteral("工程名称")},
        {"the cell's own name", 1, false, 0, QStringLiteral("工程名称"), QStringLiteral("工程名称"), {}, {},
         QStringLiteral("工程名称")},
        {"typed", 1, false, 0, QStringLiteral("  新变量 "), {}, {}, {}, QStringLiteral("新变量")},
        {"typed nothing", 1, false, 0, QStringLiteral("   "), {}, {}, QStringLiteral("变量名称不能为空，请重新输入。"), {}},
    };
    // Each case opens a fresh picker. "in use" rows pick 工程名称 (project row 0), which is already
    // defined on the cell, so a question is expected.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Messages::beginScript(c.answers);
        // Restored every time, since an earlier "Yes" case removes it.
        cell.SetCellTip(2, 2, 0, VarCells::TipPrefix + QStringLiteral("工程名称"));
        auto frm = open(c.current);
        frm->pgc1->setCurrentIndex(c.page);
        TLxGrid *grid = c.systemGrid ? frm->LxGrid1 : frm->LxGrid2;
        frm->pgc2->setCurrentWidget(grid);
        // Data row c.row sits below the header rows.
        grid->FocusCell(0, grid->HeaderRowCount() + c.row);
        frm->edt1->setText(c.typed);
        frm->btn5->click();
        // Accepted exactly when a name was chosen; "No" or a blank name keeps the picker open.
        EXPECT_EQ(frm->result() == QDialog::Accepted, !c.chosen.isEmpty());
        EXPECT_EQ(frm->VarName(), c.chosen);
        QStringList infos;
        int questions = 0;
        for (const Messages::Record &r : Messages::records()) {
            if (r.icon == Messages::Icon::Question) {
                ++questions;
                EXPECT_EQ(r.text, QStringLiteral("变量“工程名称”已经被使用，是否要覆盖？"));
            } else {
                infos << r.text;
            }
        }
        // Every scripted answer must be consumed by exactly one overwrite question.
        EXPECT_EQ(questions, c.answers.size());
        EXPECT_EQ(infos, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // Yes takes the comment off the cell that has the name now.
        const bool tipGone = c.answers.contains(Messages::Yes);
        EXPECT_EQ(cell.GetCellTip(2, 2, 0).isEmpty(), tipGone);
    }
}

TEST_F(VarPick, AnEmptyListAndADoubleClickAct)
{
    // The project entry's name is blank, and 甲 is the only system variable.
    ASSERT_TRUE(Gbk::writeFile(file, QStringLiteral("<ProjectInfos><Info Name=\" \" VarType=\"PROJECT\"/>"
                                                    "<Info Name=\"甲\"/></ProjectInfos>")));
    auto frm = open();
    frm->btn5->click();
    EXPECT_EQ(frm->result(), int(QDialog::Rejected));
    frm->pgc2->setCurrentWidget(frm->LxGrid1);
    // Leaves the system grid with only its header, so OK finds nothing to select.
    frm->LxGrid1->SetRowCount(frm->LxGrid1->HeaderRowCount());
    frm->btn5->click();
    QStringList texts;
    for (const Messages::Record &r : Messages::records())
        texts << r.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("变量名称不能为空，请重新选择。"), QStringLiteral("请选择要被填充的变量名称。")}));

    frm = open();
    frm->pgc2->setCurrentWidget(frm->LxGrid1);
    // A double click on the first data row chooses it as OK would.
    frm->LxGrid1->OnDblClickCell(0, frm->LxGrid1->HeaderRowCount());
    EXPECT_EQ(frm->VarName(), QStringLiteral("甲"));
}

TEST_F(VarPick, TheVariablesTableRewritesTheFileAndTheGrids)
{
    // The handler stands in for the modal run of the variables table and adds one system variable
    // (page 0).
    Messages::setDialogHandler(QStringLiteral("frmSystemVars"), [](QWidget *w) {
        auto *vars = static_cast<TfrmSystemVars *>(w);
        vars->pgcVars->setCurrentIndex(0);
        vars->NewVariable(false);
        return int(QDialog::Accepted);
    });
    auto frm = open();
    ASSERT_EQ(frm->LxGrid1->DataRowCount(), 2);
    frm->btn1->click();
    EXPECT_EQ(frm->LxGrid1->DataRowCount(), 3);
    EXPECT_EQ(column(frm->LxGrid1, 0).last(), QStringLiteral("变量1"));
    EXPECT_TRUE(Gbk::readFile(file).contains(QStringLiteral("变量1")));
    // After the grids are reloaded, the system page has a row again, so OK is enabled.
    EXPECT_TRUE(frm->btn5->isEnabled());

    // Cancelled, nothing is written; without the file the button does nothing.
    Messages::setDialogHandler(QStringLiteral("frmSystemVars"), [](QWidget *) { return int(QDialog::Rejected); });
    const QString before = Gbk::readFile(file);
    frm->btn1->click();
    EXPECT_EQ(Gbk::readFile(file), before);
    QFile::remove(file);
    // With the file gone, the button neither opens the table nor creates the file.
    frm->btn1->click();
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
