// The tree model and the grid that shows it: rows of visible nodes, deletion, the update bracket,
// values asked from and handed to the events, check propagation, free rows, and expanding by a
// click left of a node's text.
#include "LxExtGrid.h"

#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adds a node under parent through AddChild(), which leaves the node owned by the tree, sets its
// text and returns the raw pointer so fixtures can keep it.
TXNode *child(TXNode *parent, const QString &text)
{
    TXNode *node = parent->AddChild();
    node->Text = text;
    return node;
}

// Walks rows 0 to VisibleCount()-1 and lists each node's Text, so a test compares the whole
// visible order at once; NodeAtRow() is dereferenced unchecked, so this relies on every row below
// VisibleCount() having a node.
QStringList rows(const TXBTree &tree)
{
    QStringList list;
    for (int row = 0; row < tree.VisibleCount(); ++row)
        list << tree.NodeAtRow(row)->Text;
    return list;
}

// Root: A (A1, A2), B (B1, collapsed).
struct Sample {
    // Nodes start expanded, as the first test shows A's children listed without setting anything;
    // only B is collapsed, after B1 is added, so B1 starts hidden. The root's text shows only when
    // EnableRoot puts the root in a row.
    explicit Sample(TXBTree &tree)
    {
        tree.Root()->Text = QStringLiteral("root");
        a = child(tree.Root(), QStringLiteral("A"));
        a1 = child(a, QStringLiteral("A1"));
        a2 = child(a, QStringLiteral("A2"));
        b = child(tree.Root(), QStringLiteral("B"));
        b1 = child(b, QStringLiteral("B1"));
        b->Expanded = false;
    }
    // Raw pointers into the tree that owns the nodes; each stays valid only while that tree lives
    // and the node is not deleted.
    TXNode *a, *a1, *a2, *b, *b1;
};

// The root is hidden by default, so the first visible row is its first child; switching EnableRoot
// on puts the root at row 0 and moves every other row down by one.
TEST(XBTree, VisibleRowsFollowExpansionAndTheRootSwitch)
{
    TXBTree tree;
    Sample s(tree);
    EXPECT_EQ(rows(tree), (QStringList{"A", "A1", "A2", "B"}));
    tree.EnableRoot = true;
    EXPECT_EQ(rows(tree), (QStringList{"root", "A", "A1", "A2", "B"}));
    tree.EnableRoot = false;
    // Collapsing A hides A1 and A2 though they are still its children; B keeps its place right
    // after A.
    s.a->Expanded = false;
    EXPECT_EQ(rows(tree), (QStringList{"A", "B"}));
    s.b->Expanded = true;
    EXPECT_EQ(rows(tree), (QStringList{"A", "B", "B1"}));
    // With three visible rows, row 3 is past the end; both it and a negative row give nullptr
    // rather than failing.
    EXPECT_EQ(tree.NodeAtRow(3), nullptr);
    EXPECT_EQ(tree.NodeAtRow(-1), nullptr);

    // A collapsed root hides all its descendants, so a hidden, collapsed root leaves no rows at
    // all; once shown, it is the only row.
    tree.Root()->Expanded = false;
    EXPECT_EQ(tree.VisibleCount(), 0);
    tree.EnableRoot = true;
    EXPECT_EQ(rows(tree), QStringList{"root"});

    // Level counts steps down from the root, so A1 under A under the root is 2; Index is the place
    // among siblings from 0, so A2 is 1, and the root, with no parent, gives -1.
    EXPECT_EQ(s.a1->Level(), 2);
    EXPECT_EQ(s.a2->Index(), 1);
    EXPECT_EQ(s.a1->NextSibling(), s.a2);
    EXPECT_EQ(s.a2->NextSibling(), nullptr);
    EXPECT_EQ(tree.Root()->Index(), -1);
}

TEST(XBTree, DeletingAndMovingNodes)
{
    TXBTree tree;
    Sample s(tree);
    // NodeCount includes the root: root, A, A1, A2, B and B1 make 6.
    EXPECT_EQ(tree.NodeCount(), 6);
    // Deleting the root throws EXBTreeException with this exact message; if the call returned
    // instead, FAIL() marks the test failed.
    try {
        tree.Root()->Delete();
        FAIL() << "the root was deleted";
    } catch (const EXBTreeException &e) {
        EXPECT_STREQ(e.what(), "Root can NOT be deleted.");
    }
    // Deleting A takes its two children with it, leaving root, B and B1, so 3; B1 stays hidden
    // under the collapsed B.
    s.a->Delete();
    EXPECT_EQ(rows(tree), QStringList{"B"});
    EXPECT_EQ(tree.NodeCount(), 3);
    tree.Root()->DeleteChild(5); // out of range: nothing
    EXPECT_EQ(tree.Root()->ChildCount(), 1);

    // A node moves between parents; it never goes under itself or its descendants.
    TXNode *c = child(s.b1, QStringLiteral("C"));
    // AddChild() given an existing node moves it: C leaves B1 and the root becomes its parent.
    tree.Root()->AddChild(c);
    EXPECT_EQ(c->Parent(), tree.Root());
    EXPECT_EQ(s.b1->ChildCount(), 0);
    EXPECT_THROW(s.b1->AddChild(s.b), EXBTreeException);
    EXPECT_THROW(s.b->AddChild(s.b), EXBTreeException);
    TXBTree other;
    // A node that belongs to another tree is refused in the same way.
    EXPECT_THROW(s.b->AddChild(other.Root()->AddChild()), EXBTreeException);
    // A tree made with a node factory makes every node, the root included, of that class.
    struct Keyed : TXNode {
        // Key set to 7 in the constructor marks every node that came through the factory below.
        explicit Keyed(TXBTree *t) : TXNode(t) { Key = 7; }
    };
    // The factory receives the tree and returns the new node; the tree calls it for its own root
    // as well as for each AddChild().
    TXBTree keyed([](TXBTree *t) { return new Keyed(t); });
    EXPECT_EQ(keyed.Root()->Key, 7);
    EXPECT_EQ(keyed.Root()->AddChild()->Key, 7);
    // When the factory throws, the exception does not leave the tree's constructor: the tree is
    // left without a root, and NodeAtRow(0) gives nullptr.
    TXBTree failing([](TXBTree *) -> TXNode * { throw std::runtime_error("no memory"); });
    EXPECT_EQ(failing.Root(), nullptr);
    EXPECT_EQ(failing.NodeAtRow(0), nullptr);
    // The other trees made in this test left the first one alone: B1 is still under B.
    EXPECT_EQ(s.b1->Parent(), s.b);
}

TEST(XBTree, UpdateBracketAndValueEvents)
{
    // Changed() is virtual; counting its calls shows when the tree announces a change.
    struct Counting : TXBTree {
        void Changed() override { ++changed; }
        int changed = 0;
    } tree;
    // Brackets nest: after two BeginUpdate calls one EndUpdate still leaves the tree updating and
    // announces nothing; Changed() runs once, when the outermost EndUpdate closes.
    tree.BeginUpdate();
    tree.BeginUpdate();
    tree.EndUpdate();
    EXPECT_TRUE(tree.IsUpdating());
    EXPECT_EQ(tree.changed, 0);
    tree.EndUpdate();
    EXPECT_FALSE(tree.IsUpdating());
    EXPECT_EQ(tree.changed, 1);

    // Getting: OnGetBCellValue alone when assigned; setting: the first assigned of three.
    QStringList calls;
    // The params carry only a caption; no node is set, and none of the handlers here reads one.
    TXBCellParams p;
    p.Caption = QStringLiteral("c");
    // With OnGetBCellValue unassigned, GetBCellValue falls back to OnCaptionToValue, which writes
    // "1" into Value.
    tree.OnCaptionToValue = [&](TXNode *, const QString &, const QString &, QString &v) { calls << "caption"; v = "1"; };
    tree.GetBCellValue(&p);
    EXPECT_EQ(p.Value, QStringLiteral("1"));
    // Once OnGetBCellValue is assigned it is the only getter called: the call list gets "get" and
    // no second "caption".
    tree.OnGetBCellValue = [&](TXBCellParams *params) { calls << "get"; params->Value = "2"; };
    tree.GetBCellValue(&p);
    EXPECT_EQ(p.Value, QStringLiteral("2"));
    // Each SetBCellValue below follows one newly assigned handler, and the list shows only that
    // newest one running, so the preference is OnSetBCellValue, then OnSetValueByCaptionEx, then
    // OnSetValueByCaption.
    tree.OnSetValueByCaption = [&](TXNode *, const QString &, const QString &, const QString &) { calls << "set"; };
    tree.SetBCellValue(&p);
    tree.OnSetValueByCaptionEx = [&](TXNode *, const QString &, const QString &, QString &, bool &) { calls << "setEx"; };
    tree.SetBCellValue(&p);
    tree.OnSetBCellValue = [&](TXBCellParams *) { calls << "setB"; };
    tree.SetBCellValue(&p);
    EXPECT_EQ(calls, (QStringList{"caption", "get", "set", "setEx", "setB"}));
}

// A grid with columns 名称 (the tree), 序号, 选 (check box), 数 (Digit 2).
struct TreeGridTest : ::testing::Test {
    // Builds a four-column grid with the tree in column 0 and one value event that fills the name
    // and number columns; other captions leave the value as handed in.
    void SetUp() override
    {
        // The C locale keeps number text such as "3.14159" independent of the machine's locale.
        QLocale::setDefault(QLocale::c());
        TLxSetting &s = *grid.LxSetting();
        s.ClickToChangeEditCol = false;
        s.XColums().Add(QStringLiteral("名称"), 160);
        s.XColums().Add(QStringLiteral("序号"), 50);
        // Add() returns the new column, so its editor or digits can be set in the same statement.
        s.XColums().Add(QStringLiteral("选"), 40)->Editor = LxTypes::edDataCheckBox;
        s.XColums().Add(QStringLiteral("数"), 60)->Digit = 2;
        s.SetActive(true);
        // Leaves only the header rows; data rows come from the tree once it is switched on.
        grid.SetRowCount(grid.HeaderRowCount());
        tree = grid.Tree();
        tree->NodeCol = 0;
        // A gets "0" in the number column and every other node "3.14159"; a later test uses A's
        // zero to check the zero-to-empty display.
        tree->OnCaptionToValue = [](TXNode *node, const QString &caption, const QString &, QString &value) {
            if (caption == QStringLiteral("名称"))
                value = node->Text;
            else if (caption == QStringLiteral("数"))
                value = node->Text == QStringLiteral("A") ? QStringLiteral("0") : QStringLiteral("3.14159");
        };
    }
    void build()
    {
        // The tree is switched on only here; the first grid test never calls build() and so sees a
        // plain grid.
        tree->SetEnable(true);
        tree->BeginUpdate();
        // Nodes are added inside an update bracket, so the grid rebuilds once, at EndUpdate, with
        // all six nodes in place.
        sample = std::make_unique<Sample>(*tree);
        tree->EndUpdate(); // the grid rebuilds its rows
    }
    QStringList column(int col)
    {
        // Lists display text from the first row under the header to the last row, so entries start
        // at the first data row.
        QStringList list;
        for (int row = grid.HeaderRowCount(); row < grid.RowCount(); ++row)
            list << grid.GetDisplayText(col, row);
        return list;
    }
    TLxExtGrid grid;
    // The grid's own tree; the fixture does not own it.
    TLxExtTree *tree = nullptr;
    // Made in build(), after SetUp, hence a pointer; it holds raw pointers into the grid's tree.
    std::unique_ptr<Sample> sample;
};

// Without SetEnable(true) the nodes exist but the grid ignores them: RowCount keeps the value set
// by hand and cells hold what is typed.
TEST_F(TreeGridTest, TreeSwitchedOffIsAPlainGrid)
{
    tree->BeginUpdate();
    sample = std::make_unique<Sample>(*tree);
    tree->EndUpdate();
    // HeaderRowCount is 1 here, so three rows give the two data rows that column() returns.
    grid.SetRowCount(3);
    grid.SetCells(0, 1, QStringLiteral("typed"));
    // The number column shows the typed "0" as it is, with no zero-to-empty rule.
    grid.SetCells(3, 2, QStringLiteral("0"));
    grid.Repaint();
    EXPECT_EQ(grid.RowCount(), 3); // rows are not rebuilt
    EXPECT_EQ(column(0), (QStringList{"typed", ""}));
    EXPECT_EQ(column(3), (QStringList{"", "0"}));
    // No cell is free in a plain grid, and a commit stores the text straight into the grid's
    // cells.
    EXPECT_FALSE(grid.IsFreeCell(0, 2));
    EXPECT_TRUE(grid.CommitCellText(0, 2, QStringLiteral("x")));
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("x"));
}

TEST_F(TreeGridTest, RowsAndValuesComeFromTheTree)
{
    // One blank row follows the tree's rows; its values come from OnBlankRowCaptionToValue, which
    // here records the grid row asked about and gives every column the same text.
    tree->BlankLine = 1;
    QList<int> blankRows;
    tree->OnBlankRowCaptionToValue = [&](TXBViewParams *p) {
        blankRows << p->Row;
        p->Value = QStringLiteral("合计");
    };
    build();
    // One header row, four visible nodes (B is collapsed) and the blank row.
    EXPECT_EQ(grid.RowCount(), 1 + 4 + 1);
    EXPECT_EQ(column(0), (QStringList{"A", "A1", "A2", "B", "合计"}));
    // The second column shows each node's visible position counted from 1, though the value event
    // never sets it.
    EXPECT_EQ(column(1), (QStringList{"1", "2", "3", "4", "合计"}));
    // Digit column: zero shown empty while DispEqZeroToEmpty is on.
    EXPECT_EQ(column(3).mid(0, 2), (QStringList{"", "3.14159"}));
    // Turning the switch off changes what row 1 shows without a rebuild, so display text is worked
    // out when it is asked for.
    grid.LxSetting()->DispEqZeroToEmpty = false;
    EXPECT_EQ(grid.GetDisplayText(3, 1), QStringLiteral("0"));
    // The blank row is grid row 5: one header row plus four node rows.
    EXPECT_TRUE(blankRows.contains(5));
    // The blank row's cells are free; a node's row, such as B at row 4, is not.
    EXPECT_TRUE(grid.IsFreeCell(0, 5));
    EXPECT_FALSE(grid.IsFreeCell(0, 4));
    // Grid row 3 is the third visible node, A2; B1 under the collapsed B has no row and gives -1.
    EXPECT_EQ(grid.NodeAtRow(3), sample->a2);
    EXPECT_EQ(grid.RowOfNode(sample->b), 4);
    EXPECT_EQ(grid.RowOfNode(sample->b1), -1);
}

TEST_F(TreeGridTest, EditedValuesGoBackThroughTheEventsAndReadOnlyNodesRefuse)
{
    // Overrides ReadOnly() to return true, so the grid treats nodes of this class as not editable.
    struct Locked : TXNode {
        using TXNode::TXNode;
        bool ReadOnly() const override { return true; }
    };
    QStringList set;
    // Records each call as node:caption=value; "bad" is refused through valid, and any other value
    // becomes the node's text, trimmed.
    tree->OnSetValueByCaptionEx = [&](TXNode *node, const QString &caption, const QString &, QString &value, bool &valid) {
        set << node->Text + QLatin1Char(':') + caption + QLatin1Char('=') + value;
        if (value == QStringLiteral("bad"))
            valid = false;
        else
            node->Text = value.trimmed();
    };
    build();
    // A refused value makes the commit return false, and the cell keeps showing A.
    EXPECT_FALSE(grid.CommitCellText(0, 1, QStringLiteral("bad")));
    EXPECT_EQ(grid.GetDisplayText(0, 1), QStringLiteral("A"));
    EXPECT_TRUE(grid.CommitCellText(0, 1, QStringLiteral(" AA ")));
    EXPECT_EQ(grid.GetDisplayText(0, 1), QStringLiteral("AA"));
    // A successful commit reaches the handler twice with the same untrimmed value, the second time
    // after the first has renamed the node to AA.
    EXPECT_EQ(set, (QStringList{"A:名称=bad", "A:名称= AA ", "AA:名称= AA "}));

    // A node of a read-only class, made by the form and placed under the root.
    tree->BeginUpdate();
    // The inherited constructor takes the tree; AddChild() then places the ready node under the
    // root, and the bracket lets the grid rebuild its rows.
    TXNode *locked = new Locked(tree);
    locked->Text = QStringLiteral("L");
    tree->Root()->AddChild(locked);
    tree->EndUpdate();
    const int row = grid.RowOfNode(locked);
    // Row 5 follows the header row, AA, A1, A2 and B.
    ASSERT_EQ(row, 5);
    // The read-only node refuses both the editor and a commit, while a plain node's cell in the
    // same column stays editable.
    EXPECT_FALSE(grid.CanEditCell(0, row));
    EXPECT_FALSE(grid.CommitCellText(0, row, QStringLiteral("x")));
    EXPECT_TRUE(grid.CanEditCell(0, 1));
}

TEST_F(TreeGridTest, CheckClicksPropagateDownAndUncheckUpwards)
{
    build();
    // One character per node, root, A, A1, A2, B in that order: x when selected, . when not.
    auto checks = [&] {
        QString s;
        for (TXNode *n : {tree->Root(), sample->a, sample->a1, sample->a2, sample->b})
            s += n->Selected ? QLatin1Char('x') : QLatin1Char('.');
        return s;
    };
    QStringList selected;
    // Records each checked or unchecked node with + or -, in the order the events arrive.
    tree->OnCheckSelect = [&](TXNode *node, const QString &, const QString &, bool state) {
        selected << node->Text + (state ? "+" : "-");
    };
    // Checking A checks A1 and A2 under it; the root and B are untouched.
    ASSERT_TRUE(grid.ToggleCheckCell(2, 1)); // A
    EXPECT_EQ(checks(), QStringLiteral(".xxx."));
    EXPECT_TRUE(grid.IsCellChecked(2, 2));
    // Set directly, so no event is raised for it; the next click must clear it.
    tree->Root()->Selected = true;
    // Unchecking A1 clears its parent A and the root above it but leaves its sibling A2 checked;
    // the first click reports the parent before its children, the second the child first and then
    // upward.
    ASSERT_TRUE(grid.ToggleCheckCell(2, 2)); // A1
    EXPECT_EQ(checks(), QStringLiteral("...x."));
    EXPECT_EQ(selected, (QStringList{"A+", "A1+", "A2+", "A1-", "A-", "root-"}));
    // Model rows start below the header, so model row 2 is grid row 3, A2, the node still checked.
    EXPECT_EQ(grid.model()->index(2, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

TEST_F(TreeGridTest, CheckChangesReachTheValueEventsOnlyWithCheckSelectValue)
{
    QStringList pushed;
    // Records every value pushed through OnSetBCellValue as node:caption=value.
    tree->OnSetBCellValue = [&](TXBCellParams *p) {
        pushed << p->Node->Text + QLatin1Char(':') + p->Caption + QLatin1Char('=') + p->Value;
    };
    build();
    grid.setFocus();
    // Runs the same key press with the switch off and then on; SCOPED_TRACE tells which run
    // failed.
    for (const bool handOn : {false, true}) {
        SCOPED_TRACE(handOn ? "CheckSelectValue on" : "off");
        tree->CheckSelectValue = handOn;
        pushed.clear();
        // Space on the check box of B, as a user checks it from the keyboard.
        grid.setCurrentIndex(grid.model()->index(3, 2));
        QTest::keyClick(&grid, Qt::Key_Space);
        EXPECT_TRUE(sample->b->Selected) << "the click checks B";
        // The click checks B1 under it too; each change is handed on when asked for.
        EXPECT_EQ(pushed, handOn ? (QStringList{"B:选=True", "B1:选=True"}) : QStringList());
        // Clears B and B1 directly so the second run starts from the same state; setting Selected
        // does not go through the grid.
        sample->b->Selected = sample->b1->Selected = false;
    }
}

TEST_F(TreeGridTest, RowsKeptAboveTheTreeAreFreeCells)
{
    // With NodeRow 2 the first tree row is grid row 3, leaving rows 1 and 2 under the header as
    // free rows.
    tree->NodeRow = 2;
    int editorAsks = 0;
    // Counts editor queries; free cells must not reach this event.
    grid.OnGetEditorType = [&](int, int, TEditorType &) { ++editorAsks; };
    build();
    EXPECT_EQ(grid.FirstTreeRow(), 3);
    // In the check box column, free rows have an empty cell type, and asking for their editor does
    // not call OnGetEditorType.
    for (int row : {1, 2}) {
        EXPECT_TRUE(grid.IsFreeCell(2, row));
        EXPECT_EQ(grid.GetCellType(2, row), LxTypes::ctEmpty);
        TEditorType editor = LxTypes::edNormal;
        QStringList items;
        grid.GetCellEditor(2, row, false, editor, items);
    }
    EXPECT_EQ(editorAsks, 0);
    // The first tree row has the column's check box type and shows A.
    EXPECT_EQ(grid.GetCellType(2, 3), LxTypes::ctDataCheckBox);
    EXPECT_EQ(grid.GetDisplayText(0, 3), QStringLiteral("A"));
}

TEST_F(TreeGridTest, AClickLeftOfTheTextExpandsAndCollapses)
{
    QStringList events;
    // Expanded and collapsed events record the node with + or -.
    tree->OnExpanded = [&](TXNode *n) { events << "+" + n->Text; };
    tree->OnCollapsed = [&](TXNode *n) { events << "-" + n->Text; };
    build();
    // Showing the grid at a fixed size gives the cells a real geometry, which CellRect and the
    // clicks need; processEvents lets it settle.
    grid.resize(500, 300);
    grid.show();
    QCoreApplication::processEvents();
    const int bRow = grid.RowOfNode(sample->b);
    const QRect cell = grid.CellRect(0, bRow);
    ASSERT_FALSE(cell.isEmpty());
    auto click = [&](int dx) {
        // CellRect is in the grid's coordinates, so the point is mapped into the viewport, which
        // receives the mouse events.
        const QPoint at = grid.viewport()->mapFrom(&grid, QPoint(cell.left() + dx, cell.center().y()));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    // Five pixels into B's cell is left of its text, so the click expands B and B1 appears; the
    // same click again collapses it.
    click(5);
    EXPECT_EQ(column(0), (QStringList{"A", "A1", "A2", "B", "B1"}));
    click(5);
    EXPECT_EQ(column(0), (QStringList{"A", "A1", "A2", "B"}));
    click(40); // on the text: the grid's own handling
    // Header plus four nodes: B stayed collapsed, and the click made B's row current.
    EXPECT_EQ(grid.RowCount(), 5);
    EXPECT_EQ(grid.Row(), bRow);
    // Only the two clicks left of the text raised events.
    EXPECT_EQ(events, (QStringList{"+B", "-B"}));

    // Coalitioned nodes show one merged cell from the first column that is no check box.
    tree->BeginUpdate();
    // The flag is set inside a bracket so the grid rebuilds and picks up the merge.
    sample->a1->SetCoalitioned(true);
    tree->EndUpdate();
    QRect span;
    // The span is column, row, width, height: asked from column 1 of A1's row, it reports the
    // merged cell from column 0 over all four columns.
    ASSERT_TRUE(grid.CellSpan(1, 2, span));
    EXPECT_EQ(span, QRect(0, 2, 4, 1));
    tree->BeginUpdate();
    sample->a1->SetCoalitioned(false);
    tree->EndUpdate();
    // With the flag cleared the cell spans only itself.
    ASSERT_TRUE(grid.CellSpan(1, 2, span));
    EXPECT_EQ(span, QRect(1, 2, 1, 1));
}

} // namespace

namespace {

// For looking at the tree part: QUARROW_SHOT_DIR=/some/dir runs it.
TEST_F(TreeGridTest, Screenshots)
{
    // Runs only when the variable names an output directory; otherwise the test is skipped.
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP();
    tree->BlankLine = 1;
    build();
    // Nodes added after build() and outside a bracket; the empty bracket below makes the grid
    // rebuild so they and B's expansion show.
    TXNode *deep = child(sample->a2, QStringLiteral("A2a"));
    child(deep, QStringLiteral("A2a1"));
    sample->b->Expanded = true;
    // One checked node, so the picture shows a set check box.
    sample->a1->Selected = true;
    tree->BeginUpdate();
    tree->EndUpdate();
    grid.resize(420, 260);
    grid.show();
    // Waits until the window is exposed so grab() captures a drawn widget; the picture is saved as
    // treegrid.png in that directory.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.grab().save(dir + QStringLiteral("/treegrid.png"));
}

} // namespace
