// The updater launcher: the settings copied before each start, the updater's command line, and
// the program's answers to the updater's two messages.
#include "support/EditorFixture.h"

#include "AppConfigUnit.h"
#include "AppManage.h"
#include "AppState.h"
#include "FreshetInt.h"
#include "IniFile.h"
#include "MainFrm.h"
#include "ThreadMessages.h"
#include "UpdateSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>

namespace {

// Each test gets its own runtime folder as XDG_RUNTIME_DIR, so the updater's lock and the
// launcher's socket never meet those of another run. The helpers put files under home(), plant a
// fake updater script there, and poll while the event loop keeps running.
class Launcher : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // The updater's lock and the launcher's socket in a runtime folder of this test's own.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Kept so TearDown can put the variable back as it was before the test.
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override
    {
        // Undoes what a test may have changed: the terminate handler one test installs, and the
        // terminating flag that the terminate-app message turns on. EditorTest tears down last,
        // after the environment is restored.
        TLaunchFreshetThread::setTerminateHandler(nullptr);
        ResetApplicationTerminating();
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
        EditorTest::TearDown();
    }
    QTemporaryDir m_runtime;
    QByteArray m_oldRuntime;

    // Joins with '/', so a relative path may name subfolders such as "Update/Config/Update.ini".
    QString at(const QString &relative) const { return home() + QLatin1Char('/') + relative; }
    void write(const QString &relative, const QByteArray &bytes) const
    {
        // Missing parent folders are made first, and Truncate lets one case replace the file left
        // by the case before it. A failed ASSERT here returns only from this helper, and the test
        // goes on.
        QDir().mkpath(QFileInfo(at(relative)).absolutePath());
        QFile f(at(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // An updater that only writes down the arguments it was started with.
    void fakeUpdater()
    {
        // The script writes its arguments one per line to args.new and only then renames that file
        // to args.txt. startedWith can therefore never open a half-written list.
        write(QStringLiteral("Freshet"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.new\"\n"
                                         "mv \"$(dirname \"$0\")/args.new\" \"$(dirname \"$0\")/args.txt\"\n");
        // Only the owner's execute bit is needed for the launcher to start the script.
        QFile::setPermissions(at(QStringLiteral("Freshet")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList startedWith() const
    {
        // Polls every 20 ms for up to 10 s, with events processed in between. On timeout it gives
        // an empty list, so the callers' size checks fail. SkipEmptyParts drops the empty piece
        // after the last newline.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QFile f(at(QStringLiteral("args.txt")));
            if (f.open(QIODevice::ReadOnly))
                return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QTest::qWait(20);
        }
        return {};
    }
    static bool waitFor(const std::function<bool()> &condition)
    {
        // Polls every 10 ms for up to 15 s, then checks once more, so the result is the
        // condition's state at the end and not a stale reading.
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 15000)
            QTest::qWait(10);
        return condition();
    }
};

} // namespace

TEST_F(Launcher, SyncUpdateConfigCopiesOnlyWhatIsThere)
{
    const QString covered = QStringLiteral("LatestCoveredInfo.Ini");
    const QString updater = QStringLiteral("Update/Config/Update.ini");
    const struct Case {
        const char *what;
        QByteArray covered, updater; // empty: no such file
        QString hint, package;       // what the updater's file then holds
    } cases[] = {
        {"both values", "[UpdateConfig]\r\nUpdateHintWebSite=http://hint.test/\r\nInstallPackageURL=http://pkg.test/setup\r\n",
         "[Config]\r\nUpdateHintWebSite=old\r\nInstallPackageURL=oldpkg\r\n", QStringLiteral("http://hint.test/"),
         QStringLiteral("http://pkg.test/setup")},
        {"an empty value never overwrites", "[UpdateConfig]\r\nUpdateHintWebSite=http://hint.test/\r\nInstallPackageURL=\r\n",
         "[Config]\r\nUpdateHintWebSite=old\r\nInstallPackageURL=oldpkg\r\n", QStringLiteral("http://hint.test/"),
         QStringLiteral("oldpkg")},
        {"no hint file", {}, "[Config]\r\nUpdateHintWebSite=old\r\n", QStringLiteral("old"), QString()},
        {"no updater settings", "[UpdateConfig]\r\nUpdateHintWebSite=http://hint.test/\r\n", {}, QString(), QString()},
    };
    // Both files are removed before each case, so nothing from an earlier case leaks into it. For
    // example, in "an empty value never overwrites" the hint is copied, but the empty
    // InstallPackageURL leaves "oldpkg" in place.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(at(covered));
        QFile::remove(at(updater));
        if (!c.covered.isEmpty())
            write(covered, c.covered);
        if (!c.updater.isEmpty())
            write(updater, c.updater);
        SyncUpdateConfig();
        // In "no updater settings" the file must still be missing afterwards. Reading it then
        // gives empty strings for both keys.
        EXPECT_EQ(QFileInfo::exists(at(updater)), !c.updater.isEmpty()) << "the updater's file is never created";
        const IniFile ini(at(updater));
        EXPECT_EQ(ini.readString(QStringLiteral("Config"), QStringLiteral("UpdateHintWebSite")), c.hint);
        EXPECT_EQ(ini.readString(QStringLiteral("Config"), QStringLiteral("InstallPackageURL")), c.package);
    }

    // A settings file that holds a proxy password stays its owner's alone.
    write(covered, "[UpdateConfig]\r\nUpdateHintWebSite=http://hint.test/\r\n");
    write(updater, "[Proxy]\r\nProxyPassword=" + TAppConfig::ScramblePassword(QStringLiteral("pw")).toLatin1() + "\r\n");
    // The file is made readable by group and others before the sync. Afterwards those bits must be
    // gone because the file holds ProxyPassword.
    QFile::setPermissions(at(updater), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    SyncUpdateConfig();
    EXPECT_FALSE(QFile::permissions(at(updater)) & (QFile::ReadGroup | QFile::ReadOther));
}

TEST_F(Launcher, AMissingOrBrokenUpdaterIsReportedOnlyOnRequest)
{
    // No Freshet file exists under home() yet. The silent check records nothing, while the
    // interactive check records exactly one message with its text and caption.
    CheckUpdateSilent();
    EXPECT_TRUE(Messages::records().isEmpty());
    CheckUpdateInteractive();
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records()[0].text, QStringLiteral("升级程序不存在!"));
    EXPECT_EQ(Messages::records()[0].caption, QStringLiteral("Virelle软件"));

    // There but not startable: the user who asked learns of it; the start-up check stays silent.
    Messages::clearRecords();
    // write sets no execute bit, so the file is there but cannot be started.
    write(QStringLiteral("Freshet"), "not a program");
    CheckUpdateSilent();
    EXPECT_TRUE(Messages::records().isEmpty());
    CheckUpdateInteractive();
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records()[0].text.startsWith(QStringLiteral("升级程序无法启动!")));
    EXPECT_EQ(TLaunchFreshetThread::Waiting(), 0) << "nothing is waited for";
}

TEST_F(Launcher, TheUpdaterIsHeardUntilItSaysToStopWaiting)
{
    fakeUpdater();
    int terminations = 0;
    // The handler is a lambda with no captures, so it reaches the local count through this static
    // pointer.
    static int *counter = nullptr;
    counter = &terminations;
    TLaunchFreshetThread::setTerminateHandler([] { ++*counter; });
    CheckUpdateSilent();
    const QStringList args = startedWith();
    // The arguments are this process's id, "1" for the silent check (the interactive path passes
    // "0"), and the token that messages are posted to.
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0], QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(args[1], QStringLiteral("1"));
    const qint64 token = args[2].toLongLong();
    EXPECT_NE(token, 0);
    EXPECT_EQ(TLaunchFreshetThread::Waiting(), 1);

    // Other messages are read and ignored; 1175 ends the wait and nothing else.
    EXPECT_TRUE(ThreadMessages::Post(token, 1000));
    // The wait gives the listener time to read message 1000. Waiting still being 1 afterwards
    // shows the message was ignored.
    QTest::qWait(100);
    EXPECT_EQ(TLaunchFreshetThread::Waiting(), 1);
    EXPECT_TRUE(ThreadMessages::Post(token, ThreadMessages::kFreshetQuit));
    EXPECT_TRUE(waitFor([] { return TLaunchFreshetThread::Waiting() == 0; }));
    // Post returns false once the listener has ended.
    EXPECT_FALSE(ThreadMessages::Post(token, ThreadMessages::kFreshetTerminateApp)) << "nobody listens any more";
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(ApplicationTerminating());
    EXPECT_TRUE(Messages::records().isEmpty());
}

TEST_F(Launcher, On1176TheShownTableIsSavedAndTheProgramEndsWithoutItsQuestion)
{
    // One library class with one table, and a project holding that table. The cell edit below is
    // marked modified, so the content on disk differs until a save happens.
    writeLibrary(QStringLiteral("lib.dbx"), {{1, -1, 2, 1, QStringLiteral("类")}, {2, 1, 4, 1, QStringLiteral("甲")}});
    const QString path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("lib.dbx"),
                                      {{1, QStringLiteral("甲一"), 2, QStringLiteral("2024-03-05")}});
    fakeUpdater();
    {
        TfrmMain main;
        main.show();
        ASSERT_TRUE(GetAppManage()->OpenProject(path));
        auto *editor = qobject_cast<TfrmEditor *>(main.ActiveEditor());
        ASSERT_TRUE(editor);
        editor->SelectNode(findNode(editor->tvMoban, nkTable, 1));
        editor->SheetPane()->CellForMoban()->SetCellText(1, 1, 0, QStringLiteral("升级前"));
        editor->SheetPane()->CellForMoban()->SetModified(1);

        main.actUpdate->trigger();
        const QStringList args = startedWith();
        ASSERT_EQ(args.size(), 3);
        EXPECT_EQ(args[1], QStringLiteral("0"));
        // The terminate-app message must save the edited table and then set the terminating flag.
        // The later checks show it does this without any question, because messageTexts stays
        // empty.
        EXPECT_TRUE(ThreadMessages::Post(args[2].toLongLong(), ThreadMessages::kFreshetTerminateApp));
        EXPECT_TRUE(waitFor([] { return ApplicationTerminating(); }));
        EXPECT_EQ(TLaunchFreshetThread::Waiting(), 0);
        EXPECT_EQ(a1Of(sheetOnDisk(path, 1)), QStringLiteral("升级前")) << "saved before the program ends";
        EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(QLatin1Char('|')).toStdString();
    }
    // Released only after main has been destroyed at the end of the scope above.
    ReleaseAppManage();
}

TEST_F(Launcher, TheRealUpdaterIsStartedAndHeard)
{
    // The updater of this build in the program folder, with nowhere to update from.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUARROW_APP_DIR "/Freshet"), at(QStringLiteral("Freshet"))));
    // The update URL points at port 1 on the loopback address, so the real updater finds nothing
    // to install.
    write(QStringLiteral("Update/Config/Update.ini"), "[UI]\r\nUpType=2\r\n[升级调度]\r\nURL=http://127.0.0.1:1/none.asmx\r\n");
    const QString debugLog = at(QStringLiteral("debug.log"));
    // The updater's debug log goes into home(). startDelay=10 in FRESHET_TIMINGS shortens its
    // start so the test does not wait long.
    qputenv("FRESHET_DEBUG_LOG", QFile::encodeName(debugLog));
    qputenv("FRESHET_TIMINGS", "startDelay=10");
    auto debugSays = [&debugLog](const QString &text) {
        QFile f(debugLog);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
    };

    // The silent start-up check: nothing to install, the updater says so and the wait ends.
    CheckUpdateSilent();
    // The wait has begun as soon as CheckUpdateSilent returns. It ends once the updater sends its
    // quit message.
    EXPECT_EQ(TLaunchFreshetThread::Waiting(), 1);
    EXPECT_TRUE(waitFor([] { return TLaunchFreshetThread::Waiting() == 0; }));
    EXPECT_TRUE(debugSays(QStringLiteral("send_MsgFreshetThread_Quit")));
    EXPECT_FALSE(debugSays(QStringLiteral("ShowMainWindow")));
    EXPECT_FALSE(ApplicationTerminating());

    // On request the updater's window comes up at once.
    CheckUpdateInteractive();
    EXPECT_TRUE(waitFor([&] { return debugSays(QStringLiteral("ShowMainWindow")); }));
    EXPECT_EQ(TLaunchFreshetThread::Waiting(), 1);
    // Ended by its process id, as its debug line gives it.
    QFile log(debugLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Each debug line starts with a process id and a space. The line ending in ShowMainWindow
    // names the updater, which is then killed outright.
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.endsWith("ShowMainWindow"))
            ::kill(pid_t(line.split(' ').value(0).toLongLong()), SIGKILL);
    }
    EXPECT_TRUE(Messages::records().isEmpty());
    // Unset so that later tests starting the updater do not inherit the log or the timings.
    qunsetenv("FRESHET_DEBUG_LOG");
    qunsetenv("FRESHET_TIMINGS");
}
