// The designer frame driven in-process: the modal run is replaced by a script that acts as the
// user (edits Cell1, saves, closes) and message boxes are answered by the message service.
#include "CellDesigner.h"
#include "CellUtils.h"
#include "CellView.h"
#include "CommandPictures.h"
#include "MessageService.h"
#include "support/SheetFixtures.h"
#include "TCell.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using User = std::function<void(TCellDesignerFrm *)>;
// The script that stands in for the user while the designer's modal run is replaced. `design` sets
// it, `runUser` calls it, and `TearDown` clears it.
User g_user;
// Counts calls to `runUser`, that is, how many times a designer dialog actually ran. A refused
// load expects 0, and one designer at a time expects 1.
int g_runs = 0;

// Registered in `SetUp` as the handler for the "CellDesignerFrm" dialog, so it replaces that
// dialog's modal run. It counts the run, lets the current script act on the frame, and returns
// whatever result the script left on the frame. It returns -1 when the widget is not a
// `TCellDesignerFrm`, and it counts that call too.
int runUser(QWidget *dialog)
{
    ++g_runs;
    auto *frm = qobject_cast<TCellDesignerFrm *>(dialog);
    if (frm && g_user)
        g_user(frm);
    // With no script set, the frame is not touched and its current result is returned, so the
    // designer returns as if closed at once.
    return frm ? frm->result() : -1;
}

// Each test starts with an empty message script, the designer's modal run routed to `runUser`, and
// the run count at zero. Tests that need answers to message boxes start a new script with those
// answers queued.
class Designer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Messages::beginScript();
        Messages::setDialogHandler(QStringLiteral("CellDesignerFrm"), runUser);
        g_runs = 0;
    }
    void TearDown() override
    {
        Messages::endScript();
        // Dropping the script matters because scripts capture the test's locals by reference, and
        // those locals are gone once the test ends.
        g_user = nullptr;
    }

    // Stores the script and opens the designer with no owner. `data` is read as the workbook text
    // and is written back only when the designer returns saved. The default title is the one that
    // appears in every close question the tests check.
    static bool design(QByteArray &data, unsigned flags, User user, int format = 0,
                       const QString &title = QStringLiteral("一号表"))
    {
        g_user = std::move(user);
        return DesignFolio(nullptr, title, data, format, flags);
    }

    // Collects, in the order they were shown, the texts of the recorded message boxes that carry
    // the given icon.
    static QStringList texts(Messages::Icon icon)
    {
        QStringList out;
        for (const Messages::Record &r : Messages::records())
            if (r.icon == icon)
                out << r.text;
        return out;
    }
};

// ------------------------------------------------------------------------------------------
// Saving and the close question

struct CloseCase {
    // Shown by `SCOPED_TRACE`, so a failing case names itself.
    const char *name;
    // Whether the script writes "改" into B2 (column 2, row 2, sheet 0).
    bool edit;
    // Whether the script calls `FileSave` before trying to close.
    bool save;
    // Answers queued for the close question, used in order; a `Cancel` forces a second `FileBack`.
    QList<Messages::Button> answers;
    // How many close questions the case must have shown.
    int questions;
    // The expected return of `DesignFolio`; when false, `data` must come back byte for byte
    // unchanged.
    bool saved;
};

// "unchanged, saved" shows that a save alone makes the return true without any question. "edited
// and saved, No" shows that answering No cancels an earlier save.
TEST_F(Designer, SavingAndTheCloseQuestionDecideWhatReturns)
{
    const CloseCase cases[] = {
        {"unchanged, closed", false, false, {}, 0, false},
        {"unchanged, saved, closed without a question", false, true, {}, 0, true},
        {"edited, Yes", true, false, {Messages::Yes}, 1, true},
        // 保存 does not reset the modified state, so the question comes again.
        {"edited and saved, Yes", true, true, {Messages::Yes}, 1, true},
        {"edited and saved, No discards the save", true, true, {Messages::No}, 1, false},
        {"edited, Cancel keeps it open, then Yes", true, false, {Messages::Cancel, Messages::Yes}, 2, true},
    };
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts its own script, so the question count checked below covers this case
        // only.
        Messages::beginScript(c.answers);
        const QByteArray original = plainSheet();
        QByteArray data = original;
        bool reopened = false;
        const bool result = design(data, 0, [&](TCellDesignerFrm *frm) {
            frm->show();
            if (c.edit)
                frm->Cell1()->SetCellText(2, 2, 0, QStringLiteral("改"));
            if (c.save)
                frm->FileSave();
            // Closes at once when nothing changed; otherwise it asks, and the first queued answer
            // decides.
            frm->FileBack();
            // Only a `Cancel` leaves the frame visible here; the second `FileBack` then uses the
            // next queued answer.
            if (frm->isVisible()) {
                reopened = true;
                frm->FileBack();
            }
            EXPECT_FALSE(frm->isVisible());
        });
        EXPECT_EQ(result, c.saved);
        // `reopened` must be true exactly when `Cancel` was among the answers, so no other answer
        // leaves the window open.
        EXPECT_EQ(reopened, c.answers.contains(Messages::Cancel));
        const QStringList questions = texts(Messages::Icon::Question);
        ASSERT_EQ(questions.size(), c.questions);
        for (const QString &q : questions)
            EXPECT_EQ(q, QStringLiteral("一号表 文件已经改变。\n\n想保存文件吗？"));
        // A return that did not save must leave the caller's text untouched, even after a
        // `FileSave` earlier in the run.
        if (!c.saved) {
            EXPECT_EQ(data, original);
            continue;
        }
        // The saved text must load again; A1 keeps the fixture's "甲", and B2 holds the edit only
        // in the cases that made it.
        TCell back;
        ASSERT_TRUE(loadInto(back, data));
        EXPECT_EQ(back.GetCellText(1, 1, 0), QStringLiteral("甲"));
        EXPECT_EQ(back.GetCellText(2, 2, 0), c.edit ? QStringLiteral("改") : QString());
    }
}

TEST_F(Designer, TextStillBeingTypedIsAskedAboutAndKept)
{
    // The one `Yes` answers the close question raised by text still open in the cell editor.
    Messages::beginScript({Messages::Yes});
    QByteArray data = plainSheet();
    const bool result = design(data, 0, [](TCellDesignerFrm *frm) {
        frm->show();
        TCell *cell = frm->Cell1();
        // Column 2, row 3: the typed text is expected back in B3.
        cell->MoveToCell(2, 3);
        QTest::keyClicks(cell->view(), QStringLiteral("abc"));
        // An editing state of 1 shows that "abc" is still in the editor and not yet committed to
        // the cell.
        ASSERT_EQ(cell->IsCellEditing(2, 3), 1);
        // Esc belongs to the cell editor; it never closes the designer.
        QTest::keyClick(frm, Qt::Key_Escape);
        EXPECT_TRUE(frm->isVisible());
        // The uncommitted text counts as a change: one question is asked, and `Yes` saves "abc".
        frm->FileBack();
    });
    ASSERT_TRUE(result);
    ASSERT_EQ(texts(Messages::Icon::Question).size(), 1);
    TCell back;
    ASSERT_TRUE(loadInto(back, data));
    EXPECT_EQ(back.GetCellText(2, 3, 0), QStringLiteral("abc"));
}

// A workbook the host could not take back (its sheet text would pass the size limit) is never
// handed over as nothing: 保存 and the close question's Yes say why and keep the window open
// with the changes, which are saved once the author has made the workbook small enough.
TEST_F(Designer, AWorkbookTooLargeToHandBackIsReportedAndStaysOpen)
{
    // The first `Yes` answers the close question while the workbook is still too large, and the
    // save fails. The second answers the final close: deleting the long texts modified the sheet
    // again, and saving does not reset that state.
    Messages::beginScript({Messages::Yes, Messages::Yes});
    QByteArray data = plainSheet();
    // The expected warning is built from the same message helper the designer uses, and it must
    // state the 64MB limit.
    const QString tooLarge = SheetNotSavedMessage(SheetSaveError(SheetSaveResult::TooLarge));
    ASSERT_TRUE(tooLarge.contains(QStringLiteral("64MB")));
    const bool result = design(data, 0, [&](TCellDesignerFrm *frm) {
        frm->show();
        TCell *cell = frm->Cell1();
        // 12 << 20 is 12,582,912 characters in each of three cells.
        const QString chunk(12 << 20, QChar(0x6C14));   // 3 × 12M × "气": past 64 MiB
        for (int row = 2; row <= 4; ++row)
            cell->SetCellText(2, row, 0, chunk);
        // A small edit that must survive the failed saves and reach the final text.
        cell->SetCellText(3, 3, 0, QStringLiteral("改"));
        // Saving through the toolbar button, so the button's own path is what reports the size.
        frm->findChild<QToolButton *>(QStringLiteral("ToolButton2"))->click();   // 保存
        EXPECT_EQ(texts(Messages::Icon::Warning), QStringList{tooLarge});
        // A refused save leaves the frame unsaved, so the caller's text would not be replaced.
        EXPECT_FALSE(frm->IsSaved());
        // `Yes` tries the same save, which fails again, so the window stays open.
        frm->FileBack();                                 // Yes, save: still too large
        EXPECT_TRUE(frm->isVisible());
        // Two identical warnings so far: one from the button and one from `Yes`.
        EXPECT_EQ(texts(Messages::Icon::Warning), QStringList(2, tooLarge));
        // The author takes the long texts out again and saves.
        cell->SelectRange(2, 2, 2, 4);
        QTest::keyClick(cell->view(), Qt::Key_Delete);
        frm->findChild<QToolButton *>(QStringLiteral("ToolButton2"))->click();
        // With the long texts gone, the same button now saves.
        EXPECT_TRUE(frm->IsSaved());
        frm->FileBack();
        EXPECT_FALSE(frm->isVisible());
    });
    // In all, two warnings and two questions: the refused `Yes` and the final close.
    ASSERT_TRUE(result);
    EXPECT_EQ(texts(Messages::Icon::Warning).size(), 2);
    EXPECT_EQ(texts(Messages::Icon::Question).size(), 2);
    TCell back;
    ASSERT_TRUE(loadInto(back, data));
    EXPECT_EQ(back.GetCellText(3, 3, 0), QStringLiteral("改"));
    // B3 was one of the deleted cells, so it comes back empty while C3 keeps "改".
    EXPECT_EQ(back.GetCellText(2, 3, 0), QString());
}

// On a laptop's 1366 pixels every button of the designer's bars stands on its bar, a picture
// with its caption as tooltip; none is put behind a bar's » menu.
TEST_F(Designer, EveryToolbarButtonFitsALaptopScreen)
{
    QByteArray data = plainSheet();
    // The var-cell flag makes `tlbVarCell` visible, so all four bars are measured.
    design(data, TCellDesignerFrm::VarCellMode, [](TCellDesignerFrm *frm) {
        // Leaving any maximized state is needed for the 1366-pixel width to take effect.
        frm->setWindowState(Qt::WindowNoState);
        frm->resize(1366, 700);
        frm->show();
        // Lets the show and resize events run, so the bars have their real geometry.
        QApplication::processEvents();
        for (const char *barName : {"ToolBar1", "ToolBar2", "ToolBar3", "tlbVarCell"}) {
            SCOPED_TRACE(barName);
            auto *bar = frm->findChild<QToolBar *>(QLatin1String(barName));
            ASSERT_TRUE(bar && bar->isVisible());
            // Forces the bar's layout to place its buttons now, so hidden overflow is decided
            // before it is read.
            bar->layout()->activate();
            EXPECT_LE(bar->width(), 1366);
            // Direct children only, so buttons inside nested widgets are not counted as buttons of
            // the bar.
            const auto buttons = bar->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_FALSE(buttons.isEmpty());
            for (QToolButton *button : buttons) {
                // The bar's » extension button; the toolbar only shows it when some buttons do not
                // fit.
                if (button->objectName() == QLatin1String("qt_toolbar_ext_button")) {
                    EXPECT_FALSE(button->isVisible()) << "the bar's » menu is needed";
                    continue;
                }
                SCOPED_TRACE(qPrintable(button->objectName()));
                EXPECT_TRUE(button->isVisible());
                // Each button must lie wholly inside its bar, not cut off at the edge.
                EXPECT_TRUE(bar->rect().contains(button->geometry()));
                EXPECT_FALSE(button->icon().isNull());
                // Icon-only buttons show no caption, which is why each one must carry a tooltip.
                EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
                EXPECT_FALSE(button->toolTip().isEmpty());
            }
        }
        frm->FileBack();
    });
}

// Each command of the window has a picture of its own: a user tells the buttons apart by them
// (a broom that clears every variable must not look like one that only undoes a date cell).
TEST_F(Designer, NoTwoCommandsShareAPicture)
{
    QByteArray data = plainSheet();
    // The var-cell flag brings the extra bar's pictures into the survey.
    design(data, TCellDesignerFrm::VarCellMode, [](TCellDesignerFrm *frm) {
        frm->show();
        QApplication::processEvents();
        // Surveys the pictures of the frame's commands; `shared` lists the commands that show the
        // same picture.
        const CommandPictures::Survey seen = CommandPictures::survey(frm);
        // More than 60 pictures shows that the bars really display their icons and do not fall
        // back to empty ones.
        EXPECT_GT(seen.pictures, 60) << "the bars show their pictures";
        EXPECT_TRUE(seen.shared.isEmpty()) << qPrintable(seen.shared.join(QStringLiteral("; ")));
        // The commands that were alike, each now with a picture that suggests it.
        auto picture = [frm](const char *button) {
            return CommandPictures::pictureOf(frm->findChild<QToolButton *>(QLatin1String(button))->icon());
        };
        // Pairs named in the comments beside them; each pair must compare as different pictures.
        EXPECT_NE(picture("ToolButton30"), picture("ToolButton11"));   // 取消日期型, 清除所有的变量
        EXPECT_NE(picture("ToolButton59"), picture("ToolButton1"));    // 等于上一页的本单元格, 返回
        EXPECT_NE(picture("ToolButton28"), picture("spdbtnDate"));     // 设置为日期型, 日期
        frm->FileBack();
    });
}

TEST_F(Designer, CloseBoxAndAltF4AskTheSameQuestion)
{
    // `Cancel` answers the close box, and `No` answers Alt+F4.
    Messages::beginScript({Messages::Cancel, Messages::No});
    QByteArray data = plainSheet();
    const QByteArray original = data;
    bool stayedOpen = false;
    const bool result = design(data, 0, [&](TCellDesignerFrm *frm) {
        frm->show();
        frm->activateWindow();
        // Keyboard shortcuts reach the frame only once its window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm));
        frm->Cell1()->SetCellText(2, 2, 0, QStringLiteral("改"));
        // Ctrl+S sent to the cell view must reach the frame's save command.
        QTest::keyClick(frm->Cell1()->view(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(frm->IsSaved());
        // `close()` goes through the same question as the close box.
        frm->close();                   // the close box: Cancel keeps the window
        stayedOpen = frm->isVisible();
        QTest::keyClick(frm->Cell1()->view(), Qt::Key_F4, Qt::AltModifier);
        // Alt+F4 sent to the cell view must raise the same close question.
        EXPECT_FALSE(frm->isVisible()) << "No closes and drops the earlier save";
    });
    EXPECT_TRUE(stayedOpen);
    // `No` drops the Ctrl+S save: the return is false and the caller's text is unchanged.
    EXPECT_FALSE(result);
    EXPECT_EQ(data, original);
    EXPECT_EQ(texts(Messages::Icon::Question).size(), 2);
}

// ------------------------------------------------------------------------------------------
// Loading

TEST_F(Designer, TextThatDoesNotLoadIsNeitherOpenedNorReplaced)
{
    // `format` is passed to `DesignFolio` as its format selector.
    struct Case { const char *name; QByteArray data; int format; };
    const Case cases[] = {
        {"not sheet text", QByteArrayLiteral("@@ this is no sheet text @@"), 0},
        {"packed bytes that are no workbook", Base64Encode(zlibCompress(QByteArrayLiteral("no workbook"))), 0},
        {"another format selector", plainSheet(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Messages::beginScript();
        g_runs = 0;
        QByteArray data = c.data;
        // The script would save if the designer ever opened; a run count of 0 and unchanged data
        // show that the load was refused before any run.
        EXPECT_FALSE(design(data, 0, [](TCellDesignerFrm *frm) { frm->FileSave(); }, c.format));
        EXPECT_EQ(g_runs, 0);
        EXPECT_EQ(data, c.data);
        const QStringList warnings = texts(Messages::Icon::Warning);
        // Exactly one warning per refused load, naming the workbook by its title.
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings.first().contains(QStringLiteral("一号表")));
    }
}

TEST_F(Designer, EmptyTextOpensABlankWorkbookThatCanBeSaved)
{
    // Empty text is not refused like the cases above; it opens a blank workbook.
    QByteArray data;
    const bool result = design(data, 0, [](TCellDesignerFrm *frm) {
        // The blank workbook has one sheet and starts unmodified.
        EXPECT_EQ(frm->Cell1()->GetSheetCount(), 1);
        EXPECT_EQ(frm->Cell1()->IsModified(), 0);
        frm->Cell1()->SetCellText(1, 1, 0, QStringLiteral("新"));
        frm->FileSave();
        // Clearing the modified flag lets `FileBack` close without a question, since none is
        // queued. The earlier `FileSave` alone then makes the return true.
        frm->Cell1()->SetModified(0);
        frm->FileBack();
    });
    ASSERT_TRUE(result);
    TCell back;
    ASSERT_TRUE(loadInto(back, data));
    EXPECT_EQ(back.GetCellText(1, 1, 0), QStringLiteral("新"));
}

TEST_F(Designer, FrameShowsTitleStatusAndTheProtectStateOfTheCurrentSheet)
{
    // An owner widget, so the test can check that the frame is parented to it while it runs and
    // removed afterwards.
    QWidget owner;
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        QByteArray data = plainSheet(locked);
        // Set directly because this test calls `DesignFolio` itself, with the owner.
        g_user = [&](TCellDesignerFrm *frm) {
            EXPECT_EQ(frm->parentWidget(), &owner);
            EXPECT_EQ(frm->windowTitle(), QStringLiteral("一号表"));
            EXPECT_EQ(frm->StatusText(), QStringLiteral("提示: 单击“后退”按钮，返回到主窗体。"));
            // The protect item's caption and its tag follow whether the current sheet is locked:
            // tag 1 when locked, 0 when not.
            EXPECT_EQ(frm->mnuSheetProtect()->text(),
                      locked ? QStringLiteral("表页解锁(&L)...") : QStringLiteral("表页保护(&L)..."));
            EXPECT_EQ(frm->SheetProtectTag(), locked ? 1 : 0);
            // While it runs, the frame is reachable as the current designer.
            EXPECT_EQ(CellDesignerFrm(), frm);
            // One designer at a time: a second request while this one runs is refused.
            QByteArray other = plainSheet();
            // A second request while one designer runs returns false without reaching `runUser`,
            // so the run count stays 1.
            EXPECT_FALSE(DesignFolio(nullptr, QStringLiteral("二号表"), other, 0, 0));
            EXPECT_EQ(g_runs, 1);
            // Saving without `FileBack` still returns true, because the returned result is read
            // from the frame.
            frm->FileSave();
        };
        g_runs = 0;
        EXPECT_TRUE(DesignFolio(&owner, QStringLiteral("一号表"), data, 0, 0));
        // After the return, no designer is current and no frame is left among the owner's
        // children.
        EXPECT_EQ(CellDesignerFrm(), nullptr);
        EXPECT_TRUE(owner.findChildren<TCellDesignerFrm *>().isEmpty());
    }
}

// ------------------------------------------------------------------------------------------
// Flags

struct FlagCase {
    unsigned flags;
    // With true, B1 arrives already marked and carrying the variable comment; with false, it
    // carries only the note.
    bool fixtureMarked;     // the workbook arrives with marking and variable comment
    // Expected var-cell mode: set by flag 1.
    bool varMode;
    // Expected fixed-seal option: set by flag 8, but only when flag 1 is absent.
    bool fixedSeal;
    // What B1 keeps in the saved text: the "变量格" note, the mark, and the variable tip.
    bool note, mark, varTip;    // B1 after the saved return
};

// Example, flags 5 (1 + 4): var-cell mode marks and comments B1 on loading, and bit 4 strips the
// mark and tip on the saved return while keeping the note. With flags 3 (1 + 2), bit 2 strips all
// three.
TEST_F(Designer, FlagsChooseTheToolsAndWhatASavedReturnStrips)
{
    const FlagCase cases[] = {
        {0, false, false, false, true, false, false},
        {0, true, false, false, true, true, true},       // nothing removed without 2 or 4
        {1, false, true, false, true, true, true},       // marked and commented after loading
        {8, false, false, true, true, false, false},
        {9, false, true, false, true, true, true},       // fixed seals only without 1
        {3, false, true, false, false, false, false},
        {5, false, true, false, true, false, false},
        {6, true, false, false, false, false, false},    // 4 is ignored when 2 is set
        {4, true, false, false, true, false, false},
    };
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << (c.fixtureMarked ? " marked" : ""));
        Messages::beginScript();
        QByteArray data = varCellSheet(c.fixtureMarked);
        const bool result = design(data, c.flags, [&](TCellDesignerFrm *frm) {
            EXPECT_EQ(frm->IsVarCellMode(), c.varMode);
            EXPECT_EQ(frm->FixedSealOption(), c.fixedSeal);
            // The var-cell toolbar and the var-cell menu items are shown only in var-cell mode.
            EXPECT_EQ(frm->findChild<QToolBar *>(QStringLiteral("tlbVarCell"))->isHidden(), !c.varMode);
            for (const char *item : {"N34", "N35", "mniCellSetVar", "mniCancelAllVarCells"})
                EXPECT_EQ(frm->findChild<QAction *>(QLatin1String(item))->isVisible(), c.varMode) << item;
            // Marking applied while loading must not count as a change, or closing would ask a
            // question.
            EXPECT_EQ(frm->Cell1()->IsModified(), 0);     // marking on load is no change
            frm->FileSave();
            frm->FileBack();
        });
        ASSERT_TRUE(result);
        // No message box at all: the save reports nothing, and an unmodified frame closes without
        // asking.
        EXPECT_TRUE(Messages::records().isEmpty());
        TCell back;
        ASSERT_TRUE(loadInto(back, data));
        EXPECT_EQ(back.GetCellNote(2, 1, 0) == QStringLiteral("变量格"), c.note);
        EXPECT_EQ(back.IsCellMarked(2, 1, 0) != 0, c.mark);
        EXPECT_EQ(back.GetCellTip(2, 1, 0) == QStringLiteral("定义变量：工程名称"), c.varTip);
        // The name and a comment of another kind always stay.
        EXPECT_GE(back.FindName(QStringLiteral("工程名称")), 0);
        EXPECT_EQ(back.GetCellTip(3, 1, 0), QStringLiteral("自己的注释"));
    }
}

TEST_F(Designer, StrippingFlagsActOnlyOnASavedReturn)
{
    QByteArray data = varCellSheet(true);
    const QByteArray original = data;
    // Flag 2 on a marked workbook, closed without saving: no stripping reaches the caller, and the
    // return is false.
    EXPECT_FALSE(design(data, 2, [](TCellDesignerFrm *frm) { frm->FileBack(); }));
    EXPECT_EQ(data, original);
}

// ------------------------------------------------------------------------------------------
// Menus, toolbars and the context menu

// The controls whose commands other work still has to bring; every other control of the menus
// and toolbars runs its command (dialogs are cancelled here) and never says it is missing.
const QStringList kPending = {};

TEST_F(Designer, EveryControlRunsItsCommandOrSaysItIsNotThereYet)
{
    QByteArray data = plainSheet();
    // Flag 1 makes the var-cell items visible, so they are exercised too.
    design(data, 1, [](TCellDesignerFrm *frm) {
        frm->show();
        // Closing has its own tests.
        const QStringList closing = {QStringLiteral("miFileExit"), QStringLiteral("ToolButton1")};
        QStringList notices;
        // Runs one control with cleared records and counts the "功能暂不可用。" notices it raised. A
        // control may raise at most one, and the notice text must not contain a '&' mnemonic
        // marker.
        auto run = [&](const QString &name, const std::function<void()> &act) {
            Messages::clearRecords();
            act();
            int said = 0;
            for (const Messages::Record &r : Messages::records()) {
                if (r.text.endsWith(QStringLiteral("功能暂不可用。"))) {
                    ++said;
                    EXPECT_FALSE(r.text.contains(QLatin1Char('&'))) << qPrintable(name + r.text);
                }
            }
            // Controls are recorded by name, then compared below with the pending list.
            if (said)
                notices << name;
            EXPECT_LE(said, 1) << qPrintable(name);
        };
        int items = 0;
        const auto menus = frm->findChild<QMenuBar *>(QStringLiteral("MainMenu1"))->findChildren<QMenu *>();
        for (QMenu *menu : menus) {
            for (QAction *item : menu->actions()) {
                // Separators, submenu entries, hidden or disabled items, and the closing commands
                // are skipped.
                if (item->isSeparator() || item->menu() || !item->isVisible() || !item->isEnabled()
                    || closing.contains(item->objectName()))
                    continue;
                ++items;
                run(item->objectName(), [item] { item->trigger(); });
            }
        }
        // A lower bound that fails if the menus lose items or stop being found.
        EXPECT_GT(items, 75);
        int buttons = 0;
        for (QToolButton *button : frm->findChildren<QToolButton *>()) {
            // Only buttons placed directly on a toolbar are clicked. Instant-popup buttons are
            // skipped because clicking them only opens their menu.
            if (!qobject_cast<QToolBar *>(button->parentWidget()) || closing.contains(button->objectName())
                || button->popupMode() == QToolButton::InstantPopup || !button->isEnabled())
                continue;
            ++buttons;
            run(button->objectName(), [button] { button->click(); });
        }
        EXPECT_GT(buttons, 50);
        notices.sort();
        // A control reached through both a menu and a button is counted once.
        notices.removeDuplicates();
        QStringList pending = kPending;
        pending.sort();
        // The controls that gave notices must equal the pending list exactly; the lists are joined
        // into strings so a mismatch prints both in full.
        EXPECT_EQ(notices.join(u' ').toStdString(), pending.join(u' ').toStdString());
        // No command run here may close the designer.
        EXPECT_TRUE(frm->isVisible());
    });
}

TEST_F(Designer, ToggleButtonsAndMarksShowWhatTheSheetHas)
{
    // After every click a toggle shows the state of the cell or sheet, never merely its click:
    // reading the state again changes nothing.
    QByteArray data = plainSheet();
    design(data, 0, [](TCellDesignerFrm *frm) {
        frm->show();
        const char *const toggles[] = {"TB_FontStyleBold", "TB_FontStyleItalic", "TB_FontStyleUnderline",
                                       "TB_FontAlignLeft", "TB_FontAlignBet1", "TB_FontAlignRight",
                                       "TB_FontAligntop", "TB_FontAlignBet2", "TB_FontAlignbottom",
                                       "TB_TextStyle", "spdbtnGridBack", "spdbtnNumType", "spdbtnSeparator",
                                       "TB_VScrollPage", "TB_HScrollPage", "TB_ViewPage", "ToolButton27"};
        for (const char *name : toggles) {
            auto *button = frm->findChild<QToolButton *>(QLatin1String(name));
            ASSERT_NE(button, nullptr) << name;
            ASSERT_TRUE(button->isCheckable()) << name;
            // Two clicks test the toggle in both states.
            for (int click = 0; click < 2; ++click) {
                QTest::mouseClick(button, Qt::LeftButton);
                const bool shown = button->isChecked();
                // Rereads the state from the sheet; a toggle that only followed the click would
                // change here.
                frm->UpdateFormatState();
                EXPECT_EQ(button->isChecked(), shown) << name << " click " << click;
            }
        }
        for (const char *name : {"miFreeze", "miSheetLabel", "miRowLabel", "miColLabel", "miHScroll", "miVScroll"}) {
            QAction *item = frm->findChild<QAction *>(QLatin1String(name));
            ASSERT_NE(item, nullptr) << name;
            for (int click = 0; click < 2; ++click) {
                item->trigger();
                const bool shown = item->isChecked();
                frm->UpdateFormatState();
                EXPECT_EQ(item->isChecked(), shown) << name << " click " << click;
                // The frame's command that the item names in its "command" property must show the
                // same checked state.
                EXPECT_EQ(frm->command(item->property("command").toString())->isChecked(), shown) << name;
            }
        }

        // A font name box emptied and committed is refused: it shows the font again.
        auto *font = frm->findChild<QComboBox *>(QStringLiteral("Combo_FontName"));
        ASSERT_NE(font, nullptr);
        const QString shown = font->currentText();
        // The box gets focus first, as it would when the user clicks into it.
        QFocusEvent focusIn(QEvent::FocusIn);
        QApplication::sendEvent(font, &focusIn);
        font->lineEdit()->clear();
        QTest::keyClick(font, Qt::Key_Return);
        EXPECT_EQ(font->currentText(), shown);
        // The refused commit leaves A1's font at -1.
        EXPECT_EQ(frm->Cell1()->GetCellFont(1, 1, 0), -1);
    });
}

TEST_F(Designer, UndoAndRedoFollowTheControlsHistory)
{
    QByteArray data = plainSheet();
    design(data, 0, [](TCellDesignerFrm *frm) {
        frm->show();
        auto *undo = frm->findChild<QToolButton *>(QStringLiteral("TB_Undo"));
        auto *redo = frm->findChild<QToolButton *>(QStringLiteral("TB_Redo"));
        auto *undoItem = frm->findChild<QAction *>(QStringLiteral("mnuEditUndo"));
        // A freshly loaded workbook has no history, so all undo controls start disabled.
        EXPECT_FALSE(undo->isEnabled());
        EXPECT_FALSE(redo->isEnabled());
        EXPECT_FALSE(undoItem->isEnabled());

        TCell *cell = frm->Cell1();
        QTest::keyClicks(cell->view(), QStringLiteral("q"));
        // Return commits the typed "q" into A1, creating one undo step.
        QTest::keyClick(cell->view(), Qt::Key_Return);
        ASSERT_EQ(cell->GetCellText(1, 1, 0), QStringLiteral("q"));
        EXPECT_TRUE(undo->isEnabled());
        EXPECT_TRUE(undoItem->isEnabled());

        undo->click();
        EXPECT_EQ(cell->GetCellText(1, 1, 0), QStringLiteral("甲"));
        // After one undo the history is empty again, so only redo stays enabled.
        EXPECT_FALSE(undo->isEnabled());
        EXPECT_TRUE(redo->isEnabled());
        redo->click();
        EXPECT_EQ(cell->GetCellText(1, 1, 0), QStringLiteral("q"));

        // The sheet's own keys change cells without a command of ours: undo follows them too.
        struct Key {
            const char *name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        for (const Key &k : {Key{"paste", Qt::Key_V, Qt::ControlModifier}, Key{"delete", Qt::Key_Delete, Qt::NoModifier},
                             Key{"cut", Qt::Key_X, Qt::ControlModifier}}) {
            SCOPED_TRACE(k.name);
            // Two tab-separated texts for the paste case, set on every pass.
            QApplication::clipboard()->setText(QStringLiteral("粘贴\t文本"));
            // Empties the history first, so each key must create a new step for `CanUndo` to
            // become true.
            while (undo->isEnabled())
                undo->click();
            ASSERT_FALSE(cell->CanUndo());
            cell->MoveToCell(1, 1);
            QTest::keyClick(cell->view(), k.key, k.modifiers);
            ASSERT_TRUE(cell->CanUndo());
            EXPECT_TRUE(undo->isEnabled());
            EXPECT_TRUE(undoItem->isEnabled());
        }
    });
    // None of these steps may show a message box.
    EXPECT_TRUE(Messages::records().isEmpty());
}

TEST_F(Designer, DropDownButtonsRunTheirDefaultItem)
{
    QByteArray data = plainSheet();
    design(data, 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // The fill button repeats the first cell of the selection.
        cell->SelectRange(1, 1, 2, 2);
        frm->findChild<QToolButton *>(QStringLiteral("spdbtnFill"))->click();
        EXPECT_EQ(cell->GetCellText(2, 2, 0), QStringLiteral("甲"));
        cell->MoveToCell(2, 2);
        frm->findChild<QToolButton *>(QStringLiteral("spdbtnDrawLine"))->click();
        // Border side 0 of B2 becomes 2.
        EXPECT_EQ(cell->GetCellBorder(2, 2, 0, 0), 2);     // 画网格线 with 细线
        frm->findChild<QToolButton *>(QStringLiteral("spdbtnClearGrid"))->click();
        EXPECT_EQ(cell->GetCellBorder(2, 2, 0, 0), 0);     // 抹网格线
        // The date button stamps in its first style.
        frm->findChild<QToolButton *>(QStringLiteral("spdbtnDate"))->click();
        // The date button's first style gives B2 number type 3 with date style 1.
        EXPECT_EQ(cell->GetCellNumType(2, 2, 0), 3);
        EXPECT_EQ(cell->GetCellDateStyle(2, 2, 0), 1);
        QMenu empty;
        // A menu with no items has no default item to run; this raises the only message of the
        // test, "Error!".
        frm->RunDefaultItem(&empty);
    });
    QStringList shown;
    for (const Messages::Record &r : Messages::records())
        shown << r.text;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Error!")}));
}

TEST_F(Designer, ContextMenuListsSheetsAndFollowsTheCellComment)
{
    QByteArray data = varCellSheet(true);    // C1 has a comment, A1 none
    design(data, 0, [](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        // Adds one sheet at the end, giving three sheets in the list below, and makes sheet 1
        // current.
        cell->InsertSheet(cell->GetSheetCount(), 1);
        cell->SetCurSheet(1);

        // Section 6 lists the sheets: ids are 1050 plus the sheet index, captions are the sheet
        // labels, and flag 8 marks the current sheet.
        Q_EMIT cell->OnMenuStart(1, 1, 6);
        const auto sheets = cell->takePopupMenuItems();
        ASSERT_EQ(sheets.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sheets[i].id, 1050 + i);
            EXPECT_EQ(sheets[i].caption, cell->GetSheetLabel(i));
            EXPECT_EQ(sheets[i].flags, i == 1 ? 8 : 0);
        }
        // Id 1052 is sheet 2, so choosing it switches to that sheet.
        Q_EMIT cell->OnMenuCommand(1, 1, 1052);
        EXPECT_EQ(cell->GetCurSheet(), 2);

        cell->SetCurSheet(0);
        // A1 has no comment and C1 has one. The seventh of the 15 items, id 8000, reads "insert"
        // or "edit" to match.
        for (const int col : {1, 3}) {
            cell->MoveToCell(col, 1);
            Q_EMIT cell->OnMenuStart(col, 1, 1);
            const auto items = cell->takePopupMenuItems();
            ASSERT_EQ(items.size(), 15);
            EXPECT_EQ(items[6].id, 8000);
            EXPECT_EQ(items[6].caption, col == 3 ? QStringLiteral("编辑注释(&N)...") : QStringLiteral("插入注释(&N)..."));
        }
        // Section 4 offers no items.
        Q_EMIT cell->OnMenuStart(1, 1, 4);
        EXPECT_TRUE(cell->takePopupMenuItems().isEmpty());
    });
}

TEST_F(Designer, FormatToolbarReadsTheCurrentCell)
{
    struct Case { int align; QStringList down; };
    // 3 is not one of the align values the buttons know, so they keep the previous case's state (1
    // + 8: left and top). This case therefore depends on its place in the list.
    const Case cases[] = {
        {16, {QStringLiteral("TB_FontAlignbottom")}},
        {4 + 16, {QStringLiteral("TB_FontAlignBet1"), QStringLiteral("TB_FontAlignbottom")}},
        {1 + 8, {QStringLiteral("TB_FontAlignLeft"), QStringLiteral("TB_FontAligntop")}},
        {3, {QStringLiteral("TB_FontAlignLeft"), QStringLiteral("TB_FontAligntop")}},   // not one of the 16: kept
    };
    QByteArray data = plainSheet();
    design(data, 0, [&](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        const QStringList aligns = {QStringLiteral("TB_FontAlignLeft"), QStringLiteral("TB_FontAlignBet1"),
                                    QStringLiteral("TB_FontAlignRight"), QStringLiteral("TB_FontAligntop"),
                                    QStringLiteral("TB_FontAlignBet2"), QStringLiteral("TB_FontAlignbottom")};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.align);
            cell->SetCellAlign(1, 1, 0, c.align);
            // Rereads A1's alignment after each change; every one of the six align buttons is
            // checked against the expected set.
            frm->UpdateFormatState();
            for (const QString &name : aligns)
                EXPECT_EQ(frm->findChild<QToolButton *>(name)->isChecked(), c.down.contains(name)) << qPrintable(name);
        }
        // Style 2 + 8 must show bold and underline checked and italic not checked.
        cell->SetCellFontStyle(1, 1, 0, 2 + 8);
        frm->UpdateFormatState();
        EXPECT_TRUE(frm->findChild<QToolButton *>(QStringLiteral("TB_FontStyleBold"))->isChecked());
        EXPECT_FALSE(frm->findChild<QToolButton *>(QStringLiteral("TB_FontStyleItalic"))->isChecked());
        EXPECT_TRUE(frm->findChild<QToolButton *>(QStringLiteral("TB_FontStyleUnderline"))->isChecked());
    });
}

} // namespace
