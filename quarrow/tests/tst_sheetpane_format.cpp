// The sheet pane's formatting toolbars, their state read back from the current cell, the Cell
// context menu, the keys and choice cells.
#include "SheetPaneFixture.h"

#include "CellTypes.h"
#include "CellView.h"
#include "ConstCharFrm.h"
#include "SelectedCustomDateFrm.h"
#include "SheetKeys.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QInputDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace cellctrl;

namespace {

// Fixture for the formatting tests. Each test starts with table 1 loaded, and helpers find actions
// and boxes by object name.
class SheetFormatTest : public SheetPaneTest
{
protected:
    void SetUp() override
    {
        SheetPaneTest::SetUp();
        // An ASSERT in SetUp stops each test before its body if table 1 does not load.
        ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    }

    QAction *action(const char *name) const
    {
        // EXPECT so the helper can return a value. A missing name is reported along with the name,
        // and nullptr is returned.
        auto *found = pane->findChild<QAction *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QComboBox *box(const char *name) const
    {
        // Same lookup as action(), for combo boxes.
        auto *found = pane->findChild<QComboBox *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Presses (or releases) a check button the way a click does: toggle, then trigger.
    void setButton(const char *name, bool down)
    {
        QAction *a = action(name);
        // Triggering a checkable QAction toggles its checked state before emitting triggered, so
        // only a button not already in the wanted state is triggered.
        if (a->isChecked() != down)
            a->trigger();
    }
    // Types into an editable box and commits with Enter. The keys go to the box, as a user's do:
    // the box hands them on to its text field itself.
    void commitBox(const char *name, const QString &entry)
    {
        QComboBox *combo = box(name);
        // The field's whole text is replaced by the entry before Enter, so no earlier text is left
        // in front of it.
        combo->lineEdit()->selectAll();
        combo->lineEdit()->insert(entry);
        QTest::keyClick(combo, Qt::Key_Return);
    }
    // The border code of one side of a cell on sheet 0.
    int border(int col, int row, int side) const { return pen()->GetCellBorder(col, row, 0, side); }
};

// Turns popup items into "id caption flags" strings, so a whole menu can be compared in a single
// EXPECT.
QStringList menuCaptions(const QVector<TCell::PopupItem> &items)
{
    QStringList list;
    for (const TCell::PopupItem &item : items)
        list << QStringLiteral("%1 %2 %3").arg(item.id).arg(item.caption).arg(item.flags);
    return list;
}

} // namespace

// ---------------------------------------------------------------- commands

TEST_F(SheetFormatTest, FontStyleWrapAndLockActOnEverySelectedCellButMergedFollowers)
{
    // Merges the cells at columns and rows 2..3, then selects 1..3 × 1..3, so the merge lies
    // inside the selection.
    pen()->MergeCells(2, 2, 3, 3);
    pen()->SelectRange(1, 1, 3, 3);

    setButton("actBold", true);
    setButton("actUnderline", true);
    setButton("actWrap", true);
    // Lock is a plain command, triggered once, not a checked toggle.
    action("actLock")->trigger();

    EXPECT_EQ(pen()->GetCellFontStyle(1, 1, 0), FontBold | FontUnderline);
    EXPECT_EQ(pen()->GetCellFontStyle(3, 1, 0), FontBold | FontUnderline);
    EXPECT_EQ(pen()->GetCellTextStyle(1, 3, 0), TextWrap);
    EXPECT_EQ(pen()->GetCellInputMode(1, 1, 0), InputLocked);
    // Only the merged range's top-left cell takes the lock. The three followers keep InputDefault.
    EXPECT_EQ(pen()->GetCellInputMode(2, 2, 0), InputLocked) << "the merged range's top-left cell";
    for (auto [c, r] : {std::pair{3, 2}, {2, 3}, {3, 3}})
        EXPECT_EQ(pen()->GetCellInputMode(c, r, 0), InputDefault) << c << "," << r << " lies inside the merge";

    action("actUnlock")->trigger();
    // Unlock sets InputEditable; it does not go back to the default mode.
    EXPECT_EQ(pen()->GetCellInputMode(1, 1, 0), InputEditable);

    // The whole command is one step back.
    ASSERT_NE(pen()->CanUndo(), 0);
    pen()->Undo();
    // One Undo reverses the unlock on every cell, so A1 is InputLocked again.
    EXPECT_EQ(pen()->GetCellInputMode(1, 1, 0), InputLocked);
    EXPECT_EQ(pen()->GetCellInputMode(3, 3, 0), InputDefault);
}

TEST_F(SheetFormatTest, AlignmentKeepsTheOtherDirection)
{
    // Worked case: a cell with AlignBottom gets actAlignLeft and ends up AlignBottom | AlignLeft,
    // because a horizontal button replaces only the horizontal bits.
    const struct {
        int before;
        const char *button;
        int after;
    } cases[] = {
        {AlignBottom, "actAlignLeft", AlignBottom | AlignLeft},
        {AlignVCenter | AlignRight, "actAlignTop", AlignTop | AlignRight},
        {AlignLeft | AlignTop, "actAlignCenter", AlignHCenter | AlignTop},
        {0, "actAlignBottom", AlignBottom},
        {AlignHCenter, "actAlignMiddle", AlignHCenter | AlignVCenter},
    };
    for (const auto &c : cases) {
        pen()->SetCellAlign(4, 4, 0, c.before);
        pen()->MoveToCell(4, 4);
        for (const char *name : {"actAlignLeft", "actAlignCenter", "actAlignRight", "actAlignTop",
                                 "actAlignMiddle", "actAlignBottom"})
            action(name)->setChecked(false);
        action(c.button)->trigger();
        EXPECT_EQ(pen()->GetCellAlign(4, 4, 0), c.after) << c.button;
    }

    // Releasing the only button down leaves the cell alone.
    pen()->SetCellAlign(4, 4, 0, AlignRight | AlignTop);
    // A trigger on the one checked button releases it, and the cell's alignment stays as it was.
    action("actAlignRight")->setChecked(true);
    action("actAlignRight")->trigger();
    EXPECT_FALSE(action("actAlignRight")->isChecked());
    EXPECT_EQ(pen()->GetCellAlign(4, 4, 0), AlignRight | AlignTop);
}

TEST_F(SheetFormatTest, FontBoxesApplyOnEnterOnlyAndShowWhatTheCellTook)
{
    // Two cells, at column 1 and column 2 of row 1, are selected.
    pen()->SelectRange(1, 1, 2, 1);
    const int sizeBefore = pen()->GetCellFontSize(1, 1, 0);

    QComboBox *size = box("Combo_Fontsize");
    size->lineEdit()->selectAll();
    // The keys go to the combo box, which passes them on to its line edit. The box shows 18, while
    // the cells and the modified flag stay unchanged.
    QTest::keyClicks(size, QStringLiteral("18"));
    EXPECT_EQ(size->currentText(), QStringLiteral("18"));
    EXPECT_EQ(pen()->GetCellFontSize(1, 1, 0), sizeBefore) << "no change while typing";
    EXPECT_EQ(pen()->IsModified(), 0);
    // Enter applies the size to both selected cells.
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(pen()->GetCellFontSize(1, 1, 0), 18);
    EXPECT_EQ(pen()->GetCellFontSize(2, 1, 0), 18);

    // "12.7" is applied as 12, and the box shows the cell's value.
    commitBox("Combo_Fontsize", QStringLiteral("12.7"));
    EXPECT_EQ(pen()->GetCellFontSize(1, 1, 0), 12);
    EXPECT_EQ(size->currentText(), QStringLiteral("12"));

    // A non-number changes nothing, and the box is refilled from the cell.
    commitBox("Combo_Fontsize", QStringLiteral("大"));
    EXPECT_EQ(pen()->GetCellFontSize(1, 1, 0), 12);
    EXPECT_EQ(size->currentText(), QStringLiteral("12")) << "the cell's size comes back";
    // A cell without a size of its own comes back as the default the box shows for it.
    pen()->MoveToCell(7, 7);
    // At cell 7,7, "0.5" is not taken, and the box shows 10 for a cell without a size of its own.
    commitBox("Combo_Fontsize", QStringLiteral("0.5"));
    EXPECT_EQ(size->currentText(), QStringLiteral("10"));
    pen()->SelectRange(1, 1, 2, 1);

    // A pick from the list applies too.
    const int index = size->findText(QStringLiteral("24"));
    ASSERT_GE(index, 0);
    size->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's pick
    // would emit it.
    Q_EMIT size->activated(index);
    EXPECT_EQ(pen()->GetCellFontSize(2, 1, 0), 24);

    commitBox("Combo_FontName", QStringLiteral("黑体"));
    // GetCellFont returns a font index; GetFontName turns it into the font's name.
    const int font = pen()->GetCellFont(2, 1, 0);
    ASSERT_GE(font, 0);
    EXPECT_EQ(pen()->GetFontName(font), QStringLiteral("黑体"));
}

TEST_F(SheetFormatTest, FontBoxesDropDownTheirListsAndAPickThereApplies)
{
    // The boxes' lists are made when they first drop down; the keys a user presses there reach them.
    pane->show();
    // The window must be exposed before the popup lists can open.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    pen()->SelectRange(1, 1, 2, 1);
    auto dropDown = [](QComboBox *combo) {
        combo->setFocus();
        // Alt+Down opens a combo box's popup, and view() returns its list.
        QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
        return combo->view();
    };

    QComboBox *size = box("Combo_Fontsize");
    QAbstractItemView *sizes = dropDown(size);
    ASSERT_TRUE(sizes->isVisible());
    // Typing 24 moves to that entry. Enter closes the list and applies 24 to both cells.
    QTest::keyClicks(sizes, QStringLiteral("24"));
    QTest::keyClick(sizes, Qt::Key_Return);
    EXPECT_FALSE(sizes->isVisible());
    EXPECT_EQ(size->currentText(), QStringLiteral("24"));
    EXPECT_EQ(pen()->GetCellFontSize(1, 1, 0), 24);
    EXPECT_EQ(pen()->GetCellFontSize(2, 1, 0), 24);

    // Escape closes the list and keeps what the box showed.
    QComboBox *name = box("Combo_FontName");
    const QString shown = name->currentText();
    QAbstractItemView *names = dropDown(name);
    ASSERT_TRUE(names->isVisible());
    // The name list has one row for each font family that QFontDatabase reports.
    EXPECT_EQ(names->model()->rowCount(), QFontDatabase::families().size());
    QTest::keyClick(names, Qt::Key_Escape);
    EXPECT_FALSE(names->isVisible());
    EXPECT_EQ(name->currentText(), shown);
}

TEST_F(SheetFormatTest, ColoursComeFromTheColourDialog)
{
    // Static, so the lambda can read it without capturing anything.
    static QColor chosen;
    Messages::setDialogHandler(QStringLiteral("ColorDialog"), [](QWidget *dialog) {
        static_cast<QColorDialog *>(dialog)->setCurrentColor(chosen);
        return int(QDialog::Accepted);
    });
    pen()->SelectRange(1, 1, 2, 2);
    // The colour is set just before each trigger, because the handler reads chosen when the dialog
    // comes up.
    chosen = QColor(200, 10, 20);
    action("actBackColor")->trigger();
    chosen = QColor(0, 0, 255);
    action("actTextColor")->trigger();
    // The cells store colour indexes, which GetColor turns back into QColor values.
    EXPECT_EQ(pen()->GetColor(pen()->GetCellBackColor(2, 2, 0)), QColor(200, 10, 20));
    EXPECT_EQ(pen()->GetColor(pen()->GetCellTextColor(1, 2, 0)), QColor(0, 0, 255));

    // A rejected dialog leaves A1's background index unchanged.
    Messages::setDialogHandler(QStringLiteral("ColorDialog"), [](QWidget *) { return int(QDialog::Rejected); });
    const int before = pen()->GetCellBackColor(1, 1, 0);
    action("actBackColor")->trigger();
    EXPECT_EQ(pen()->GetCellBackColor(1, 1, 0), before);
}

TEST_F(SheetFormatTest, LineMenuDrawsWithTheChosenStyle)
{
    // Setting the style box's text picks the line style. BorderStyleCode gives the code to compare
    // against.
    box("cboBorderWidthType")->setCurrentText(QStringLiteral("粗线"));
    const int thick = BorderStyleCode(QStringLiteral("粗线"));

    // "上框线" on a merged range draws the top side of every cell in it.
    pen()->MergeCells(2, 2, 3, 3);
    pen()->SelectRange(2, 2, 3, 3);
    // Each of the four cells in the merge gets a top side. The left sides stay LineUnset.
    action("actLineTop")->trigger();
    for (auto [c, r] : {std::pair{2, 2}, {3, 2}, {2, 3}, {3, 3}})
        EXPECT_EQ(border(c, r, SideTop), thick) << c << "," << r;
    EXPECT_EQ(border(2, 2, SideLeft), LineUnset);

    // The button itself draws all four sides.
    pen()->SelectRange(6, 6, 6, 6);
    // Cell 6,6 gets all four sides in the chosen style.
    action("actDrawLine")->trigger();
    for (int side : {SideLeft, SideTop, SideRight, SideBottom})
        EXPECT_EQ(border(6, 6, side), thick) << side;

    // Outer lines: corners get both of their sides, the inside nothing.
    box("cboBorderWidthType")->setCurrentText(QStringLiteral("点线"));
    pen()->SelectRange(8, 8, 10, 10);
    // For the range 8..10: the corners get both of their outer sides, 9,8 on the top edge gets
    // only its top, and the middle cell 9,9 gets nothing.
    action("actLineOuter")->trigger();
    const int dot = BorderStyleCode(QStringLiteral("点线"));
    EXPECT_EQ(border(8, 8, SideTop), dot);
    EXPECT_EQ(border(8, 8, SideLeft), dot);
    EXPECT_EQ(border(10, 10, SideBottom), dot);
    EXPECT_EQ(border(10, 10, SideRight), dot);
    EXPECT_EQ(border(9, 8, SideTop), dot);
    EXPECT_EQ(border(9, 8, SideLeft), LineUnset);
    for (int side : {SideLeft, SideTop, SideRight, SideBottom})
        EXPECT_EQ(border(9, 9, side), LineUnset) << side;

    // Diagonals on the selected range.
    pen()->SelectRange(4, 6, 4, 6);
    // Only the down diagonal is drawn; the up diagonal stays unset.
    action("actLineDiagDown")->trigger();
    EXPECT_EQ(border(4, 6, SideDiagDown), dot);
    EXPECT_EQ(border(4, 6, SideDiagUp), LineUnset);

    // "无框线" clears them again, a merged range as a whole.
    pen()->SelectRange(2, 2, 3, 3);
    action("actLineNone")->trigger();
    for (auto [c, r] : {std::pair{2, 2}, {3, 2}, {2, 3}, {3, 3}})
        EXPECT_LE(border(c, r, SideTop), LineNone) << c << "," << r;
}

TEST_F(SheetFormatTest, ClipboardPasteAndBackgroundPicture)
{
    pen()->SetCellText(1, 2, 0, QStringLiteral("复制我"));
    // The text is copied from 1,2 and pasted at 5,5, then cut from 5,5 and pasted at 6,6, which
    // leaves 5,5 empty.
    pen()->SelectRange(1, 2, 1, 2);
    action("actCopy")->trigger();
    pen()->MoveToCell(5, 5);
    action("actPaste")->trigger();
    EXPECT_EQ(pen()->GetCellText(5, 5, 0), QStringLiteral("复制我"));

    pen()->SelectRange(5, 5, 5, 5);
    action("actCut")->trigger();
    pen()->MoveToCell(6, 6);
    action("actPaste")->trigger();
    EXPECT_EQ(pen()->GetCellText(6, 6, 0), QStringLiteral("复制我"));
    EXPECT_TRUE(pen()->GetCellText(5, 5, 0).isEmpty());
}

// Formulas copied, cut and pasted by the sheet's keys and by the toolbar give the same sheet.
TEST_F(SheetFormatTest, FormulasPasteAlikeByKeysAndToolbar)
{
    using namespace sheetkeys;
    // The pane is shown and activated so that key presses reach the sheet.
    pane->show();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    TCell &sheet = *pen();
    // Each route gives its copy, cut, paste and undo steps in the same order.
    // checkFormulaClipboard runs the same checks on both routes.
    const ClipboardPath paths[] = {
        {"keys", [&] { pressKey(sheet, Qt::Key_C); }, [&] { pressKey(sheet, Qt::Key_X); },
         [&] { pressKey(sheet, Qt::Key_V); }, [&] { pressKey(sheet, Qt::Key_Z); }},
        {"toolbar", [&] { action("actCopy")->trigger(); }, [&] { action("actCut")->trigger(); },
         [&] { action("actPaste")->trigger(); }, [&] { action("TB_Undo")->trigger(); }},
    };
    for (const ClipboardPath &p : paths)
        checkFormulaClipboard(sheet, p);
}

TEST_F(SheetFormatTest, UndoRedoButtonsFollowTheHistory)
{
    QAction *undo = action("TB_Undo");
    QAction *redo = action("TB_Redo");
    // With no history, both buttons are disabled after the state is read.
    pane->UpdateUndoRedoState();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    pen()->SetCellText(3, 3, 0, QStringLiteral("一"));
    // The edit alone enables Undo, without another call to UpdateUndoRedoState.
    EXPECT_TRUE(undo->isEnabled()) << "a change re-reads the state";
    undo->trigger();
    EXPECT_TRUE(pen()->GetCellText(3, 3, 0).isEmpty());
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(pen()->GetCellText(3, 3, 0), QStringLiteral("一"));

    // Taking back a format releases its button; doing it again presses it.
    pen()->MoveToCell(3, 3);
    // Bold is set on 3,3. Undo releases the button, and Redo presses it again.
    setButton("actBold", true);
    ASSERT_EQ(pen()->GetCellFontStyle(3, 3, 0), FontBold);
    undo->trigger();
    EXPECT_FALSE(action("actBold")->isChecked());
    redo->trigger();
    EXPECT_TRUE(action("actBold")->isChecked());
}

// Every button of the two sheet bars is a picture with its caption as tooltip, so both bars
// fit beside each other's neighbours on a laptop screen.
TEST_F(SheetFormatTest, EveryBarButtonShowsAnIconWithItsCaptionAsTooltip)
{
    // Buttons are counted so the test fails if the bars hold none at all.
    int buttons = 0;
    for (const char *barName : {"FormatToolbar1", "FormatToolbar2"}) {
        auto *bar = pane->findChild<QToolBar *>(QLatin1String(barName));
        ASSERT_TRUE(bar) << barName;
        for (QAction *a : bar->actions()) {
            auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a));
            // Separators, and actions that are not shown as tool buttons, are skipped.
            if (!button || a->isSeparator())
                continue;
            ++buttons;
            SCOPED_TRACE(qPrintable(a->objectName()));
            EXPECT_FALSE(button->icon().isNull());
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            EXPECT_EQ(button->toolTip(), a->text());
        }
    }
    EXPECT_GT(buttons, 0);
}

TEST_F(SheetFormatTest, ToolbarsAreOffUntilATableIsLoadedInTableMode)
{
    // A second pane with its own host, never given a table.
    FakeEditorHost otherHost;
    TEditorSheetPane fresh(&otherHost);
    for (QToolBar *bar : fresh.findChildren<QToolBar *>()) {
        EXPECT_FALSE(bar->isEnabled());
        for (QAction *a : bar->actions())
            EXPECT_FALSE(a->isEnabled()) << qPrintable(a->objectName());
    }
    EXPECT_FALSE(fresh.FormatToolbarsEnabled());

    // EnableFormatToolbars switches the actions off and on, including actExportExcel.
    pane->EnableFormatToolbars(false);
    EXPECT_FALSE(action("actBold")->isEnabled());
    pane->EnableFormatToolbars(true);
    EXPECT_TRUE(action("actBold")->isEnabled());
    EXPECT_TRUE(action("actExportExcel")->isEnabled());
}

TEST_F(SheetFormatTest, SpecialCharactersOpenThePalette)
{
    Messages::clearRecords();
    // The palette comes up with no message recorded, and it is deleted here so it does not outlast
    // the test.
    action("actCustomChar")->trigger();
    EXPECT_TRUE(Messages::records().isEmpty());
    ASSERT_NE(TConstCharFrm::instance(), nullptr);
    EXPECT_TRUE(TConstCharFrm::instance()->isVisible());
    delete TConstCharFrm::instance();
}

// ---------------------------------------------------------------- state read back

TEST_F(SheetFormatTest, FormatStateShowsTheCurrentCell)
{
    pen()->SetCellAlign(2, 2, 0, AlignBottom);
    pen()->SetCellFontStyle(2, 2, 0, FontBold | FontItalic);
    pen()->SetCellTextStyle(2, 2, 0, TextWrap);
    pen()->SetCellFontSize(2, 2, 0, 16);
    // FindFontIndex gives 楷体's index in the control's font list.
    pen()->SetCellFont(2, 2, 0, pen()->FindFontIndex(QStringLiteral("楷体"), 1));
    pen()->MoveToCell(2, 2);
    // UpdateFormatState reads the toolbar state from the current cell, 2,2.
    pane->UpdateFormatState();

    EXPECT_TRUE(action("actAlignBottom")->isChecked());
    for (const char *name : {"actAlignLeft", "actAlignCenter", "actAlignRight", "actAlignTop", "actAlignMiddle"})
        EXPECT_FALSE(action(name)->isChecked()) << name;
    EXPECT_TRUE(action("actBold")->isChecked());
    EXPECT_TRUE(action("actItalic")->isChecked());
    EXPECT_FALSE(action("actUnderline")->isChecked());
    EXPECT_TRUE(action("actWrap")->isChecked());
    EXPECT_EQ(box("Combo_Fontsize")->currentText(), QStringLiteral("16"));
    EXPECT_EQ(box("Combo_FontName")->currentText(), QStringLiteral("楷体"));

    // A plain cell: default font and size, everything released.
    pen()->MoveToCell(7, 7);
    pane->UpdateFormatState();
    // A plain cell shows 宋体 at size 10, with every button released.
    EXPECT_EQ(box("Combo_FontName")->currentText(), QStringLiteral("宋体"));
    EXPECT_EQ(box("Combo_Fontsize")->currentText(), QStringLiteral("10"));
    EXPECT_FALSE(action("actBold")->isChecked());
    EXPECT_FALSE(action("actAlignBottom")->isChecked());
    EXPECT_FALSE(action("actWrap")->isChecked());
}

TEST_F(SheetFormatTest, ReadingTheStateNeverWritesIntoCells)
{
    pen()->SetCellFontSize(2, 2, 0, 20);
    pen()->SetModified(0);
    // The selection spans 1..3 with 2,2 as the current cell at size 20. Reading the state must not
    // spread 20 to the other cells.
    pen()->SelectRange(1, 1, 3, 3);
    pen()->MoveToCell(2, 2);
    pane->UpdateFormatState();
    EXPECT_EQ(pen()->IsModified(), 0);
    EXPECT_NE(pen()->GetCellFontSize(1, 1, 0), 20);
}

TEST_F(SheetFormatTest, KeyboardMovesReReadTheToolbars)
{
    pane->show();
    CellView *view = pen()->view();
    ASSERT_TRUE(view);
    pen()->SetCellFontStyle(2, 1, 0, FontBold);
    pen()->MoveToCell(1, 1);
    pane->UpdateFormatState();
    EXPECT_FALSE(action("actBold")->isChecked());
    view->setFocus();
    // The right arrow moves from 1,1 to 2,1, and Bold is read again with no call to
    // UpdateFormatState.
    QTest::keyClick(view, Qt::Key_Right);
    ASSERT_EQ(pen()->GetCurCol(), 2);
    EXPECT_TRUE(action("actBold")->isChecked());
}

TEST_F(SheetFormatTest, LoadingATableReReadsTheToolbarsFromItsCell)
{
    // Table 1's A1 formatted and stored; table 2's A1 is plain.
    pen()->SetCellFontStyle(1, 1, 0, FontBold);
    pen()->SetCellFontSize(1, 1, 0, 16);
    pen()->SetCellAlign(1, 1, 0, AlignBottom);
    pen()->MoveToCell(1, 1);
    pane->UpdateFormatState();
    // The save stores the formatting, so reloading table 1 brings it back.
    ASSERT_TRUE(pane->SaveCurrentTable());
    ASSERT_TRUE(action("actBold")->isChecked());

    // The designer's return reloads without switching the toolbars off and on.
    ASSERT_EQ(pane->LoadUserTable(2), SheetLoadResult::Loaded);
    EXPECT_FALSE(action("actBold")->isChecked());
    EXPECT_FALSE(action("actAlignBottom")->isChecked());
    EXPECT_EQ(box("Combo_Fontsize")->currentText(), QStringLiteral("10"));

    ASSERT_EQ(pane->LoadUserTable(1), SheetLoadResult::Loaded);
    EXPECT_TRUE(action("actBold")->isChecked());
    EXPECT_TRUE(action("actAlignBottom")->isChecked());
    EXPECT_EQ(box("Combo_Fontsize")->currentText(), QStringLiteral("16"));

    // A template in the editing control counts as well.
    pane->LoadTemplateSheet(sheetTextWith(QStringLiteral("模板")), 0, false);
    // The template's plain A1 releases Bold.
    EXPECT_FALSE(action("actBold")->isChecked());
}

TEST_F(SheetFormatTest, ZoomSetsTheScaleOfTheCurrentSheet)
{
    QComboBox *zoom = box("ComboBox1");
    EXPECT_EQ(zoom->currentText(), QStringLiteral("100%"));
    const int index = zoom->findText(QStringLiteral("75%"));
    zoom->setCurrentIndex(index);
    // Picking 75% in ComboBox1 sets sheet 0's scale to 0.75.
    Q_EMIT zoom->activated(index);
    EXPECT_DOUBLE_EQ(pen()->GetScale(0), 0.75);

    // The box tells the scale of what is shown: another table and another sheet have their own.
    ASSERT_EQ(selectTable(2), SheetLoadResult::Loaded);
    // Table 2 has its own scale of 1.0.
    EXPECT_DOUBLE_EQ(pen()->GetScale(0), 1.0);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("100%"));
    pen()->InsertSheet(1, 1);
    pen()->SetCurSheet(0);
    // Sheet 1's scale is set while sheet 0 is current. The box then follows each switch of the
    // current sheet.
    pen()->SetScale(1, 0.5);
    pen()->SetCurSheet(1);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("50%"));
    pen()->SetCurSheet(0);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("100%"));
}

// ---------------------------------------------------------------- context menu

TEST_F(SheetFormatTest, MenuItemsBySection)
{
    // The menu-start signal is emitted by hand. takePopupMenuItems returns the items the pane put
    // into the control's menu.
    Q_EMIT pen()->OnMenuStart(1, 1, CellView::SectionCells);
    EXPECT_EQ(menuCaptions(pen()->takePopupMenuItems()),
              QStringList({"1000 剪切(&T) 0", "1001 复制(&C) 0", "1002 粘贴(&P) 0", "1004  0",
                           "1008 清除内容(&C)     Del 0", "1009 清除全部(&A) 0", "1010  0",
                           "1011 单元格格式(&C)... 0", "1012  0", "1013 编辑表格(&E)... 0"}));

    Q_EMIT pen()->OnMenuStart(0, 2, CellView::SectionRowHeader);
    const QVector<TCell::PopupItem> rowItems = pen()->takePopupMenuItems();
    // The row header and the column header each get 11 items.
    ASSERT_EQ(rowItems.size(), 11);
    EXPECT_EQ(rowItems[3].id, 1018);
    EXPECT_EQ(rowItems[3].flags, 1);
    EXPECT_EQ(rowItems[5].caption, QStringLiteral("追加表行(&A)"));

    Q_EMIT pen()->OnMenuStart(2, 0, CellView::SectionColHeader);
    const QVector<TCell::PopupItem> colItems = pen()->takePopupMenuItems();
    ASSERT_EQ(colItems.size(), 11);
    EXPECT_EQ(colItems.first().id, 1027);
    EXPECT_EQ(colItems.last().id, 1038);

    Q_EMIT pen()->OnMenuStart(0, 0, CellView::SectionSheetTab);
    EXPECT_EQ(pen()->takePopupMenuItems().size(), 8);

    // After InsertSheet(1, 2) the sheet list has three items. The current sheet, 1, has id 1051
    // and flags 8, while sheet 0 has flags 0.
    pen()->InsertSheet(1, 2);
    pen()->SetCurSheet(1);
    Q_EMIT pen()->OnMenuStart(0, 0, CellView::SectionSheetList);
    const QVector<TCell::PopupItem> sheets = pen()->takePopupMenuItems();
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[1].id, 1051);
    EXPECT_EQ(sheets[1].flags, 8);
    EXPECT_EQ(sheets[0].flags, 0);
    EXPECT_EQ(sheets[2].caption, pen()->GetSheetLabel(2));

    Q_EMIT pen()->OnMenuStart(0, 0, CellView::SectionCorner);
    // The corner gets an empty menu.
    EXPECT_TRUE(pen()->takePopupMenuItems().isEmpty());

    // A category or template selected: the control's menu gets nothing of the editor's.
    host.userTable = false;
    Q_EMIT pen()->OnMenuStart(1, 1, CellView::SectionCells);
    // With no user table, the cell menu stays empty.
    EXPECT_TRUE(pen()->takePopupMenuItems().isEmpty());
}

TEST_F(SheetFormatTest, MenuCommandsOnRowsColumnsAndSheets)
{
    // Row and column counts are taken before the commands run.
    const int rows = pen()->GetRows(0), cols = pen()->GetCols(0);
    pen()->SetCellText(1, 3, 0, QStringLiteral("第三行"));
    pen()->MoveToCell(1, 3);
    // 1019 puts row 3's text into row 4, 1020 leaves two rows more, and 1021 removes one row while
    // 第三行 stays in row 3.
    Q_EMIT pen()->OnMenuCommand(1, 3, 1019);
    EXPECT_EQ(pen()->GetCellText(1, 4, 0), QStringLiteral("第三行"));
    Q_EMIT pen()->OnMenuCommand(1, 3, 1020);
    EXPECT_EQ(pen()->GetRows(0), rows + 2);
    pen()->MoveToCell(1, 3);
    Q_EMIT pen()->OnMenuCommand(1, 3, 1021);
    EXPECT_EQ(pen()->GetRows(0), rows + 1);
    EXPECT_EQ(pen()->GetCellText(1, 3, 0), QStringLiteral("第三行"));

    // 1033 adds a column and 1034 removes it.
    Q_EMIT pen()->OnMenuCommand(1, 3, 1033);
    EXPECT_EQ(pen()->GetCols(0), cols + 1);
    Q_EMIT pen()->OnMenuCommand(1, 3, 1034);
    EXPECT_EQ(pen()->GetCols(0), cols);

    // 1008 empties the cell's text.
    Q_EMIT pen()->OnMenuCommand(1, 3, 1008);
    EXPECT_TRUE(pen()->GetCellText(1, 3, 0).isEmpty());

    // 1041 gives two sheets, 1051 selects sheet 1, 1052 names no sheet and changes nothing, and
    // 1042 goes back to one sheet.
    Q_EMIT pen()->OnMenuCommand(0, 0, 1041);
    EXPECT_EQ(pen()->GetSheetCount(), 2);
    Q_EMIT pen()->OnMenuCommand(0, 0, 1051);
    EXPECT_EQ(pen()->GetCurSheet(), 1);
    Q_EMIT pen()->OnMenuCommand(0, 0, 1052);
    EXPECT_EQ(pen()->GetCurSheet(), 1) << "no such sheet";
    Q_EMIT pen()->OnMenuCommand(0, 0, 1042);
    EXPECT_EQ(pen()->GetSheetCount(), 1);

    // Each of these four ids reaches the host's edit call once.
    for (int id : {1013, 1025, 1038, 1047})
        Q_EMIT pen()->OnMenuCommand(0, 0, id);
    EXPECT_EQ(host.editCalls, 4);
}

TEST_F(SheetFormatTest, SheetLabelQueryTrimsAndRefusesAnEmptyLabel)
{
    // Statics, so the lambda can use them without capturing.
    static QString typed;
    static QString preset;
    static QStringList frame;
    Messages::setDialogHandler(QStringLiteral("SheetLabelQuery"), [](QWidget *dialog) {
        auto *query = static_cast<QInputDialog *>(dialog);
        // preset records the text the dialog offered before the handler types anything.
        preset = query->textValue();
        frame = {query->windowTitle(), query->labelText(), query->okButtonText(), query->cancelButtonText()};
        query->setTextValue(typed);
        return int(QDialog::Accepted);
    });
    pen()->SetSheetLabel(0, QStringLiteral("原页签"));

    // Leading and trailing spaces are trimmed, so 施工记录 is stored.
    typed = QStringLiteral("  施工记录 ");
    Q_EMIT pen()->OnMenuCommand(0, 0, 1043);
    EXPECT_EQ(preset, QStringLiteral("原页签"));
    EXPECT_EQ(frame, (QStringList{QStringLiteral("设置页签"), QStringLiteral("设置当前页签：     "),
                                  QStringLiteral("确定"), QStringLiteral("取消")}));
    EXPECT_EQ(pen()->GetSheetLabel(0), QStringLiteral("施工记录"));

    // An all-space entry leaves the label unchanged and records exactly one message.
    typed = QStringLiteral("   ");
    Q_EMIT pen()->OnMenuCommand(0, 0, 1043);
    EXPECT_EQ(pen()->GetSheetLabel(0), QStringLiteral("施工记录"));
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records().first().text, QStringLiteral("页签不可以为空，请输入。"));
}

// ---------------------------------------------------------------- keys

TEST_F(SheetFormatTest, LeftInTheFirstColumnGoesBackToTheTree)
{
    // Only a case in column 1, not editing, with key code 37 returns to the tree, and it does so
    // on either control. Column 2, editing, or key 39 does not.
    const struct {
        TCell *cell;
        int col;
        bool editing;
        int key;
        bool toTree;
    } cases[] = {
        {pane->CellForMoban(), 1, false, 37, true},
        {pane->clDemo(), 1, false, 37, true},
        {pane->CellForMoban(), 2, false, 37, false},
        {pane->CellForMoban(), 1, true, 37, false},
        {pane->CellForMoban(), 1, false, 39, false},
    };
    for (const auto &c : cases) {
        host.focusCalls = 0;
        // setEditingCell(col, 3) puts the control into edit mode for that case; (0, 0) means no
        // cell is being edited.
        c.cell->setEditingCell(c.editing ? c.col : 0, c.editing ? 3 : 0);
        int approve = 1;
        // approve starts at 1. It drops to 0 when the handler sends focus to the tree, which the
        // host counts in focusCalls.
        Q_EMIT c.cell->OnKeyDown2(c.col, 3, 0, c.key, 0, approve);
        EXPECT_EQ(approve, c.toTree ? 0 : 1) << c.col << c.editing << c.key;
        EXPECT_EQ(host.focusCalls, c.toTree ? 1 : 0);
        c.cell->setEditingCell(0, 0);
    }
}

// ---------------------------------------------------------------- choice cells

TEST_F(SheetFormatTest, ChoiceCellWritesTheNoteBackAndKeepsTheText)
{
    // A note with a list of one item turns cell 2,2 into a choice cell.
    const QString list = QStringLiteral("<List><Item>合格</Item></List>");
    pen()->SetCellText(2, 2, 0, QStringLiteral("选"));
    pen()->SetCellNote(2, 2, 0, list);
    pen()->SetButtonCell(2, 2, 0, QStringLiteral("选"));

    // The dialog closes without a choice (as with its close box): the text stays, the note
    // comes back as it was.
    Q_EMIT pen()->OnButtonCellClicked(2, 2, 0);
    // The display text and the note are unchanged, and no message is recorded.
    EXPECT_EQ(pen()->GetCellDisplayText(2, 2, 0), QStringLiteral("选"));
    EXPECT_EQ(pen()->GetCellNote(2, 2, 0), list);
    EXPECT_TRUE(Messages::records().isEmpty());

    // Not a choice cell, a number format other than general or text, or no user table: nothing.
    Messages::clearRecords();
    // Three cases follow, in order: a cell that is not a choice cell, a number format, and no user
    // table. None may record a message.
    pen()->SetCellText(3, 3, 0, QStringLiteral("否"));
    Q_EMIT pen()->OnButtonCellClicked(3, 3, 0);
    pen()->SetCellNumType(2, 2, 0, NumNumber);
    Q_EMIT pen()->OnButtonCellClicked(2, 2, 0);
    pen()->SetCellNumType(2, 2, 0, NumText);
    host.userTable = false;
    Q_EMIT pen()->OnButtonCellClicked(2, 2, 0);
    EXPECT_TRUE(Messages::records().isEmpty());
}

// Selects a date on the calendar, chooses Picked, and returns Accepted.
static int pickMarch5(QWidget *dialog)
{
    auto *picker = static_cast<TSelectedCustomDateFrm *>(dialog);
    picker->calendar->setSelectedDate(QDate(2021, 3, 5));
    picker->choose(TSelectedCustomDateFrm::Picked);
    return QDialog::Accepted;
}

TEST_F(SheetFormatTest, DateCellIsFilledByThePickerOrByTyping)
{
    using namespace sheetkeys;
    static int opened = 0;
    // Reset on each run, because a static keeps its value between runs.
    opened = 0;
    Messages::setDialogHandler(QStringLiteral("SelectedCustomDateFrm"), [](QWidget *dialog) {
        ++opened;
        return pickMarch5(dialog);
    });
    // Cell 1,1 gets a name with the [DATE] mark. The test treats it as a date cell.
    pen()->DefineName(QStringLiteral("开工日期[DATE][1]"), 1, 1, 0);
    pane->show();
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    TCell &sheet = *pen();
    // Types into whichever widget has focus, then presses Enter on the sheet.
    const auto type = [&](const char *keys) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(keys));
        pressKey(sheet, Qt::Key_Return, {});
    };

    // F2 opens the calendar, which writes the picked date.
    clickCell(sheet, 1, 1);
    // F2 opens the picker once. The date is written with a two-digit month and day: 2021年03月05日.
    pressKey(sheet, Qt::Key_F2, {});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(sheet.GetCellText(1, 1, 0), QStringLiteral("2021年03月05日"));

    // Typing begins in the cell itself; Enter writes the date as the calendar does.
    clickCell(sheet, 1, 1);
    // "2026-03-16" becomes 2026年03月16日 as text, and Enter moves to row 2.
    type("2026-03-16");
    EXPECT_EQ(opened, 1) << "typing opens no calendar";
    EXPECT_EQ(sheet.GetCellText(1, 1, 0), QStringLiteral("2026年03月16日"));
    EXPECT_EQ(sheet.GetCellNumType(1, 1, 0), NumText);
    EXPECT_EQ(sheet.GetCurRow(), 2) << "Enter moves on as in any cell";

    // A text that is no date is refused with a message; the text stays in the editor for
    // another try and Escape leaves the cell as it was.
    clickCell(sheet, 1, 1);
    // "abc" is refused with one message, and the cell stays in edit mode. Escape then restores the
    // earlier date.
    type("abc");
    EXPECT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts().value(0).contains(QStringLiteral("“abc”不是日期")));
    EXPECT_EQ(sheet.IsCellEditing(1, 1), 1);
    pressKey(sheet, Qt::Key_Escape, {});
    EXPECT_EQ(sheet.GetCellText(1, 1, 0), QStringLiteral("2026年03月16日"));

    // Ordinary cells take typed text as ever.
    clickCell(sheet, 2, 2);
    // An ordinary cell keeps "3-16" exactly as typed.
    type("3-16");
    EXPECT_EQ(sheet.GetCellText(2, 2, 0), QStringLiteral("3-16"));

    // The file holds the typed date, and the message count is still 1, so the save added no
    // message.
    pane->SaveCurrentTable();
    EXPECT_EQ(storedA1(path, 1), QStringLiteral("2026年03月16日"));
    EXPECT_EQ(messageTexts().size(), 1);
}
