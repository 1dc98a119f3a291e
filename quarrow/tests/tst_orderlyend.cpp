// A polite termination (SIGTERM, SIGINT, SIGHUP) ends the main program in order: the test runs
// this binary again as a child holding an open project with typing in it, signals it, and reads
// what reached the disk.
#include "support/EditorFixture.h"

#include "AppManage.h"
#include "AppState.h"
#include "CellView.h"
#include "MainFrm.h"
#include "OrderlyEnd.h"

#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace {

// Set only in the child process: the scenario to play.
const char *const kScenario = "QUARROW_ORDERLY_END";
// Passes the project path to the child.
const char *const kProject = "QUARROW_ORDERLY_END_PROJECT";

class OrderlyEnd : public EditorTest
{
protected:
    // A library of one category and one template, and a project whose two tables start with 甲一 and
    // 甲二 in A1, so every case starts from known contents.
    QString writeTwoTables()
    {
        writeLibrary(QStringLiteral("lib.dbx"), {{1, -1, 2, 1, QStringLiteral("类")}, {2, 1, 4, 1, QStringLiteral("甲")}});
        return writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("lib.dbx"),
                            {{1, QStringLiteral("甲一"), 2, QStringLiteral("2024-03-05")},
                             {2, QStringLiteral("甲二"), 2, QStringLiteral("2024-03-06")}});
    }
    // The backup copies ("*.tmp") the program made.
    QStringList backupCopies() const
    {
        // Searches the project folder and all its subfolders for files ending in .tmp.
        QStringList found;
        QDirIterator it(home() + QStringLiteral("/工程文件"), {QStringLiteral("*.tmp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
};

} // namespace

// The child: the main window with the project open, the scenario's typing done, then the event
// loop as the program runs it, until the signal ends it.
TEST_F(OrderlyEnd, Child)
{
    // The normal test run has no scenario set and skips; only the parent's child process gets this
    // far.
    const QString scenario = qEnvironmentVariable(kScenario);
    if (scenario.isEmpty())
        GTEST_SKIP() << "runs only as the child of TheProgramSavesAndEndsOnASignal";
    const QString path = qEnvironmentVariable(kProject);
    // The child's home is the folder above the project's, the same folders the parent checks
    // afterwards.
    qputenv("QUARROW_HOME", QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/..")));
    // Stays -1 if an assertion returns before the event loop, so the exit-code check fails.
    int result = -1;
    {
        TfrmMain main;
        main.show();
        ASSERT_TRUE(GetAppManage()->OpenProject(path));
        auto *editor = qobject_cast<TfrmEditor *>(main.ActiveEditor());
        ASSERT_TRUE(editor);
        TCell *pen = editor->SheetPane()->CellForMoban();
        auto select = [&](int id) { editor->SelectNode(findNode(editor->tvMoban, nkTable, id)); };
        auto type = [&](const QString &text, bool finish) {
            // Each character goes in as a key event carrying its text, with no key code, as an
            // input method delivers it. Return ends the cell's editing.
            pen->MoveToCell(1, 1);
            for (const QChar ch : text) // keys with the text an input method gives
                QTest::sendKeyEvent(QTest::Click, pen->view(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
            if (finish)
                QTest::keyClick(pen->view(), Qt::Key_Return);
        };
        // Most scenarios are ready at once; the question scenario waits for its dialog.
        std::function<bool()> ready = [] { return true; };
        select(1);
        if (scenario == QStringLiteral("typing")) {
            // The text is still in the cell's editor when the signal comes; the parent expects it
            // on disk anyway.
            type(QStringLiteral("终止前"), false); // still in the cell's editor
        } else if (scenario == QStringLiteral("left")) {
            type(QStringLiteral("离开的表"), true);
            // Leaving table 1 starts its write; table 2 is then typed into, and both must be on
            // disk in the end.
            select(2); // the first table's write goes on in the background
            type(QStringLiteral("正在填的表"), true);
        } else if (scenario == QStringLiteral("question")) {
            type(QStringLiteral("问题框下"), true);
            // A dialog waits for the user in its own event loop.
            QTimer::singleShot(0, &main, [&main] {
                QDialog dialog(&main);
                dialog.exec();
            });
            ready = [] { return QApplication::activeModalWidget() != nullptr; };
        } else if (scenario == QStringLiteral("unwritable")) {
            // The project path now points into a folder that does not exist, so the save cannot be
            // written there. The parent expects the typed text in a backup copy and the table on
            // disk unchanged.
            editor->SetProjectPath(QFileInfo(path).absolutePath() + QStringLiteral("/无此目录/工程.vdpk"));
            type(QStringLiteral("写不进去"), true);
        }
        // The handlers are installed before "ready" is printed, so the parent's signal cannot come
        // too early.
        InstallOrderlyEnd();
        QTimer poll;
        // Polls every 10 ms until the scenario is ready, prints "ready" once and stops. The flush
        // is needed because stdout is a pipe to the parent and would otherwise stay buffered.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!ready())
                return;
            poll.stop();
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        });
        poll.start(10);
        // Returns when the signal handling ends the loop; the child then checks that the end was
        // an orderly one.
        result = QApplication::exec();
        EXPECT_TRUE(ApplicationTerminating());
    }
    ReleaseAppManage();
    // An exit code of 0 tells the parent that the event loop ended normally.
    EXPECT_EQ(result, 0);
}

TEST_F(OrderlyEnd, TheProgramSavesAndEndsOnASignal)
{
    // Inside the child this test does nothing, so the child does not start children of its own.
    if (!qEnvironmentVariable(kScenario).isEmpty())
        GTEST_SKIP();
    const struct Case {
        const char *scenario;
        int signal;
        QString table1, table2; // on disk afterwards
        QString backup;         // table 1 in a backup copy; empty: none is made
    } cases[] = {
        {"typing", SIGTERM, QStringLiteral("终止前"), QStringLiteral("甲二"), {}},
        {"left", SIGINT, QStringLiteral("离开的表"), QStringLiteral("正在填的表"), {}},
        {"question", SIGHUP, QStringLiteral("问题框下"), QStringLiteral("甲二"), {}},
        {"unwritable", SIGTERM, QStringLiteral("甲一"), QStringLiteral("甲二"), QStringLiteral("写不进去")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scenario);
        // Backup copies left by the previous case are removed, so each case counts only its own.
        for (const QString &copy : backupCopies())
            QFile::remove(copy);
        const QString path = writeTwoTables();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kScenario), QString::fromLatin1(c.scenario));
        env.insert(QString::fromLatin1(kProject), path);
        child.setProcessEnvironment(env);
        // The child is this same binary, filtered to OrderlyEnd.Child, with the scenario and
        // project in its environment.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OrderlyEnd.Child")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray said;
        // Output is gathered until "ready" appears, the child stops running, or 30 seconds pass
        // with nothing read.
        while (!said.contains("ready\n") && child.state() == QProcess::Running)
            if (child.waitForReadyRead(30000))
                said += child.readAllStandardOutput();
            else
                break;
        ASSERT_TRUE(said.contains("ready\n")) << said.constData() << child.readAllStandardError().constData();

        ::kill(pid_t(child.processId()), c.signal);
        ASSERT_TRUE(child.waitForFinished(30000));
        said += child.readAllStandardOutput();
        // A normal exit means the signal was caught and the program returned from its event loop,
        // rather than being killed by the signal's default action.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_EQ(child.exitCode(), 0) << said.constData() << child.readAllStandardError().constData();

        EXPECT_EQ(a1Of(sheetOnDisk(path, 1)), c.table1);
        EXPECT_EQ(a1Of(sheetOnDisk(path, 2)), c.table2);
        const QStringList copies = backupCopies();
        if (c.backup.isEmpty()) {
            EXPECT_TRUE(copies.isEmpty()) << copies.join(QLatin1Char(',')).toStdString();
        } else {
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(a1Of(sheetOnDisk(copies.first(), 1)), c.backup) << "kept in the backup copy";
        }
    }
}
