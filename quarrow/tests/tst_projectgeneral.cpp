// The project information dialog: the "填充" box, the row commands, the text it gives back with
// what it does not show kept, and the editor's command storing it in the project file.
#include "support/EditorFixture.h"

#include "Base64.h"
#include "ConfigDropItemsFrm2.h"
#include "GbkXml.h"
#include "LxGrid.h"
#include "ProjectGeneralFrm.h"
#include "ProjectVariables.h"
#include "VariableGrid.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// Builds the stored form of a project-information text: the body is wrapped in a ProjectInfos root
// declared as GB2312, encoded to GBK bytes, then passed through Variables::encodeProjectInfo,
// which decode() below reverses.
QString info(const QString &body)
{
    return Variables::encodeProjectInfo(
        Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><ProjectInfos>%1</ProjectInfos>").arg(body)));
}

// Walks to the i-th child of the root element, giving a null node when there are fewer children;
// for example, i = 2 skips two siblings, and i <= 0 yields the first child.
pugi::xml_node nth(pugi::xml_document &doc, int i)
{
    pugi::xml_node n = doc.document_element().first_child();
    while (n && i-- > 0)
        n = n.next_sibling();
    return n;
}

// Each test runs inside a message script opened in SetUp and closed in TearDown, so texts() can
// read back, in order, the message texts the dialog produced.
struct GeneralTest : ::testing::Test {
    void SetUp() override { Messages::beginScript(); }
    void TearDown() override { Messages::endScript(); }
    QStringList texts() const
    {
        QStringList t;
        for (const auto &r : Messages::records())
            t << r.text;
        return t;
    }
    // Reverses info(): decodes the stored text and parses the GBK XML into doc, returning false
    // when either step fails.
    bool decode(const QString &base64, pugi::xml_document &doc)
    {
        return GbkXml::load(doc, Variables::decodeProjectInfo(base64));
    }
};

TEST_F(GeneralTest, EmptyTextGivesNoRowsAndAnEmptyRoot)
{
    TfrmProjectGeneral d;
    // An empty text is accepted as a project with no information rather than treated as a load
    // failure.
    ASSERT_TRUE(d.LoadProjectInfo(QString()));
    EXPECT_EQ(d.page->dataRows(), 0);
    pugi::xml_document doc;
    ASSERT_TRUE(decode(d.ResultText(), doc));
    EXPECT_STREQ(doc.document_element().name(), "ProjectInfos");
    EXPECT_FALSE(doc.document_element().first_child());
    // Either the whole result fits in 76 characters or it carries CRLF line breaks.
    EXPECT_TRUE(d.ResultText().contains(QStringLiteral("\r\n")) || d.ResultText().size() <= 76);
}

TEST_F(GeneralTest, FillBoxFollowsAutoFillAndUntouchedEntriesStay)
{
    TfrmProjectGeneral d;
    // Only PROJECT entries become rows. " project", with its space and lower case, still counts as
    // one, while the SYSTEM entry is hidden but must survive into the result.
    ASSERT_TRUE(d.LoadProjectInfo(info(QStringLiteral(
        "<Info Name=\"无\" VarType=\"PROJECT\" OptionalMatchingVars=\"别名\"/>"
        "<Info Name=\"系统\" VarType=\"SYSTEM\" Content=\"s\"/>"
        "<Info Name=\"关\" VarType=\" project\" AutoFill=\"false\"/>"))));
    TLxGrid *g = d.LxGrid1;
    EXPECT_EQ(d.page->names(), (QStringList{"无", "关"}));
    // No AutoFill attribute reads as a ticked box.
    EXPECT_EQ(g->Cells(TVariableGrid::ColFill, 1), QStringLiteral("True"));
    // AutoFill="false" in lower case reads as unticked.
    EXPECT_EQ(g->Cells(TVariableGrid::ColFill, 2), QStringLiteral("False"));
    d.NewVariable(false);
    // The appended row gets a generated name and starts with the box unticked.
    EXPECT_EQ(g->Cells(0, 3), QStringLiteral("变量1"));
    EXPECT_EQ(g->Cells(TVariableGrid::ColFill, 3), QStringLiteral("False"));
    EXPECT_TRUE(g->ToggleCheckCell(TVariableGrid::ColFill, 2));

    pugi::xml_document doc;
    ASSERT_TRUE(decode(d.ResultText(), doc));
    // The result lists the dialog's rows in grid order. Attributes the grid does not show, such as
    // OptionalMatchingVars, are carried through, and a missing AutoFill is written out as "True".
    EXPECT_STREQ(nth(doc, 0).attribute("AutoFill").value(), "True");
    EXPECT_EQ(GbkXml::str(nth(doc, 0).attribute("OptionalMatchingVars").value()), QStringLiteral("别名"));
    EXPECT_STREQ(nth(doc, 1).attribute("AutoFill").value(), "True");
    // The loose VarType is written back in the normalised form.
    EXPECT_STREQ(nth(doc, 1).attribute("VarType").value(), "PROJECT");
    EXPECT_STREQ(nth(doc, 2).attribute("AutoFill").value(), "False");
    EXPECT_EQ(GbkXml::str(nth(doc, 3).attribute("Name").value()), QStringLiteral("系统")); // kept, after the rows
    EXPECT_STREQ(nth(doc, 3).attribute("VarType").value(), "SYSTEM");
}

// Stands in for the drop-items dialog: it unticks allow-new and accepts, so the test can see the
// allow-input column turn False.
int untickAllowInput(QWidget *w)
{
    auto *d = static_cast<TConfigDropItemsFrm2 *>(w);
    d->chkAllowNew->setChecked(false);
    return QDialog::Accepted;
}

TEST_F(GeneralTest, EditsAndMoves)
{
    Messages::setDialogHandler(QStringLiteral("ConfigDropItemsFrm2"), untickAllowInput);
    TfrmProjectGeneral d;
    ASSERT_TRUE(d.LoadProjectInfo(info(QStringLiteral(
        "<Info Name=\"a\" VarType=\"PROJECT\"/><Info Name=\"b\" VarType=\"PROJECT\" CellType=\"下拉框\"/>"
        "<Info Name=\"c\" VarType=\"PROJECT\"/><Info Name=\"外\" VarType=\"SYSTEM\"/>"))));
    TLxGrid *g = d.LxGrid1;
    // Column 1 holds the content, which is not checked against names.
    EXPECT_TRUE(g->CommitCellText(1, 1, QStringLiteral("b")));  // a content may equal a name
    // Row 1's name is refused because row 2 is "b", so the duplicate check ignores case; this
    // produces the first expected message.
    EXPECT_FALSE(g->CommitCellText(0, 1, QStringLiteral("B")));
    // The hidden SYSTEM entry does not take part in the duplicate check, so row 1 becomes "外".
    EXPECT_TRUE(g->CommitCellText(0, 1, QStringLiteral("外"))); // only this dialog's rows count
    EXPECT_FALSE(g->CommitCellText(0, 1, QStringLiteral("")));
    EXPECT_EQ(texts(), (QStringList{"名称已经存在，请重新修改。", "名称不能为空值，请重新修改。"}));

    // Double-clicking the kind cell of the drop-down row opens the drop-items dialog, which the
    // handler above answers.
    g->OnDblClickCell(TVariableGrid::ColKind, 2);
    EXPECT_EQ(g->Cells(d.page->allowInputCol(), 2), QStringLiteral("False"));
    EXPECT_EQ(g->Cells(TVariableGrid::ColFill, 2), QStringLiteral("True")); // the box is the user's alone

    // Two rows selected: down moves the current row, up asks for one row.
    Messages::clearRecords();
    // Row 1 becomes the current row, and selecting row 2 as well gives a two-row selection.
    d.page->selectAndFocus(1);
    g->SelectRow(2);
    d.MoveVariable(1);
    // The current row "外" swapped places with "b" below it.
    EXPECT_EQ(d.page->names(), (QStringList{"b", "外", "c"}));
    g->SelectRow(3);
    d.MoveVariable(-1);
    EXPECT_EQ(texts(), QStringList{"移动的行数只针对单行，请重新选择。"});

    // Delete removes the current row only.
    g->FocusCell(0, 3);
    Messages::pushAnswer(Messages::Yes);
    d.DeleteVariable();
    EXPECT_EQ(d.page->names(), (QStringList{"b", "外"}));
    // The current row moves to the last remaining row.
    EXPECT_EQ(g->Row(), 2);
}

TEST_F(GeneralTest, KindColumnStaysReadOnlyAfterAHeaderClick)
{
    TfrmProjectGeneral d;
    ASSERT_TRUE(d.LoadProjectInfo(info(QStringLiteral("<Info Name=\"a\" VarType=\"PROJECT\"/>"))));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    TLxGrid *g = d.LxGrid1;
    QHeaderView *h = g->horizontalHeader();
    // Clicks the header section above the kind column; the cell centre is mapped from grid
    // coordinates into the header viewport so the click lands on that column.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, h->viewport()->mapFrom(g, g->CellRect(TVariableGrid::ColKind, 0).center()));
    // The header click must not make the kind or items cells editable.
    EXPECT_FALSE(g->CanEditCell(TVariableGrid::ColKind, 1));
    EXPECT_FALSE(g->CanEditCell(TVariableGrid::ColItems, 1));
}

// The name the handlers below commit is shared through this global because handlers receive only
// the dialog widget.
QString g_newName;
int renameFirst(QWidget *w)
{
    // Renames the first data row in the project dialog and accepts it, so the command goes on to
    // store the result.
    auto *d = static_cast<TfrmProjectGeneral *>(w);
    d->LxGrid1->CommitCellText(0, 1, g_newName);
    return QDialog::Accepted;
}

// Uses the editor fixture, which writes libraries and projects, opens them in m_editor and
// collects messageTexts().
class ProjectInfoCommand : public EditorTest
{
};

TEST_F(ProjectInfoCommand, OkStoresTheTextInTheProjectFile)
{
    writeLibrary(QStringLiteral("lib.dbx"), {{1, -1, 2, 1, QStringLiteral("类")}});
    const QString path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("lib.dbx"), {});
    {
        TKyProject p;
        ASSERT_TRUE(p.LoadProject(path));
        ASSERT_TRUE(p.SetProjectInfo(path, info(QStringLiteral("<Info Name=\"旧\" VarType=\"PROJECT\"/>"))));
    }
    open(path);
    Messages::setDialogHandler(QStringLiteral("frmProjectGeneral"), renameFirst);
    g_newName = QStringLiteral("新");
    m_editor->ShowProjectInfo();
    TKyProject onDisk;
    // Reads the file back from disk, not from the editor's project, so the check covers what was
    // actually stored.
    ASSERT_TRUE(onDisk.Inspect(path));
    Variables::Document doc;
    ASSERT_TRUE(doc.load(Variables::decodeProjectInfo(onDisk.GetProjectInfo())));
    ASSERT_EQ(doc.count(), 1);
    EXPECT_EQ(doc.row(0).name, QStringLiteral("新"));
    // The seed entry had no AutoFill, so "True" shows that the stored text went through the
    // dialog's result.
    EXPECT_EQ(doc.row(0).autoFill, QStringLiteral("True"));
    EXPECT_TRUE(messageTexts().isEmpty());

    // A text that is no variables XML: a message, no dialog, the file as it was.
    const QString damaged = QString::fromLatin1(Base64Encode("<ProjectInfos><Info"));
    ASSERT_TRUE(m_editor->Project()->SetProjectInfo(path, damaged));
    // The bytes are captured after the damaged text is stored, so the comparison below shows that
    // the refused command wrote nothing.
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    m_editor->ShowProjectInfo();
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts().first().startsWith(QStringLiteral("工程信息无法读取")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(ProjectInfoCommand, AProjectThatDidNotLoadIsRefusedBeforeTheDialogOpens)
{
    writeLibrary(QStringLiteral("lib.dbx"), {{1, -1, 2, 1, QStringLiteral("类")}});
    // Written by hand rather than with writeProject, so that the content can carry an attribute
    // without a value on its third line.
    const QString path = home() + QStringLiteral("/工程文件/坏.vdpk");
    const QByteArray damaged = Gbk::encode(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<CustomFiles Patternkit=\"lib.dbx\">\r\n"
        "  <File ID=\"1\" Name=\"甲\" 乙>\r\n</CustomFiles>\r\n"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    open(path);
    // Opening said what is wrong with the file and where, in Chinese.
    ASSERT_FALSE(messageTexts().isEmpty());
    EXPECT_TRUE(messageTexts().join(QLatin1Char('|')).contains(QStringLiteral("元素的属性有误（第 3 行，第 27 列）")))
        << qPrintable(messageTexts().join(QLatin1Char('|')));
    Messages::clearRecords();
    // Any call to this handler fails the test, which proves the command stops before building the
    // dialog.
    Messages::setDialogHandler(QStringLiteral("frmProjectGeneral"), [](QWidget *) {
        ADD_FAILURE() << "the dialog must not open";
        return int(QDialog::Rejected);
    });
    m_editor->ShowProjectInfo();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("工程文件未能正确打开，不能保存修改。")});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), damaged);
}

QString g_content;
int fillFirstContent(QWidget *w)
{
    auto *d = static_cast<TfrmProjectGeneral *>(w);
    d->LxGrid1->CommitCellText(1, 1, g_content);
    return QDialog::Accepted;
}
// Answers the rename prompt with g_newName.
int renameTable(QWidget *dialog)
{
    static_cast<QInputDialog *>(dialog)->setTextValue(g_newName);
    return QDialog::Accepted;
}

// What `tool` prints for `arguments`; fails the test when it does not end well.
QString runTool(const QString &tool, const QStringList &arguments)
{
    // findExecutable searches PATH and returns an empty string when the tool is absent. EXPECT
    // rather than ASSERT lets the test keep going and report every failure.
    const QString program = QStandardPaths::findExecutable(tool);
    EXPECT_FALSE(program.isEmpty()) << tool.toStdString() << " is needed";
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0) << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    // trimmed() drops the trailing newline from the tool's output before the caller compares it.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A table name and a project-information value holding characters outside GBK: the project
// file and the project information inside it read whole in xmllint and iconv, and the program
// reads the same characters back.
TEST_F(ProjectInfoCommand, CharactersOutsideGbkReachEveryReader)
{
    writeLibrary(QStringLiteral("lib.dbx"), {{1, -1, 2, 1, QStringLiteral("类")}, {2, 1, 4, 1, QStringLiteral("甲")}});
    const QString path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("lib.dbx"),
                                      {{1, QStringLiteral("甲一"), 2, QStringLiteral("2024-03-05")}});
    {
        TKyProject p;
        ASSERT_TRUE(p.LoadProject(path));
        ASSERT_TRUE(p.SetProjectInfo(path, info(QStringLiteral("<Info Name=\"项\" VarType=\"PROJECT\"/>"))));
    }
    open(path);
    // Selects the table node with ID 1 so that RenameTable acts on it.
    m_editor->SelectNode(findNode(m_editor->tvMoban, nkTable, 1));
    // The literal "&#x41;" checks that an ampersand in a name is escaped, so readers get the same
    // characters back and not a decoded reference.
    g_newName = QStringLiteral("表😀𠀀&#x41;");
    Messages::setDialogHandler(QStringLiteral("dlgRename"), renameTable);
    m_editor->RenameTable();
    g_content = QStringLiteral("内容😀");
    Messages::setDialogHandler(QStringLiteral("frmProjectGeneral"), fillFirstContent);
    m_editor->ShowProjectInfo();
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(u'\n').toStdString();
    // Pending writes are finished before external tools read the file.
    TKyProject::WaitForAllWrites();

    EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(/CustomFiles/File/@Name)"), path}),
              g_newName);
    // Only iconv's exit code matters: the file must be valid GBK throughout, so characters outside
    // GBK have to appear as character references.
    runTool(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("GBK"), QStringLiteral("-t"), QStringLiteral("UTF-8"), path});
    TKyProject onDisk;
    ASSERT_TRUE(onDisk.Inspect(path));
    EXPECT_EQ(onDisk.GetFileNodeName(1), g_newName);

    const QByteArray embedded = Variables::decodeProjectInfo(onDisk.GetProjectInfo());
    // The character outside GBK is stored as a numeric character reference inside the embedded
    // text.
    EXPECT_TRUE(embedded.contains("&#x1F600;")) << embedded.constData();
    // The embedded XML is written to its own file so that xmllint and iconv can check it
    // separately.
    const QString infoFile = home() + QStringLiteral("/info.xml");
    {
        QFile f(infoFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(embedded);
    }
    EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("string(/ProjectInfos/Info/@Content)"), infoFile}),
              g_content);
    runTool(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("GBK"), QStringLiteral("-t"), QStringLiteral("UTF-8"), infoFile});
    Variables::Document doc;
    ASSERT_TRUE(doc.load(embedded));
    EXPECT_EQ(doc.row(0).content, g_content);
}

// QUARROW_SHOT_DIR: a picture of the dialog to look at.
TEST_F(GeneralTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    // The test is skipped unless a target directory is given.
    if (dir.isEmpty())
        GTEST_SKIP();
    TfrmProjectGeneral d;
    // The drop-down items are separated by CR LF written as character references, and the second
    // row has AutoFill False, so both states of the box appear in the picture.
    ASSERT_TRUE(d.LoadProjectInfo(info(QStringLiteral(
        "<Info Name=\"工程名称\" Content=\"某某大厦一期工程\" VarType=\"PROJECT\"/>"
        "<Info Name=\"结构类型\" Content=\"框架\" CellType=\"下拉框\" DropItems=\"框架&#13;&#10;砖混\" VarType=\"PROJECT\" AutoFill=\"False\"/>"))));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.grab().save(dir + QStringLiteral("/projectgeneral.png"));
}

} // namespace
