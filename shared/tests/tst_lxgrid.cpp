// The list grid and its column model: header layout and row arithmetic, per-cell answers with
// the form's last word, hidden per-row values, check-box texts, number display, the header-click
// editing rule and the editing path through the view.
#include "LxGrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh grid and its column model; `s` refers to the object `LxSetting()`
// returns, so it is bound after `grid` is built and lives no longer than it.
struct GridFixture : ::testing::Test {
    // The C locale is made the default so that number display, such as "1,234.5" shown as
    // "1234.5", does not depend on the machine's locale.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    TLxGrid grid;
    TLxSetting &s = *grid.LxSetting();
};

TEST_F(GridFixture, HiddenLastColumnKeepsItsCellsUnshown)
{
    grid.SetRowCount(3);
    for (int i = 0; i < 5; ++i)
        s.XColums().Add(QStringLiteral("c%1").arg(i), 50 + i);
    // The hidden last column drops `ColCount` to 4 and the model's `columnCount` to 4, yet
    // `Cells(4, row)` still holds a value for each row.
    s.XColums()[4]->SetVisible(false);
    s.SetActive(true);
    EXPECT_EQ(grid.ColCount(), 4);
    EXPECT_EQ(grid.HeaderRowCount(), 1);
    EXPECT_EQ(grid.RowCount(), 3);
    // `Cells` takes column then row: header row 0 of column 3 is its caption "c3", and widths were
    // 50 + i, so column 2 is 52.
    EXPECT_EQ(grid.Cells(3, 0), QStringLiteral("c3"));
    EXPECT_EQ(grid.ColWidths(2), 52);

    grid.SetCells(4, 1, QStringLiteral("hidden"));
    EXPECT_EQ(grid.Cells(4, 1), QStringLiteral("hidden"));
    EXPECT_EQ(grid.model()->columnCount(), 4);
    // Row operations carry the value past the last column along with its row.
    grid.InsertRows(1, 1);
    // Inserting one row at 1 pushes the value from row 1 down to row 2.
    EXPECT_EQ(grid.Cells(4, 2), QStringLiteral("hidden"));
    grid.SwapRows(1, 2);
    // Swapping rows 1 and 2 brings the value back to row 1.
    EXPECT_EQ(grid.Cells(4, 1), QStringLiteral("hidden"));
    grid.RemoveRows(1, 1);
    // Removing row 1 removes the hidden value with it, so the cell then reads empty.
    EXPECT_EQ(grid.Cells(4, 1), QString());
}

// Group A holds leaves B (40) and C (41), followed by leaf D: three leaf columns and two header
// rows.
TEST_F(GridFixture, GroupCaptionSpansItsLeavesAndALeafSpansTheHeaderRows)
{
    TXColumn *a = s.XColums().Add(QStringLiteral("A"));
    a->Columns()->Add(QStringLiteral("B"), 40);
    a->Columns()->Add(QStringLiteral("C"), 41);
    s.XColums().Add(QStringLiteral("D"), 42);
    s.SetActive(true);

    EXPECT_EQ(grid.ColCount(), 3);
    EXPECT_EQ(grid.HeaderRowCount(), 2);
    EXPECT_EQ(s.HeaderDepth(), 2);
    QRect span;
    // Asking at column 1 gives the span's own origin, column 0: the caption A covers two columns
    // of one row.
    ASSERT_TRUE(grid.CellSpan(1, 0, span));
    EXPECT_EQ(span, QRect(0, 0, 2, 1));
    EXPECT_EQ(grid.Cells(0, 0), QStringLiteral("A"));
    EXPECT_EQ(grid.Cells(0, 1), QStringLiteral("B"));
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("C"));
    // D has no group above it, so its caption covers both header rows: x 2, y 0, width 1, height
    // 2.
    ASSERT_TRUE(grid.CellSpan(2, 1, span));
    EXPECT_EQ(span, QRect(2, 0, 1, 2));
    EXPECT_EQ(grid.Cells(2, 0), QStringLiteral("D"));
    EXPECT_EQ(s.ColumnAt(2)->Caption, QStringLiteral("D"));
    // `ColumnAt` counts leaves only, so index 3 is past D and gives null.
    EXPECT_EQ(s.ColumnAt(3), nullptr);
    EXPECT_EQ(grid.ColWidths(1), 41);
    // Only leaves answer for a grid column: the group is never ColumnAt.
    EXPECT_EQ(grid.GetColumnCaption(0), QStringLiteral("B"));

    // QUARROW_SHOT_DIR: a picture of the header to look at.
    if (const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR"); !dir.isEmpty()) {
        // Runs only with the variable set: it disables C, adds a check-box and a combo column, and
        // re-applies, all to draw a fuller header.
        a->Columns()->Items(1)->Enabled = false;
        s.XColums().Add(QStringLiteral("check"))->Editor = LxTypes::edDataCheckBox;
        s.XColums().Add(QStringLiteral("list"))->Editor = LxTypes::edComboList;
        s.Apply();
        grid.SetRowCount(5);
        // Header rows are 0 and 1, so row 2 is the first data row, and `SetRowCount(5)` leaves
        // three data rows.
        grid.SetCells(0, 2, QStringLiteral("文本很长很长很长的一段"));
        grid.SetCells(3, 2, QStringLiteral("True"));
        grid.SetCells(4, 3, QStringLiteral("普通"));
        grid.resize(400, 200);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        grid.grab().save(dir + QStringLiteral("/lxgrid.png"));
    }
}

// With `AbsVisibleChild`, the hidden group's leaves x and y still show without their caption,
// giving 3 columns and one header row. Without it the whole group goes and only z is left.
TEST_F(GridFixture, HiddenGroupShowsItsChildrenOnlyWithAbsVisibleChild)
{
    struct Case { bool absVisible; int cols; int depth; };
    for (const Case &c : {Case{true, 3, 1}, Case{false, 1, 1}}) {
        // Each case builds its own grid, so the two models never mix.
        TLxGrid g;
        TLxSetting &m = *g.LxSetting();
        TXColumn *group = m.XColums().Add(QStringLiteral("G"));
        group->SetVisible(false);
        group->AbsVisibleChild = c.absVisible;
        group->Columns()->Add(QStringLiteral("x"));
        group->Columns()->Add(QStringLiteral("y"));
        m.XColums().Add(QStringLiteral("z"));
        m.SetActive(true);
        EXPECT_EQ(g.ColCount(), c.cols) << c.absVisible;
        EXPECT_EQ(g.HeaderRowCount(), c.depth) << c.absVisible;
        EXPECT_EQ(g.Cells(0, 0), c.absVisible ? QStringLiteral("x") : QStringLiteral("z"));
    }
}

TEST_F(GridFixture, ApplyKeepsTheNumberOfDataRows)
{
    struct Case { int rows; int fixed; int expected; };
    // Two data rows stay two when the header grows to two rows; a header-only grid gets one.
    for (const Case &c : {Case{3, 1, 4}, Case{1, 1, 3}, Case{0, 1, 3}, Case{5, 0, 7}}) {
        TLxGrid g;
        g.SetFixedRows(c.fixed);
        g.SetRowCount(c.rows);
        TXColumn *a = g.LxSetting()->XColums().Add(QStringLiteral("A"));
        a->Columns()->Add(QStringLiteral("B"));
        g.LxSetting()->SetActive(true);
        EXPECT_EQ(g.RowCount(), c.expected) << c.rows << "/" << c.fixed;
        // Whatever was set before, the fixed rows follow the header depth.
        EXPECT_EQ(g.FixedRows(), 2);
    }
}

TEST_F(GridFixture, ApplyClearsEveryCellAndRebuildsFromTheModel)
{
    grid.SetRowCount(3);
    // This value sits in column 7, past any column, and must still be cleared by `Apply`.
    grid.SetCells(7, 2, QStringLiteral("old"));
    s.XColums().Add(QStringLiteral("a"));
    s.SetActive(true);
    grid.SetCells(0, 1, QStringLiteral("x"));
    grid.MergeCells(0, 1, 1, 2);
    s.XColums().Add(QStringLiteral("b"));
    s.Apply();
    // `Apply` empties stored text, including text outside the columns, and undoes the merge made
    // at (0, 1).
    EXPECT_EQ(grid.Cells(7, 2), QString());
    EXPECT_EQ(grid.Cells(0, 1), QString());
    QRect span;
    // The return value is ignored here; the span must be the single cell (0, 1).
    grid.CellSpan(0, 1, span);
    EXPECT_EQ(span, QRect(0, 1, 1, 1));
    EXPECT_EQ(grid.ColCount(), 2);
    // `Apply` rebuilds the grid without switching the model off.
    EXPECT_TRUE(s.Active());
}

TEST_F(GridFixture, FixedRowHeightsAreAppliedPerHeaderRow)
{
    const int fh = grid.FixedRowHeight();
    TXColumn *a = s.XColums().Add(QStringLiteral("A"));
    a->Columns()->Add(QStringLiteral("B"));
    // A single height is used for both header rows.
    s.FixedRowHeights = QStringLiteral("30");
    s.SetActive(true);
    EXPECT_EQ(grid.RowHeights(0), 30);
    EXPECT_EQ(grid.RowHeights(1), 30);

    TLxGrid other;
    TXColumn *b = other.LxSetting()->XColums().Add(QStringLiteral("A"));
    b->Columns()->Add(QStringLiteral("B"));
    // The first entry gives row 0 a height of 30. "abc" is not a number, so row 1 keeps the grid's
    // height `fh`.
    other.LxSetting()->FixedRowHeights = QStringLiteral("30,abc");
    other.LxSetting()->SetActive(true);
    EXPECT_EQ(other.RowHeights(0), 30);
    EXPECT_EQ(other.RowHeights(1), fh);
}

TEST_F(GridFixture, VisibleKeysShowAColumnWhenEveryKeyMatches)
{
    TXColumn *c = s.XColums().Add(QStringLiteral("k"));
    s.XColums().Add(QStringLiteral("always"));
    c->SetVisible(false);
    // The hidden column shows only when every entry here is found in `KeyList`; the extra "kind=b"
    // in the list does not stop it.
    c->VisibleKeys = {QStringLiteral("mode=1"), QStringLiteral("Kind=a")};
    // Key names match without regard to case: "MODE=1" matches "mode=1" and "kind=a" matches
    // "Kind=a".
    s.KeyList = {QStringLiteral("MODE=1"), QStringLiteral("kind=a"), QStringLiteral("kind=b")};
    s.SetActive(true);
    EXPECT_EQ(grid.ColCount(), 2);
    s.KeyList = {QStringLiteral("mode=1"), QStringLiteral("kind=A")}; // values compare exactly
    s.Apply();
    EXPECT_EQ(grid.ColCount(), 1);
}

TEST_F(GridFixture, DigitColumnsShowNumbersWithAtMostTheirDecimals)
{
    // `Digit` applies to column 0 only. Row 1 is the first data row, and column 1 is the plain
    // column used for comparison.
    s.XColums().Add(QStringLiteral("n"))->Digit = 2;
    s.XColums().Add(QStringLiteral("t"));
    s.SetActive(true);
    // Numbers are rounded to at most two decimals without padding ("2.5" stays). Text that is not
    // a number, exponent forms such as "1e5" and the empty string pass through unchanged. A group
    // separator is dropped, and a result of -0 shows as "0".
    const struct { const char *text; const char *shown; } cases[] = {
        {"3.14159", "3.14"}, {"2.5", "2.5"}, {"word", "word"}, {"7", "7"},
        {"1e5", "1e5"},      {"", ""},       {"1,234.5", "1234.5"},
        // halves round away from zero on the decimal digits, as the sheet and ROUND do
        {"-1.005", "-1.01"}, {"2.675", "2.68"}, {"-0.001", "0"},
    };
    for (const auto &c : cases) {
        grid.SetCells(0, 1, QString::fromUtf8(c.text));
        grid.SetCells(1, 1, QString::fromUtf8(c.text));
        EXPECT_EQ(grid.GetDisplayText(0, 1), QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(grid.GetDisplayText(1, 1), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(grid.Cells(0, 1), QString::fromUtf8(c.text)); // the stored text is untouched
    }
    // The form's float-format event has the last word.
    grid.OnGetFloatFormat = [](int, int, bool &isFloat, QString &format) {
        isFloat = true;
        format = QStringLiteral("#0.#");
    };
    grid.SetCells(0, 1, QStringLiteral("3.14159"));
    EXPECT_EQ(grid.GetDisplayText(0, 1), QStringLiteral("3.1"));
}

TEST_F(GridFixture, ReadOnlyColumnAndTheFormsLastWord)
{
    s.XColums().Add(QStringLiteral("edit"));
    TXColumn *ro = s.XColums().Add(QStringLiteral("ro"));
    // With `Enabled` false, column 1 refuses edits through `CanEditCell`, the model's flags and
    // `CommitCellText`, and its header text is blue.
    ro->Enabled = false;
    s.SetActive(true);
    EXPECT_TRUE(grid.CanEditCell(0, 1));
    EXPECT_FALSE(grid.CanEditCell(1, 1));
    EXPECT_EQ(grid.CellFontColor(1, 0), QColor(0, 0, 255)); // clBlue header text
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.CommitCellText(1, 1, QStringLiteral("typed")));
    EXPECT_EQ(grid.Cells(1, 1), QString());

    // The event can grant editing that the column refuses. It is reset afterwards so that the next
    // checks see the model's own answer.
    grid.OnCanEditCell = [](int col, int, bool &can) { if (col == 1) can = true; };
    EXPECT_TRUE(grid.CanEditCell(1, 1));
    grid.OnCanEditCell = nullptr;

    // Inactive: every answer is the plain grid's and the cells stay.
    grid.SetCells(0, 1, QStringLiteral("kept"));
    // Switching the model off keeps the two columns and their text, and the read-only rule no
    // longer applies.
    s.SetActive(false);
    EXPECT_TRUE(grid.CanEditCell(1, 1));
    EXPECT_EQ(grid.Cells(0, 1), QStringLiteral("kept"));
    EXPECT_EQ(grid.ColCount(), 2);
}

TEST_F(GridFixture, HeaderClickTogglesEditingOnlyAwayFromTheBorder)
{
    s.XColums().Add(QStringLiteral("a"), 100);
    TXColumn *ro = s.XColums().Add(QStringLiteral("ro"), 100);
    ro->Enabled = false;
    s.SetActive(true);
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QHeaderView *header = grid.horizontalHeader();
    // `CellRect` gives the header cell in grid coordinates; each click maps it into the header
    // viewport.
    const QRect cell = grid.CellRect(1, 0);
    ASSERT_TRUE(cell.isValid());

    // 4 pixels inside the left border: left for sizing, nothing changes.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->viewport()->mapFrom(&grid, QPoint(cell.left() + 4, cell.center().y())));
    EXPECT_FALSE(ro->Enabled);
    QTest::mouseClick(header->viewport(), Qt::RightButton, {}, header->viewport()->mapFrom(&grid, cell.center()));
    EXPECT_FALSE(ro->Enabled);

    // A left click in the middle enables the column. Its header text then takes the column's own
    // font colour instead of blue.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->viewport()->mapFrom(&grid, cell.center()));
    EXPECT_TRUE(ro->Enabled);
    EXPECT_TRUE(grid.CanEditCell(1, 1));
    EXPECT_EQ(grid.CellFontColor(1, 0), ro->Font()->color());

    // A dialog with read-only columns switches the rule off: the click then changes nothing.
    s.ClickToChangeEditCol = false;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->viewport()->mapFrom(&grid, cell.center()));
    EXPECT_TRUE(ro->Enabled);
}

TEST_F(GridFixture, ComboAnswersAndCheckBoxTexts)
{
    TXColumn *list = s.XColums().Add(QStringLiteral("list"));
    list->Editor = LxTypes::edComboList;
    list->ComboItems = {QStringLiteral("甲"), QStringLiteral("乙")};
    TXColumn *check = s.XColums().Add(QStringLiteral("check"));
    check->Editor = LxTypes::edDataCheckBox;
    TXColumn *roCheck = s.XColums().Add(QStringLiteral("ro check"));
    roCheck->Editor = LxTypes::edDataCheckBox;
    roCheck->Enabled = false;
    s.SetActive(true);

    // Column 0 is the combo column, but row 0 is the header, so only (0, 1) answers true there.
    // The check-box column 1 never does.
    EXPECT_TRUE(grid.HasCombo(0, 1));
    EXPECT_FALSE(grid.HasCombo(0, 0));
    EXPECT_FALSE(grid.HasCombo(1, 1));
    // The event overrides the column: the combo is now offered only on row 0, which reverses both
    // answers.
    grid.OnHasComboBox = [](int, int row, bool &combo) { combo = row == 0; };
    EXPECT_FALSE(grid.HasCombo(0, 1));
    EXPECT_TRUE(grid.HasCombo(0, 0));
    grid.OnHasComboBox = nullptr;
    TEditorType editor = LxTypes::edNormal;
    QStringList items;
    // The editor kind and its item list come from the column.
    grid.GetCellEditor(0, 1, true, editor, items);
    EXPECT_EQ(editor, LxTypes::edComboList);
    EXPECT_EQ(items, list->ComboItems);

    EXPECT_EQ(grid.GetCellType(1, 1), LxTypes::ctDataCheckBox);
    EXPECT_EQ(grid.GetCellType(1, 0), LxTypes::ctEmpty);
    int clicks = 0;
    // True adds 1 and false adds 10, so a total of 11 means one click to true and one to false.
    grid.OnCheckBoxClick = [&](int, int, bool state) { clicks += state ? 1 : 10; };
    grid.SetCells(1, 1, QStringLiteral("yes"));
    EXPECT_TRUE(grid.ToggleCheckCell(1, 1)); // anything but "True" becomes "True"
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("True"));
    // Model row 0 is grid row 1 because of the single header row. Unchecking it stores "False".
    EXPECT_TRUE(grid.model()->setData(grid.model()->index(0, 1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(grid.Cells(1, 1), QStringLiteral("False"));
    EXPECT_EQ(clicks, 11);
    // Check-box cells show no display text.
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 1), Qt::DisplayRole), QVariant());
    // The read-only check column refuses the toggle and keeps its empty cell.
    EXPECT_FALSE(grid.ToggleCheckCell(2, 1));
    EXPECT_EQ(grid.Cells(2, 1), QString());
}

TEST_F(GridFixture, TypedEditGoesThroughValidation)
{
    s.XColums().Add(QStringLiteral("name"), 120);
    s.SetActive(true);
    grid.SetRowCount(3);
    grid.resize(300, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    int done = 0;
    // The validator may rewrite the value (here it trims it) and may reject it.
    grid.OnCellValidate = [](int, int, QString &value, bool &valid) {
        value = value.trimmed();
        valid = !value.isEmpty();
    };
    grid.OnEditCellDone = [&](int, int) { ++done; };
    grid.SetCells(0, 1, QStringLiteral("old"));

    // `row` is a grid row, and its model row is `row - 1` because of the one header row.
    auto typeInto = [&](int row, const QString &text) {
        grid.FocusCell(0, row);
        grid.edit(grid.model()->index(row - 1, 0));
        auto *edit = qobject_cast<QLineEdit *>(grid.indexWidget(grid.model()->index(row - 1, 0)));
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits on a queued call
    };
    // Two spaces trim to empty, so the edit is rejected: "old" stays and the done event does not
    // fire.
    typeInto(1, QStringLiteral("  "));
    EXPECT_EQ(grid.Cells(0, 1), QStringLiteral("old"));
    EXPECT_EQ(done, 0);
    // " new " is stored trimmed as "new", and the done event fires once.
    typeInto(2, QStringLiteral(" new "));
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("new"));
    EXPECT_EQ(done, 1);
}

TEST_F(GridFixture, WidthChangesSurviveTheNextApply)
{
    s.XColums().Add(QStringLiteral("a"), 50);
    s.XColums().Add(QStringLiteral("b"), 60);
    s.SetActive(true);
    // Resizing a header section writes the width back to the column, so `Apply` rebuilds at 99.
    grid.horizontalHeader()->resizeSection(1, 99);
    EXPECT_EQ(s.XColums()[1]->Width, 99);
    s.Apply();
    EXPECT_EQ(grid.ColWidths(1), 99);
    // While the model is inactive the grid's widths are its own.
    s.SetActive(false);
    grid.SetColWidths(0, 10);
    // While the model is inactive, a grid width change does not reach the column, which keeps 50.
    EXPECT_EQ(s.XColums()[0]->Width, 50);
}

TEST_F(GridFixture, ColumnMoveReordersTheModel)
{
    for (const char *c : {"a", "b", "c"})
        s.XColums().Add(QString::fromLatin1(c));
    s.SetActive(true);
    // Moving grid column 0 to 2 moves "a" to the end of the model, so "b" becomes leaf 0.
    grid.ColumnMoved(0, 2);
    EXPECT_EQ(s.XColums()[2]->Caption, QStringLiteral("a"));
    EXPECT_EQ(s.ColumnAt(0)->Caption, QStringLiteral("b"));
}

TEST_F(GridFixture, AssignCopiesTheModelWithoutApplying)
{
    s.XColums().Add(QStringLiteral("a"))->Columns()->Add(QStringLiteral("sub"));
    s.ColorIDs()->Add(QStringLiteral("red"), QStringLiteral("k"), 0xFF);
    s.ColorIDs()->Add(QStringLiteral("red2"), QStringLiteral("k"), 0xFE);
    s.XName = QStringLiteral("mine");
    s.SetActive(true);
    TLxGrid copy;
    const int cols = copy.ColCount();
    // `Assign` copies columns, colour keys and the active flag but not `XName`, and it does not
    // rebuild the copy's columns.
    copy.LxSetting()->Assign(s);
    EXPECT_TRUE(copy.LxSetting()->Active());
    EXPECT_EQ(copy.ColCount(), cols);
    EXPECT_EQ(copy.LxSetting()->XName, QString());
    EXPECT_EQ(copy.LxSetting()->XColums()[0]->Columns()->Items(0)->Caption, QStringLiteral("sub"));
    quint32 color = 0;
    bool found = false;
    // Two entries share key "k" and the later one is found. The lookup is case-sensitive, so "K"
    // finds nothing.
    copy.FindColorByKey(QStringLiteral("k"), color, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(color, 0xFEu); // the last match wins
    copy.FindColorByKey(QStringLiteral("K"), color, found);
    EXPECT_FALSE(found);
}

TEST_F(GridFixture, LoadingAMissingSettingsFileAppliesAnEmptyModel)
{
    s.XColums().Add(QStringLiteral("a"));
    s.XName = QStringLiteral("n");
    s.XFileName = QStringLiteral("x.xml");
    s.SetActive(true);
    // A missing file still counts as a successful load: it empties the columns and applies them.
    // `XName` and `XFileName` keep their values.
    EXPECT_TRUE(s.LoadFromFile(QStringLiteral("/nonexistent/settings.xml")));
    EXPECT_EQ(s.XColums().Count(), 0);
    EXPECT_EQ(grid.ColCount(), 0);
    EXPECT_EQ(s.XName, QStringLiteral("n"));
    EXPECT_EQ(s.XFileName, QStringLiteral("x.xml"));
}

TEST_F(GridFixture, RowSelectionAndCurrentRow)
{
    s.XColums().Add(QStringLiteral("a"));
    s.SetActive(true);
    grid.SetRowCount(5);
    // 5 rows less one header row gives 4 data rows.
    EXPECT_EQ(grid.DataRowCount(), 4);
    grid.SelectRow(3);
    grid.SelectRow(1);
    // Selected rows come back in ascending order, whatever order they were selected in.
    EXPECT_EQ(grid.SelectedRows(), (QList<int>{1, 3}));
    grid.ClearRowSelect();
    EXPECT_EQ(grid.SelectedRowCount(), 0);
    grid.FocusCell(0, 4);
    EXPECT_EQ(grid.Row(), 4);
    grid.MoveRow(4, 1);
    // Cutting the grid to its header row leaves no data rows and no current row, so `Row()` gives
    // -1.
    grid.SetRowCount(1);
    EXPECT_EQ(grid.DataRowCount(), 0);
    EXPECT_EQ(grid.Row(), -1);
}

} // namespace
