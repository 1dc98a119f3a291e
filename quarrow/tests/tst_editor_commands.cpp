// The project editor's table commands, its save triggers and its close query.
#include "support/EditorFixture.h"

#include "AppManage.h"
#include "KyProjectUnit.h"
#include "MainFrm.h"
#include "MainStatusBar.h"
#include "ProjectFileBuilder.h"
#include "ProjectFileRecover.h"
#include "TCell.h"
#include "CellView.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QMdiArea>
#include <QMenu>
#include <QRadioButton>
#include <QTest>

namespace {

// 类 holds template 甲 with three tables and an attachment, and template 乙 with one table.
class EditorCommands : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        writeLibrary(QStringLiteral("lib.dbx"), {{1, -1, 2, 1, QStringLiteral("类")},
                                                {2, 1, 4, 1, QStringLiteral("甲"), {}, sheetWith(QStringLiteral("模板甲"))},
                                                {3, 2, 3, 1, QStringLiteral("甲附")},
                                                {4, 1, 4, 2, QStringLiteral("乙"), {}, sheetWith(QStringLiteral("模板乙"))}});
        m_path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("lib.dbx"),
                              {{1, QStringLiteral("甲一"), 2, QStringLiteral("2024-03-05")},
                               {2, QStringLiteral("乙一"), 4, QStringLiteral("2024-03-06")},
                               {3, QStringLiteral("甲二"), 2, QStringLiteral("2024-03-07")},
                               {4, QStringLiteral("甲三"), 2, QStringLiteral("2024-04-01")},
                               {5, QStringLiteral("坏表"), 4, QStringLiteral("2024-04-02"), QByteArray("!!不是表格!!")}});
    }

    // The sequence view has a tree of its own, tlRealView; the template and time views both
    // rebuild tvMoban, so helpers that look nodes up must ask this first.
    QTreeWidget *tree() const { return m_editor->ViewMode() == TEditorBase::SequenceView ? m_editor->tlRealView : m_editor->tvMoban; }
    // Selecting is what the tests use to leave a table: the editor saves or hands off the table
    // shown before, and may ask about a failed write, before the new node becomes current.
    void select(int id) { m_editor->SelectNode(findNode(tree(), nkTable, id)); }
    // SetViewMode only records the mode; RefreshView rebuilds the tree, and that rebuild is one of
    // the triggers that must save the shown table first.
    void setView(int mode)
    {
        m_editor->SetViewMode(mode);
        m_editor->RefreshView();
    }
    // The pane's editing cell, which shows the selected table or template sheet.
    TCell *pen() const { return m_editor->SheetPane()->CellForMoban(); }
    // Writes A1 and raises the modified flag directly, without key events, so the keyboard
    // refusals never apply here; the modified flag is what makes CanSaveTable true and a later
    // step save.
    void type(const QString &text)
    {
        pen()->SetCellText(1, 1, 0, text);
        pen()->SetModified(1);
    }
    // Keeps only the first colon-separated field of each file entry, so an entry such as "1:甲一:2"
    // gives "1", and the list is the table ids in file order.
    QStringList ids() const
    {
        QStringList list;
        // filesOnDisk reads the project at m_path, so the list reflects what was written, not the
        // editor's memory.
        for (const QString &entry : filesOnDisk(m_path))
            list << entry.section(QLatin1Char(':'), 0, 0);
        return list;
    }

    QString m_path;
};

// Leaving a table writes its sheet; leaving a template writes nothing, either to the template or
// to the table shown before it.
TEST_F(EditorCommands, LeavingAnEditedTableSavesItButTemplatesAreNeverSaved)
{
    open(m_path);
    select(1);
    type(QStringLiteral("填写"));
    // The edit counts as unsaved only while table 1 is current and modified; after the selection
    // moves, CanSaveTable is false for the freshly loaded table 3.
    EXPECT_TRUE(m_editor->CanSaveTable());
    select(3);
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 1)), QStringLiteral("填写"));
    EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("甲二"));
    EXPECT_FALSE(m_editor->CanSaveTable());

    // A template's sheet may be scribbled on, but it goes nowhere.
    const QByteArray before = EditorTest::sheetOnDisk(m_path, 3);
    // Templates are looked up with nkTemplate; the same id 4 as a table would find nothing.
    m_editor->SelectNode(findNode(tree(), nkTemplate, 4));
    type(QStringLiteral("涂改"));
    select(2);
    // Table 3 was the table left when the template was selected; its bytes before and after prove
    // that the template scribbles were not saved onto it.
    EXPECT_EQ(sheetOnDisk(m_path, 3), before);
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 2)), QStringLiteral("乙一"));
}

// Each rebuild path must save the shown table before the tree is rebuilt: three view switches, a
// filter, cancelling it and switching library.
TEST_F(EditorCommands, ShownTableIsSavedBeforeEveryRebuild)
{
    open(m_path);
    int n = 0;
    const std::function<void()> rebuilds[] = {
        [&] { setView(TEditorBase::SequenceView); },
        [&] { setView(TEditorBase::TimeView); },
        [&] { setView(TEditorBase::TemplateView); },
        [&] { m_editor->FilterTree(QStringLiteral("甲")); },
        [&] { m_editor->CancelFilter(); },
        [&] { m_editor->SwitchLibrary(0); },
    };
    // Table 1 is selected afresh each round, so every rebuild starts from the same shown and
    // edited table.
    for (const auto &rebuild : rebuilds) {
        select(1);
        // The text carries the round number, e.g. the third round writes "第3次", so a value left
        // over from an earlier round cannot pass; n is streamed to name the failing round.
        const QString text = QStringLiteral("第%1次").arg(++n);
        type(text);
        rebuild();
        EXPECT_EQ(a1Of(sheetOnDisk(m_path, 1)), text) << n;
    }
}

// In the sequence view, leaving a table and clicking the pane's rbFL button are both save points.
TEST_F(EditorCommands, SequenceViewSavesTheTableLeftAndOnModeButtons)
{
    open(m_path);
    setView(TEditorBase::SequenceView);
    select(1);
    type(QStringLiteral("顺序"));
    select(2);
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 1)), QStringLiteral("顺序"));
    type(QStringLiteral("再改"));
    // No selection change happens here: only the button click can have written table 2's edit.
    m_editor->SheetPane()->rbFL()->click();
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 2)), QStringLiteral("再改"));
}

TEST_F(EditorCommands, TemplatesExamplesAndUnreadableTablesRefuseTheKeysAndSayWhy)
{
    // Nothing typed there could be saved: the keys are refused, the status bar says why, and
    // selecting and copying still work.
    writeLibrary(QStringLiteral("lib.dbx"), {{1, -1, 2, 1, QStringLiteral("类")},
                                            {2, 1, 4, 1, QStringLiteral("甲"), {}, sheetWith(QStringLiteral("模板甲"))},
                                            {4, 1, 4, 2, QStringLiteral("乙"), {}, sheetWith(QStringLiteral("模板乙")),
                                             sheetWith(QStringLiteral("范例乙"))},
                                            // a template of another format loads nothing
                                            {6, 1, 4, 3, QStringLiteral("丙"), {}, sheetWith(QStringLiteral("模板丙")),
                                             {}, 1}});
    open(m_path);
    // A local status bar is attached so each refusal's hint can be read back; it is detached at
    // the end.
    TMainStatusBar status;
    m_editor->SetStatusBar(&status);
    // The editor is shown so that the key clicks reach the cell views.
    m_editor->show();
    // clDemo is the cell that shows an example; the example case types into it instead of the
    // editing cell.
    TCell *demo = m_editor->SheetPane()->clDemo();
    // Keys go through the cell's view, and Return commits the entry, so the refusal logic of real
    // typing is exercised.
    auto typeInto = [](TCell *cell, const QString &text) {
        cell->MoveToCell(1, 1);
        QTest::keyClicks(cell->view(), text);
        QTest::keyClick(cell->view(), Qt::Key_Return);
    };

    // before is A1 as shown ahead of typing; hint is the status message expected when the keys are
    // refused.
    const struct {
        const char *what;
        std::function<void()> show;
        TCell *cell;
        QString before;
        QString hint;   // empty: the keys are taken
    } cases[] = {
        {"template", [&] { m_editor->SelectNode(findNode(tree(), nkTemplate, 4)); }, pen(), QStringLiteral("模板乙"),
         QStringLiteral("模板不能直接填写，请先用“新建表格”建立表格。")},
        {"example", [&] { m_editor->SheetPane()->rbFL()->click(); }, demo, QStringLiteral("范例乙"),
         QStringLiteral("范例只供参考，不能修改。")},
        {"unreadable table", [&] { m_editor->SheetPane()->rbMB()->click(); select(5); }, pen(), QString(),
         QStringLiteral("此表格的内容无法读取，不能修改。")},
        // The table shown before stays on screen, but it is no longer the table being filled.
        {"template of another format", [&] { select(1); m_editor->SelectNode(findNode(tree(), nkTemplate, 6)); },
         pen(), QStringLiteral("甲一"), QStringLiteral("模板不能直接填写，请先用“新建表格”建立表格。")},
        {"table", [&] { select(1); }, pen(), QStringLiteral("甲一"), QString()},
    };
    // The cases run in order and lean on each other: the example case shows the example of the
    // template 乙 selected just before, the unreadable case first clicks rbMB back, and the
    // other-format case first selects table 1 so that it stays on screen.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.show();
        // Cleared after the case is shown, so only the message caused by typing is compared.
        status.clearMessage();
        // ASSERT ends the case if the shown sheet is not the expected one, since the typing checks
        // would then mean nothing.
        ASSERT_EQ(c.cell->GetCellText(1, 1, 0), c.before);
        typeInto(c.cell, QStringLiteral("z"));
        // A refused case must leave A1 and the modified flag untouched; an accepted one must show
        // "z" with no status message.
        if (!c.hint.isEmpty()) {
            EXPECT_EQ(c.cell->GetCellText(1, 1, 0), c.before);
            EXPECT_EQ(c.cell->IsModified(), 0);
            EXPECT_EQ(status.currentMessage(), c.hint);
        } else {
            EXPECT_EQ(c.cell->GetCellText(1, 1, 0), QStringLiteral("z"));
            EXPECT_TRUE(m_editor->CanSaveTable());
            EXPECT_TRUE(status.currentMessage().isEmpty());
        }
    }

    // In a table, a locked cell says so as well.
    pen()->SetCellInputMode(1, 2, 0, 5);
    pen()->MoveToCell(1, 2);
    QTest::keyClicks(pen()->view(), QStringLiteral("z"));
    EXPECT_EQ(pen()->GetCellText(1, 2, 0), QString());
    EXPECT_EQ(status.currentMessage(), TCell::LockedCellRefusal);

    // On a template: paste, cut and delete are refused too; copying works.
    Messages::clearRecords();
    // Back on template 甲, whose A1 is "模板甲", with the clipboard holding other text so that a paste
    // would show.
    m_editor->SelectNode(findNode(tree(), nkTemplate, 2));
    pen()->MoveToCell(1, 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("粘贴"));
    // Paste, cut and delete each go through the view, and after each one A1 must still read "模板甲";
    // the key is streamed to name the one that got through.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_V, Qt::ControlModifier}, {Qt::Key_X, Qt::ControlModifier},
                                         {Qt::Key_Delete, Qt::NoModifier}}) {
        QTest::keyClick(pen()->view(), key, modifiers);
        EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("模板甲")) << key;
    }
    // Only a prefix is checked, since the copied text may hold more than the one cell's text.
    QTest::keyClick(pen()->view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("模板甲")));
    EXPECT_EQ(pen()->IsModified(), 0);
    // The status bar is a local about to be destroyed, so the editor is given nullptr before the
    // test ends.
    m_editor->SetStatusBar(nullptr);
}

// An unreadable table must reach neither the disk nor the designer, whichever command or close
// path is taken.
TEST_F(EditorCommands, UnreadableTableIsNeverSavedOverNorSentToTheDesigner)
{
    open(m_path);
    const QByteArray stored = sheetOnDisk(m_path, 5);
    select(5);
    // The failed load also disables the format toolbars, and exactly one message is recorded for
    // it.
    EXPECT_TRUE(m_editor->SheetPane()->IsLoadFailed());
    EXPECT_FALSE(m_editor->SheetPane()->FormatToolbarsEnabled());
    ASSERT_EQ(Messages::records().size(), 1);
    Messages::clearRecords();

    // The direct write bypasses the key refusal, so the table is modified and every later save
    // path has something to refuse.
    type(QStringLiteral("覆盖"));
    int designs = 0;
    // The stub counts calls and would accept any result; the count staying 0 shows EditTable
    // stopped before the designer.
    TfrmEditor::SetDesignFunction([&](QWidget *, const QString &, QByteArray &, int, unsigned) {
        ++designs;
        return true;
    });
    m_editor->EditTable();
    EXPECT_EQ(designs, 0);
    m_editor->QuickCopyTable();
    // Discard answers the close's question, and the stored bytes must still match the ones read
    // before selecting.
    Messages::pushAnswer(Messages::Discard);
    EXPECT_TRUE(m_editor->CloseQuery());
    EXPECT_EQ(sheetOnDisk(m_path, 5), stored);
}

// A failed save while closing asks, naming the table: Cancel keeps the editor open, Retry asks
// again after failing again, and Discard closes and drops the edits.
TEST_F(EditorCommands, FailedSaveOnCloseAsksToRetryDiscardOrCancel)
{
    open(m_path);
    select(1);
    type(QStringLiteral("未保存"));
    // Saves now go to a folder that does not exist.
    m_editor->SetProjectPath(home() + QStringLiteral("/无此目录/工程.vdpk"));

    Messages::beginScript({Messages::Cancel});
    EXPECT_FALSE(m_editor->CloseQuery());
    EXPECT_EQ(pen()->IsModified(), 1);
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records()[0].text.contains(QStringLiteral("甲一")));

    // Retry fails again; the question comes back and Discard gives the edits up.
    Messages::beginScript({Messages::Retry, Messages::Discard});
    EXPECT_TRUE(m_editor->CloseQuery());
    EXPECT_EQ(Messages::records().size(), 2);
    EXPECT_EQ(pen()->IsModified(), 0);
    EXPECT_FALSE(m_editor->SheetPane()->IsAutoBackupRunning());

    // With the path mended the close saves without a question.
    type(QStringLiteral("再试"));
    // An empty script, with no answers queued, so the records must stay empty if the close asks
    // nothing.
    Messages::beginScript();
    m_editor->SetProjectPath(m_path);
    EXPECT_TRUE(m_editor->CloseQuery());
    EXPECT_TRUE(Messages::records().isEmpty());
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 1)), QStringLiteral("再试"));
}

// Leaving a table hands its sheet to the background writer at once; when that write fails, the
// next step (here the next selection) asks whether to write again, let it go or stay.
TEST_F(EditorCommands, AFailedBackgroundWriteIsAskedAboutAtTheNextStep)
{
    open(m_path);
    select(1);
    type(QStringLiteral("留下"));
    m_editor->SetProjectPath(home() + QStringLiteral("/无此目录/工程.vdpk"));
    // The selection moves without a question, even though table 1's write is bound to fail.
    select(3);
    EXPECT_EQ(m_editor->SelectedTableId(), 3);
    EXPECT_TRUE(Messages::records().isEmpty());
    EXPECT_FALSE(m_editor->Model()->FinishWrites());
    EXPECT_TRUE(m_editor->Model()->IsTableUnsaved(1));

    // Cancel: the step does not happen.
    Messages::beginScript({Messages::Cancel});
    select(2);
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records()[0].text.contains(QStringLiteral("甲一")));
    EXPECT_TRUE(Messages::records()[0].text.contains(QStringLiteral("无此目录")));
    EXPECT_EQ(m_editor->SelectedTableId(), 3);
    EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("甲二"));

    // Retry fails again and asks again; with the path mended the write goes through.
    Messages::beginScript({Messages::Retry, Messages::Cancel});
    select(2);
    EXPECT_EQ(Messages::records().size(), 2);
    EXPECT_EQ(m_editor->SelectedTableId(), 3);
    m_editor->SetProjectPath(m_path);
    // With the path mended, a single Retry writes table 1 and lets the move to table 2 go through.
    Messages::beginScript({Messages::Retry});
    select(2);
    EXPECT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(m_editor->SelectedTableId(), 2);
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 1)), QStringLiteral("留下"));

    // Discard lets the failure go; the change stays in memory and the next write carries it.
    m_editor->SetProjectPath(home() + QStringLiteral("/无此目录/工程.vdpk"));
    type(QStringLiteral("再留"));
    select(3);
    EXPECT_FALSE(m_editor->Model()->FinishWrites());
    Messages::beginScript({Messages::Discard});
    select(1);
    EXPECT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(m_editor->SelectedTableId(), 1);
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 2)), QStringLiteral("乙一"));
    m_editor->SetProjectPath(m_path);
    Messages::beginScript();
    type(QStringLiteral("三留"));
    EXPECT_TRUE(m_editor->CloseQuery());
    EXPECT_TRUE(Messages::records().isEmpty());
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 1)), QStringLiteral("三留"));
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 2)), QStringLiteral("再留"));
}

// The pane refuses to save a table whose text did not load; leaving it asks whether to give the
// edits up, and No stays on the table.
TEST_F(EditorCommands, ARefusedSaveWhenLeavingATableKeepsItUnlessGivenUp)
{
    open(m_path);
    select(5);
    ASSERT_TRUE(m_editor->SheetPane()->IsLoadFailed());
    type(QStringLiteral("覆盖"));
    Messages::beginScript({Messages::No});
    select(3);
    // Two messages come from this one attempt to leave table 5.
    EXPECT_EQ(Messages::records().size(), 2);
    EXPECT_EQ(m_editor->SelectedTableId(), 5);
    EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("覆盖"));
    EXPECT_EQ(pen()->IsModified(), 1);

    // Yes gives the edits up, so the move happens and table 3 loads.
    Messages::beginScript({Messages::Yes});
    select(3);
    EXPECT_EQ(m_editor->SelectedTableId(), 3);
    EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("甲二"));
}

// One move per row: the view, the table to select, the direction, the expected message (empty when
// the move happens) and the comma-joined ids in the file afterwards.
struct MoveCase {
    int view;
    int table;
    bool down;
    const char *message;   // empty: moved
    const char *order;     // ids in the project file afterwards
};

// Reuses the whole project fixture; only the parameter differs between instances.
class EditorMoves : public EditorCommands, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(EditorMoves, MovesSwapTablesOrSayWhyNot)
{
    const MoveCase &c = GetParam();
    open(m_path);
    setView(c.view);
    select(c.table);
    // Records are cleared after opening and selecting, so only the move's own message is compared.
    Messages::clearRecords();
    QTreeWidgetItem *node = tree()->currentItem();
    // The node's index under its parent, which must change exactly when no message was given.
    const int before = node->parent()->indexOfChild(node);
    c.down ? m_editor->MoveTableDown() : m_editor->MoveTableUp();
    EXPECT_EQ(messageTexts().join(QString()), QString::fromUtf8(c.message));
    EXPECT_EQ(ids().join(QLatin1Char(',')), QString::fromLatin1(c.order));
    // The same item stays current, so the tree is reordered in place rather than rebuilt with new
    // items.
    EXPECT_EQ(tree()->currentItem(), node);
    const int after = node->parent()->indexOfChild(node);
    if (QByteArray(c.message).isEmpty()) {
        EXPECT_NE(after, before);
    } else {
        EXPECT_EQ(after, before);
    }
}

// The rules themselves are the model's (MoveRules); here one move and one refusal per view, as
// the user meets them: the project file and the tree change together, or neither does.
INSTANTIATE_TEST_SUITE_P(
    Views, EditorMoves,
    ::testing::Values(
        MoveCase{TEditorBase::TemplateView, 3, false, "", "3,2,1,4,5"},
        MoveCase{TEditorBase::TemplateView, 4, true, "主表要在附表前面。", "1,2,3,4,5"},
        MoveCase{TEditorBase::TimeView, 2, true, "", "1,3,2,4,5"},
        MoveCase{TEditorBase::TimeView, 4, false, "已经是第一个节点。", "1,2,3,4,5"},
        MoveCase{TEditorBase::SequenceView, 4, false, "", "1,2,4,3,5"},
        MoveCase{TEditorBase::SequenceView, 5, true, "已经是最后一个节点。", "1,2,3,4,5"}));

// Quick copy in each view takes the shown sheet with its unsaved edit, saves the source too, and
// places the copy as that view places new tables.
TEST_F(EditorCommands, QuickCopyTakesTheUnsavedSheetAndLandsInEachView)
{
    open(m_path);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    struct Case {
        int view;
        int source;
        int expectedId;
    };
    // The project holds tables 1 to 5, so each copy takes the next free id: 6, 7 and 8 in turn.
    for (const Case &c : {Case{TEditorBase::TemplateView, 1, 6}, Case{TEditorBase::SequenceView, 3, 7},
                          Case{TEditorBase::TimeView, 2, 8}}) {
        setView(c.view);
        select(c.source);
        // The view number in the text ties each copy's content to its round.
        type(QStringLiteral("未存%1").arg(c.view));
        m_editor->QuickCopyTable();
        QTreeWidgetItem *copy = tree()->currentItem();
        ASSERT_EQ(NodeKind(copy), nkTable) << c.view;
        EXPECT_EQ(NodeRecOf(copy)->Id, c.expectedId);
        EXPECT_TRUE(copy->text(0).endsWith(QStringLiteral("-副本")));
        EXPECT_EQ(a1Of(sheetOnDisk(m_path, c.expectedId)), QStringLiteral("未存%1").arg(c.view));
        // The source was left, so its edits were saved too.
        EXPECT_EQ(a1Of(sheetOnDisk(m_path, c.source)), QStringLiteral("未存%1").arg(c.view));
        // Table 2 belongs to template 4 and the others to template 2; the newest file entry must
        // end with that template id.
        const int parent = c.source == 2 ? 4 : 2;
        EXPECT_TRUE(filesOnDisk(m_path).last().endsWith(QStringLiteral(":%1").arg(parent)));
        if (c.view == TEditorBase::TemplateView) {
            // After the template's last table, above its attached-table entry, and movable there.
            QTreeWidgetItem *templ = copy->parent();
            // Under template 甲 the three tables sit at 0 to 2, so the copy at 3 lies directly
            // above the attachment entry at 4.
            EXPECT_EQ(templ->indexOfChild(copy), 3);
            EXPECT_EQ(NodeKind(templ->child(4)), nkAttachment);
            m_editor->MoveTableUp();
            EXPECT_EQ(templ->indexOfChild(copy), 2);
            // A move swaps the two tables' places in the file: the order 1,2,3,4,5,6 becomes
            // 1,2,3,6,5,4, leaving 5 where it was.
            EXPECT_EQ(ids().join(QLatin1Char(',')), QStringLiteral("1,2,3,6,5,4"));
        }
        if (c.view == TEditorBase::SequenceView) {
            // Right before the hidden template node, after the template's other tables.
            QTreeWidgetItem *after = copy->parent()->child(copy->parent()->indexOfChild(copy) + 1);
            EXPECT_EQ(NodeKind(after), nkTemplate);
        }
        if (c.view == TEditorBase::TimeView) {
            EXPECT_EQ(copy->parent()->text(0), QDate::currentDate().toString(QStringLiteral("yyyy年MM月")));
        }
    }
    // Read back from disk: the last table carries today's creation date, and after three copies
    // the next id is 9.
    TKyProject onDisk;
    ASSERT_TRUE(onDisk.Inspect(m_path));
    EXPECT_EQ(onDisk.Tables().last().CreateDate, today);
    EXPECT_EQ(onDisk.GetNextFileId(), 9);
}

// In the sequence view a table may be shown as its template's example while the editing control
// still holds the table seen before: the copy must carry the selected table, not that one.
TEST_F(EditorCommands, QuickCopyOfATableShownAsExampleCopiesThatTable)
{
    open(m_path);
    setView(TEditorBase::SequenceView);
    select(1);
    // rbFL is enabled by hand before the click, so example mode can be entered while table 1 is
    // shown.
    m_editor->SheetPane()->rbFL()->setEnabled(true);
    m_editor->SheetPane()->rbFL()->click();
    select(2);
    ASSERT_TRUE(m_editor->SheetPane()->IsExampleMode());
    ASSERT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("甲一"));
    m_editor->QuickCopyTable();
    // The copy is named after table 2 and filed under template 4, and holds table 2's text, not
    // the "甲一" still in the editing cell.
    EXPECT_EQ(filesOnDisk(m_path).last(), QStringLiteral("6:乙一-副本:4"));
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 6)), QStringLiteral("乙一"));
}

// A sheet whose text cannot be made is neither copied as an empty table nor handed to the
// designer: the user is told why.
TEST_F(EditorCommands, SheetTextThatCannotBeMadeStopsQuickCopyAndEditTable)
{
    open(m_path);
    select(1);
    type(QStringLiteral("未存"));
    const QStringList before = filesOnDisk(m_path);
    int designerCalls = 0;
    TfrmEditor::SetDesignFunction([&](QWidget *, const QString &, QByteArray &, int, unsigned) {
        ++designerCalls;
        return false;
    });
    Messages::clearRecords();
    // The hook replaces sheet compression; it is set back to nullptr right after the two commands,
    // before the checks run.
    setSheetCompressorForTesting([](const QByteArray &) { return QByteArray(); });
    m_editor->QuickCopyTable();
    m_editor->EditTable();
    setSheetCompressorForTesting(nullptr);
    EXPECT_EQ(filesOnDisk(m_path), before);
    EXPECT_EQ(designerCalls, 0);
    // One CompressFailed message from each command, so the list holds the same text twice.
    EXPECT_EQ(messageTexts(), QStringList(2, SheetSaveError(SheetSaveResult::CompressFailed)));
}

// Dialog handlers stand in for the rename dialog: they set its text and return the dialog result.
int renameTo(QWidget *dialog)
{
    static_cast<QInputDialog *>(dialog)->setTextValue(QStringLiteral("  新名  "));
    return QDialog::Accepted;
}
int blankName(QWidget *dialog)
{
    static_cast<QInputDialog *>(dialog)->setTextValue(QStringLiteral("   "));
    return QDialog::Accepted;
}
int cancelRename(QWidget *) { return QDialog::Rejected; }

// A blank name is refused with a message; the padded one is stored as typed, with its spaces, in
// the file, the tree node, its record and the status bar.
TEST_F(EditorCommands, RenameTakesTheEntryAsTypedAndRefusesBlankNames)
{
    open(m_path);
    select(1);
    Messages::setDialogHandler(QStringLiteral("dlgRename"), blankName);
    m_editor->RenameTable();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("名称无效，请提供一个正确有效的名称。")});
    EXPECT_EQ(filesOnDisk(m_path)[0], QStringLiteral("1:甲一:2"));

    Messages::setDialogHandler(QStringLiteral("dlgRename"), cancelRename);
    m_editor->RenameTable();
    EXPECT_EQ(filesOnDisk(m_path)[0], QStringLiteral("1:甲一:2"));

    TMainStatusBar status;
    m_editor->SetStatusBar(&status);
    select(1);
    Messages::setDialogHandler(QStringLiteral("dlgRename"), renameTo);
    m_editor->RenameTable();
    // The name goes into the file untrimmed, between the id and the template id.
    EXPECT_EQ(filesOnDisk(m_path)[0], QStringLiteral("1:  新名  :2"));
    EXPECT_EQ(tree()->currentItem()->text(0), QStringLiteral("  新名  "));
    EXPECT_EQ(NodeRecOf(tree()->currentItem())->Name, QStringLiteral("  新名  "));
    // The status bar's first panel shows "当前节点: " followed by the name, spaces included.
    EXPECT_EQ(status.panelText(0), QStringLiteral("当前节点:   新名  "));
    m_editor->SetStatusBar(nullptr);
}

// Deleting asks for confirmation by name; once the last table under an attachment entry is gone,
// that row is hidden.
TEST_F(EditorCommands, DeleteAsksAndHidesAnAttachmentRowLeftEmpty)
{
    writeLibrary(QStringLiteral("lib.dbx"), {{1, -1, 2, 1, QStringLiteral("类")},
                                            {2, 1, 4, 1, QStringLiteral("甲")},
                                            {3, 2, 3, 1, QStringLiteral("附")},
                                            {5, 3, 4, 1, QStringLiteral("附表")}});
    const QString path = writeProject(QStringLiteral("丁.vdpk"), QStringLiteral("lib.dbx"),
                                      {{1, QStringLiteral("主"), 2, QStringLiteral("2024-01-01")},
                                       {2, QStringLiteral("附一"), 5, QStringLiteral("2024-01-02")}});
    open(path);
    setView(TEditorBase::SequenceView);
    // The attachment row is visible while table 2 is under it.
    QTreeWidgetItem *row = findNode(m_editor->tlRealView, nkAttachment, 3);
    ASSERT_FALSE(row->isHidden());
    select(2);
    Messages::beginScript({Messages::No});
    m_editor->DeleteTable();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("确实要删除节点: 附一")});
    EXPECT_EQ(filesOnDisk(path).size(), 2);

    Messages::beginScript({Messages::Yes});
    // The Delete key on the tree runs the same command, this time answered Yes.
    QTest::keyClick(m_editor->tlRealView, Qt::Key_Delete);
    EXPECT_EQ(filesOnDisk(path), QStringList{QStringLiteral("1:主:2")});
    EXPECT_FALSE(findNode(m_editor->tlRealView, nkTable, 2));
    EXPECT_TRUE(row->isHidden());
    // The focus lands on a row the user can see, not on a hidden template or attachment row.
    ASSERT_TRUE(tree()->currentItem());
    EXPECT_FALSE(tree()->currentItem()->isHidden());
    EXPECT_EQ(m_editor->SelectedTableId(), 1);
}

// EditTable hands the shown sheet, unsaved edit included, to the design function; a true result is
// stored, shown and clears the modified flag.
TEST_F(EditorCommands, EditTableStoresAndShowsWhatTheDesignerSaved)
{
    open(m_path);
    select(1);
    type(QStringLiteral("设计前"));
    QString seenTitle;
    QString seenA1;
    // Any non-null value the design function never passes would do; the later nullptr check can
    // then only pass if the function ran and passed nullptr.
    QWidget *seenOwner = reinterpret_cast<QWidget *>(1);
    // The stub records what it was given and replaces the text; format and flags are expected to
    // be 0.
    TfrmEditor::SetDesignFunction([&](QWidget *owner, const QString &title, QByteArray &text, int format, unsigned flags) {
        seenOwner = owner;
        seenTitle = title;
        seenA1 = a1Of(text);
        EXPECT_EQ(format, 0);
        EXPECT_EQ(flags, 0u);
        text = sheetWith(QStringLiteral("设计后"));
        return true;
    });
    m_editor->EditTable();
    EXPECT_EQ(seenTitle, QStringLiteral("甲一"));
    EXPECT_EQ(seenA1, QStringLiteral("设计前"));
    EXPECT_EQ(seenOwner, m_editor->window());
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 1)), QStringLiteral("设计后"));
    EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("设计后"));
    EXPECT_EQ(pen()->IsModified(), 0);

    // Not saved in the designer: nothing changes. The sequence view passes no owner.
    setView(TEditorBase::SequenceView);
    select(1);
    // The stub changes the text but returns false, so nothing may be stored.
    TfrmEditor::SetDesignFunction([&](QWidget *owner, const QString &, QByteArray &text, int, unsigned) {
        seenOwner = owner;
        text = sheetWith(QStringLiteral("不该存"));
        return false;
    });
    m_editor->EditTable();
    EXPECT_EQ(seenOwner, nullptr);
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 1)), QStringLiteral("设计后"));

    // Example mode refuses.
    m_editor->SheetPane()->rbFL()->setEnabled(true);
    m_editor->SheetPane()->rbFL()->click();
    Messages::clearRecords();
    m_editor->EditTable();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("范例不提供表格编辑功能。")});
}

// DesignSheet returns false and leaves the text as it was when the library file is missing, when
// it is not a library and when it lacks the designer's entry, and it posts no messages.
TEST_F(EditorCommands, DesignerLauncherFailsQuietlyWithoutAUsableLibrary)
{
    QByteArray text = sheetWith(QStringLiteral("原样"));
    const QByteArray original = text;
    EXPECT_FALSE(DesignSheet(nullptr, QStringLiteral("表"), text, 0, 0));
    // A file that is no library, then a library without the designer's entry.
    QFile junk(DesignerLibraryFile());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    EXPECT_FALSE(DesignSheet(nullptr, QStringLiteral("表"), text, 0, 0));
    QFile::remove(DesignerLibraryFile());
    // A built library that has no designer entry.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUARROW_APP_DIR "/libPatternbook.so"), DesignerLibraryFile()));
    EXPECT_FALSE(DesignSheet(nullptr, QStringLiteral("表"), text, 0, 0));
    EXPECT_EQ(text, original);
    EXPECT_TRUE(Messages::records().isEmpty());
}

// The edit-table command through the built designer library, loaded from the program folder,
// with a real modal window: the user types, saves, goes back and confirms.
TEST_F(EditorCommands, EditTableRoundTripsThroughTheDesignerWindow)
{
    // The designer's libraries are copied into the home folder; a missing build skips the test.
    for (const char *lib : {"libFoliowright.so", "libStampery.so", "libChoicery.so"}) {
        const QString from = QStringLiteral(QUARROW_APP_DIR "/") + QLatin1String(lib);
        if (!QFileInfo::exists(from))
            GTEST_SKIP() << lib << " not built";
        ASSERT_TRUE(QFile::copy(from, home() + QLatin1Char('/') + QLatin1String(lib)));
    }
    open(m_path);
    select(3);
    // The library keeps its own message service: let it show real boxes.
    const QByteArray testFlag = qgetenv("QUARROW_TEST");
    qunsetenv("QUARROW_TEST");
    QStringList seen;
    // Returns the first visible top-level widget of that class, or nullptr.
    auto findTop = [](const char *className) -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits(className))
                return w;
        return nullptr;
    };
    // Polls every 20 ms until a message box is up, records its text and answers Yes.
    std::function<void()> answer = [&] {
        auto *box = qobject_cast<QMessageBox *>(findTop("QMessageBox"));
        if (!box) {
            QTimer::singleShot(20, answer);
            return;
        }
        seen << box->text();
        box->button(QMessageBox::Yes)->click();
    };
    // Polls for the designer window, records its title, types and commits "xyz", saves, then goes
    // back.
    std::function<void()> user = [&] {
        QWidget *frm = findTop("TCellDesignerFrm");
        if (!frm) {
            QTimer::singleShot(20, user);
            return;
        }
        seen << frm->windowTitle();
        auto *view = frm->findChild<QAbstractScrollArea *>();
        ASSERT_NE(view, nullptr);
        QTest::keyClicks(view, QStringLiteral("xyz"));
        QTest::keyClick(view, Qt::Key_Return);
        frm->findChild<QAction *>(QStringLiteral("FileSave"))->trigger();
        // The answer is scheduled before FileBack is triggered, so it can fire from inside any
        // modal loop that trigger opens.
        QTimer::singleShot(20, answer);
        frm->findChild<QAction *>(QStringLiteral("FileBack"))->trigger();
    };
    // Queued so it only runs once EditTable has opened its modal window and its event loop.
    QTimer::singleShot(0, user);
    // After 30 seconds any visible dialog is closed with done(0), so a hung window ends the test
    // instead of blocking it.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->done(0);
    });
    watchdog.start(30000);
    m_editor->EditTable();
    watchdog.stop();
    qputenv("QUARROW_TEST", testFlag);

    // Two entries: the designer window's title, which names table 甲二, and the text of the box
    // answered Yes.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].contains(QStringLiteral("甲二")));
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 3)), QStringLiteral("xyz"));
    EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("xyz"));
    EXPECT_EQ(pen()->IsModified(), 0);
}

// The window must be active for focus to move: Right on the tree sends the focus into the editing
// cell, and Delete asks to delete the selected table.
TEST_F(EditorCommands, KeysDeleteAndRightActOnTheTree)
{
    open(m_path);
    m_editor->show();
    QApplication::setActiveWindow(m_editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_editor.get()));
    select(1);
    QTest::keyClick(m_editor->tvMoban, Qt::Key_Right);
    EXPECT_TRUE(pen()->hasFocus() || QApplication::focusWidget() == pen() || pen()->isAncestorOf(QApplication::focusWidget()));
    select(3);
    Messages::beginScript({Messages::No});
    QTest::keyClick(m_editor->tvMoban, Qt::Key_Delete);
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("确实要删除节点: 甲二")});
}

// Activation starts the auto-backup only if a node is selected; its interval is read from
// AppConfig.xml in seconds and kept in milliseconds.
TEST_F(EditorCommands, ActivationStartsTheAutoBackupOnlyWithASelection)
{
    const QString empty = writeProject(QStringLiteral("空.vdpk"), QStringLiteral("无库.dbx"), {});
    open(empty);
    m_editor->FormActivate();
    // The empty project has no tables, so activation finds no selection.
    EXPECT_FALSE(m_editor->SheetPane()->IsAutoBackupRunning());
    open(m_path);
    m_editor->FormActivate();
    EXPECT_TRUE(m_editor->SheetPane()->IsAutoBackupRunning());
    // Without a configured interval the timer runs every 600000 ms.
    EXPECT_EQ(m_editor->SheetPane()->AutoBackupIntervalMs(), 600000);

    // Each activation with a selected node switches the timer on again, with the interval read
    // again; one without a selection leaves it alone.
    auto setInterval = [this](int seconds) {
        QFile out(home() + QStringLiteral("/系统数据/AppConfig.xml"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<configuration>"
                                             "<appSettings><add key=\"自动备份时间间隔\" value=\"%1\"/></appSettings>"
                                             "</configuration>\r\n").arg(seconds)));
    };
    setInterval(300);
    m_editor->FormActivate();
    EXPECT_TRUE(m_editor->SheetPane()->IsAutoBackupRunning());
    EXPECT_EQ(m_editor->SheetPane()->AutoBackupIntervalMs(), 300000);
    setInterval(120);
    // With no current item, activation neither restarts the timer nor rereads the file, so the
    // interval stays at 300000 instead of becoming 120000.
    m_editor->tvMoban->setCurrentItem(nullptr);
    m_editor->FormActivate();
    EXPECT_TRUE(m_editor->SheetPane()->IsAutoBackupRunning());
    EXPECT_EQ(m_editor->SheetPane()->AutoBackupIntervalMs(), 300000);

    // Closing stops the timer.
    EXPECT_TRUE(m_editor->CloseQuery());
    EXPECT_FALSE(m_editor->SheetPane()->IsAutoBackupRunning());
}

TEST_F(EditorCommands, MainWindowOpensTheEditorAndItsActivationArmsTheBackup)
{
    {
        // Scoped so that the main window and its editors are destroyed before ReleaseAppManage;
        // the check after the block reads the file only then.
        TfrmMain main;
        main.show();
        ASSERT_TRUE(GetAppManage()->OpenProject(m_path));
        auto *editor = qobject_cast<TfrmEditor *>(main.ActiveEditor());
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->SheetPane()->IsAutoBackupRunning());
        // Before any table is chosen, the status bar names the project node.
        EXPECT_EQ(main.StatusBar1->panelText(0), QStringLiteral("当前节点: 工程"));
        editor->SelectNode(findNode(editor->tvMoban, nkTable, 1));
        main.UpdateActions();
        EXPECT_TRUE(main.actEditFile->isEnabled());
        // The context menu carries the main window's own actions.
        EXPECT_TRUE(editor->PopupMenu1->actions().contains(main.MobanRename));
        editor->SheetPane()->CellForMoban()->SetCellText(1, 1, 0, QStringLiteral("关窗前"));
        editor->SheetPane()->CellForMoban()->SetModified(1);
        // Closing the subwindow writes the modified sheet and removes the editor from the main
        // window's list.
        main.mdiArea()->closeAllSubWindows();
        EXPECT_TRUE(main.Editors().isEmpty());
    }
    ReleaseAppManage();
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 1)), QStringLiteral("关窗前"));
}

} // namespace

namespace {

// A table added through the model is placed where each view puts new tables: before the
// template's first attached-table entry, before the template's hidden row, under today's month.
TEST_F(EditorCommands, NewTableNodesLandWhereEachViewPutsThem)
{
    // Each view places the node of a table added through the model in the same spot as a fresh
    // rebuild of that view.
    open(m_path);
    EditorModel *model = m_editor->Model();
    for (int view : {TEditorBase::TemplateView, TEditorBase::SequenceView, TEditorBase::TimeView}) {
        setView(view);
        const TNodeRec rec{nkTable, model->NextTableId(), QStringLiteral("新%1").arg(view), 2};
        ASSERT_TRUE(model->AddTable(rec, QDate::currentDate(), sheetWith(QStringLiteral("新"))));
        QTreeWidgetItem *templ = findNode(tree(), nkTemplate, 2);
        // Only the template view gets the template node as a hint; the other views are passed
        // nullptr.
        QTreeWidgetItem *node = m_editor->AddNewTableNode(rec, view == TEditorBase::TemplateView ? templ : nullptr);
        ASSERT_TRUE(node) << view;
        EXPECT_EQ(NodeRecOf(node)->Id, rec.Id);
        QTreeWidgetItem *parent = node->parent();
        const int at = parent->indexOfChild(node);
        if (view == TEditorBase::TemplateView) {
            EXPECT_EQ(parent, templ);
            EXPECT_EQ(NodeKind(parent->child(at + 1)), nkAttachment);
        } else if (view == TEditorBase::SequenceView) {
            EXPECT_EQ(parent->child(at + 1), templ);
        } else {
            EXPECT_EQ(parent->text(0), QDate::currentDate().toString(QStringLiteral("yyyy年MM月")));
            // In the time view the new node is the last child of the current month.
            EXPECT_EQ(at, parent->childCount() - 1);
        }
        // A view built afresh puts it in the same place.
        const QString parentText = parent->text(0);
        const int position = at;
        // The rebuild must put the node under a parent with the same text and at the same index.
        setView(view);
        QTreeWidgetItem *rebuilt = findNode(tree(), nkTable, rec.Id);
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(rebuilt->parent()->text(0), parentText);
        EXPECT_EQ(rebuilt->parent()->indexOfChild(rebuilt), position) << view;
    }
    // A template the view does not show has no place for its tables.
    setView(TEditorBase::SequenceView);
    // Template 77 is not in the library, so the view has no node to put the table under.
    EXPECT_EQ(m_editor->AddNewTableNode(TNodeRec{nkTable, 99, QStringLiteral("x"), 77}, nullptr), nullptr);
}

} // namespace

namespace {

// File scope, so the plain handler function can read the path chosen by the test.
QString g_saveAsTarget;

int chooseSaveAsTarget(QWidget *dialog)
{
    static_cast<QFileDialog *>(dialog)->selectFile(g_saveAsTarget);
    return QDialog::Accepted;
}

// "工程另存为" makes a project of its own: the copy gets its own GUID, its backups name the copy
// (and would be restored onto it), and the original's backups stay as they were.
TEST_F(EditorCommands, ASavedAsCopyKeepsBackupsOfItsOwn)
{
    // Interval of 1 second, so the auto-backup of the copy appears within the 5 s wait.
    QFile config(home() + QStringLiteral("/系统数据/AppConfig.xml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<configuration><appSettings>"
                                            "<add key=\"自动备份时间间隔\" value=\"1\"/></appSettings></configuration>\r\n")));
    config.close();
    const QString backups = TKyProject::GetBackupFolder();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    {
        TfrmMain main;
        main.show();
        ASSERT_TRUE(GetAppManage()->OpenProject(m_path));
        TKyProject::WaitForAllWrites();
        const QStringList opened = QDir(backups).entryList(QDir::Files);
        ASSERT_EQ(opened.size(), 1);
        // The first 38 characters of a backup's name identify the project; the rest is
        // "(date;name).bak".
        const QString original = opened.first().left(38);
        EXPECT_EQ(opened.first(), original + QStringLiteral("(%1;工程).bak").arg(today));
        // The original's backup content is kept to prove later that the save-as did not touch it.
        const QByteArray originalBackup = EditorTest::sheetOnDisk(backups + opened.first(), 1);

        g_saveAsTarget = home() + QStringLiteral("/工程文件/工程副本.vdpk");
        Messages::setDialogHandler(QStringLiteral("dlgSaveProject"), chooseSaveAsTarget);
        main.SaveAsANewProject->trigger();
        EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(u'\n').toStdString();
        // The copy must carry a GUID of its own, different from the original's.
        const QString copy = TKyProject::GuidNamedBy(g_saveAsTarget);
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_NE(copy, original);
        EXPECT_NE(TKyProject::GuidNamedBy(m_path), copy);
        EXPECT_EQ(filesOnDisk(g_saveAsTarget), filesOnDisk(m_path));

        // The auto-backup of the window, which now edits the copy.
        const QString copyBackup = copy + QStringLiteral("(%1;工程副本).tmp").arg(today);
        // The window now edits the copy, so its auto-backup is a .tmp named by the copy's GUID and
        // name.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(backups + copyBackup); }, 5000));
        // The original's backups are the same files with the same content as before the save-as.
        EXPECT_EQ(QDir(backups).entryList({original + QStringLiteral("*")}, QDir::Files), opened);
        EXPECT_EQ(EditorTest::sheetOnDisk(backups + opened.first(), 1), originalBackup);
        // Restoring the copy's backup resolves to the copy's path.
        EXPECT_EQ(RestoreTargetFor(ProjectCatalogRoot(), ProjectNameOfBackup(copyBackup), GuidOfBackup(copyBackup)),
                  g_saveAsTarget);
        main.mdiArea()->closeAllSubWindows();
    }
    ReleaseAppManage();
}

} // namespace
