// Outline groups: adding and removing with nesting, moving with row and column changes,
// collapsing (view, print, Excel), undo and bytes; and the best-fit sizes.
#include "CellView.h"
#include "SheetOutline.h"
#include "TCell.h"

#include "DocumentProbes.h"
#include "MessageService.h"

#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

// "3-5,1-10" -> groups; levels as normalizeOutline gives them.
QVector<OutlineGroup> groupsOf(const QString &spans)
{
    // Each "first-last" part becomes a level-1, unfolded group, so a part must hold a dash; the
    // real levels come only from normalizeOutline afterwards. For example, "4-9,5-6,12-14" leaves
    // 5-6 at level 2 and the other two at level 1.
    QVector<OutlineGroup> out;
    for (const QString &part : spans.split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u'-');
        out.append({ends[0].toInt(), ends[1].toInt(), 1, false});
    }
    normalizeOutline(out);
    return out;
}

// "1-10:1,3-5:2": span and level of each group in order.
QString describe(const QVector<OutlineGroup> &groups)
{
    // An empty vector joins to an empty string, so the "" layouts in the tables mean "no groups at
    // all".
    QStringList parts;
    for (const OutlineGroup &g : groups)
        parts << QStringLiteral("%1-%2:%3%4").arg(g.first).arg(g.last).arg(g.level).arg(g.collapsed ? QStringLiteral("c") : QString());
    return parts.join(u',');
}

const char *name(OutlineChange c)
{
    // EXPECT_STREQ compares these names, so a failure prints the enum by name and not as a number.
    switch (c) {
    case OutlineChange::Done: return "Done";
    case OutlineChange::Nothing: return "Nothing";
    case OutlineChange::BadSpan: return "BadSpan";
    case OutlineChange::Crossing: return "Crossing";
    case OutlineChange::TooDeep: return "TooDeep";
    }
    // Reached only for a value outside the five listed results.
    return "?";
}

} // namespace

// ---------------------------------------------------------------- the model's rules

TEST(OutlineModel, AddingNestsAndRefusesCrossingRepeatsAndDepth)
{
    // Each case gives the starting groups, the span to add, the expected result, and the layout
    // that must follow. A refused case must give back its starting layout unchanged.
    struct Case { const char *before; int first, last; OutlineChange result; const char *after; };
    const Case cases[] = {
        {"", 3, 5, OutlineChange::Done, "3-5:1"},
        {"", 5, 3, OutlineChange::Done, "3-5:1"},                       // either order
        {"3-5", 1, 10, OutlineChange::Done, "1-10:1,3-5:2"},            // around: the old one goes down a level
        {"1-10", 3, 5, OutlineChange::Done, "1-10:1,3-5:2"},            // inside
        {"1-10", 1, 5, OutlineChange::Done, "1-10:1,1-5:2"},            // sharing the first line
        {"3-5", 6, 8, OutlineChange::Done, "3-5:1,6-8:1"},              // neighbours stay apart
        {"3-5", 4, 8, OutlineChange::Crossing, "3-5:1"},
        {"3-5", 1, 4, OutlineChange::Crossing, "3-5:1"},
        {"3-5", 3, 5, OutlineChange::Nothing, "3-5:1"},
        {"", 0, 3, OutlineChange::BadSpan, ""},                         // header row
        {"", 5, 30, OutlineChange::Done, "5-30:1"},                     // the last data row of 31
        {"", 5, 31, OutlineChange::BadSpan, ""},
        {"1-20,2-19,3-18,4-17,5-16,6-15,7-14", 8, 13, OutlineChange::TooDeep, "1-20:1,2-19:2,3-18:3,4-17:4,5-16:5,6-15:6,7-14:7"},
        {"2-19,3-18,4-17,5-16,6-15,7-14,8-13", 1, 20, OutlineChange::TooDeep, "2-19:1,3-18:2,4-17:3,5-16:4,6-15:5,7-14:6,8-13:7"},
    };
    for (const Case &c : cases) {
        QVector<OutlineGroup> groups = groupsOf(QString::fromLatin1(c.before));
        // The result and the groups are both checked, because a refused change must leave the
        // vector exactly as it was.
        EXPECT_STREQ(name(addOutlineGroup(groups, c.first, c.last, 31)), name(c.result)) << c.before << " + " << c.first << "-" << c.last;
        EXPECT_EQ(describe(groups), QString::fromLatin1(c.after)) << c.before << " + " << c.first << "-" << c.last;
    }
}

TEST(OutlineModel, RemovingTakesOneLevelOffTheSpan)
{
    struct Case { const char *before; int first, last; OutlineChange result; const char *after; };
    // A span that holds whole groups removes the outermost ones inside it. A span inside a group
    // removes the innermost group holding it: 2-2 in "1-10,3-5" removes 1-10 and lifts 3-5 to
    // level 1. A span that crosses a group is Nothing here, not Crossing.
    const Case cases[] = {
        {"1-10,3-5", 1, 10, OutlineChange::Done, "3-5:1"},         // the outer one; the inner moves up
        {"1-10,3-5", 3, 5, OutlineChange::Done, "1-10:1"},
        {"1-10,3-5", 4, 4, OutlineChange::Done, "1-10:1"},         // a line inside: the innermost holding it
        {"1-10,3-5", 2, 2, OutlineChange::Done, "3-5:1"},
        {"3-5,7-9", 1, 10, OutlineChange::Done, ""},               // every outermost group inside
        {"3-5,7-9", 2, 6, OutlineChange::Done, "7-9:1"},
        {"3-5", 6, 6, OutlineChange::Nothing, "3-5:1"},
        {"3-5", 4, 7, OutlineChange::Nothing, "3-5:1"},            // crosses it: neither inside nor holding
        {"3-5", 0, 6, OutlineChange::BadSpan, "3-5:1"},
    };
    for (const Case &c : cases) {
        QVector<OutlineGroup> groups = groupsOf(QString::fromLatin1(c.before));
        // The same 31-line bound applies, so a span starting at the header row is BadSpan and the
        // groups stay.
        EXPECT_STREQ(name(removeOutlineGroups(groups, c.first, c.last, 31)), name(c.result)) << c.before << " - " << c.first << "-" << c.last;
        EXPECT_EQ(describe(groups), QString::fromLatin1(c.after)) << c.before << " - " << c.first << "-" << c.last;
    }
}

TEST(OutlineModel, HiddenLinesJoinUserHiddenAndCollapsedGroups)
{
    Sheet s;
    s.hiddenRows = {2};
    s.rowGroups = groupsOf(QStringLiteral("4-9,5-6,12-14"));
    s.rowGroups[1].collapsed = true;   // 5-6
    s.rowGroups[2].collapsed = true;   // 12-14
    QString hidden;
    for (int r = 1; r <= 15; ++r)
        hidden += HiddenLines(s, true).contains(r) ? u'x' : u'.';
    EXPECT_EQ(hidden, QStringLiteral(".x..xx.....xxx."));
    // With false the query covers the columns, and this sheet has no column groups and no hidden
    // columns.
    EXPECT_FALSE(HiddenLines(s, false).any());

    // showing level 1 folds every group; level 3 (depth + 1) unfolds them all
    EXPECT_TRUE(showOutlineLevel(s.rowGroups, 1));
    // Level 1 folds every group of level 1 or deeper, including the nested 5-6.
    EXPECT_EQ(describe(s.rowGroups), QStringLiteral("4-9:1c,5-6:2c,12-14:1c"));
    EXPECT_TRUE(showOutlineLevel(s.rowGroups, 2));
    // Level 2 opens the level-1 groups and leaves the level-2 group 5-6 folded.
    EXPECT_EQ(describe(s.rowGroups), QStringLiteral("4-9:1,5-6:2c,12-14:1"));
    // Level 3 opens 5-6, so the call reports a change. Asking for the same level again changes
    // nothing and returns false.
    EXPECT_TRUE(showOutlineLevel(s.rowGroups, 3));
    EXPECT_FALSE(showOutlineLevel(s.rowGroups, 3));
}

// ---------------------------------------------------------------- the facade

TEST(OutlineFacade, EachCommandIsOneUndoStepOnTheCurrentSheet)
{
    TCell cell;
    // All group commands below act on the current sheet, sheet 1. The empty check on sheet 0
    // proves this.
    cell.InsertSheet(1, 1);   // the new sheet becomes current
    ASSERT_EQ(cell.GetCurSheet(), 1);
    ASSERT_TRUE(cell.AddRowCompage(3, 5));
    ASSERT_TRUE(cell.AddRowCompage(2, 8));
    // The ends come in reverse order and are stored as the span 2-4.
    ASSERT_TRUE(cell.AddColCompage(4, 2));
    const Workbook &book = *cell.workbook();
    EXPECT_EQ(describe(book.sheet(1).rowGroups), QStringLiteral("2-8:1,3-5:2"));
    EXPECT_EQ(describe(book.sheet(1).colGroups), QStringLiteral("2-4:1"));
    EXPECT_TRUE(book.sheet(0).rowGroups.isEmpty());

    // Removing the outer group lifts 3-5 from level 2 to level 1.
    ASSERT_TRUE(cell.DeleteRowCompage(2, 8));
    EXPECT_EQ(describe(book.sheet(1).rowGroups), QStringLiteral("3-5:1"));
    ASSERT_TRUE(cell.DeleteAllCompage());
    EXPECT_TRUE(book.sheet(1).rowGroups.isEmpty());
    EXPECT_TRUE(book.sheet(1).colGroups.isEmpty());
    // With no groups left, the call fails and leaves a message in LastError. No undo step is
    // added, so the first Undo below reverses the successful delete-all.
    EXPECT_FALSE(cell.DeleteAllCompage());
    EXPECT_FALSE(cell.LastError().isEmpty());

    // Each command was one undo step, so the undos peel them back in reverse order.
    cell.Undo();   // delete all
    EXPECT_EQ(describe(book.sheet(1).rowGroups), QStringLiteral("3-5:1"));
    EXPECT_EQ(describe(book.sheet(1).colGroups), QStringLiteral("2-4:1"));
    cell.Undo();   // delete 2-8
    EXPECT_EQ(describe(book.sheet(1).rowGroups), QStringLiteral("2-8:1,3-5:2"));
    cell.Undo();   // the column group
    EXPECT_TRUE(book.sheet(1).colGroups.isEmpty());
    cell.Redo();
    EXPECT_EQ(describe(book.sheet(1).colGroups), QStringLiteral("2-4:1"));
    // After undo and redo, the workbook still reads as modified.
    EXPECT_EQ(cell.IsModified(), 1);
}

TEST(OutlineFacade, RefusalsAreToldOrReportedAndChangeNothing)
{
    TCell cell;
    ASSERT_TRUE(cell.AddRowCompage(3, 5));
    // Between beginScript and endScript, messages are collected in records() for inspection.
    Messages::beginScript();
    // 4-8 crosses 3-5, so one message goes to the user, with the same text as LastError.
    EXPECT_FALSE(cell.AddRowCompage(4, 8));   // crossing: the user is told
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records()[0].text, cell.LastError());
    EXPECT_TRUE(cell.LastError().contains(QStringLiteral("交叉")));
    Messages::clearRecords();
    // Each of these four refusals is silent: an existing group, a span with no group, a span
    // touching the header column, and a fold of a span that matches no group.
    EXPECT_FALSE(cell.AddRowCompage(3, 5));   // already there: nothing to tell
    EXPECT_FALSE(cell.DeleteRowCompage(7, 9));
    EXPECT_FALSE(cell.AddColCompage(0, 3));
    EXPECT_FALSE(cell.SetRowCompageCollapsed(3, 6, 1));   // no such group
    EXPECT_TRUE(Messages::records().isEmpty());
    Messages::endScript();
    EXPECT_EQ(describe(cell.workbook()->sheet(0).rowGroups), QStringLiteral("3-5:1"));
    // The silent and the told refusals added no undo steps; only the first addition remains.
    EXPECT_EQ(cell.CanUndo(), 1);   // only the first addition
}

TEST(OutlineFacade, GroupsMoveWithRowAndColumnChanges)
{
    // A group over lines 3-5 (nested in 2-8 where given), then one change of the lines.
    struct Case { const char *change; int at, count; const char *rows; };
    const Case cases[] = {
        {"insert", 1, 2, "5-7:1"},
        {"insert", 3, 2, "5-7:1"},          // before its first line: it moves
        {"insert", 4, 2, "3-7:1"},          // inside: it grows
        {"insert", 6, 2, "3-5:1"},          // after it
        {"remove", 4, 1, "3-4:1"},
        {"remove", 1, 2, "1-3:1"},
        {"remove", 3, 3, ""},               // all its lines: gone
        {"remove", 2, 5, ""},
    };
    for (const bool rows : {true, false}) {
        for (const Case &c : cases) {
            TCell cell;
            ASSERT_TRUE(rows ? cell.AddRowCompage(3, 5) : cell.AddColCompage(3, 5));
            const bool insert = qstrcmp(c.change, "insert") == 0;
            if (rows)
                ASSERT_TRUE(insert ? cell.InsertRows(c.at, c.count, 0) : cell.RemoveRows(c.at, c.count, 0));
            else
                ASSERT_TRUE(insert ? cell.InsertCols(c.at, c.count, 0) : cell.RemoveCols(c.at, c.count, 0));
            // outlineGroups picks the row groups or the column groups by the flag, so one
            // expectation serves both passes.
            EXPECT_EQ(describe(outlineGroups(cell.workbook()->sheet(0), rows)), QString::fromLatin1(c.rows))
                << (rows ? "rows " : "cols ") << c.change << " " << c.at << "+" << c.count;
        }
    }
    // Two nested groups squeezed onto one span become one, at level 1.
    TCell cell;
    // Trace: 1-10 and a folded 3-5 become 1-5 and 3-5 after rows 6-10 go. Removing rows 1-2 then
    // gives two groups over 1-3. These merge into one level-1 group that keeps the folded mark.
    ASSERT_TRUE(cell.AddRowCompage(1, 10));
    ASSERT_TRUE(cell.AddRowCompage(3, 5));
    ASSERT_TRUE(cell.SetRowCompageCollapsed(3, 5, 1));
    ASSERT_TRUE(cell.RemoveRows(6, 5, 0));
    ASSERT_TRUE(cell.RemoveRows(1, 2, 0));
    EXPECT_EQ(describe(cell.workbook()->sheet(0).rowGroups), QStringLiteral("1-3:1c"));
}

TEST(OutlineFacade, GroupsTravelWithCopiedSheetsAndInTheBytes)
{
    TCell cell;
    ASSERT_TRUE(cell.AddRowCompage(4, 6));
    ASSERT_TRUE(cell.AddRowCompage(2, 9));
    ASSERT_TRUE(cell.AddColCompage(2, 3));
    ASSERT_TRUE(cell.SetRowCompageCollapsed(4, 6, 1));
    // The copy carries the levels and the folded mark, and it carries the column groups too.
    ASSERT_TRUE(cell.workbook()->copySheet(0, 1));
    EXPECT_EQ(describe(cell.workbook()->sheet(1).rowGroups), QStringLiteral("2-9:1,4-6:2c"));
    EXPECT_EQ(describe(cell.workbook()->sheet(1).colGroups), QStringLiteral("2-3:1"));

    QByteArray bytes;
    // SaveToBuffer returns a positive value on success. The loaded workbook must give both sheets
    // the same outline back.
    ASSERT_GT(cell.SaveToBuffer(bytes), 0);
    TCell back;
    ASSERT_TRUE(back.LoadFromBuffer(bytes)) << back.LastError().toStdString();
    for (int sheet : {0, 1}) {
        EXPECT_EQ(describe(back.workbook()->sheet(sheet).rowGroups), QStringLiteral("2-9:1,4-6:2c"));
        EXPECT_EQ(describe(back.workbook()->sheet(sheet).colGroups), QStringLiteral("2-3:1"));
    }
    // Row 5 lies in the folded 4-6 group, yet its stored height still reads 20.
    EXPECT_EQ(back.GetRowHeight(1, 5, 0), 20);   // folding does not change the stored height
}

// ---------------------------------------------------------------- collapsing shows

TEST(OutlineCollapse, FoldedLinesTakeNoRoomAndUserHiddenOnesStayHidden)
{
    TCell cell;
    ASSERT_TRUE(cell.AddRowCompage(2, 9));
    ASSERT_TRUE(cell.AddRowCompage(4, 6));
    ASSERT_TRUE(cell.HideRow(8, 8));
    // SheetGeometry gives a height of 0 to any line it does not show, whether the user hid it or a
    // fold hid it.
    auto shown = [&] {
        const SheetGeometry g(cell.workbook()->sheet(0));
        QString out;
        for (int r = 1; r <= 10; ++r)
            out += g.rowHeight(r) > 0 ? u'o' : u'.';
        return out;
    };
    // Only the user-hidden row 8 is missing before any fold.
    EXPECT_EQ(shown(), QStringLiteral("ooooooo.oo"));
    ASSERT_TRUE(cell.SetRowCompageCollapsed(4, 6, 1));
    EXPECT_EQ(shown(), QStringLiteral("ooo...o.oo"));
    ASSERT_TRUE(cell.SetRowCompageCollapsed(2, 9, 1));
    // Folding the outer 2-9 hides all its lines, and row 8 stays hidden too.
    EXPECT_EQ(shown(), QStringLiteral("o........o"));
    // Opening the outer group does not open 4-6, because that group keeps its own folded mark.
    ASSERT_TRUE(cell.SetRowCompageCollapsed(2, 9, 0));   // the inner group stays folded
    EXPECT_EQ(shown(), QStringLiteral("ooo...o.oo"));
    ASSERT_TRUE(cell.DeleteAllCompage());                // the groups' lines show; row 8 stays hidden
    EXPECT_EQ(shown(), QStringLiteral("ooooooo.oo"));
    cell.Undo();
    EXPECT_EQ(shown(), QStringLiteral("ooo...o.oo"));
}

TEST(OutlineCollapse, CollapsedRowsAndColumnsDoNotPrint)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TCell cell;
    // The SetCellText arguments are column, row, sheet: the row texts go down column 1 and the two
    // column texts go across row 1.
    const QStringList rowTexts = {QStringLiteral("第一行甲"), QStringLiteral("第二行乙"), QStringLiteral("第三行丙"),
                                  QStringLiteral("第四行丁"), QStringLiteral("第五行戊")};
    for (int i = 0; i < rowTexts.size(); ++i)
        cell.SetCellText(1, i + 1, 0, rowTexts[i]);
    cell.SetCellText(3, 1, 0, QStringLiteral("第三列己"));
    cell.SetCellText(4, 1, 0, QStringLiteral("第四列庚"));
    ASSERT_TRUE(cell.AddRowCompage(2, 3));
    ASSERT_TRUE(cell.AddColCompage(3, 3));
    ASSERT_TRUE(cell.SetRowCompageCollapsed(2, 3, 1));
    ASSERT_TRUE(cell.SetColCompageCollapsed(3, 3, 1));
    const QString pdf = dir.filePath(QStringLiteral("folded.pdf"));
    // Folded rows 2-3 and the folded column 3 must be missing from the PDF text, while their
    // unfolded neighbours are printed.
    ASSERT_TRUE(cell.ExportPdf(pdf, 0, 0, 1));
    const QString text = probes::pdfText(pdf);
    for (const QString &t : {rowTexts[0], rowTexts[3], rowTexts[4], QStringLiteral("第四列庚")})
        EXPECT_TRUE(text.contains(t)) << t.toStdString();
    for (const QString &t : {rowTexts[1], rowTexts[2], QStringLiteral("第三列己")})
        EXPECT_FALSE(text.contains(t)) << t.toStdString();

    // expanded again, they print
    ASSERT_TRUE(cell.ShowRowCompageLevel(2));
    ASSERT_TRUE(cell.ShowColCompageLevel(2));
    ASSERT_TRUE(cell.ExportPdf(pdf, 0, 0, 1));
    const QString all = probes::pdfText(pdf);
    for (const QString &t : {rowTexts[1], rowTexts[2], QStringLiteral("第三列己")})
        EXPECT_TRUE(all.contains(t)) << t.toStdString();
}

TEST(OutlineCollapse, ExcelFilesCarryTheOutline)
{
    const QString python = probes::pythonWithOpenpyxl();
    // The test is skipped, not failed, when no Python with openpyxl is available to read the file
    // back.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with openpyxl reads the file back";
    QTemporaryDir dir;
    TCell cell;
    ASSERT_TRUE(cell.AddRowCompage(2, 6));
    ASSERT_TRUE(cell.AddRowCompage(3, 4));
    ASSERT_TRUE(cell.AddColCompage(2, 3));
    ASSERT_TRUE(cell.SetRowCompageCollapsed(3, 4, 1));
    const QString file = dir.filePath(QStringLiteral("outline.xlsx"));
    ASSERT_TRUE(cell.ExportExcelFile(file));
    QProcess p;
    // The script prints each row's outline level, with "h" when the row is hidden, and then the
    // levels of columns A to D. The folded inner group 3-4 must be level 2 and hidden, 2-6 level
    // 1, and columns B and C level 1.
    p.start(python, {QStringLiteral("-c"), QStringLiteral(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(' '.join('%d:%d%s' % (r, ws.row_dimensions[r].outline_level or 0, 'h' if ws.row_dimensions[r].hidden else '') for r in range(1, 8)))\n"
        "print(' '.join('%s:%d' % (c, ws.column_dimensions[c].outline_level or 0) for c in 'ABCD'))\n"),
        file});
    // The wait allows up to 60 seconds for the interpreter to start and finish.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    // If the script fails, its stderr is shown in the failure message.
    ASSERT_GE(lines.size(), 2) << p.readAllStandardError().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("1:0 2:1 3:2h 4:2h 5:1 6:1 7:0"));
    EXPECT_EQ(lines[1], QStringLiteral("A:0 B:1 C:1 D:0"));
}

// ---------------------------------------------------------------- the view's buttons

TEST(OutlineView, ClickingAGroupButtonFoldsAndUnfoldsIt)
{
    TCell cell;
    cell.resize(700, 500);
    cell.show();
    // The widget must be exposed before clicks on the viewport reach it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    CellView *view = cell.view();
    const int plainHeader = view->headerWidth();
    ASSERT_TRUE(cell.AddRowCompage(3, 5));
    ASSERT_TRUE(cell.AddRowCompage(2, 8));
    ASSERT_TRUE(cell.AddColCompage(2, 3));
    // Adding groups widens the row header, since the outline bar needs room for the nesting
    // levels.
    EXPECT_GT(view->headerWidth(), plainHeader);   // the bar makes room for two levels
    // The rows have two levels against the columns' one, so the bar for rows is wider than the bar
    // for columns is high.
    EXPECT_GT(view->outlineBarWidth(), view->outlineBarHeight());

    // Finds the drawn button for a given orientation and span. It returns nullopt when the button
    // is not drawn, as when an outer fold hides it.
    auto button = [&](bool rows, int first, int last) -> std::optional<CellView::OutlineButton> {
        for (const CellView::OutlineButton &b : view->outlineButtons())
            if (b.rows == rows && b.first == first && b.last == last)
                return b;
        return std::nullopt;
    };
    auto click = [&](const CellView::OutlineButton &b) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, b.rect.center());
    };
    const auto inner = button(true, 3, 5);
    ASSERT_TRUE(inner);
    // on the row after the group, in the second lane
    const QRect row6 = view->cellRect(1, 6, false);
    EXPECT_TRUE(inner->rect.center().y() >= row6.top() && inner->rect.center().y() <= row6.bottom());
    EXPECT_GT(inner->rect.left(), button(true, 2, 8)->rect.left());

    // The current cell is on row 4, inside the group about to fold.
    cell.MoveToCell(2, 4);
    click(*inner);
    EXPECT_TRUE(cell.workbook()->sheet(0).rowGroups[1].collapsed);
    EXPECT_EQ(view->cellRect(1, 4, false).height(), 0);
    EXPECT_FALSE(view->cellRect(1, 6, false).isEmpty());
    // The fold moved the current cell off the hidden lines, onto row 6.
    EXPECT_EQ(cell.GetCurRow(), 6);   // off the folded lines, onto the button's line
    // the arrow keys step over folded lines
    cell.MoveToCell(2, 2);
    // Down from row 2 skips the folded rows 3-5 and lands on row 6; Up returns to row 2.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(cell.GetCurRow(), 6);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(cell.GetCurRow(), 2);
    click(*button(true, 3, 5));
    EXPECT_FALSE(cell.workbook()->sheet(0).rowGroups[1].collapsed);
    EXPECT_GT(view->cellRect(1, 4, false).height(), 0);
    // The fold and the unfold were each an undo step, but the undo count still reads 1.
    EXPECT_EQ(cell.CanUndo(), 1);
    // Undoing the unfold folds the group again; Redo reopens it for the steps below.
    cell.Undo();   // folding is a change of the form (it prints so): undone like one
    EXPECT_TRUE(cell.workbook()->sheet(0).rowGroups[1].collapsed);
    cell.Redo();

    // the outer group folds the inner one's button away with it
    click(*button(true, 2, 8));
    EXPECT_FALSE(button(true, 3, 5));
    // column groups have their own buttons; level button 1 folds every row group
    click(*button(false, 2, 3));
    EXPECT_TRUE(cell.workbook()->sheet(0).colGroups[0].collapsed);
    // This click reopens 2-8, so that the level button below has a group to fold.
    click(*button(true, 2, 8));
    // Level buttons are told apart by first == 0. Pressing the row one for level 1 folds both row
    // groups.
    for (const CellView::OutlineButton &b : view->outlineButtons())
        if (b.rows && b.first == 0 && b.level == 1)
            click(b);
    EXPECT_EQ(describe(cell.workbook()->sheet(0).rowGroups), QStringLiteral("2-8:1c,3-5:2c"));

    // a preview refuses: nothing folds
    cell.SetReadOnly(1);
    click(*button(true, 2, 8));
    EXPECT_TRUE(cell.workbook()->sheet(0).rowGroups[0].collapsed);
    // Only when the environment variable is set does the test unfold everything and save a picture
    // of the widget.
    if (const QString shots = qEnvironmentVariable("QUARROW_SHOT_DIR"); !shots.isEmpty()) {
        cell.SetReadOnly(0);
        cell.ShowRowCompageLevel(2);
        cell.SetColCompageCollapsed(2, 3, 0);
        cell.grab().save(QDir(shots).filePath(QStringLiteral("outline.png")));
    }
}

// ---------------------------------------------------------------- best fit

TEST(BestFit, SizesFollowTheTextsAndFonts)
{
    TCell cell;
    // A row or column with no text measures at the default size.
    EXPECT_EQ(cell.GetRowBestHeight(3, 0), DefaultRowHeight);   // nothing in it
    EXPECT_EQ(cell.GetColBestWidth(3, 0), DefaultColWidth);
    // Row 0, sheet 5 and a column index equal to GetCols all fall outside the sheet, and each
    // measures 0.
    EXPECT_EQ(cell.GetRowBestHeight(0, 0), 0);                  // no such row / sheet
    EXPECT_EQ(cell.GetColBestWidth(3, 5), 0);
    EXPECT_EQ(cell.GetColBestWidth(cell.GetCols(0), 0), 0);

    // The arguments are column, row, sheet, so both texts sit in column 2, in rows 2 and 3.
    cell.SetCellText(2, 2, 0, QStringLiteral("施工"));
    const int shortWidth = cell.GetColBestWidth(2, 0);
    const int plainHeight = cell.GetRowBestHeight(2, 0);
    cell.SetCellText(2, 3, 0, QStringLiteral("施工单位项目负责人签字"));
    const int longWidth = cell.GetColBestWidth(2, 0);
    EXPECT_GT(longWidth, shortWidth);
    EXPECT_GT(longWidth, DefaultColWidth);   // wider than the column it is in
    EXPECT_EQ(cell.GetRowBestHeight(3, 0), plainHeight);

    cell.SetCellFontSize(2, 2, 0, 24);
    // A 24-point font makes the row more than one and a half times its plain best height.
    EXPECT_GT(cell.GetRowBestHeight(2, 0), plainHeight * 3 / 2);
    EXPECT_GT(cell.GetColBestWidth(2, 0), shortWidth);

    // two lines are taller than one; a wrapped long text takes lines in its column's width
    cell.SetCellText(4, 4, 0, QStringLiteral("第一行\n第二行"));
    EXPECT_GT(cell.GetRowBestHeight(4, 0), plainHeight * 3 / 2);
    cell.SetCellText(5, 5, 0, QStringLiteral("监理单位 审核意见 同意 开工 请 按 计划 施工"));
    const int oneLine = cell.GetRowBestHeight(5, 0);
    cell.SetCellTextStyle(5, 5, 0, TextWrap);
    // Wrapped in its narrow column, the long text takes more than two lines.
    EXPECT_GT(cell.GetRowBestHeight(5, 0), oneLine * 2);
    // Column 5 is widened to 2000 and the text fits on one line again, so the row measures as
    // before wrapping.
    ASSERT_TRUE(cell.SetColWidth(1, 2000, 5, 0));
    EXPECT_EQ(cell.GetRowBestHeight(5, 0), oneLine);   // wide enough for one line again

    // a merged title is left out: the row and column measure as empty
    cell.SetCellText(7, 8, 0, QStringLiteral("很长很长的合并标题很长很长的合并标题"));
    cell.SetCellFontSize(7, 8, 0, 20);
    // The title is merged across columns 7-9 in row 8. Merged cells are not measured, so row 8 and
    // column 7 read as empty.
    ASSERT_TRUE(cell.workbook()->mergeCells({7, 8, 9, 8}, 0));
    EXPECT_EQ(cell.GetRowBestHeight(8, 0), DefaultRowHeight);
    EXPECT_EQ(cell.GetColBestWidth(7, 0), DefaultColWidth);

    // numbers measure as shown
    cell.SetCellDouble(6, 2, 0, 1234567.5);
    const int bare = cell.GetColBestWidth(6, 0);
    cell.SetCellNumType(6, 2, 0, NumNumber);
    cell.SetCellSeparator(6, 2, 0, SeparatorOn);
    cell.SetCellDigital(6, 2, 0, 2);
    // The width is measured on the formatted text with separators and two decimals, which is
    // longer than the bare number.
    ASSERT_EQ(cell.GetCellDisplayText(6, 2, 0), QStringLiteral("1,234,567.50"));
    EXPECT_GT(cell.GetColBestWidth(6, 0), bare);
}
