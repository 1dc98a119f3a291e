// The designer's small dialogs: what each does on 确定 and how each refuses an entry it cannot
// use (a message, the dialog stays open, nothing changes).
#include "CellDesigner.h"
#include "ColWidth.h"
#include "DelCols.h"
#include "DelRow.h"
#include "DelSheet.h"
#include "InsertColRow.h"
#include "MessageService.h"
#include "NumberEdit.h"
#include "ProtectSheet.h"
#include "RowHeight.h"
#include "SetSheetSize.h"
#include "SpecialPaste.h"
#include "TCell.h"
#include "UnProtectSheet.h"
#include "ViewToolbar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override { Messages::beginScript(); }
    void TearDown() override { Messages::endScript(); }

    // The dialog stayed open (no result) and said `text`, or closed with OK and said nothing.
    static void expectOutcome(QDialog &dialog, const QString &text)
    {
        if (text.isEmpty()) {
            EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
            EXPECT_TRUE(Messages::recordTexts().isEmpty()) << Messages::recordTexts().join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_EQ(dialog.result(), int(QDialog::Rejected)) << "stays open";
            EXPECT_EQ(Messages::recordTexts(), QStringList{text});
        }
    }
};

// Sheet labels in order, to see which sheets went.
QStringList labels(const TCell &cell)
{
    QStringList out;
    for (int i = 0; i < cell.GetSheetCount(); ++i)
        out << cell.GetSheetLabel(i);
    return out;
}

TEST_F(Dialogs, DeleteSheetsTakesTheRangeCountedFromOneOrSaysWhyNot)
{
    struct Case {
        QString from, to;
        QString message;
        QStringList left;
    };
    const QStringList all = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四")};
    // Sheets are numbered from 1 and the range is inclusive. Spaces around a number are allowed.
    // Each refusal leaves all four sheets, including removing every sheet and a range that starts
    // at 0 or ends past 4.
    const Case cases[] = {
        {QStringLiteral("2"), QStringLiteral("3"), {}, {QStringLiteral("一"), QStringLiteral("四")}},
        {QStringLiteral(" 4 "), QStringLiteral("4"), {}, {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}},
        {QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("第一个树不能大于第二个数。"), all},
        {QStringLiteral("x"), QStringLiteral("2"), QStringLiteral("开始表页不是合法的数值，请重新输入。"), all},
        {QStringLiteral("1"), QStringLiteral("2.5"), QStringLiteral("结束表页不是合法的数值，请重新输入。"), all},
        {QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("表格只有第 1 至第 4 页，请重新输入。"), all},
        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("表格只有第 1 至第 4 页，请重新输入。"), all},
        {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("不能删除全部表页，至少要保留一张表页。"), all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from + QLatin1Char('-') + c.to).toStdString());
        Messages::clearRecords();
        TCell cell;
        // One sheet plus three inserted gives four, labelled 一 to 四 so that each can be
        // identified.
        cell.InsertSheet(1, 3);
        for (int i = 0; i < 4; ++i)
            cell.SetSheetLabel(i, all[i]);
        TDelSheetfrm frm(&cell);
        frm.Edit1->setText(c.from);
        frm.Edit2->setText(c.to);
        frm.btnOK->click();
        expectOutcome(frm, c.message);
        EXPECT_EQ(labels(cell), c.left);
    }
}

TEST_F(Dialogs, DeleteRowsAndColumnsCheckTheirNumbersFirst)
{
    struct Case {
        bool columns;
        QString from, to;
        QString message;
        int removed;
    };
    // Numbers count from 1 and both ends are kept in the range: 3 to 5 removes three columns and 4
    // to 4 removes one. Columns may be given as a single number, but rows need the first number
    // strictly smaller.
    const Case cases[] = {
        {true, QStringLiteral("3"), QStringLiteral("5"), {}, 3},
        {true, QStringLiteral("4"), QStringLiteral("4"), {}, 1},
        {true, QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("第一个数必须要小于等于第二个数，请重新输入。"), 0},
        {true, QStringLiteral(""), QStringLiteral("3"), QStringLiteral("开始列不是合法的数值，请重新输入。"), 0},
        {true, QStringLiteral("3"), QStringLiteral("三"), QStringLiteral("结束列不是合法的数值，请重新输入。"), 0},
        {true, QStringLiteral("9"), QStringLiteral("12"), QStringLiteral("表页只有第 1 至第 10 列，请重新输入。"), 0},
        {false, QStringLiteral("2"), QStringLiteral("4"), {}, 3},
        {false, QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("第一个数必须要小于第二个数！"), 0},
        {false, QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("开始行不是合法的数值，请重新输入。"), 0},
        {false, QStringLiteral("25"), QStringLiteral("31"), QStringLiteral("表页只有第 1 至第 30 行，请重新输入。"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((QString::number(c.columns) + c.from + QLatin1Char('-') + c.to).toStdString());
        Messages::clearRecords();
        // GetCols and GetRows count the header line too, so a grid of 10 columns and 30 rows
        // reports 11 and 31.
        TCell cell;     // 10 columns, 30 rows
        ASSERT_EQ(cell.GetCols(0), 11);
        ASSERT_EQ(cell.GetRows(0), 31);
        cell.SetCellText(6, 6, 0, QStringLiteral("标记"));
        std::unique_ptr<QDialog> frm;
        if (c.columns) {
            auto *d = new TDelColsFrm(&cell);
            d->Edit1->setText(c.from);
            d->Edit2->setText(c.to);
            frm.reset(d);
            d->btnOK->click();
        } else {
            auto *d = new TDelRowFrm(&cell);
            d->edtFrom->setText(c.from);
            d->edtTo->setText(c.to);
            frm.reset(d);
            d->btnOK->click();
        }
        expectOutcome(*frm, c.message);
        EXPECT_EQ(c.columns ? cell.GetCols(0) : cell.GetRows(0), (c.columns ? 11 : 31) - c.removed);
        // The marker at F6 moves back by the number of lines removed before it. Deleting columns 3
        // to 5 moves it to column 3, and deleting column 4 moves it to column 5.
        const int moved = 6 - c.removed;
        EXPECT_EQ(c.columns ? cell.GetCellText(moved, 6, 0) : cell.GetCellText(6, moved, 0), QStringLiteral("标记"));
    }
}

TEST_F(Dialogs, SheetSizeCountsTheHeaderAndAsksBeforeCuttingContent)
{
    struct Case {
        QString rows, cols;
        QList<Messages::Button> answers;
        QString message;
        int sheetRows, sheetCols;     // as GetRows / GetCols count them afterwards
    };
    // Entered sizes exclude the header, so 10 x 5 reports 11 x 6. Shrinking to 3 rows would cut
    // off the text at C5, so the user is asked: No keeps 31 x 11, Yes gives 4 x 9. Invalid entries
    // are refused without asking.
    const Case cases[] = {
        {QStringLiteral("10"), QStringLiteral("5"), {}, {}, 11, 6},
        {QStringLiteral("40"), QStringLiteral("20"), {}, {}, 41, 21},
        {QStringLiteral("3"), QStringLiteral("8"), {Messages::No}, {}, 31, 11},      // C5 would go
        {QStringLiteral("3"), QStringLiteral("8"), {Messages::Yes}, {}, 4, 9},
        {QStringLiteral("0"), QStringLiteral("5"), {}, QStringLiteral("行数必须是1~65535之间的整数，请重新输入。"), 31, 11},
        {QStringLiteral("65536"), QStringLiteral("5"), {}, QStringLiteral("行数必须是1~65535之间的整数，请重新输入。"), 31, 11},
        {QStringLiteral("5"), QStringLiteral("257"), {}, QStringLiteral("列数必须是1~256之间的整数，请重新输入。"), 31, 11},
        {QStringLiteral("5"), QStringLiteral("五"), {}, QStringLiteral("列数必须是1~256之间的整数，请重新输入。"), 31, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.rows + QLatin1Char('x') + c.cols).toStdString());
        // Each case starts a new script holding its own queued answers, so records and answers
        // from the previous case don't carry over.
        Messages::beginScript(c.answers);
        TCell cell;
        cell.SetCellText(3, 5, 0, QStringLiteral("内容"));
        // The border on row 30, column 9 is cut by every accepted shrink here. Even so, no
        // question is asked for 10 x 5, because a format alone is not content.
        cell.SetCellBorder(9, 30, 0, 3, 2);        // a format alone is no content
        TSetSheetSizeFrm frm(&cell);
        frm.edtRows->setText(c.rows);
        frm.edtCols->setText(c.cols);
        frm.btnOK->click();
        EXPECT_EQ(cell.GetRows(0), c.sheetRows);
        EXPECT_EQ(cell.GetCols(0), c.sheetCols);
        const bool asked = !c.answers.isEmpty();
        // The dialog closes with OK only when the entry was valid and the user either wasn't asked
        // or answered Yes.
        EXPECT_EQ(frm.result() == QDialog::Accepted, c.message.isEmpty() && (!asked || c.answers.first() == Messages::Yes));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(Messages::recordTexts(), QStringList{c.message});
        }
        // A question and a refusal each leave one record, and a case never has both.
        EXPECT_EQ(Messages::records().size(), asked || !c.message.isEmpty() ? 1 : 0);
    }
    // The content test itself: what counts and what does not.
    TCell cell;
    EXPECT_FALSE(SheetHasContentBeyond(&cell, 0, 2, 2));
    // A background colour alone does not count as content, but a note does.
    cell.SetCellBackColor(5, 5, 0, cell.FindColorIndex(Qt::red, 1));
    EXPECT_FALSE(SheetHasContentBeyond(&cell, 0, 2, 2));
    cell.SetCellNote(5, 5, 0, QStringLiteral("变量格"));
    EXPECT_TRUE(SheetHasContentBeyond(&cell, 0, 2, 2));
    EXPECT_FALSE(SheetHasContentBeyond(&cell, 0, 6, 6));
    EXPECT_TRUE(SheetHasContentBeyond(&cell, 0, 6, 5));
}

TEST_F(Dialogs, InsertRowCountMustBeAWholeNumberAboveZero)
{
    struct Case {
        QString text;
        QString message;
        int count;
    };
    // The count is read as a whole number, with spaces allowed. Empty or non-numeric text, zero or
    // a negative number, and a value too large are each refused with their own message. Count()
    // stays 0 after any refusal.
    const Case cases[] = {
        {QStringLiteral("3"), {}, 3},
        {QStringLiteral(" 250 "), {}, 250},
        {QStringLiteral("abc"), QStringLiteral("输入的行数不是合法的数值，请重新输入。"), 0},
        {QStringLiteral(""), QStringLiteral("输入的行数不是合法的数值，请重新输入。"), 0},
        {QStringLiteral("0"), QStringLiteral("输入的行数必须大于 0，请重新输入。"), 0},
        {QStringLiteral("-2"), QStringLiteral("输入的行数必须大于 0，请重新输入。"), 0},
        {QStringLiteral("99999999"), QStringLiteral("输入的行数太大，请重新输入。"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Messages::clearRecords();
        TInsertColRowfrm frm;
        frm.Edit1->setText(c.text);
        frm.btnOK->click();
        expectOutcome(frm, c.message);
        EXPECT_EQ(frm.Count(), c.count);
    }
    // The text to type is held in a static instead of a capture, so the handler lambda needs no
    // captures.
    static QString typed;
    Messages::setDialogHandler(QStringLiteral("InsertColRowfrm"), [](QWidget *w) {
        auto *frm = static_cast<TInsertColRowfrm *>(w);
        frm->Edit1->setText(typed);
        frm->btnOK->click();
        return frm->result();
    });
    typed = QStringLiteral("4");
    // AskInsertRowCount gives the number confirmed with OK, and no value at all when the dialog is
    // cancelled.
    EXPECT_EQ(AskInsertRowCount(nullptr), std::optional<int>(4));
    Messages::setDialogHandler(QStringLiteral("InsertColRowfrm"), [](QWidget *w) {
        static_cast<TInsertColRowfrm *>(w)->btnCancel->click();
        return static_cast<QDialog *>(w)->result();
    });
    EXPECT_EQ(AskInsertRowCount(nullptr), std::nullopt);
}

TEST_F(Dialogs, RowHeightAndColumnWidthSizeEveryLineOfTheSelection)
{
    struct Case {
        bool rows;
        QString text;
        QString message;
        int applied;        // the size the lines have afterwards; -1: unchanged
    };
    // Zero is a valid size. A refused entry leaves every selected line at its earlier size.
    const Case cases[] = {
        {true, QStringLiteral("20"), {}, 20},
        {true, QStringLiteral("0"), {}, 0},
        {true, QStringLiteral("二十"), QStringLiteral("行高必须是不小于 0 的整数，请重新输入。"), -1},
        {true, QStringLiteral("-3"), QStringLiteral("行高必须是不小于 0 的整数，请重新输入。"), -1},
        {true, QStringLiteral("99999"), QStringLiteral("行高 99999 超出了允许的范围，请重新输入。"), -1},
        {false, QStringLiteral("120"), {}, 120},
        {false, QStringLiteral("宽"), QStringLiteral("列宽必须是不小于 0 的整数，请重新输入。"), -1},
        {false, QStringLiteral("99999"), QStringLiteral("列宽 99999 超出了允许的范围，请重新输入。"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((QString::number(c.rows) + c.text).toStdString());
        Messages::clearRecords();
        TCell cell;
        // Row 2 and column 2, the current cell's lines, get a distinct size in unit 1, so the
        // dialog's starting text can be checked against it.
        cell.SetRowHeight(1, 33, 2, 0);
        cell.SetColWidth(1, 90, 2, 0);
        cell.SelectRange(2, 2, 4, 4);      // the current cell is B2
        // Both dialogs share the TLineSizeFrm base, so one path checks the title, the unit box and
        // the Edit1 that each one sets up.
        std::unique_ptr<TLineSizeFrm> frm(c.rows ? static_cast<TLineSizeFrm *>(new TRowHeightfrm(&cell))
                                                 : static_cast<TLineSizeFrm *>(new TColWidthfrm(&cell)));
        EXPECT_EQ(frm->windowTitle(), c.rows ? QStringLiteral("行高") : QStringLiteral("列宽"));
        EXPECT_EQ(frm->ComboBox1->currentText(), QStringLiteral("象素"));
        EXPECT_EQ(frm->Unit(), 1);
        EXPECT_EQ(frm->Edit1->text(), c.rows ? QStringLiteral("33") : QStringLiteral("90")) << "the current line's size";
        frm->Edit1->setText(c.text);
        frm->btnOK->click();
        expectOutcome(*frm, c.message);
        for (int line = 2; line <= 4; ++line) {
            const int before = line == 2 ? (c.rows ? 33 : 90) : (c.rows ? cell.GetRowHeight(1, 1, 0) : cell.GetColWidth(1, 1, 0));
            const int now = c.rows ? cell.GetRowHeight(1, line, 0) : cell.GetColWidth(1, line, 0);
            EXPECT_EQ(now, c.applied >= 0 ? c.applied : before) << line;
        }
        EXPECT_EQ(c.rows ? cell.GetRowHeight(1, 5, 0) : cell.GetColWidth(1, 5, 0),
                  c.rows ? cell.GetRowHeight(1, 1, 0) : cell.GetColWidth(1, 1, 0));
    }
}

TEST_F(Dialogs, SizesInMillimetresAreTakenAsMillimetres)
{
    TCell cell;
    cell.SelectRange(1, 2, 2, 3);
    TRowHeightfrm rows(&cell);
    // Unit 0 is millimetres. The size is stored as entered in that unit, and the pixel size is
    // derived from it.
    rows.ComboBox1->setCurrentIndex(0);       // 毫米
    EXPECT_EQ(rows.Unit(), 0);
    rows.Edit1->setText(QStringLiteral("10"));
    rows.btnOK->click();
    TColWidthfrm cols(&cell);
    cols.ComboBox1->setCurrentIndex(0);
    cols.Edit1->setText(QStringLiteral("30"));
    cols.btnOK->click();
    for (int line = 2; line <= 3; ++line) {
        EXPECT_EQ(cell.GetRowHeight(0, line, 0), 10);
        // 10 mm / 25.4 mm per inch * 96 = 37.8, stored as 38 pixels.
        EXPECT_EQ(cell.GetRowHeight(1, line, 0), 38);        // 10 mm at 96 pixels an inch
    }
    EXPECT_EQ(cell.GetColWidth(0, 1, 0), 30);
    EXPECT_EQ(cell.GetColWidth(0, 2, 0), 30);
}

TEST_F(Dialogs, SpecialPastePassesTheChosenModeSizeAndBlankFlags)
{
    TCell cell;
    cell.SetCellText(1, 1, 0, QStringLiteral("甲"));
    cell.SetCellFontStyle(1, 1, 0, 2);
    cell.SetCellText(1, 2, 0, QString());
    // C1:C2 hold their own text and a colour.
    const int red = cell.FindColorIndex(Qt::red, 1);
    for (int row = 1; row <= 2; ++row) {
        cell.SetCellText(3, row, 0, QStringLiteral("留"));
        cell.SetCellBackColor(3, row, 0, red);
    }
    // Copies A1:A2, which hold text with font style 2 in A1 and a blank A2, then pastes at C1 over
    // C1:C2, whose text and red background would show any overwrite.
    ASSERT_TRUE(cell.CopyRange(1, 1, 1, 2));
    cell.MoveToCell(3, 1);
    TSpecialPasteFrm frm(&cell);
    EXPECT_EQ(frm.lstbxType->currentRow(), 0);
    // In formats-only mode the text in C1 is kept while A1's font style is applied. With
    // skip-blank ticked, the blank A2 leaves C2's colour alone.
    frm.lstbxType->setCurrentRow(3);              // 单元格式
    frm.cbxSkipBlank->setChecked(true);
    frm.btnOK->click();
    EXPECT_EQ(frm.result(), int(QDialog::Accepted));
    EXPECT_EQ(cell.GetCellText(3, 1, 0), QStringLiteral("留")) << "formats only";
    EXPECT_EQ(cell.GetCellFontStyle(3, 1, 0), 2);
    EXPECT_EQ(cell.GetCellBackColor(3, 2, 0), red) << "the blank source cell is skipped";

    TSpecialPasteFrm none(&cell);
    // With no paste mode selected the dialog refuses and stays open.
    none.lstbxType->clearSelection();
    none.btnOK->click();
    EXPECT_EQ(none.result(), int(QDialog::Rejected));
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("请选择要粘贴的方式！")});
}

TEST_F(Dialogs, ProtectingAndUnprotectingFollowThePasswordsAndTheMenuItem)
{
    TCellDesignerFrm designer;
    TCell *cell = designer.Cell1();
    struct Step {
        bool protect;
        QString first, second;
        QString message;
        bool locked;
        QString caption;
        int tag;
    };
    // The steps run on one designer in order, so each starts from the lock state the previous step
    // left. The menu caption and tag follow that lock state, and an empty password still protects
    // and unprotects.
    const Step steps[] = {
        {true, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("两次输入的密码不一致，请重输。"), false,
         QStringLiteral("表页保护(&L)..."), 0},
        {true, QStringLiteral("秘"), QStringLiteral("秘"), {}, true, QStringLiteral("表页解锁(&L)..."), 1},
        {false, QStringLiteral("错"), {}, QStringLiteral("口令不对，请重输。"), true, QStringLiteral("表页解锁(&L)..."), 1},
        {false, QStringLiteral("秘"), {}, {}, false, QStringLiteral("表页保护(&L)..."), 0},
        {true, QString(), QString(), {}, true, QStringLiteral("表页解锁(&L)..."), 1},     // no password
        {false, QString(), {}, {}, false, QStringLiteral("表页保护(&L)..."), 0},
    };
    // Sets the caption and tag from the starting, unlocked state before any dialog runs, so the
    // first failed step can check them.
    designer.UpdateProtectMenu();
    for (const Step &s : steps) {
        SCOPED_TRACE((QString::number(s.protect) + s.first).toStdString());
        Messages::clearRecords();
        std::unique_ptr<QDialog> frm;
        if (s.protect) {
            auto *d = new TProtectSheetfrm(&designer);
            d->MaskEdit1->setText(s.first);
            d->MaskEdit2->setText(s.second);
            frm.reset(d);
            d->btnOK->click();
        } else {
            auto *d = new TUnProtectSheetFrm(&designer);
            EXPECT_EQ(d->MaskEdit1->echoMode(), QLineEdit::Password);
            d->MaskEdit1->setText(s.first);
            frm.reset(d);
            d->btnOK->click();
        }
        expectOutcome(*frm, s.message);
        EXPECT_EQ(cell->IsSheetLocked(0) > 0, s.locked);
        EXPECT_EQ(designer.mnuSheetProtect()->text(), s.caption);
        EXPECT_EQ(designer.SheetProtectTag(), s.tag);
    }
}

TEST_F(Dialogs, ToolbarBoxesShowAndHideTheirBarsAtOnce)
{
    QWidget window;
    QToolBar one(&window), two(&window), three(&window);
    two.hide();
    // The bars are given in order to the common, format and helper boxes. Each box starts ticked
    // only if its bar is visible.
    TViewToolbarFrm frm({&one, &two, &three});
    EXPECT_TRUE(frm.chkCommon->isChecked());
    EXPECT_FALSE(frm.chkFormat->isChecked()) << "a hidden bar starts unticked";
    // A click shows or hides its bar at once, before the dialog is closed.
    frm.chkCommon->click();
    EXPECT_TRUE(one.isHidden());
    frm.chkFormat->click();
    EXPECT_FALSE(two.isHidden());
    frm.chkHelper->click();
    EXPECT_TRUE(three.isHidden());
    frm.btnClose->click();
    EXPECT_EQ(frm.result(), int(QDialog::Accepted));
}

} // namespace
