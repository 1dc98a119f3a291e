// The real updater program, started as the main program starts it, against a loopback update
// site and dispatch service; this test listens for its two messages as the main program does.
#include "AppConfigUnit.h"
#include "SingleInstance.h"
#include "ThreadMessages.h"
#include "support/FreshetTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace FreshetTest;

namespace {

// Each test gets its own installation, runtime folder, loopback site and dispatch peers, and a
// listener; the built updater runs as a child process, and every code it sends back is collected
// in `received`.
class ProgramTest : public testing::Test
{
protected:
    // The environment must be complete before any start(), because the child takes a copy of it
    // when QProcess starts it; configure() comes last because the ini it writes needs both peers'
    // URLs.
    void SetUp() override
    {
        // A runtime folder of this test's own: the lock and the sockets live there.
        ASSERT_TRUE(runtime.isValid());
        // The XDG base directory rules expect the runtime folder to be accessible by its owner
        // only (0700), so the temporary folder is narrowed to that before the child puts its lock
        // and sockets there.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Kept so that TearDown can put the variable back for the tests that run after this one.
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // The child appends its debug lines to this file; debug(), debugSays() and startedPids()
        // read them back from it.
        debugLog = inst.scratch(QStringLiteral("debug.log"));
        qputenv("FRESHET_DEBUG_LOG", QFile::encodeName(debugLog));
        // With an empty argument only the base timings are set: a short start delay and a short
        // automatic check.
        timings("");
        // The updater runs from a copy inside the installation, so program() is the file it runs
        // from and the self-update test can overwrite it without touching the build output.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUARROW_APP_DIR "/Freshet"), program()));
        siteRoot = inst.scratch(QStringLiteral("site"));
        QDir().mkpath(siteRoot);
        site = Peer::site(siteRoot, inst.scratch(QString()));
        dispatch = Peer::dispatch(inst.scratch(QString()));
        ASSERT_TRUE(site && dispatch);
        // The listener must be listening before start(), because start() passes its Token() on the
        // command line as the caller.
        ASSERT_TRUE(listener.Listen());
        // Codes are appended in the order they arrive, so tests compare whole sequences,
        // duplicates included.
        QObject::connect(&listener, &ThreadMessages::TMessageListener::MessageReceived, [this](int m) { received << m; });
        configure();
    }
    void TearDown() override
    {
        // Every instance that logged a "Start" line is killed, including a relaunched one that no
        // QProcess owns, so no instance still holds the lock when the next test starts.
        for (const qint64 pid : startedPids())
            ::kill(pid_t(pid), SIGKILL);
        // The directly started processes are killed and given up to 3 s to end before their
        // QProcess objects are deleted.
        for (QProcess *p : std::as_const(processes)) {
            p->kill();
            p->waitForFinished(3000);
            delete p;
        }
        qunsetenv("FRESHET_DEBUG_LOG");
        qunsetenv("FRESHET_TIMINGS");
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }

    // FRESHET_TIMINGS is a comma list of key=value pairs; `extra` is appended after a comma only
    // when it is non-empty, so "silentTimeout=1500" gives
    // "startDelay=20,autoCheck=10,silentTimeout=1500".
    void timings(const QByteArray &extra)
    {
        qputenv("FRESHET_TIMINGS", "startDelay=20,autoCheck=10" + (extra.isEmpty() ? QByteArray() : "," + extra));
    }
    QString program() const { return inst.path(QStringLiteral("Freshet")); }
    // Lines end in CRLF; `extra` goes after the [Config] keys and before the dispatch section, so
    // callers can add whole sections such as [LaunchFlag].
    void configure(const QString &extra = {})
    {
        inst.writeIni(QStringLiteral("[Config]\r\nRemoteSite=%1\r\nFreshetHome=fh\r\nProductInsideName=Prod\r\n"
                                     "SelfInsideName=Self\r\nProductVer=1.0.0.0\r\nMainExeName=Quarrow\r\n%2"
                                     "[升级调度]\r\nURL=%3/UpdateDispatch.asmx\r\nNamespace=http://dispatch.test/ns\r\n")
                          .arg(site->url(), extra, dispatch->url()));
    }
    // The manifest goes under fh/Prod, the folder that FreshetHome=fh and ProductInsideName=Prod
    // in configure() point the updater to, and lists one file, a.dll.
    void publish(const QString &version)
    {
        ASSERT_TRUE(publishOnSite(siteRoot + QStringLiteral("/fh/Prod"), QStringLiteral("Prod"), version,
                                  {{QStringLiteral("a.dll"), QStringLiteral("Application\\a.dll"), "new a"}},
                                  QStringLiteral("PCK.umk")));
    }

    // The child gets three arguments: "4242", the mode and the caller token, which is the
    // listener's own unless a non-negative one is given; stderr is forwarded so the child's errors
    // show in the test log, and the process is kept so that TearDown ends it.
    QProcess *start(int mode, qint64 token = -1)
    {
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(program(), {QStringLiteral("4242"), QString::number(mode), QString::number(token < 0 ? listener.Token() : token)});
        EXPECT_TRUE(p->waitForStarted(5000));
        processes << p;
        return p;
    }
    // True only if the process stopped within `ms` and exited normally with code 0; a crash, a
    // non-zero code or a timeout all give false.
    static bool endsSoon(QProcess *p, int ms = 15000)
    {
        return QTest::qWaitFor([p] { return p->state() == QProcess::NotRunning; }, ms) && p->exitStatus() == QProcess::NormalExit
               && p->exitCode() == 0;
    }
    // The messages to the caller arrive through a socket: wait for `count` of them, then a moment
    // more so that one too many would show.
    void waitForMessages(int count)
    {
        EXPECT_TRUE(QTest::qWaitFor([this, count] { return received.size() >= count; }, 10000));
        QTest::qWait(100);
    }
    // The debug lines of the run, "pid text".
    QStringList debug() const { return QString::fromUtf8(readFile(debugLog)).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    // section(' ', 1) drops the pid and keeps the rest of the line, spaces included, so `text`
    // must equal the whole remainder; with ms = 0 the file is looked at once.
    bool debugSays(const QString &text, int ms = 15000) const
    {
        return QTest::qWaitFor([&] {
            for (const QString &line : debug()) {
                if (line.section(QLatin1Char(' '), 1) == text)
                    return true;
            }
            return false;
        }, ms);
    }
    // The pid is the first field of each line whose text starts with "Start ", in file order, so
    // the first pid is the first instance to start and the second is the instance it relaunched.
    QList<qint64> startedPids() const
    {
        QList<qint64> pids;
        for (const QString &line : debug()) {
            if (line.section(QLatin1Char(' '), 1).startsWith(QStringLiteral("Start ")))
                pids << line.section(QLatin1Char(' '), 0, 0).toLongLong();
        }
        return pids;
    }

    QTemporaryDir runtime;
    QByteArray oldRuntime;
    Installation inst;
    QString debugLog, siteRoot;
    std::unique_ptr<Peer> site, dispatch;
    ThreadMessages::TMessageListener listener;
    QList<int> received;
    QList<QProcess *> processes;
};

} // namespace

// The site publishes the installed version, so a mode-1 start finds nothing to update.
TEST_F(ProgramTest, NothingToUpdateEndsSilentlyWithTwo1175s)
{
    publish(QStringLiteral("1.0.0.0"));
    QProcess *p = start(1);
    ASSERT_TRUE(endsSoon(p));
    waitForMessages(2);
    EXPECT_EQ(received, (QList<int>{1175, 1175})) << "the check's and the start-up decision's";
    EXPECT_FALSE(debugSays(QStringLiteral("ShowMainWindow"), 0)) << "no window";
    EXPECT_EQ(dispatch->ops(), (QStringList{QStringLiteral("Echo"), QStringLiteral("CanLogIn")}))
        << "the service is asked whether the run may go on";
}

// A newer version on the site makes the first instance show its window and keep running, so it
// holds the single-instance lock for the rest of the test.
TEST_F(ProgramTest, AnOfferedUpdateShowsTheWindowAndASecondInstanceEndsAtOnce)
{
    publish(QStringLiteral("2.0.0.0"));
    QProcess *first = start(1);
    ASSERT_TRUE(debugSays(QStringLiteral("ShowMainWindow")));
    EXPECT_TRUE(debugSays(QStringLiteral("NeedUpdated"), 0));
    EXPECT_EQ(first->state(), QProcess::Running);

    // Whatever its mode, a second start ends at once and tells nobody.
    for (const int mode : {0, 1, 2}) {
        QProcess *second = start(mode);
        EXPECT_TRUE(endsSoon(second, 5000)) << mode;
    }
    QTest::qWait(200);
    // Each of the three refused starts logs one "SecondInstance" line; the 200 ms wait lets the
    // last of them reach the file.
    EXPECT_EQ(debug().filter(QStringLiteral("SecondInstance")).size(), 3);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);
}

// Each case gets a fresh dispatch peer, so ops() lists only that case's calls, and configure()
// rewrites the ini with the new peer's URL.
TEST_F(ProgramTest, RunsAreTurnedAwayWithoutTouchingTheSite)
{
    publish(QStringLiteral("2.0.0.0"));
    const struct { const char *what; QString ini; QByteArray script; QStringList ops; } cases[] = {
        {"start-up check switched off", QStringLiteral("[LaunchFlag]\r\nUpdate=0\r\n"), "{}", {}},
        {"the service is busy", {}, R"({"CanLogIn": false})", {QStringLiteral("Echo"), QStringLiteral("CanLogIn")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        dispatch = Peer::dispatch(inst.scratch(QString::fromLatin1(c.what)));
        configure(c.ini);
        dispatch->setScript(c.script);
        QProcess *p = start(1);
        ASSERT_TRUE(endsSoon(p));
        waitForMessages(1);
        EXPECT_EQ(received, QList<int>{1175});
        EXPECT_EQ(dispatch->ops(), c.ops);
        EXPECT_TRUE(site->requests().isEmpty());
        if (!c.ops.isEmpty()) {
            // calls().value(1) is the second call, CanLogIn; value() gives a default call if there
            // are fewer, so the comparison still runs.
            EXPECT_EQ(dispatch->calls().value(1).args.value(QStringLiteral("name")), QString()) << "asked with an empty name";
        }
    }
}

TEST_F(ProgramTest, TheSilentCheckGivesUpAfterItsTimeOut)
{
    // The manifest never comes; the time-out (20 s, shortened here) ends the run.
    writeFile(siteRoot + QStringLiteral("/fh/Prod/PCK.umk.stall"), {});
    // Only this run's silent check is shortened; startDelay and autoCheck stay as SetUp set them.
    timings("silentTimeout=1500");
    QElapsedTimer timer;
    timer.start();
    QProcess *p = start(1);
    ASSERT_TRUE(endsSoon(p));
    EXPECT_GE(timer.elapsed(), 1400); // a coarse timer may fire a little early
    // The upper bound stays far below the 20 s default, so a time-out that ignored the setting
    // would fail here.
    EXPECT_LT(timer.elapsed(), 10000);
    waitForMessages(2);
    EXPECT_EQ(received, (QList<int>{1175, 1175}));
    EXPECT_TRUE(debugSays(QStringLiteral("TimeOut"), 0));
}

// Update=0 switches the start-up check off, yet a mode-2 start still opens the window and stores
// LaunchUpdate as 1 again.
TEST_F(ProgramTest, Mode2SwitchesTheStartUpCheckBackOn)
{
    configure(QStringLiteral("[LaunchFlag]\r\nUpdate=0\r\n"));
    publish(QStringLiteral("1.0.0.0"));
    start(2);
    ASSERT_TRUE(debugSays(QStringLiteral("ShowMainWindow")));
    EXPECT_EQ(inst.config().LaunchUpdate(), 1);
}

TEST_F(ProgramTest, TheUpdaterUpdatesItselfAndHandsOverOnce)
{
    // The site lists a newer updater: this very program with a few bytes more.
    const QByteArray newer = readFile(program()) + QByteArray("\0newer updater", 14);
    // The updater's own manifest lies under fh/Self to match SelfInsideName=Self, and is named
    // PCK.UMK in upper case, the exact path whose requests are counted below.
    ASSERT_TRUE(publishOnSite(siteRoot + QStringLiteral("/fh/Self"), QStringLiteral("Self"), QStringLiteral("1.0.0.0"),
                              {{QStringLiteral("Freshet"), QStringLiteral("Application\\Freshet"), newer}},
                              QStringLiteral("PCK.UMK")));
    publish(QStringLiteral("2.0.0.0"));
    QProcess *old = start(1);
    // The old instance ends normally after the hand-over, and the window that follows is the new
    // instance's.
    ASSERT_TRUE(endsSoon(old));
    ASSERT_TRUE(debugSays(QStringLiteral("ShowMainWindow")));
    EXPECT_EQ(readFile(program()), newer);

    // The new instance has the old one's mode and caller, holds the lock, and did not update
    // itself again; the old one said nothing to the caller.
    const QList<qint64> pids = startedPids();
    ASSERT_EQ(pids.size(), 2);
    const QString token = QString::number(listener.Token());
    EXPECT_TRUE(debug().contains(QStringLiteral("%1 Start mode=1 caller=%2").arg(pids[0]).arg(token)));
    EXPECT_TRUE(debug().contains(QStringLiteral("%1 Relaunch").arg(pids[0])));
    EXPECT_TRUE(debug().contains(QStringLiteral("%1 Start mode=1 caller=%2 relaunched").arg(pids[1]).arg(token)));
    // /proc/<pid>/cmdline holds the arguments separated by NUL bytes: [0] is the program path, [2]
    // the mode and [3] the caller token, as start() passed them to the first instance.
    const QList<QByteArray> cmdline = readFile(QStringLiteral("/proc/%1/cmdline").arg(pids[1])).split('\0');
    ASSERT_GE(cmdline.size(), 4);
    EXPECT_EQ(cmdline[0], QFile::encodeName(program()));
    EXPECT_EQ(cmdline[2], "1");
    EXPECT_EQ(cmdline[3], token.toUtf8());
    EXPECT_EQ(site->requests().count(QStringLiteral("/fh/Self/PCK.UMK")), 1) << "one self-update per start";
    // A fresh mode-0 start ends at once because the relaunched instance still holds the lock.
    EXPECT_TRUE(endsSoon(start(0), 5000)) << "the new instance holds the lock";
    QTest::qWait(100);
    EXPECT_TRUE(received.isEmpty());
}
