// Start-up: the tasks and their status texts, the splash's closing, a quit request during the
// splash, and the program starting on an empty program folder.
#include "AppState.h"
#include "GbkText.h"
#include "SplashFrm.h"
#include "support/ShellTestHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QProcess>
#include <QTest>
#include <stdexcept>

class StartupTest : public ShellTest
{
};

TEST_F(StartupTest, TasksReportTheirStepsInOrder)
{
    QStringList shown;
    RunStartupTasks([&shown](const QString &text) { shown.append(text); });
    EXPECT_EQ(shown, (QStringList{QStringLiteral("正在检查是否存在更新..."), QStringLiteral("检查更新完成."),
                                  QStringLiteral("正在注册字体..."), QStringLiteral("字体注册失败..."),
                                  QStringLiteral("软件正在加载。。。")}));

    put(QStringLiteral("系统设置.ini"), Gbk::encode(QStringLiteral("[字体注册]\r\n打开软件不注册=1\r\n")));
    shown.clear();
    RunStartupTasks([&shown](const QString &text) { shown.append(text); });
    EXPECT_EQ(shown, (QStringList{QStringLiteral("正在检查是否存在更新..."), QStringLiteral("检查更新完成."),
                                  QStringLiteral("软件正在加载。。。")}));

    RunStartupTasks(nullptr); // no status setter: the steps still run
}

TEST_F(StartupTest, SplashClosesAfterTheTasksAndAnErrorDoesNotStopStartUp)
{
    QElapsedTimer timer;
    timer.start();
    QString lastState;
    ShowSplash([&lastState](const StatusSetter &status) {
        status(QStringLiteral("甲"));
        lastState = QStringLiteral("甲");
    });
    EXPECT_GE(timer.elapsed(), 450);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(lastState, QStringLiteral("甲"));

    ShowSplash([](const StatusSetter &) { throw std::runtime_error("registry write failed"); });
    EXPECT_EQ(texts(), QStringList{QStringLiteral("registry write failed")});
    EXPECT_FALSE(ApplicationTerminating());
}

TEST_F(StartupTest, QuitRequestDuringTheSplashEndsStartUp)
{
    QElapsedTimer timer;
    timer.start();
    ShowSplash([](const StatusSetter &status) {
        RequestApplicationQuit();
        status(QStringLiteral("软件正在加载。。。"));
    });
    EXPECT_TRUE(ApplicationTerminating());
    EXPECT_LT(timer.elapsed(), 3000);
    ResetApplicationTerminating();
}

TEST_F(StartupTest, ProgramStartsOnAnEmptyProgramFolder)
{
    const QString program = QStringLiteral(QUARROW_APP_DIR "/Quarrow");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "Quarrow is not built";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUARROW_HOME"), home());
    env.insert(QStringLiteral("QUARROW_SPLASH_PAUSES"), QStringLiteral("0"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QUARROW_TEST")); // run as a user would: the start page really opens
    process.setProcessEnvironment(env);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(15000));
    // The start page's listing makes the projects folder's order file; no settings are written yet.
    const QString order = projects() + QStringLiteral("/默认排序.ord");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(order) || process.state() != QProcess::Running; }, 30000));
    EXPECT_FALSE(process.waitForFinished(1000)) << process.readAllStandardError().constData();
    EXPECT_EQ(process.state(), QProcess::Running);
    process.kill();
    process.waitForFinished(15000);
    EXPECT_TRUE(QFileInfo::exists(order));
}

TEST_F(StartupTest, WindowTitlesAreTheirOwnCaptions)
{
    // An explicitly set display name is appended by the window system to every title ("提示 —
    // <product>"); left unset, the display name just follows the application name.
    const QString before = QCoreApplication::applicationName();
    InitApplicationIdentity();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Quarrow"));
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    QCoreApplication::setApplicationName(before);
}

TEST_F(StartupTest, QtDialogsSpeakChinese)
{
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's translations are not installed";
    QTranslator *translator = InstallQtTranslations();
    ASSERT_NE(translator, nullptr);
    // The file dialogs of save-as, import and export label their file-name box through Qt.
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString english = QStringLiteral("&Save");
    EXPECT_NE(dialog.labelText(QFileDialog::Accept), english);
    QCoreApplication::removeTranslator(translator);
    delete translator;
}
