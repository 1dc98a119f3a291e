// The variable-cell rules of the designer on a bare TCell: date names, the running number,
// marking by colour, removing the marks, stripping blanks, moving names between cells and the
// names of fixed seals.
#include "CellTypes.h"
#include "SealTestData.h"
#include "TCell.h"
#include "VarCells.h"

#include <gtest/gtest.h>

using namespace VarCells;

namespace {

// Bundles the four things a variable cell carries (name, note flag, mark flag, tip), so one
// EXPECT_EQ checks them all through the defaulted field-by-field ==.
struct Marks {
    QString name;
    bool note;
    bool marked;
    QString tip;
    bool operator==(const Marks &) const = default;
};

// The note counts only when it equals Note exactly. Any nonzero IsCellMarked counts as marked. The
// sheet defaults to 0.
Marks marksOf(const TCell &cell, int col, int row, int sheet = 0)
{
    return {cell.GetCellName(col, row, sheet), cell.GetCellNote(col, row, sheet) == Note,
            cell.IsCellMarked(col, row, sheet) != 0, cell.GetCellTip(col, row, sheet)};
}

// Lets gtest print both sides of a failed Marks comparison in readable form.
std::ostream &operator<<(std::ostream &os, const Marks &m)
{
    return os << "{" << m.name.toStdString() << ", note " << m.note << ", marked " << m.marked << ", "
              << m.tip.toStdString() << "}";
}

// Clears the selection first, so the given cells are the only ones selected. Each is then added as
// a one-cell range, in list order, and the functions under test see them in that order.
void select(TCell &cell, const QList<QPoint> &cells)
{
    cell.UnselectAll();
    for (const QPoint &p : cells)
        cell.AddSelectRange(p.x(), p.y(), p.x(), p.y());
}

// The selection order decides the numbering. [DATE][1], [3] and [7] already exist, so 2,2 takes 2,
// 3,3 takes 4 and 4,4 takes 5. The cell at 1,1 already holds [DATE][7] and is skipped. The cell at
// 1,2 holds 工程名称 and goes last.
TEST(VarCellDates, NewDateNamesFillTheGapsAndSkipCellsThatHaveOne)
{
    TCell cell;
    cell.DefineName(QStringLiteral("[DATE][1]"), 5, 5, 0);
    cell.DefineName(QStringLiteral("[DATE][3]"), 5, 6, 0);
    cell.DefineName(QStringLiteral("[DATE][7]"), 1, 1, 0);
    cell.DefineName(QStringLiteral("工程名称"), 1, 2, 0);
    select(cell, {{2, 2}, {3, 3}, {4, 4}, {1, 1}, {1, 2}});
    ASSERT_TRUE(SetDateVars(&cell));
    EXPECT_EQ(marksOf(cell, 2, 2), (Marks{QStringLiteral("[DATE][2]"), true, true, {}}));
    EXPECT_EQ(marksOf(cell, 3, 3).name, QStringLiteral("[DATE][4]"));
    EXPECT_EQ(marksOf(cell, 4, 4).name, QStringLiteral("[DATE][5]"));
    // A cell holding a date name is left as it was; a cell with another name gets a second one.
    EXPECT_EQ(marksOf(cell, 1, 1), (Marks{QStringLiteral("[DATE][7]"), false, false, {}}));
    // 工程名称 keeps index 3, the fourth name defined, so the new date names are added after it rather
    // than replacing it.
    EXPECT_EQ(cell.FindName(QStringLiteral("工程名称")), 3);
    int col = 0, row = 0, sheet = 0;
    // 1,2 gets [DATE][6]: numbers 2, 4 and 5 went to the earlier cells, and 7 is taken.
    ASSERT_TRUE(cell.GetNameCell(QStringLiteral("[DATE][6]"), col, row, sheet));
    EXPECT_EQ(QPoint(col, row), QPoint(1, 2));
    EXPECT_TRUE(cell.GetCellNote(1, 2, 0) == Note);

    // 取消日期型 takes the date name and the marks, and leaves cells without one alone.
    cell.SetCellNote(6, 6, 0, Note);
    // 6,6 has a note but no date name; the check below expects its note to survive the cancel.
    select(cell, {{2, 2}, {6, 6}});
    CancelDateVars(&cell);
    EXPECT_EQ(marksOf(cell, 2, 2), (Marks{{}, false, false, {}}));
    EXPECT_EQ(cell.FindName(QStringLiteral("[DATE][2]")), -1);
    EXPECT_TRUE(cell.GetCellNote(6, 6, 0) == Note);
}

// Takes [DATE][1] up to one below MaxNumberedName and expects 9999 to be offered next, so that
// bound is 9999 here. Cell n sits at (1 + n%99, 1 + n/99): n=1 gives (2,1), n=99 gives (1,2), and
// n=9998 gives (99,101). That is why 103 rows are set and row 102 is free for the last name.
TEST(VarCellDates, WhenEveryDateNameIsTakenNoneIsReused)
{
    TCell cell;
    cell.SetCols(100, 0);
    cell.SetRows(103, 0);
    // Names put in as a load would: defining them one by one keeps an undo step each.
    cellctrl::WorkbookData data = cell.workbook()->data();
    for (int n = 1; n < MaxNumberedName; ++n)
        data.names.append({QStringLiteral("[DATE][%1]").arg(n), cellctrl::NameCell, 0,
                           cellctrl::CellRange::cell(1 + n % 99, 1 + n / 99)});
    // Puts all the names in with one replaceData call instead of thousands of DefineName calls.
    cell.workbook()->replaceData(data);
    EXPECT_EQ(NextDateVarName(&cell), QStringLiteral("[DATE][9999]"));
    cell.DefineName(QStringLiteral("[DATE][9999]"), 1, 102, 0);
    // Once 9999 is taken, the next name is empty rather than a reused number. SetDateVars then
    // returns false and leaves 2,102 untouched.
    EXPECT_EQ(NextDateVarName(&cell), QString());
    select(cell, {{2, 102}});
    EXPECT_FALSE(SetDateVars(&cell));
    EXPECT_EQ(marksOf(cell, 2, 102), (Marks{{}, false, false, {}}));
    int col = 0, row = 0, sheet = 0;
    ASSERT_TRUE(cell.GetNameCell(QStringLiteral("[DATE][9999]"), col, row, sheet));
    EXPECT_EQ(QPoint(col, row), QPoint(1, 102)) << "the last date cell keeps its name";
}

TEST(VarCellAutoId, TheRunningNumberMovesWithItsMarks)
{
    TCell cell;
    // Makes 4,4 the top-left of a 2x2 range and 5,5 an inner cell of it.
    cell.MergeCells(4, 4, 5, 5);
    select(cell, {{2, 2}});
    SetAutoId(&cell);
    EXPECT_EQ(marksOf(cell, 2, 2), (Marks{AutoId, true, true, {}}));
    // The tip is set by hand so the move below can be seen to clear it as well.
    cell.SetCellTip(2, 2, 0, TipPrefix + AutoId);

    // On another cell: the first one gives up name, marking, note and comment.
    select(cell, {{3, 3}, {2, 2}});
    // With 3,3 first in the selection, 3,3 takes AutoId and 2,2 loses everything, so only one
    // AutoId name remains.
    SetAutoId(&cell);
    EXPECT_EQ(marksOf(cell, 3, 3), (Marks{AutoId, true, true, {}}));
    EXPECT_EQ(marksOf(cell, 2, 2), (Marks{{}, false, false, {}}));
    EXPECT_EQ(cell.GetNameCount(), 1);

    // Inside a merged range, only its top-left cell counts.
    select(cell, {{5, 5}});
    // 5,5 is inside the merged range, so it gets no name. Cancelling there does not touch the
    // number held by 3,3.
    SetAutoId(&cell);
    EXPECT_EQ(cell.GetCellName(5, 5, 0), QString());
    select(cell, {{5, 5}});
    CancelAutoId(&cell);
    EXPECT_EQ(cell.GetCellName(3, 3, 0), AutoId);

    // 取消 on a cell that does not hold the number changes nothing.
    select(cell, {{2, 2}});
    CancelAutoId(&cell);
    EXPECT_EQ(cell.GetCellName(3, 3, 0), AutoId);
    select(cell, {{3, 3}});
    CancelAutoId(&cell);
    EXPECT_EQ(marksOf(cell, 3, 3), (Marks{{}, false, false, {}}));
    EXPECT_EQ(cell.GetNameCount(), 0);
}

TEST(VarCellColor, OnlyUnlockedCellsOfTheColourOrWithTheNoteAreMarked)
{
    const QColor orange(247, 150, 70);
    struct Case {
        const char *name;
        bool locked;
        bool note;
        QColor back;
        bool marked;
    };
    const Case cases[] = {
        {"the colour", false, false, orange, true},
        {"a neighbouring colour", false, false, QColor(247, 150, 71), false},
        {"no colour", false, false, QColor(), false},
        {"the note, another colour", false, true, QColor(0, 128, 0), true},
        {"locked, the colour", true, false, orange, false},
        {"locked, the note", true, true, QColor(), false},
    };
    TCell cell;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty sheet, so marks and notes from the previous case cannot
        // leak in.
        cell.ResetContent();
        if (c.locked)
            cell.SetCellInputMode(2, 2, 0, cellctrl::InputLocked);
        if (c.note)
            cell.SetCellNote(2, 2, 0, Note);
        if (c.back.isValid())
            cell.SetCellBackColor(2, 2, 0, cell.FindColorIndex(c.back, 1));
        // Matching is exact: 247,150,71, one off in blue, is not marked. A lock wins over both the
        // colour and the note. The return value counts the cells marked.
        EXPECT_EQ(MarkSheetByColor(&cell, orange), c.marked ? 1 : 0);
        EXPECT_EQ(cell.IsCellMarked(2, 2, 0) != 0, c.marked);
        // A marked cell gets the note; a note given by the case stays either way.
        EXPECT_EQ(cell.GetCellNote(2, 2, 0) == Note, c.marked || c.note);
        // Marking by colour never defines names.
        EXPECT_EQ(cell.GetNameCount(), 0);
    }
}

TEST(VarCellRemoval, CancelAllKeepsNamesAndChoiceNotesAndOtherSheets)
{
    TCell cell;
    // Adds a second sheet, then returns to sheet 0, so sheet 1 can show it is left alone.
    cell.InsertSheet(1, 1);
    cell.SetCurSheet(0);
    const QString choiceList = QStringLiteral("<PickSet/>");
    MakeVarCell(&cell, 2, 2, 0);
    cell.DefineName(QStringLiteral("工程名称"), 2, 2, 0);
    cell.SetCellTip(2, 2, 0, TipPrefix + QStringLiteral("工程名称"));
    cell.SetButtonCell(3, 3, 0, QStringLiteral("选"));
    cell.SetCellNote(3, 3, 0, choiceList);
    // A TipPrefix tip on a cell without a note is removed. The plain author's tip on 5,5 is kept.
    cell.SetCellTip(4, 4, 0, TipPrefix + QStringLiteral("旧的"));        // no note
    cell.SetCellTip(5, 5, 0, QStringLiteral("作者的注释"));
    MakeVarCell(&cell, 2, 2, 1);
    CancelAllVarCells(&cell);
    EXPECT_EQ(marksOf(cell, 2, 2), (Marks{QStringLiteral("工程名称"), false, false, {}}));
    EXPECT_EQ(cell.GetCellNote(3, 3, 0), choiceList);
    EXPECT_EQ(cell.GetCellTip(4, 4, 0), QString());
    EXPECT_EQ(cell.GetCellTip(5, 5, 0), QStringLiteral("作者的注释"));
    // The variable cell on sheet 1 keeps its note and mark, so only the current sheet is cleared.
    EXPECT_EQ(marksOf(cell, 2, 2, 1), (Marks{{}, true, true, {}}));

    // The one name left, 工程名称, is removed and counted.
    EXPECT_EQ(ClearAllNames(&cell), 1);
    EXPECT_EQ(cell.GetNameCount(), 0);
}

TEST(VarCellStripBlanks, BlanksAndLineBreaksGoFormulasStay)
{
    struct Case {
        QString text;
        QString result;
    };
    const Case cases[] = {
        {QStringLiteral(" 工程 名称\r\n甲 "), QStringLiteral("工程名称甲")},
        {QStringLiteral("上\n下"), QStringLiteral("上下")},
        {QStringLiteral("左\r右"), QStringLiteral("左右")},
        {QStringLiteral("\t前后\t"), QStringLiteral("前后")},
        {QStringLiteral("全角　空格"), QStringLiteral("全角　空格")},     // only ASCII blanks
        {QStringLiteral("不变"), QStringLiteral("不变")},
    };
    TCell cell;
    int row = 1;
    for (const Case &c : cases)
        cell.SetCellText(1, row++, 0, c.text);
    cell.SetCellText(2, 1, 0, QStringLiteral("1"));
    // B2 depends on B1, so a strip that touched formulas would break it.
    ASSERT_EQ(cell.SetFormula(2, 2, 0, QStringLiteral("B1+1")), 1);
    // Clears the modified flag so the later check sees only what the strip did.
    cell.SetModified(0);
    cell.SelectRange(1, 1, 2, row - 1);
    // The selection covers A1:B6. The four texts with ASCII blanks or line breaks count. The
    // full-width space, 不变, B1 and the B2 formula do not.
    EXPECT_EQ(StripSelection(&cell), 4);
    row = 1;
    for (const Case &c : cases)
        EXPECT_EQ(cell.GetCellText(1, row++, 0), c.result) << c.text.toStdString();
    EXPECT_EQ(cell.GetFormula(2, 2, 0), QStringLiteral("B1+1"));

    // Nothing to strip: no change is recorded.
    cell.SetModified(0);
    // Rows 5 and 6 hold only the full-width and unchanged texts, so nothing is stripped and the
    // flag stays 0.
    cell.SelectRange(1, 5, 1, 6);
    EXPECT_EQ(StripSelection(&cell), 0);
    EXPECT_EQ(cell.IsModified(), 0);
}

TEST(VarCellNames, ChoosingANameMovesItAndCleansTheCellItLeaves)
{
    TCell cell;
    // B2 holds 工程名称 with all marks; C3 is a fresh variable cell.
    MakeVarCell(&cell, 2, 2, 0);
    cell.DefineName(QStringLiteral("工程名称"), 2, 2, 0);
    cell.SetCellTip(2, 2, 0, TipPrefix + QStringLiteral("工程名称"));
    MakeVarCell(&cell, 3, 3, 0);

    // Moving 工程名称 from B2 to C3 carries the name and tip to C3 and strips B2 of its marks, so one
    // name is left.
    SetCellVariable(&cell, 3, 3, 0, QString(), QStringLiteral("工程名称"));
    EXPECT_EQ(marksOf(cell, 3, 3), (Marks{QStringLiteral("工程名称"), true, true, TipPrefix + QStringLiteral("工程名称")}));
    EXPECT_EQ(marksOf(cell, 2, 2), (Marks{{}, false, false, {}}));
    EXPECT_EQ(cell.GetNameCount(), 1);

    // Another name replaces the cell's; the same name in other letter case redefines nothing
    // but the comment follows the spelling chosen.
    SetCellVariable(&cell, 3, 3, 0, QStringLiteral("工程名称"), QStringLiteral("abc"));
    // A new name replaces the old one, which is then gone from the workbook.
    EXPECT_EQ(cell.FindName(QStringLiteral("工程名称")), -1);
    EXPECT_EQ(cell.GetCellName(3, 3, 0), QStringLiteral("abc"));
    SetCellVariable(&cell, 3, 3, 0, QStringLiteral("abc"), QStringLiteral("ABC"));
    // Names compare without letter case: abc stays defined, and only the tip takes the chosen
    // spelling ABC.
    EXPECT_EQ(cell.GetCellName(3, 3, 0), QStringLiteral("abc"));
    EXPECT_EQ(cell.GetCellTip(3, 3, 0), TipPrefix + QStringLiteral("ABC"));

    // A cell that keeps another name keeps its marks when one of its names moves away.
    MakeVarCell(&cell, 4, 4, 0);
    cell.DefineName(QStringLiteral("甲"), 4, 4, 0);
    cell.DefineName(QStringLiteral("乙"), 4, 4, 0);
    // 甲 moves to 5,5. 4,4 still holds 乙, so it keeps its note and mark; its tip was never set.
    SetCellVariable(&cell, 5, 5, 0, QString(), QStringLiteral("甲"));
    EXPECT_EQ(marksOf(cell, 4, 4), (Marks{QStringLiteral("乙"), true, true, {}}));
}

TEST(VarCellSelection, NamedCellsOfTheCurrentSheetAreSelected)
{
    TCell cell;
    cell.InsertSheet(1, 1);
    cell.SetCurSheet(0);
    // With no names the count is 0, and the selection falls back to the current cell 1,1.
    EXPECT_EQ(SelectNamedCells(&cell), 0);
    EXPECT_EQ(SelectedCells(&cell), (QList<QPoint>{{1, 1}})) << "only the current cell";
    cell.DefineName(QStringLiteral("甲"), 2, 2, 0);
    cell.DefineNameRange(QStringLiteral("乙"), 4, 1, 5, 2, 0);
    // 丙 lies on sheet 1, so it is not selected while sheet 0 is current.
    cell.DefineName(QStringLiteral("丙"), 3, 3, 1);
    cell.MoveToCell(6, 6);
    EXPECT_EQ(SelectNamedCells(&cell), 3);
    // The current cell 6,6 is not kept. The range 乙 is listed row by row: (4,1), (5,1), then
    // (4,2), (5,2).
    EXPECT_EQ(SelectedCells(&cell), (QList<QPoint>{{2, 2}, {4, 1}, {5, 1}, {4, 2}, {5, 2}}));
}

TEST(VarCellSeals, FixedSealNamesTakeTheFirstFreeNumber)
{
    TCell cell;
    const int image = cell.AddImageFromBuffer(SealTestData::pngBytes(Qt::red, 4));
    ASSERT_GE(image, 0);
    // With no images named, the first free number is 0001.
    EXPECT_EQ(MakeSealObjectName(&cell, QStringLiteral("公章")), QStringLiteral("ZAD_0001_公章"));
    cell.AddFloatImage(1, 1, 0, QStringLiteral("ZAD_0001_公章"), image);
    // zad_0002 in lower case still takes 0002, so the prefix matches without regard to case.
    cell.AddFloatImage(1, 1, 0, QStringLiteral("zad_0002_公章"), image);
    cell.AddFloatImage(1, 1, 0, QStringLiteral("ZAD_0003_技术章"), image);
    // ZAD_0003_技术章 does not take 0003 for 公章, so numbers are counted per seal name.
    EXPECT_EQ(MakeSealObjectName(&cell, QStringLiteral("公章")), QStringLiteral("ZAD_0003_公章"));
    cellctrl::WorkbookData data = cell.workbook()->data();
    for (int n = 3; n <= MaxNumberedName; ++n)
        data.sheets[0].floatImages.append({QStringLiteral("ZAD_%1_公章").arg(n, 4, 10, QLatin1Char('0')), image});
    cell.workbook()->replaceData(data);
    // Every number up to MaxNumberedName is used for 公章, so the name is empty. 技术章 still has 0001
    // free.
    EXPECT_EQ(MakeSealObjectName(&cell, QStringLiteral("公章")), QString());
    EXPECT_EQ(MakeSealObjectName(&cell, QStringLiteral("技术章")), QStringLiteral("ZAD_0001_技术章"));
}

} // namespace
