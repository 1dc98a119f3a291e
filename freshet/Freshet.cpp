#include "Freshet.h"

#include "AppConfigUnit.h"
#include "AppManageClass.h"
#include "DelphiText.h"
#include "MainFrm.h"
#include "RunProcess.h"
#include "SingleInstance.h"
#include "ThreadMessages.h"
#include "UpdateDispatchServiceUnit.h"
#include "Updt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>

namespace {

// Marks, for the instance a relaunch starts, that this start has already updated the updater.
const char *const kRelaunchedVariable = "FRESHET_RELAUNCHED";

TFreshet *g_freshet = nullptr;

} // namespace

QString FreshetLockName() { return QStringLiteral("Virelle软件升级2"); }

QString FreshetAppTitle() { return QStringLiteral("Virelle在线升级"); }

void FreshetDebug(const QString &line)
{
    const QString path = qEnvironmentVariable("FRESHET_DEBUG_LOG");
    if (path.isEmpty())
        return;
    QFile log(path);
    if (log.open(QIODevice::Append))
        log.write(QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationPid()).arg(line).toUtf8());
}

TFreshet::TFreshet(const QStringList &arguments, const QString &configPath, QObject *parent)
    : QObject(parent),
      m_config(configPath.isEmpty() ? std::make_unique<TAppConfig>() : std::make_unique<TAppConfig>(configPath))
{
    m_mode = quint8(Delphi::strToIntDef(arguments.value(1), 0) & 0xFF);
    m_invoker = Delphi::strToIntDef(arguments.value(2), 0);
    // The mark is for this instance only: what it starts (the main program, which may start an
    // updater later) must not inherit it.
    m_startedByRelaunch = qEnvironmentVariableIsSet(kRelaunchedVariable);
    qunsetenv(kRelaunchedVariable);
}

TFreshet::~TFreshet() = default;

void TFreshet::NotifyInvoker(quint8 kind)
{
    FreshetDebug(QStringLiteral("InvokedThreadID=%1").arg(m_invoker));
    if (m_invoker == 0 || kind == nkNone || m_relaunched)
        return;
    if (kind == nkTerminateApp) {
        FreshetDebug(QStringLiteral("send_MsgFreshetThread_TerminateApp"));
        ThreadMessages::Post(m_invoker, ThreadMessages::kFreshetTerminateApp);
    } else if (kind == nkQuit) {
        FreshetDebug(QStringLiteral("send_MsgFreshetThread_Quit"));
        ThreadMessages::Post(m_invoker, ThreadMessages::kFreshetQuit);
    }
}

void TFreshet::RunSelfUpdate(TUpdateSelf *job, std::function<void(bool)> done)
{
    // Once per start: an instance that a relaunch started does not update itself again, so a
    // file that never matches its manifest cannot make the updater restart for ever.
    if (m_startedByRelaunch || m_relaunched || !job->Run()) {
        QMetaObject::invokeMethod(this, [done, this] { done(m_relaunched); }, Qt::QueuedConnection);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(job, &TUpdateSelf::Finished, this, [this, done, connection](bool installed) {
        disconnect(*connection);
        if (installed)
            Relaunch();
        done(m_relaunched);
    });
}

void TFreshet::Relaunch()
{
    if (m_relaunched)
        return;
    if (m_window && m_window->Busy()) {
        // The new instance would offer the same update again while this one installs it.
        if (!m_relaunchPending)
            FreshetDebug(QStringLiteral("RelaunchDeferred"));
        m_relaunchPending = true;
        return;
    }
    m_relaunchPending = false;
    FreshetDebug(QStringLiteral("Relaunch"));
    if (m_window)
        m_window->showMinimized();
    ReleaseSingleInstance();
    qputenv(kRelaunchedVariable, "1");
    LaunchFreshet(m_mode, m_invoker, QString());
    qunsetenv(kRelaunchedVariable);
    // From here on the new instance speaks to the caller; whatever this one still finishes stays
    // silent. exit(), unlike quit(), asks no window whether it may close: nothing may keep this
    // instance running beside the new one.
    m_relaunched = true;
    QCoreApplication::exit(0);
}

void TFreshet::SetMainWindow(TfrmMain *window) { m_window = window; }

void TFreshet::RunEnded()
{
    if (m_relaunchPending)
        Relaunch();
}

TFreshet *FreshetInstance()
{
    if (!g_freshet)
        g_freshet = new TFreshet(QCoreApplication::arguments().mid(1));
    return g_freshet;
}

void ReleaseFreshetInstance()
{
    delete g_freshet;
    g_freshet = nullptr;
}

bool LaunchFreshet(quint8 mode, qint64 threadId, const QString &path)
{
    const QString program = path.isEmpty() ? DefaultUpdaterPath() : path;
    if (!QFileInfo(program).isFile())
        return false;
    // Nobody reads the first argument; the process id stands in for the window handle.
    const QStringList arguments{QString::number(QCoreApplication::applicationPid()), QString::number(mode),
                                QString::number(threadId)};
    return Platform::RunProcess(program, arguments, false).started;
}

namespace {

void showMainWindow(TFreshet *freshet, TAppManage *manage)
{
    FreshetDebug(QStringLiteral("ShowMainWindow"));
    // The run goes on: the application takes its title.
    QGuiApplication::setApplicationDisplayName(FreshetAppTitle());
    auto *window = new TfrmMain(freshet, manage);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void silentCheck(TFreshet *freshet, TAppManage *manage)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(manage, &TAppManage::CheckFinished, freshet, [freshet, manage, connection](bool offered) {
        QObject::disconnect(*connection);
        if (freshet->HasRelaunched())
            return;
        if (!offered) {
            freshet->NotifyInvoker(nkQuit);
            QCoreApplication::quit();
            return;
        }
        showMainWindow(freshet, manage); // the check has notified with kind 0: nothing posted
    });
    manage->Check(false, true);
}

} // namespace

void DecideStartup(TFreshet *freshet, TAppManage *manage)
{
    FreshetDebug(QStringLiteral("Start mode=%1 caller=%2%3")
                     .arg(freshet->LaunchMode())
                     .arg(freshet->InvokerThreadId())
                     .arg(freshet->StartedByRelaunch() ? QStringLiteral(" relaunched") : QString()));
    const quint8 mode = freshet->LaunchMode();
    if (mode == 2)
        freshet->Config()->SetLaunchUpdate(1);
    if (mode != 1) {
        showMainWindow(freshet, manage);
        return;
    }
    if (freshet->Config()->LaunchUpdate() == 0) {
        freshet->NotifyInvoker(nkQuit);
        QCoreApplication::quit();
        return;
    }
    // Only a service that answers and says it is busy turns the run away.
    auto *dispatch = new TUpdateDispatchService(freshet->Config(), freshet);
    dispatch->IsAlive([freshet, manage, dispatch](bool alive) {
        if (!alive) {
            dispatch->deleteLater();
            silentCheck(freshet, manage);
            return;
        }
        dispatch->CanLogIn(QString(), [freshet, manage, dispatch](bool can) {
            dispatch->deleteLater();
            if (!can) {
                FreshetDebug(QStringLiteral("ServerBusy"));
                freshet->NotifyInvoker(nkQuit);
                QCoreApplication::quit();
                return;
            }
            silentCheck(freshet, manage);
        });
    });
}
