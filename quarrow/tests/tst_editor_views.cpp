// The three views of the project editor, the filter, the library box and the node helpers.
#include "support/EditorFixture.h"

#include "KyProjectUnit.h"
#include "MainStatusBar.h"
#include "TreeListLookup.h"

#include <QComboBox>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTest>

namespace {

// Tests, on the standard project fixture, how the project editor builds its template, sequence and
// time views, filters the template tree, follows the library box and loads a selected node's sheet
// into the pane, plus free checks of the node helpers and the file name rule. Each editor test
// opens m_path through the fixture's open. To reach another view it calls SetViewMode and then
// RefreshView before reading rows. Rows come from visibleRows, which indents two spaces per depth
// level. User-facing messages are caught in Messages::records, which the tests expect to be empty
// or count exactly.
class EditorViews : public StandardProjectTest
{
};

TEST_F(EditorViews, TemplateViewPutsTablesBeforeTheTemplatesOwnChildren)
{
    // The expected order lists the template's three tables (开工一 to 开工三) before its own attachment
    // children 附件A and 附件B, and the table under 附B表 sits one level deeper still.
    TfrmEditor *editor = open(m_path);
    EXPECT_TRUE(Messages::records().isEmpty()) << qPrintable(messageTexts().join('\n'));
    EXPECT_EQ(visibleRows(editor->tvMoban),
              QStringList({QStringLiteral("工程甲"), QStringLiteral("  开工报告"), QStringLiteral("    开工一"),
                           QStringLiteral("    开工二"), QStringLiteral("    开工三"), QStringLiteral("    附件A"),
                           QStringLiteral("    附件B"), QStringLiteral("      附B表"), QStringLiteral("        附表一"),
                           QStringLiteral("  竣工报告"), QStringLiteral("  子类空"), QStringLiteral("市政")}));
    EXPECT_EQ(editor->lblCurViewMode->text(), QStringLiteral("视图模式: 模板视图"));
    // Opening makes the project root current, so the sheet pane shows its info page and no sheet.
    EXPECT_EQ(editor->tvMoban->currentItem(), editor->tvMoban->topLevelItem(0));
    EXPECT_EQ(editor->SheetPane()->CurrentPage(), TEditorSheetPane::InfoPage);
}

TEST_F(EditorViews, SequenceViewShowsTablesInPlaceOfHiddenTemplates)
{
    TfrmEditor *editor = open(m_path);
    // The mode is set first, and RefreshView then fills tlRealView, the second tree that only the
    // sequence view uses; the later lookups read that tree.
    editor->SetViewMode(TEditorBase::SequenceView);
    editor->RefreshView();
    // Attachment rows follow their template in reverse library order; only 附件B has a table
    // below it, so 附件A stays hidden; the empty category stays visible.
    EXPECT_EQ(visibleRows(editor->tlRealView),
              QStringList({QStringLiteral("工程甲"), QStringLiteral("  开工一"), QStringLiteral("  开工二"),
                           QStringLiteral("  开工三"), QStringLiteral("  开工报告 - 附件B"), QStringLiteral("    附表一"),
                           QStringLiteral("  子类空"), QStringLiteral("市政")}));
    // Attachment 3 is 附件A; it stays in the tree, hidden, and still carries the "附" mark in its
    // second column.
    QTreeWidgetItem *hiddenA = findNode(editor->tlRealView, nkAttachment, 3);
    ASSERT_TRUE(hiddenA);
    EXPECT_TRUE(hiddenA->isHidden());
    EXPECT_EQ(hiddenA->text(1), QStringLiteral("附"));
    // The hidden template stands after its tables and before its attachment rows.
    QTreeWidgetItem *templ = FindTemplateListNode(editor->tlRealView, 2);
    ASSERT_TRUE(templ);
    QTreeWidgetItem *top = templ->parent();
    EXPECT_EQ(top->indexOfChild(templ), 3);
    EXPECT_EQ(top->child(4)->text(0), QStringLiteral("开工报告 - 附件B"));
    EXPECT_EQ(top->child(5)->text(0), QStringLiteral("开工报告 - 附件A"));
    EXPECT_EQ(FindTemplateListNode(editor->tlRealView, 99), nullptr);
    EXPECT_EQ(editor->lblCurViewMode->text(), QStringLiteral("视图模式: 顺序视图"));
}

TEST_F(EditorViews, TimeViewGroupsDatedTablesOfTheShownLibraryByMonth)
{
    TfrmEditor *editor = open(m_path);
    // The time view reuses tvMoban and puts a time root above the month groups.
    editor->SetViewMode(TEditorBase::TimeView);
    editor->RefreshView();
    // 借用竣工 belongs to library 2; 附表一 and 开工三 carry no readable date.
    EXPECT_EQ(visibleRows(editor->tvMoban),
              QStringList({QStringLiteral("工程甲"), QStringLiteral("  2024年01月"), QStringLiteral("    开工二"),
                           QStringLiteral("  2024年03月"), QStringLiteral("    开工一")}));
    EXPECT_EQ(NodeKind(editor->tvMoban->topLevelItem(0)), nkTimeRoot);

    // Month groups are found or inserted in text order.
    QTreeWidgetItem *root = editor->tvMoban->topLevelItem(0);
    // Worked case: 2024-03-31 finds the existing 2024年03月 group at index 1. 2024-02-01 gets a new
    // group at index 1, pushing March to 2. 2025-01-01 sorts after March and lands at index 3.
    EXPECT_EQ(editor->FindOrAddMonthNode(QDate(2024, 3, 31)), root->child(1));
    QTreeWidgetItem *feb = editor->FindOrAddMonthNode(QDate(2024, 2, 1));
    EXPECT_EQ(root->indexOfChild(feb), 1);
    EXPECT_EQ(NodeRecOf(feb)->Id, 3);
    QTreeWidgetItem *next = editor->FindOrAddMonthNode(QDate(2025, 1, 1));
    EXPECT_EQ(root->indexOfChild(next), 3);
    EXPECT_EQ(next->text(0), QStringLiteral("2025年01月"));
}

TEST_F(EditorViews, SwitchingLibrariesShowsOnlyThatLibrarysTables)
{
    TfrmEditor *editor = open(m_path);
    // The box lists the own library first, under the name "lib", then the borrowed ones. Index 1
    // is library 2, so its table 3 shows while the own library's table 1 drops out.
    ASSERT_EQ(editor->cboAllRefTempletFiles->count(), 3);
    EXPECT_EQ(editor->cboAllRefTempletFiles->itemText(0), QStringLiteral("lib"));
    editor->cboAllRefTempletFiles->setCurrentIndex(1);
    EXPECT_EQ(editor->ShownDbId(), 2);
    EXPECT_TRUE(findNode(editor->tvMoban, nkTable, 3));
    EXPECT_FALSE(findNode(editor->tvMoban, nkTable, 1));

    // A missing library leaves the shown one in place, and new tables keep going to it.
    editor->cboAllRefTempletFiles->setCurrentIndex(2);
    EXPECT_EQ(editor->ShownDbId(), 2);
    EXPECT_EQ(editor->cboAllRefTempletFiles->currentIndex(), 1);
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records()[0].text.contains(QStringLiteral("gone.dbx")));
}

TEST_F(EditorViews, MissingOwnLibraryIsReportedAndLeavesAnEmptyTree)
{
    // The project names a library that is not on disk. Opening gives one message, starting with
    // the prompt prefix and naming the file, and leaves no top-level node.
    const QString path = writeProject(QStringLiteral("乙.vdpk"), QStringLiteral("无此库.dbx"), standardTables());
    TfrmEditor *editor = open(path);
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records()[0].text.startsWith(QStringLiteral("提示：“")));
    EXPECT_TRUE(Messages::records()[0].text.contains(QStringLiteral("无此库.dbx")));
    EXPECT_EQ(editor->tvMoban->topLevelItemCount(), 0);
}

// The filter's cases are the model's (ViewBuilds); here the window's way to it: Enter in the key
// box filters and expands, the cancel button brings the whole library back.
TEST_F(EditorViews, FilterRunsFromTheKeyBoxAndIsCancelled)
{
    TfrmEditor *editor = open(m_path);
    // Return in the key box runs the filter. The matching branch stays, with its ancestors and the
    // top-level 市政 row, and the matched template is expanded.
    editor->Edit1->setText(QStringLiteral("kgbg"));
    QTest::keyClick(editor->Edit1, Qt::Key_Return);
    EXPECT_EQ(visibleRows(editor->tvMoban),
              QStringList({QStringLiteral("工程甲"), QStringLiteral("  开工报告"), QStringLiteral("    开工一"),
                           QStringLiteral("    开工二"), QStringLiteral("    开工三"), QStringLiteral("市政")}));
    EXPECT_TRUE(findNode(editor->tvMoban, nkTemplate, 2)->isExpanded());
    EXPECT_EQ(editor->tvMoban->currentItem(), editor->tvMoban->topLevelItem(0));
    // SpeedButton6 cancels the filter and restores all twelve rows shown in the template view
    // test.
    editor->SpeedButton6->click();
    EXPECT_EQ(visibleRows(editor->tvMoban).size(), 12);
    // An empty key cancels too.
    editor->FilterTree(QStringLiteral("竣工"));
    EXPECT_EQ(visibleRows(editor->tvMoban).size(), 3);
    editor->Edit1->clear();
    editor->btnFilter->click();
    EXPECT_EQ(visibleRows(editor->tvMoban).size(), 12);
}

TEST_F(EditorViews, FilterAnswersOnlyInTheTemplateView)
{
    TfrmEditor *editor = open(m_path);
    editor->SetViewMode(TEditorBase::TimeView);
    editor->RefreshView();
    // Outside the template view, FilterTree and CancelFilter each only show the same notice,
    // giving two equal texts. The five time rows stay as they were.
    editor->FilterTree(QStringLiteral("kgbg"));
    editor->CancelFilter();
    EXPECT_EQ(messageTexts(), QStringList(2, QStringLiteral("过滤只针对树形视图模式。")));
    EXPECT_EQ(visibleRows(editor->tvMoban).size(), 5);
}

TEST_F(EditorViews, SelectionLoadsTablesTemplatesAndExamples)
{
    TfrmEditor *editor = open(m_path);
    // A local status bar takes the node caption in panel 0 and the child count in panel 1.
    TMainStatusBar status;
    editor->SetStatusBar(&status);
    TEditorSheetPane *pane = editor->SheetPane();

    // Selecting template 2 tags the notebook with its id and shows its sheet on the pen page. The
    // example button is enabled because this template has an example. The format toolbars stay
    // off, since no user table is selected.
    editor->SelectNode(findNode(editor->tvMoban, nkTemplate, 2));
    EXPECT_EQ(status.panelText(0), QStringLiteral("当前节点: 开工报告"));
    EXPECT_EQ(status.panelText(1), QStringLiteral("5 个子象"));
    EXPECT_EQ(pane->NotebookTag(), 2);
    EXPECT_EQ(pane->CurrentPage(), TEditorSheetPane::PenPage);
    EXPECT_EQ(pane->CellForMoban()->GetCellText(1, 1, 0), QStringLiteral("模板2"));
    EXPECT_TRUE(pane->rbFL()->isEnabled());
    EXPECT_FALSE(pane->FormatToolbarsEnabled());
    EXPECT_FALSE(editor->IsUserTableSelected());
    EXPECT_TRUE(editor->IsTableOrTemplateSelected());

    // Example mode shows the template's example in the example control.
    pane->rbFL()->click();
    EXPECT_EQ(pane->CurrentPage(), TEditorSheetPane::DemoPage);
    EXPECT_EQ(pane->clDemo()->GetCellText(1, 1, 0), QStringLiteral("范例2"));

    // A table picked in the tree always opens in table mode.
    editor->SelectNode(findNode(editor->tvMoban, nkTable, 1));
    EXPECT_FALSE(pane->IsExampleMode());
    EXPECT_EQ(pane->CurrentPage(), TEditorSheetPane::PenPage);
    EXPECT_EQ(pane->CellForMoban()->GetCellText(1, 1, 0), QStringLiteral("开工一"));
    EXPECT_TRUE(pane->FormatToolbarsEnabled());
    EXPECT_TRUE(editor->IsUserTableSelected());
    EXPECT_EQ(editor->SelectedTableId(), 1);
    EXPECT_TRUE(editor->actMoveUp->isEnabled());

    // A template without an example: the example button goes off and table mode comes back.
    editor->SelectNode(findNode(editor->tvMoban, nkTemplate, 6));
    EXPECT_FALSE(pane->rbFL()->isEnabled());
    EXPECT_EQ(pane->CellForMoban()->GetCellText(1, 1, 0), QStringLiteral("模板6"));

    // A category has no sheet: the pane falls back to the info page and move-up turns off.
    editor->SelectNode(findNode(editor->tvMoban, nkCategory, 8));
    EXPECT_EQ(pane->CurrentPage(), TEditorSheetPane::InfoPage);
    EXPECT_FALSE(editor->actMoveUp->isEnabled());
    EXPECT_TRUE(Messages::records().isEmpty()) << qPrintable(messageTexts().join('\n'));
}

TEST_F(EditorViews, SequenceViewKeepsExampleModeForTables)
{
    TfrmEditor *editor = open(m_path);
    editor->SetViewMode(TEditorBase::SequenceView);
    editor->RefreshView();
    TEditorSheetPane *pane = editor->SheetPane();
    // In the sequence view, example mode survives moving from table 1 to table 2. Both show 范例2,
    // the example of their common template. rbMB then returns to the pen page with table 2's text.
    editor->SelectNode(findNode(editor->tlRealView, nkTable, 1));
    pane->rbFL()->click();
    EXPECT_EQ(pane->CurrentPage(), TEditorSheetPane::DemoPage);
    EXPECT_EQ(pane->clDemo()->GetCellText(1, 1, 0), QStringLiteral("范例2"));
    editor->SelectNode(findNode(editor->tlRealView, nkTable, 2));
    EXPECT_TRUE(pane->IsExampleMode());
    EXPECT_EQ(pane->CurrentPage(), TEditorSheetPane::DemoPage);
    pane->rbMB()->click();
    EXPECT_EQ(pane->CurrentPage(), TEditorSheetPane::PenPage);
    EXPECT_EQ(pane->CellForMoban()->GetCellText(1, 1, 0), QStringLiteral("开工二"));
}

TEST_F(EditorViews, TemplateInAnotherFormatLeavesTheSheetAsItWas)
{
    // The library is rewritten so that template 2 carries an extra trailing field. Selecting it
    // after template 3 must leave template 3's sheet text in the pane.
    writeLibrary(QStringLiteral("lib.dbx"), {{1, -1, 2, 1, QStringLiteral("类")},
                                            {2, 1, 4, 1, QStringLiteral("新格式"), {}, sheetWith(QStringLiteral("x")), {}, 1},
                                            {3, 1, 4, 2, QStringLiteral("旧格式"), {}, sheetWith(QStringLiteral("旧"))}});
    TfrmEditor *editor = open(m_path);
    editor->SelectNode(findNode(editor->tvMoban, nkTemplate, 3));
    editor->SelectNode(findNode(editor->tvMoban, nkTemplate, 2));
    EXPECT_EQ(editor->SheetPane()->CellForMoban()->GetCellText(1, 1, 0), QStringLiteral("旧"));
}

TEST_F(EditorViews, ContextMenuOffersExcelExportOnlyInTheTimeView)
{
    TfrmEditor *editor = open(m_path);
    for (int mode : {TEditorBase::TemplateView, TEditorBase::SequenceView, TEditorBase::TimeView}) {
        editor->SetViewMode(mode);
        editor->RefreshView();
        // aboutToShow is emitted directly, so the menu's visibility update runs without popping
        // the menu up. The export item must be visible in the time view only.
        Q_EMIT editor->PopupMenu1->aboutToShow();
        EXPECT_EQ(editor->miBatchExportExcel->isVisible(), mode == TEditorBase::TimeView) << mode;
    }
}

TEST_F(EditorViews, SampleProjectOfTheDemoFolderOpensAndEveryTableLoads)
{
    // The demo folder as the build writes it, copied so that the test writes only its own files.
    const QString app = QStringLiteral(QUARROW_APP_DIR);
    const QString project = app + QStringLiteral("/工程文件/滨江花园一期3#住宅楼.vdpk");
    // The test is skipped when the build has not produced the demo folder. Otherwise library and
    // project are copied under home(), so selections write only there.
    if (!QFileInfo::exists(project))
        GTEST_SKIP() << "demo folder not built";
    copyFolder(app + QStringLiteral("/系统数据"), home() + QStringLiteral("/系统数据"));
    QFile::copy(project, home() + QStringLiteral("/工程文件/样例.vdpk"));
    TfrmEditor *editor = open(home() + QStringLiteral("/工程文件/样例.vdpk"));
    int tables = 0;
    for (int mode : {TEditorBase::TemplateView, TEditorBase::SequenceView, TEditorBase::TimeView}) {
        editor->SetViewMode(mode);
        editor->RefreshView();
        // Each mode's table nodes are gathered from the tree that mode uses, and every one must
        // load without a failed sheet. tables keeps the largest count seen in any mode.
        QTreeWidget *tree = mode == TEditorBase::SequenceView ? editor->tlRealView : editor->tvMoban;
        QList<QTreeWidgetItem *> nodes;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (NodeKind(*it) == nkTable)
                nodes << *it;
        EXPECT_FALSE(nodes.isEmpty()) << mode;
        tables = std::max(tables, int(nodes.size()));
        for (QTreeWidgetItem *node : nodes) {
            editor->SelectNode(node);
            EXPECT_FALSE(editor->SheetPane()->IsLoadFailed()) << qPrintable(node->text(0));
        }
    }
    // Six tables belong to the own library, one to the borrowed municipal library.
    EXPECT_EQ(tables, 6);
    // The box holds the own library and one borrowed library. Switching to index 1 shows the
    // borrowed table 7.
    ASSERT_EQ(editor->cboAllRefTempletFiles->count(), 2);
    editor->cboAllRefTempletFiles->setCurrentIndex(1);
    EXPECT_TRUE(findNode(editor->tvMoban, nkTable, 7));
    EXPECT_TRUE(Messages::records().isEmpty()) << qPrintable(messageTexts().join('\n'));
}

// A kind paired with its expected image index, where -1 stands for no image role at all.
struct ImageCase {
    int kind;
    int image;
};

TEST(EditorSupport, NodeImagesFollowTheKind)
{
    // Kinds 0 and 7 get no image: the image role is invalid and the icon is null. Every other kind
    // listed gets both an index and an icon.
    const ImageCase cases[] = {{1, 12}, {2, 1}, {3, 2}, {4, 3}, {5, 14}, {6, 61}, {0, -1}, {7, -1}};
    QTreeWidget tree;
    for (const ImageCase &c : cases) {
        QTreeWidgetItem *node = AddTreeNode(MakeNodeRec(1, QStringLiteral("n"), c.kind, 0), nullptr, &tree);
        EXPECT_EQ(node->data(0, NodeImageRole).isValid() ? node->data(0, NodeImageRole).toInt() : -1, c.image) << c.kind;
        EXPECT_EQ(node->icon(0).isNull(), c.image < 0) << c.kind;
    }
}

TEST(EditorSupport, InsertedNodesStandBeforeTheirSibling)
{
    QTreeWidget tree;
    // InsertTreeNode places "a" before its sibling b under the same parent. InsertTreeListNode,
    // given the top-level parent, places "top" before it at the top level, keeping its record with
    // id 4.
    QTreeWidgetItem *parent = AddTreeNode(MakeNodeRec(1, QStringLiteral("p"), 2, -1), nullptr, &tree);
    QTreeWidgetItem *b = AddTreeNode(MakeNodeRec(2, QStringLiteral("b"), 5, 1), parent, &tree);
    InsertTreeNode(MakeNodeRec(3, QStringLiteral("a"), 5, 1), b, &tree);
    InsertTreeListNode(MakeNodeRec(4, QStringLiteral("top"), 2, -1), parent, &tree);
    EXPECT_EQ(parent->child(0)->text(0), QStringLiteral("a"));
    EXPECT_EQ(parent->child(1), b);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("top"));
    EXPECT_EQ(NodeRecOf(tree.topLevelItem(0))->Id, 4);
}

TEST(EditorSupport, FileNameCheck)
{
    // An empty name passes. 260 characters pass and 261 fail. Each of the nine reserved characters
    // fails even between ordinary letters.
    EXPECT_TRUE(IsValidFileName(QString()));
    EXPECT_TRUE(IsValidFileName(QStringLiteral("开工报告 (1).txt")));
    EXPECT_TRUE(IsValidFileName(QString(260, QLatin1Char('a'))));
    EXPECT_FALSE(IsValidFileName(QString(261, QLatin1Char('a'))));
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        EXPECT_FALSE(IsValidFileName(QStringLiteral("a") + c + QStringLiteral("b"))) << qPrintable(QString(c));
}

} // namespace
