// The designer's 编辑 menu and editing buttons: clipboard, select all, the clear family, special
// paste, find and replace, series and sheet fills, going to a cell, hyperlinks, the date and
// time stamps, and printing from 文件.
#include "CellDesigner.h"
#include "CellTypes.h"
#include "DateStamp.h"
#include "FillSeriesDialog.h"
#include "FindDialog.h"
#include "Locate.h"
#include "MessageService.h"
#include "ProtectSheet.h"
#include "SheetKeys.h"
#include "SpecialPaste.h"
#include "TCell.h"
#include "UnProtectSheet.h"

#include <QAction>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh designer form and its cell control inside a message script. The pointer
// `cell` is borrowed from `frm` and dangles once `frm` is reset or replaced.
class DesignerEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The script starts before the form is built, so everything the form raises is recorded in
        // `Messages::records()` and goes through handlers the test sets later.
        Messages::beginScript();
        frm = std::make_unique<TCellDesignerFrm>();
        cell = frm->Cell1();
    }
    void TearDown() override
    {
        // The form goes first, while the script and any test clock are still in place; only then
        // are both put back.
        frm.reset();
        // An empty function replaces whatever clock a test installed, so one test's moving clock
        // never reaches the next test.
        DateStamp::SetClock({});
        Messages::endScript();
    }
    void trigger(const char *item)
    {
        // The action is looked up by object name anywhere under the form, so the name must match
        // the designer's own `QAction` names.
        QAction *a = frm->findChild<QAction *>(QLatin1String(item));
        // `ASSERT_NE` in a void helper returns only from the helper. The calling test goes on
        // after a missing name, with the failure already recorded.
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }
    void click(const char *button)
    {
        // Same lookup for toolbar buttons. `click()` emits `clicked` as a real press would, so the
        // designer's own slot runs.
        auto *b = frm->findChild<QToolButton *>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }

    std::unique_ptr<TCellDesignerFrm> frm;
    TCell *cell = nullptr;
};

TEST_F(DesignerEdit, StampsGiveEverySelectedCellTheSameMomentInTheChosenStyle)
{
    // Static because the clock lambda captures nothing and still has to count how many times it
    // was read.
    static int reads = 0;
    // A clock that moves on at every reading: the command must read it once.
    DateStamp::SetClock([] {
        // Each reading is an hour later than the one before: the first gives the base moment, the
        // second adds 3600 seconds. If a stamp read twice, `reads` would be 2 and cells could
        // differ by 1/24.
        return QDateTime(QDate(2021, 3, 5), QTime(13, 30, 12)).addSecs(3600 * reads++);
    });
    struct Case {
        bool date;
        // `k` is the 1-based position of the menu item and also the style number expected to be
        // stored in every cell.
        int k;
        double value;
    };
    // The time of day as a fraction of a day: (48600 + 1800 + 12) seconds = 48612 / 86400 ≈
    // 0.56264.
    const double time = (13 * 3600 + 30 * 60 + 12) / 86400.0;
    // Date stamps expect the whole value 44260 with no fraction. Time stamps expect the fraction
    // alone with no day part, whichever item is chosen.
    const Case cases[] = {{true, 1, 44260}, {true, 21, 44260}, {false, 1, time}, {false, 10, time}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " " << c.k);
        // Reset per case so that `EXPECT_EQ(reads, 1)` counts only this case's single command.
        reads = 0;
        // The arguments are (col1, row1, col2, row2): columns 2 to 4 and rows 3 to 4, six cells in
        // all.
        cell->SelectRange(2, 3, 4, 4);       // 3 columns x 2 rows
        QMenu *menu = frm->findChild<QMenu *>(c.date ? QStringLiteral("pmDate") : QStringLiteral("pmTime"));
        ASSERT_NE(menu, nullptr);
        // `k` is 1-based and `actions()` is 0-based, hence `k - 1`.
        menu->actions().at(c.k - 1)->trigger();
        EXPECT_EQ(reads, 1);
        for (int col = 2; col <= 4; ++col) {
            for (int row = 3; row <= 4; ++row) {
                EXPECT_DOUBLE_EQ(cell->GetCellDouble(col, row, 0), c.value);
                // Number type 3 is expected after a date stamp and 4 after a time stamp. The style
                // is read through the matching getter.
                EXPECT_EQ(cell->GetCellNumType(col, row, 0), c.date ? 3 : 4);
                EXPECT_EQ(c.date ? cell->GetCellDateStyle(col, row, 0) : cell->GetCellTimeStyle(col, row, 0), c.k);
            }
        }
        // Column 5, just right of the block, keeps number type 0: the stamp stops at the
        // selection's edge.
        EXPECT_EQ(cell->GetCellNumType(5, 3, 0), 0);
    }
    // The button runs the first item; one undo takes a whole stamp back.
    cell->SelectRange(6, 6, 6, 6);
    // The time button uses the first time item, so its cell gets time style 1.
    click("spdbtnTime");
    EXPECT_EQ(cell->GetCellTimeStyle(6, 6, 0), 1);
    // The first undo takes back only the button's single-cell stamp.
    cell->Undo();
    EXPECT_EQ(cell->GetCellNumType(6, 6, 0), 0);
    // The second undo takes back the last menu stamp (time style 10) on all six cells at once.
    // Both corners then show style 1 from the stamp before it.
    cell->Undo();
    EXPECT_EQ(cell->GetCellTimeStyle(2, 3, 0), 1) << "the stamp before it is whole again";
    EXPECT_EQ(cell->GetCellTimeStyle(4, 4, 0), 1);
}

TEST_F(DesignerEdit, ClearItemsTakeOnlyTheirPartOfTheSelection)
{
    struct Case {
        const char *item;
        // Each flag says whether that part of cell (1,1) should still be there after the item
        // runs.
        bool text, bold, link;      // left afterwards
    };
    // Content clearing drops the text only. `F2` drops only the font style, `H2` only the
    // hyperlink, and clear-all drops all three.
    const Case cases[] = {
        {"mnuEditClearContent", false, true, true},
        {"F2", true, false, true},
        {"H2", true, true, false},
        {"mnuEditClearAll", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        // Cells (1,1) and (2,1) are refilled every case, so each item starts from the same three
        // parts even after an earlier case cleared them.
        for (int col = 1; col <= 2; ++col) {
            cell->SetCellText(col, 1, 0, QStringLiteral("字"));
            cell->SetCellFontStyle(col, 1, 0, 2);
            cell->SetCellHyperlink(col, 1, 0, QStringLiteral("http://例子"));
        }
        // Only (1,1) is selected, so (2,1) serves as the untouched neighbour.
        cell->SelectRange(1, 1, 1, 1);
        trigger(c.item);
        EXPECT_EQ(!cell->GetCellText(1, 1, 0).isEmpty(), c.text);
        EXPECT_EQ(cell->GetCellFontStyle(1, 1, 0) == 2, c.bold);
        EXPECT_EQ(!cell->GetCellHyperlink(1, 1, 0).isEmpty(), c.link);
        EXPECT_EQ(cell->GetCellText(2, 1, 0), QStringLiteral("字")) << "outside the selection";
    }
    // 清除公式 is hidden in the menu and works from the cell context menu.
    ASSERT_EQ(cell->SetFormula(3, 1, 0, QStringLiteral("1+1")), 1);
    cell->SelectRange(3, 1, 3, 1);
    // The action exists under the form but is not visible.
    EXPECT_FALSE(frm->findChild<QAction *>(QStringLiteral("mnuEditClearFormula"))->isVisible());
    // The cell's menu-command signal is emitted directly with column 3, row 1 and command 1009,
    // which is how the designer's handler is reached here.
    Q_EMIT cell->OnMenuCommand(3, 1, 1009);
    EXPECT_TRUE(cell->GetFormula(3, 1, 0).isEmpty());
}

TEST_F(DesignerEdit, ClipboardAndSelectAllWorkOnTheSelectionRectangle)
{
    cell->SetCellText(1, 1, 0, QStringLiteral("甲"));
    cell->SetCellText(2, 2, 0, QStringLiteral("乙"));
    // Text sits on the diagonal (1,1) and (2,2) of a 2x2 block, so the layout of a paste can be
    // checked.
    cell->SelectRange(1, 1, 2, 2);
    trigger("mnuEditCopy");
    // Paste puts the copied block's top-left corner at the current cell: (1,1)→(4,4) and
    // (2,2)→(5,5).
    cell->MoveToCell(4, 4);
    click("spdbtnPaste");
    EXPECT_EQ(cell->GetCellText(4, 4, 0), QStringLiteral("甲"));
    EXPECT_EQ(cell->GetCellText(5, 5, 0), QStringLiteral("乙"));
    cell->SelectRange(4, 4, 5, 5);
    // The pasted block is cut; once it is pasted at (7,1), its source (4,4) must be empty, so the
    // cut moved the text rather than copying it.
    click("ToolButton6");                                     // 剪切
    cell->MoveToCell(7, 1);
    trigger("mnuEditPaste");
    EXPECT_EQ(cell->GetCellText(7, 1, 0), QStringLiteral("甲"));
    EXPECT_TRUE(cell->GetCellText(4, 4, 0).isEmpty());

    // `A1` is the object name of the select-all action.
    trigger("A1");                                           // 全选
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    cell->GetSelectRange(col1, row1, col2, row2);
    // The counts include the header row and column, so the last usable index is count − 1.
    // Select-all runs from (1,1) to that corner.
    EXPECT_EQ(QList<int>({col1, row1, col2, row2}), QList<int>({1, 1, cell->GetCols(0) - 1, cell->GetRows(0) - 1}));

    // 选择性粘贴 opens its dialog on the current cell.
    Messages::setDialogHandler(QStringLiteral("SpecialPasteFrm"), [](QWidget *w) {
        auto *d = static_cast<TSpecialPasteFrm *>(w);
        d->lstbxType->setCurrentRow(2);                     // 文本和数值
        d->btnOK->click();
        return d->result();
    });
    // Bold on the source cell makes the values-only paste visible: the text arrives and the style
    // stays 0.
    cell->SetCellFontStyle(1, 1, 0, 2);
    cell->SelectRange(1, 1, 1, 1);
    trigger("mnuEditCopy");
    cell->MoveToCell(9, 9);
    trigger("mnuEditPasteSpecial");
    EXPECT_EQ(cell->GetCellText(9, 9, 0), QStringLiteral("甲"));
    EXPECT_EQ(cell->GetCellFontStyle(9, 9, 0), 0) << "values only";
}

TEST_F(DesignerEdit, GoingToACellChecksThePlaceAndTheSheet)
{
    struct Place {
        QString text;
        std::optional<QPoint> place;
    };
    // Letters before digits, with spaces trimmed. `AA` is 26·1 + 1 = 27. A missing row, digits
    // first, row 0 and non-Latin letters all give `nullopt`.
    const Place places[] = {
        {QStringLiteral("C3"), QPoint(3, 3)}, {QStringLiteral(" aa12 "), QPoint(27, 12)},
        {QStringLiteral("B"), std::nullopt}, {QStringLiteral("3C"), std::nullopt},
        {QStringLiteral("C0"), std::nullopt}, {QStringLiteral("甲1"), std::nullopt},
    };
    for (const Place &p : places)
        EXPECT_EQ(ParseCellPlace(p.text), p.place) << p.text.toStdString();

    // This leaves two sheets, which matches the 1-to-2 range in the expected message.
    cell->InsertSheet(1, 1);
    cell->SetCurSheet(0);
    struct Case {
        QString place, sheet;
        QString message;
        int curSheet, col, row;
    };
    // The sheet field is 1-based: "2" ends on sheet index 1. A new sheet has 11 columns including
    // the header, so Z (column 26) is refused. Sheet "3" is out of range.
    const Case cases[] = {
        {QStringLiteral("D7"), QStringLiteral("2"), {}, 1, 4, 7},
        {QStringLiteral("Z7"), QStringLiteral("1"), QStringLiteral("“Z7”不是这张表页上的单元格，请输入如 C3 的位置。"), 0, 1, 1},
        {QStringLiteral("D7"), QStringLiteral("3"), QStringLiteral("表页必须是 1 到 2 之间的整数，请重新输入。"), 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place.toStdString());
        Messages::clearRecords();
        // Each case starts from sheet 0 at (1,1), so the failing cases can show that nothing
        // moved.
        cell->SetCurSheet(0);
        cell->MoveToCell(1, 1);
        // The dialog is built on the stack and never executed. It fills `edtCell` from the current
        // cell, which gives "A1" here.
        TLocatefrm dialog(cell, frm.get());
        EXPECT_EQ(dialog.edtCell->text(), QStringLiteral("A1"));
        dialog.edtCell->setText(c.place);
        dialog.edtSheet->setText(c.sheet);
        // OK validates the input. A bad place or sheet records one message and leaves the dialog
        // not accepted.
        dialog.btnOK->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.message.isEmpty());
        EXPECT_EQ(Messages::records().size(), c.message.isEmpty() ? 0 : 1);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(Messages::records().first().text, c.message);
        }
        EXPECT_EQ(QList<int>({cell->GetCurSheet(), cell->GetCurCol(), cell->GetCurRow()}),
                  QList<int>({c.curSheet, c.col, c.row}));
    }
}

TEST_F(DesignerEdit, PrintingFromTheMenuOrTheButtonShowsThePrintDialog)
{
    // Static so the capture-free handler can count. It is reset in case the static outlives an
    // earlier run.
    static int dialogs = 0;
    dialogs = 0;
    Messages::setDialogHandler(QStringLiteral("CellPrintDialog"), [](QWidget *) {
        ++dialogs;
        // Rejecting keeps anything from being printed. Only the opening of the dialog is counted.
        return int(QDialog::Rejected);
    });
    // The menu item and `ToolButton5` each open the print dialog once, so the count reaches 2.
    trigger("miFilePrint");
    click("ToolButton5");
    EXPECT_EQ(dialogs, 2);
    static int previews = 0;
    Messages::setDialogHandler(QStringLiteral("CellPrintPreview"), [](QWidget *) {
        ++previews;
        return int(QDialog::Rejected);
    });
    // `ToolButton13` opens the preview rather than the print dialog.
    click("ToolButton13");
    EXPECT_EQ(previews, 1);
}

} // namespace

TEST_F(DesignerEdit, FindReplaceSeriesAndSheetFillsOpenFromTheirItemsAndButtons)
{
    // Static so the capture-free handlers can append to it. It keeps the order in which the
    // dialogs opened.
    static QStringList opened;
    opened.clear();
    Messages::setDialogHandler(QStringLiteral("FindDialog"), [](QWidget *w) {
        // The find dialog is one class for both jobs, and `replaceMode()` tells the two apart.
        opened << (static_cast<cellctrl::FindDialog *>(w)->replaceMode() ? QStringLiteral("替换") : QStringLiteral("查找"));
        return int(QDialog::Rejected);
    });
    Messages::setDialogHandler(QStringLiteral("FillSeriesDialog"), [](QWidget *w) {
        opened << w->windowTitle();
        return int(QDialog::Rejected);
    });
    Messages::setDialogHandler(QStringLiteral("FillSheetsDialog"), [](QWidget *w) {
        opened << w->windowTitle();
        return int(QDialog::Rejected);
    });
    // `F1` and `ToolButton17` open the dialog for finding, and `H1` opens the same dialog for
    // replacing.
    trigger("F1");
    click("ToolButton17");
    trigger("H1");
    EXPECT_EQ(opened, (QStringList{"查找", "查找", "替换"}));

    opened.clear();
    // A second sheet is added and sheet 0 made current before the fill commands run.
    cell->InsertSheet(1, 1);
    cell->SetCurSheet(0);
    trigger("S2");
    click("ToolButton52");
    trigger("W1");
    // `S2` and `ToolButton52` both open the series dialog. The third title comes from `W1`'s
    // dialog.
    EXPECT_EQ(opened, (QStringList{"序列", "序列", "垂直填充"}));
    // None of the five commands puts up a message on the way to its dialog.
    EXPECT_TRUE(Messages::records().isEmpty());
}

// Formulas copied, cut and pasted by the sheet's keys, by the 编辑 menu and by the toolbar give
// the same sheet.
TEST_F(DesignerEdit, FormulasPasteAlikeByKeysMenuAndToolbar)
{
    using namespace sheetkeys;
    // The key path sends real key events, so the form must be shown and active. The `ASSERT` stops
    // the test if activation never comes.
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    // Each path supplies copy, cut, paste and undo in that order. `checkFormulaClipboard` runs the
    // same checks through each, so the three routes must leave equal sheets.
    const ClipboardPath paths[] = {
        {"keys", [&] { pressKey(*cell, Qt::Key_C); }, [&] { pressKey(*cell, Qt::Key_X); },
         [&] { pressKey(*cell, Qt::Key_V); }, [&] { pressKey(*cell, Qt::Key_Z); }},
        {"menu", [&] { trigger("mnuEditCopy"); }, [&] { trigger("mnuEditCut"); }, [&] { trigger("mnuEditPaste"); },
         [&] { trigger("mnuEditUndo"); }},
        {"toolbar", [&] { click("ToolButton7"); }, [&] { click("ToolButton6"); }, [&] { click("spdbtnPaste"); },
         [&] { click("TB_Undo"); }},
    };
    for (const ClipboardPath &p : paths)
        checkFormulaClipboard(*cell, p);
}

namespace {

// What the user types into the password dialogs, in order: a password and 确定, or a cancel.
const QString Cancel = QStringLiteral("<取消>");
// Entries are taken from the front, one for each OK press or cancel. Any entries left over stay
// for the next dialog.
QStringList g_typed;
// The object name of every password dialog that was opened, counted to prove when no dialog was
// shown.
QStringList g_asked;   // the dialogs opened

// Serves both password dialogs. A cancel entry rejects at once. Otherwise it types the entry and
// presses OK; a wrong password leaves the dialog open, so the next entry is tried. An empty queue
// rejects.
template <class Dialog> int typePasswords(QWidget *w)
{
    auto *dialog = static_cast<Dialog *>(w);
    g_asked << dialog->objectName();
    while (!g_typed.isEmpty()) {
        const QString typed = g_typed.takeFirst();
        if (typed == Cancel)
            return QDialog::Rejected;
        dialog->MaskEdit1->setText(typed);
        // `if constexpr` compiles the `MaskEdit2` line only for the protect dialog, which has the
        // second field; the unprotect dialog's type need not have it.
        if constexpr (std::is_same_v<Dialog, TProtectSheetfrm>)
            dialog->MaskEdit2->setText(typed);
        dialog->btnOK->click();
        // OK with a wrong password leaves the result not Accepted, which sends the loop to the
        // next entry.
        if (dialog->result() == QDialog::Accepted)
            return QDialog::Accepted;
    }
    return QDialog::Rejected;
}

} // namespace

// Protecting and unprotecting are undo steps; an undo (or redo) that would lift a password
// asks for it as unprotecting does. A cancel leaves the sheet protected and the history as it
// was; after the right password the steps before the protection undo as before.
TEST_F(DesignerEdit, UndoingAProtectionAsksForItsPassword)
{
    using namespace sheetkeys;
    // Each dialog name gets the template instance for its own class, so the `static_cast` inside
    // matches the real widget.
    Messages::setDialogHandler(QStringLiteral("ProtectSheetfrm"), typePasswords<TProtectSheetfrm>);
    Messages::setDialogHandler(QStringLiteral("UnProtectSheetFrm"), typePasswords<TUnProtectSheetFrm>);
    g_asked.clear();
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    // Clicking (5,5) first puts keyboard focus on the sheet before the key is pressed.
    auto key = [&](Qt::Key k) {
        clickCell(*cell, 5, 5);
        pressKey(*cell, k);
    };
    auto protect = [&](const QString &password) {
        g_typed = {password};
        trigger("mnuSheetProtect");
    };

    // Typing into B2 gives the history a step before the protection, so the later undo can show
    // the history reaching it.
    typeInto(*cell, "B2", QStringLiteral("42"));
    protect(QStringLiteral("pw"));
    ASSERT_EQ(cell->IsSheetLocked(0), 1);

    // Cancelling the password on undo keeps the sheet locked, the undo still available and B2
    // still "42".
    g_typed = {Cancel};
    key(Qt::Key_Z);
    EXPECT_EQ(cell->IsSheetLocked(0), 1);
    EXPECT_EQ(cell->CanUndo(), 1);
    EXPECT_EQ(cell->GetCellText(2, 2, 0), u"42");

    // One wrong entry then the right one: a single "wrong password" message is recorded, then the
    // protection is undone.
    g_typed = {QStringLiteral("wrong"), QStringLiteral("pw")};
    click("TB_Undo");
    EXPECT_EQ(cell->IsSheetLocked(0), 0);
    EXPECT_EQ(frm->mnuSheetProtect()->text(), QStringLiteral("表页保护(&L)..."));
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("口令不对，请重输。")});
    // With the protection gone, the next undo reaches the typing, and B2 is empty.
    key(Qt::Key_Z);
    EXPECT_EQ(cell->GetCellText(2, 2, 0), QString());

    // Redoing the protection lifts nothing: no question.
    const qsizetype asked = g_asked.size();
    // The first redo retypes B2 and the second re-protects; neither opens a dialog.
    key(Qt::Key_Y);
    key(Qt::Key_Y);
    EXPECT_EQ(cell->IsSheetLocked(0), 1);
    EXPECT_EQ(g_asked.size(), asked);

    // Unprotected with the password: undo protects again without asking; redo lifts it again
    // and so asks.
    g_typed = {QStringLiteral("pw")};
    // On a locked sheet the same item unprotects and asks for the password; that is the one extra
    // entry counted at the next check.
    trigger("mnuSheetProtect");
    ASSERT_EQ(cell->IsSheetLocked(0), 0);
    // Undoing the unprotection locks again without a dialog: `g_asked` grows only by the unprotect
    // dialog itself.
    key(Qt::Key_Z);
    EXPECT_EQ(cell->IsSheetLocked(0), 1);
    EXPECT_EQ(g_asked.size(), asked + 1);
    // A cancelled redo leaves the sheet locked and the redo still available.
    g_typed = {Cancel};
    key(Qt::Key_Y);
    EXPECT_EQ(cell->IsSheetLocked(0), 1);
    EXPECT_EQ(cell->CanRedo(), 1);
    g_typed = {QStringLiteral("pw")};
    trigger("mnuEditRedo");
    EXPECT_EQ(cell->IsSheetLocked(0), 0);

    // A protection without a password has none to ask for.
    protect(QString());
    ASSERT_EQ(cell->IsSheetLocked(0), 1);
    const qsizetype before = g_asked.size();
    // Undoing a password-free protection unlocks without any dialog.
    key(Qt::Key_Z);
    EXPECT_EQ(cell->IsSheetLocked(0), 0);
    EXPECT_EQ(g_asked.size(), before);
}

// 序列填充 from one selected cell: with a stop value the series runs down the column (or along
// the row) to it, the sheet growing to hold it, as one undo step; without one, or past the
// sheet's last row, it says why and writes nothing.
TEST_F(DesignerEdit, SeriesFromOneCellRunsToTheStopValue)
{
    struct Case {
        const char *name;
        // The number is used as the button id in the dialog's direction group.
        int direction;                   // 0 along the row, 1 down the column
        const char *step, *stop;
        const char *message;             // nothing when it fills
        // Counts include the header row and column. A reset sheet has 31 rows and 11 columns, so
        // filling down to 100000 from row 1 makes 100000 + 1 rows.
        int rows, cols;                  // the sheet's counts afterwards, headers included
        std::vector<std::pair<std::pair<int, int>, const char *>> shown;   // (col, row) -> text
    };
    // Along the row by 2: 1, 3, 5, 7, 9 in columns 1 to 5, so column 6 stays empty. A stop of
    // 2000000 needs more rows than the 1048575 the message gives.
    const Case cases[] = {
        {"down to 100000", 1, "1", "100000", nullptr, 100001, 11,
         {{{1, 2}, "2"}, {{1, 31}, "31"}, {{1, 100000}, "100000"}}},
        {"along the row, by 2 to 9", 0, "2", "9", nullptr, 31, 11,
         {{{2, 1}, "3"}, {{5, 1}, "9"}, {{6, 1}, ""}, {{1, 2}, ""}}},
        {"without a stop value", 1, "1", "", "只选定了一个单元格：请输入终止值，或选定要填充的区域。", 31, 11,
         {{{1, 2}, ""}}},
        {"the stop value behind the start", 1, "1", "0", "序列的下一个值已超过终止值，没有可填充的单元格。", 31, 11,
         {{{1, 2}, ""}}},
        {"past the sheet's last row", 1, "1", "2000000",
         "到终止值的序列超出了表页的最大行数（1048575行），请修改步长值或终止值。", 31, 11, {{{1, 2}, ""}}},
    };
    // Static so the capture-free handler can read the running case.
    static const Case *current = nullptr;
    Messages::setDialogHandler(QStringLiteral("FillSeriesDialog"), [](QWidget *w) {
        auto *d = static_cast<cellctrl::FillSeriesDialog *>(w);
        d->direction->button(current->direction)->click();
        d->step->setText(QString::fromUtf8(current->step));
        d->stop->setText(QString::fromUtf8(current->stop));
        // The result is set to Rejected before OK is pressed, so if a message keeps the dialog
        // open, the handler returns Rejected rather than a stale value.
        d->setResult(QDialog::Rejected);
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        return d->result();   // a message keeps it open: the user then cancels
    });
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        current = &k;
        Messages::clearRecords();
        // Every case starts from a reset sheet holding only "1" at (1,1), with that cell current.
        cell->ResetContent();
        cell->SetCellText(1, 1, 0, QStringLiteral("1"));
        cell->MoveToCell(1, 1);
        trigger("S2");
        // A failing case records exactly its one message; a fill records none.
        EXPECT_EQ(Messages::recordTexts(), k.message ? QStringList{QString::fromUtf8(k.message)} : QStringList());
        EXPECT_EQ(cell->GetRows(0), k.rows);
        EXPECT_EQ(cell->GetCols(0), k.cols);
        for (const auto &[at, text] : k.shown)
            EXPECT_EQ(cell->GetCellDisplayText(at.first, at.second, 0), QString::fromUtf8(text)) << at.first << "," << at.second;
        // Failing cases wrote nothing, so they have no undo to check.
        if (k.message)
            continue;
        // A single undo must shrink the sheet back to 31 rows and empty both (1,2) and (2,1),
        // whichever direction was filled.
        click("TB_Undo");
        EXPECT_EQ(cell->GetRows(0), 31) << "one undo step";
        EXPECT_EQ(cell->GetCellDisplayText(1, 2, 0) + cell->GetCellDisplayText(2, 1, 0), QString());
    }
}
