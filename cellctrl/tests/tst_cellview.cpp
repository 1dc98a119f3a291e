// The visible surface: typing, refusals, event order, context menu, selection walk, undo.
#include "CellView.h"
#include "SortDataSheetDialog.h"
#include "TCell.h"

#include "MessageService.h"
#include "support/SampleForm.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace cellctrl;

namespace {

class CellViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cell = std::make_unique<TCell>();
        cell->resize(900, 520);
        form = sample::buildForm(*cell);
        cell->show();
        view = cell->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cell.get()));
        connect();
    }

    void connect()
    {
        cell->connectKeyDown2(cell.get(), [this](int c, int r, int, int key, int, int &approve) {
            events << QStringLiteral("key %1 %2,%3").arg(key).arg(c).arg(r);
            if (refuseKey == key)
                approve = 0;
        });
        cell->connectAllowEditCell(cell.get(), [this](int c, int r, int &approve) {
            events << QStringLiteral("allow %1,%2").arg(c).arg(r);
            if (refuseEdit)
                approve = 0;
            if (!writeOnAllow.isEmpty())
                cell->SetCellText(c, r, cell->GetCurSheet(), writeOnAllow);
        });
        QObject::connect(cell.get(), &TCell::OnChangeCell, [this](int c, int r, int) {
            events << QStringLiteral("change %1,%2").arg(c).arg(r);
        });
        QObject::connect(cell.get(), &TCell::OnSelChanged, [this](int c1, int r1, int c2, int r2) {
            events << QStringLiteral("sel %1,%2 %3,%4").arg(c1).arg(r1).arg(c2).arg(r2);
        });
        QObject::connect(cell.get(), &TCell::OnMouseLClick, [this](int c, int r) {
            events << QStringLiteral("click %1,%2").arg(c).arg(r);
        });
        QObject::connect(cell.get(), &TCell::OnButtonCellClicked, [this](int c, int r, int s) {
            events << QStringLiteral("button %1,%2,%3").arg(c).arg(r).arg(s);
        });
    }

    QPoint centre(int col, int row) const { return view->cellRect(col, row, true).center(); }
    void click(int col, int row, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, centre(col, row));
    }
    void type(const QString &text) { QTest::keyClicks(view, text); }
    // Chinese arrives through the input method: a preedit first, then the committed text.
    void imeCommit(const QString &text)
    {
        QWidget *target = view->isEditing() ? static_cast<QWidget *>(view->editor()) : view;
        QInputMethodEvent pre(text.left(1), {});
        QApplication::sendEvent(target, &pre);
        target = view->isEditing() ? static_cast<QWidget *>(view->editor()) : view;
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(target, &commit);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(view, k, mods); }
    QString text(int col, int row) const { return cell->GetCellText(col, row, cell->GetCurSheet()); }

    std::unique_ptr<TCell> cell;
    sample::FormCells form;
    CellView *view = nullptr;
    QStringList events;
    int refuseKey = -1;
    bool refuseEdit = false;
    QString writeOnAllow;
};

TEST_F(CellViewTest, TypingReplacesTheCellAndUndoBringsTheOldTextBack)
{
    click(form.inputCol, form.inputRow);
    imeCommit(QStringLiteral("新建办公楼"));
    EXPECT_TRUE(view->isEditing());
    EXPECT_EQ(cell->IsCellEditing(form.inputCol, form.inputRow), 1);
    EXPECT_EQ(text(form.inputCol, form.inputRow), QStringLiteral("城东二期住宅楼"));   // not yet written
    key(Qt::Key_Return);
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(cell->IsCellEditing(form.inputCol, form.inputRow), 0);
    EXPECT_EQ(text(form.inputCol, form.inputRow), QStringLiteral("新建办公楼"));
    EXPECT_EQ(cell->GetCurRow(), form.inputRow + 1);
    EXPECT_EQ(cell->IsModified(), 1);

    ASSERT_EQ(cell->CanUndo(), 1);
    cell->Undo();
    EXPECT_EQ(text(form.inputCol, form.inputRow), QStringLiteral("城东二期住宅楼"));
    cell->Redo();
    EXPECT_EQ(text(form.inputCol, form.inputRow), QStringLiteral("新建办公楼"));
}

TEST_F(CellViewTest, EditKeysF2EscapeTabAndCommitCellEdit)
{
    click(8, 3);
    key(Qt::Key_F2);
    ASSERT_TRUE(view->isEditing());
    EXPECT_EQ(view->editor()->text(), QStringLiteral("001"));
    type(QStringLiteral("9"));
    key(Qt::Key_Escape);
    EXPECT_EQ(text(8, 3), QStringLiteral("001"));

    key(Qt::Key_F2);
    type(QStringLiteral("9"));
    key(Qt::Key_Tab);                 // F2 edits keep arrows inside, Tab commits and moves on
    EXPECT_EQ(text(8, 3), QStringLiteral("0019"));
    EXPECT_EQ(cell->GetCurCol(), 8);  // the last column: Tab stays

    // a number is edited as typed, not in its display form
    click(8, 4);
    key(Qt::Key_F2);
    EXPECT_EQ(view->editor()->text(), QStringLiteral("1234.5"));
    key(Qt::Key_Return);
    EXPECT_EQ(cell->GetCellDisplayText(8, 4, 0), QStringLiteral("1,234.50"));   // unchanged: not rewritten
    EXPECT_EQ(cell->GetCellDouble(8, 4, 0), 1234.5);
    cell->SetCellDouble(2, 10, 0, 1e20);   // as the sheet shows it and formulas write it
    click(2, 10);
    key(Qt::Key_F2);
    EXPECT_EQ(view->editor()->text(), QStringLiteral("1E+20"));
    key(Qt::Key_Return);
    EXPECT_EQ(cell->GetCellDisplayText(2, 10, 0), QStringLiteral("1E+20"));

    // lines stay lines: Alt+Enter adds one, Up and Down move between them, Enter ends the edit
    cell->SetCellText(2, 11, 0, QStringLiteral("一\n二"));
    click(2, 11);
    key(Qt::Key_F2);
    EXPECT_EQ(view->editor()->text(), QStringLiteral("一\n二"));
    key(Qt::Key_Up);
    EXPECT_TRUE(view->isEditing());
    key(Qt::Key_End);
    key(Qt::Key_Return, Qt::AltModifier);
    type(QStringLiteral("x"));
    key(Qt::Key_Return);
    EXPECT_EQ(text(2, 11), QStringLiteral("一\nx\n二"));

    click(3, 4);
    type(QStringLiteral("X"));
    cell->CommitCellEdit();           // what a save does first
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(text(3, 4), QStringLiteral("X"));
}

// Locked cells refuse the user's changes on a protected sheet, and on any sheet once the
// surface's switch is on (the main program's sheet); with neither, a caption can be edited.
struct LockCase {
    const char *name;
    bool protect;
    bool lockedReadOnly;
};

class LockedCells : public CellViewTest, public ::testing::WithParamInterface<LockCase>
{
};

TEST_P(LockedCells, RefuseTypingF2DeleteCutPasteAndPainting)
{
    if (GetParam().protect)
        cell->LockSheet(0, QString());
    cell->SetLockedCellsReadOnly(GetParam().lockedReadOnly ? 1 : 0);
    QStringList refusals;
    QObject::connect(cell.get(), &TCell::editRefused, [&](const QString &why) { refusals << why; });
    click(form.lockedCol, form.lockedRow);
    events.clear();
    type(QStringLiteral("z"));
    key(Qt::Key_F2);
    key(Qt::Key_Backspace);
    imeCommit(QStringLiteral("气温"));
    EXPECT_FALSE(view->isEditing());
    EXPECT_FALSE(events.join(u'|').contains(QStringLiteral("allow")));
    key(Qt::Key_Delete);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text(form.lockedCol, form.lockedRow), QStringLiteral("工程名称"));
    ASSERT_FALSE(refusals.isEmpty());
    EXPECT_EQ(refusals.last(), TCell::LockedCellRefusal);

    // Delete over a mixed selection clears the open cells only.
    cell->SelectRange(1, 3, 6, 4);
    key(Qt::Key_Delete);
    EXPECT_EQ(text(1, 3), QStringLiteral("工程名称"));
    EXPECT_EQ(text(3, 3), QString());
    EXPECT_EQ(text(3, 4), QString());

    // A pasted block or a painted format that would reach a locked cell is refused; one that
    // stays on open cells lands. (A format carries the lock bit: painting it would unlock.)
    cell->SelectRange(1, 10, 5, 10);
    key(Qt::Key_C, Qt::ControlModifier);
    click(3, 3);                                  // five columns from C3 reach 编号 in G3
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(7, 3), QStringLiteral("编号"));
    cell->SetCellText(3, 3, 0, QStringLiteral("城东"));
    cell->SelectRange(8, 3, 8, 3);
    key(Qt::Key_C, Qt::ControlModifier);
    click(3, 3);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(3, 3), QStringLiteral("001"));
    click(3, 3);
    cell->FormatPainter();
    click(form.lockedCol, form.lockedRow);
    EXPECT_EQ(cell->GetCellInputMode(form.lockedCol, form.lockedRow, 0), InputLocked);
    EXPECT_FALSE(cell->IsFormatPainterArmed());

    // The editor's toolbar and menu commands go through the control and are refused alike.
    cell->SelectRange(form.lockedCol, form.lockedRow, form.lockedCol, form.lockedRow);
    EXPECT_FALSE(cell->CutRange(form.lockedCol, form.lockedRow, form.lockedCol, form.lockedRow));
    EXPECT_FALSE(cell->Paste(form.lockedCol, form.lockedRow, 0, 1, 1));
    cell->ClearSelectedCells(ClearAll);
    EXPECT_EQ(text(form.lockedCol, form.lockedRow), QStringLiteral("工程名称"));

    // 解锁 opens the caption to the clerk.
    cell->SetCellInputMode(form.lockedCol, form.lockedRow, 0, InputEditable);
    click(form.lockedCol, form.lockedRow);
    type(QStringLiteral("z"));
    key(Qt::Key_Return);
    EXPECT_EQ(text(form.lockedCol, form.lockedRow), QStringLiteral("z"));
}

INSTANTIATE_TEST_SUITE_P(CellView, LockedCells,
                         ::testing::Values(LockCase{"ProtectedSheet", true, false},
                                           LockCase{"SwitchOn", false, true},
                                           LockCase{"ProtectedSheetAndSwitchOn", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Without protection and without the switch (the designer), the author edits captions.
TEST_F(CellViewTest, LockedCellsTakeEditsWhenNeitherProtectedNorSwitchedOn)
{
    click(form.lockedCol, form.lockedRow);
    type(QStringLiteral("z"));
    key(Qt::Key_Return);
    EXPECT_EQ(text(form.lockedCol, form.lockedRow), QStringLiteral("z"));
    cell->SelectRange(7, 3, 7, 3);
    EXPECT_TRUE(cell->CutRange(7, 3, 7, 3));
    EXPECT_EQ(text(7, 3), QString());
}

// A sheet that cannot be saved (a template, an example) refuses every change with the host's
// reason, while selecting and copying go on.
TEST_F(CellViewTest, SheetRefusalRefusesChangesButKeepsSelectingAndCopying)
{
    const QString reason = QStringLiteral("模板不能直接填写，请先新建表格。");
    cell->SetEditRefusal(reason);
    QStringList refusals;
    QObject::connect(cell.get(), &TCell::editRefused, [&](const QString &why) { refusals << why; });
    click(form.inputCol, form.inputRow);
    EXPECT_EQ(cell->GetCurCol(), form.inputCol);
    const struct {
        const char *what;
        std::function<void()> act;
    } attempts[] = {
        {"typing", [&] { type(QStringLiteral("abc")); }},
        {"input method", [&] { imeCommit(QStringLiteral("新建")); }},
        {"F2", [&] { key(Qt::Key_F2); }},
        {"Backspace", [&] { key(Qt::Key_Backspace); }},
        {"Delete", [&] { key(Qt::Key_Delete); }},
        {"Ctrl+X", [&] { key(Qt::Key_X, Qt::ControlModifier); }},
        {"Ctrl+V", [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("粘贴"));
             key(Qt::Key_V, Qt::ControlModifier);
         }},
        {"double click", [&] { QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre(form.inputCol, form.inputRow)); }},
        {"drop-down", [&] {
             click(form.dropCol, form.dropRow);
             key(Qt::Key_Down, Qt::AltModifier);
             click(form.inputCol, form.inputRow);
         }},
        {"Paste command", [&] { cell->Paste(form.inputCol, form.inputRow, 0, 1, 1); }},
        {"CutRange command", [&] { cell->CutRange(form.inputCol, form.inputRow, form.inputCol, form.inputRow); }},
        {"ClearSelectedCells command", [&] { cell->ClearSelectedCells(ClearAll); }},
    };
    for (const auto &a : attempts) {
        refusals.clear();
        a.act();
        EXPECT_FALSE(view->isEditing()) << a.what;
        EXPECT_FALSE(view->dropDownList() && view->dropDownList()->isVisible()) << a.what;
        EXPECT_EQ(text(form.inputCol, form.inputRow), QStringLiteral("城东二期住宅楼")) << a.what;
        EXPECT_EQ(text(form.dropCol, form.dropRow), QStringLiteral("同意")) << a.what;
        ASSERT_FALSE(refusals.isEmpty()) << a.what;
        EXPECT_EQ(refusals.last(), reason) << a.what;
    }
    // Resizing a column is a change too.
    const int width = cell->GetColWidth(1, 1, 0);
    const int edge = view->cellRect(1, 1, false).right() + 1;
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(edge, view->headerHeight() / 2));
    QTest::mouseMove(view->viewport(), QPoint(edge + 40, view->headerHeight() / 2));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, view->headerHeight() / 2));
    EXPECT_EQ(cell->GetColWidth(1, 1, 0), width);
    EXPECT_EQ(cell->IsModified(), 0);

    // Selecting and copying still work.
    click(form.inputCol, form.inputRow);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("城东二期住宅楼\t")));
    key(Qt::Key_Down);
    EXPECT_EQ(cell->GetCurRow(), form.inputRow + 1);

    // Lifting the refusal opens the sheet again.
    cell->SetEditRefusal(QString());
    click(form.inputCol, form.inputRow);
    type(QStringLiteral("abc"));
    key(Qt::Key_Return);
    EXPECT_EQ(text(form.inputCol, form.inputRow), QStringLiteral("abc"));
}

TEST_F(CellViewTest, ReadOnlyPreviewRefusesEveryChange)
{
    cell->SetReadOnly(1);
    click(form.inputCol, form.inputRow);
    type(QStringLiteral("abc"));
    key(Qt::Key_F2);
    EXPECT_FALSE(view->isEditing());
    key(Qt::Key_Delete);
    QGuiApplication::clipboard()->setText(QStringLiteral("粘贴"));
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_X, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("粘贴"));   // nothing copied
    EXPECT_EQ(text(form.inputCol, form.inputRow), QStringLiteral("城东二期住宅楼"));
    EXPECT_FALSE(view->openDropDown());
    EXPECT_EQ(cell->CellFormatDialog(), 0);
    EXPECT_EQ(cell->IsModified(), 0);
    // dragging a column edge does not resize
    const int width = cell->GetColWidth(1, 1, 0);
    const int edge = view->cellRect(1, 1, false).right() + 1;
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(edge, view->headerHeight() / 2));
    QTest::mouseMove(view->viewport(), QPoint(edge + 40, view->headerHeight() / 2));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, view->headerHeight() / 2));
    EXPECT_EQ(cell->GetColWidth(1, 1, 0), width);
}

TEST_F(CellViewTest, EventOrderOfAKeyboardEdit)
{
    click(form.inputCol, form.inputRow);
    events.clear();
    type(QStringLiteral("a"));
    key(Qt::Key_Return);
    const QStringList expected = {
        QStringLiteral("key 65 3,3"), QStringLiteral("allow 3,3"), QStringLiteral("key 13 3,3"),
        QStringLiteral("change 3,3"), QStringLiteral("sel 3,4 6,4"),
    };
    EXPECT_EQ(events, expected);

    // a click: the selection first, then the click, so handlers read the new current cell
    events.clear();
    click(2, 10);
    EXPECT_EQ(events, (QStringList{QStringLiteral("sel 2,10 2,10"), QStringLiteral("click 2,10")}));
}

TEST_F(CellViewTest, HandlersCanRefuseKeysAndEdits)
{
    // OnKeyDown2 with approve 0: Left does not move (the editor hands focus to its tree).
    click(form.inputCol, form.inputRow);
    refuseKey = 37;
    key(Qt::Key_Left);
    EXPECT_EQ(cell->GetCurCol(), form.inputCol);
    refuseKey = -1;
    key(Qt::Key_Left);
    EXPECT_EQ(cell->GetCurCol(), 1);   // onto the merged caption's top-left

    // OnAllowEditCell with approve 0: no editor.
    click(form.inputCol, form.inputRow);
    refuseEdit = true;
    type(QStringLiteral("q"));
    EXPECT_FALSE(view->isEditing());
    refuseEdit = false;

    // A handler that writes the cell (a picked date) has done the edit: the key does not
    // overwrite the written value.
    writeOnAllow = QStringLiteral("2021年03月05日");
    type(QStringLiteral("1"));
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(text(form.inputCol, form.inputRow), QStringLiteral("2021年03月05日"));
}

TEST_F(CellViewTest, MouseSelectionWalkAndClickEvents)
{
    click(2, 10);
    events.clear();
    click(3, 11, Qt::ShiftModifier);          // 2..3 x 10..11
    click(5, 10, Qt::ControlModifier);        // plus one cell
    click(3, 11, Qt::ControlModifier);        // already covered: walked once
    EXPECT_TRUE(events.contains(QStringLiteral("click 5,10")));
    QList<QPair<int, int>> walked;
    int col = 0, row = 0;
    for (int got = cell->GetFirstSelectedCell(col, row); got == 0; got = cell->GetNextSelectedCell(col, row))
        walked.append({col, row});
    const QList<QPair<int, int>> expected = {{2, 10}, {3, 10}, {2, 11}, {3, 11}, {5, 10}};
    EXPECT_EQ(walked, expected);

    // Clicking into a merged range selects all of it; shift-extending swallows crossed merges.
    click(4, 3);
    int c1, r1, c2, r2;
    cell->GetSelectRange(c1, r1, c2, r2);
    EXPECT_EQ(QRect(QPoint(c1, r1), QPoint(c2, r2)), QRect(QPoint(3, 3), QPoint(6, 3)));
    click(7, 10);
    key(Qt::Key_Up, Qt::ShiftModifier);
    key(Qt::Key_Up, Qt::ShiftModifier);      // into the note merged over 1..8 x 8..9
    cell->GetSelectRange(c1, r1, c2, r2);
    EXPECT_EQ(QRect(QPoint(c1, r1), QPoint(c2, r2)), QRect(QPoint(1, 8), QPoint(8, 10)));

    // A row header selects the whole row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->headerWidth() / 2, centre(1, 11).y()));
    cell->GetSelectRange(c1, r1, c2, r2);
    EXPECT_EQ(QRect(QPoint(c1, r1), QPoint(c2, r2)), QRect(QPoint(1, 11), QPoint(8, 11)));
    // A column header selects that column only, though the title is merged across all of them.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->cellRect(5, 1, false).center().x(), view->headerHeight() / 2));
    cell->GetSelectRange(c1, r1, c2, r2);
    EXPECT_EQ(QRect(QPoint(c1, r1), QPoint(c2, r2)), QRect(QPoint(5, 1), QPoint(5, 11)));
}

TEST_F(CellViewTest, ContextMenuProtocolBySection)
{
    QList<int> sections;
    QObject::connect(cell.get(), &TCell::OnMenuStart, [&](int, int, int section) {
        sections << section;
        if (section == 6) {
            for (int i = 0; i < cell->GetSheetCount(); ++i)
                cell->AddPopupMenuItem(1050 + i, cell->GetSheetLabel(i), i == cell->GetCurSheet() ? 8 : 0);
            return;
        }
        cell->AddPopupMenuItem(1000, QStringLiteral("剪切(&T)"), 0);
        cell->AddPopupMenuItem(1001, QStringLiteral("复制(&C)"), 0);
        cell->AddPopupMenuItem(1004, QString(), 1);
        cell->AddPopupMenuItem(1008, QStringLiteral("清除内容(&C)     Del"), 0);
    });
    QList<std::tuple<int, int, int>> commands;
    QObject::connect(cell.get(), &TCell::OnMenuCommand, [&](int c, int r, int id) { commands.append({c, r, id}); });
    QStringList shown;
    QString pick = QStringLiteral("复制(&C)");
    view->setMenuChooser([&](QMenu &menu, QPoint) -> QAction * {
        QAction *chosen = nullptr;
        for (QAction *a : menu.actions()) {
            shown << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? QStringLiteral("*") : QString()));
            if (a->text() == pick)
                chosen = a;
        }
        return chosen;
    });

    auto rightClick = [&](QWidget *w, QPoint pos) {
        QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, w->mapToGlobal(pos));
        QApplication::sendEvent(w, &ev);
    };
    rightClick(view->viewport(), centre(4, 10));
    EXPECT_EQ(cell->GetCurCol(), 4);    // a right click moves the current cell there
    EXPECT_EQ(shown, (QStringList{QStringLiteral("剪切(&T)"), QStringLiteral("复制(&C)"), QStringLiteral("-"),
                                  QStringLiteral("清除内容(&C)     Del")}));
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0], std::make_tuple(4, 10, 1001));

    // A header outside the selection is selected first: row commands act at the current row.
    rightClick(view->viewport(), QPoint(view->headerWidth() / 2, centre(1, 11).y()));
    EXPECT_EQ(cell->GetCurRow(), 11);
    EXPECT_EQ(std::get<1>(commands.last()), 11);
    rightClick(view->viewport(), QPoint(view->cellRect(5, 1, false).center().x(), view->headerHeight() / 2));
    EXPECT_EQ(cell->GetCurCol(), 5);
    EXPECT_EQ(std::get<0>(commands.last()), 5);
    // inside a selected block of rows the selection stays for the menu to act on
    cell->SelectRange(1, 3, cell->GetCols(0) - 1, 6);
    rightClick(view->viewport(), QPoint(view->headerWidth() / 2, centre(1, 5).y()));
    EXPECT_EQ(cell->GetCurRow(), 3);
    int c1, r1, c2, r2;
    cell->GetSelectRange(c1, r1, c2, r2);
    EXPECT_EQ(QRect(QPoint(c1, r1), QPoint(c2, r2)), QRect(QPoint(1, 3), QPoint(cell->GetCols(0) - 1, 6)));
    cell->InsertSheet(1, 1);
    view->refreshTabs();
    rightClick(view->tabBar(), view->tabBar()->tabRect(1).center());
    EXPECT_EQ(cell->GetCurSheet(), 1);   // the clicked tab becomes current first
    shown.clear();
    pick = cell->GetSheetLabel(0);
    view->runContextMenu(CellView::SectionSheetList, 1, 1, QPoint());
    EXPECT_EQ(sections, (QList<int>{1, 2, 3, 2, 5, 6}));
    EXPECT_EQ(shown, (QStringList{cell->GetSheetLabel(0), cell->GetSheetLabel(1) + QStringLiteral("*")}));
    EXPECT_EQ(std::get<2>(commands.last()), 1050);

    // No items added: no menu at all, and nothing left over for the next one.
    QObject::disconnect(cell.get(), &TCell::OnMenuStart, nullptr, nullptr);
    shown.clear();
    rightClick(view->viewport(), centre(2, 10));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(CellViewTest, DropDownAndButtonCells)
{
    // the click is reported for buttons and list arrows too: the editor reads the toolbar
    // state from it, and a stale state would format the cell by another cell's buttons
    click(form.buttonCol, form.buttonRow);
    EXPECT_EQ(events.filter(QRegularExpression(QStringLiteral("^(click|button)"))),
              (QStringList{QStringLiteral("click 7,5"), QStringLiteral("button 7,5,0")}));
    const QRect drop = view->cellRect(form.dropCol, form.dropRow, true);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(drop.right() - 4, drop.center().y()));   // column 6 of the merge
    ASSERT_TRUE(view->dropDownList() && view->dropDownList()->isVisible());
    EXPECT_EQ(events.mid(events.size() - 2), (QStringList{QStringLiteral("click 6,5"), QStringLiteral("allow 3,5")}));
    view->dropDownList()->hide();

    click(form.dropCol, form.dropRow);
    key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(view->dropDownList() && view->dropDownList()->isVisible());
    EXPECT_EQ(view->dropDownList()->count(), 3);
    EXPECT_EQ(view->dropDownList()->currentItem()->text(), QStringLiteral("同意"));
    view->chooseDropItem(view->dropDownList()->item(2)->text());
    EXPECT_EQ(text(form.dropCol, form.dropRow), QStringLiteral("修改后再报"));
    // a list-only drop-down takes no typed text
    type(QStringLiteral("x"));
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(text(form.dropCol, form.dropRow), QStringLiteral("修改后再报"));
}

TEST_F(CellViewTest, CellRectFollowsScrollZoomAndMerges)
{
    int l, t, r, b;
    ASSERT_TRUE(cell->GetCellRect(3, 3, l, t, r, b, true, true));
    const QRect vr = view->cellRect(3, 3, true);
    const QPoint origin = view->viewport()->mapTo(cell.get(), vr.topLeft());
    EXPECT_EQ(QPoint(l, t), origin);
    EXPECT_EQ(r - l, vr.width());   // the merge spans columns 3..6
    EXPECT_EQ(r - l, 4 * cell->GetColWidth(1, 3, 0));

    cell->SetScale(0, 2.0);
    ASSERT_TRUE(cell->GetCellRect(3, 3, l, t, r, b, false, true));
    EXPECT_EQ(r - l, 2 * cell->GetColWidth(1, 3, 0));

    cell->SetRows(200, 0);
    view->verticalScrollBar()->setValue(100);
    int t2;
    ASSERT_TRUE(cell->GetCellRect(3, 3, l, t2, r, b, false, true));
    EXPECT_EQ(t2, t - 100);
}

TEST_F(CellViewTest, FrozenRowsAndColumnsStayWhileTheRestScrolls)
{
    cell->SetRows(300, 0);
    cell->SetCols(60, 0);
    ASSERT_TRUE(cell->SetFixedRow(1, 2));
    ASSERT_TRUE(cell->SetFixedCol(1, 1));
    const QRect title = view->cellRect(1, 2, false), body = view->cellRect(3, 20, false);
    view->verticalScrollBar()->setValue(120);
    view->horizontalScrollBar()->setValue(90);
    EXPECT_EQ(view->cellRect(1, 2, false), title);
    EXPECT_EQ(view->cellRect(3, 20, false), body.translated(-90, -120));
    int col, row, section;
    view->hitTest(title.center(), col, row, section);
    EXPECT_EQ(QPoint(col, row), QPoint(1, 2));
    view->hitTest(body.translated(-90, -120).center(), col, row, section);
    EXPECT_EQ(QPoint(col, row), QPoint(3, 20));
    // moving the current cell below the frozen rows scrolls only the lower pane
    click(3, 20);
    for (int i = 0; i < 40; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(cell->GetCurRow(), 60);
    const QRect now = view->cellRect(3, 60, false);
    EXPECT_GE(now.top(), title.bottom());
    EXPECT_LE(now.bottom(), view->viewport()->height());
    EXPECT_EQ(view->cellRect(1, 2, false), title);
}

TEST_F(CellViewTest, CopyPasteCarriesFormatsToAnotherControl)
{
    // the header row: grey background; the title: bold 黑体, merged over 8 columns
    cell->SelectRange(1, 1, 8, 2);
    key(Qt::Key_C, Qt::ControlModifier);
    const QMimeData *md = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(md);
    EXPECT_TRUE(md->hasFormat(QStringLiteral("application/x-quarrow-cells")));
    EXPECT_TRUE(md->text().startsWith(QStringLiteral("工程开工报审表\t")));

    TCell other;                      // its palettes are empty: indexes must be rewritten
    other.FindColorIndex(Qt::red, 1);
    other.FindFontIndex(QStringLiteral("楷体"), 1);
    other.resize(600, 300);
    other.show();
    other.MoveToCell(2, 3);
    QTest::keyClick(other.view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(other.GetCellText(2, 3, 0), QStringLiteral("工程开工报审表"));
    EXPECT_EQ(other.GetFontName(other.GetCellFont(2, 3, 0)), QStringLiteral("黑体"));
    EXPECT_EQ(other.GetCellFontStyle(2, 3, 0), FontBold);
    EXPECT_EQ(other.GetColor(other.GetCellBackColor(3, 4, 0)), QColor(0xee, 0xee, 0xee));
    int c1, r1, c2, r2;
    EXPECT_EQ(other.GetMergeRange(5, 3, c1, r1, c2, r2), 1);
    EXPECT_EQ(QRect(QPoint(c1, r1), QPoint(c2, r2)), QRect(QPoint(2, 3), QPoint(9, 3)));

    // text from elsewhere pastes as tab-separated values
    QGuiApplication::clipboard()->setText(QStringLiteral("甲\t乙\n丙"));
    other.MoveToCell(2, 6);
    QTest::keyClick(other.view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(other.GetCellText(3, 6, 0), QStringLiteral("乙"));
    EXPECT_EQ(other.GetCellText(2, 7, 0), QStringLiteral("丙"));
}

// Text copied in another program (text/plain only) pastes as values: the form's borders,
// fonts and merges stay.
TEST_F(CellViewTest, PlainTextFromAnotherProgramChangesValuesOnly)
{
    const int hei = cell->FindFontIndex(QStringLiteral("黑体"), 1);
    cell->SetCellFont(3, 4, 0, hei);
    cell->SetCellBorder(3, 4, 0, SideBottom, LineThick);
    const CellFormat input = cell->workbook()->cell(3, 3, 0).format;
    const CellFormat second = cell->workbook()->cell(3, 4, 0).format;
    ASSERT_FALSE(input == CellFormat());
    auto putText = [](const QString &text) {
        auto *mime = new QMimeData;
        mime->setText(text);
        QGuiApplication::clipboard()->setMimeData(mime);
    };
    putText(QStringLiteral("新工程\r\n新单位\r\n"));
    click(3, 3);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(3, 3), QStringLiteral("新工程"));
    EXPECT_EQ(text(3, 4), QStringLiteral("新单位"));
    EXPECT_EQ(cell->workbook()->cell(3, 3, 0).format, input);
    EXPECT_EQ(cell->workbook()->cell(3, 4, 0).format, second);
    EXPECT_TRUE(cell->workbook()->mergeAt(3, 3, 0).has_value());

    // The same through the editor's paste command, and a blank field empties the value only.
    putText(QStringLiteral("甲\t\t乙"));
    EXPECT_TRUE(cell->Paste(3, 4, 0, 1, 1));
    EXPECT_EQ(text(3, 4), QStringLiteral("甲"));
    EXPECT_EQ(cell->workbook()->cell(3, 4, 0).format, second);
    // A paste of formats alone finds none in plain text.
    EXPECT_FALSE(cell->Paste(3, 3, 3, 1, 1));
    EXPECT_EQ(cell->workbook()->cell(3, 3, 0).format, input);
}

TEST_F(CellViewTest, SheetTabsFollowTheWorkbook)
{
    QList<int> changed;
    QObject::connect(cell.get(), &TCell::OnSheetChanged, [&](int s) { changed << s; });
    cell->InsertSheet(1, 2);
    cell->SetSheetLabel(2, QStringLiteral("附表"));
    ASSERT_EQ(view->tabBar()->count(), 3);
    EXPECT_EQ(view->tabBar()->tabText(2), QStringLiteral("附表"));
    view->tabBar()->setCurrentIndex(2);        // a click on a tab
    EXPECT_EQ(cell->GetCurSheet(), 2);
    EXPECT_EQ(changed.last(), 2);
    cell->DropSheets(1, 2);                     // the shown sheet goes away
    EXPECT_EQ(view->tabBar()->count(), 1);
    EXPECT_EQ(cell->GetCurSheet(), 0);
    EXPECT_EQ(view->tabBar()->currentIndex(), 0);
    view->repaint();
    cell->Undo();
    EXPECT_EQ(view->tabBar()->count(), 3);
    view->repaint();
}

TEST_F(CellViewTest, DeleteOverAHugeSelectionClearsAtOnce)
{
    cell->SetRows(MaxRows, 0);
    cell->SetCols(MaxCols, 0);
    cell->SetCellText(9000, 900000, 0, QStringLiteral("远处"));
    key(Qt::Key_A, Qt::ControlModifier);
    QElapsedTimer timer;
    timer.start();
    key(Qt::Key_Delete);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(text(9000, 900000), QString());
    EXPECT_EQ(text(form.inputCol, form.inputRow), QString());
    cell->Undo();   // one step
    EXPECT_EQ(text(9000, 900000), QStringLiteral("远处"));
    EXPECT_EQ(text(form.inputCol, form.inputRow), QStringLiteral("城东二期住宅楼"));
}

TEST_F(CellViewTest, FormatPainterCarriesTheFormatToTheNextSelection)
{
    click(1, 1);   // the bold title
    cell->FormatPainter();
    click(2, 10);
    EXPECT_EQ(cell->GetCellFontStyle(2, 10, 0), FontBold);
    EXPECT_EQ(cell->GetCellFontSize(2, 10, 0), 16);
    EXPECT_FALSE(cell->IsFormatPainterArmed());
}

TEST_F(CellViewTest, SortingSheetsKeepsNamesWithTheirSheets)
{
    cell->InsertSheet(1, 2);
    cell->SetSheetLabel(0, QStringLiteral("丙"));
    cell->SetSheetLabel(1, QStringLiteral("甲"));
    cell->SetSheetLabel(2, QStringLiteral("乙"));
    cell->SetCellText(1, 1, 1, QStringLiteral("on 甲"));
    cell->DefineName(QStringLiteral("X"), 2, 2, 1);
    cell->SetCurSheet(1);
    ASSERT_TRUE(reorderSheets(cell->workbook(), {1, 2, 0}));
    EXPECT_EQ(cell->GetSheetLabel(0), QStringLiteral("甲"));
    EXPECT_EQ(cell->GetSheetLabel(1), QStringLiteral("乙"));
    EXPECT_EQ(cell->GetSheetLabel(2), QStringLiteral("丙"));
    EXPECT_EQ(cell->GetCellText(1, 1, 0), QStringLiteral("on 甲"));
    EXPECT_EQ(cell->GetCellText(1, 1, 2), QStringLiteral("工程开工报审表"));
    int c, r, s;
    ASSERT_TRUE(cell->GetNameCell(QStringLiteral("X"), c, r, s));
    EXPECT_EQ(s, 0);
    cell->Undo();   // one step
    EXPECT_EQ(cell->GetSheetLabel(0), QStringLiteral("丙"));
    EXPECT_FALSE(reorderSheets(cell->workbook(), {0, 0, 1}));
}

// Screenshots for looking at the surface: QUARROW_SHOT_DIR=/some/dir runs it.
TEST_F(CellViewTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set QUARROW_SHOT_DIR to write screenshots";
    cell->SetColWidth(1, 90, 3, 0);
    click(3, 4);
    for (double z : {1.0, 2.0}) {
        cell->SetScale(0, z);
        QApplication::processEvents();
        EXPECT_TRUE(cell->grab().save(QDir(dir).filePath(QStringLiteral("cellview_%1.png").arg(int(z * 100)))));
    }
    cell->SetScale(0, 1.0);
    click(1, 8);
    cell->UnlockSheet(0, QString());
    key(Qt::Key_F2);
    QApplication::processEvents();
    EXPECT_TRUE(cell->grab().save(QDir(dir).filePath(QStringLiteral("cellview_edit.png"))));
    key(Qt::Key_Escape);
    cell->SetRows(60, 0);
    cell->SetFixedRow(1, 2);
    cell->SetFixedCol(1, 1);
    cell->SelectRange(1, 2, 4, 12);
    view->verticalScrollBar()->setValue(60);
    view->horizontalScrollBar()->setValue(100);
    QApplication::processEvents();
    EXPECT_TRUE(cell->grab().save(QDir(dir).filePath(QStringLiteral("cellview_frozen.png"))));

    // The cell-format dialog on its font tab, as it opens.
    static QString shotDir;
    shotDir = dir;
    Messages::setDialogHandler(QStringLiteral("CellFormatDialog"), [](QWidget *w) {
        w->findChild<QTabWidget *>()->setCurrentIndex(2);
        w->adjustSize();
        w->show();
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QDir(shotDir).filePath(QStringLiteral("cellformat_font.png"))));
        return int(QDialog::Rejected);
    });
    cell->MoveToCell(1, 3);
    cell->CellFormatDialog();
    Messages::setDialogHandler(QStringLiteral("CellFormatDialog"), nullptr);
}

} // namespace

// A surface placed in a window and shown with it must show its view; one made lazily from the
// first show once stayed hidden, so the sheet was blank and typing went nowhere.
TEST(CellViewShow, ViewOfASurfaceShownWithItsWindowIsVisible)
{
    QWidget window;
    auto *cell = new TCell(&window);
    cell->setGeometry(0, 0, 400, 300);
    window.resize(400, 300);
    window.show();
    // At once, before any queued event: the first keystroke may come before the event loop runs.
    ASSERT_NE(cell->view(), nullptr);
    EXPECT_TRUE(cell->view()->isVisible());
}

// Floating pictures (stamped seals): a click selects one, Delete or Backspace removes it as one
// undo step, a drag moves it; a form's own seals ("ZAD_") belong to the form on the main
// program's sheet; protected and read-only views refuse with a reason.
class PictureTest : public CellViewTest
{
protected:
    void stamp(const QString &name, int col, int row)
    {
        QImage img(60, 40, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        const int index = cell->AddImageFromBuffer(png);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(cell->AddFloatImage(col, row, cell->GetCurSheet(), name, index));
        cell->workbook()->setModified(false);
    }
    bool hasPicture(const QString &name) const
    {
        return cell->workbook()->floatImageIndex(cell->GetCurSheet(), name) >= 0;
    }
    QPoint inside(const QString &name) const { return view->pictureRect(name).center(); }
};

struct PictureCase {
    const char *name;
    const char *picture;
    std::function<void(TCell &)> setUp;
    bool selects;
    const char *refusal;   // nullptr: Delete removes it
};

class PictureDelete : public PictureTest, public ::testing::WithParamInterface<PictureCase>
{
};

TEST_P(PictureDelete, ClickThenDeleteRemovesOrRefuses)
{
    const PictureCase &c = GetParam();
    const QString name = QString::fromUtf8(c.picture);
    stamp(name, 3, 3);
    if (c.setUp)
        c.setUp(*cell);
    cell->workbook()->setModified(false);   // protecting the sheet is a change of its own
    QStringList refusals;
    QObject::connect(cell.get(), &TCell::editRefused, [&](const QString &why) { refusals << why; });
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inside(name));
    EXPECT_EQ(view->selectedPicture(), c.selects ? name : QString());
    key(Qt::Key_Delete);
    if (!c.selects) {
        EXPECT_TRUE(hasPicture(name));   // the click went through to the cell
        return;
    }
    if (c.refusal) {
        EXPECT_TRUE(hasPicture(name));
        EXPECT_FALSE(cell->workbook()->isModified());
        ASSERT_FALSE(refusals.isEmpty());
        EXPECT_EQ(refusals.last(), QString::fromUtf8(c.refusal));
        return;
    }
    EXPECT_FALSE(hasPicture(name));
    EXPECT_TRUE(view->selectedPicture().isEmpty());
    EXPECT_TRUE(cell->workbook()->isModified());
    EXPECT_TRUE(refusals.isEmpty());
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(hasPicture(name));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureDelete,
    ::testing::Values(
        PictureCase{"PlainSeal", "印章1", nullptr, true, nullptr},
        PictureCase{"PlainSealOnTheMainProgramsSheet", "印章1", [](TCell &t) { t.SetLockedCellsReadOnly(1); }, true, nullptr},
        PictureCase{"FormSealOnTheMainProgramsSheet", "ZAD_印章", [](TCell &t) { t.SetLockedCellsReadOnly(1); }, false, nullptr},
        PictureCase{"FormSealInTheDesigner", "ZAD_印章", nullptr, true, nullptr},
        PictureCase{"TemplateView", "印章1", [](TCell &t) { t.SetEditRefusal(QStringLiteral("模板不能修改。")); }, true, "模板不能修改。"},
        PictureCase{"ReadOnlyPreview", "印章1", [](TCell &t) { t.SetReadOnly(1); }, true, "只读显示，不能修改图片。"},
        PictureCase{"ProtectedSheet", "印章1", [](TCell &t) { t.LockSheet(0, QString()); }, true, "工作表已保护，不能修改图片。"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PictureTest, BackspaceDeletesEscapeAndACellClickDropTheSelection)
{
    stamp(QStringLiteral("印章1"), 3, 3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inside(QStringLiteral("印章1")));
    key(Qt::Key_Escape);
    EXPECT_TRUE(view->selectedPicture().isEmpty());
    key(Qt::Key_Delete);   // goes to the cells again
    EXPECT_TRUE(hasPicture(QStringLiteral("印章1")));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inside(QStringLiteral("印章1")));
    click(form.inputCol, form.inputRow);
    EXPECT_TRUE(view->selectedPicture().isEmpty());
    EXPECT_EQ(cell->GetCurCol(), form.inputCol);
    key(Qt::Key_Delete);
    EXPECT_TRUE(hasPicture(QStringLiteral("印章1")));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inside(QStringLiteral("印章1")));
    key(Qt::Key_Backspace);
    EXPECT_FALSE(hasPicture(QStringLiteral("印章1")));
    EXPECT_FALSE(view->isEditing());   // Backspace did not open the cell's editor
}

TEST_F(PictureTest, DragMovesThePictureAsOneUndoStep)
{
    stamp(QStringLiteral("印章1"), 3, 3);
    stamp(QStringLiteral("印章2"), 8, 8);
    const QRect was = view->pictureRect(QStringLiteral("印章1"));
    const QPoint from = was.center();
    const QPoint to = from + QPoint(150, 70);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    const QRect now = view->pictureRect(QStringLiteral("印章1"));
    EXPECT_LE((now.topLeft() - (was.topLeft() + QPoint(150, 70))).manhattanLength(), 2);
    EXPECT_TRUE(cell->workbook()->isModified());
    // the stacking order is kept: the moved picture does not jump above the other
    EXPECT_EQ(cell->workbook()->floatImageIndex(cell->GetCurSheet(), QStringLiteral("印章1")), 0);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view->pictureRect(QStringLiteral("印章1")), was);

    // a protected sheet keeps it where it is and says why
    cell->LockSheet(0, QString());
    QStringList refusals;
    QObject::connect(cell.get(), &TCell::editRefused, [&](const QString &why) { refusals << why; });
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(view->pictureRect(QStringLiteral("印章1")), was);
    EXPECT_EQ(refusals, QStringList{CellView::ProtectedPictureRefusal});
}

// A seal on the last row and column reaching past the sheet's end is shown whole, as paper shows
// it: the view scrolls on to its far edges, and there its pixels are drawn, not the surround.
TEST_F(PictureTest, APictureReachingPastTheSheetsEndCanBeScrolledToWhole)
{
    cell->SetRows(40, 0);   // rows 1 .. 39: 780 px, taller than the view
    cell->SetCols(30, 0);   // columns 1 .. 29, wider than the view
    stamp(QStringLiteral("公章"), 29, 39);
    cell->workbook()->modifySheet(0, [](Sheet &s) {
        s.floatImages[0].width = 150;    // 29 columns end 150 - 72 = 78 px before its right
        s.floatImages[0].height = 260;   // and 39 rows 240 px before its bottom
    });
    QApplication::processEvents();
    for (const double z : {1.0, 1.5}) {
        cell->SetScale(0, z);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        const QRect seal = view->pictureRect(QStringLiteral("公章"));
        const QRect viewport = view->viewport()->rect();
        EXPECT_LE(seal.right(), viewport.right()) << z;
        EXPECT_LE(seal.bottom(), viewport.bottom()) << z;
        EXPECT_GE(seal.top(), view->headerHeight()) << z;
        const QImage shown = view->viewport()->grab().toImage();
        for (const QPoint at : {seal.bottomRight() - QPoint(3, 3), seal.center() + QPoint(0, seal.height() / 3)})
            EXPECT_EQ(shown.pixelColor(at * shown.devicePixelRatio()), QColor(Qt::red)) << z << " at " << at.x() << "," << at.y();
    }
}

// A selected seal, for looking at: QUARROW_SHOT_DIR=/some/dir runs it.
TEST_F(PictureTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set QUARROW_SHOT_DIR to write screenshots";
    stamp(QStringLiteral("印章1"), 3, 3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inside(QStringLiteral("印章1")));
    QApplication::processEvents();
    EXPECT_TRUE(cell->grab().save(QDir(dir).filePath(QStringLiteral("cellview_picture.png"))));
}
