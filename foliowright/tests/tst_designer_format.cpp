// The designer's formatting commands as a template author uses them: the toolbar's buttons,
// boxes and line menus, checked on the cells and on the workbook the designer hands back.
#include "CellDesigner.h"
#include "CellFormatDialog.h"
#include "CellTypes.h"
#include "CellUtils.h"
#include "CellView.h"
#include "MessageService.h"
#include "TCell.h"
#include "support/DesignerHarness.h"
#include "support/SheetFixtures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace cellctrl;

namespace {

class DesignerFormat : public DesignerTest
{
protected:
    // Looks a combo box up by its object name. A missing box is recorded as a failure that carries
    // the name, and the null pointer is still returned to the caller.
    static QComboBox *box(TCellDesignerFrm *frm, const char *name)
    {
        auto *b = frm->findChild<QComboBox *>(QLatin1String(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    // The user types into an editable box (which hands the keys to its text field).
    static void typeInto(QComboBox *b, const QString &text)
    {
        // The focus-in makes the box take the keys as if the user had entered it, and selectAll
        // makes the typed text replace the current text rather than add to it.
        QFocusEvent focusIn(QEvent::FocusIn);
        QApplication::sendEvent(b, &focusIn);
        b->lineEdit()->selectAll();
        // Each character goes as its own press and release pair. The key code is 0, so only the
        // event's text carries the character.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(b, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(b, &release);
        }
    }
};

using Step = std::function<void(TCellDesignerFrm *, TCell *)>;
using Check = std::function<void(TCell *)>;

// One row of the table-driven test below. A null setup leaves the cell plain and the selection on
// B2.
struct CodeCase {
    const char *name;
    Step setup;     // the cell before the command, and the selection (B2 when nothing else)
    Step command;
    Check check;
};

// Each case runs in a fresh designer over the plain sheet, and its check runs twice: once on the
// live cell, and once on the workbook reloaded from the bytes the designer hands back. A format
// that reaches the view but is not saved fails the second check.
TEST_F(DesignerFormat, EachCommandWritesItsCodes)
{
    // Reads the line code of side s of one cell on sheet 0.
    auto side = [](TCell *c, int col, int row, int s) { return c->GetCellBorder(col, row, 0, s); };
    // Every cell of B2:C3 has the line on that side.
    auto squareHas = [](TCell *c, int s, int code) {
        for (int col : {2, 3})
            for (int row : {2, 3})
                EXPECT_EQ(c->GetCellBorder(col, row, 0, s), code) << col << "," << row;
    };
    // Line commands take their width from this box, so a case picks the caption before it issues
    // the line command. Cases that skip it get the box's default, which the expectations take to
    // be thin.
    auto lineStyle = [](TCellDesignerFrm *f, const char *caption) {
        f->findChild<QComboBox *>(QStringLiteral("cboBorderWidthType"))->setCurrentText(QString::fromUtf8(caption));
    };
    const CodeCase cases[] = {
        // The toolbar shows the plain current cell B2; C2, selected with it, was italic.
        {"bold on an italic cell writes bold alone",
         [](auto *, TCell *c) {
             // C2 is italic and the selection is B2:C2. The expected plain FontBold on C2 shows
             // that the command writes the style the toolbar built from B2. It does not toggle
             // bold on each cell's own style.
             c->SetCellFontStyle(3, 2, 0, FontItalic);
             c->SelectRange(2, 2, 3, 2);
         },
         [](auto *f, auto *) { clickButton(f, "TB_FontStyleBold"); },
         [](TCell *c) { EXPECT_EQ(c->GetCellFontStyle(3, 2, 0), FontBold); }},
        {"the three style buttons are written together", nullptr,
         [](auto *f, auto *) {
             clickButton(f, "TB_FontStyleItalic");
             clickButton(f, "TB_FontStyleUnderline");
         },
         [](TCell *c) { EXPECT_EQ(c->GetCellFontStyle(2, 2, 0), FontItalic | FontUnderline); }},
        {"top on right and bottom keeps right", [](auto *, TCell *c) { c->SetCellAlign(2, 2, 0, 2 + 16); },
         [](auto *f, auto *) { clickButton(f, "TB_FontAligntop"); },
         [](TCell *c) { EXPECT_EQ(c->GetCellAlign(2, 2, 0), 2 + 8); }},
        {"vertical centre on left", [](auto *, TCell *c) { c->SetCellAlign(2, 2, 0, 1); },
         [](auto *f, auto *) { clickButton(f, "TB_FontAlignBet2"); },
         [](TCell *c) { EXPECT_EQ(c->GetCellAlign(2, 2, 0), 1 + 32); }},
        {"horizontal centre keeps top", [](auto *, TCell *c) { c->SetCellAlign(2, 2, 0, 2 + 8); },
         [](auto *f, auto *) { clickButton(f, "TB_FontAlignBet1"); },
         [](TCell *c) { EXPECT_EQ(c->GetCellAlign(2, 2, 0), 4 + 8); }},
        {"releasing the pressed left button writes nothing",
         [](auto *f, TCell *c) {
             // Refreshing the toolbar here shows Left as already pressed. Clicking a pressed
             // button only releases it, so the cell keeps 1+16.
             c->SetCellAlign(2, 2, 0, 1 + 16);
             f->UpdateFormatState();
         },
         [](auto *f, auto *) { clickButton(f, "TB_FontAlignLeft"); },
         [](TCell *c) { EXPECT_EQ(c->GetCellAlign(2, 2, 0), 1 + 16); }},
        // The horizontal buttons are a group: the one pressed releases the one the cell showed.
        {"right on a left cell writes right and releases left",
         [](auto *f, TCell *c) {
             // Left+bottom is shown pressed first, so the click has to move the pressed state
             // within the group. The bottom bit 16 survives the change to right: 2+16.
             c->SetCellAlign(2, 2, 0, 1 + 16);
             f->UpdateFormatState();
         },
         [](auto *f, auto *) {
             clickButton(f, "TB_FontAlignRight");
             EXPECT_FALSE(designerButton(f, "TB_FontAlignLeft")->isChecked());
             EXPECT_TRUE(designerButton(f, "TB_FontAlignRight")->isChecked());
         },
         [](TCell *c) { EXPECT_EQ(c->GetCellAlign(2, 2, 0), 2 + 16); }},
        {"centre, then left, on a right cell ends left",
         [](auto *f, TCell *c) {
             // Right alone (2). Centre and then left leave only the left bit, 1, with no vertical
             // bit added.
             c->SetCellAlign(2, 2, 0, 2);
             f->UpdateFormatState();
         },
         [](auto *f, auto *) {
             clickButton(f, "TB_FontAlignBet1");
             clickButton(f, "TB_FontAlignLeft");
             EXPECT_FALSE(designerButton(f, "TB_FontAlignBet1")->isChecked());
             EXPECT_FALSE(designerButton(f, "TB_FontAlignRight")->isChecked());
         },
         [](TCell *c) { EXPECT_EQ(c->GetCellAlign(2, 2, 0), 1); }},
        {"wrap on", nullptr, [](auto *f, auto *) { clickButton(f, "TB_TextStyle"); },
         [](TCell *c) { EXPECT_EQ(c->GetCellTextStyle(2, 2, 0), TextWrap); }},
        {"wrap off again", nullptr,
         [](auto *f, auto *) {
             // Two clicks toggle wrap on and then off, back to TextNormal.
             clickButton(f, "TB_TextStyle");
             clickButton(f, "TB_TextStyle");
         },
         [](TCell *c) { EXPECT_EQ(c->GetCellTextStyle(2, 2, 0), TextNormal); }},
        {"percent", nullptr, [](auto *f, auto *) { clickButton(f, "spdbtnNumType"); },
         [](TCell *c) { EXPECT_EQ(c->GetCellNumType(2, 2, 0), NumPercent); }},
        {"thousands while percent is down releases percent", nullptr,
         [](auto *f, auto *) {
             // Percent and the thousands separator exclude each other. Pressing the separator puts
             // the number type back to NumNumber and turns the separator on.
             clickButton(f, "spdbtnNumType");
             clickButton(f, "spdbtnSeparator");
             EXPECT_FALSE(designerButton(f, "spdbtnNumType")->isChecked());
             EXPECT_TRUE(designerButton(f, "spdbtnSeparator")->isChecked());
         },
         [](TCell *c) {
             EXPECT_EQ(c->GetCellNumType(2, 2, 0), NumNumber);
             EXPECT_EQ(c->GetCellSeparator(2, 2, 0), SeparatorOn);
         }},
        {"lock", nullptr, [](auto *f, auto *) { clickButton(f, "ToolButton44"); },
         [](TCell *c) { EXPECT_EQ(c->GetCellInputMode(2, 2, 0), InputLocked); }},
        {"unlock", [](auto *, TCell *c) { c->SetCellInputMode(2, 2, 0, InputLocked); },
         [](auto *f, auto *) { clickButton(f, "ToolButton45"); },
         [](TCell *c) { EXPECT_EQ(c->GetCellInputMode(2, 2, 0), InputEditable); }},
        {"grid lines with 无线 write line code 1 on four sides", nullptr,
         [&](auto *f, auto *) {
             // The line style is chosen before the draw-grid button so the button writes that
             // style.
             lineStyle(f, "无线");
             clickButton(f, "spdbtnDrawLine");
         },
         [&](TCell *c) {
             // All four sides of B2 carry the code.
             for (int s : {SideLeft, SideTop, SideRight, SideBottom})
                 EXPECT_EQ(side(c, 2, 2, s), LineNone) << s;
         }},
        {"top line with 粗线 writes the top side only", nullptr,
         [&](auto *f, auto *) {
             // The T3 menu item writes only the top side. The other sides stay LineUnset, the
             // value of a side never written in these expectations.
             lineStyle(f, "粗线");
             chooseItem(f, "T3");
         },
         [&](TCell *c) {
             EXPECT_EQ(side(c, 2, 2, SideTop), LineThick);
             EXPECT_EQ(side(c, 2, 2, SideBottom), LineUnset);
             EXPECT_EQ(side(c, 2, 2, SideLeft), LineUnset);
         }},
        {"frame of B2:C3 draws only the outer sides", [](auto *, TCell *c) { c->SelectRange(2, 2, 3, 3); },
         [](auto *f, auto *) { chooseItem(f, "K2"); },
         [&](TCell *c) {
             EXPECT_EQ(side(c, 2, 2, SideTop), LineThin);
             EXPECT_EQ(side(c, 2, 2, SideLeft), LineThin);
             EXPECT_EQ(side(c, 2, 2, SideRight), LineUnset);
             EXPECT_EQ(side(c, 3, 3, SideBottom), LineThin);
             EXPECT_EQ(side(c, 3, 3, SideRight), LineThin);
             EXPECT_EQ(side(c, 3, 3, SideTop), LineUnset);
         }},
        {"diagonal", nullptr, [](auto *f, auto *) { chooseItem(f, "X1"); },
         [&](TCell *c) { EXPECT_EQ(side(c, 2, 2, SideDiagDown), LineThin); }},
        {"a cell of a merged range draws the lines of the whole range",
         [](auto *, TCell *c) {
             // Only B2 is selected, but it lies in the merged B2:C3. The B4 line therefore goes to
             // every cell of the range, inner cells included, as squareHas checks.
             c->MergeCells(2, 2, 3, 3);
             c->SelectRange(2, 2, 2, 2);
         },
         [](auto *f, auto *) { chooseItem(f, "B4"); },
         [&](TCell *c) { squareHas(c, SideBottom, LineThin); }},
        {"erasing the grid of a merged cell erases its whole range",
         [](auto *, TCell *c) {
             // The lines are set before the merge so that each of the four cells carries a right
             // side for the grid eraser to clear.
             c->SetRangeBorder(2, 2, 3, 3, LinesAll, LineThin, -1);
             c->MergeCells(2, 2, 3, 3);
             c->SelectRange(2, 2, 3, 3);
         },
         [](auto *f, auto *) { clickButton(f, "spdbtnClearGrid"); },
         [&](TCell *c) { squareHas(c, SideRight, LineUnset); }},
        {"erasing the left line of a cell", [](auto *, TCell *c) { c->SetCellBorder(2, 2, 0, SideLeft, LineThin);
                                                                  c->SetCellBorder(2, 2, 0, SideTop, LineThin); },
         [](auto *f, auto *) { chooseItem(f, "K4"); },
         [&](TCell *c) {
             EXPECT_EQ(side(c, 2, 2, SideLeft), LineUnset);
             EXPECT_EQ(side(c, 2, 2, SideTop), LineThin);
         }},
        {"bold on a merged range writes its top-left cell only",
         [](auto *, TCell *c) {
             // Bold on a merged selection is stored on the top-left cell B2 only. C3 keeps style
             // 0.
             c->MergeCells(2, 2, 3, 3);
             c->SelectRange(2, 2, 3, 3);
         },
         [](auto *f, auto *) { clickButton(f, "TB_FontStyleBold"); },
         [](TCell *c) {
             EXPECT_EQ(c->GetCellFontStyle(2, 2, 0), FontBold);
             EXPECT_EQ(c->GetCellFontStyle(3, 3, 0), 0);
         }},
    };
    // SCOPED_TRACE adds the case name to any failure inside the loop body.
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // back holds the workbook bytes the designer returns. They must be non-empty before they
        // are reloaded into a fresh TCell.
        const QByteArray back = runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
            TCell *cell = frm->Cell1();
            // Every case starts with the current cell and the selection on B2, and setup may widen
            // or move them.
            cell->MoveToCell(2, 2);
            cell->SelectRange(2, 2, 2, 2);
            if (c.setup)
                c.setup(frm, cell);
            // Setup writes through TCell directly, so the toolbar is refreshed from the cell
            // before the command reads its buttons.
            frm->UpdateFormatState();
            c.command(frm, cell);
            c.check(cell);
        });
        ASSERT_FALSE(back.isEmpty());
        TCell saved;
        ASSERT_TRUE(loadInto(saved, back));
        c.check(&saved);
        // A command that raised any message, a refusal included, fails its case.
        EXPECT_TRUE(Messages::records().isEmpty());
    }
}

// A protected sheet keeps its cells' locks: 加锁 and 解锁 are refused there as typing into a
// locked cell is, so no cell can be opened without the sheet's password.
TEST_F(DesignerFormat, LocksDoNotChangeOnAProtectedSheet)
{
    // B2 is locked and the sheet is protected with an empty password before the sheet text is
    // handed to the designer.
    TCell source;
    source.SetCellInputMode(2, 2, 0, InputLocked);
    source.LockSheet(0, QString());
    const QByteArray back = runDesigner(GetSheetText(&source, 0), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // Unlock is tried first and then lock. Both are refused, so B2 stays locked and C2,
        // selected with it, never becomes locked.
        for (const char *button : {"ToolButton45", "ToolButton44"}) {
            SCOPED_TRACE(button);
            // Records are cleared on each pass so the check sees exactly the one refusal from that
            // click.
            Messages::clearRecords();
            cell->SelectRange(2, 2, 3, 2);
            clickButton(frm, button);
            EXPECT_EQ(Messages::recordTexts(), QStringList{TCell::ProtectedLockRefusal});
            EXPECT_EQ(cell->GetCellInputMode(2, 2, 0), InputLocked);
            EXPECT_NE(cell->GetCellInputMode(3, 2, 0), InputLocked);
        }
        // Nor does the cell format dialog's 锁定 box change it there.
        static bool s_lockBoxEnabled = true;
        // The handler records whether the lock box is enabled, clicks it anyway and accepts the
        // dialog. A click on a disabled button does nothing, so the cell stays locked.
        Messages::setDialogHandler(QStringLiteral("CellFormatDialog"), [](QWidget *w) {
            auto *dialog = static_cast<CellFormatDialog *>(w);
            s_lockBoxEnabled = dialog->locked->isEnabled();
            dialog->locked->click();
            dialog->accept();
            return int(QDialog::Accepted);
        });
        cell->MoveToCell(2, 2);
        chooseItem(frm, "mnuFormatCell");
        EXPECT_FALSE(s_lockBoxEnabled);
        EXPECT_EQ(cell->GetCellInputMode(2, 2, 0), InputLocked);
        // The cell still refuses the user's keys.
        cell->MoveToCell(2, 2);
        // The typed x and the commit leave B2 empty and the sheet unmodified.
        QTest::keyClicks(cell->view(), QStringLiteral("x"));
        cell->CommitCellEdit();
        EXPECT_EQ(cell->GetCellText(2, 2, 0), QString());
        EXPECT_EQ(cell->IsModified(), 0);
    });
    // The lock must also survive into the returned workbook.
    TCell saved;
    ASSERT_TRUE(loadInto(saved, back));
    EXPECT_EQ(saved.GetCellInputMode(2, 2, 0), InputLocked);
}

TEST_F(DesignerFormat, EachCommandIsOneUndoStepAndTheToolbarFollowsTheCell)
{
    runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // A second sheet is added and A1 on it is made italic, so the sheet switch further down
        // has a cell of its own to show. Sheet 0 is made current again before the commands.
        cell->InsertSheet(1, 1);
        cell->SetCurSheet(0);
        cell->SetCellFontStyle(1, 1, 1, FontItalic);
        cell->MoveToCell(1, 1);
        // A1:C3 is made bold as one command. Row 3 is checked, and the pressed Bold button
        // reflects the current cell A1.
        cell->SelectRange(1, 1, 3, 3);
        clickButton(frm, "TB_FontStyleBold");
        for (int col = 1; col <= 3; ++col)
            EXPECT_EQ(cell->GetCellFontStyle(col, 3, 0), FontBold);
        EXPECT_TRUE(designerButton(frm, "TB_FontStyleBold")->isChecked());

        // Undo takes the whole command back, and the button shows the cell again.
        clickButton(frm, "TB_Undo");
        for (int col = 1; col <= 3; ++col)
            EXPECT_EQ(cell->GetCellFontStyle(col, 3, 0), 0);
        EXPECT_FALSE(designerButton(frm, "TB_FontStyleBold")->isChecked());

        // Moving with the arrow keys reads the cell reached, so a command there starts from it.
        cell->SetCellFontStyle(2, 4, 0, FontItalic);
        cell->MoveToCell(2, 3);
        QTest::keyClick(cell->view(), Qt::Key_Down);
        ASSERT_EQ(cell->GetCurRow(), 4);
        EXPECT_TRUE(designerButton(frm, "TB_FontStyleItalic")->isChecked());
        clickButton(frm, "TB_FontStyleBold");
        EXPECT_EQ(cell->GetCellFontStyle(2, 4, 0), FontBold | FontItalic);

        // Another sheet: the toolbar shows its current cell.
        cell->SetCurSheet(1);
        EXPECT_TRUE(designerButton(frm, "TB_FontStyleItalic")->isChecked());
        cell->SetCurSheet(0);
        EXPECT_FALSE(designerButton(frm, "TB_FontStyleItalic")->isChecked());
    });
}

TEST_F(DesignerFormat, FontBoxesApplyWhenCommittedAndKeepSizesTheSurfaceDraws)
{
    // typed is the text entered, size is the size expected to be stored, and shown is the text the
    // box shows afterwards.
    struct SizeCase { const char *typed; int size; const char *shown; };
    // Per the expectations, 12.7 is cut to 12, 99999 is held at MaxFontSize (shown as 4096), 0.5
    // is raised to 1, and text with no number leaves the size at 9.
    const SizeCase cases[] = {
        {"12.7", 12, "12"},
        {"14", 14, "14"},
        {"99999", MaxFontSize, "4096"},
        {"0.5", 1, "1"},
        {"abc", 9, "9"},          // no number: unchanged, the box shows the cell's size
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.typed);
        runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
            TCell *cell = frm->Cell1();
            // The starting size 9 is the value that the no-number case expects to remain.
            cell->SetCellFontSize(2, 2, 0, 9);
            cell->MoveToCell(2, 2);
            cell->SelectRange(2, 2, 2, 2);
            frm->UpdateFormatState();
            QComboBox *size = box(frm, "Combo_Fontsize");
            typeInto(size, QString::fromUtf8(c.typed));
            EXPECT_EQ(cell->GetCellFontSize(2, 2, 0), 9) << "nothing applies while typing";
            // Only Return commits the typed size, and the box then shows the size the cell holds.
            QTest::keyClick(size, Qt::Key_Return);
            EXPECT_EQ(cell->GetCellFontSize(2, 2, 0), c.size);
            EXPECT_EQ(size->currentText(), QString::fromUtf8(c.shown));
        });
    }

    runDesigner(plainSheet(), 0, [&](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        cell->MoveToCell(2, 2);
        QComboBox *font = box(frm, "Combo_FontName");
        typeInto(font, QStringLiteral("黑体"));
        // The expectation of -1 before the commit, and of 0 or more after it, marks B2 as having
        // no font of its own until the name is committed.
        EXPECT_EQ(cell->GetCellFont(2, 2, 0), -1) << "nothing applies while typing";
        // Leaving the box commits what was typed.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(font->lineEdit(), &focusOut);
        ASSERT_GE(cell->GetCellFont(2, 2, 0), 0);
        EXPECT_EQ(cell->GetFontName(cell->GetCellFont(2, 2, 0)), QStringLiteral("黑体"));
        EXPECT_EQ(cell->CanUndo(), 1);
        // Picking from the list applies at once.
        cell->MoveToCell(3, 3);
        cell->SelectRange(3, 3, 3, 3);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to stand for
        // the user's pick from the list.
        font->setCurrentIndex(0);
        Q_EMIT font->activated(0);
        EXPECT_EQ(cell->GetFontName(cell->GetCellFont(3, 3, 0)), font->itemText(0));
    });
    EXPECT_TRUE(Messages::records().isEmpty());
}

// The colour the dialog handler hands back. An invalid colour makes the handler cancel the dialog.
QColor g_color;

TEST_F(DesignerFormat, ColoursComeFromTheColourDialogAndShowAtOnce)
{
    // The handler has no captures, so it reads the global colour. It sets that colour and accepts,
    // or rejects when the colour is invalid.
    Messages::setDialogHandler(QStringLiteral("ColorDlg"), [](QWidget *w) {
        if (!g_color.isValid())
            return int(QDialog::Rejected);
        static_cast<QColorDialog *>(w)->setCurrentColor(g_color);
        return int(QDialog::Accepted);
    });
    runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        cell->MoveToCell(2, 2);
        cell->SelectRange(2, 2, 3, 2);
        QSignalSpy repaints(cell, &TCell::repaintRequested);

        g_color = QColor(255, 0, 0);
        clickButton(frm, "spdbtnBackColor");
        // Cells store a colour index that GetColor turns back into a QColor. Both selected cells,
        // B2 and C2, get red.
        for (int col : {2, 3})
            EXPECT_EQ(cell->GetColor(cell->GetCellBackColor(col, 2, 0)), g_color) << col;
        EXPECT_GT(repaints.count(), 0) << "the sheet shows the colour at once";

        g_color = QColor(0, 0, 255);
        clickButton(frm, "spdbtnTextColor");
        EXPECT_EQ(cell->GetColor(cell->GetCellTextColor(2, 2, 0)), g_color);

        // The rejected dialog leaves the blue text colour set just before.
        g_color = QColor();      // cancelled: nothing changes
        clickButton(frm, "spdbtnTextColor");
        EXPECT_EQ(cell->GetColor(cell->GetCellTextColor(2, 2, 0)), QColor(0, 0, 255));
    });
}

TEST_F(DesignerFormat, FormatPainterAndTheFormatDialogAreReached)
{
    // The format dialog is rejected, so reaching it through the menu changes nothing and raises no
    // message.
    Messages::setDialogHandler(QStringLiteral("CellFormatDialog"), [](QWidget *) { return int(QDialog::Rejected); });
    runDesigner(plainSheet(), 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        cell->SetCellFontStyle(1, 1, 0, FontBold);
        cell->MoveToCell(1, 1);
        // ToolButton9 arms the painter with A1's bold, and applying it to C3 copies the bold.
        clickButton(frm, "ToolButton9");
        EXPECT_TRUE(cell->IsFormatPainterArmed());
        EXPECT_TRUE(cell->ApplyFormatPainter(3, 3, 3, 3));
        EXPECT_EQ(cell->GetCellFontStyle(3, 3, 0), FontBold);
        // The cell menu's 格式刷 arms it too.
        Q_EMIT cell->OnMenuCommand(1, 1, 1006);
        EXPECT_TRUE(cell->IsFormatPainterArmed());
        // The menu item only has to reach the dialog, which the handler rejects.
        chooseItem(frm, "mnuFormatCell");
    });
    EXPECT_TRUE(Messages::records().isEmpty());
}

} // namespace
