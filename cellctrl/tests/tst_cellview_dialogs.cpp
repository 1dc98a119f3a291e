// The control's own dialogs, driven through scripted handlers.
#include "CellFormatDialog.h"
#include "HyperlinkDialog.h"
#include "InsertPictureDialog.h"
#include "SortDataSheetDialog.h"
#include "SpecialCharDialog.h"
#include "TCell.h"

#include "MessageService.h"
#include "support/SampleForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

// Both globals are read inside handler lambdas that capture nothing, so the picture test sets them
// before each call to choose the file and whether the floating or the background option is ticked.
QString g_picture;      // the picture file the insert handler picks
bool g_floating = true;

class DialogTest : public ::testing::Test
{
protected:
    // The form is rebuilt into a fresh cell for every test, and beginScript here is paired with
    // endScript in TearDown, so each test's handlers run inside one scripted session.
    void SetUp() override
    {
        form = sample::buildForm(cell);
        Messages::beginScript();
    }
    void TearDown() override { Messages::endScript(); }

    // form holds the sample form's coordinates (inputCol/inputRow, lockedCol/lockedRow) that tests
    // use instead of fixed numbers.
    TCell cell;
    sample::FormCells form;
};

// The handler changes number type, decimals, style, both alignments, locking and a border, then
// accepts; CellFormatDialog returns 1 on accept and 0 on reject.
TEST_F(DialogTest, CellFormatAppliesToLeadingCellsAsOneStep)
{
    Messages::setDialogHandler(QStringLiteral("CellFormatDialog"), [](QWidget *w) {
        auto *d = static_cast<CellFormatDialog *>(w);
        d->numType->setCurrentIndex(NumNumber);
        d->decimals->setValue(2);
        d->bold->setChecked(true);
        d->hAlign->setCurrentIndex(3);   // right
        d->vAlign->setCurrentIndex(1);   // top
        d->locked->setChecked(true);
        // Only the left side of (2,10) is checked, and that side reads LineMedium after this line
        // target and code are chosen.
        d->lineTarget->setCurrentIndex(2);
        d->lineCode->setCurrentIndex(1);  // medium
        return int(QDialog::Accepted);
    });
    // Arguments run column then row, as in the getters: columns 3 to 6 of row 6 are selected, and
    // (4,6) is expected to stay unlocked while (3,6) is locked.
    cell.SelectRange(3, 6, 6, 6);        // a merged range: only its top-left is formatted
    cell.AddSelectRange(2, 10, 2, 10);
    EXPECT_EQ(cell.CellFormatDialog(), 1);
    EXPECT_EQ(cell.GetCellInputMode(3, 6, 0), InputLocked);
    EXPECT_NE(cell.GetCellInputMode(4, 6, 0), InputLocked);
    for (auto [col, row] : {std::pair{3, 6}, std::pair{2, 10}}) {
        EXPECT_EQ(cell.GetCellNumType(col, row, 0), NumNumber);
        EXPECT_EQ(cell.GetCellDigital(col, row, 0), 2);
        EXPECT_EQ(cell.GetCellFontStyle(col, row, 0), FontBold);
        EXPECT_EQ(cell.GetCellAlign(col, row, 0), AlignRight | AlignTop);
    }
    EXPECT_EQ(cell.GetCellBorder(2, 10, 0, SideLeft), LineMedium);
    // A single Undo restores number type, lock and border together, which shows the accepted
    // dialog wrote them as one step.
    cell.Undo();
    EXPECT_EQ(cell.GetCellNumType(2, 10, 0), NumGeneral);
    EXPECT_NE(cell.GetCellInputMode(3, 6, 0), InputLocked);
    EXPECT_EQ(cell.GetCellBorder(2, 10, 0, SideLeft), LineUnset);

    // A rejected dialog writes nothing even though bold was ticked; (2,10) reads style 0 because
    // the Undo above already removed the earlier bold.
    Messages::setDialogHandler(QStringLiteral("CellFormatDialog"), [](QWidget *w) {
        static_cast<CellFormatDialog *>(w)->bold->setChecked(true);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(cell.CellFormatDialog(), 0);
    EXPECT_EQ(cell.GetCellFontStyle(2, 10, 0), 0);
}

// Over a mixed block only what the user changed is written: the captions stay locked and
// centred, the inputs open, and form font names are not swapped for the installed family.
TEST_F(DialogTest, CellFormatWritesOnlyWhatWasChanged)
{
    // The title's font name is taken before the dialog so it can be compared afterwards and shown
    // to be unchanged.
    const QString hei = cell.GetFontName(cell.GetCellFont(1, 1, 0));
    Messages::setDialogHandler(QStringLiteral("CellFormatDialog"), [](QWidget *w) {
        static_cast<CellFormatDialog *>(w)->italic->setChecked(true);
        return int(QDialog::Accepted);
    });
    // Columns 1 to 8, rows 1 to 4 take in the bold title, the locked captions and the open inputs
    // together.
    cell.SelectRange(1, 1, 8, 4);   // title (bold), locked captions, open inputs
    ASSERT_EQ(cell.CellFormatDialog(), 1);
    // Italic is added to the title's existing bold rather than replacing it, and (3,3) gets italic
    // alone.
    EXPECT_EQ(cell.GetCellFontStyle(1, 1, 0), FontBold | FontItalic);
    EXPECT_EQ(cell.GetCellFontStyle(3, 3, 0), FontItalic);
    EXPECT_EQ(cell.GetFontName(cell.GetCellFont(1, 1, 0)), hei);
    EXPECT_EQ(cell.GetFontName(cell.GetCellFont(1, 3, 0)), QStringLiteral("宋体"));
    EXPECT_EQ(cell.GetCellFontSize(1, 1, 0), 16);
    EXPECT_EQ(cell.GetCellInputMode(1, 3, 0), InputLocked);
    EXPECT_EQ(cell.GetCellInputMode(3, 3, 0), InputEditable);
    EXPECT_EQ(cell.GetCellAlign(1, 3, 0), AlignHCenter | AlignVCenter);
    // (8,4) keeps its number type, so fields left untouched in the dialog are not applied.
    EXPECT_EQ(cell.GetCellNumType(8, 4, 0), NumNumber);

    // a changed horizontal alignment keeps each cell's vertical part
    Messages::setDialogHandler(QStringLiteral("CellFormatDialog"), [](QWidget *w) {
        static_cast<CellFormatDialog *>(w)->hAlign->setCurrentIndex(1);   // left
        return int(QDialog::Accepted);
    });
    // (3,3) is given bottom alignment first so the result shows left paired with each cell's own
    // vertical part: VCenter at (1,3), Bottom at (3,3).
    cell.SetCellAlign(3, 3, 0, AlignBottom);
    cell.SelectRange(1, 3, 6, 3);
    ASSERT_EQ(cell.CellFormatDialog(), 1);
    EXPECT_EQ(cell.GetCellAlign(1, 3, 0), AlignLeft | AlignVCenter);
    EXPECT_EQ(cell.GetCellAlign(3, 3, 0), AlignLeft | AlignBottom);
}

// The font tab names the form's font as the toolbar does (宋体, or a font not installed
// here), not the family it is drawn with; every tab's caption is in view when it opens; and
// a name typed into the box is written.
TEST_F(DialogTest, CellFormatShowsTheFormsFontNameAndAllItsTabs)
{
    // A font name that is not installed is registered and set on (3,4), giving the second case
    // below.
    const int missing = cell.FindFontIndex(QStringLiteral("方正小标宋简体"), 1);
    cell.SetCellFont(3, 4, 0, missing);
    const struct {
        int col, row;
        QString shown;
    } cases[] = {
        {1, 3, QStringLiteral("宋体")},             // a form font
        {3, 4, QStringLiteral("方正小标宋简体")},   // not installed here
        {8, 10, QStringLiteral("宋体")},            // no font set
    };
    for (const auto &k : cases) {
        // Static locals let the captureless handler report back; they are reset on every pass so a
        // handler that never runs leaves an empty name and false, and the checks fail.
        static QString shown;
        static bool tabsInView;
        shown.clear();
        tabsInView = false;
        Messages::setDialogHandler(QStringLiteral("CellFormatDialog"), [](QWidget *w) {
            auto *d = static_cast<CellFormatDialog *>(w);
            shown = d->fontName->currentText();
            // adjustSize and show lay the dialog out so tabRect gives real geometry; the check
            // needs exactly six tabs and every tab's rect inside the bar's rect.
            d->adjustSize();
            d->show();
            auto *tabs = d->findChild<QTabWidget *>();
            QTabBar *bar = tabs->tabBar();
            tabsInView = tabs->count() == 6;
            for (int i = 0; i < tabs->count(); ++i)
                tabsInView = tabsInView && bar->rect().contains(bar->tabRect(i));
            return int(QDialog::Rejected);
        });
        // The return value is not checked here because the handler always rejects.
        cell.MoveToCell(k.col, k.row);
        cell.CellFormatDialog();
        EXPECT_EQ(shown, k.shown) << k.col << "," << k.row;
        EXPECT_TRUE(tabsInView) << k.col << "," << k.row;
    }

    // setEditText puts a name in the editable box that need not come from its list, and accepting
    // writes it to (3,3).
    Messages::setDialogHandler(QStringLiteral("CellFormatDialog"), [](QWidget *w) {
        static_cast<CellFormatDialog *>(w)->fontName->setEditText(QStringLiteral("楷体"));
        return int(QDialog::Accepted);
    });
    cell.SelectRange(3, 3, 3, 3);
    ASSERT_EQ(cell.CellFormatDialog(), 1);
    EXPECT_EQ(cell.GetFontName(cell.GetCellFont(3, 3, 0)), QStringLiteral("楷体"));
}

TEST_F(DialogTest, HyperlinkSetsTheLinkAndKeepsText)
{
    // The address is typed with spaces around it; the stored link is trimmed while the cell's
    // existing text stays as it was.
    Messages::setDialogHandler(QStringLiteral("HyperlinkDialog"), [](QWidget *w) {
        auto *d = static_cast<HyperlinkDialog *>(w);
        d->address->setText(QStringLiteral(" http://example.org/doc "));
        return int(QDialog::Accepted);
    });
    cell.MoveToCell(form.inputCol, form.inputRow);
    EXPECT_EQ(cell.HyperlinkDialog(), 1);
    EXPECT_EQ(cell.GetCellHyperlink(form.inputCol, form.inputRow, 0), QStringLiteral("http://example.org/doc"));
    EXPECT_EQ(cell.GetCellText(form.inputCol, form.inputRow, 0), QStringLiteral("城东二期住宅楼"));

    // With the text field cleared and the target cell (2,11) empty, accepting makes the address
    // itself the cell's text.
    Messages::setDialogHandler(QStringLiteral("HyperlinkDialog"), [](QWidget *w) {
        auto *d = static_cast<HyperlinkDialog *>(w);
        d->text->clear();
        d->address->setText(QStringLiteral("http://example.org/"));
        return int(QDialog::Accepted);
    });
    cell.MoveToCell(2, 11);   // an empty cell shows its link
    EXPECT_EQ(cell.HyperlinkDialog(), 1);
    EXPECT_EQ(cell.GetCellText(2, 11, 0), QStringLiteral("http://example.org/"));
}

TEST_F(DialogTest, InsertPictureFloatingWithFreeNamesOrAsBackground)
{
    // A 40 by 20 image is saved into a temporary directory, and the test stops if that save fails.
    QTemporaryDir dir;
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::blue);
    g_picture = dir.filePath(QStringLiteral("seal.png"));
    ASSERT_TRUE(img.save(g_picture));
    Messages::setDialogHandler(QStringLiteral("InsertPictureDialog"), [](QWidget *w) {
        auto *d = static_cast<InsertPictureDialog *>(w);
        d->file->setText(g_picture);
        (g_floating ? d->floating : d->background)->setChecked(true);
        return int(QDialog::Accepted);
    });
    cell.MoveToCell(2, 10);
    g_floating = true;
    EXPECT_EQ(cell.InsertPictureDialog(), 1);
    // Two floating inserts at the same cell are named 图片1 and 图片2 in that order, read back through
    // the first/next iteration.
    EXPECT_EQ(cell.InsertPictureDialog(), 1);
    EXPECT_EQ(cell.GetFloatImageCount(0), 2);
    EXPECT_EQ(cell.GetFirstFloatImage(0), QStringLiteral("图片1"));
    EXPECT_EQ(cell.GetNextFloatImage(0), QStringLiteral("图片2"));
    g_floating = false;
    // With the background option ticked the picture goes to cell (2,10), and GetCellImage returns
    // an index of 0 or more.
    EXPECT_EQ(cell.InsertPictureDialog(), 1);
    EXPECT_GE(cell.GetCellImage(2, 10, 0), 0);
    // A path to a file that does not exist makes the accepted dialog return 0.
    g_picture = dir.filePath(QStringLiteral("missing.png"));
    EXPECT_EQ(cell.InsertPictureDialog(), 0);
}

TEST_F(DialogTest, SpecialCharacterGoesIntoOpenCellsOnly)
{
    Messages::setDialogHandler(QStringLiteral("SpecialCharDialog"), [](QWidget *w) {
        static_cast<SpecialCharDialog *>(w)->choose(QStringLiteral("℃"));
        return int(QDialog::Accepted);
    });
    // (8,3) already holds 001, and the chosen character is appended to that text rather than
    // replacing it.
    cell.MoveToCell(8, 3);
    EXPECT_EQ(cell.SpecialCharDialog(), 1);
    EXPECT_EQ(cell.GetCellText(8, 3, 0), QStringLiteral("001℃"));
    // Once the sheet is locked, the dialog on a locked caption returns 0 and the caption text is
    // kept.
    cell.LockSheet(0, QString());
    cell.MoveToCell(form.lockedCol, form.lockedRow);
    EXPECT_EQ(cell.SpecialCharDialog(), 0);
    EXPECT_EQ(cell.GetCellText(form.lockedCol, form.lockedRow, 0), QStringLiteral("工程名称"));
}

TEST_F(DialogTest, SortSheetsFollowsTheList)
{
    // A second sheet is inserted so there are two labelled sheets to reorder, with sheet 1 made
    // current.
    cell.InsertSheet(1, 1);
    cell.SetSheetLabel(0, QStringLiteral("表一"));
    cell.SetSheetLabel(1, QStringLiteral("表二"));
    cell.SetCurSheet(1);
    Messages::setDialogHandler(QStringLiteral("SortDataSheetDialog"), [](QWidget *w) {
        // Moving the current list entry up one swaps the two sheets, so the labels trade places
        // and the current index follows its sheet from 1 to 0.
        static_cast<SortDataSheetDialog *>(w)->moveCurrent(-1);   // the current sheet moves up
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(cell.SortDataSheetDialog(), 1);
    EXPECT_EQ(cell.GetSheetLabel(0), QStringLiteral("表二"));
    EXPECT_EQ(cell.GetSheetLabel(1), QStringLiteral("表一"));
    EXPECT_EQ(cell.GetCurSheet(), 0);   // still showing the same sheet
    // The sample form, built on the original first sheet, is now read from sheet index 1.
    EXPECT_EQ(cell.GetCellText(1, 1, 1), QStringLiteral("工程开工报审表"));
}

TEST_F(DialogTest, PreviewRunsThroughTheDialogSeam)
{
    // Even with an accepting handler registered, PrintPreview returns 1 for a second argument of 0
    // and -1 for 5.
    Messages::setDialogHandler(QStringLiteral("CellPrintPreview"), [](QWidget *) { return int(QDialog::Accepted); });
    EXPECT_EQ(cell.PrintPreview(1, 0), 1);
    EXPECT_EQ(cell.PrintPreview(1, 5), -1);
}

} // namespace
