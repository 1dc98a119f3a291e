// New tables in the three views: the dialogs, the place in the tree, the running number, the
// variable filling and the picture clean-up, checked on the table decoded from the project file.
#include "support/EditorFixture.h"

#include "LxGrid.h"
#include "NewFileQueryFrm.h"
#include "NewProjectFrm.h"
#include "NewXFrm.h"
#include "ProjectGeneralFrm.h"
#include "ProjectVariables.h"
#include "VariableFill.h"
#include "VariableGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>

namespace {

// Builds a one-sheet template in which A1 holds the given text and is named [AUTOID], the cell the
// running number goes into. B1 is named 工程名称 and left empty, and C1 carries a date variable's name
// and its own text. Two floating pictures share one stored image: the tests expect the template
// view to keep only the ZAD_0001_ one in a new table, while the other views keep both.
QByteArray templateSheet(const QString &a1)
{
    TCell cell;
    cell.SetCellText(1, 1, 0, a1);
    cell.DefineName(QStringLiteral("[AUTOID]"), 1, 1, 0);
    cell.DefineName(QStringLiteral("工程名称"), 2, 1, 0);
    cell.DefineName(QStringLiteral("开工日期[DATE]"), 3, 1, 0);
    cell.SetCellText(3, 1, 0, QStringLiteral("模板日期"));
    // The image is added once and its index is used by both floating pictures, so the sheet holds
    // a single picture buffer.
    const int index = cell.AddImageFromBuffer(pngBytes(Qt::blue));
    cell.AddFloatImage(2, 2, 0, QStringLiteral("公章"), index);
    cell.AddFloatImage(3, 3, 0, QStringLiteral("ZAD_0001_公章"), index);
    return GetSheetText(&cell, 0);
}

// The texts of A1, B1 and C1 of sheet 0, and the names of its floating pictures in the order the
// control walks them.
struct Decoded {
    QString a1, b1, c1;
    QStringList pictures;
};

// Reads a stored sheet back for comparison. A sheet that does not load gives "<unreadable>" in a1,
// so an expectation on a1 fails visibly instead of comparing empty strings.
Decoded decode(const QByteArray &sheet)
{
    Decoded d;
    TCell cell;
    if (!LoadSheetText(&cell, sheet, 0)) {
        d.a1 = QStringLiteral("<unreadable>");
        return d;
    }
    d.a1 = cell.GetCellText(1, 1, 0);
    d.b1 = cell.GetCellText(2, 1, 0);
    d.c1 = cell.GetCellText(3, 1, 0);
    // The control hands out the floating pictures one by one; an empty name ends the walk, so a
    // sheet without pictures gives an empty list.
    for (QString n = cell.GetFirstFloatImage(0); !n.isEmpty(); n = cell.GetNextFloatImage(0))
        d.pictures << n;
    return d;
}

// Answers of the dialogs, set by each test.
QString g_name;
// 1 takes the template, 2 its example and 3 the blank table, as the tests on the sources show.
int g_option = 1;
bool g_autoFill = true;
// Filled in by the handlers with the name the dialog proposed before the test's answer overwrote
// it.
QString g_proposed;
int g_preselected = 0;
// The node id the browser handler selects; an id that matches no template leaves the browser's own
// selection in place.
int g_templateId = 2;

// Stands in for the small new-table dialog of the template view. It notes what the dialog
// proposed, enters the test's answers and accepts. It returns result() rather than Accepted, so a
// refusal by the dialog itself (a blank name) reaches the caller as not accepted.
int answerNewX(QWidget *w)
{
    auto *d = static_cast<TfrmNewX *>(w);
    g_proposed = d->edtName->text();
    g_preselected = d->Option();
    d->edtName->setText(g_name);
    d->SetOption(g_option);
    d->chkAutoFill->setChecked(g_autoFill);
    d->accept();
    return d->result();
}

// Stands in for the template browser of the other views. It walks the whole tree and selects every
// template node whose id is g_templateId (ids are unique, so at most one), then sets the file name
// and accepts.
int answerBrowser(QWidget *w)
{
    auto *d = static_cast<TNewFileQueryFrm *>(w);
    for (QTreeWidgetItemIterator it(d->tvTemplates); *it; ++it) {
        const TNodeRec *rec = NodeRecOf(*it);
        if (rec && rec->Kind == nkTemplate && rec->Id == g_templateId)
            d->tvTemplates->setCurrentItem(*it);
    }
    g_proposed = d->edtFileName->text();
    d->edtFileName->setText(g_name);
    d->accept();
    return d->result();
}

// Rejects without touching the dialog, so NewFile must leave the project as it was.
int cancelDialog(QWidget *)
{
    return QDialog::Rejected;
}

// Template 甲 (id 2) has an example, two attached tables and three tables; template 坏 (id 5)
// carries a sheet that does not load; ItemID 0 is the blank table.
class NewTableTest : public EditorTest
{
protected:
    // The globals live at namespace scope and would carry one test's answers into the next, so
    // each test starts from these values.
    void SetUp() override
    {
        EditorTest::SetUp();
        writeLibrary(QStringLiteral("lib.dbx"),
                     {{1, -1, 2, 1, QStringLiteral("类")},
                      {2, 1, 4, 1, QStringLiteral("甲"), QStringLiteral("JIA"), templateSheet(QStringLiteral("模板号")),
                       sheetWith(QStringLiteral("范例"))},
                      {3, 2, 3, 1, QStringLiteral("甲附一")},
                      {4, 2, 3, 2, QStringLiteral("甲附二")},
                      {5, 1, 4, 2, QStringLiteral("坏"), QStringLiteral("HUAI"), QByteArray("!!不是表格!!")},
                      {0, -9, 4, 1, QStringLiteral("空白"), {}, sheetWith(QStringLiteral("空白表"))}});
        // Tables 1 to 3 all belong to template 2, so the first new table gets id 4 and the next
        // one 5.
        m_path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("lib.dbx"),
                              {{1, QStringLiteral("甲一"), 2, QStringLiteral("2024-03-05")},
                               {2, QStringLiteral("甲二"), 2, QStringLiteral("2024-03-06")},
                               {3, QStringLiteral("甲三"), 2, QStringLiteral("2024-03-07")}});
        // The project's own variables are stored inside the project file; the tests expect this
        // value (测试工程) to win over the system file's.
        TKyProject project;
        ASSERT_TRUE(project.LoadProject(m_path));
        ASSERT_TRUE(project.SetProjectInfo(
            m_path, Variables::encodeProjectInfo(Gbk::encode(QStringLiteral(
                        "<?xml version=\"1.0\" encoding=\"GB2312\"?><ProjectInfos>"
                        "<Info Name=\"工程名称\" Content=\"测试工程\" VarType=\"PROJECT\"/></ProjectInfos>")))));
        // The system variables file gives 工程名称 a different value and also names the date variable.
        // This lets the tests show that the project's value is taken and that the date cell keeps
        // the template's text.
        QFile vars(home() + QStringLiteral("/系统数据/工程信息.xml"));
        ASSERT_TRUE(vars.open(QIODevice::WriteOnly));
        vars.write(Gbk::encode(QStringLiteral("<ProjectInfos><Info Name=\"工程名称\" Content=\"系统名称\"/>"
                                              "<Info Name=\"开工日期[DATE]\" Content=\"不写\"/></ProjectInfos>")));
        vars.close();
        // Handlers are keyed by the dialog's object name; each one answers synchronously in place
        // of showing the dialog.
        Messages::setDialogHandler(QStringLiteral("frmNewX"), answerNewX);
        Messages::setDialogHandler(QStringLiteral("NewFileQueryFrm"), answerBrowser);
        g_name = QStringLiteral("新表");
        g_option = 1;
        g_autoFill = true;
        g_templateId = 2;
    }
    // The refresh after the mode change rebuilds the tree, so tree() and findNode see the nodes of
    // the new view.
    void setView(int mode)
    {
        m_editor->SetViewMode(mode);
        m_editor->RefreshView();
    }
    // The sequence view has its own tree widget; the template and time views share tvMoban.
    QTreeWidget *tree() const { return m_editor->ViewMode() == TEditorBase::SequenceView ? m_editor->tlRealView : m_editor->tvMoban; }
    // The texts of a template's children in tvMoban in tree order; an unknown template gives an
    // empty list.
    QStringList childNames(int templateId)
    {
        QStringList names;
        QTreeWidgetItem *t = findNode(m_editor->tvMoban, nkTemplate, templateId);
        for (int i = 0; t && i < t->childCount(); ++i)
            names << t->child(i)->text(0);
        return names;
    }
    QString m_path;
};

TEST_F(NewTableTest, TemplateViewNumbersFillsAndTidiesTheNewTable)
{
    open(m_path);
    m_editor->SelectNode(findNode(tree(), nkTable, 2)); // a table means its template
    m_editor->NewFile();
    EXPECT_EQ(g_proposed, QStringLiteral("甲"));
    EXPECT_EQ(g_preselected, 2); // the template has an example
    // An entry reads "id:name:templateId": table 4, named as answered, made from template 2.
    EXPECT_EQ(filesOnDisk(m_path).last(), QStringLiteral("4:新表:2"));
    // Before the first attached table; five nodes stood there, so the running number is 6.
    EXPECT_EQ(childNames(2), (QStringList{"甲一", "甲二", "甲三", "新表", "甲附一", "甲附二"}));
    const Decoded d = decode(sheetOnDisk(m_path, 4));
    // Five nodes stood before the insertion point, so the number is 6, written with three digits.
    EXPECT_EQ(d.a1, QStringLiteral("006"));
    EXPECT_EQ(d.b1, QStringLiteral("测试工程")); // the project's value wins over the file's
    EXPECT_EQ(d.c1, QStringLiteral("模板日期")); // date cells are left to the picker
    // The picture named 公章 is removed; only the ZAD_0001_ one survives.
    EXPECT_EQ(d.pictures, QStringList{"ZAD_0001_公章"});
    // The new table becomes the shown one, loaded from disk after the fill. So it is unmodified
    // and already shows the number.
    EXPECT_EQ(m_editor->Model()->ShownTableId(), 4);
    EXPECT_EQ(m_editor->SheetPane()->CellForMoban()->IsModified(), 0);
    EXPECT_EQ(m_editor->SheetPane()->CellForMoban()->GetCellText(1, 1, 0), QStringLiteral("006"));
    // The fill is no step to undo, and the toolbar says so: 撤消 would do nothing.
    EXPECT_EQ(m_editor->SheetPane()->CellForMoban()->CanUndo(), 0);
    auto *undo = m_editor->SheetPane()->findChild<QAction *>(QStringLiteral("TB_Undo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(m_editor->SheetPane()->FormatToolbarsEnabled());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(messageTexts().isEmpty()) << qPrintable(messageTexts().join(QLatin1Char('|')));
}

TEST_F(NewTableTest, AMissingVariablesFileIsToldOnceAndTheProjectsVariablesStillFill)
{
    // With the system variables file gone, only the project's own variables remain to fill from.
    ASSERT_TRUE(QFile::remove(home() + QStringLiteral("/系统数据/工程信息.xml")));
    // The missing-file notice is given once per process; resetting it keeps an earlier test from
    // hiding it here.
    ForgetMissingVariablesFileNotice();
    open(m_path);
    // Two new tables in a row: the first one reports the missing file and the second stays silent,
    // while both are still filled.
    for (int table : {4, 5}) {
        Messages::clearRecords();
        m_editor->SelectNode(findNode(tree(), nkTemplate, 2));
        m_editor->NewFile();
        const Decoded d = decode(sheetOnDisk(m_path, table));
        EXPECT_EQ(d.b1, QStringLiteral("测试工程")) << table;
        EXPECT_FALSE(d.a1.isEmpty()) << table; // the running number
        if (table == 4) {
            ASSERT_EQ(messageTexts().size(), 1);
            EXPECT_TRUE(messageTexts().first().contains(QStringLiteral("工程信息.xml”不存在")))
                << qPrintable(messageTexts().first());
        } else {
            EXPECT_TRUE(messageTexts().isEmpty()) << qPrintable(messageTexts().join(QLatin1Char('|')));
        }
    }
}

TEST_F(NewTableTest, SourcesAndTheFillSwitch)
{
    open(m_path);
    m_editor->SelectNode(findNode(tree(), nkTemplate, 2));
    // Without filling, A1 keeps the template's text and B1 stays empty.
    g_autoFill = false;
    m_editor->NewFile();
    Decoded d = decode(sheetOnDisk(m_path, 4));
    EXPECT_EQ(d.a1, QStringLiteral("模板号"));
    EXPECT_EQ(d.b1, QString());
    EXPECT_EQ(d.pictures, QStringList{"ZAD_0001_公章"}); // pictures go even without filling

    // NewFile leaves the new table selected, so the template is selected again before each further
    // command.
    m_editor->SelectNode(findNode(tree(), nkTemplate, 2));
    g_option = 2;
    m_editor->NewFile();
    // Option 2 copies the template's example sheet instead of its template sheet.
    EXPECT_EQ(decode(sheetOnDisk(m_path, 5)).a1, QStringLiteral("范例"));
    m_editor->SelectNode(findNode(tree(), nkTemplate, 2));
    g_option = 3;
    m_editor->NewFile();
    // Option 3 takes the blank record (ItemID 0) whatever template is selected.
    EXPECT_EQ(decode(sheetOnDisk(m_path, 6)).a1, QStringLiteral("空白表"));
}

TEST_F(NewTableTest, RefusalsLeaveTheProjectAlone)
{
    open(m_path);
    const QByteArray before = EditorTest::sheetOnDisk(m_path, 1);
    const QStringList files = filesOnDisk(m_path);
    // A category is neither a table nor a template, so the command refuses it before any dialog.
    m_editor->SelectNode(findNode(tree(), nkCategory, 1));
    m_editor->NewFile();
    EXPECT_EQ(messageTexts(), QStringList{"请选择要新建样式表格。"});
    EXPECT_EQ(Messages::records().first().caption, QStringLiteral("提示"));

    Messages::clearRecords();
    m_editor->SelectNode(findNode(tree(), nkTemplate, 2));
    // A name of blanks only counts as empty.
    g_name = QStringLiteral("   ");
    m_editor->NewFile();
    EXPECT_EQ(messageTexts(), QStringList{"文件名称不能为空。"}); // the dialog keeps itself open
    // After the cancel, the file list and table 1's stored sheet must match the copies taken
    // before any command ran.
    Messages::setDialogHandler(QStringLiteral("frmNewX"), cancelDialog);
    m_editor->NewFile();
    EXPECT_EQ(filesOnDisk(m_path), files);
    EXPECT_EQ(sheetOnDisk(m_path, 1), before);
}

// A template in a format the program cannot read (XType 1) is neither shown nor made into a
// table: the new-table command refuses it for that reason, in every view, and the project stays.
TEST_F(NewTableTest, ATemplateOfAnotherFormatIsRefusedWithTheReason)
{
    // Record 6 carries XType 1 as its last field, a format the program does not read; the blank
    // record stays readable.
    writeLibrary(QStringLiteral("lib.dbx"),
                 {{1, -1, 2, 1, QStringLiteral("类")},
                  {2, 1, 4, 1, QStringLiteral("甲"), QStringLiteral("JIA"), templateSheet(QStringLiteral("模板号"))},
                  {6, 1, 4, 2, QStringLiteral("新格式"), QStringLiteral("XIN"), sheetWith(QStringLiteral("别的格式")),
                   sheetWith(QStringLiteral("别的范例")), 1},
                  {0, -9, 4, 1, QStringLiteral("空白"), {}, sheetWith(QStringLiteral("空白表"))}});
    open(m_path);
    const QStringList files = filesOnDisk(m_path);
    const QString reason = QStringLiteral("模板“新格式”的表格格式（1）本程序不能读取，不能显示，也不能用它新建表格。");
    QAction *newFile = nullptr;
    // The popup menu's new-table action is found by its popupItem property, so the test triggers
    // the same action the menu does.
    for (QAction *a : m_editor->PopupMenu1->actions())
        if (a->property("popupItem").toString() == QLatin1String("mniNewFile"))
            newFile = a;
    ASSERT_NE(newFile, nullptr);

    for (int option : {1, 2}) {
        Messages::clearRecords();
        m_editor->SelectNode(findNode(tree(), nkTemplate, 6));
        g_option = option;
        newFile->trigger();
        EXPECT_EQ(messageTexts(), QStringList{reason}) << option;
        EXPECT_EQ(filesOnDisk(m_path), files) << option;
    }
    // The blank table is its own record, readable: it may still be taken.
    g_option = 3;
    Messages::clearRecords();
    newFile->trigger();
    EXPECT_TRUE(messageTexts().isEmpty());
    EXPECT_EQ(filesOnDisk(m_path).size(), files.size() + 1);

    // The browser of the other views keeps itself open with the reason.
    setView(TEditorBase::SequenceView);
    const QStringList before = filesOnDisk(m_path);
    // In the sequence view the browser handler picks template 6, and the browser refuses it with
    // the same reason.
    g_templateId = 6;
    Messages::clearRecords();
    newFile->trigger();
    EXPECT_EQ(messageTexts(), QStringList{reason});
    EXPECT_EQ(filesOnDisk(m_path), before);
}

TEST_F(NewTableTest, UnreadableTemplateIsNotFilledOverThePreviousSheet)
{
    open(m_path);
    // Table 1 is shown first, so the editing control holds a loaded sheet when the unreadable
    // template is taken.
    m_editor->SelectNode(findNode(tree(), nkTable, 1));
    m_editor->SelectNode(findNode(tree(), nkTemplate, 5));
    m_editor->NewFile();
    // The copied text stays as it came: no blank workbook is stored over it.
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 4)), QStringLiteral("<unreadable>"));
    EXPECT_FALSE(sheetOnDisk(m_path, 4).isEmpty());
    // The table that was shown before keeps its own text.
    EXPECT_EQ(a1Of(sheetOnDisk(m_path, 1)), QStringLiteral("甲一"));
}

TEST_F(NewTableTest, SequenceAndTimeViewsFillWithoutARunningNumber)
{
    open(m_path);
    for (int mode : {int(TEditorBase::SequenceView), int(TEditorBase::TimeView)}) {
        setView(mode);
        // The id is read before NewFile so the new table's entry, sheet and node can be checked.
        const int id = m_editor->Model()->NextTableId();
        g_name = QStringLiteral("视图%1").arg(mode);
        m_editor->NewFile();
        EXPECT_EQ(g_proposed, QStringLiteral("甲")); // the file name follows the selected template
        EXPECT_EQ(filesOnDisk(m_path).last(), QStringLiteral("%1:%2:2").arg(id).arg(g_name));
        const Decoded d = decode(sheetOnDisk(m_path, id));
        // These views write no running number, so A1 keeps the template's text while the variable
        // in B1 is filled.
        EXPECT_EQ(d.a1, QStringLiteral("模板号")) << mode;
        EXPECT_EQ(d.b1, QStringLiteral("测试工程")) << mode;
        EXPECT_EQ(d.pictures.size(), 2) << "pictures stay outside the template view";
        ASSERT_TRUE(m_editor->CurrentNode());
        EXPECT_EQ(NodeRecOf(m_editor->CurrentNode())->Id, id);
    }
    // The time view puts the table under this month.
    EXPECT_EQ(m_editor->CurrentNode()->parent()->text(0).left(4), QString::number(QDate::currentDate().year()));
}

TEST_F(NewTableTest, ExampleModeFillsTheNewTableNotTheSheetOnScreen)
{
    // Table 1 carries named cells of its own; the editing control keeps it while the sequence
    // view shows examples.
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(m_path));
    // Table 1 gets named cells of its own (旧表 in A1, 工程名称 empty), which a fill aimed at the screen
    // would change.
    ASSERT_TRUE(project.SetFileObj(m_path, 1, QString::fromLatin1(templateSheet(QStringLiteral("旧表")))));
    open(m_path);
    setView(TEditorBase::SequenceView);
    m_editor->SelectNode(findNode(tree(), nkTable, 1));
    // Switches the pane to example mode, so the control shows the example while table 1 stays
    // selected.
    m_editor->SheetPane()->rbFL()->click();
    m_editor->NewFile();
    const Decoded d = decode(sheetOnDisk(m_path, 4));
    EXPECT_EQ(d.a1, QStringLiteral("模板号"));
    EXPECT_EQ(d.b1, QStringLiteral("测试工程"));
    const Decoded old = decode(sheetOnDisk(m_path, 1));
    // Table 1 on disk is untouched: its A1 is unchanged and its B1 was not filled.
    EXPECT_EQ(old.a1, QStringLiteral("旧表"));
    EXPECT_EQ(old.b1, QString());
}

TEST_F(NewTableTest, BrowserRefusesNonTemplatesAndBadNames)
{
    open(m_path);
    setView(TEditorBase::SequenceView);
    const QStringList files = filesOnDisk(m_path);
    g_templateId = 1; // a category is no template: nothing matches, the first node stays selected
    m_editor->NewFile();
    g_templateId = 2;
    g_name = QStringLiteral("a|b");
    m_editor->NewFile();
    g_name = QStringLiteral("  ");
    m_editor->NewFile();
    // One message per refused attempt, in order: no template chosen, a name with '|', a blank
    // name.
    EXPECT_EQ(messageTexts(), (QStringList{"请选择一个有效的模板文件。", "工程文件名不合法，请重新输入。",
                                           "名称无效，请提供一个正确有效的名称。"}));
    EXPECT_EQ(filesOnDisk(m_path), files);
}

TEST(TemplateTree, FilterKeepsMatchingTemplatesAndPrunesEmptyBranches)
{
    // Reading the library from a packet is what the editor does with a stored library.
    const TemplateLibrary library = TemplateLibrary::fromPacket(libraryPacket(standardLibrary()));
    // Flattens a tree into names, each indented by one space per depth, so a whole tree compares
    // as a single list.
    auto names = [](const QList<TTemplateTreeNode> &nodes) {
        QStringList out;
        // A std::function is needed because the lambda calls itself.
        std::function<void(const QList<TTemplateTreeNode> &, int)> walk = [&](const QList<TTemplateTreeNode> &ns, int depth) {
            for (const auto &n : ns) {
                out << QString(depth, QLatin1Char(' ')) + n.Rec.Name;
                walk(n.Children, depth + 1);
            }
        };
        walk(nodes, 0);
        return out;
    };
    EXPECT_EQ(names(BuildTemplateTree(library)),
              (QStringList{"建筑", " 开工报告", "  附件A", "  附件B", "   附B表", " 竣工报告", " 子类空", "市政"}));
    // By spelling code (any case) or by name as typed; categories left empty go, the top stays.
    EXPECT_EQ(names(FilterTemplateTree(library, QStringLiteral("kg"))), (QStringList{"建筑", " 开工报告", "市政"}));
    EXPECT_EQ(names(FilterTemplateTree(library, QStringLiteral("竣工"))), (QStringList{"建筑", " 竣工报告", "市政"}));
    // A template filtered out takes its sub-tree with it, matching templates below included.
    EXPECT_EQ(names(FilterTemplateTree(library, QStringLiteral("附B"))), (QStringList{"建筑", "市政"}));

    // A record that names itself as its parent does not send the build round for ever.
    const TemplateLibrary ring = TemplateLibrary::fromPacket(
        libraryPacket({{1, -1, 2, 1, QStringLiteral("顶")}, {1, 1, 2, 2, QStringLiteral("自己")}}));
    // Both records have ItemID 1 and the second names itself as parent; the build has to end and
    // still give the top node.
    EXPECT_FALSE(BuildTemplateTree(ring).isEmpty());
}

// Answers the project's general-information dialog. It puts 演示大厦 into the content column of every
// row below the header whose name is 工程名称, then reports acceptance without closing the dialog.
int setProjectName(QWidget *w)
{
    auto *d = static_cast<TfrmProjectGeneral *>(w);
    TLxGrid *g = d->LxGrid1;
    for (int r = g->HeaderRowCount(); r < g->RowCount(); ++r) {
        if (g->Cells(TVariableGrid::ColName, r) == QStringLiteral("工程名称"))
            g->CommitCellText(TVariableGrid::ColContent, r, QStringLiteral("演示大厦"));
    }
    return QDialog::Accepted;
}

// On the demo folder: a new project, its general information, and a table in each view whose
// variable cells are filled.
TEST_F(NewTableTest, DemoFolderFromNewProjectToFilledTables)
{
    // QUARROW_APP_DIR is fixed at build time; without the demo's system data the test has nothing
    // to run on.
    const QString app = QStringLiteral(QUARROW_APP_DIR);
    if (!QFileInfo::exists(app + QStringLiteral("/系统数据/工程信息.xml")))
        GTEST_SKIP() << "demo folder not built";
    // The demo's system data replaces the fixture's, so its libraries and variables are used.
    QDir(home() + QStringLiteral("/系统数据")).removeRecursively();
    copyFolder(app + QStringLiteral("/系统数据"), home() + QStringLiteral("/系统数据"));

    // The new-project dialog is driven directly: the name is typed and OK is clicked. Its result
    // and path show whether a project was made.
    TNewProjectFrm newProject;
    ASSERT_TRUE(newProject.LoadLibraries());
    ASSERT_GT(newProject.Libraries().size(), 0);
    newProject.edtName->setText(QStringLiteral("演示工程"));
    newProject.btnOKClick();
    ASSERT_EQ(newProject.result(), QDialog::Accepted) << qPrintable(messageTexts().join(QLatin1Char('|')));
    const QString path = newProject.ResultPath();
    open(path);
    Messages::setDialogHandler(QStringLiteral("frmProjectGeneral"), setProjectName);
    // Through setProjectName, the project's 工程名称 becomes 演示大厦, the value each new table should
    // show.
    m_editor->ShowProjectInfo();

    // A template of the shown library with a cell named 工程名称.
    const TemplateLibrary &library = m_editor->Model()->Library();
    // The first template whose sheet loads and defines a cell named 工程名称; -1 means none was found.
    int templateId = -1;
    for (const TLibraryRecord &r : library.records()) {
        TCell probe;
        if (r.TypeId == nkTemplate && LoadSheetText(&probe, library.sheets(r.ItemId).FileObj)
            && probe.FindName(QStringLiteral("工程名称")) >= 0) {
            templateId = r.ItemId;
            break;
        }
    }
    ASSERT_GE(templateId, 0) << "the demo library has a template with a 工程名称 cell";
    // Reads the cell named 工程名称 from a stored table, or "<unreadable>" if the sheet does not load.
    auto filledName = [&](int tableId) {
        TCell cell;
        if (!LoadSheetText(&cell, sheetOnDisk(path, tableId)))
            return QStringLiteral("<unreadable>");
        int col = 0, row = 0, sheet = 0;
        cell.GetNameCell(QStringLiteral("工程名称"), col, row, sheet);
        return cell.GetCellText(col, row, sheet);
    };
    g_templateId = templateId;
    for (int mode : {int(TEditorBase::TemplateView), int(TEditorBase::SequenceView), int(TEditorBase::TimeView)}) {
        setView(mode);
        // Only the template view creates from the selected node; the other views choose through
        // the browser handler, which uses g_templateId.
        if (mode == TEditorBase::TemplateView)
            m_editor->SelectNode(findNode(m_editor->tvMoban, nkTemplate, templateId));
        const int id = m_editor->Model()->NextTableId();
        g_name = QStringLiteral("表%1").arg(mode);
        g_option = 1;
        m_editor->NewFile();
        EXPECT_EQ(filledName(id), QStringLiteral("演示大厦")) << mode;
    }
    EXPECT_TRUE(messageTexts().isEmpty()) << qPrintable(messageTexts().join(QLatin1Char('|')));
}

// QUARROW_SHOT_DIR: pictures of the two dialogs to look at.
TEST_F(NewTableTest, Screenshots)
{
    // Screenshots are taken only when QUARROW_SHOT_DIR names a folder.
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP();
    TfrmNewX small;
    small.edtName->setText(QStringLiteral("开工报告"));
    small.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small));
    small.grab().save(dir + QStringLiteral("/newx.png"));
    open(m_path);
    // The browser is built from the open project's library, so the project must be open first.
    TNewFileQueryFrm browser(m_editor->Model()->Library());
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    for (QTreeWidgetItemIterator it(browser.tvTemplates); *it; ++it) {
        const TNodeRec *rec = NodeRecOf(*it);
        if (rec && rec->Kind == nkTemplate && rec->Id == 2)
            browser.tvTemplates->setCurrentItem(*it);
    }
    // Gives the selection a moment to paint before the grab.
    QTest::qWait(50);
    browser.grab().save(dir + QStringLiteral("/newfile.png"));
}

} // namespace
