// The facade's clipboard and clearing operations as the editor's commands call them: pasting
// between controls keeps fonts, colours and pictures; a protected sheet keeps its locked cells.
#include "TCell.h"

#include "support/SampleForm.h"
#include "support/SamplePictures.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace cellctrl;

namespace {

QByteArray pngBytes(QColor color)
{
    return sample::pngBytes(color, 4);
}

const QColor Blue(0, 0, 255), Red(255, 0, 0), Green(0, 128, 0);

// A1 "甲": 黑体, blue text on red, a green bottom line, a red picture. B1 "乙" unformatted.
// Every palette holds an entry before the used one, so copied indexes are off by one elsewhere.
void buildSource(TCell &a)
{
    a.FindFontIndex(QStringLiteral("宋体"), 1);
    const int hei = a.FindFontIndex(QStringLiteral("黑体"), 1);
    a.FindColorIndex(Qt::yellow, 1);
    const int blue = a.FindColorIndex(Blue, 1), red = a.FindColorIndex(Red, 1);
    const int green = a.FindColorIndex(Green, 1);
    a.AddImageFromBuffer(pngBytes(Qt::yellow));
    const int pic = a.AddImageFromBuffer(pngBytes(Qt::red));
    a.SetCellText(1, 1, 0, QStringLiteral("甲"));
    a.SetCellFont(1, 1, 0, hei);
    a.SetCellTextColor(1, 1, 0, blue);
    a.SetCellBackColor(1, 1, 0, red);
    a.SetCellBorder(1, 1, 0, SideBottom, LineThin, green);
    a.SetCellImage(1, 1, 0, pic, 0, 0, 0);
    a.SetCellText(2, 1, 0, QStringLiteral("乙"));
}

// A target whose palettes already hold other entries, green among them.
void buildTarget(TCell &b)
{
    b.FindFontIndex(QStringLiteral("楷体"), 1);
    b.FindColorIndex(Green, 1);
    b.AddImageFromBuffer(pngBytes(Qt::green));
}

QString fontOf(const TCell &c, int col, int row)
{
    return c.GetFontName(c.GetCellFont(col, row, 0));
}

} // namespace

// ---------------------------------------------------------------- pasting into another workbook

TEST(PasteBetweenControls, FontsColoursAndPicturesKeepTheirLook)
{
    for (const int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        TCell a, b;
        buildSource(a);
        buildTarget(b);
        ASSERT_TRUE(a.CopyRange(1, 1, 2, 1));
        ASSERT_TRUE(b.Paste(2, 2, mode, 1, 1));

        EXPECT_EQ(fontOf(b, 2, 2), QStringLiteral("黑体"));
        EXPECT_EQ(b.GetColor(b.GetCellTextColor(2, 2, 0)), Blue);
        EXPECT_EQ(b.GetColor(b.GetCellBackColor(2, 2, 0)), Red);
        const CellFormat f = b.workbook()->cell(2, 2, 0).format;
        EXPECT_EQ(f.borderColor[SideBottom], 0);            // the green the target had already
        EXPECT_EQ(f.borderColor[SideTop], -1);              // unset stays unset
        // the unformatted neighbour keeps the defaults
        EXPECT_EQ(b.GetCellFont(3, 2, 0), -1);
        EXPECT_EQ(b.GetCellTextColor(3, 2, 0), -1);
        // only what the pasted cells use is added
        EXPECT_EQ(b.workbook()->data().fonts, QStringList({QStringLiteral("楷体"), QStringLiteral("黑体")}));
        EXPECT_EQ(b.workbook()->data().colors.size(), 3);

        if (mode == 0) {
            EXPECT_EQ(b.GetCellText(2, 2, 0), QStringLiteral("甲"));
            EXPECT_EQ(b.workbook()->image(b.GetCellImage(2, 2, 0)), pngBytes(Qt::red));
        } else {
            // formats only: no picture comes along
            EXPECT_EQ(b.GetCellText(2, 2, 0), QString());
            EXPECT_EQ(b.GetCellImage(2, 2, 0), -1);
            EXPECT_EQ(b.workbook()->data().images.size(), 1);
        }
    }
}

TEST(PasteBetweenControls, RepeatedBlockAddsItsPictureOnce)
{
    TCell a, b;
    buildSource(a);
    buildTarget(b);
    ASSERT_TRUE(a.CopyRange(1, 1, 1, 1));
    ASSERT_TRUE(b.SelectRange(2, 2, 4, 4));
    ASSERT_TRUE(b.Paste(2, 2, 0, 0, 1));               // fills the 3x3 selection
    ASSERT_EQ(b.workbook()->data().images.size(), 2);
    for (int row = 2; row <= 4; ++row) {
        for (int col = 2; col <= 4; ++col) {
            EXPECT_EQ(b.GetCellImage(col, row, 0), 1) << col << "," << row;
            EXPECT_EQ(fontOf(b, col, row), QStringLiteral("黑体"));
        }
    }
}

TEST(PasteBetweenControls, IndexesStandOnlyWhileTheyNameTheSameEntries)
{
    // Within one workbook the copied indexes stand, even where a loaded palette holds the
    // same font or colour twice and a lookup by value would pick the other entry.
    {
        TCell a;
        WorkbookData d = Workbook::blankData();
        d.fonts = {QStringLiteral("Arial"), QStringLiteral("ARIAL")};
        d.colors = {Red.rgb(), Red.rgb()};
        a.workbook()->replaceData(d);
        a.SetCellText(1, 1, 0, QStringLiteral("x"));
        a.SetCellFont(1, 1, 0, 1);
        a.SetCellTextColor(1, 1, 0, 1);
        ASSERT_TRUE(a.CopyRange(1, 1, 1, 1));
        ASSERT_TRUE(a.Paste(3, 3, 0, 1, 1));
        EXPECT_EQ(a.GetCellFont(3, 3, 0), 1);
        EXPECT_EQ(a.GetCellTextColor(3, 3, 0), 1);
        EXPECT_EQ(a.workbook()->data().fonts.size(), 2);
    }
    // The source control is gone before the paste; a new control may even take its place.
    {
        auto a = std::make_unique<TCell>();
        buildSource(*a);
        ASSERT_TRUE(a->CopyRange(1, 1, 1, 1));
        a.reset();
        TCell b;
        ASSERT_TRUE(b.Paste(1, 1, 0, 1, 1));
        EXPECT_EQ(fontOf(b, 1, 1), QStringLiteral("黑体"));
        EXPECT_EQ(b.GetColor(b.GetCellTextColor(1, 1, 0)), Blue);
        EXPECT_EQ(b.workbook()->image(b.GetCellImage(1, 1, 0)), pngBytes(Qt::red));
    }
    // The same control loaded another document in between: its palettes changed under the copy.
    {
        TCell other;
        other.FindFontIndex(QStringLiteral("黑体"), 1);
        QByteArray bytes;
        ASSERT_GT(other.SaveToBuffer(bytes), 0);
        TCell a;
        buildSource(a);
        ASSERT_TRUE(a.CopyRange(1, 1, 1, 1));
        ASSERT_TRUE(a.LoadFromBuffer(bytes));
        ASSERT_TRUE(a.Paste(2, 2, 3, 1, 1));
        EXPECT_EQ(fontOf(a, 2, 2), QStringLiteral("黑体"));
        EXPECT_EQ(a.GetColor(a.GetCellBackColor(2, 2, 0)), Red);
    }
}

// ---------------------------------------------------------------- protected sheets

TEST(ProtectedSheet, CutAndPasteReachingALockedCellAreRefusedWhole)
{
    // The editor's context menu calls these directly, past the view's own checks.
    const struct {
        const char *what;
        std::function<bool(TCell &)> op;
        bool lands;
    } cases[] = {
        {"cut over a locked caption", [](TCell &c) { return c.CutRange(1, 3, 3, 3); }, false},
        {"cut of open cells", [](TCell &c) { return c.CutRange(3, 3, 3, 4); }, true},
        {"paste whose block reaches a locked cell", [](TCell &c) {
             c.CopyRange(1, 10, 5, 10);
             return c.Paste(3, 3, 0, 1, 1);            // five columns from C3 reach 编号 in G3
         }, false},
        {"values-only paste onto a locked cell", [](TCell &c) {
             c.CopyRange(8, 3, 8, 3);
             return c.Paste(1, 3, 1, 1, 1);
         }, false},
        {"formats-only paste onto a locked cell", [](TCell &c) {
             c.CopyRange(8, 3, 8, 3);
             return c.Paste(2, 4, 3, 1, 1);            // would drop the lock bit
         }, false},
        {"paste filling a selection up to a locked cell", [](TCell &c) {
             c.CopyRange(8, 3, 8, 3);
             c.SelectRange(3, 3, 7, 3);
             return c.Paste(3, 3, 0, 0, 1);
         }, false},
        {"paste on open cells", [](TCell &c) {
             c.CopyRange(8, 3, 8, 3);
             return c.Paste(3, 3, 0, 1, 1);
         }, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        TCell c;
        const sample::FormCells form = sample::buildForm(c);
        c.SetCellText(1, 10, 0, QStringLiteral("甲"));
        c.SetCellText(5, 10, 0, QStringLiteral("戊"));
        const QString entry = c.GetCellText(3, 3, 0);
        ASSERT_TRUE(c.LockSheet(0, QString()));
        EXPECT_EQ(k.op(c), k.lands);
        // locked cells keep text and lock whatever happened
        EXPECT_EQ(c.GetCellText(form.lockedCol, form.lockedRow, 0), QStringLiteral("工程名称"));
        EXPECT_EQ(c.GetCellText(7, 3, 0), QStringLiteral("编号"));
        for (int col = 1; col <= 2; ++col)
            EXPECT_EQ(c.GetCellInputMode(col, 4, 0), InputLocked);
        // a refused operation touches no cell at all, not even the open ones
        EXPECT_EQ(c.GetCellText(3, 3, 0) == entry, !k.lands);
    }
}

TEST(ProtectedSheet, ClearingTheSelectionSkipsLockedCells)
{
    for (const bool protect : {true, false}) {
        SCOPED_TRACE(protect);
        TCell c;
        sample::buildForm(c);
        if (protect) {
            ASSERT_TRUE(c.LockSheet(0, QString()));
        }
        ASSERT_TRUE(c.SelectRange(1, 3, 8, 4));
        ASSERT_TRUE(c.ClearSelectedCells(ClearAll));
        EXPECT_EQ(c.GetCellText(3, 3, 0), QString());
        EXPECT_EQ(c.GetCellText(8, 3, 0), QString());
        EXPECT_EQ(c.GetCellText(1, 3, 0), protect ? QStringLiteral("工程名称") : QString());
        EXPECT_EQ(c.GetCellText(7, 3, 0), protect ? QStringLiteral("编号") : QString());
        EXPECT_EQ(c.GetCellInputMode(1, 4, 0), protect ? InputLocked : InputDefault);
    }
    // Without protection a cut and a paste over the same cells land as usual.
    TCell c;
    sample::buildForm(c);
    EXPECT_TRUE(c.CutRange(1, 3, 3, 3));
    EXPECT_EQ(c.GetCellText(1, 3, 0), QString());
    EXPECT_TRUE(c.Paste(1, 4, 0, 1, 1));
    EXPECT_EQ(c.GetCellText(1, 4, 0), QStringLiteral("工程名称"));
}

// ---------------------------------------------------------------- text of other programs

// Spreadsheet programs quote a field that holds a line break, a tab or a quote: such a cell
// pastes as one cell, and our copies are written the same way for them.
// A host that gives no way to ask for a password cannot have its protection lifted by undo.
TEST(ProtectedSheet, AnUndoLiftingAPasswordIsRefusedWithoutAPrompt)
{
    TCell cell;
    cell.SetCellText(1, 1, 0, QStringLiteral("甲"));
    ASSERT_TRUE(cell.LockSheet(0, QStringLiteral("pw")));
    QStringList refusals;
    QObject::connect(&cell, &TCell::editRefused, [&](const QString &why) { refusals << why; });
    cell.Undo();
    EXPECT_EQ(cell.IsSheetLocked(0), 1);
    EXPECT_EQ(refusals, QStringList{TCell::ProtectedHistoryRefusal});

    QStringList tried;
    cell.SetSheetPasswordPrompt([&](int sheet, const std::function<bool(const QString &)> &matches) {
        tried << QStringLiteral("%1:%2:%3").arg(sheet).arg(matches(QStringLiteral("no"))).arg(matches(QStringLiteral("pw")));
        return true;
    });
    cell.Undo();
    EXPECT_EQ(tried, QStringList{QStringLiteral("0:0:1")});
    EXPECT_EQ(cell.IsSheetLocked(0), 0);
    cell.Undo();
    EXPECT_EQ(cell.GetCellText(1, 1, 0), QString());
}

TEST(TabSeparatedText, QuotedFieldsStayOneCell)
{
    struct Case {
        const char *name;
        QString clipboard;
        QList<QStringList> cells;   // rows from B2
    };
    const QList<Case> cases = {
        {"line break in a cell",
         QStringLiteral("3\t\"建施-2\n第二行\"\t门窗表\r\n4\t乙\t丙\r\n"),
         {{"3", "建施-2\n第二行", "门窗表"}, {"4", "乙", "丙"}}},
        {"tab and doubled quotes", QStringLiteral("\"a\tb\"\t\"说\"\"是\"\"\""),
         {{"a\tb", "说\"是\""}}},
        {"quoted last field without line end", QStringLiteral("甲\t\"x\ny\""), {{"甲", "x\ny"}}},
        {"quotes inside a plain field", QStringLiteral("5\"\t\"a\"b\t\"open"),
         {{"5\"", "\"a\"b", "\"open"}}},
        {"empty fields and rows", QStringLiteral("\t\"\"\n\n甲"), {{"", ""}, {""}, {"甲"}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TCell c;
        c.SetCellText(3, 5, 0, QStringLiteral("below the block"));
        QGuiApplication::clipboard()->setText(k.clipboard);
        ASSERT_TRUE(c.Paste(2, 2, 0, 1, 1));
        for (int r = 0; r < k.cells.size(); ++r) {
            for (int f = 0; f < k.cells[r].size(); ++f)
                EXPECT_EQ(c.GetCellText(2 + f, 2 + r, 0), k.cells[r][f]) << r << "," << f;
        }
        if (k.cells.size() < 4) {
            EXPECT_EQ(c.GetCellText(3, 5, 0), QStringLiteral("below the block"));
        }
    }

    TCell a;
    a.SetCellText(1, 1, 0, QStringLiteral("一\n二"));
    a.SetCellText(2, 1, 0, QStringLiteral("5\" 管"));
    a.SetCellText(1, 2, 0, QStringLiteral("\"GB 50204\""));
    ASSERT_TRUE(a.CopyRange(1, 1, 2, 2));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("\"一\n二\"\t5\" 管\r\n\"\"\"GB 50204\"\"\"\t"));
    // Read back as text of another program, every cell is as it was.
    const QString copied = QGuiApplication::clipboard()->text();
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(copied + QStringLiteral("\r\n"));
    TCell b;
    ASSERT_TRUE(b.Paste(1, 1, 0, 1, 1));
    for (int row = 1; row <= 2; ++row) {
        for (int col = 1; col <= 2; ++col)
            EXPECT_EQ(b.GetCellText(col, row, 0), a.GetCellText(col, row, 0)) << col << "," << row;
    }
}

// A block longer or wider than the room left below and right of the current cell grows the
// sheet: nothing the user pasted is cut off, and one undo takes the paste and the growth back.
TEST(PastePastTheSheetEnd, GrowsTheSheetToHoldTheBlock)
{
    QString rows;
    for (int r = 1; r <= 3000; ++r)
        rows += QStringLiteral("%1\t行%1\t%2\r\n").arg(r).arg(r * 1.5);
    TCell source;
    source.SetCols(12, 0);
    source.SetCellText(11, 1, 0, QStringLiteral("far right"));
    struct Case {
        const char *name;
        std::function<bool(TCell &)> paste;
        int lastCol, lastRow;            // where the block's last cell lands
        QString lastText;
    };
    const QList<Case> cases = {
        {"text of another program", [&](TCell &c) {
             QGuiApplication::clipboard()->setText(rows);
             return c.Paste(2, 39, 0, 1, 1);
         }, 4, 3038, QStringLiteral("4500")},
        {"our own cells", [&](TCell &c) {
             source.CopyRange(1, 1, 11, 1);
             return c.Paste(3, 5, 0, 1, 1);
         }, 13, 5, QStringLiteral("far right")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TCell c;
        c.SetCols(9, 0);
        c.SetRows(41, 0);
        c.SetCellText(2, 40, 0, QStringLiteral("was here"));
        ASSERT_TRUE(k.paste(c));
        EXPECT_EQ(c.GetCellText(k.lastCol, k.lastRow, 0), k.lastText);
        EXPECT_GE(c.GetCols(0), k.lastCol + 1);
        EXPECT_GE(c.GetRows(0), k.lastRow + 1);
        c.Undo();
        EXPECT_EQ(c.GetCols(0), 9);
        EXPECT_EQ(c.GetRows(0), 41);
        EXPECT_EQ(c.GetCellText(2, 40, 0), QStringLiteral("was here"));
    }
}
