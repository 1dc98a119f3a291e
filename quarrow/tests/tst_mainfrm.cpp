// The main window: first activation with the command line, enabling of the project actions, the
// exit question, save-as, one editor per project, drop-down defaults, help and view commands.
#include "AboutFrm.h"
#include "CommandPictures.h"
#include "EditorBase.h"
#include "HelpFrm.h"
#include "MainFrm.h"
#include "LxGrid.h"
#include "MainStatusBar.h"
#include "ProjectVariables.h"
#include "SystemVarsFrm.h"
#include "support/ShellTestHome.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Counts each run of the start-page dialog handler. SetUp resets it, so each test reads how many
// times the window showed that page since the test began.
int g_startPages = 0;
// Counts each run of the open-project dialog handler. It is reset in SetUp like the start-page
// counter, so the two can be told apart after a key or a button.
int g_openDialogs = 0;
// Path that chooseSaveTarget selects in the save dialog. Tests set it before each trigger of
// SaveAsANewProject.
QString g_saveTarget;
// First selected file as the save dialog arrived, which is the name the window proposed before
// chooseSaveTarget replaced it.
QString g_saveSuggested;
// Version label text of the about dialog, captured by readAbout so the test can match it after the
// dialog is gone.
QString g_aboutVersion;

// Handler for frmProjectNavigation. Rejecting means the window sees the start page dismissed, so
// no project opens from it.
int countStartPage(QWidget *)
{
    ++g_startPages;
    return QDialog::Rejected;
}

// Handler for dlgOpenProject. It rejects like the start-page handler, so only the count shows that
// the open dialog was reached.
int countOpenDialog(QWidget *)
{
    ++g_openDialogs;
    return QDialog::Rejected;
}

// Handler for dlgSaveProject. The cast holds only because the window hands this handler a
// QFileDialog. The suggestion is read before selectFile, which would otherwise overwrite it.
// Accepting lets the window go on with g_saveTarget.
int chooseSaveTarget(QWidget *dialog)
{
    auto *fileDialog = static_cast<QFileDialog *>(dialog);
    g_saveSuggested = fileDialog->selectedFiles().value(0);
    fileDialog->selectFile(g_saveTarget);
    return QDialog::Accepted;
}

// Handler for frmAbout. It shows the dialog, keeps its version label text in g_aboutVersion and
// accepts.
int readAbout(QWidget *dialog)
{
    dialog->show();
    g_aboutVersion = static_cast<TfrmAbout *>(dialog)->lblVersion->text();
    return QDialog::Accepted;
}

// An editor that only answers the close query, and notes whether a box was up before it.
class CloseQueryEditor : public TEditorBase
{
public:
    // agrees fixes what every CloseQuery call returns. True lets the close go on; false holds it
    // back.
    explicit CloseQueryEditor(bool agrees) : m_agrees(agrees) {}
    // Number of CloseQuery calls. The exit test expects exactly one per close attempt.
    int asked = 0;
    // Stays -1 until CloseQuery runs; after that it is the number of message boxes recorded at
    // that moment. A 0 proves the exit question came only after this editor was asked.
    qsizetype boxesBefore = -1;

    bool CloseQuery() override
    {
        ++asked;
        boxesBefore = Messages::records().size();
        return m_agrees;
    }
    // These overrides return fixed values or do nothing, so only CloseQuery can change how the
    // window behaves. ProjectPath names a file that none of these tests puts.
    bool SaveWithoutAsking() override { return true; }
    bool OpenProjectFile(const QString &) override { return true; }
    QString ProjectPath() const override { return QStringLiteral("/nowhere.vdpk"); }
    void SetProjectPath(const QString &) override {}
    void SetStatusBar(TMainStatusBar *) override {}
    int ViewMode() const override { return TemplateView; }
    void SetViewMode(int) override {}
    void RefreshView() override {}
    bool IsTableSelected() const override { return false; }
    bool IsTableOrTemplateSelected() const override { return false; }
    bool CanSaveTable() const override { return false; }
    void NewFile() override {}
    void QuickCopyTable() override {}
    void EditTable() override {}
    void SaveCurrentTable() override {}
    void RenameTable() override {}
    void DeleteTable() override {}
    void LocateNode() override {}
    void PrintAllData() override {}
    void PrintUserData() override {}
    void PrintTemplates() override {}
    void PreviewAllData() override {}
    void PreviewUserData() override {}
    void ShowProjectInfo() override {}

private:
    bool m_agrees;
};

} // namespace

// Each test builds its own TfrmMain on top of the ShellTest home, so open editors and counters
// never carry over between tests.
class MainFrmTest : public ShellTest
{
protected:
    // After the base setup, the counters are zeroed and the two dialogs get handlers, so a start
    // page or an open dialog returns at once instead of blocking. The handler keys are the dialog
    // names the window asks Messages for.
    void SetUp() override
    {
        ShellTest::SetUp();
        g_startPages = 0;
        g_openDialogs = 0;
        Messages::setDialogHandler(QStringLiteral("frmProjectNavigation"), countStartPage);
        Messages::setDialogHandler(QStringLiteral("dlgOpenProject"), countOpenDialog);
    }

    // Actions that need an open editor. With none open, each must be disabled, and triggering one
    // anyway must put up no message box.
    QList<QAction *> editorActions(const TfrmMain &m) const
    {
        return {m.SaveAsANewProject, m.CloseCurProject, m.actProjectInfo, m.NewFile, m.actCopyAndPaste,
                m.actEditFile, m.MobanSave, m.MobanRename, m.MobanDeleteNode, m.MobanLocateNode,
                m.actPrintAllData, m.actPrintUserData, m.actPreviewAllData, m.actPreviewUserData, m.actDifferView};
    }
};

// Arguments are joined with single blanks, and only the ends of the result are trimmed. For
// example, " x " and "y" join to " x  y", which comes back as "x  y" with the inner double blank
// kept. An empty list gives a null string.
TEST_F(MainFrmTest, CommandLineArgumentsAreJoinedWithSingleBlanks)
{
    const struct { QStringList args; QString path; } cases[] = {
        {{QStringLiteral("D:\\my"), QStringLiteral("project.vdpk")}, QStringLiteral("D:\\my project.vdpk")},
        {{QStringLiteral("/tmp/a.vdpk")}, QStringLiteral("/tmp/a.vdpk")},
        {{QStringLiteral(" x "), QStringLiteral("y")}, QStringLiteral("x  y")},
        {{}, QString()},
    };
    // The failure message joins the arguments with '|' so their exact boundaries and blanks stay
    // visible.
    for (const auto &c : cases)
        EXPECT_EQ(TfrmMain::CommandLineProjectPath(c.args), c.path) << qPrintable(c.args.join(QLatin1Char('|')));
}

TEST_F(MainFrmTest, FirstActivationOpensTheNamedProjectOrReportsItMissing)
{
    const QString path = put(QStringLiteral("工程文件/my project.vdpk"));
    {
        TfrmMain main;
        // The path is split at its blank as a shell would pass it. FormActivate must rejoin the
        // two parts into the existing file, open it in one editor, and show no start page and no
        // box.
        main.FormActivate({projects() + QStringLiteral("/my"), QStringLiteral("project.vdpk")});
        ASSERT_EQ(main.Editors().size(), 1);
        EXPECT_EQ(main.Editors().first()->ProjectPath(), path);
        EXPECT_EQ(g_startPages, 0);
        EXPECT_TRUE(Messages::records().isEmpty());
    }
    {
        TfrmMain main;
        const QString missing = projects() + QStringLiteral("/没有.vdpk");
        // A missing file gives exactly one information box: the path followed by the not-found
        // text. The start page then follows once, and no editor is left behind.
        main.FormActivate({missing});
        EXPECT_EQ(texts(), QStringList{missing + QStringLiteral("文件不存在！")});
        EXPECT_EQ(Messages::records().first().caption, QStringLiteral("提示"));
        EXPECT_EQ(Messages::records().first().icon, Messages::Icon::Information);
        EXPECT_EQ(g_startPages, 1);
        EXPECT_TRUE(main.Editors().isEmpty());
    }
    {
        TfrmMain main;
        // With no arguments the start page appears straight away. The counter reads 2 because it
        // adds up over the three windows in this test.
        main.FormActivate({});
        EXPECT_EQ(g_startPages, 2);
    }
}

TEST_F(MainFrmTest, ProjectActionsNeedAnEditorAndDoNothingWithout)
{
    TfrmMain main;
    // UpdateActions is called directly, and the checks below read the enabling it leaves behind.
    main.UpdateActions();
    for (QAction *action : editorActions(main)) {
        EXPECT_FALSE(action->isEnabled()) << qPrintable(action->objectName());
        action->trigger();
    }
    // View commands must also pass silently with no editor. The empty message list after them
    // shows that none of these triggers reached a box.
    for (QAction *action : {main.actTempletView, main.actSequenceView, main.actMonthGroupView, main.T3})
        action->trigger();
    EXPECT_FALSE(main.btnPrint->isEnabled());
    EXPECT_FALSE(main.btnPreview->isEnabled());
    EXPECT_FALSE(main.actCascade->isEnabled());
    EXPECT_TRUE(Messages::records().isEmpty());
    // Commands that work without a project stay enabled. That includes actTempletView, even though
    // the other view actions do nothing without an editor.
    for (QAction *action : {main.actNewProject, main.O1, main.N4, main.actEditSystemVars, main.actUpdate, main.H2,
                            main.D3, main.A1, main.actExitSys, main.actTempletView})
        EXPECT_TRUE(action->isEnabled()) << qPrintable(action->objectName());
    EXPECT_FALSE(main.actMoveUp->isEnabled());

    // With a project open the project commands come alive; table commands wait for a table.
    const QString path = put(QStringLiteral("工程文件/工程.vdpk"));
    // The application manager opens the project into this window, giving it one editor.
    // UpdateActions then recomputes the enabling for that editor.
    ASSERT_TRUE(GetAppManage()->OpenProject(path));
    main.UpdateActions();
    for (QAction *action : {main.SaveAsANewProject, main.CloseCurProject, main.actProjectInfo, main.NewFile,
                            main.MobanLocateNode, main.actPrintAllData, main.actDifferView, main.actCascade})
        EXPECT_TRUE(action->isEnabled()) << qPrintable(action->objectName());
    EXPECT_TRUE(main.btnPrint->isEnabled());
    // These actions wait for a selected table. A freshly opened project selects none, so they stay
    // off.
    for (QAction *action : {main.actCopyAndPaste, main.actEditFile, main.MobanSave, main.MobanRename})
        EXPECT_FALSE(action->isEnabled()) << qPrintable(action->objectName());

    // Closing the last editor clears the editor's status panels.
    main.StatusBar1->setPanelText(0, QStringLiteral("节点"));
    // Panels 0 and 1 belong to the editor. Panel 2 holds a value that has to survive the close, so
    // the test checks that it is kept.
    main.StatusBar1->setPanelText(1, QStringLiteral("3"));
    main.StatusBar1->setPanelText(2, QStringLiteral("1.0.0.1"));
    main.CloseCurProject->trigger();
    // Delivering deferred deletions lets any object scheduled with deleteLater during the close be
    // destroyed before Editors() is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(main.Editors().isEmpty());
    EXPECT_EQ(main.StatusBar1->panelText(0), QString());
    EXPECT_EQ(main.StatusBar1->panelText(1), QString());
    EXPECT_EQ(main.StatusBar1->panelText(2), QStringLiteral("1.0.0.1"));
    EXPECT_FALSE(main.SaveAsANewProject->isEnabled());
}

TEST_F(MainFrmTest, StatusPanelsShowNamesAsTheyAre)
{
    // A node or file name that looks like markup is shown character for character: as markup
    // "<i></i>" would show nothing and "a<b>&c" would lose its tag.
    TfrmMain main;
    for (int panel = 0; panel < 3; ++panel) {
        // The panels are found by their object names StatusPanel0 to StatusPanel2. The test stops
        // if one is missing, because the width check below would mean nothing.
        auto *label = main.StatusBar1->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(panel));
        ASSERT_NE(label, nullptr);
        for (const QString &text : {QStringLiteral("<i></i>"), QStringLiteral("当前节点: a<b>&c")}) {
            main.StatusBar1->setPanelText(panel, text);
            QLabel plain(text);
            plain.setTextFormat(Qt::PlainText);
            plain.setFont(label->font());
            // If the panel parsed its text as markup, "<i></i>" would measure close to zero and
            // the tag in "a<b>&c" would vanish. In either case the panel would come out narrower
            // than a plain-text label in the same font.
            EXPECT_GE(label->sizeHint().width(), plain.sizeHint().width()) << panel << qPrintable(text);
        }
    }
}

TEST_F(MainFrmTest, TheStatusBarKeepsItsHeightWhenTheFirstTextAppears)
{
    // Growing with the first Chinese text would shrink the window area above it and make every
    // open window lay out and paint once more.
    TfrmMain main;
    main.resize(800, 600);
    main.show();
    QCoreApplication::processEvents();
    // The height is measured with empty panels, after the first layout pass, so the later
    // comparison catches any growth caused by the text.
    const int empty = main.StatusBar1->height();
    const QRect area = main.mdiArea()->geometry();
    main.StatusBar1->setPanelText(0, QStringLiteral("当前节点: 开工报告"));
    main.StatusBar1->setPanelText(1, QStringLiteral("12 个对象"));
    QCoreApplication::processEvents();
    EXPECT_EQ(main.StatusBar1->height(), empty);
    EXPECT_EQ(main.mdiArea()->geometry(), area);
}

TEST_F(MainFrmTest, ALongStatusTextIsCutNotWideningTheWindow)
{
    TfrmMain main;
    main.resize(800, 600);
    main.show();
    QCoreApplication::processEvents();
    const int minimumWidth = main.minimumSizeHint().width();
    const QRect area = main.mdiArea()->geometry();
    // Three hundred repeats of one character make the text far wider than 800 pixels. An unchanged
    // minimumSizeHint shows the panel does not push up the window's minimum width.
    main.StatusBar1->setPanelText(0, QStringLiteral("当前节点: ") + QString(300, QChar(0x8868)));
    QCoreApplication::processEvents();
    EXPECT_EQ(main.minimumSizeHint().width(), minimumWidth);
    EXPECT_EQ(main.width(), 800);
    EXPECT_EQ(main.mdiArea()->geometry(), area);
}

TEST_F(MainFrmTest, ExitAsksAndNoKeepsTheWindow)
{
    TfrmMain main;
    main.show();
    QCoreApplication::processEvents();
    // Clearing here makes the exit question the only record, so records().first() below is that
    // question.
    Messages::clearRecords();

    // The script answers the next box with No. close() must then return false and leave the window
    // visible.
    Messages::beginScript({Messages::No});
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    ASSERT_EQ(Messages::records().size(), 1);
    const Messages::Record &question = Messages::records().first();
    EXPECT_EQ(question.text, QStringLiteral("您确认要退出系统吗？"));
    EXPECT_EQ(question.caption, QStringLiteral("提示"));
    EXPECT_EQ(question.icon, Messages::Icon::Question);
    EXPECT_EQ(question.buttons, unsigned(Messages::Yes | Messages::No));

    // Unanswered, the default is No.
    Messages::beginScript();
    EXPECT_FALSE(main.close());

    // The exit action follows the same path as close(). With Yes scripted, the window hides.
    Messages::beginScript({Messages::Yes});
    main.actExitSys->trigger();
    EXPECT_FALSE(main.isVisible());
}

TEST_F(MainFrmTest, ExitRunsEveryEditorsCloseQueryBeforeTheQuestion)
{
    TfrmMain main;
    main.show();
    QCoreApplication::processEvents();
    auto *first = new CloseQueryEditor(true);
    auto *second = new CloseQueryEditor(true);
    // Two agreeing editors are added. On exit each must be asked once, and neither may cancel it.
    main.AddEditor(first);
    main.AddEditor(second);
    Messages::clearRecords();

    // The editors save before the question comes up; No keeps everything open.
    Messages::beginScript({Messages::No});
    EXPECT_FALSE(main.close());
    EXPECT_EQ(first->asked, 1);
    EXPECT_EQ(second->asked, 1);
    // boxesBefore of 0 for both editors shows that the close queries ran before the exit question
    // was shown.
    EXPECT_EQ(first->boxesBefore, 0);
    EXPECT_EQ(second->boxesBefore, 0);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("您确认要退出系统吗？")});
    EXPECT_EQ(main.Editors().size(), 2);

    // An editor that cannot let go (its table failed to save) stops the exit without a question.
    auto *stubborn = new CloseQueryEditor(false);
    main.AddEditor(stubborn);
    Messages::clearRecords();
    Messages::beginScript({Messages::Yes});
    EXPECT_FALSE(main.close());
    EXPECT_EQ(stubborn->asked, 1);
    EXPECT_TRUE(Messages::records().isEmpty());
    EXPECT_TRUE(main.isVisible());
}

TEST_F(MainFrmTest, CtrlAltOShowsTheStartPage)
{
    TfrmMain main;
    main.show();
    QCoreApplication::processEvents(); // the first activation shows the start page once
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // The count is reset after the first activation's start page, so only the shortcut and the
    // button below add to it.
    g_startPages = 0;
    QTest::keyClick(&main, Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(g_startPages, 1);
    EXPECT_EQ(g_openDialogs, 0);

    // The toolbar's open button runs its default item, the start page as well.
    main.btnOpenProject->click();
    EXPECT_EQ(g_startPages, 2);
    main.P1->trigger();
    EXPECT_EQ(g_openDialogs, 1);
}

TEST_F(MainFrmTest, ShortcutsReachTheirCommandsWithAProjectOpen)
{
    // Some of these actions sit only in the toolbar's drop-down menus; their keys must still
    // work, also while the project's editor has the focus.
    TfrmMain main;
    main.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(GetAppManage()->OpenProject(put(QStringLiteral("工程文件/工程.vdpk"))));
    main.UpdateActions();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    Messages::clearRecords();
    // Each key must reach its action even when the action sits only in a drop-down menu.
    const struct { QAction *action; int key; Qt::KeyboardModifiers modifiers; } cases[] = {
        {main.actSequenceView, Qt::Key_F6, Qt::NoModifier},
        {main.actMonthGroupView, Qt::Key_F7, Qt::NoModifier},
        {main.actTempletView, Qt::Key_F5, Qt::NoModifier},
        {main.actPrintAllData, Qt::Key_P, Qt::ControlModifier},
        {main.actPrintUserData, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier},
        {main.MobanLocateNode, Qt::Key_F, Qt::ControlModifier},
        {main.NewFile, Qt::Key_N, Qt::ControlModifier},
    };
    for (const auto &c : cases) {
        // The key goes to whatever widget has the focus, often the editor, so a shortcut bound too
        // narrowly would miss it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &main;
        int fired = 0;
        // The lambda counts triggers of this one action. Exactly one is expected; zero means the
        // key never got there.
        const auto connection = QObject::connect(c.action, &QAction::triggered, [&fired] { ++fired; });
        QTest::keyClick(target, Qt::Key(c.key), c.modifiers);
        // Disconnecting keeps the next case's key from adding to a counter that has gone out of
        // scope.
        QObject::disconnect(connection);
        EXPECT_EQ(fired, 1) << qPrintable(c.action->objectName()) << " from " << qPrintable(target->metaObject()->className());
    }
    // The view keys run F6, F7, then F5, so ending in template view shows F5 really changed the
    // mode back.
    EXPECT_EQ(main.ActiveEditor()->ViewMode(), int(TEditorBase::TemplateView));
}

// The main window with a project's editor inside it, as a user sees the frame: every command of
// its toolbar, menus, editor bars and tree menu has a picture of its own (印章 is a seal, 删除背景图
// a picture being removed, not a bin).
TEST_F(MainFrmTest, NoTwoCommandsShareAPicture)
{
    TfrmMain main;
    main.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(GetAppManage()->OpenProject(put(QStringLiteral("工程文件/工程.vdpk"))));
    QCoreApplication::processEvents();
    ASSERT_NE(main.ActiveEditor(), nullptr);
    const CommandPictures::Survey seen = CommandPictures::survey(&main);
    // More than 40 pictures shows the bars actually show icons. shared lists every picture used by
    // two commands, joined for the failure message.
    EXPECT_GT(seen.pictures, 40) << "the bars show their pictures";
    EXPECT_TRUE(seen.shared.isEmpty()) << qPrintable(seen.shared.join(QStringLiteral("; ")));
}

TEST_F(MainFrmTest, OpeningAnOpenProjectActivatesItsWindow)
{
    const QString alpha = put(QStringLiteral("工程文件/alpha.vdpk"));
    const QString beta = put(QStringLiteral("工程文件/beta.vdpk"));
    TfrmMain main;
    ASSERT_TRUE(GetAppManage()->OpenProject(alpha));
    ASSERT_TRUE(GetAppManage()->OpenProject(beta));
    EXPECT_EQ(main.ActiveEditor()->ProjectPath(), beta);
    // The "/../" path leads back to alpha. The manager must see it as the same file, bring alpha's
    // window forward and open no third editor.
    ASSERT_TRUE(GetAppManage()->OpenProject(projects() + QStringLiteral("/../工程文件/alpha.vdpk")));
    EXPECT_EQ(main.Editors().size(), 2);
    EXPECT_EQ(main.ActiveEditor()->ProjectPath(), alpha);

    // A missing project returns false and gives one box with the full path in its text.
    EXPECT_FALSE(GetAppManage()->OpenProject(projects() + QStringLiteral("/gone.vdpk")));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("文件 %1 不存在！").arg(projects() + QStringLiteral("/gone.vdpk"))});
}

TEST_F(MainFrmTest, TheWindowMenuShowsAnAmpersandOfAProjectName)
{
    const QString path = put(QStringLiteral("工程文件/A&B.vdpk"));
    TfrmMain main;
    ASSERT_TRUE(GetAppManage()->OpenProject(path));
    // The Window menu builds its entries as it pops up, so it is opened once and then hidden. Its
    // last action is this project's entry.
    main.mnuWindow->popup(QPoint(0, 0));   // fills itself as it opens
    QAction *item = main.mnuWindow->actions().last();
    main.mnuWindow->hide();
    const QString title = main.ActiveEditor()->windowTitle();
    ASSERT_TRUE(title.contains(QLatin1Char('&')));
    // "&&" shows one "&"; the number stays the only mnemonic.
    EXPECT_EQ(item->text(), QStringLiteral("&1 ") + QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    EXPECT_EQ(QKeySequence::mnemonic(item->text()), QKeySequence(Qt::ALT | Qt::Key_1));
    // The active editor's entry is checked.
    EXPECT_TRUE(item->isChecked());
}

TEST_F(MainFrmTest, SaveAsCopiesAndMovesTheEditorButNeverOntoItself)
{
    const QString path = put(QStringLiteral("工程文件/工程.vdpk"), "project");
    TfrmMain main;
    ASSERT_TRUE(GetAppManage()->OpenProject(path));
    TEditorBase *editor = main.ActiveEditor();
    Messages::setDialogHandler(QStringLiteral("dlgSaveProject"), chooseSaveTarget);
    Messages::clearRecords(); // the editor's notice that this stand-in project names no library

    // Aiming at the project's own path must be refused. The proposed name is the original name
    // with the copy suffix in the same folder, and the file and the editor's path stay as they
    // were.
    g_saveTarget = path;
    main.SaveAsANewProject->trigger();
    EXPECT_EQ(g_saveSuggested, projects() + QStringLiteral("/工程 (副本).vdpk"));
    EXPECT_EQ(editor->ProjectPath(), path);
    EXPECT_EQ(contents(path), QByteArray("project"));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("工程另存为失败：不能将工程文件复制到其自身。")});

    Messages::clearRecords();
    // The target folder does not exist, so the copy fails. One box starts with the save-as failure
    // prefix, and the editor keeps its path.
    g_saveTarget = home() + QStringLiteral("/没有的目录/副本.vdpk");
    main.SaveAsANewProject->trigger();
    EXPECT_EQ(editor->ProjectPath(), path);
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records().first().text.startsWith(QStringLiteral("工程另存为失败：")));

    // Another editor has the target open: it would go on writing over the copy.
    const QString other = put(QStringLiteral("工程文件/其他.vdpk"), "other");
    ASSERT_TRUE(GetAppManage()->OpenProject(other));
    // The first editor is made active again so that save-as copies it and not the project just
    // opened.
    main.ActivateEditor(editor);
    Messages::clearRecords();
    g_saveTarget = other;
    main.SaveAsANewProject->trigger();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("工程已打开，请先关闭该工程：%1").arg(other)});
    EXPECT_EQ(contents(other), QByteArray("other"));
    EXPECT_EQ(editor->ProjectPath(), path);

    Messages::clearRecords();
    // A target with no extension gets ".vdpk" added. The editor moves to the copy, and the
    // original keeps its bytes.
    g_saveTarget = home() + QStringLiteral("/副本");
    main.SaveAsANewProject->trigger();
    EXPECT_TRUE(Messages::records().isEmpty());
    EXPECT_EQ(editor->ProjectPath(), home() + QStringLiteral("/副本.vdpk"));
    EXPECT_EQ(contents(home() + QStringLiteral("/副本.vdpk")), QByteArray("project"));
    EXPECT_EQ(contents(path), QByteArray("project"));
}

TEST_F(MainFrmTest, DropDownButtonsRunTheirDefaultItem)
{
    TfrmMain main;
    QMenu bare;
    bare.addAction(QStringLiteral("甲"));
    // A menu with no default item makes RunDefaultItem return false and say so in a box.
    EXPECT_FALSE(main.RunDefaultItem(&bare));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("没有指定的默认项。")});

    // The template print stands apart from the two prints of tables.
    const QList<QAction *> printItems = main.pmPrint->actions();
    ASSERT_EQ(printItems.size(), 4);
    EXPECT_EQ(printItems.mid(0, 2), (QList<QAction *>{main.actPrintAllData, main.actPrintUserData}));
    EXPECT_TRUE(printItems[2]->isSeparator());
    EXPECT_EQ(printItems[3], main.T3);

    Messages::clearRecords();
    ASSERT_TRUE(GetAppManage()->OpenProject(put(QStringLiteral("工程文件/工程.vdpk"))));
    main.UpdateActions();
    // The spy counts triggers of actPrintAllData. One click on btnPrint has to run it exactly once
    // as the print menu's default.
    QSignalSpy printed(main.actPrintAllData, &QAction::triggered);
    main.btnPrint->click();
    EXPECT_EQ(printed.count(), 1);
    EXPECT_TRUE(texts().isEmpty());   // the editor has no node: printing does nothing
}

TEST_F(MainFrmTest, ViewCommandsCycleAndSetTheEditorsView)
{
    TfrmMain main;
    ASSERT_TRUE(GetAppManage()->OpenProject(put(QStringLiteral("工程文件/工程.vdpk"))));
    TEditorBase *editor = main.ActiveEditor();
    QList<int> seen;
    // Starting from template view (0), three triggers of actDifferView step 0→1, 1→2 and 2→0, so
    // the view has gone round once.
    for (int i = 0; i < 3; ++i) {
        main.actDifferView->trigger();
        seen.append(editor->ViewMode());
    }
    EXPECT_EQ(seen, (QList<int>{1, 2, 0}));
    // Direct view commands set a mode outright instead of stepping, whatever the current mode is.
    main.actMonthGroupView->trigger();
    EXPECT_EQ(editor->ViewMode(), 2);
    main.actTempletView->trigger();
    EXPECT_EQ(editor->ViewMode(), 0);
}

// F1 and the help menu show the guide and the notes in the program's own window: nothing is handed
// to the desktop, so a machine without an RTF reader shows them too. A missing file is named, an
// unreadable one reported.
TEST_F(MainFrmTest, HelpShowsInTheProgramsOwnWindowOrIsReportedMissing)
{
    TfrmMain main;
    main.show();
    QCoreApplication::processEvents();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // With neither file present, F1 and D3 each give one box. The guide's box says the help file
    // is missing, and the notes' box names the notes file.
    QTest::keyClick(&main, Qt::Key_F1);
    main.D3->trigger();
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("帮助文件不存在。"), QStringLiteral("更新说明.txt")}));
    EXPECT_EQ(Messages::records().first().caption, QStringLiteral("信息"));

    // The guide's h1 becomes the single top-level contents item, and its h2 becomes that item's
    // child.
    put(QStringLiteral("操作指南.html"), "<html><body><h1>一、启动与退出</h1><p>运行程序。</p>"
                                         "<h2>工程导航</h2><p>每天工作的起点。</p></body></html>");
    put(QStringLiteral("更新说明.txt"), "Quarrow 更新说明\n================\n\n版本 9.9\n------\n\n新增\n- 帮助窗口\n");
    Messages::clearRecords();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F1);
    THelpFrm *help = THelpFrm::instance();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->windowTitle().startsWith(QStringLiteral("操作指南")));
    EXPECT_TRUE(help->txtPage->toPlainText().contains(QStringLiteral("每天工作的起点。")));
    ASSERT_EQ(help->tvContents->topLevelItemCount(), 1);
    EXPECT_EQ(help->tvContents->topLevelItem(0)->text(0), QStringLiteral("一、启动与退出"));
    EXPECT_EQ(help->tvContents->topLevelItem(0)->child(0)->text(0), QStringLiteral("工程导航"));

    // 更新说明 from the menu, in the same window, as the file holds it.
    QMenu *helpMenu = nullptr;
    // The help menu is found as the top-level menu that holds D3, since it is not reached by name.
    for (QAction *action : main.menuBar()->actions()) {
        if (action->menu() && action->menu()->actions().contains(main.D3))
            helpMenu = action->menu();
    }
    ASSERT_TRUE(helpMenu);
    helpMenu->popup(main.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(helpMenu));
    // The item is clicked with the mouse in the open popup, so the real menu path is used and not
    // just QAction::trigger.
    QTest::mouseClick(helpMenu, Qt::LeftButton, {}, helpMenu->actionGeometry(main.D3).center());
    EXPECT_EQ(THelpFrm::instance(), help);
    EXPECT_TRUE(help->windowTitle().startsWith(QStringLiteral("更新说明")));
    EXPECT_EQ(help->txtPage->toPlainText(), QStringLiteral("Quarrow 更新说明\n================\n\n版本 9.9\n------\n\n新增\n- 帮助窗口\n"));
    ASSERT_EQ(help->tvContents->topLevelItemCount(), 1);
    // The text's underlined headings build the tree: the title is the top level and the version
    // heading is its child.
    EXPECT_EQ(help->tvContents->topLevelItem(0)->child(0)->text(0), QStringLiteral("版本 9.9"));
    EXPECT_TRUE(texts().isEmpty());

    // A guide that cannot be read is reported, and the window keeps what it showed.
    QFile::remove(at(QStringLiteral("操作指南.html")));
    QDir().mkpath(at(QStringLiteral("操作指南.html")));
    main.H2->trigger();
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts().first().startsWith(QStringLiteral("无法读取帮助文件“操作指南.html”"))) << qPrintable(texts().first());
    EXPECT_TRUE(help->windowTitle().startsWith(QStringLiteral("更新说明")));
    // The help window came from THelpFrm::instance() and is deleted here.
    delete help;
}

TEST_F(MainFrmTest, AboutShowsVersionAndDate)
{
    TfrmMain main;
    Messages::setDialogHandler(QStringLiteral("frmAbout"), readAbout);
    main.A1->trigger();
    EXPECT_TRUE(g_aboutVersion.startsWith(QStringLiteral("文件版本：")));
    // The label must end with the date label followed by a four-two-two digit date, with nothing
    // after it.
    EXPECT_TRUE(g_aboutVersion.contains(QRegularExpression(QStringLiteral("  修改日期：\\d{4}-\\d{2}-\\d{2}$"))))
        << qPrintable(g_aboutVersion);
}

TEST_F(MainFrmTest, TheUpdateCommandRunsTheLauncher)
{
    TfrmMain main;
    // No updater sits in the program folder, so the command only reports that it is missing.
    main.actUpdate->trigger(); // no updater in this program folder
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("升级程序不存在!")}));
}

// Handler for frmSystemVars. It commits a new name into row 0, column 1 of the grid as if typed,
// then accepts so the window saves.
int renameFirstVariable(QWidget *dialog)
{
    auto *vars = static_cast<TfrmSystemVars *>(dialog);
    vars->LxGridSystem->CommitCellText(0, 1, QStringLiteral("新名称"));
    return QDialog::Accepted;
}

TEST_F(MainFrmTest, SystemVariablesReplaceTheFileOnlyWithAReadableText)
{
    TfrmMain main;
    Messages::setDialogHandler(QStringLiteral("frmSystemVars"), renameFirstVariable);
    // With no variables file, no dialog and no box appear.
    main.actEditSystemVars->trigger(); // no variables file: nothing happens
    EXPECT_TRUE(texts().isEmpty());

    // The XML is cut off mid-element. The window must report it and leave the file byte for byte
    // as it was.
    const QByteArray damaged = "<ProjectInfos><Info Name=\"a\"";
    const QString path = put(QStringLiteral("系统数据/工程信息.xml"), damaged);
    main.actEditSystemVars->trigger();
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts().first().contains(QStringLiteral("无法读取"))) << qPrintable(texts().first());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    file.close();

    put(QStringLiteral("系统数据/工程信息.xml"), "<ProjectInfos><Info Name=\"a\" AutoFill=\"False\"/></ProjectInfos>");
    main.actEditSystemVars->trigger();
    // The count is still 1 because the earlier unreadable-file box was never cleared, so this save
    // added no box. The reloaded row has the new name, keeps AutoFill and now has the SYSTEM type.
    EXPECT_EQ(texts().size(), 1);
    Variables::Document doc;
    ASSERT_TRUE(doc.loadFile(path));
    ASSERT_EQ(doc.count(), 1);
    EXPECT_EQ(doc.row(0).name, QStringLiteral("新名称"));
    EXPECT_EQ(doc.row(0).autoFill, QStringLiteral("False"));
    EXPECT_EQ(doc.row(0).varType, QStringLiteral("SYSTEM"));
}
