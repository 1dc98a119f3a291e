// Copy, cut and paste of formulas by the keys a user presses in the sheet: a copy's references
// shift from where the block was copied, a cut block moves and what named its cells follows it,
// into another sheet, another workbook or another process through the system clipboard.
#include "SheetKeys.h"

#include <QClipboard>
#include <QMimeData>

using namespace sheetkeys;

namespace {

const QString CellsType = QStringLiteral("application/x-quarrow-cells");
const QString OriginType = QStringLiteral("application/x-quarrow-cells-origin");

class KeyClipboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QGuiApplication::clipboard()->clear();
        cell = std::make_unique<TCell>();
        cell->resize(900, 520);
        cell->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cell.get()));
    }

    // Our cells on the clipboard as another process finds them: the same bytes, the origin's
    // process id replaced.
    static void asIfFromProcess(qint64 pid)
    {
        const QMimeData *ours = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(ours && ours->hasFormat(OriginType));
        auto *foreign = new QMimeData;
        foreign->setText(ours->text());
        foreign->setData(CellsType, ours->data(CellsType));
        QByteArray origin = ours->data(OriginType);
        origin.replace(0, origin.indexOf('\n'), QByteArray::number(pid));
        foreign->setData(OriginType, origin);
        QGuiApplication::clipboard()->setMimeData(foreign);
    }

    std::unique_ptr<TCell> cell;
};

TEST_F(KeyClipboard, CopiedFormulasShiftFromWhereTheBlockWasCopied)
{
    struct Case {
        const char *from, *to;
        const char16_t *formula;
        const char16_t *expected;   // at `to`
        const char16_t *before = u"";
    };
    // A1..B3 hold 1..6 row by row.
    static const Case kCases[] = {
        {"C1", "C2", u"=A1+B1", u"=A2+B2 [7]"},
        {"E5", "E6", u"=Sum(A1:B2)", u"=Sum(A2:B3) [18]"},
        {"E5", "F6", u"=$A$1+A$1+$A1", u"=$A$1+B$1+$A2 [6]"},
        {"E5", "F4", u"=$A$1+A$1+$A1", u"=$A$1+B$1+#REF! [#REF!]"},   // shifted above the first row
        {"D3", "D1", u"=A3*10", u"=A1*10 [10]"},
        {"C1", "C2", u"=A1+B1", u"=A2+B2 [7]", u"=A2+B2"},           // onto the formula it becomes
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.to);
        cell->ResetContent();
        for (int i = 0; i < 6; ++i)
            cell->SetCellText(1 + i % 2, 1 + i / 2, 0, QString::number(i + 1));
        ASSERT_TRUE(putCell(*cell, c.from, QString::fromUtf16(c.formula)));
        putCell(*cell, c.to, QString::fromUtf16(c.before));
        clickCell(*cell, cellOf(c.from).first, cellOf(c.from).second);
        pressKey(*cell, Qt::Key_C);
        clickCell(*cell, cellOf(c.to).first, cellOf(c.to).second);
        pressKey(*cell, Qt::Key_V);
        EXPECT_EQ(shownCell(*cell, c.to), QString::fromUtf16(c.expected));
    }
}

TEST_F(KeyClipboard, CutAndPasteMovesWhatNamedTheCellsInOneUndoStep)
{
    ASSERT_TRUE(cell->InsertSheet(1, 1));
    cell->SetCurSheet(0);
    ASSERT_EQ(cell->GetSheetLabel(0), u"Sheet1");
    putCell(*cell, "G1", QStringLiteral("3"));
    putCell(*cell, "H1", QStringLiteral("=G1*2"));
    putCell(*cell, "J1", QStringLiteral("=H1+G1"));
    putCell(*cell, "J2", QStringLiteral("=$G$1+Sum(G1:H1)+Sum(G1:G2)"));   // absolute, whole and partial ranges
    ASSERT_TRUE(putCell(*cell, "A1", QStringLiteral("=Sheet1!H1*10"), 1));
    ASSERT_TRUE(cell->DefineName(QStringLiteral("开工日期"), 8, 1, 0));        // a variable cell, H1

    selectCells(*cell, 7, 1, 8, 1);
    pressKey(*cell, Qt::Key_X);
    EXPECT_EQ(shownCell(*cell, "J1"), u"=H1+G1 [0]");
    clickCell(*cell, 7, 5);
    pressKey(*cell, Qt::Key_V);
    EXPECT_EQ(shownCell(*cell, "H5"), u"=G5*2 [6]");
    EXPECT_EQ(shownCell(*cell, "J1"), u"=H5+G5 [9]");
    EXPECT_EQ(shownCell(*cell, "J2"), u"=$G$5+Sum(G5:H5)+Sum(G1:G2) [12]");
    EXPECT_EQ(shownCell(*cell, "A1", 1), u"=Sheet1!H5*10 [60]");
    int col = 0, row = 0, sheet = -1;
    ASSERT_TRUE(cell->GetNameCell(QStringLiteral("开工日期"), col, row, sheet));
    EXPECT_EQ(QList<int>({col, row, sheet}), QList<int>({8, 5, 0}));

    // One undo step takes the paste back whole, one redo brings it again; then the cut.
    pressKey(*cell, Qt::Key_Z);
    EXPECT_EQ(shownCell(*cell, "H5"), QString());
    EXPECT_EQ(shownCell(*cell, "J1"), u"=H1+G1 [0]");
    EXPECT_EQ(shownCell(*cell, "A1", 1), u"=Sheet1!H1*10 [0]");
    ASSERT_TRUE(cell->GetNameCell(QStringLiteral("开工日期"), col, row, sheet));
    EXPECT_EQ(QList<int>({col, row}), QList<int>({8, 1}));
    pressKey(*cell, Qt::Key_Y);
    EXPECT_EQ(shownCell(*cell, "J1"), u"=H5+G5 [9]");
    ASSERT_TRUE(cell->GetNameCell(QStringLiteral("开工日期"), col, row, sheet));
    EXPECT_EQ(QList<int>({col, row}), QList<int>({8, 5}));
    pressKey(*cell, Qt::Key_Z);
    pressKey(*cell, Qt::Key_Z);
    EXPECT_EQ(shownCell(*cell, "H1"), u"=G1*2 [6]");
    EXPECT_EQ(shownCell(*cell, "J1"), u"=H1+G1 [9]");
}

TEST_F(KeyClipboard, ACutBlockMovedToAnotherSheetAndPastedAgain)
{
    ASSERT_TRUE(cell->InsertSheet(1, 1));
    cell->SetCurSheet(0);
    const QString two = cell->GetSheetLabel(1);
    putCell(*cell, "A1", QStringLiteral("4"));
    putCell(*cell, "B1", QStringLiteral("=A1+C9"));
    putCell(*cell, "C9", QStringLiteral("1"));
    putCell(*cell, "D1", QStringLiteral("=B1"));
    selectCells(*cell, 1, 1, 2, 1);
    pressKey(*cell, Qt::Key_X);
    cell->SetCurSheet(1);
    clickCell(*cell, 3, 3);
    pressKey(*cell, Qt::Key_V);
    EXPECT_EQ(shownCell(*cell, "D3", 1), u"=C3+Sheet1!C9 [5]");
    EXPECT_EQ(shownCell(*cell, "D1", 0), QStringLiteral("=%1!D3 [5]").arg(two));
    // Pasted again, the block is a copy of what was cut: its references shift from where it
    // was cut, and what followed it at the first paste stays.
    clickCell(*cell, 3, 6);
    pressKey(*cell, Qt::Key_V);
    EXPECT_EQ(shownCell(*cell, "D6", 1), u"=C6+E14 [4]");
    EXPECT_EQ(shownCell(*cell, "D1", 0), QStringLiteral("=%1!D3 [5]").arg(two));
}

// A cut moves what named its cells at its first paste only, from where those cells stand then:
// rows, columns and sheets inserted or renamed since carry its place along; a value written
// into its cells, or an undo of the cut, makes its paste a plain copy; undoing its paste
// brings the cut back. Each case: A1 holds 5 and C1 "=A1+1", and A1 is cut by its keys.
TEST_F(KeyClipboard, ACutMovesWhatNamedItsCellsAtItsFirstPasteOnly)
{
    struct Case {
        const char *name;
        std::function<void(TCell &)> between;   // after the cut, before the paste
        const char *pasteAt;
        std::vector<std::pair<const char *, const char16_t *>> expected;
    };
    auto paste = [](TCell &c, const char *at) {
        clickCell(c, cellOf(at).first, cellOf(at).second);
        pressKey(c, Qt::Key_V);
    };
    const Case cases[] = {
        {"pasted once, then its cells typed over and pasted again",
         [&](TCell &c) {
             paste(c, "A5");
             EXPECT_EQ(shownCell(c, "C1"), u"=A5+1 [6]");
             typeInto(c, "A1", QStringLiteral("7"));
             typeInto(c, "D1", QStringLiteral("=A1*3"));
         },
         "A9", {{"C1", u"=A5+1 [6]"}, {"D1", u"=A1*3 [21]"}, {"A9", u"5"}, {"A5", u"5"}}},
        {"a row inserted above it, its new first row filled",
         [](TCell &c) {
             ASSERT_TRUE(c.InsertRows(1, 1, 0));
             typeInto(c, "A1", QStringLiteral("99"));
             typeInto(c, "H1", QStringLiteral("=A1+0"));
         },
         "A10", {{"H1", u"=A1+0 [99]"}, {"C2", u"=A10+1 [6]"}, {"A10", u"5"}}},
        {"a column inserted before it",
         [](TCell &c) { ASSERT_TRUE(c.InsertCols(1, 1, 0)); },
         "A5", {{"D1", u"=A5+1 [6]"}, {"B1", u""}}},
        {"a row inserted and the insertion undone",
         [](TCell &c) {
             ASSERT_TRUE(c.InsertRows(1, 2, 0));
             pressKey(c, Qt::Key_Z);
         },
         "A5", {{"C1", u"=A5+1 [6]"}}},
        {"other cells typed into, one naming its cell",
         [](TCell &c) {
             typeInto(c, "B1", QStringLiteral("3"));
             typeInto(c, "D1", QStringLiteral("=A1*2"));
         },
         "A5", {{"C1", u"=A5+1 [6]"}, {"D1", u"=A5*2 [10]"}, {"B1", u"3"}}},
        {"its own cell typed into",
         [](TCell &c) { typeInto(c, "A1", QStringLiteral("7")); },
         "A5", {{"C1", u"=A1+1 [8]"}, {"A1", u"7"}, {"A5", u"5"}}},
        {"the cut undone",
         [](TCell &c) { pressKey(c, Qt::Key_Z); },
         "A5", {{"C1", u"=A1+1 [6]"}, {"A1", u"5"}, {"A5", u"5"}}},
        {"pasted, the paste undone, pasted elsewhere",
         [&](TCell &c) {
             paste(c, "A5");
             pressKey(c, Qt::Key_Z);
         },
         "A7", {{"C1", u"=A7+1 [6]"}, {"A5", u""}, {"A7", u"5"}}},
        {"its sheet renamed",
         [](TCell &c) { ASSERT_TRUE(c.SetSheetLabel(0, QStringLiteral("甲"))); },
         "A5", {{"C1", u"=A5+1 [6]"}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        cell->ResetContent();
        putCell(*cell, "A1", QStringLiteral("5"));
        putCell(*cell, "C1", QStringLiteral("=A1+1"));
        clickCell(*cell, 1, 1);
        pressKey(*cell, Qt::Key_X);
        k.between(*cell);
        paste(*cell, k.pasteAt);
        for (const auto &[at, shown] : k.expected)
            EXPECT_EQ(shownCell(*cell, at), QString::fromUtf16(shown)) << at;
    }
}

// Another sheet names the cut's cells by its sheet's label, which changes and moves.
TEST_F(KeyClipboard, ACutFollowsItsSheetWhenSheetsAreInsertedOrRenamed)
{
    ASSERT_TRUE(cell->InsertSheet(1, 1));
    cell->SetCurSheet(0);
    putCell(*cell, "A1", QStringLiteral("5"));
    putCell(*cell, "B2", QStringLiteral("=Sheet1!A1*10"), 1);
    clickCell(*cell, 1, 1);
    pressKey(*cell, Qt::Key_X);
    ASSERT_TRUE(cell->InsertSheet(0, 1));
    ASSERT_TRUE(cell->SetSheetLabel(1, QStringLiteral("甲")));
    cell->SetCurSheet(1);
    clickCell(*cell, 4, 4);
    pressKey(*cell, Qt::Key_V);
    EXPECT_EQ(shownCell(*cell, "D4", 1), u"5");
    EXPECT_EQ(shownCell(*cell, "B2", 2), u"=甲!D4*10 [50]");
}

// A block cut from a sheet that is then deleted: its references to its own cells follow it,
// those to the other cells of the deleted sheet are gone, and a sheet that takes the deleted
// sheet's label later is another sheet, whose cells nothing moves away from.
TEST_F(KeyClipboard, ABlockCutFromADeletedSheetNamesNoneOfItsCellsButItsOwn)
{
    ASSERT_TRUE(cell->InsertSheet(1, 1));
    const QString two = cell->GetSheetLabel(1);
    cell->SetCurSheet(1);
    putCell(*cell, "A1", QStringLiteral("3"), 1);
    putCell(*cell, "B1", QStringLiteral("=A1+C1+") + two + QStringLiteral("!A1"), 1);
    putCell(*cell, "C1", QStringLiteral("4"), 1);
    selectCells(*cell, 1, 1, 2, 1);
    pressKey(*cell, Qt::Key_X);
    ASSERT_TRUE(cell->DropSheets(1, 1));
    ASSERT_TRUE(cell->InsertSheet(1, 1));
    ASSERT_TRUE(cell->SetSheetLabel(1, two));
    putCell(*cell, "A1", QStringLiteral("10"), 1);
    putCell(*cell, "E5", QStringLiteral("=A1*2"), 1);
    cell->SetCurSheet(0);
    clickCell(*cell, 3, 3);
    pressKey(*cell, Qt::Key_V);
    EXPECT_EQ(shownCell(*cell, "C3"), u"3");
    EXPECT_EQ(shownCell(*cell, "D3"), u"=C3+#REF!+C3 [#REF!]");
    EXPECT_EQ(shownCell(*cell, "E5", 1), u"=A1*2 [20]");
}

// The system clipboard carries the block's origin: another workbook, and another process that
// only has the clipboard's bytes, paste it as this one does. Text from elsewhere stays text.
TEST_F(KeyClipboard, AnotherWorkbookOrProcessPastesFromTheBlocksOrigin)
{
    putCell(*cell, "A4", QStringLiteral("2"));
    putCell(*cell, "B4", QStringLiteral("=A4*3"));
    putCell(*cell, "C4", QStringLiteral("=B4+1"));
    selectCells(*cell, 2, 4, 3, 4);
    pressKey(*cell, Qt::Key_C);

    TCell other;
    other.resize(600, 400);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    putCell(other, "A7", QStringLiteral("5"));
    clickCell(other, 2, 7);
    pressKey(other, Qt::Key_V);
    EXPECT_EQ(shownCell(other, "B7"), u"=A7*3 [15]");
    EXPECT_EQ(shownCell(other, "C7"), u"=B7+1 [16]");

    asIfFromProcess(QCoreApplication::applicationPid() + 1);
    putCell(other, "A9", QStringLiteral("1"));
    clickCell(other, 2, 9);
    pressKey(other, Qt::Key_V);
    EXPECT_EQ(shownCell(other, "B9"), u"=A9*3 [3]");
    EXPECT_EQ(shownCell(other, "C9"), u"=B9+1 [4]");

    // Cut in another process: the block's own references follow it, the others keep their cells.
    selectCells(*cell, 2, 4, 3, 4);
    pressKey(*cell, Qt::Key_X);
    asIfFromProcess(QCoreApplication::applicationPid() + 1);
    clickCell(other, 5, 2);
    pressKey(other, Qt::Key_V);
    EXPECT_EQ(shownCell(other, "E2"), u"=A4*3 [0]");
    EXPECT_EQ(shownCell(other, "F2"), u"=E2+1 [1]");

    QGuiApplication::clipboard()->setText(QStringLiteral("=A1\t甲"));
    clickCell(other, 1, 12);
    pressKey(other, Qt::Key_V);
    EXPECT_EQ(shownCell(other, "A12"), u"=A1");
    EXPECT_EQ(shownCell(other, "B12"), u"甲");
}

} // namespace
