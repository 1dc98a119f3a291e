// The new-project dialog: the library list, the name checks, the overwrite question and the bytes
// of the new project file; the main window's command opens what the dialog wrote.
#include "Base64.h"
#include "EditorBase.h"
#include "GbkText.h"
#include "GbkXml.h"
#include "KyProjectUnit.h"
#include "MainFrm.h"
#include "NewProjectFrm.h"
#include "ProjectVariables.h"
#include "support/ShellTestHome.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

class NewProjectTest : public ShellTest
{
protected:
    // Only the file's name and place under 系统数据 matter to the list. "lib" is just filler content.
    void library(const QString &relative) { put(QStringLiteral("系统数据/") + relative, "lib"); }
    void variables(const QString &body)
    {
        // The body is wrapped in a ProjectInfos root that declares GB2312 and is encoded with Gbk,
        // so the bytes match what the header says.
        put(QStringLiteral("系统数据/工程信息.xml"),
            Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><ProjectInfos>%1</ProjectInfos>").arg(body)));
    }
    // A loading failure is reported with EXPECT, not ASSERT, so the dialog is still returned and
    // the test goes on.
    std::unique_ptr<TNewProjectFrm> dialog()
    {
        auto d = std::make_unique<TNewProjectFrm>();
        EXPECT_TRUE(d->LoadLibraries());
        return d;
    }
    QStringList listed(TNewProjectFrm &d)
    {
        QStringList names;
        for (int i = 0; i < d.lvTemplates->count(); ++i)
            names.append(d.lvTemplates->item(i)->text());
        return names;
    }
};

TEST_F(NewProjectTest, LibrariesInAppTemplatesOrder)
{
    for (const char *f : {"A.dbx", "B.dbx", "C.dbx"})
        library(QString::fromLatin1(f));
    put(QStringLiteral("系统数据/AppConfig.xml"),
        "<configuration><appTemplates><add name=\"A\" ord=\"1\"/><add name=\"B\" ord=\"0\"/></appTemplates></configuration>");
    auto d = dialog();
    // B has ord 0 and A has ord 1, so B comes first. C is not in AppConfig and follows the ordered
    // entries.
    EXPECT_EQ(listed(*d), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(d->lvTemplates->currentRow(), 0);
    EXPECT_EQ(d->pnlSelected->text(), QStringLiteral(" 当前模板: B"));
    EXPECT_TRUE(d->btnOK->isEnabled());
    // With no selection, the panel turns back to the prompt and OK is disabled.
    d->lvTemplates->clearSelection();
    EXPECT_EQ(d->pnlSelected->text(), QStringLiteral(" 请选择您需要的模板"));
    EXPECT_FALSE(d->btnOK->isEnabled());
}

TEST_F(NewProjectTest, FileBytesHoldTheLibraryAndTheProjectVariablesOnly)
{
    library(QStringLiteral("甲/名称.dbx"));
    // Of the three entries, only the one typed "project " is kept in the file, trailing blank and
    // all. The untyped entry and the SYSTEM entry are dropped.
    variables(QStringLiteral("<Info Name=\"系统\" VarType=\"SYSTEM\"/><Info Name=\"无类型\"/>"
                             "<Info Name=\"工程名称\" Content=\"大厦\" VarType=\"project \" AutoFill=\"False\"/>"));
    auto d = dialog();
    d->edtName->setText(QStringLiteral("一号楼"));
    d->btnOKClick();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    const QString path = projects() + QStringLiteral("/一号楼.vdpk");
    EXPECT_EQ(d->ResultPath(), path);
    const QByteArray bytes = contents(path);
    // The library is stored by its path relative to 系统数据 with a backslash, GBK-encoded, and
    // IdentityBase starts at 0.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<CustomFiles Patternkit=\"" +
                            Gbk::encode(QStringLiteral("甲\\名称.dbx")) + "\" IdentityBase=\"0\" ProjectInfo=\"";
    EXPECT_TRUE(bytes.startsWith(head)) << bytes.left(120).constData();
    EXPECT_TRUE(bytes.endsWith("\"/>\r\n") || bytes.endsWith("\" />\r\n")) << bytes.right(20).constData();

    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    EXPECT_EQ(project.Patternkit(), QStringLiteral("甲\\名称.dbx"));
    EXPECT_TRUE(project.GetProjectInfo().contains(QStringLiteral("\r\n")) ||
                project.GetProjectInfo().size() <= 76); // Base64 with line breaks
    Variables::Document vars;
    ASSERT_TRUE(vars.load(Variables::decodeProjectInfo(project.GetProjectInfo())));
    ASSERT_EQ(vars.count(), 1);
    EXPECT_EQ(vars.row(0).name, QStringLiteral("工程名称"));
    // Besides the name, AutoFill survives, so the whole entry is copied and not only some fields.
    EXPECT_EQ(vars.row(0).autoFill, QStringLiteral("False")); // the entry is copied whole
}

TEST_F(NewProjectTest, NoVariablesFileGivesAnEmptyVariablesText)
{
    library(QStringLiteral("A.dbx"));
    put(QStringLiteral("系统数据/工程信息.xml"), "<ProjectInfos><Info"); // unreadable: no variables
    // With an unreadable variables file, ProjectInfo is still written, and it decodes to a
    // document with no rows.
    const QByteArray bytes = NewProjectFileBytes(QStringLiteral("A.dbx"), at(QStringLiteral("系统数据/工程信息.xml")));
    pugi::xml_document doc;
    ASSERT_TRUE(GbkXml::load(doc, bytes));
    Variables::Document vars;
    ASSERT_TRUE(vars.load(Base64Decode(doc.document_element().attribute("ProjectInfo").value())));
    EXPECT_EQ(vars.count(), 0);
}

TEST_F(NewProjectTest, NamesAreCheckedAsFileNames)
{
    library(QStringLiteral("A.dbx"));
    // A name of only blanks is treated as empty. "?" and a tab are not allowed in file names, and
    // 85 characters push the full file name past the limit.
    const struct { QString name; const char *message; } cases[] = {
        {QStringLiteral("   "), "名称无效，请输入正确的名称。"},
        {QStringLiteral("a?b"), "工程文件名不合法，请重新输入。"},
        {QStringLiteral("a\tb"), "工程文件名不合法，请重新输入。"},
        {QString(85, QChar(0x697C)), "工程文件名不合法，请重新输入。"}, // 85 x 3 bytes + ".vdpk" > 255
    };
    for (const auto &c : cases) {
        Messages::clearRecords();
        auto d = dialog();
        d->edtName->setText(c.name);
        d->btnOKClick();
        EXPECT_NE(d->result(), QDialog::Accepted);
        EXPECT_EQ(texts(), QStringList{QString::fromUtf8(c.message)}) << qPrintable(c.name);
    }
    // 83 characters take 249 bytes, and with ".vdpk" that makes 254, which is just under the
    // limit.
    EXPECT_TRUE(IsValidProjectFileName(QString(83, QChar(0x697C)))); // 249 + 5 bytes fits
    // None of the refused names left a file behind.
    EXPECT_TRUE(QDir(projects()).entryList(QDir::Files).isEmpty());
}

TEST_F(NewProjectTest, OverwriteOnlyAfterYes)
{
    library(QStringLiteral("A.dbx"));
    const QString path = put(QStringLiteral("工程文件/新建工程.vdpk"), "old");
    auto d = dialog();
    // No name is typed, so the dialog uses its default name, which already exists. Each pushAnswer
    // answers one overwrite question.
    Messages::pushAnswer(Messages::No);
    d->btnOKClick();
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(contents(path), QByteArray("old"));
    // The question shows the path with native separators.
    EXPECT_EQ(texts().value(0), QStringLiteral("文件名“%1”已经存在，是否要覆盖？").arg(QDir::toNativeSeparators(path)));
    Messages::pushAnswer(Messages::Yes);
    d->btnOKClick();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(contents(path).startsWith("<?xml"));
}

TEST_F(NewProjectTest, WithoutLibrariesOnlyCancelLeaves)
{
    auto d = dialog();
    EXPECT_EQ(d->lvTemplates->count(), 0);
    EXPECT_FALSE(d->btnOK->isEnabled());
    d->show();
    // Return in the name field is not accepted without a library, so the dialog stays open and
    // shows no box.
    QTest::keyClick(d->edtName, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(texts().isEmpty());

    // A cut-off AppConfig.xml makes NewProjectDialog fail. The output path is cleared from its
    // earlier "x", and one box names the file.
    put(QStringLiteral("系统数据/AppConfig.xml"), "<configuration><appTemplates>");
    QString path = QStringLiteral("x");
    EXPECT_FALSE(NewProjectDialog(&path));
    EXPECT_TRUE(path.isEmpty());
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts().first().contains(QStringLiteral("AppConfig.xml")));
}

// Handler for NewProjectFrm. It types a name and presses Return in the field, then passes the
// dialog's own result back as the handler's result.
int nameAndOk(QWidget *w)
{
    auto *d = static_cast<TNewProjectFrm *>(w);
    d->edtName->setText(QStringLiteral("演示工程"));
    QTest::keyClick(d->edtName, Qt::Key_Return);
    return d->result();
}

TEST_F(NewProjectTest, MainWindowOpensTheNewProject)
{
    putLibrary(); // 系统数据/shell.dbx
    TfrmMain main;
    Messages::setDialogHandler(QStringLiteral("NewProjectFrm"), nameAndOk);
    main.actNewProject->trigger();
    ASSERT_EQ(main.Editors().size(), 1);
    EXPECT_EQ(main.Editors().first()->ProjectPath(), projects() + QStringLiteral("/演示工程.vdpk"));
    EXPECT_TRUE(texts().isEmpty()) << qPrintable(texts().join(QLatin1Char('|')));
}

TEST_F(NewProjectTest, AProjectOpenInAnEditorIsNeverOverwritten)
{
    putLibrary();
    const QString path = put(QStringLiteral("工程文件/演示工程.vdpk"));
    TfrmMain main;
    ASSERT_TRUE(GetAppManage()->OpenProject(path));
    const QByteArray before = contents(path);
    Messages::setDialogHandler(QStringLiteral("NewProjectFrm"), nameAndOk);
    main.actNewProject->trigger();
    // A project open in an editor is refused before any overwrite question. The file and the
    // editor count stay the same.
    EXPECT_EQ(texts(), QStringList{QStringLiteral("工程已打开，请先关闭该工程：%1").arg(path)});
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(main.Editors().size(), 1);

    // Closed, it may be replaced after the question.
    main.CloseCurProject->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_TRUE(main.Editors().isEmpty());
    Messages::clearRecords();
    // Once the editor is closed, the overwrite question comes up, and the queued Yes lets the new
    // bytes replace the file.
    Messages::pushAnswer(Messages::Yes);
    main.actNewProject->trigger();
    EXPECT_TRUE(texts().value(0).startsWith(QStringLiteral("文件名“"))) << qPrintable(texts().join(QLatin1Char('|')));
    EXPECT_NE(contents(path), before);
    // The handler is removed again once the test is done with it.
    Messages::setDialogHandler(QStringLiteral("NewProjectFrm"), nullptr);
}

TEST_F(NewProjectTest, TheNameTakesTextFromAnInputMethod)
{
    library(QStringLiteral("A.dbx"));
    auto d = dialog();
    d->show();
    d->activateWindow();
    d->edtName->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    QObject *focus = QGuiApplication::focusObject();
    ASSERT_EQ(focus, d->edtName);
    // What the platform asks before it hands composed text to the focus object.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    // The platform sends composed text only to a focus object that answers ImEnabled with true.
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
    d->edtName->clear();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("一号楼"));
    // A commit event carries finished composed text. The field must insert it as though it had
    // been typed.
    QCoreApplication::sendEvent(focus, &commit);
    EXPECT_EQ(d->edtName->text(), QStringLiteral("一号楼"));
}

// QUARROW_SHOT_DIR: a picture of the dialog to look at.
TEST_F(NewProjectTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    // Without QUARROW_SHOT_DIR the test is skipped, so normal runs write no picture.
    if (dir.isEmpty())
        GTEST_SKIP();
    library(QStringLiteral("建筑工程资料.dbx"));
    // One library at the top level and one in a subfolder, so the picture shows both kinds of
    // entry.
    library(QStringLiteral("甲/市政工程资料.dbx"));
    auto d = dialog();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    d->grab().save(dir + QStringLiteral("/newproject.png"));
}

} // namespace
