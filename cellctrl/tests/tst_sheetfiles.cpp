// Sheets and workbook files as the designer's sheet and file commands use them: sizes in both
// units, the sheet dialogs' insert-and-copy algorithms, sheets read from workbook files, whole
// and one-sheet files on disk, and the view's per-sheet bars.
#include "CellView.h"
#include "MessageService.h"
#include "SheetUnits.h"
#include "TCell.h"
#include "WorkbookIO.h"
#include "support/SamplePictures.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

QByteArray pngBytes(QColor color)
{
    return sample::pngBytes(color, 6);
}

QString g_chosenFile;

// Dialog handler for the message script: it treats the widget as a QFileDialog, selects
// g_chosenFile and reports Accepted, as though the user had picked that file and pressed OK.
int chooseFile(QWidget *dialog)
{
    static_cast<QFileDialog *>(dialog)->selectFile(g_chosenFile);
    return QDialog::Accepted;
}

// Each test runs inside a message script begun in SetUp and ended in TearDown, so messages are
// recorded and answers come from pushAnswer instead of a user; the temporary folder holds every
// file a test writes and goes away with the fixture.
class SheetFiles : public ::testing::Test
{
protected:
    void SetUp() override { Messages::beginScript(); }
    void TearDown() override { Messages::endScript(); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// A workbook file with two sheets: "封面" (bold 黑体 title on a red background, a seal picture,
// a name, a formula reading the other sheet) and "数据".
QString writeSourceFile(const QString &file)
{
    TCell src;
    // Palette entries no cell uses are added first, so the font and colour the cells do use sit at
    // later indexes; a reader that carried indexes over instead of values would show the wrong
    // look.
    src.FindFontIndex(QStringLiteral("楷体"), 1);
    src.FindColorIndex(Qt::yellow, 1);
    const int hei = src.FindFontIndex(QStringLiteral("黑体"), 1);
    const int red = src.FindColorIndex(QColor(255, 0, 0), 1);
    src.SetSheetLabel(0, QStringLiteral("封面"));
    src.InsertSheet(1, 1);
    src.SetSheetLabel(1, QStringLiteral("数据"));
    src.SetCellText(1, 1, 0, QStringLiteral("竣工验收"));
    src.SetCellFont(1, 1, 0, hei);
    src.SetCellBackColor(1, 1, 0, red);
    // MergeCells takes no sheet argument and acts on the current sheet, so sheet 0 is made current
    // first.
    src.SetCurSheet(0);
    src.MergeCells(1, 1, 3, 1);
    src.SetCellText(2, 2, 1, QStringLiteral("40"));
    // The formula on sheet 0 reads B2 of 数据, the 40 set on the line above, so it must evaluate to
    // 42 wherever the two sheets end up together.
    src.SetFormula(2, 3, 0, QStringLiteral("数据!B2+2"));
    // The name points at column 2, row 4 of sheet 0; after an insertion it has to follow that
    // sheet to its new index.
    src.DefineName(QStringLiteral("工程名称"), 2, 4, 0);
    src.AddFloatImage(2, 2, 0, QStringLiteral("ZAD_0001_公章"), src.AddImageFromBuffer(pngBytes(Qt::blue)));
    // Arguments are unit, size, column, sheet: column 1 of sheet 0 becomes 130 pixels wide.
    src.SetColWidth(UnitPixel, 130, 1, 0);
    // Format 0 is the workbook format; the success value is 1, and LastError is printed when the
    // save fails.
    EXPECT_EQ(src.SaveFile(file, 0), 1) << src.LastError().toStdString();
    return file;
}

} // namespace

TEST(SheetSizes, RowsAndColumnsInPixelsOrMillimetres)
{
    TCell c;
    // ok is the result of both resizes; pixels is the size read back in pixels, back the size read
    // back in the unit the case used. For example, 10 millimetres stores as 38 pixels yet still
    // reads back as 10.
    struct Case { const char *what; int unit; int size; bool ok; int pixels; int back; };
    const Case cases[] = {
        {"pixels", UnitPixel, 20, true, 20, 20},
        {"ten millimetres", UnitMillimetre, 10, true, 38, 10},
        {"zero hides nothing but is a size", UnitPixel, 0, true, 0, 0},
        {"unknown unit", 2, 20, false, -1, -1},
        {"negative", UnitMillimetre, -1, false, -1, -1},
        {"more than a line may measure", UnitMillimetre, 5000, false, -1, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // before is taken on every pass, so a refused case is compared with whatever the previous
        // case left behind.
        const int before = c.GetRowHeight(UnitPixel, 3, 0);
        EXPECT_EQ(c.ResizeRow(k.unit, k.size, 3, 0), k.ok);
        EXPECT_EQ(c.ResizeCol(k.unit, k.size, 2, 0), k.ok);
        if (k.ok) {
            EXPECT_EQ(c.GetRowHeight(UnitPixel, 3, 0), k.pixels);
            EXPECT_EQ(c.GetColWidth(UnitPixel, 2, 0), k.pixels);
            EXPECT_EQ(c.GetRowHeight(k.unit, 3, 0), k.back);
        } else {
            EXPECT_EQ(c.GetRowHeight(UnitPixel, 3, 0), before);
        }
    }
    // The default row (20 pixels) reads as 5 millimetres; a bad unit reads as -1.
    EXPECT_EQ(c.GetRowHeight(UnitMillimetre, 4, 0), 5);
    EXPECT_EQ(c.GetRowHeight(7, 4, 0), -1);
}

// The insert-sheets dialog with "以当前页为模板": InsertSheet(cur, n), then CopySheet(current
// + i, cur + n); the append dialog: InsertSheet(GetSheetCount, n), then CopySheet(current + i, cur).
TEST(SheetCopies, TemplateCopiesByTheDialogsAlgorithms)
{
    TCell c;
    c.InsertSheet(1, 2);                     // Sheet1 Sheet2 Sheet3
    c.SetCellText(2, 2, 1, QStringLiteral("模板页"));
    c.SetCurSheet(1);
    c.MergeCells(2, 2, 3, 2);
    c.SetRowHeight(UnitPixel, 44, 2, 1);

    // cur is 1 here, so InsertSheet(1, 2) puts two blank sheets at 1 and 2 and pushes the template
    // to 3, which is cur + n; each CopySheet names the destination first and the source second.
    const int cur = c.GetCurSheet(), n = 2;
    ASSERT_TRUE(c.InsertSheet(cur, n));
    EXPECT_EQ(c.GetCurSheet(), cur) << "the first new sheet is current";
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(c.CopySheet(c.GetCurSheet() + i, cur + n));
    ASSERT_EQ(c.GetSheetCount(), 5);
    QStringList labels;
    for (int s = 0; s < 5; ++s)
        labels << c.GetSheetLabel(s);
    // removeDuplicates returns how many entries it dropped, so 0 means no copy took the template's
    // label.
    EXPECT_EQ(labels.removeDuplicates(), 0) << labels.join(u' ').toStdString();
    // Sheets 1 and 2 are the copies and 3 is the template itself; all three must match.
    for (int s : {1, 2, 3}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(c.GetCellText(2, 2, s), QStringLiteral("模板页"));
        EXPECT_EQ(c.GetRowHeight(UnitPixel, 2, s), 44);
        EXPECT_EQ(c.workbook()->sheet(s).merges, QVector<CellRange>({CellRange(2, 2, 3, 2)}));
    }

    // Appending: the new sheets come last and copy the sheet that was current.
    c.SetCurSheet(3);
    // from is 3; inserting at GetSheetCount (5) appends sheet 5, which becomes current and
    // receives the copy.
    const int from = c.GetCurSheet();
    ASSERT_TRUE(c.InsertSheet(c.GetSheetCount(), 1));
    EXPECT_EQ(c.GetCurSheet(), 5);
    ASSERT_TRUE(c.CopySheet(c.GetCurSheet(), from));
    EXPECT_EQ(c.GetCellText(2, 2, 5), QStringLiteral("模板页"));

    // One copy is one undo step: the sheet is blank again, its label kept.
    const QString label = c.GetSheetLabel(5);
    // Only the CopySheet is undone; the appended sheet stays, blank, under its own label.
    c.Undo();
    EXPECT_TRUE(c.GetCellText(2, 2, 5).isEmpty());
    EXPECT_EQ(c.GetSheetLabel(5), label);
    // Either index beyond the six sheets makes CopySheet fail.
    EXPECT_FALSE(c.CopySheet(9, 0));
    EXPECT_FALSE(c.CopySheet(0, 9));
}

TEST_F(SheetFiles, SheetsFromAFileKeepTheirLookAndTakeFreeLabels)
{
    const QString file = writeSourceFile(path(QStringLiteral("来源.cll")));
    TCell c;
    // The target's font palette starts with 仿宋, so the file's 黑体 cannot keep its index and has to
    // be matched by name.
    c.FindFontIndex(QStringLiteral("仿宋"), 1);          // other palettes than the file's
    // 封面 is already taken here, so the file's sheet of that name is expected as 封面(2).
    c.SetSheetLabel(0, QStringLiteral("封面"));
    c.InsertSheet(1, 1);
    c.SetCellText(1, 1, 1, QStringLiteral("原有"));
    // Clearing the flag lets the check further down show that the insertion itself marks the
    // workbook modified.
    c.SetModified(0);

    // Five sheets are asked for, but the return is the two the file holds; they land at index 1,
    // pushing the old sheet 1 to index 3.
    ASSERT_EQ(c.InsertSheetsFromFile(file, 0, 5, 1), 2) << "as many as the file has";
    EXPECT_TRUE(Messages::recordTexts().isEmpty()) << Messages::recordTexts().join(u'\n').toStdString();
    ASSERT_EQ(c.GetSheetCount(), 4);
    EXPECT_EQ(c.GetCurSheet(), 1) << "the first inserted sheet is current";
    EXPECT_EQ(c.GetSheetLabel(1), QStringLiteral("封面(2)"));
    EXPECT_EQ(c.GetSheetLabel(2), QStringLiteral("数据"));
    EXPECT_EQ(c.GetCellText(1, 1, 3), QStringLiteral("原有"));
    // The look is compared by value, font name and colour, not by palette index.
    EXPECT_EQ(c.GetFontName(c.GetCellFont(1, 1, 1)), QStringLiteral("黑体"));
    EXPECT_EQ(c.GetColor(c.GetCellBackColor(1, 1, 1)), QColor(255, 0, 0));
    EXPECT_EQ(c.GetColWidth(UnitPixel, 1, 1), 130);
    EXPECT_EQ(c.workbook()->sheet(1).merges.size(), 1);
    EXPECT_EQ(c.GetFloatImageCount(1), 1);
    EXPECT_EQ(QImage::fromData(c.workbook()->image(c.workbook()->sheet(1).floatImages[0].image)).pixelColor(0, 0),
              QColor(Qt::blue));
    int col, row, sheet;
    ASSERT_TRUE(c.GetNameCell(QStringLiteral("工程名称"), col, row, sheet));
    EXPECT_EQ(sheet, 1);
    EXPECT_EQ(c.GetFormula(2, 3, 1), QStringLiteral("数据!B2+2"));
    // The inserted formula still resolves 数据 to the inserted sheet: 40 + 2 gives 42.
    EXPECT_EQ(c.GetCellText(2, 3, 1), QStringLiteral("42"));
    EXPECT_EQ(c.IsModified(), 1);

    // The whole insertion is one undo step.
    c.Undo();
    EXPECT_EQ(c.GetSheetCount(), 2);
    EXPECT_EQ(c.FindName(QStringLiteral("工程名称")), -1);

    // Appending puts them last; the same label now gets the next number.
    ASSERT_EQ(c.AppendSheetsFromFile(file, 1, 1), 1);
    EXPECT_EQ(c.GetSheetLabel(2), QStringLiteral("数据"));
    EXPECT_EQ(c.GetCurSheet(), 2);
}

TEST_F(SheetFiles, AFileThatIsNoWorkbookIsRefusedWithAMessage)
{
    QFile text(path(QStringLiteral("说明.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a workbook\n");
    text.close();
    QFile damaged(path(QStringLiteral("坏.cll")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file begins with the workbook's magic header, so it passes the format check and is
    // refused as damaged instead of as not a workbook.
    damaged.write(QByteArray(WorkbookMagic, WorkbookMagicSize) + QByteArray("\x00\x02\xff\xff", 4));
    damaged.close();
    struct Case { QString file; QString says; };
    const Case cases[] = {
        {path(QStringLiteral("说明.txt")), QStringLiteral("不是表格文件")},
        {path(QStringLiteral("坏.cll")), QStringLiteral("已损坏")},
        {path(QStringLiteral("没有.cll")), QStringLiteral("不存在")},
    };
    // Each case uses a fresh control; both calls must fail, leave one sheet and an unmodified
    // workbook, and record one message each, the first naming the cause.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file.toStdString());
        TCell c;
        Messages::clearRecords();
        EXPECT_EQ(c.InsertSheetsFromFile(k.file, 0, 1, 0), 0);
        EXPECT_EQ(c.AppendSheetsFromFile(k.file, 0, 1), 0);
        EXPECT_EQ(c.GetSheetCount(), 1);
        EXPECT_EQ(c.IsModified(), 0);
        ASSERT_EQ(Messages::recordTexts().size(), 2);
        EXPECT_TRUE(Messages::recordTexts().first().contains(k.says)) << Messages::recordTexts().first().toStdString();
    }
}

TEST_F(SheetFiles, WorkbookFilesOpenWholeOrNotAtAll)
{
    const QString file = writeSourceFile(path(QStringLiteral("甲.cll")));
    TCell c;
    c.SetCellText(1, 1, 0, QStringLiteral("原来的"));
    // A failed open returns 0, sets LastError and keeps the current contents untouched.
    EXPECT_EQ(c.OpenFile(path(QStringLiteral("没有.cll"))), 0);
    EXPECT_FALSE(c.LastError().isEmpty());
    EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("原来的"));
    // A successful open replaces the whole workbook and starts with no modification and no undo
    // history.
    ASSERT_EQ(c.OpenFile(file), 1);
    EXPECT_EQ(c.GetSheetCount(), 2);
    EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("竣工验收"));
    EXPECT_EQ(c.IsModified(), 0);
    EXPECT_EQ(c.CanUndo(), 0);

    // A write that fails says so and leaves nothing behind.
    EXPECT_EQ(c.SaveFile(path(QStringLiteral("没有的文件夹/乙.cll")), 0), 0);
    EXPECT_FALSE(c.LastError().isEmpty());
    // Format 3 is refused; only 0, the workbook format, is written.
    EXPECT_EQ(c.SaveFile(path(QStringLiteral("乙.cll")), 3), 0) << "only the workbook format";
}

TEST_F(SheetFiles, OneSheetSavedAsAskingBeforeReplacing)
{
    const QString file = writeSourceFile(path(QStringLiteral("源.cll")));
    TCell c;
    ASSERT_EQ(c.OpenFile(file), 1);
    const QString target = path(QStringLiteral("一页.cll"));
    g_chosenFile = target;
    // With an empty path SheetSaveAs opens the dialog registered under this name, and chooseFile
    // selects the target.
    Messages::setDialogHandler(QStringLiteral("CellSheetSaveAsDialog"), chooseFile);
    ASSERT_EQ(c.SheetSaveAs(0, QString()), 1);
    TCell one;
    ASSERT_EQ(one.OpenFile(target), 1);
    EXPECT_EQ(one.GetSheetCount(), 1);
    EXPECT_EQ(one.GetSheetLabel(0), QStringLiteral("封面"));
    // The one name lives on sheet 0, so it travels with that sheet into the one-sheet file.
    EXPECT_EQ(one.GetNameCount(), 1);

    // The file is there now: "No" keeps it as it is, "Yes" replaces it.
    Messages::clearRecords();
    // The queued answer replies to the question asked because the target exists; No makes
    // SheetSaveAs return 0 and leave the file as it was.
    Messages::pushAnswer(Messages::No);
    EXPECT_EQ(c.SheetSaveAs(1, QString()), 0);
    ASSERT_EQ(Messages::recordTexts().size(), 1);
    EXPECT_TRUE(Messages::recordTexts().first().contains(QStringLiteral("已经存在")));
    ASSERT_EQ(one.OpenFile(target), 1);
    EXPECT_EQ(one.GetSheetLabel(0), QStringLiteral("封面"));
    Messages::pushAnswer(Messages::Yes);
    EXPECT_EQ(c.SheetSaveAs(1, QString()), 1);
    ASSERT_EQ(one.OpenFile(target), 1);
    EXPECT_EQ(one.GetSheetLabel(0), QStringLiteral("数据"));
}

TEST(SheetView, SmallZoomsAndBarsAreKeptPerSheet)
{
    TCell c;
    c.InsertSheet(1, 1);
    EXPECT_TRUE(c.SetScale(1, 0.01));
    // 0.01 is accepted and 0.005 refused, so the lowest allowed scale lies between them.
    EXPECT_FALSE(c.SetScale(1, 0.005));
    EXPECT_TRUE(c.ShowSheetLabel(0, 1));
    EXPECT_TRUE(c.ShowHScroll(0, 1));
    EXPECT_TRUE(c.ShowSideLabel(0, 1));
    EXPECT_EQ(c.GetSheetLabelState(0), 1);
    EXPECT_EQ(c.GetSheetLabelState(1), 0);

    QByteArray bytes;
    ASSERT_GT(c.SaveToBuffer(bytes), 0);
    TCell back;
    // The per-sheet bar states survive the buffer round trip; sheet 1 keeps its defaults, with
    // only the vertical bar shown.
    ASSERT_TRUE(back.LoadFromBuffer(bytes));
    EXPECT_DOUBLE_EQ(back.GetScale(1), 0.01);
    EXPECT_EQ(back.GetSheetLabelState(1), 0);
    EXPECT_EQ(back.GetHScrollState(1), 0);
    EXPECT_EQ(back.GetVScrollState(1), 1);
    EXPECT_EQ(back.GetSideLabelState(1), 0);
    EXPECT_EQ(back.GetSideLabelState(0), 1);

    // The view shows what the current sheet asks for.
    back.resize(500, 300);
    back.show();
    CellView *view = back.view();
    EXPECT_TRUE(view->tabBar()->isVisibleTo(view));
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Switching the current sheet reapplies that sheet's tab bar and scroll bar settings to the
    // view.
    back.SetCurSheet(1);
    EXPECT_FALSE(view->tabBar()->isVisibleTo(view));
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    back.SetCurSheet(0);
    EXPECT_TRUE(view->tabBar()->isVisibleTo(view));
}

TEST(SheetView, GotoCellShowsTheSheetAndTheCell)
{
    TCell c;
    c.InsertSheet(1, 1);
    // Sheet 1 gets 200 rows so that row 150 exists and row 250 does not.
    c.SetRows(200, 1);
    c.resize(400, 300);
    c.show();
    ASSERT_TRUE(c.GotoCell(3, 150, 1));
    EXPECT_EQ(c.GetCurSheet(), 1);
    EXPECT_EQ(c.GetCurCol(), 3);
    EXPECT_EQ(c.GetCurRow(), 150);
    // A scroll value above zero shows the view scrolled down to bring row 150 into sight.
    EXPECT_GT(c.view()->verticalScrollBar()->value(), 0);
    // A row past the sheet's end or a sheet that does not exist makes GotoCell fail and leaves the
    // current cell where it was.
    EXPECT_FALSE(c.GotoCell(3, 250, 1));
    EXPECT_FALSE(c.GotoCell(1, 1, 5));
    EXPECT_EQ(c.GetCurRow(), 150);
}
