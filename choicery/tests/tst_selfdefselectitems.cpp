// The choice-list dialog as InsertCustomItem runs it: each case drives the shown dialog through
// the dialog seam, then checks the chosen text and the list text handed back.
#include "SelfDefSelectItems.h"

#include "LxGrid.h"
#include "MessageService.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives the choice-list dialog through RunCustomItemDialog, with a test script in place of the
// user. run stores the script in g_script and registers runScript as the dialog handler under the
// dialog's name. RunCustomItemDialog then hands the built dialog to runScript, and the script's
// return value stands for the dialog's result. click imitates a button press and reports -1 while
// the dialog stays open. Each case then checks the result, the chosen text and the list text
// handed back.
std::function<int(TfrmSelfDefSelectItems &)> g_script;

int runScript(QWidget *w)
{
    // The handler receives the dialog as a plain widget; the cast relies on the handler being
    // registered only under this dialog's name.
    return g_script(*static_cast<TfrmSelfDefSelectItems *>(w));
}

struct Outcome {
    // -2 is none of the values RunCustomItemDialog returns (1, 0 or -1), so a run that never
    // reached it stays visible.
    int result = -2;
    QString list;
    QString chosen;
};

Outcome run(const QString &listXml, std::function<int(TfrmSelfDefSelectItems &)> script)
{
    g_script = std::move(script);
    // The handler is registered again for each run and cleared in TearDown, so a later case never
    // sees an old script.
    Messages::setDialogHandler(QStringLiteral("frmSelfDefSelectItems"), runScript);
    Outcome o;
    o.result = RunCustomItemDialog(nullptr, listXml, &o.list, &o.chosen);
    return o;
}

// The dialog's own buttons end it as the user's click would: the result the exec would return.
int click(TfrmSelfDefSelectItems &d, QPushButton *button)
{
    // Setting -1 first means that a button which refuses to close the dialog, such as "插入" on an
    // empty list, leaves -1 as the answer.
    d.setResult(-1);
    button->click();
    return d.result() == -1 ? -1 : d.result();
}

QStringList numbers(const TfrmSelfDefSelectItems &d)
{
    QStringList out;
    // Data rows run from HeaderRowCount up to RowCount, and column 0 holds the row number shown to
    // the user.
    for (int r = d.grdItems->HeaderRowCount(); r < d.grdItems->RowCount(); ++r)
        out << d.grdItems->Cells(0, r);
    return out;
}

class ChoiceDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { Messages::beginScript(); }
    void TearDown() override
    {
        Messages::setDialogHandler(QStringLiteral("frmSelfDefSelectItems"), nullptr);
        Messages::endScript();
    }
};

TEST_F(ChoiceDialogTest, AnEmptyListCannotBeChosenFromAndCancelStillWritesItBack)
{
    const Outcome o = run(QString(), [](TfrmSelfDefSelectItems &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("私有信息"));
        // List mode keeps the tree panel hidden.
        EXPECT_TRUE(d.pnlTree->isHidden());
        EXPECT_EQ(d.grdItems->DataRowCount(), 0);
        EXPECT_EQ(click(d, d.btnInsert), -1);   // refused, the dialog stays
        return click(d, d.btnCancel);
    });
    EXPECT_EQ(o.result, 0);
    EXPECT_TRUE(o.chosen.isEmpty());
    // Cancelling an empty list still hands back a list built by the dialog, in list mode, not the
    // empty input.
    EXPECT_EQ(o.list, ChoiceList::build({}));
    EXPECT_TRUE(o.list.contains(QStringLiteral("DisplayMode=\"0\"")));
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("请选择有效的信息内容。")});
}

TEST_F(ChoiceDialogTest, TheChosenItemKeepsItsBlanksWhileTheStoredListIsTrimmed)
{
    const QString longItem = QStringLiteral("钢筋规格、数量、位置、搭接长度及锚固长度符合设计要求和施工规范规定");
    const QString in = ChoiceList::build({QStringLiteral("合格"), longItem});
    const Outcome o = run(in, [&](TfrmSelfDefSelectItems &d) {
        EXPECT_EQ(d.Items(), QStringList({"合格", longItem}));
        EXPECT_EQ(numbers(d), QStringList({"1", "2"}));
        EXPECT_EQ(d.CurrentItem(), 0);
        d.AddRow();
        EXPECT_EQ(numbers(d), QStringList({"1", "2", "3"}));
        EXPECT_EQ(d.CurrentItem(), 2);
        // Row HeaderRowCount() + 2 is the third data row, the one AddRow just made. Its padded
        // text is chosen as typed, but it is stored trimmed.
        EXPECT_TRUE(d.grdItems->CommitCellText(1, d.grdItems->HeaderRowCount() + 2, QStringLiteral("  不合格  ")));
        return click(d, d.btnInsert);
    });
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.chosen, QStringLiteral("  不合格  "));
    const auto back = ChoiceList::parse(o.list);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->items, QStringList({"合格", longItem, "不合格"}));
}

TEST_F(ChoiceDialogTest, RowCommandsRenumberAndMoveOneRowAtATime)
{
    const QString in = ChoiceList::build({"a", "b", "c", "d"});
    const Outcome o = run(in, [](TfrmSelfDefSelectItems &d) {
        // Item 1 is "b". After the delete, the current item is 1 again, now holding "c", where the
        // deleted row stood.
        d.SelectItem(1);
        Messages::pushAnswer(Messages::Yes);
        d.DeleteRows();
        EXPECT_EQ(d.Items(), QStringList({"a", "c", "d"}));
        EXPECT_EQ(numbers(d), QStringList({"1", "2", "3"}));
        EXPECT_EQ(d.CurrentItem(), 1);
        d.AddRow();
        EXPECT_EQ(numbers(d).last(), QStringLiteral("4"));
        // Item 2, "d", moves up to index 1 and stays current.
        d.SelectItem(2);
        d.MoveRow(true);
        EXPECT_EQ(d.Items(), QStringList({"a", "d", "c", ""}));
        EXPECT_EQ(numbers(d), QStringList({"1", "2", "3", "4"}));
        EXPECT_EQ(d.CurrentItem(), 1);
        // With this row selected along with the current one, the move is refused with the
        // single-row message and the items stay as they were.
        d.grdItems->SelectRow(d.grdItems->HeaderRowCount() + 3);
        d.MoveRow(false);   // two rows selected
        EXPECT_EQ(d.Items(), QStringList({"a", "d", "c", ""}));
        return click(d, d.btnCancel);
    });
    EXPECT_EQ(o.result, 0);
    // The added empty row comes back stored as two blanks.
    EXPECT_EQ(ChoiceList::parse(o.list)->items, QStringList({"a", "d", "c", "  "}));
    EXPECT_EQ(Messages::recordTexts(), QStringList({"你确认要删除选定的信息内容吗？", "移动的行数只针对单行，请重新选择。"}));
}

TEST_F(ChoiceDialogTest, TheCloseBoxLeavesTheListAsItCame)
{
    const QString in = ChoiceList::build({"a"});
    const Outcome o = run(in, [](TfrmSelfDefSelectItems &d) {
        d.AddRow();
        // Closing with the window's close box gives 0 and hands back the input text, so the added
        // row is dropped.
        d.close();
        return d.result();
    });
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.list, in);
}

TEST_F(ChoiceDialogTest, ATreeListComesBackUnchangedWhateverCloses)
{
    const QString tree = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<PickSet DisplayMode=\"1\"><N Name=\"材料\" Type=\"0\">"
        "<N Name=\"钢筋\" Type=\"1\"/></N></PickSet>");
    // way 0 first tries "插入", which tree mode refuses, then cancels; way 1 cancels; way 2 closes
    // the window. Each way must hand the tree text back byte for byte, including its line break.
    for (int way = 0; way < 3; ++way) {
        const Outcome o = run(tree, [way](TfrmSelfDefSelectItems &d) {
            EXPECT_TRUE(d.IsTreeMode());
            EXPECT_FALSE(d.pnlTree->isHidden());
            EXPECT_EQ(d.tvItems->topLevelItemCount(), 1);
            EXPECT_EQ(d.tvItems->topLevelItem(0)->child(0)->text(0), QStringLiteral("钢筋"));
            // Tree mode makes the first top-level node current.
            EXPECT_EQ(d.tvItems->currentItem(), d.tvItems->topLevelItem(0));
            if (way == 0) {
                EXPECT_EQ(click(d, d.btnInsert), -1);
            }
            if (way == 2) {
                d.close();
                return d.result();
            }
            return click(d, d.btnCancel);
        });
        EXPECT_EQ(o.result, 0) << way;
        EXPECT_EQ(o.list, tree) << way;
    }
}

// "取消" or Escape (sent where the user's key goes) on a text the dialog cannot show as its own
// list: another mode, or XML of another kind. It goes back as it came; a changed list does not.
TEST_F(ChoiceDialogTest, CancelHandsBackATextOfAnotherKindAsItCame)
{
    const QString texts[] = {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<PickSet DisplayMode=\"2\" Content=\"vNc=\"/>"),
        QStringLiteral("<ProjectInfos><Info Name=\"工程名称\" Content=\"甲\"/></ProjectInfos>"),
        QStringLiteral("<Other Content=\"vNc=\"/>"),
    };
    for (const QString &in : texts) {
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(qPrintable(in + (escape ? QStringLiteral(" / Escape") : QStringLiteral(" / 取消"))));
            const Outcome o = run(in, [escape](TfrmSelfDefSelectItems &d) {
                if (!escape)
                    return click(d, d.btnCancel);
                // Escape is sent to the focused widget, as a real key would be. This requires the
                // dialog to be shown and active first.
                d.show();
                d.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
                QWidget *focus = QApplication::focusWidget();
                EXPECT_NE(focus, nullptr);
                // Presetting -1 shows whether Escape really ended the dialog with a result.
                d.setResult(-1);
                QTest::keyClick(focus ? focus : static_cast<QWidget *>(&d), Qt::Key_Escape);
                EXPECT_FALSE(d.isVisible());
                return d.result();
            });
            EXPECT_EQ(o.result, 0);
            EXPECT_EQ(o.list, in);
        }
    }
    // A row added to it makes a list of the dialog's own.
    const Outcome changed = run(texts[0], [](TfrmSelfDefSelectItems &d) {
        d.AddRow();
        EXPECT_TRUE(d.grdItems->CommitCellText(1, d.grdItems->HeaderRowCount(), QStringLiteral("新")));
        return click(d, d.btnCancel);
    });
    EXPECT_EQ(changed.list, ChoiceList::build({QStringLiteral("新")}));
}

TEST_F(ChoiceDialogTest, AListTextThatIsNoXmlIsReportedAndHandedBackAsItWas)
{
    // A text that cannot be read never opens the dialog. One message is shown, the result is -1,
    // and the input comes back unchanged.
    const Outcome o = run(QStringLiteral("变量格"), [](TfrmSelfDefSelectItems &) {
        ADD_FAILURE() << "the dialog must not open";
        return 0;
    });
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.list, QStringLiteral("变量格"));
    EXPECT_EQ(Messages::recordTexts().size(), 1);
}

TEST_F(ChoiceDialogTest, ImportTakesOnlyListFilesAndExportWritesOne)
{
    QTemporaryDir dir;
    const QString exported = dir.filePath(QStringLiteral("out.pklst"));
    const QString treeFile = dir.filePath(QStringLiteral("tree.pklst"));
    QFile f(treeFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A tree-mode file, which import must refuse because the dialog only takes lists.
    f.write("<?xml version=\"1.0\" encoding=\"GB2312\"?><PickSet DisplayMode=\"1\"><N Name=\"a\"/></PickSet>");
    f.close();

    const Outcome o = run(ChoiceList::build({"x", "y"}), [&](TfrmSelfDefSelectItems &d) {
        EXPECT_TRUE(d.ExportFile(exported));
        // Both the tree file and the missing file are refused, and the grid keeps its items. Three
        // messages are recorded in all: export success, the invalid-file message, and one for the
        // missing file.
        EXPECT_FALSE(d.ImportFile(treeFile));
        EXPECT_FALSE(d.ImportFile(dir.filePath(QStringLiteral("none.pklst"))));
        EXPECT_EQ(d.Items(), QStringList({"x", "y"}));
        // Overwriting the file with a list makes the same path import, replacing the items and
        // making row 0 current.
        EXPECT_TRUE(ChoiceList::saveFile(treeFile, {"p", "q", "r"}));
        EXPECT_TRUE(d.ImportFile(treeFile));
        EXPECT_EQ(d.Items(), QStringList({"p", "q", "r"}));
        EXPECT_EQ(d.CurrentItem(), 0);
        return click(d, d.btnCancel);
    });
    // Cancel hands back the imported list, while the exported file still holds the items as they
    // were before the import.
    EXPECT_EQ(ChoiceList::parse(o.list)->items, QStringList({"p", "q", "r"}));
    EXPECT_EQ(ChoiceList::loadFile(exported)->items, QStringList({"x", "y"}));
    ASSERT_EQ(Messages::recordTexts().size(), 3);
    EXPECT_EQ(Messages::recordTexts()[0], QStringLiteral("文件导出成功。"));
    EXPECT_TRUE(Messages::recordTexts()[1].contains(QStringLiteral("不是有效的信息内容文件")));
}

TEST_F(ChoiceDialogTest, ADoubleClickOnTheNumberChoosesTheRow)
{
    const Outcome o = run(ChoiceList::build({"a", "b"}), [](TfrmSelfDefSelectItems &d) {
        d.SelectItem(1);
        d.setResult(-1);
        // A double-click on column 0 of the second data row chooses that row and ends the dialog
        // with 1.
        d.grdItems->OnDblClickCell(0, d.grdItems->HeaderRowCount() + 1);
        return d.result();
    });
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.chosen, QStringLiteral("b"));
}

} // namespace
