// The sheet dialogs of the control: lines (画线/抹线), sheet order (格式页排序), sheet
// management (表页管理) and the sheet's background picture, on the model and through their
// dialogs answered by scripted handlers.
#include "BackPictureDialog.h"
#include "DrawLineDialog.h"
#include "SheetManageDialog.h"
#include "SheetPlan.h"
#include "SortFormatSheetDialog.h"
#include "TCell.h"
#include "WorkbookIO.h"

#include "MessageService.h"
#include "support/SamplePictures.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace cellctrl;

namespace {

// Sheet labels in index order, which is the form the sheet tests compare.
QStringList labelsOf(const TCell &cell)
{
    QStringList out;
    for (int i = 0; i < cell.GetSheetCount(); ++i)
        out << cell.GetSheetLabel(i);
    return out;
}

// Three sheets "Alpha", "Beta", "Gamma" with 1, 2, 3 in A1; Alpha!B1 = Beta!A1*10,
// Gamma!B1 = Alpha!A1*100 and the name "G" on Gamma!A1.
void threeSheets(TCell &cell)
{
    // Two sheets are inserted after the first, giving three. Alpha!B1 is 2×10 = 20 and Gamma!B1 is
    // 1×100 = 100. The history is cleared last, so each test counts undo steps from zero.
    cell.InsertSheet(1, 2);
    const QStringList labels = {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
    for (int i = 0; i < 3; ++i) {
        cell.SetSheetLabel(i, labels[i]);
        cell.SetCellText(1, 1, i, QString::number(i + 1));
    }
    cell.SetFormula(2, 1, 0, QStringLiteral("=Beta!A1*10"));
    cell.SetFormula(2, 1, 2, QStringLiteral("=Alpha!A1*100"));
    cell.DefineName(QStringLiteral("G"), 1, 1, 2);
    cell.SetCurSheet(0);
    cell.workbook()->clearHistory();
}

} // namespace

// --- labels and the sheet plan

TEST(SheetLabels, ProblemsAreFoundBeforeALabelIsSet)
{
    // Duplicates are compared with letter case ignored, against every label except the one at
    // `index`. An index past the list stands for a new sheet, so "b" clashes with "B". A single
    // blank is accepted as it is, not trimmed. MaxLabelLength characters pass and one more is
    // refused.
    const QStringList labels = {QStringLiteral("Sheet1"), QStringLiteral("封面"), QStringLiteral("B")};
    struct Case {
        const char *what;
        int index;
        QString label;
        QString problem;   // empty: accepted
    } cases[] = {
        {"empty", 0, QString(), QStringLiteral("页签不可以为空，请输入。")},
        {"a single blank is a label", 0, QStringLiteral(" "), QString()},
        {"another sheet's label", 0, QStringLiteral("封面"), QStringLiteral("已有名为“封面”的表页，请输入其他页签。")},
        {"letter case aside", 1, QStringLiteral("sheet1"), QStringLiteral("已有名为“sheet1”的表页，请输入其他页签。")},
        {"its own label again", 1, QStringLiteral("封面"), QString()},
        {"new sheet (index past the list)", 3, QStringLiteral("b"), QStringLiteral("已有名为“b”的表页，请输入其他页签。")},
        {"too long", 0, QString(MaxLabelLength + 1, u'x'), QStringLiteral("页签太长，最多1024个字符，请重新输入。")},
        {"longest", 0, QString(MaxLabelLength, u'x'), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sheetLabelProblem(labels, c.index, c.label), c.problem) << c.what;
}

// Each case edits a plan and applies it. The labels, each sheet's A1, the formulas and the name
// "G" are then checked. Since labels change, Alpha and Gamma are found by their A1 values "1" and
// "3". Formulas and names follow the sheet itself, not the label.
TEST(SheetPlan, AppliedAsOneStepWithContentFormulasAndNamesFollowingTheirSheets)
{
    struct Case {
        const char *what;
        std::function<void(SheetPlan &)> edit;
        QStringList labels;     // after applying
        QStringList a1;         // A1 of each sheet after applying ("" for a new sheet)
        QString alphaB1;        // the value of the formula on Alpha!B1 (where Alpha now stands)
        int nameSheet;          // the sheet of the name "G" (-1: gone)
    } cases[] = {
        {"move the last to the front", [](SheetPlan &p) { p.moveTo(2, 0); },
         {"Gamma", "Alpha", "Beta"}, {"3", "1", "2"}, "20", 0},
        {"swap two labels", [](SheetPlan &p) {
             // Renaming Alpha to Beta is refused while Beta still exists. The swap therefore goes
             // through the free label "X". Afterwards the sheet labelled Beta still holds Alpha's
             // A1 and its formula, which gives 20.
             EXPECT_EQ(p.rename(0, QStringLiteral("Beta")), QStringLiteral("已有名为“Beta”的表页，请输入其他页签。"));
             p.rename(0, QStringLiteral("X"));
             p.rename(1, QStringLiteral("Alpha"));
             p.rename(0, QStringLiteral("Beta"));
         },
         {"Beta", "Alpha", "Gamma"}, {"1", "2", "3"}, "20", 2},
        {"delete the sheet a formula reads", [](SheetPlan &p) { p.remove(1); },
         {"Alpha", "Gamma"}, {"1", "3"}, "#REF!", 1},
        {"a new sheet takes a deleted sheet's label, not its formulas",
         [](SheetPlan &p) {
             // The new sheet may reuse the label "Beta", but Alpha's formula stays #REF!. A
             // deleted sheet's references do not attach to a newcomer.
             p.remove(1);
             p.insert(1);
             EXPECT_EQ(p.rename(1, QStringLiteral("Beta")), QString());
         },
         {"Alpha", "Beta", "Gamma"}, {"1", "", "3"}, "#REF!", 2},
        {"insert and append", [](SheetPlan &p) { p.insert(1); p.insert(p.count()); },
         {"Alpha", "Sheet1", "Beta", "Gamma", "Sheet2"}, {"1", "", "2", "3", ""}, "20", 3},
        {"every old sheet replaced by a new one", [](SheetPlan &p) {
             p.insert(3);
             p.remove(0);
             p.remove(0);
             p.remove(0);
         },
         {"Sheet1"}, {""}, QString(), -1},
    };
    // In the last case neither Alpha nor Gamma survives, so both formula checks are skipped and
    // the name is gone.
    for (const Case &c : cases) {
        TCell cell;
        threeSheets(cell);
        SheetPlan plan(*cell.workbook());
        c.edit(plan);
        ASSERT_TRUE(plan.apply(*cell.workbook())) << c.what;
        EXPECT_EQ(labelsOf(cell), c.labels) << c.what;
        QStringList a1;
        for (int i = 0; i < cell.GetSheetCount(); ++i)
            a1 << cell.GetCellText(1, 1, i);
        EXPECT_EQ(a1, c.a1) << c.what;
        const int alpha = int(c.a1.indexOf(QStringLiteral("1")));
        if (alpha >= 0) {
            EXPECT_EQ(cell.GetCellText(2, 1, alpha), c.alphaB1) << c.what;
        }
        const int gamma = int(c.a1.indexOf(QStringLiteral("3")));
        if (gamma >= 0) {
            // Gamma's formula reads Alpha, so it keeps 100 wherever Alpha survives and turns to
            // #REF! once Alpha is deleted.
            EXPECT_EQ(cell.GetCellText(2, 1, gamma), alpha >= 0 ? QStringLiteral("100") : QStringLiteral("#REF!")) << c.what;
        }
        int col = 0, row = 0, sheet = -1;
        EXPECT_EQ(cell.GetNameCell(QStringLiteral("G"), col, row, sheet) ? sheet : -1, c.nameSheet) << c.what;

        // Exactly one undo step is recorded, however many edits the plan held. One Undo brings the
        // three sheets and Alpha's 20 back.
        ASSERT_EQ(cell.CanUndo(), 1) << c.what;
        cell.Undo();
        EXPECT_EQ(labelsOf(cell), (QStringList{"Alpha", "Beta", "Gamma"})) << c.what;
        EXPECT_EQ(cell.GetCellText(2, 1, 0), QStringLiteral("20")) << c.what;
        EXPECT_EQ(cell.CanUndo(), 0) << c.what << ": more than one step";
    }
}

TEST(SheetPlan, RefusesWhatWouldBreakTheWorkbook)
{
    TCell cell;
    SheetPlan plan(*cell.workbook());
    // In a one-sheet workbook the only sheet cannot be removed. An index past the list asks for a
    // sheet to be chosen. No move is possible either way, so each call returns -1 and the plan
    // stays unchanged.
    EXPECT_EQ(plan.remove(0), lastSheetRefusal());
    EXPECT_EQ(plan.remove(5), QStringLiteral("请先选择一个表页。"));
    EXPECT_EQ(plan.rename(0, QString()), QStringLiteral("页签不可以为空，请输入。"));
    EXPECT_EQ(plan.move(0, 1), -1);
    EXPECT_EQ(plan.move(0, -1), -1);
    EXPECT_TRUE(plan.isUnchanged());

    // A plan made before the workbook changed is not applied over it.
    threeSheets(cell);
    // The plan is taken from the workbook before the rename. Applying it afterwards is refused,
    // and the rename is kept.
    SheetPlan stale(*cell.workbook());
    stale.moveTo(0, 2);
    cell.SetSheetLabel(1, QStringLiteral("Renamed"));
    EXPECT_FALSE(stale.apply(*cell.workbook()));
    EXPECT_EQ(labelsOf(cell), (QStringList{"Alpha", "Renamed", "Gamma"}));
}

// --- background picture

TEST(BackPicture, KeptInTheWorkbookBytesClearedAndUndoneAsOneStep)
{
    TCell cell;
    Workbook &book = *cell.workbook();
    const QByteArray red = sample::pngBytes(Qt::red), blue = sample::pngBytes(Qt::blue);
    // The sheet keeps an image index, and the bytes live in the workbook. They survive saving and
    // loading unchanged.
    ASSERT_TRUE(setSheetBackPicture(book, 0, red));
    EXPECT_EQ(book.image(book.sheet(0).backImage), red);

    WorkbookData loaded;
    ASSERT_TRUE(loadWorkbook(saveWorkbook(book.data()), loaded));
    EXPECT_EQ(loaded.images.value(loaded.sheets[0].backImage), red);

    ASSERT_TRUE(setSheetBackPicture(book, 0, blue));
    EXPECT_EQ(book.image(book.sheet(0).backImage), blue);
    // Empty bytes clear the picture and set the index to -1. Each set and each clear is one undo
    // step, so two undos go back through blue to red.
    ASSERT_TRUE(setSheetBackPicture(book, 0, QByteArray()));
    EXPECT_EQ(book.sheet(0).backImage, -1);
    book.undo();
    EXPECT_EQ(book.image(book.sheet(0).backImage), blue);
    book.undo();
    EXPECT_EQ(book.image(book.sheet(0).backImage), red);

    // Bytes that are no picture are refused, and the picture already set stays. In a one-sheet
    // workbook, sheet 3 is refused as well.
    EXPECT_FALSE(setSheetBackPicture(book, 0, QByteArrayLiteral("not a picture at all")));
    EXPECT_EQ(book.image(book.sheet(0).backImage), red);
    EXPECT_FALSE(setSheetBackPicture(book, 3, red));
}

TEST(BackPicture, PictureFilesAreReadOrRefusedWithTheReason)
{
    QTemporaryDir dir;
    // The cases below call this as they are built, so every file exists before the loop reads it.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray png = sample::pngBytes(Qt::green);
    struct Case {
        QString path;
        QString problem;
    } cases[] = {
        {write(QStringLiteral("底图.png"), png), QString()},
        {write(QStringLiteral("假图.png"), "plain text, named like a picture"), QStringLiteral("文件“假图.png”不是可以识别的图片。")},
        {write(QStringLiteral("空.bmp"), QByteArray()), QStringLiteral("文件“空.bmp”不是可以识别的图片。")},
        {write(QStringLiteral("半张.png"), png.left(40)), QStringLiteral("文件“半张.png”不是可以识别的图片。")},
        {dir.filePath(QStringLiteral("没有.png")), QStringLiteral("无法打开文件“没有.png”。")},
    };
    for (const Case &c : cases) {
        // Starting from "stale" shows that a successful read sets the problem to empty rather than
        // leaving it untouched.
        QString problem = QStringLiteral("stale");
        const QByteArray bytes = readPictureFile(c.path, &problem);
        EXPECT_EQ(problem, c.problem) << qPrintable(c.path);
        EXPECT_EQ(bytes.isEmpty(), !c.problem.isEmpty()) << qPrintable(c.path);
    }

    // More pixels than the image reader may decode: refused from the header as too large.
    const int limit = QImageReader::allocationLimit();
    // The reader's limit is set in megabytes. The test expects 1 MB to allow 1048576 / 4 = 262144
    // pixels. 600×600 = 360000 is over and refused from the header. 512×512 = 262144 is exactly at
    // the limit and accepted.
    QImageReader::setAllocationLimit(1);   // 1 MB: 262144 pixels
    EXPECT_EQ(maxPicturePixels(), 262144);
    QImage big(600, 600, QImage::Format_ARGB32);
    big.fill(Qt::red);
    const QString bigPath = dir.filePath(QStringLiteral("大图.png"));
    ASSERT_TRUE(big.save(bigPath));
    QString problem;
    EXPECT_TRUE(readPictureFile(bigPath, &problem).isEmpty());
    EXPECT_EQ(problem, QStringLiteral("图片文件“大图.png”太大（600×600像素），不能超过26万像素。"));
    QImage fits(512, 512, QImage::Format_ARGB32);
    fits.fill(Qt::red);
    ASSERT_TRUE(fits.save(bigPath));
    EXPECT_FALSE(readPictureFile(bigPath, &problem).isEmpty());
    EXPECT_EQ(problem, QString());
    QImageReader::setAllocationLimit(limit);
}

// --- lines

TEST(DrawLines, ChosenLinesOfEachSelectedRectangleInStyleAndColour)
{
    // Selection columns 2..4, rows 3..5. Each case: the cells' sides expected set (code) after
    // the choice; every other side of the block and around it stays unset.
    struct Side {
        // A side expected to be set: the cell, which of its sides, and the code GetCellBorder
        // should return for it. Any side not listed must read 0.
        int col, row, side, code;
    };
    struct Case {
        const char *what;
        int parts;
        int code;
        QVector<Side> set;
    } cases[] = {
        {"top and left", LinePartTop | LinePartLeft, LineThick,
         {{2, 3, SideTop, 4}, {3, 3, SideTop, 4}, {4, 3, SideTop, 4}, {2, 3, SideLeft, 4}, {2, 4, SideLeft, 4}, {2, 5, SideLeft, 4}}},
        {"inner lines only", LinePartInner, LineDash,
         {{2, 3, SideBottom, 5}, {3, 3, SideBottom, 5}, {4, 3, SideBottom, 5},
          {2, 4, SideBottom, 5}, {3, 4, SideBottom, 5}, {4, 4, SideBottom, 5},
          {2, 3, SideRight, 5}, {2, 4, SideRight, 5}, {2, 5, SideRight, 5},
          {3, 3, SideRight, 5}, {3, 4, SideRight, 5}, {3, 5, SideRight, 5}}},
        {"one diagonal in every cell", LinePartDiagUp, LineThin,
         {{2, 3, SideDiagUp, 2}, {3, 3, SideDiagUp, 2}, {4, 3, SideDiagUp, 2}, {2, 4, SideDiagUp, 2}, {3, 4, SideDiagUp, 2},
          {4, 4, SideDiagUp, 2}, {2, 5, SideDiagUp, 2}, {3, 5, SideDiagUp, 2}, {4, 5, SideDiagUp, 2}}},
        {"无线 is drawn as an explicit no-line", LinePartBottom, LineNone,
         {{2, 5, SideBottom, 1}, {3, 5, SideBottom, 1}, {4, 5, SideBottom, 1}}},
    };
    for (const Case &c : cases) {
        TCell cell;
        cell.SelectRange(2, 3, 4, 5);
        ASSERT_TRUE(applyLineChoice(&cell, {false, c.parts, c.code, QColor(Qt::red)})) << c.what;
        const int red = cell.FindColorIndex(Qt::red, 0);
        // The scan covers one cell beyond the block on every side, so a line drawn outside the
        // selection would show.
        for (int col = 1; col <= 5; ++col) {
            for (int row = 2; row <= 6; ++row) {
                for (int side = 0; side < BorderSideCount; ++side) {
                    int want = 0;
                    for (const Side &s : c.set)
                        want = s.col == col && s.row == row && s.side == side ? s.code : want;
                    EXPECT_EQ(cell.GetCellBorder(col, row, 0, side), want) << c.what << " " << col << "," << row << " side " << side;
                    if (want) {
                        // Colours are stored as a palette index, so the expected index is looked
                        // up with FindColorIndex.
                        EXPECT_EQ(cell.workbook()->cell(col, row, 0).format.borderColor[side], red) << c.what;
                    }
                }
            }
        }
        cell.Undo();   // one step
        EXPECT_EQ(cell.GetCellBorder(2, 3, 0, SideTop) + cell.GetCellBorder(2, 3, 0, SideBottom)
                      + cell.GetCellBorder(2, 3, 0, SideDiagUp), 0) << c.what;
    }
}

// Erasing removes both cells' records of a line. The left of B2 goes together with the right of
// A2, and the bottom of C3 together with the top of C4. Every range of a multiple selection is
// erased, including the single cell E5.
TEST(DrawLines, ErasingTakesTheSharedSideOfTheNeighbourAndEveryRange)
{
    TCell cell;
    cell.SelectRange(1, 1, 6, 6);
    ASSERT_TRUE(applyLineChoice(&cell, {false, LinePartGrid, LineThin, QColor()}));
    cell.SelectRange(2, 2, 3, 3);
    cell.AddSelectRange(5, 5, 5, 5);
    ASSERT_TRUE(applyLineChoice(&cell, {true, LinePartOuter, 0, QColor()}));
    // the block's frame is gone from both cells that show it
    EXPECT_EQ(cell.GetCellBorder(2, 2, 0, SideLeft), 0);
    EXPECT_EQ(cell.GetCellBorder(1, 2, 0, SideRight), 0);
    EXPECT_EQ(cell.GetCellBorder(3, 3, 0, SideBottom), 0);
    EXPECT_EQ(cell.GetCellBorder(3, 4, 0, SideTop), 0);
    EXPECT_EQ(cell.GetCellBorder(5, 5, 0, SideTop), 0);
    EXPECT_EQ(cell.GetCellBorder(5, 4, 0, SideBottom), 0);
    // inner lines of the block and lines elsewhere stay
    EXPECT_EQ(cell.GetCellBorder(2, 2, 0, SideRight), LineThin);
    EXPECT_EQ(cell.GetCellBorder(2, 2, 0, SideBottom), LineThin);
    EXPECT_EQ(cell.GetCellBorder(1, 2, 0, SideLeft), LineThin);
    EXPECT_EQ(cell.GetCellBorder(6, 6, 0, SideBottom), LineThin);

    // Choosing no parts at all is refused.
    EXPECT_FALSE(applyLineChoice(&cell, {false, 0, LineThin, QColor()}));   // nothing chosen
}

// A locked cell inside the selection on a protected sheet makes the dialog return 0 before it
// opens. editRefused is emitted once, and applying lines directly is refused too.
TEST(DrawLines, ALockedCellOfAProtectedSheetRefusesTheDialogBeforeItOpens)
{
    Messages::beginScript();
    TCell cell;
    cell.SetCellInputMode(3, 3, 0, InputLocked);
    cell.LockSheet(0, QString());
    cell.SelectRange(2, 2, 4, 4);
    QSignalSpy refused(&cell, &TCell::editRefused);
    EXPECT_EQ(cell.DrawLineDialog(), 0);   // no handler: opening it would fail the run
    EXPECT_EQ(refused.count(), 1);
    EXPECT_FALSE(applyLineChoice(&cell, {false, LinePartGrid, LineThin, QColor()}));
    EXPECT_EQ(cell.GetCellBorder(2, 2, 0, SideTop), 0);
    Messages::endScript();
}

// --- the dialogs

namespace {

class SheetDialogTest : public ::testing::Test
{
protected:
    // Scripting starts after the sheets are built and ends in TearDown. Every dialog a test opens
    // is answered by the handler registered for its name.
    void SetUp() override
    {
        threeSheets(cell);
        Messages::beginScript();
    }
    void TearDown() override { Messages::endScript(); }
    TCell cell;
};

// The handlers capture nothing, so the paths they need are passed through these file-scope
// strings, set before the dialog opens.
QString g_picture;   // what the back-picture file dialog chooses
QString g_png;       // a picture file the handler takes directly

} // namespace

TEST_F(SheetDialogTest, DrawLineDialogDrawsTheChosenStyleAndCancelLeavesTheSheet)
{
    // The dialog opens on 细线 with the whole grid chosen. The handler switches to 粗线 and the outer
    // frame. chooseColor opens the nested colour dialog, which the second handler answers with
    // blue.
    Messages::setDialogHandler(QStringLiteral("DrawLineDialog"), [](QWidget *w) {
        auto *d = static_cast<DrawLineDialog *>(w);
        EXPECT_EQ(d->lineStyle->currentText(), QStringLiteral("细线"));
        EXPECT_EQ(d->parts(), int(LinePartGrid));
        d->lineStyle->setCurrentText(QStringLiteral("粗线"));
        d->setParts(LinePartOuter);
        d->chooseColor();
        return int(QDialog::Accepted);
    });
    Messages::setDialogHandler(QStringLiteral("DrawLineColorDialog"), [](QWidget *w) {
        static_cast<QColorDialog *>(w)->setCurrentColor(Qt::blue);
        return int(QDialog::Accepted);
    });
    cell.SelectRange(2, 2, 3, 3);
    EXPECT_EQ(cell.DrawLineDialog(), 1);
    EXPECT_EQ(cell.GetCellBorder(2, 2, 0, SideTop), LineThick);
    EXPECT_EQ(cell.GetCellBorder(3, 3, 0, SideRight), LineThick);
    // Only the frame is drawn, so the line between B2 and C2 inside the block stays unset.
    EXPECT_EQ(cell.GetCellBorder(2, 2, 0, SideRight), 0);
    EXPECT_EQ(cell.workbook()->cell(2, 2, 0).format.borderColor[SideTop], cell.FindColorIndex(Qt::blue, 0));

    // Cancelling returns 0 and leaves the lines in place, even with 抹线 checked.
    Messages::setDialogHandler(QStringLiteral("DrawLineDialog"), [](QWidget *w) {
        static_cast<DrawLineDialog *>(w)->erase->setChecked(true);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(cell.DrawLineDialog(), 0);
    EXPECT_EQ(cell.GetCellBorder(2, 2, 0, SideTop), LineThick);
}

TEST_F(SheetDialogTest, SortFormatSheetsMovesTheShownSheetAndKeepsItShown)
{
    cell.SetCurSheet(1);   // Beta
    Messages::setDialogHandler(QStringLiteral("SortFormatSheetDialog"), [](QWidget *w) {
        auto *d = static_cast<SortFormatSheetDialog *>(w);
        // The shown sheet, Beta, is selected. Two moves down leave it last, the second changing
        // nothing. Alpha is then moved to index 1, which gives Gamma, Alpha, Beta.
        EXPECT_EQ(d->list->currentRow(), 1);   // the shown sheet is selected
        d->moveSelected(1);
        d->moveSelected(1);                    // already last: stays
        EXPECT_EQ(d->list->currentRow(), 2);
        d->list->setCurrentRow(0);
        d->moveSelectedTo(1);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(cell.SortFormatSheetDialog(), 1);
    EXPECT_EQ(labelsOf(cell), (QStringList{"Gamma", "Alpha", "Beta"}));
    // The shown sheet follows Beta to index 2. Alpha's formula, now on index 1, still reads 20.
    EXPECT_EQ(cell.GetCurSheet(), 2);
    EXPECT_EQ(cell.GetCellText(2, 1, 1), QStringLiteral("20"));
    cell.Undo();
    EXPECT_EQ(labelsOf(cell), (QStringList{"Alpha", "Beta", "Gamma"}));

    // confirming the order as it was, or cancelling a new one, writes nothing
    Messages::setDialogHandler(QStringLiteral("SortFormatSheetDialog"), [](QWidget *) { return int(QDialog::Accepted); });
    EXPECT_EQ(cell.SortFormatSheetDialog(), 0);
    Messages::setDialogHandler(QStringLiteral("SortFormatSheetDialog"), [](QWidget *w) {
        static_cast<SortFormatSheetDialog *>(w)->moveSelectedTo(0);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(cell.SortFormatSheetDialog(), 0);
    EXPECT_EQ(labelsOf(cell), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(cell.CanUndo(), 0);
}

TEST_F(SheetDialogTest, SheetManageChecksEachChangeAndWritesThemAllAtOnce)
{
    cell.SetCurSheet(2);   // Gamma
    // 重命名 checks each label at once: a refused label only adds a message, and 伽马 is taken.
    // Deleting Alpha leaves Beta, 伽马, and append adds Sheet1, shown with （新）. The sheet inserted
    // at the front then moves to index 1. 确定 gives it the typed label 附表.
    Messages::setDialogHandler(QStringLiteral("SheetManageDialog"), [](QWidget *w) {
        auto *d = static_cast<SheetManageDialog *>(w);
        EXPECT_EQ(d->labelEdit->text(), QStringLiteral("Gamma"));
        d->labelEdit->setText(QStringLiteral("alpha"));      // a duplicate, letter case aside
        d->renameSelected();
        d->labelEdit->setText(QString());
        d->renameSelected();
        d->labelEdit->setText(QStringLiteral("伽马"));
        d->renameSelected();
        d->list->setCurrentRow(0);
        d->deleteSelected();                                  // Alpha
        d->append();
        EXPECT_EQ(d->list->item(2)->text(), QStringLiteral("Sheet1（新）"));
        d->list->setCurrentRow(0);
        d->insertBeforeSelected();
        d->moveSelected(1);
        // typed but not taken with 重命名: taken by 确定
        d->labelEdit->setText(QStringLiteral("附表"));
        d->accept();
        return d->result();
    });
    EXPECT_EQ(cell.SheetManageDialog(), 1);
    EXPECT_EQ(Messages::recordTexts(), (QStringList{QStringLiteral("已有名为“alpha”的表页，请输入其他页签。"),
                                           QStringLiteral("页签不可以为空，请输入。")}));
    EXPECT_EQ(labelsOf(cell), (QStringList{"Beta", "附表", "伽马", "Sheet1"}));
    // The shown sheet, Gamma, keeps being shown under its new label at index 2, with its own A1.
    EXPECT_EQ(cell.GetCurSheet(), 2);                         // Gamma, now 伽马, still shown
    EXPECT_EQ(cell.GetCellText(1, 1, 2), QStringLiteral("3"));
    // One Undo restores all the changes made in the dialog.
    cell.Undo();
    EXPECT_EQ(labelsOf(cell), (QStringList{"Alpha", "Beta", "Gamma"}));

    // The last sheet is never deleted; a refused label keeps the dialog open.
    Messages::clearRecords();
    Messages::setDialogHandler(QStringLiteral("SheetManageDialog"), [](QWidget *w) {
        auto *d = static_cast<SheetManageDialog *>(w);
        // Two deletes pass and the third is refused, leaving one sheet in the plan. Accepting with
        // an empty label is refused and the result stays Rejected. The dialog returns 0 and the
        // workbook keeps its three sheets.
        for (int i = 0; i < 3; ++i)
            d->deleteSelected();
        EXPECT_EQ(d->plan.count(), 1);
        d->labelEdit->setText(QString());
        d->accept();
        EXPECT_EQ(d->result(), int(QDialog::Rejected));
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(cell.SheetManageDialog(), 0);
    EXPECT_EQ(Messages::recordTexts(), (QStringList{lastSheetRefusal(), QStringLiteral("页签不可以为空，请输入。")}));
    EXPECT_EQ(cell.GetSheetCount(), 3);
}

TEST_F(SheetDialogTest, BackPictureRefusesAFileThatIsNoPictureAndClears)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("说明.png")), png = dir.filePath(QStringLiteral("底图.png"));
    {
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("no picture");
        QFile p(png);
        p.open(QIODevice::WriteOnly);
        p.write(sample::pngBytes(Qt::yellow));
    }
    // browse() opens the file dialog, whose handler picks g_picture, the text file. That file is
    // refused with a message and nothing is taken. The missing path gives the second message, and
    // the yellow PNG is then accepted.
    Messages::setDialogHandler(QStringLiteral("BackPictureFileDialog"), [](QWidget *w) {
        static_cast<QFileDialog *>(w)->selectFile(g_picture);
        return int(QDialog::Accepted);
    });
    Messages::setDialogHandler(QStringLiteral("BackPictureDialog"), [](QWidget *w) {
        auto *d = static_cast<BackPictureDialog *>(w);
        EXPECT_FALSE(d->clearButton->isEnabled());
        d->browse();                                  // the text file: refused, nothing taken
        EXPECT_TRUE(d->picture.isEmpty());
        EXPECT_FALSE(d->choosePictureFile(QStringLiteral("/nonexistent/pic.png")));
        EXPECT_TRUE(d->choosePictureFile(g_png));
        EXPECT_TRUE(d->clearButton->isEnabled());
        return int(QDialog::Accepted);
    });
    g_picture = text;
    g_png = png;
    cell.SetCurSheet(1);
    EXPECT_EQ(cell.BackPictureDialog(), 1);
    EXPECT_EQ(Messages::recordTexts(), (QStringList{QStringLiteral("文件“说明.png”不是可以识别的图片。"),
                                           QStringLiteral("无法打开文件“pic.png”。")}));
    const Workbook &book = *cell.workbook();
    // Only the sheet shown, sheet 1, receives the picture.
    EXPECT_EQ(book.image(book.sheet(1).backImage), sample::pngBytes(Qt::yellow));
    EXPECT_EQ(book.sheet(0).backImage, -1);

    Messages::setDialogHandler(QStringLiteral("BackPictureDialog"), [](QWidget *w) {
        auto *d = static_cast<BackPictureDialog *>(w);
        EXPECT_FALSE(d->picture.isEmpty());           // opens on the sheet's picture
        d->clearPicture();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(cell.BackPictureDialog(), 1);
    EXPECT_EQ(book.sheet(1).backImage, -1);
    // unchanged: nothing written
    Messages::setDialogHandler(QStringLiteral("BackPictureDialog"), [](QWidget *) { return int(QDialog::Accepted); });
    // Accepting without a change returns 0 and writes nothing. The Undo that follows therefore
    // undoes the clear and brings the yellow picture back.
    EXPECT_EQ(cell.BackPictureDialog(), 0);
    cell.Undo();
    EXPECT_EQ(book.image(book.sheet(1).backImage), sample::pngBytes(Qt::yellow));
}

// Pictures of the four dialogs as they open, and of a sheet with lines and a background
// picture: QUARROW_SHOT_DIR=/some/dir runs it.
TEST_F(SheetDialogTest, Screenshots)
{
    // The handlers capture nothing, so the folder and the shooting function are kept in statics
    // they can reach.
    static QString shotDir;
    shotDir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (shotDir.isEmpty())
        GTEST_SKIP() << "set QUARROW_SHOT_DIR to write screenshots";
    auto shoot = [](QWidget *w) {
        w->adjustSize();
        w->show();
        QApplication::processEvents();
        // Each dialog is saved under its object name and then rejected, so opening it changes
        // nothing.
        EXPECT_TRUE(w->grab().save(QDir(shotDir).filePath(w->objectName() + QStringLiteral(".png"))));
        return int(QDialog::Rejected);
    };
    static std::function<int(QWidget *)> run;
    run = shoot;
    for (const char *name : {"DrawLineDialog", "SortFormatSheetDialog", "SheetManageDialog", "BackPictureDialog"})
        Messages::setDialogHandler(QString::fromLatin1(name), [](QWidget *w) { return run(w); });
    cell.resize(700, 420);
    cell.SelectRange(2, 2, 5, 8);
    cell.DrawLineDialog();
    cell.SortFormatSheetDialog();
    cell.SheetManageDialog();
    // A picture is set before its dialog opens, so the shot shows one.
    setSheetBackPicture(*cell.workbook(), 0, sample::pngBytes(QColor(0xc8, 0xe6, 0xff)));
    cell.BackPictureDialog();

    // The three line choices apply to the selection B2:E8 from above. They draw a dark blue frame,
    // dotted inner lines and red diagonals, and text is added over the background before the sheet
    // is grabbed.
    applyLineChoice(&cell, {false, LinePartOuter, LineThick, QColor(Qt::darkBlue)});
    applyLineChoice(&cell, {false, LinePartInner, LineDot, QColor()});
    applyLineChoice(&cell, {false, LinePartDiagDown, LineThin, QColor(Qt::red)});
    cell.SetCellText(3, 4, 0, QStringLiteral("背景之上的文字"));
    cell.show();
    QApplication::processEvents();
    EXPECT_TRUE(cell.grab().save(QDir(shotDir).filePath(QStringLiteral("sheet_lines_background.png"))));
}
