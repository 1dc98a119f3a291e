// The updater's window in this process against a loopback update site and dispatch service, with
// a listener standing in for the main program: what it shows, how it runs an update through the
// dispatch gate and login, its dialogs, and what it tells the main program when.
#include "AppManageClass.h"
#include "Common.h"
#include "DoBusySectionFrm.h"
#include "Freshet.h"
#include "Gttr.h"
#include "MainFrm.h"
#include "MessageService.h"
#include "ProxySetFrm.h"
#include "ThreadMessages.h"
#include "UEdtCfg.h"
#include "UpdateDispatchServiceUnit.h"
#include "Updt.h"
#include "support/FreshetTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

using namespace FreshetTest;

namespace {

// The progress hint expected when the installed version is already the latest one.
const QString kLatest = QStringLiteral("已经升级到最新版本，若软件还未运行，您可以点击运行软件来启动软件");
// The busy dialog's answer when g_busyAnswers is empty.
int g_busyAnswer = 0;
// Answers taken one per busy dialog, front first; tests wait for the list to empty to know that
// every dialog they expect has been answered.
QList<int> g_busyAnswers;

// QUARROW_SHOT_DIR: pictures of the window and its dialogs to look at.
void shot(QWidget *widget, const QString &name)
{
    // Without QUARROW_SHOT_DIR nothing is shown or grabbed, so normal runs skip all of this.
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        return;
    widget->show();
    (void)QTest::qWaitForWindowExposed(widget);   // a picture on request; a failed wait shows in it
    QTest::qWait(100);
    // Saved as <dir>/<name>.png, overwriting a picture of the same name.
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The mean colour of what is drawn on a widget: every pixel that differs from its corner's.
QColor inkOf(QWidget *widget)
{
    // The top-left pixel is taken as the background colour.
    const QImage image = widget->grab().toImage();
    const QRgb ground = image.pixel(0, 0);
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A pixel whose channel differences to the background sum to under 60 counts as
            // background, so faint edge blending does not shift the mean; against (240,240,240),
            // the pixel (200,200,200) differs by 120 and counts as ink.
            if (qAbs(qRed(p) - qRed(ground)) + qAbs(qGreen(p) - qGreen(ground)) + qAbs(qBlue(p) - qBlue(ground)) < 60)
                continue;
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    }
    // An invalid QColor when nothing was drawn, which isGrey() treats as not grey.
    return n == 0 ? QColor() : QColor(int(r / n), int(g / n), int(b / n));
}

// Grey means red and green each within 24 of blue: (120,120,130) is grey, (0,0,255) is not.
bool isGrey(const QColor &c) { return c.isValid() && qAbs(c.red() - c.blue()) < 24 && qAbs(c.green() - c.blue()) < 24; }

// Notes what the dispatch service had been told at the moment a window event of `type` arrives: the
// window's hiding as it closes, or its minimising for the hand-over to a new updater; after either
// the process ends.
class ServiceWatch : public QObject
{
public:
    // `seen` and `ops` are filled once, at the first matching event; later events leave them as
    // they are.
    ServiceWatch(Peer *service, QEvent::Type type) : m_service(service), m_type(type) {}
    bool seen = false;
    QStringList ops;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // For WindowStateChange only a change into the minimised state counts; for any other type
        // the first event of that type does.
        if (!seen && event->type() == m_type
            && (m_type != QEvent::WindowStateChange || static_cast<QWidget *>(watched)->isMinimized())) {
            seen = true;
            ops = m_service->ops();
            // Keep-alives are dropped because how many arrive depends on timing.
            ops.removeAll(QStringLiteral("SendActiveState"));
        }
        // Returning false lets the event go on to the window unchanged.
        return false;
    }

private:
    Peer *m_service;
    QEvent::Type m_type;
};

// Registered for every dialog named "frmBusySection"; what it returns is taken as the dialog's
// result.
int answerBusy(QWidget *dialog)
{
    auto *busy = static_cast<TfrmBusySection *>(dialog);
    shot(busy, QStringLiteral("freshet_busy"));
    busy->Choose(g_busyAnswers.isEmpty() ? g_busyAnswer : g_busyAnswers.takeFirst());
    return busy->result();
}

class WindowTest : public testing::Test
{
protected:
    // Closing the last window must not quit the application, because one application object serves
    // every test in the run.
    void SetUp() override
    {
        QApplication::setQuitOnLastWindowClosed(false);
        // Shortened timings for the automatic check, the expiry ticks, the keep-alive period and
        // the wait for the main program.
        qputenv("FRESHET_TIMINGS", "autoCheck=10,expireTick=2,keepAlive=150,mainExitPatience=0");
        siteRoot = inst.scratch(QStringLiteral("site"));
        site = Peer::site(siteRoot, inst.scratch(QString()));
        dispatch = Peer::dispatch(inst.scratch(QString()));
        ASSERT_TRUE(site && dispatch);
        ASSERT_TRUE(listener.Listen());
        QObject::connect(&listener, &ThreadMessages::TMessageListener::MessageReceived, [this](int m) { received << m; });
        // Paired with Messages::endScript() in TearDown; records(), pushAnswer() and
        // clearRecords() are used by the tests in between.
        Messages::beginScript();
        Messages::setDialogHandler(QStringLiteral("frmBusySection"), answerBusy);
        // Links are recorded in `opened` instead of going to the desktop, and each open reports
        // success.
        TfrmMain::setUrlOpener([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
        // The page the window shows in wbUpdateHint; the first test waits for its text.
        writeFile(inst.path(QStringLiteral("FreshetDefault.htm")), "<html><body><p>欢迎使用在线升级</p></body></html>");
        configure();
    }
    void TearDown() override
    {
        // Reverse order of construction: the window was built from `manage` and `freshet`, and
        // `manage` from `freshet`.
        window.reset();
        manage.reset();
        freshet.reset();
        Messages::endScript();
        // The opener installed in SetUp captures this fixture, so one that captures nothing and
        // reports failure replaces it before the fixture goes away.
        TfrmMain::setUrlOpener([](const QUrl &) { return false; });
        // Put back because a test changes the transfer timeout.
        THttpGetter::SetTransferTimeout(30000);
        qunsetenv("FRESHET_TIMINGS");
    }

    // An empty `dispatchUrl` means this fixture's peer at /UpdateDispatch.asmx; a test passes
    // another address to point the service elsewhere.
    void configure(const QString &extra = {}, const QString &dispatchUrl = {})
    {
        inst.writeIni(QStringLiteral("[Config]\r\nRemoteSite=%1\r\nFreshetHome=fh\r\nProductInsideName=Prod\r\n"
                                     "SelfInsideName=Self\r\nProductVer=1.0.0.0\r\nProductName=演示工程\r\nMainExeName=Quarrow\r\n"
                                     "InstallPackageURL=http://pkg.test/setup.exe\r\n%2"
                                     "[升级调度]\r\nURL=%3\r\nNamespace=http://dispatch.test/ns\r\n")
                          .arg(site->url(), extra,
                               dispatchUrl.isEmpty() ? dispatch->url() + QStringLiteral("/UpdateDispatch.asmx") : dispatchUrl));
    }
    void publish(const QList<Entry> &entries, const QString &version = QStringLiteral("2.0.0.0"))
    {
        ASSERT_TRUE(publishOnSite(siteRoot + QStringLiteral("/fh/Prod"), QStringLiteral("Prod"), version, entries,
                                  QStringLiteral("PCK.umk")));
    }
    // Each entry is the name on the site, the path with backslashes under Application, and the
    // content; the second file is installed as lib/b.dll.
    QList<Entry> twoFiles() const
    {
        return {{QStringLiteral("a.dll"), QStringLiteral("Application\\a.dll"), "new a"},
                {QStringLiteral("b.dll"), QStringLiteral("Application\\lib\\b.dll"), "new b"}};
    }

    // The window of a start in `mode`, shown, after its first check has ended.
    void open(int mode, bool withCaller = true)
    {
        // Without a caller the third argument is empty, so no token is given.
        freshet = std::make_unique<TFreshet>(
            QStringList{QStringLiteral("0"), QString::number(mode), withCaller ? QString::number(listener.Token()) : QString()},
            inst.path(QStringLiteral("Update/Config/Update.ini")));
        manage = std::make_unique<TAppManage>(freshet.get());
        window = std::make_unique<TfrmMain>(freshet.get(), manage.get());
        window->show();
        // The check action is enabled again only once the first check has ended, which is what
        // open() waits for.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->actCheckVer->isEnabled(); }, 30000));
    }
    // Starts an update as "立即升级" does and waits until the window is ready again.
    void update()
    {
        // Called directly, so it runs whether or not the button is enabled.
        window->btnUpdateClick();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Busy() && window->actCheckVer->isEnabled(); }, 30000));
        QTest::qWait(50); // messages to the main program are on their way
    }
    QStringList results() const
    {
        QStringList lines;
        for (int i = 0; i < window->lstResult->count(); ++i)
            lines << window->lstResult->item(i)->text();
        return lines;
    }
    // Texts of every message box recorded since the script began or the records were last cleared,
    // in order.
    QStringList boxes() const
    {
        QStringList texts;
        for (const Messages::Record &r : Messages::records())
            texts << r.text;
        return texts;
    }

    Installation inst;
    QString siteRoot;
    std::unique_ptr<Peer> site, dispatch;
    ThreadMessages::TMessageListener listener;
    QList<int> received;
    QStringList opened;
    std::unique_ptr<TFreshet> freshet;
    std::unique_ptr<TAppManage> manage;
    std::unique_ptr<TfrmMain> window;
};

} // namespace

TEST_F(WindowTest, NothingToUpdateShowsItsTextsAndFinishes)
{
    // The site holds the installed version, so nothing is offered.
    publish(twoFiles(), QStringLiteral("1.0.0.0"));
    open(0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Virelle软件在线升级(Ver%1)【演示工程】")
                                         .arg(GetFileVersionText(QCoreApplication::applicationFilePath())));
    EXPECT_EQ(window->size(), QSize(622, 423));
    EXPECT_EQ(window->lblNowVer->text(), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(window->lblNewVer->text(), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(window->lblUpdateHint->text(), QStringLiteral("无需更新"));
    EXPECT_EQ(window->lblPbHint->text(), kLatest);
    EXPECT_EQ(window->btnUpdate->text(), QStringLiteral("完成"));
    EXPECT_TRUE(window->lblForceUpdate->isVisible());
    EXPECT_FALSE(window->chkNotOpenNextTime->isVisible()) << "mode 0";
    EXPECT_TRUE(window->btnUpdate->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->wbUpdateHint->toPlainText().contains(QStringLiteral("欢迎使用在线升级")); }));
    EXPECT_TRUE(received.isEmpty());
    shot(window.get(), QStringLiteral("freshet_nothing"));

    // "完成" tells the main program to stop waiting and, in mode 0, starts nothing.
    writeFile(inst.path(QStringLiteral("Quarrow")), "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    QFile::setPermissions(inst.path(QStringLiteral("Quarrow")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    window->btnUpdateClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([this] { return received.size() >= 2; }, 30000));
    // The order is part of the check: first the button's message, then the close's.
    EXPECT_EQ(received, (QList<int>{1175, 1175})) << "the button's and the close's";
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("started"))));
    EXPECT_TRUE(dispatch->calls().isEmpty()) << "nothing to update asks nobody";
}

TEST_F(WindowTest, AnUpdateRunsThroughTheGateAndTheLoginAndInstalls)
{
    publish(twoFiles());
    // The service names another host (without a scheme) that serves the same files.
    auto mirror = Peer::site(siteRoot, inst.scratch(QStringLiteral("mirror")));
    ASSERT_TRUE(mirror);
    dispatch->setScript(QStringLiteral(R"({"CanLogIn": true, "LogIn": {"result": true, "uId": "U-9"}, "GetUpdateHost": "127.0.0.1:%1"})")
                            .arg(mirror->port()).toUtf8());
    // A .delay file beside a site file holds back that file's download by the given seconds; 0.6 s
    // spans several 150 ms keep-alive periods.
    writeFile(siteRoot + QStringLiteral("/fh/Prod/Application/lib/b.dll.delay"), "0.6"); // time for keep-alives
    // a.dll is already installed with old content, so the update replaces it.
    writeFile(inst.path(QStringLiteral("a.dll")), "old a");
    open(2);
    EXPECT_TRUE(window->chkNotOpenNextTime->isVisible());
    EXPECT_FALSE(window->btnRunSoftware->isEnabled()) << "mode 2";
    EXPECT_EQ(window->lblUpdateHint->text(), QStringLiteral("建议更新"));
    EXPECT_EQ(window->btnUpdate->text(), QStringLiteral("立即升级"));
    EXPECT_EQ(window->lblPbHint->text(), QStringLiteral("检测完成"));
    EXPECT_FALSE(window->lblForceUpdate->isVisible());
    shot(window.get(), QStringLiteral("freshet_offered"));

    update();
    shot(window.get(), QStringLiteral("freshet_result"));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("a.dll"))), QByteArray("new a"));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("lib/b.dll"))), QByteArray("new b"));
    EXPECT_EQ(inst.config().ProductVer(), QStringLiteral("2.0.0.0"));
    EXPECT_EQ(results(), (QStringList{QStringLiteral("更新结果如下："), QStringLiteral("2个文件需要更新。"),
                                      QStringLiteral("成功下载2个文件。"), QStringLiteral("2个文件被更新。"),
                                      QStringLiteral("0个文件更新失败。")}));
    EXPECT_TRUE(window->pnlUpdateRes->isVisible());
    EXPECT_EQ(window->btnUpdate->text(), QStringLiteral("完成"));
    EXPECT_EQ(window->lblNowVer->text(), QStringLiteral("2.0.0.0"));
    EXPECT_EQ(window->lblUpdateHint->text(), QStringLiteral("无需更新"));
    EXPECT_TRUE(window->btnRunSoftware->isEnabled());
    EXPECT_TRUE(boxes().isEmpty()) << "no file was in use: no completion box";
    EXPECT_EQ(received, QList<int>{1176});

    // The files came from the host the service named; the site only served the manifest.
    EXPECT_EQ(site->requests().filter(QStringLiteral("/Prod/")), QStringList{QStringLiteral("/fh/Prod/PCK.umk")});
    EXPECT_EQ(mirror->requests().size(), 2);
    // Gate, login, host, keep-alives while the download ran, log-out; nothing after it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return dispatch->ops().contains(QStringLiteral("LogOut")); }, 30000));
    QStringList ops = dispatch->ops();
    // The number of keep-alives depends on timing, so only a lower bound is checked before they
    // are removed to compare the fixed sequence.
    const qsizetype keepAlives = ops.count(QStringLiteral("SendActiveState"));
    EXPECT_GE(keepAlives, 2);
    ops.removeAll(QStringLiteral("SendActiveState"));
    EXPECT_EQ(ops, (QStringList{QStringLiteral("Echo"), QStringLiteral("CanLogIn"), QStringLiteral("Echo"),
                                QStringLiteral("LogIn"), QStringLiteral("GetUpdateHost"), QStringLiteral("LogOut")}));
    for (const Peer::Call &c : dispatch->calls()) {
        if (c.op == QStringLiteral("CanLogIn") || c.op == QStringLiteral("LogIn")) {
            // CanLogIn and LogIn carry MachineId() as their first argument.
            EXPECT_EQ(c.args.first(), MachineId());
        }
        if (c.op == QStringLiteral("SendActiveState") || c.op == QStringLiteral("LogOut")) {
            EXPECT_EQ(c.args.value(QStringLiteral("uId")), QStringLiteral("U-9"));
        }
        if (c.op == QStringLiteral("GetUpdateHost")) {
            // GetUpdateHost is asked with uId "Prod", the ProductInsideName, not the login id.
            EXPECT_EQ(c.args.value(QStringLiteral("uId")), QStringLiteral("Prod"));
        }
    }
    // 400 ms spans more than two 150 ms keep-alive periods, so a keep-alive still running would
    // add calls.
    QTest::qWait(400);
    EXPECT_EQ(dispatch->ops().count(QStringLiteral("SendActiveState")), keepAlives) << "the keep-alive stops with the download";
}

TEST_F(WindowTest, ABusyServiceAsksAndEachAnswerActs)
{
    publish(twoFiles());
    const struct Case {
        const char *what;
        // Each busy dialog takes the next answer; answer 2 asks again, so each 2 needs one more
        // CanLogIn reply.
        QList<int> answers;     // the busy dialog's answers, in turn
        // A JSON array: each CanLogIn call gets the next reply.
        QByteArray canLogIn;    // the service's answers to CanLogIn
        bool updated;
        bool packageOpened;
    } cases[] = {
        {"cancel", {0}, "[false]", false, false},
        {"try again, then let in", {2}, "[false, true]", true, false},
        {"try again twice", {2, 2}, "[false, false, true]", true, false},
        {"download the package", {1}, "[false]", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(inst.path(QStringLiteral("a.dll")));
        inst.config().SetProductVer(QStringLiteral("1.0.0.0"));
        received.clear();
        opened.clear();
        dispatch = Peer::dispatch(inst.scratch(QString::fromLatin1(c.what)));
        ASSERT_TRUE(dispatch);
        configure();
        dispatch->setScript("{\"CanLogIn\": " + c.canLogIn + "}");
        g_busyAnswers = c.answers;
        open(0);
        window->btnUpdateClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return g_busyAnswers.isEmpty() && !window->Busy(); }, 30000));
        // Either the window is ready again or it has closed, as it does when the package link is
        // taken.
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->actCheckVer->isEnabled() || !window->isVisible(); }, 30000));
        if (c.updated) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return received.contains(1176); }, 30000));
        } else {
            QTest::qWait(100);
        }
        EXPECT_EQ(QFile::exists(inst.path(QStringLiteral("a.dll"))), c.updated);
        EXPECT_EQ(received.contains(1176), c.updated) << "1176 only for an update that goes ahead";
        EXPECT_EQ(!opened.isEmpty(), c.packageOpened);
        if (c.packageOpened) {
            EXPECT_EQ(opened, QStringList{QStringLiteral("http://pkg.test/setup.exe")});
            EXPECT_FALSE(window->isVisible());
        } else if (!c.updated) {
            EXPECT_EQ(window->btnUpdate->text(), QStringLiteral("立即升级"));
        }
        // The window goes before open() replaces the objects it was built from.
        window.reset();
    }
}

TEST_F(WindowTest, WithoutALoginIdNothingIsDownloaded)
{
    publish(twoFiles());
    // The login fails and gives no id.
    dispatch->setScript(R"({"LogIn": {"result": false, "uId": ""}})");
    open(0);
    update();
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("a.dll"))));
    EXPECT_EQ(site->requests().filter(QStringLiteral("/Prod/")), QStringList{QStringLiteral("/fh/Prod/PCK.umk")});
    // The calls stop at LogIn: without an id no host is asked for and there is nothing to log out.
    EXPECT_EQ(dispatch->ops(), (QStringList{QStringLiteral("Echo"), QStringLiteral("CanLogIn"), QStringLiteral("Echo"),
                                            QStringLiteral("LogIn")}));
    EXPECT_EQ(window->btnUpdate->text(), QStringLiteral("立即升级"));
    EXPECT_TRUE(received.isEmpty()) << "the main program is not told to quit";
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("升级服务器未分配登录号，本次升级未进行！请稍后重新升级或下载安装包升级！")})
        << "the user learns why nothing happened";
}

TEST_F(WindowTest, AServiceThatDoesNotAnswerOrNamesAForeignHostNeverBlocks)
{
    publish(twoFiles());
    // `ops` empty means the peer must get no call at all; otherwise the last op is what the test
    // waits for before comparing.
    const struct { const char *what; QString url; QByteArray script; QStringList ops; } cases[] = {
        {"no service", QStringLiteral("http://127.0.0.1:1/none.asmx"), "{}", {}},
        {"a host that is no web address", {}, R"({"GetUpdateHost": "ftp://elsewhere.test"})",
         {QStringLiteral("Echo"), QStringLiteral("CanLogIn"), QStringLiteral("Echo"), QStringLiteral("LogIn"),
          QStringLiteral("GetUpdateHost"), QStringLiteral("LogOut")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(inst.path(QStringLiteral("a.dll")));
        dispatch = Peer::dispatch(inst.scratch(QString::fromLatin1(c.what)));
        configure({}, c.url);
        dispatch->setScript(c.script);
        received.clear();
        open(0);
        update();
        // The file is fetched and installed in both cases, even when the service is not reached or
        // names an unusable host.
        EXPECT_EQ(readFile(inst.path(QStringLiteral("a.dll"))), QByteArray("new a"));
        EXPECT_EQ(received, QList<int>{1176});
        // The log-out may still be on its way; keep-alives come with a slow download.
        if (!c.ops.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return dispatch->ops().contains(c.ops.last()); }, 30000));
        }
        QStringList ops = dispatch->ops();
        ops.removeAll(QStringLiteral("SendActiveState"));
        EXPECT_EQ(ops, c.ops);
        window.reset();
        // The version goes back so that the next case is offered the update again.
        inst.config().SetProductVer(QStringLiteral("1.0.0.0"));
    }
}

TEST_F(WindowTest, AReplacedFileInUseAsksForARestartInMode2)
{
    // A library another program has loaded (mapped): replaced while in use.
    const QString library = inst.path(QStringLiteral("lib/b.dll"));
    writeFile(library, "old b, loaded");
    QProcess user;
    // The script maps the library read-only, prints "mapped" and sleeps 30 s, so the mapping is in
    // place once its first output can be read.
    user.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import mmap,sys,time\n"
                                                                                 "f=open(sys.argv[1],'rb')\n"
                                                                                 "m=mmap.mmap(f.fileno(),0,access=mmap.ACCESS_READ)\n"
                                                                                 "print('mapped',flush=True)\n"
                                                                                 "time.sleep(30)"),
                                           library});
    ASSERT_TRUE(user.waitForReadyRead(10000));
    publish(twoFiles());
    dispatch->setScript(R"({"Echo": "not alive"})");
    open(2);
    update();
    EXPECT_EQ(readFile(library), QByteArray("new b"));
    // A file was in use when replaced, so the completion box asks for a restart.
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("升级已完成，若软件还在运行，必须重新启动软件才能生效!")});
    EXPECT_EQ(Messages::records().value(0).caption, QStringLiteral("Virelle在线升级"));
    EXPECT_TRUE(window->btnRunSoftware->isEnabled());
    // The program that had the library mapped is left running.
    EXPECT_EQ(user.state(), QProcess::Running) << "only programs whose own file changes are ended";
    user.kill();
    user.waitForFinished();
}

TEST_F(WindowTest, ClosingDuringADownloadAsksThenStopsIt)
{
    publish(twoFiles());
    // A 1 s delay on b.dll keeps the download running while the window is closed.
    writeFile(siteRoot + QStringLiteral("/fh/Prod/Application/lib/b.dll.delay"), "1");
    dispatch->setScript(R"({"Echo": "not alive"})");
    open(0);
    window->btnUpdateClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->btnUpdate->text() == QStringLiteral("停止升级"); }, 30000));
    QTest::qWait(200);
    // Cancel keeps the window and the download.
    Messages::pushAnswer(Messages::Cancel);
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Updating());
    Messages::pushAnswer(Messages::Ok);
    window->close();
    EXPECT_FALSE(window->isVisible());
    // After Ok the download is stopped; the job reports that it is no longer downloading.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !manage->UpdateProduct()->Downloading(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return received.size() >= 2; }, 30000));
    QTest::qWait(100);
    EXPECT_EQ(boxes(), (QStringList{QStringLiteral("软件正在升级中，如果退出，将导致升级失败！\n确定要退出吗？"),
                                    QStringLiteral("软件正在升级中，如果退出，将导致升级失败！\n确定要退出吗？")}))
        << "no failure box: the job was stopped";
    // b.dll was never installed because the job was stopped before it finished.
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("lib/b.dll"))));
    // 1176 when the update started, 1175 when the window closed.
    EXPECT_EQ(received, (QList<int>{1176, 1175}));
}

// Closing during a logged-in download: the window goes once the service has the log-out, since its
// closing ends the updater.
TEST_F(WindowTest, ClosingDuringALoggedInDownloadLogsOutFirst)
{
    publish(twoFiles());
    writeFile(siteRoot + QStringLiteral("/fh/Prod/Application/lib/b.dll.delay"), "1");
    // LogOut is answered 0.3 s late, so a window that hid before the log-out was sent would show
    // it missing from the recorded ops.
    dispatch->setScript(R"({"LogIn": {"result": true, "uId": "U-8"}, "delay": {"LogOut": 0.3}})");
    open(0);
    window->btnUpdate->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->btnUpdate->text() == QStringLiteral("停止升级"); }, 30000));
    // The login has been used for GetUpdateHost before the window is closed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return dispatch->ops().contains(QStringLiteral("GetUpdateHost")); }, 30000));
    QTest::qWait(200);
    ServiceWatch watch(dispatch.get(), QEvent::Hide);
    window->installEventFilter(&watch);
    Messages::pushAnswer(Messages::Ok);
    window->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 30000));
    ASSERT_TRUE(watch.seen);
    EXPECT_EQ(watch.ops, (QStringList{QStringLiteral("Echo"), QStringLiteral("CanLogIn"), QStringLiteral("Echo"),
                                      QStringLiteral("LogIn"), QStringLiteral("GetUpdateHost"), QStringLiteral("LogOut")}));
    EXPECT_TRUE(QTest::qWaitFor([this] { return received.size() >= 2; }, 30000));
    QTest::qWait(100);
    EXPECT_EQ(received, (QList<int>{1176, 1175})) << "one 1175, for the close that went ahead";
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("lib/b.dll"))));
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("软件正在升级中，如果退出，将导致升级失败！\n确定要退出吗？")});
}

TEST_F(WindowTest, TheCheckButtonComesBackOnlyWhenTheCheckHasEnded)
{
    // The site answers nothing and the transfer would wait long: the expiry's ticks run out first
    // however loaded the machine; the site going away then ends the check.
    writeFile(siteRoot + QStringLiteral("/fh/Prod/PCK.umk.stall"), {});
    // A long transfer timeout, so the expiry hint appears before the transfer gives up.
    THttpGetter::SetTransferTimeout(60000);
    freshet = std::make_unique<TFreshet>(QStringList{QStringLiteral("0"), QStringLiteral("0"), QString()},
                                         inst.path(QStringLiteral("Update/Config/Update.ini")));
    manage = std::make_unique<TAppManage>(freshet.get());
    window = std::make_unique<TfrmMain>(freshet.get(), manage.get());
    window->show();
    // Past the twelve seconds of the expiry (shortened here) the user learns of it; the check goes on.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->lblPbHint->text() == QStringLiteral("网络连接超时!"); }, 30000));
    EXPECT_FALSE(window->actCheckVer->isEnabled());
    EXPECT_TRUE(manage->UpdateProduct()->Checking());
    // Destroying the site peer ends the stalled request, and with it the check.
    site.reset();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->actCheckVer->isEnabled(); }, 30000));
    EXPECT_EQ(window->lblPbHint->text(), QStringLiteral("下载失败，请检查网络或文件设置！"));
    // A failed check offers no update.
    EXPECT_FALSE(window->btnUpdate->isEnabled());
}

// As shipped, no update site is set: the check reads no manifest, so it is a failed check and no
// update is offered (which would end the main program and install nothing).
TEST_F(WindowTest, ACheckWithoutAnUpdateSiteFailsAndOffersNoUpdate)
{
    struct Case { const char *what; QString ini; };
    // Each ini lacks a usable source: an empty site, a blank site list, or UpType 7.
    const QList<Case> cases = {
        {"no site", QStringLiteral("[Config]\r\nRemoteSite=\r\nProductVer=1.0.0.0\r\nMainExeName=Quarrow\r\n")},
        {"blank site list", QStringLiteral("[Config]\r\nRemoteSite=\r\nRemoteSiteList= \r\nProductVer=1.0.0.0\r\n")},
        {"unknown kind of source", QStringLiteral("[Config]\r\nRemoteSite=%1\r\nProductVer=1.0.0.0\r\n[UI]\r\nUpType=7\r\n")
                                       .arg(site->url())},
    };
    for (const Case &c : cases) {
        inst.writeIni(c.ini);
        received.clear();
        open(0);
        EXPECT_EQ(window->lblPbHint->text(), QStringLiteral("下载失败，请检查网络或文件设置！")) << c.what;
        EXPECT_FALSE(window->btnUpdate->isEnabled()) << c.what;
        EXPECT_EQ(window->lblNowVer->text(), QStringLiteral("1.0.0.0")) << c.what;
        QTest::qWait(50);
        EXPECT_FALSE(received.contains(1176)) << c.what;
        // Reverse order of construction before open() builds the next set.
        window.reset();
        manage.reset();
        freshet.reset();
    }

    // Once the user has named the site, checking again offers the update.
    publish(twoFiles());
    // The site folder keys are present but the site itself is empty, so the first check fails.
    inst.writeIni(QStringLiteral("[Config]\r\nRemoteSite=\r\nFreshetHome=fh\r\nProductInsideName=Prod\r\nProductVer=1.0.0.0\r\n"));
    open(0);
    ASSERT_FALSE(window->btnUpdate->isEnabled());
    // The full ini names the site; triggering the check again reads it and offers the update.
    configure();
    window->actCheckVer->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->lblUpdateHint->text() == QStringLiteral("建议更新"); }, 30000));
    EXPECT_TRUE(window->btnUpdate->isEnabled());
    EXPECT_EQ(window->btnUpdate->text(), QStringLiteral("立即升级"));
}

// Nothing is published, so the manifest is missing and the mode-1 check fails.
TEST_F(WindowTest, AFailedCheckInMode1ClosesTheWindowAndSaysSo)
{
    open(1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return received.size() >= 2; }, 30000));
    QTest::qWait(100);
    EXPECT_EQ(received, (QList<int>{1175, 1175})) << "the error's and the close's";
}

TEST_F(WindowTest, TheLinksOpenOnlyWebAddresses)
{
    publish(twoFiles(), QStringLiteral("1.0.0.0"));
    open(0);
    // Each address that is not a web address is refused: nothing is opened and the window stays.
    for (const char *address : {"file:///etc/passwd", "mailto:someone@example.test", "setup.exe", "javascript:alert(1)"}) {
        inst.config().WriteString(QStringLiteral("Config"), QStringLiteral("InstallPackageURL"), QString::fromLatin1(address));
        window->lblDownPackedClick();
        EXPECT_TRUE(opened.isEmpty()) << address;
        EXPECT_TRUE(window->isVisible());
    }
    // An https address is opened and the window closes.
    inst.config().WriteString(QStringLiteral("Config"), QStringLiteral("InstallPackageURL"), QStringLiteral("https://pkg.test/x"));
    window->lblDownPackedClick();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://pkg.test/x")});
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, ForcingAnUpdateAsksFirst)
{
    // The published version equals the installed one, so only a forced update installs anything.
    publish(twoFiles(), QStringLiteral("1.0.0.0"));
    dispatch->setScript(R"({"Echo": "not alive"})");
    open(0);
    Messages::pushAnswer(Messages::Cancel);
    window->lblForceUpdateClick();
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("确定要忽略版本进行强制更新？")});
    EXPECT_FALSE(window->Updating());
    Messages::pushAnswer(Messages::Ok);
    // The menu entry asks the same question; Ok starts the update despite the equal versions.
    window->miForceUpdate->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(inst.path(QStringLiteral("a.dll"))); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Busy() && window->actCheckVer->isEnabled(); }, 30000));
    // value(3) is the fourth result line, or an empty string if there are fewer lines.
    EXPECT_EQ(results().value(3), QStringLiteral("2个文件被更新。"));
}

TEST_F(WindowTest, TheSettingsDialogStoresWhatItChecks)
{
    TAppConfig &config = inst.config();
    // Per case: which source is chosen, the text typed, and the UpType, RemoteSite, RHost and
    // message expected afterwards.
    const struct { const char *what; bool lan; QString text; int upType; QString site, host; QString message; } cases[] = {
        {"network", false, QStringLiteral("http://other.test"), 0, QStringLiteral("http://other.test"), QString(), QString()},
        {"blank network", false, QStringLiteral("  "), 0, QStringLiteral("http://other.test"), QString(), QStringLiteral("请输入网络下载地址!")},
        {"lan", true, QStringLiteral("/srv/share"), 1, QStringLiteral("http://other.test"), QStringLiteral("/srv/share"), QString()},
        {"blank lan", true, QString(), 1, QStringLiteral("http://other.test"), QStringLiteral("/srv/share"), QStringLiteral("请输入局域网共享路径!")},
    };
    // The settings persist across cases, so the blank entries expect the values the case before
    // them stored.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Messages::clearRecords();
        TfrmEdtCfg dialog(&config);
        (c.lan ? dialog.rbLan : dialog.rbNetwork)->click();
        if (c.lan)
            shot(&dialog, QStringLiteral("freshet_settings"));
        // Choosing a source enables only its own fields.
        EXPECT_EQ(dialog.edtHost->isEnabled(), c.lan);
        EXPECT_EQ(dialog.edt_RemoteSite->isEnabled(), !c.lan);
        EXPECT_EQ(dialog.btn_SerSet->isEnabled(), !c.lan);
        (c.lan ? dialog.edtHost : dialog.edt_RemoteSite)->setText(c.text);
        dialog.Confirm();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << "closes in every case";
        EXPECT_EQ(config.UpType(), c.upType);
        EXPECT_EQ(config.RemoteSite(), c.site);
        EXPECT_EQ(config.RHost(), c.host);
        EXPECT_EQ(boxes(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }

    // Without its folder the file cannot be written: the user is told, not left believing it saved.
    QDir(inst.path(QStringLiteral("Update/Config"))).removeRecursively();
    Messages::clearRecords();
    TfrmEdtCfg dialog(&config);
    dialog.rbNetwork->click();
    dialog.edt_RemoteSite->setText(QStringLiteral("http://third.test"));
    dialog.Confirm();
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().first().startsWith(QStringLiteral("升级设置无法保存："))) << qPrintable(boxes().first());
}

TEST_F(WindowTest, TheProxyDialogChecksAndStoresItsFields)
{
    TAppConfig &config = inst.config();
    // Each refused entry makes Validate() fail with one message naming the missing or wrong field.
    const struct { const char *what; QString server, port; QString message; } refused[] = {
        {"no server", QString(), QStringLiteral("8080"), QStringLiteral("请输入服务器地址!")},
        {"no port", QStringLiteral("proxy.test"), QString(), QStringLiteral("请输入代理端口!")},
        {"bad port", QStringLiteral("proxy.test"), QStringLiteral("99999"), QStringLiteral("端口输入有误!")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        Messages::clearRecords();
        TfrmProxySet dialog(&config);
        // Nothing stored yet: the dialog starts on direct, with the server fields disabled.
        EXPECT_TRUE(dialog.rbDirect->isChecked());
        EXPECT_FALSE(dialog.grpServer->isEnabled());
        dialog.rbProxy->click();
        EXPECT_TRUE(dialog.grpServer->isEnabled());
        dialog.edtProxyServer->setText(c.server);
        dialog.edtProxyPort->setText(c.port);
        EXPECT_FALSE(dialog.Validate());
        EXPECT_EQ(boxes(), QStringList{c.message});
    }

    // The port takes digits only; Enter walks the fields and ends on OK.
    TfrmProxySet dialog(&config);
    dialog.show();
    dialog.rbProxy->click();
    dialog.edtProxyServer->setText(QStringLiteral("127.0.0.1"));
    dialog.edtProxyPort->setFocus();
    // Only digits are kept from what is typed: "80.8a%&'(0" becomes "8080".
    QTest::keyClicks(dialog.edtProxyPort, QStringLiteral("80.8a%&'(0"));
    EXPECT_EQ(dialog.edtProxyPort->text(), QStringLiteral("8080"));
    // Return in the port field moves to the user field; Return in the password field accepts the
    // dialog.
    QTest::keyClick(dialog.edtProxyPort, Qt::Key_Return);
    EXPECT_EQ(dialog.focusWidget(), dialog.edtProxyUser);
    dialog.edtProxyUser->setText(QStringLiteral("user"));
    dialog.edtProxyPwd->setText(QStringLiteral("密码 p"));
    shot(&dialog, QStringLiteral("freshet_proxy"));
    QTest::keyClick(dialog.edtProxyPwd, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // What was entered is what the downloads use.
    config.WriteInteger(QStringLiteral("UI"), QStringLiteral("UpType"), 0);
    // Read back through the same call the downloads use.
    const TProxySetting proxy = config.ProxySettingForFetch();
    EXPECT_EQ(proxy.server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(proxy.port, 8080);
    EXPECT_EQ(proxy.user, QStringLiteral("user"));
    EXPECT_EQ(proxy.password, QStringLiteral("密码 p"));
    // The file holding the proxy password must not be readable by the group or by others.
    EXPECT_FALSE(QFile::permissions(config.fileName()) & (QFile::ReadGroup | QFile::ReadOther));
    // A new dialog shows what was stored.
    TfrmProxySet again(&config);
    EXPECT_TRUE(again.rbProxy->isChecked());
    EXPECT_EQ(again.edtProxyPort->text(), QStringLiteral("8080"));
    again.rbDirect->click();
    again.btnOk->click();
    // Choosing direct again clears the stored server.
    EXPECT_TRUE(config.ProxySettingForFetch().server.isEmpty());
}

// A new updater that arrives while the product update runs: the hand-over to the new instance waits
// for the update's end, so one instance serves the caller, installs once and tells it once.
TEST_F(WindowTest, ASelfUpdateDuringAnUpdateHandsOverAfterIt)
{
    ASSERT_TRUE(publishOnSite(siteRoot + QStringLiteral("/fh/Self"), QStringLiteral("Self"), QStringLiteral("1.0.0.0"),
                              {{QStringLiteral("FreshetData.bin"), QStringLiteral("Application\\FreshetData.bin"), "newer updater"}},
                              QStringLiteral("PCK.UMK")));
    // The updater's file arrives after 0.8 s and b.dll after 2.5 s, so the self-update completes
    // while the product download is still running.
    writeFile(siteRoot + QStringLiteral("/fh/Self/Application/FreshetData.bin.delay"), "0.8");
    publish(twoFiles());
    writeFile(siteRoot + QStringLiteral("/fh/Prod/Application/lib/b.dll.delay"), "2.5");
    dispatch->setScript(R"({"Echo": "not alive"})");
    open(0);
    // The self-update started with the check and has not yet finished.
    ASSERT_FALSE(freshet->HasRelaunched()) << "the self-update is still on its way";
    window->btnUpdate->click();
    // The updater's new file in the installation means its self-update has been installed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(inst.path(QStringLiteral("FreshetData.bin"))); }, 30000));
    QTest::qWait(100);
    EXPECT_TRUE(window->Updating());
    EXPECT_FALSE(freshet->HasRelaunched()) << "no hand-over while the update runs";
    // A hand-over is pending while the update runs and takes place only once the update has ended.
    EXPECT_TRUE(freshet->RelaunchPending());

    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Busy(); }, 30000));
    EXPECT_TRUE(freshet->HasRelaunched()) << "the hand-over follows the update's end";
    EXPECT_EQ(readFile(inst.path(QStringLiteral("lib/b.dll"))), QByteArray("new b"));
    EXPECT_EQ(inst.config().ProductVer(), QStringLiteral("2.0.0.0"));
    QTest::qWait(100);
    EXPECT_EQ(received, QList<int>{1176}) << "the caller is told to quit once";
    // b.dll was requested once, by one instance.
    EXPECT_EQ(site->requests().filter(QStringLiteral("b.dll")).size(), 1) << "one download";
}

// A new updater arrives while a logged-in update runs: the log-out is answered before the hand-over,
// which ends this instance, so the service never keeps the login.
TEST_F(WindowTest, AHandOverAfterAnUpdateLogsOutFirst)
{
    ASSERT_TRUE(publishOnSite(siteRoot + QStringLiteral("/fh/Self"), QStringLiteral("Self"), QStringLiteral("1.0.0.0"),
                              {{QStringLiteral("FreshetData.bin"), QStringLiteral("Application\\FreshetData.bin"), "newer updater"}},
                              QStringLiteral("PCK.UMK")));
    writeFile(siteRoot + QStringLiteral("/fh/Self/Application/FreshetData.bin.delay"), "0.8");
    publish(twoFiles());
    writeFile(siteRoot + QStringLiteral("/fh/Prod/Application/lib/b.dll.delay"), "2");
    // LogOut is answered 0.3 s late, so a hand-over that did not wait for it would show it missing
    // from the recorded ops.
    dispatch->setScript(R"({"LogIn": {"result": true, "uId": "U-5"}, "delay": {"LogOut": 0.3}})");
    open(0);
    // The hand-over minimises the window; the ops at that moment are recorded.
    ServiceWatch watch(dispatch.get(), QEvent::WindowStateChange);
    window->installEventFilter(&watch);
    window->btnUpdate->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return freshet->RelaunchPending(); }, 30000)) << "the new updater came during the update";
    ASSERT_TRUE(QTest::qWaitFor([this] { return freshet->HasRelaunched(); }, 30000));
    ASSERT_TRUE(watch.seen);
    EXPECT_EQ(watch.ops, (QStringList{QStringLiteral("Echo"), QStringLiteral("CanLogIn"), QStringLiteral("Echo"),
                                      QStringLiteral("LogIn"), QStringLiteral("GetUpdateHost"), QStringLiteral("LogOut")}));
    // The last call, whatever it is, carries the login's id.
    EXPECT_EQ(dispatch->calls().last().args.value(QStringLiteral("uId")), QStringLiteral("U-5"));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("lib/b.dll"))), QByteArray("new b"));
}

// Settings that name no source, written by hand after a check: "立即升级" says why nothing can be
// fetched, before the service is asked and before the main program is told to quit.
TEST_F(WindowTest, AnUpdateWithoutASourceIsRefusedBeforeTheMainProgramQuits)
{
    publish(twoFiles());
    open(0);
    ASSERT_EQ(window->btnUpdate->text(), QStringLiteral("立即升级"));
    // UpType 2 is written after the check, so the check had a source but the download has none.
    inst.config().WriteInteger(QStringLiteral("UI"), QStringLiteral("UpType"), 2);
    window->btnUpdate->click();
    QTest::qWait(300);
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("升级设置中的升级类型（UpType=2）无效，无法下载升级文件，本次升级未进行！"
                                                  "请在“升级设置”中选择网络升级或局域网升级。")});
    EXPECT_TRUE(received.isEmpty()) << "the main program keeps running";
    // No service call and no download: the refusal comes first.
    EXPECT_TRUE(dispatch->ops().isEmpty());
    EXPECT_EQ(site->requests().filter(QStringLiteral("/Prod/")), QStringList{QStringLiteral("/fh/Prod/PCK.umk")});
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("a.dll"))));
    EXPECT_FALSE(window->Busy());
    EXPECT_EQ(window->btnUpdate->text(), QStringLiteral("立即升级"));
    EXPECT_TRUE(window->actCheckVer->isEnabled());
    // The job itself returns false for this source as well.
    EXPECT_FALSE(manage->UpdateProduct()->Download(false)) << "the job refuses it too";
}

// A link whose address the desktop cannot open: the user learns it, with the address, and the
// window stays.
TEST_F(WindowTest, AnAddressTheDesktopCannotOpenIsReported)
{
    publish(twoFiles(), QStringLiteral("1.0.0.0"));
    open(0);
    // From now on every open reports failure.
    TfrmMain::setUrlOpener([](const QUrl &) { return false; });
    // A click 6 pixels from the left, half-way down, lands on the label's text.
    QTest::mouseClick(window->lblDownPacked, Qt::LeftButton, {}, QPoint(6, window->lblDownPacked->height() / 2));
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("无法打开浏览器。请在浏览器中打开下面的地址：\nhttp://pkg.test/setup.exe")});
    EXPECT_TRUE(window->isVisible());
}

// "强制更新" cannot start an update while a check runs: the link waits for the check, and nothing
// tells the main program to quit for a download that would not run.
TEST_F(WindowTest, ForcingWaitsForTheCheck)
{
    publish(twoFiles(), QStringLiteral("1.0.0.0"));
    dispatch->setScript(R"({"Echo": "not alive"})");
    open(0);
    ASSERT_TRUE(window->lblForceUpdate->isVisible());
    // The link's colour while it can be used, kept to compare with after the check.
    const QColor usable = inkOf(window->lblForceUpdate);
    EXPECT_FALSE(isGrey(usable)) << "a link: " << usable.name().toStdString();
    // A 1.5 s delay on the manifest keeps the second check running.
    writeFile(siteRoot + QStringLiteral("/fh/Prod/PCK.umk.delay"), "1.5");
    window->btnCheckVer->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return manage->UpdateProduct()->Checking(); }, 30000));
    EXPECT_FALSE(window->lblForceUpdate->isEnabled());
    EXPECT_FALSE(window->miForceUpdate->isEnabled());
    // It looks as it is: grey, like any control that cannot be used.
    const QColor unusable = inkOf(window->lblForceUpdate);
    EXPECT_TRUE(isGrey(unusable)) << unusable.name().toStdString();
    // A click on the link as a user makes it: on its text.
    Messages::pushAnswer(Messages::Ok);
    QTest::mouseClick(window->lblForceUpdate, Qt::LeftButton, {}, QPoint(6, window->lblForceUpdate->height() / 2));
    QTest::qWait(300);
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(window->actCheckVer->isEnabled()) << "the check still runs";
    EXPECT_EQ(window->lblPbHint->text(), QStringLiteral("正在检测最新版本信息..."));
    EXPECT_TRUE(received.isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([this] { return window->actCheckVer->isEnabled(); }, 30000));
    EXPECT_TRUE(window->lblForceUpdate->isEnabled());
    // The colour comes back exactly as it was before the check.
    EXPECT_EQ(inkOf(window->lblForceUpdate), usable);
    QTest::mouseClick(window->lblForceUpdate, Qt::LeftButton, {}, QPoint(6, window->lblForceUpdate->height() / 2));
    // The Ok queued before the first click was left unused and answers this question, so the
    // forced update runs.
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("确定要忽略版本进行强制更新？")});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Busy() && window->actCheckVer->isEnabled(); }, 30000));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("a.dll"))), QByteArray("new a"));
    QTest::qWait(100);
    EXPECT_EQ(received, QList<int>{1176});
}

// One file of five cannot be replaced: the window says the update failed, shows the version still
// installed and offers the update again; the settings keep the old version and the staged copies
// stay for the retry, which then completes.
TEST_F(WindowTest, APartialInstallIsAFailureAndIsOfferedAgain)
{
    QList<Entry> files;
    // Five files, a.dll to e.dll, each with the content "new " plus its letter.
    for (const char *name : {"a", "b", "c", "d", "e"})
        files << Entry{QStringLiteral("%1.dll").arg(QLatin1String(name)), QStringLiteral("Application\\%1.dll").arg(QLatin1String(name)),
                       QByteArray("new ") + name};
    publish(files);
    dispatch->setScript(R"({"Echo": "not alive"})");
    // What stands where c.dll goes cannot be replaced by a file (as a full disk refuses it).
    QDir().mkpath(inst.path(QStringLiteral("c.dll/in the way")));
    open(0);
    window->btnUpdate->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Busy() && window->actCheckVer->isEnabled(); }, 30000));
    EXPECT_EQ(results().value(4), QStringLiteral("1个文件更新失败。"));
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("有文件更新失败，本次升级失败! 请重新升级或下载安装包升级！")});
    EXPECT_EQ(inst.config().ProductVer(), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(window->lblNowVer->text(), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(window->lblUpdateHint->text(), QStringLiteral("建议更新"));
    EXPECT_EQ(window->btnUpdate->text(), QStringLiteral("立即升级"));
    EXPECT_TRUE(window->btnUpdate->isEnabled());
    // The downloaded copy stays under the product folder for the next attempt.
    EXPECT_TRUE(QFile::exists(GetProductDir() + QStringLiteral("/Application/c.dll"))) << "the staged copy stays";

    // The way is clear again: the retry installs from the staged copies without fetching them.
    QDir(inst.path(QStringLiteral("c.dll"))).removeRecursively();
    // The site's request count before the retry; it must not grow.
    const qsizetype fetched = site->requests().size();
    Messages::clearRecords();
    window->btnUpdate->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Busy() && window->actCheckVer->isEnabled(); }, 30000));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("c.dll"))), QByteArray("new c"));
    EXPECT_EQ(inst.config().ProductVer(), QStringLiteral("2.0.0.0"));
    EXPECT_EQ(window->lblNowVer->text(), QStringLiteral("2.0.0.0"));
    EXPECT_EQ(window->btnUpdate->text(), QStringLiteral("完成"));
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_EQ(site->requests().size(), fetched) << "staged copies are reused";
}

// The question whether to stop a running download goes away when the download ends under it; the
// install runs and the window stays with its result.
TEST_F(WindowTest, TheCloseQuestionGoesWhenTheDownloadEnds)
{
    publish(twoFiles());
    writeFile(siteRoot + QStringLiteral("/fh/Prod/Application/lib/b.dll.delay"), "1");
    dispatch->setScript(R"({"Echo": "not alive"})");
    open(0);
    window->btnUpdate->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->btnUpdate->text() == QStringLiteral("停止升级"); }, 30000));
    QElapsedTimer asked;
    asked.start();
    // The next question stays open for up to 20 s unless something else closes it.
    Messages::holdNextQuestion(20000); // the user leaves the question open
    window->close();
    // close() returned within 15 s, so the end of the download closed the question.
    EXPECT_LT(asked.elapsed(), 15000) << "the question closed with the download's end";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("软件正在升级中，如果退出，将导致升级失败！\n确定要退出吗？")});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->Busy(); }, 30000));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("lib/b.dll"))), QByteArray("new b"));
    EXPECT_EQ(window->btnUpdate->text(), QStringLiteral("完成"));
    QTest::qWait(100);
    EXPECT_EQ(received, QList<int>{1176}) << "the window was not closed";
}

// A run that goes on takes the application's title; a run turned away does not.
TEST_F(WindowTest, ARunThatGoesOnTakesTheApplicationTitle)
{
    // An empty display name, so any name found afterwards was set by DecideStartup().
    QGuiApplication::setApplicationDisplayName(QString());
    // Update=0 with mode 1 turns the run away.
    inst.writeIni(QStringLiteral("[Config]\r\nRemoteSite=\r\nProductVer=1.0.0.0\r\n[LaunchFlag]\r\nUpdate=0\r\n"));
    freshet = std::make_unique<TFreshet>(QStringList{QStringLiteral("0"), QStringLiteral("1"), QString()},
                                         inst.path(QStringLiteral("Update/Config/Update.ini")));
    manage = std::make_unique<TAppManage>(freshet.get());
    DecideStartup(freshet.get(), manage.get());
    EXPECT_NE(QGuiApplication::applicationDisplayName(), QStringLiteral("Virelle在线升级")) << "mode 1, switched off";

    // `manage` goes before `freshet` is replaced, because it was built from the old one.
    manage.reset();
    freshet = std::make_unique<TFreshet>(QStringList{QStringLiteral("0"), QStringLiteral("0"), QString()},
                                         inst.path(QStringLiteral("Update/Config/Update.ini")));
    manage = std::make_unique<TAppManage>(freshet.get());
    DecideStartup(freshet.get(), manage.get());
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Virelle在线升级"));
    // The window the run opened goes before the objects it uses (its menus go with it, so the
    // list of windows is not walked while it is deleted).
    QList<QPointer<TfrmMain>> opened;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *shown = qobject_cast<TfrmMain *>(w))
            opened << shown;
    }
    EXPECT_EQ(opened.size(), 1);
    for (const QPointer<TfrmMain> &shown : std::as_const(opened)) {
        if (shown)
            shown->close();
    }
    // Lets the close events be handled before TearDown deletes the objects.
    QTest::qWait(50);
}
