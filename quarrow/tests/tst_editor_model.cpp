// The editor's model without its window: the three view builds and the filter, the rules for
// moves, month groups and where new tables go, and the model's own work on a project file:
// opening, libraries, the index of tables and the one writer of sheet text.
#include "support/EditorFixture.h"

#include "EditorModel.h"
#include "EditorViews.h"

#include <functional>

namespace {

// Every node of a built view, depth-first, indented by two blanks per level; hidden nodes are
// marked "~", a second-column mark follows in brackets.
QStringList dump(const TViewTree &tree)
{
    QStringList rows;
    std::function<void(int, int)> walk = [&](int node, int depth) {
        const TViewNode &n = tree.Nodes[node];
        rows << QString(depth * 2, QLatin1Char(' ')) + (n.Hidden ? QStringLiteral("~") : QString()) + n.Text
                    + (n.Mark.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(n.Mark));
        for (int child : n.Children)
            walk(child, depth + 1);
    };
    for (int root : tree.Roots)
        walk(root, 0);
    return rows;
}

QStringList rows(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list << QString::fromUtf8(t);
    return list;
}

struct ViewCase {
    const char *what;
    int mode;
    const char *filter;   // null: no filter
    QStringList expected;
};

class ViewBuilds : public ::testing::TestWithParam<ViewCase>
{
};

TEST_P(ViewBuilds, OfTheStandardLibrary)
{
    const ViewCase &c = GetParam();
    const TemplateLibrary library = TemplateLibrary::fromPacket(libraryPacket(standardLibrary()));
    const auto tables = tablesByTemplate(standardTables());
    QList<TTableRecord> shown;
    for (const ProjectTable &t : standardTables())
        if (t.dbid == 0)
            shown.append(TTableRecord{t.id, t.name, t.parentId, t.createDate, t.dbid});
    const QString key = c.filter ? QString::fromUtf8(c.filter) : QString();
    TViewTree tree;
    switch (c.mode) {
    case vmTemplate: tree = BuildTemplateView(library, tables, QStringLiteral("工程甲"), c.filter ? &key : nullptr); break;
    case vmSequence: tree = BuildSequenceView(library, tables, QStringLiteral("工程甲")); break;
    case vmTime: tree = BuildMonthView(shown, QStringLiteral("工程甲")); break;
    }
    EXPECT_EQ(dump(tree), c.expected) << c.what;
}

// Category 建筑 holds template 开工报告 (attachments 附件A, 附件B in that library order; 附件B
// holds template 附B表), template 竣工报告 and an empty category; 市政 is an empty top category.
// Tables: 开工一/二/三 under 开工报告, 附表一 under 附B表, 借用竣工 in borrowed library 2.
INSTANTIATE_TEST_SUITE_P(
    Views, ViewBuilds,
    ::testing::Values(
        // Under a template its tables come first, then its own library children.
        ViewCase{"template view", vmTemplate, nullptr,
                 rows({"工程甲", "  开工报告", "    开工一", "    开工二", "    开工三", "    附件A", "    附件B",
                       "      附B表", "        附表一", "  竣工报告", "  子类空", "市政"})},
        // Tables stand in place of their hidden template; attachment rows follow it in reverse
        // library order and show only with a table below them; an empty category stays.
        ViewCase{"sequence view", vmSequence, nullptr,
                 rows({"工程甲", "  开工一", "  开工二", "  开工三", "  ~开工报告", "  开工报告 - 附件B [附]",
                       "    附表一", "    ~附B表", "  ~开工报告 - 附件A [附]", "  ~竣工报告", "  子类空", "市政"})},
        // Undated (附表一) and badly dated (开工三, "20240305") tables are left out.
        ViewCase{"time view", vmTime, nullptr,
                 rows({"工程甲", "  2024年01月", "    开工二", "  2024年03月", "    开工一"})},
        // Spelling codes match without regard to case; the attachments lose their only template.
        ViewCase{"filter by spelling", vmTemplate, "kgbg",
                 rows({"工程甲", "  开工报告", "    开工一", "    开工二", "    开工三", "市政"})},
        // Names match as typed.
        ViewCase{"filter by name", vmTemplate, "竣工", rows({"工程甲", "  竣工报告", "市政"})},
        // A nested template is reached only through a template that matched.
        ViewCase{"filter reaching two templates", vmTemplate, "报告",
                 rows({"工程甲", "  开工报告", "    开工一", "    开工二", "    开工三", "  竣工报告", "市政"})},
        // Nothing matches: only the top level is left.
        ViewCase{"filter matching nothing", vmTemplate, "zzz", rows({"工程甲", "市政"})}));

TEST(ViewBuilds, DamagedLibraryWithLoopingParentsGivesFiniteViews)
{
    // Item 20 is listed twice, once under its own child: a naive build never ends.
    const TemplateLibrary library = TemplateLibrary::fromPacket(libraryPacket(
        {{20, -1, 2, 1, QStringLiteral("类")}, {21, 20, 4, 1, QStringLiteral("模板")},
         {20, 21, 3, 1, QStringLiteral("回环")}, {-1, -1, 2, 2, QStringLiteral("自指")}}));
    const QList<ProjectTable> projectTables = {{1, QStringLiteral("表"), 21, QStringLiteral("2024-05-01")}};
    const auto tables = tablesByTemplate(projectTables);
    EXPECT_EQ(dump(BuildTemplateView(library, tables, QStringLiteral("环"))),
              rows({"环", "  模板", "    表", "    回环", "自指"}));
    EXPECT_EQ(dump(BuildSequenceView(library, tables, QStringLiteral("环"))),
              rows({"环", "  表", "  ~模板", "  ~模板 - 回环 [附]", "自指"}));
    const QString key = QStringLiteral("模");
    EXPECT_EQ(dump(BuildTemplateView(library, tables, QStringLiteral("环"), &key)),
              rows({"环", "  模板", "    表", "自指"}));
}

TEST(ViewBuilds, EmptyLibraryAndEmptyProject)
{
    const TemplateLibrary none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(BuildTemplateView(none, {}, QStringLiteral("空")).Roots.isEmpty());
    EXPECT_TRUE(BuildSequenceView(none, {}, QStringLiteral("空")).Roots.isEmpty());
    // The time view always has its root, named after the project.
    EXPECT_EQ(dump(BuildMonthView({}, QStringLiteral("空"))), rows({"空"}));
    EXPECT_EQ(BuildMonthView({}, QStringLiteral("空")).Nodes[0].Rec.Kind, nkTimeRoot);
}

TEST(ViewBuilds, NodesCarryTheirRecords)
{
    const TemplateLibrary library = TemplateLibrary::fromPacket(libraryPacket(standardLibrary()));
    const TViewTree tree = BuildSequenceView(library, tablesByTemplate(standardTables()), QStringLiteral("工程甲"));
    QStringList records;
    for (int node : tree.flatOrder()) {
        const TNodeRec &r = tree.Nodes[node].Rec;
        records << QStringLiteral("%1/%2/%3/%4").arg(r.Kind).arg(r.Id).arg(r.Name).arg(r.ParentId);
    }
    // The first node keeps its record; only its caption is the project's name. Attachment rows
    // carry the joined name in their record too.
    EXPECT_EQ(records.first(), QStringLiteral("2/1/建筑/-1"));
    EXPECT_TRUE(records.contains(QStringLiteral("5/1/开工一/2")));
    EXPECT_TRUE(records.contains(QStringLiteral("3/4/开工报告 - 附件B/2")));
    const TViewTree months = BuildMonthView({TTableRecord{9, QStringLiteral("表"), 2, QStringLiteral("2023-12-01")},
                                             TTableRecord{8, QStringLiteral("表二"), 2, QStringLiteral("2023-02-01")}},
                                            QStringLiteral("工程"));
    const TViewNode &first = months.Nodes[months.Nodes[months.Roots[0]].Children[0]];
    EXPECT_EQ(first.Rec.Kind, nkMonth);
    EXPECT_EQ(first.Rec.Id, 1);
    EXPECT_EQ(first.Text, QStringLiteral("2023年02月"));
}

// A name of megabytes (a damaged or hostile file) is shown cut, in every view; the record keeps
// the whole name. Names up to the length are shown as they are, and a cut never splits a
// character made of two UTF-16 units.
TEST(ViewBuilds, LongNamesAreCutOnlyForShowing)
{
    const QString pair = QStringLiteral("𠀋");   // one character, two UTF-16 units
    struct Case { QString name; QString shown; };
    const Case cases[] = {
        {QString(259, QLatin1Char('a')), QString(259, QLatin1Char('a'))},
        {QString(260, QLatin1Char('b')), QString(260, QLatin1Char('b'))},
        {QString(261, QLatin1Char('c')), QString(259, QLatin1Char('c')) + QChar(0x2026)},
        {QString(258, QLatin1Char('d')) + pair + QStringLiteral("尾"), QString(258, QLatin1Char('d')) + QChar(0x2026)},
        {QString(257, QLatin1Char('e')) + pair + QStringLiteral("尾尾"), QString(257, QLatin1Char('e')) + pair + QChar(0x2026)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NodeCaption(c.name), c.shown) << c.name.size();

    const QString huge = QStringLiteral("表") + QString(1 << 20, QLatin1Char('x'));
    const TemplateLibrary library = TemplateLibrary::fromPacket(libraryPacket(standardLibrary()));
    const QList<TTableRecord> tables = {TTableRecord{1, huge, 2, QStringLiteral("2024-03-05")}};
    QHash<int, QList<TTableRecord>> byTemplate;
    byTemplate[2] = tables;
    const TViewTree views[] = {BuildTemplateView(library, byTemplate, QStringLiteral("工程")),
                               BuildSequenceView(library, byTemplate, QStringLiteral("工程")),
                               BuildMonthView(tables, QStringLiteral("工程"))};
    for (const TViewTree &view : views) {
        int found = 0;
        for (const TViewNode &node : view.Nodes) {
            EXPECT_LE(node.Text.size(), NodeCaptionLength);
            if (node.Rec.Kind == nkTable) {
                ++found;
                EXPECT_EQ(node.Rec.Name, huge);
                EXPECT_EQ(node.Text, NodeCaption(huge));
            }
        }
        EXPECT_EQ(found, 1);
    }
}

// ------------------------------------------------------------------------------------ moves

struct MoveCase {
    const char *what;
    int mode;
    QList<TMoveSibling> siblings;
    int at;
    bool down;
    const char *refusal;   // empty: allowed
    int firstId = 0, secondId = 0, newPosition = -1;
};

class MoveRules : public ::testing::TestWithParam<MoveCase>
{
};

TEST_P(MoveRules, SwapTablesOrSayWhyNot)
{
    const MoveCase &c = GetParam();
    const TMoveDecision d = DecideMove(c.mode, c.siblings, c.at, c.down);
    EXPECT_EQ(d.Refusal, QString::fromUtf8(c.refusal)) << c.what;
    if (d.allowed()) {
        EXPECT_EQ(d.FirstId, c.firstId) << c.what;
        EXPECT_EQ(d.SecondId, c.secondId) << c.what;
        EXPECT_EQ(d.NewPosition, c.newPosition) << c.what;
    }
}

// The template 甲 (2) holds tables 1, 3, 4 and an attached-table entry; 乙 (4) holds 2 and 5.
const QList<TMoveSibling> kUnderJia = {{nkTable, 1, 2, false}, {nkTable, 3, 2, false}, {nkTable, 4, 2, false},
                                       {nkAttachment, 3, 2, false}};
const QList<TMoveSibling> kUnderYi = {{nkTable, 2, 4, false}, {nkTable, 5, 4, false}};
// The sequence view of the same category: hidden templates and an attachment row without tables.
const QList<TMoveSibling> kSequence = {{nkTable, 1, 2, false}, {nkTable, 3, 2, false}, {nkTable, 4, 2, false},
                                       {nkTemplate, 2, 1, true}, {nkAttachment, 3, 2, true},
                                       {nkTable, 2, 4, false}, {nkTable, 5, 4, false}, {nkTemplate, 4, 1, true}};
// A month of the time view: tables of different templates side by side.
const QList<TMoveSibling> kMarch = {{nkTable, 1, 2, false}, {nkTable, 2, 4, false}, {nkTable, 3, 2, false}};

INSTANTIATE_TEST_SUITE_P(
    Views, MoveRules,
    ::testing::Values(
        MoveCase{"up", vmTemplate, kUnderJia, 1, false, "", 1, 3, 0},
        MoveCase{"down", vmTemplate, kUnderJia, 0, true, "", 1, 3, 2},
        MoveCase{"first up", vmTemplate, kUnderJia, 0, false, "已经是第一个节点。"},
        MoveCase{"down onto an attached table", vmTemplate, kUnderJia, 2, true, "主表要在附表前面。"},
        MoveCase{"last down", vmTemplate, kUnderYi, 1, true, "已经是最后一个节点。"},
        // Above or below a table stands only another table it may swap with.
        MoveCase{"up onto a category", vmTemplate, {{nkCategory, 7, 1, false}, {nkTable, 7, 2, false}}, 1, false,
                 "已经是第一个节点。"},
        MoveCase{"down onto a category", vmTemplate, {{nkTable, 7, 2, false}, {nkCategory, 8, 1, false}}, 0, true,
                 "已经是最后一个节点。"},
        MoveCase{"month down across templates", vmTime, kMarch, 1, true, "", 2, 3, 3},
        MoveCase{"month last down", vmTime, kMarch, 2, true, "已经是最后一个节点。"},
        MoveCase{"month first up", vmTime, kMarch, 0, false, "已经是第一个节点。"},
        MoveCase{"sequence up", vmSequence, kSequence, 2, false, "", 3, 4, 1},
        MoveCase{"sequence down", vmSequence, kSequence, 0, true, "", 1, 3, 2},
        MoveCase{"sequence down into another template", vmSequence, kSequence, 2, true, "只能在同一个模板之间进行移动。"},
        MoveCase{"sequence up into another template", vmSequence, kSequence, 5, false, "只能在同一个模板之间进行移动。"},
        MoveCase{"sequence first up", vmSequence, kSequence, 0, false, "已经是第一个节点。"},
        // Only hidden rows below: nothing the user could see to swap with.
        MoveCase{"sequence last visible down", vmSequence, kSequence, 6, true, "已经是最后一个节点。"}));

TEST(PlacementRules, MonthGroupsAndNewTables)
{
    const QStringList months = {QStringLiteral("2024年01月"), QStringLiteral("2024年03月")};
    struct MonthCase {
        QDate date;
        int index;
        bool exists;
        const char *text;
    };
    const MonthCase monthCases[] = {
        {QDate(2024, 3, 31), 1, true, "2024年03月"},  {QDate(2024, 2, 1), 1, false, "2024年02月"},
        {QDate(2025, 1, 1), 2, false, "2025年01月"},  {QDate(2023, 12, 31), 0, false, "2023年12月"},
        {QDate(999, 1, 1), 0, false, "0999年01月"},
    };
    for (const MonthCase &c : monthCases) {
        const TMonthSlot slot = FindMonthSlot(months, c.date);
        EXPECT_EQ(slot.Index, c.index) << c.text;
        EXPECT_EQ(slot.Exists, c.exists) << c.text;
        EXPECT_EQ(slot.Text, QString::fromUtf8(c.text));
    }
    EXPECT_EQ(FindMonthSlot({}, QDate(2024, 1, 1)).Index, 0);

    struct PositionCase {
        QList<int> kinds;
        int quickCopy;
        int newTable;
    };
    const PositionCase positions[] = {
        {{nkTable, nkTable, nkAttachment, nkAttachment}, 2, 2},
        {{nkTable, nkTable}, -1, -1},
        {{}, -1, -1},
        {{nkAttachment, nkTable}, 0, 0},
        // A library child of another kind ends the tables too, but new tables go before the
        // first attached-table entry only.
        {{nkTable, nkCategory, nkAttachment}, 1, 2},
    };
    for (const PositionCase &c : positions) {
        EXPECT_EQ(QuickCopyPosition(c.kinds), c.quickCopy);
        EXPECT_EQ(NewTablePosition(c.kinds), c.newTable);
    }
}

// ------------------------------------------------------------------------------ the model

class EditorModelTest : public StandardProjectTest
{
};

TEST_F(EditorModelTest, OpeningReportsTheProjectAndItsLibrary)
{
    EditorModel model;
    EditorModel::OpenResult opened = model.OpenProject(m_path);
    EXPECT_TRUE(opened.ProjectLoaded);
    EXPECT_TRUE(opened.LibraryFound);
    EXPECT_EQ(QFileInfo(opened.LibraryFile).fileName(), QStringLiteral("lib.dbx"));
    EXPECT_EQ(model.ProjectName(), QStringLiteral("工程甲"));
    EXPECT_EQ(model.ShownDbId(), 0);
    EXPECT_FALSE(model.Library().isEmpty());
    ASSERT_EQ(model.Libraries().size(), 3);
    EXPECT_EQ(model.Libraries()[1].Id, 2);
    EXPECT_EQ(model.Libraries()[2].DisplayName, QStringLiteral("gone"));
    QList<int> ids;
    for (const TTableRecord &t : model.TablesOf(2))
        ids << t.Id;
    EXPECT_EQ(ids, (QList<int>{1, 2, 5}));

    const QString missing = writeProject(QStringLiteral("乙.vdpk"), QStringLiteral("无此库.dbx"), standardTables());
    opened = model.OpenProject(missing);
    EXPECT_TRUE(opened.ProjectLoaded);
    EXPECT_FALSE(opened.LibraryFound);
    EXPECT_TRUE(opened.LibraryFile.endsWith(QStringLiteral("无此库.dbx")));
    EXPECT_TRUE(model.Library().isEmpty());

    const QString damaged = home() + QStringLiteral("/工程文件/坏.vdpk");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"GB2312\"?><CustomFiles Patternkit=\"lib.dbx\"><File");
    file.close();
    opened = model.OpenProject(damaged);
    EXPECT_FALSE(opened.ProjectLoaded);
    EXPECT_TRUE(opened.ProjectError.contains(QStringLiteral("坏.vdpk"))) << qPrintable(opened.ProjectError);
    EXPECT_FALSE(opened.LibraryFound);
}

// The main window starts reading a project before its editor exists; the editor that opens that
// path takes what was read, any other one reads its own.
TEST_F(EditorModelTest, APreloadedProjectIsTakenOnlyForItsOwnPath)
{
    const QString other = writeProject(QStringLiteral("乙.vdpk"), QStringLiteral("lib.dbx"),
                                       {{1, QStringLiteral("乙表"), 2, QStringLiteral("2024-01-01")}});
    EditorModel::Preload(m_path);
    EditorModel first;
    EditorModel::OpenResult opened = first.OpenProject(m_path);
    EXPECT_TRUE(opened.ProjectLoaded);
    EXPECT_TRUE(opened.LibraryFound);
    EXPECT_EQ(first.Project()->GetFileNodeName(1), QStringLiteral("开工一"));
    EXPECT_EQ(first.TablesOf(2).size(), 3);

    EditorModel::Preload(m_path);
    EditorModel second;
    opened = second.OpenProject(other);
    EXPECT_TRUE(opened.ProjectLoaded);
    EXPECT_EQ(second.ProjectName(), QStringLiteral("乙"));
    EXPECT_EQ(second.Project()->GetFileNodeName(1), QStringLiteral("乙表"));
    // Changes go to the file the model opened.
    ASSERT_TRUE(second.RenameTable(1, QStringLiteral("改")));
    EXPECT_EQ(filesOnDisk(other), QStringList{QStringLiteral("1:改:2")});
    EXPECT_EQ(filesOnDisk(m_path).first(), QStringLiteral("1:开工一:2"));
}

TEST_F(EditorModelTest, BorrowedLibrariesShowOnlyTheirTables)
{
    EditorModel model;
    model.OpenProject(m_path);
    EXPECT_FALSE(model.LibraryAvailable(2));
    EXPECT_FALSE(model.ShowLibrary(2));
    EXPECT_FALSE(model.ShowLibrary(7));
    EXPECT_EQ(model.ShownDbId(), 0);
    ASSERT_TRUE(model.ShowLibrary(1));
    EXPECT_EQ(model.ShownDbId(), 2);
    EXPECT_EQ(model.ShownLibraryIndex(), 1);
    EXPECT_EQ(dump(model.BuildView(vmTime)), rows({"工程甲", "  2024年03月", "    借用竣工"}));
    const QStringList templateView = dump(model.BuildView(vmTemplate));
    EXPECT_TRUE(templateView.contains(QStringLiteral("    借用竣工")));
    EXPECT_FALSE(templateView.contains(QStringLiteral("    开工一")));
}

TEST_F(EditorModelTest, ViewsFollowEveryChangeOfTheProject)
{
    EditorModel model;
    model.OpenProject(m_path);
    const int id = model.NextTableId();
    EXPECT_EQ(id, 6);
    ASSERT_TRUE(model.AddTable(TNodeRec{nkTable, id, QStringLiteral("新表"), 6}, QDate(2024, 1, 20), sheetWith(QStringLiteral("新"))));
    ASSERT_TRUE(model.RenameTable(1, QStringLiteral("开工壹")));
    ASSERT_TRUE(model.DeleteTable(2));
    ASSERT_TRUE(model.SwapTables(1, 5));
    EXPECT_EQ(dump(model.BuildView(vmTime)),
              rows({"工程甲", "  2024年01月", "    新表", "  2024年03月", "    开工壹"}));
    const QStringList templateView = dump(model.BuildView(vmTemplate));
    EXPECT_EQ(templateView.mid(1, 3), rows({"  开工报告", "    开工三", "    开工壹"}));
    EXPECT_TRUE(templateView.contains(QStringLiteral("  竣工报告")));
    EXPECT_EQ(templateView[templateView.indexOf(QStringLiteral("  竣工报告")) + 1], QStringLiteral("    新表"));
    EXPECT_EQ(filesOnDisk(m_path), (QStringList{QStringLiteral("5:开工三:2"), QStringLiteral("3:借用竣工:6"),
                                                QStringLiteral("4:附表一:5"), QStringLiteral("1:开工壹:2"),
                                                QStringLiteral("6:新表:6")}));
}

TEST_F(EditorModelTest, SheetsShownOnSelection)
{
    EditorModel model;
    model.OpenProject(m_path);
    const TTemplateSheets templ = model.TemplateSheets(2);
    ASSERT_TRUE(templ.Found);
    EXPECT_EQ(a1Of(templ.FileObj), QStringLiteral("模板2"));
    EXPECT_EQ(a1Of(templ.FileObjX), QStringLiteral("范例2"));
    EXPECT_TRUE(model.TemplateSheets(6).FileObjX.isEmpty());
    EXPECT_FALSE(model.TemplateSheets(99).Found);
    // A table's example is its template's.
    EXPECT_EQ(a1Of(model.ExampleOfTable(1).FileObjX), QStringLiteral("范例2"));
    EXPECT_FALSE(model.ExampleOfTable(99).Found);
    EXPECT_EQ(a1Of(model.SheetText(1)), QStringLiteral("开工一"));
}

struct RefusalCase {
    const char *what;
    int shown;          // what the editing control holds
    bool loadFailed;
    int target;
    const char *refusal;
};

TEST_F(EditorModelTest, SavesGoOnlyIntoTheTableTheControlHolds)
{
    EditorModel model;
    model.OpenProject(m_path);
    const RefusalCase cases[] = {
        {"the table shown", 1, false, 1, ""},
        {"loaded by the caller", -2, false, 4, ""},
        {"another table", 1, false, 2, "编辑中的内容不属于所选表格。"},
        {"a template", -1, false, 1, "编辑中的内容不属于所选表格。"},
        {"text that did not load", 1, true, 1, "表格原有内容未能读出，保存会覆盖原有内容。"},
        {"a table not in the project", 99, false, 99, "工程中找不到该表格。"},
        {"no table", -2, false, -1, "工程中找不到该表格。"},
    };
    for (const RefusalCase &c : cases) {
        model.SetShownSheet(c.shown, c.loadFailed);
        EXPECT_EQ(model.SaveRefusal(c.target), QString::fromUtf8(c.refusal)) << c.what;
    }
}

TEST_F(EditorModelTest, TheSheetWriterStoresRefusesAndKeepsFailedWrites)
{
    EditorModel model;
    model.OpenProject(m_path);
    QString error;
    ASSERT_TRUE(model.StoreSheetText(4, sheetWith(QStringLiteral("写入")), &error)) << qPrintable(error);
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 4)), QStringLiteral("写入"));

    const QByteArray before = sheetOnDisk(m_path, 1);
    EXPECT_FALSE(model.StoreSheetText(1, QByteArray(), &error));
    EXPECT_EQ(error, QStringLiteral("表格内容无法转换。"));
    EXPECT_FALSE(model.StoreSheetText(99, sheetWith(QStringLiteral("无")), &error));
    EXPECT_EQ(error, QStringLiteral("工程中找不到该表格。"));
    EXPECT_EQ(sheetOnDisk(m_path, 1), before);

    // A write that fails says why at once; the text stays in the loaded project for the next one.
    model.SetProjectPath(home() + QStringLiteral("/无此目录/工程甲.vdpk"));
    EXPECT_FALSE(model.StoreSheetText(2, sheetWith(QStringLiteral("先存")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("无此目录")));
    EXPECT_TRUE(model.WriteFailure().isEmpty()) << "told already";
    EXPECT_EQ(a1Of(model.SheetText(2)), QStringLiteral("先存"));

    // In the background (the table being left) it is told afterwards; the table stays unsaved
    // and the next write carries it.
    EXPECT_TRUE(model.StoreSheetText(1, sheetWith(QStringLiteral("迟存")), &error, true));
    EXPECT_FALSE(model.FinishWrites());
    EXPECT_TRUE(model.WriteFailure().contains(QStringLiteral("无此目录")));
    EXPECT_TRUE(model.IsTableUnsaved(1));
    EXPECT_FALSE(model.IsTableUnsaved(4));
    EXPECT_EQ(a1Of(model.SheetText(1)), QStringLiteral("迟存"));
    EXPECT_FALSE(model.RewriteProject(&error));
    EXPECT_FALSE(error.isEmpty());
    model.SetProjectPath(m_path);
    ASSERT_TRUE(model.StoreSheetText(4, sheetWith(QStringLiteral("再写")), &error));
    EXPECT_TRUE(model.FinishWrites());
    EXPECT_TRUE(model.WriteFailure().isEmpty());
    EXPECT_FALSE(model.IsTableUnsaved(1));
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 1)), QStringLiteral("迟存"));
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 2)), QStringLiteral("先存"));
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 4)), QStringLiteral("再写"));

    // Letting a failure go keeps the change in memory for the next write.
    model.SetProjectPath(home() + QStringLiteral("/无此目录/工程甲.vdpk"));
    ASSERT_TRUE(model.StoreSheetText(5, sheetWith(QStringLiteral("放下")), &error, true));
    EXPECT_FALSE(model.FinishWrites());
    model.DismissWriteFailure();
    EXPECT_TRUE(model.WriteFailure().isEmpty());
    EXPECT_TRUE(model.FinishWrites());
    model.SetProjectPath(m_path);
    ASSERT_TRUE(model.RewriteProject());
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 5)), QStringLiteral("放下"));
}

} // namespace
