/*
 * Starts the updater as a separate process and keeps a launcher object alive on the UI event loop
 * until the updater sends one of its two ending messages. Start checks that the program file
 * exists, opens the listener first, then passes the process id, the mode and the listener's token
 * as arguments, and counts the launcher in g_waiting. messageReceived undoes that count, closes
 * the listener, emits Finished and deletes the launcher; the terminate message then runs the
 * replaceable terminate handler. Launchers are children of the application object, and one whose
 * Start fails is deleted by StartUpdaterThread.
 */
#include "FreshetInt.h"

#include "AppConfigUnit.h"
#include "AppState.h"
#include "MainFrm.h"
#include "MessageService.h"
#include "RunProcess.h"
#include "ThreadMessages.h"
#include "UpdateSupport.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

const QString kCaption = QStringLiteral("Virelle软件");
// Launchers whose updater started and has not yet sent a quit or terminate message; Waiting
// reports it.
int g_waiting = 0;

// Quits only when the main window agrees: a false from CloseForUpdate leaves the program running.
void terminateForUpdate()
{
    // Without the main window (start-up still runs) there is nothing to save.
    if (!frmMain || frmMain->CloseForUpdate())
        RequestApplicationQuit();
}

TLaunchFreshetThread::TerminateHandler g_terminate = &terminateForUpdate;

} // namespace

void TLaunchFreshetThread::setTerminateHandler(TerminateHandler handler)
{
    // A null handler restores the default, so g_terminate is never null when a terminate message
    // arrives.
    g_terminate = handler ? handler : &terminateForUpdate;
}

int TLaunchFreshetThread::Waiting() { return g_waiting; }

TLaunchFreshetThread::TLaunchFreshetThread(int mode, const QString &path, QObject *parent)
    : QObject(parent), m_mode(mode), m_path(path), m_listener(new ThreadMessages::TMessageListener(this))
{
    connect(m_listener, &ThreadMessages::TMessageListener::MessageReceived, this, &TLaunchFreshetThread::messageReceived);
}

qint64 TLaunchFreshetThread::Token() const { return m_listener->Token(); }

bool TLaunchFreshetThread::Start()
{
    const QString program = m_path.isEmpty() ? DefaultUpdaterPath() : m_path;
    if (!QFileInfo(program).isFile()) {
        if (m_mode == 0)
            Messages::ask(nullptr, QStringLiteral("升级程序不存在!"), kCaption, Messages::Icon::Information, Messages::Ok);
        return false;
    }
    // Listening before the updater starts, so that no message can come too early.
    if (!m_listener->Listen()) {
        if (m_mode == 0)
            Messages::ask(nullptr, QStringLiteral("升级程序无法启动!"), kCaption, Messages::Icon::Information, Messages::Ok);
        return false;
    }
    // Nobody reads the first argument; the process id stands in for the window handle.
    m_arguments = {QString::number(QCoreApplication::applicationPid()), QString::number(m_mode),
                   QString::number(m_listener->Token())};
    const Platform::ProcessResult started = Platform::RunProcess(program, m_arguments, false);
    if (!started.started) {
        // Nothing will arrive from an updater that never ran; g_waiting was not raised, so it is
        // not lowered either.
        m_listener->Close();
        if (m_mode == 0) {
            Messages::ask(nullptr, QStringLiteral("升级程序无法启动!\n%1").arg(started.error), kCaption,
                          Messages::Icon::Information, Messages::Ok);
        }
        return false;
    }
    // Raised only once the process has started; the one matching decrement is in messageReceived.
    ++g_waiting;
    return true;
}

void TLaunchFreshetThread::messageReceived(int message)
{
    // Other messages are read and otherwise ignored.
    if (message != ThreadMessages::kFreshetQuit && message != ThreadMessages::kFreshetTerminateApp)
        return;
    m_listener->Close();
    --g_waiting;
    Q_EMIT Finished(message);
    // Deleted later, not now: slots connected to Finished and the terminate handler still run with
    // this object alive.
    deleteLater();
    // Ends the program's event loops directly: the close question is not asked.
    if (message == ThreadMessages::kFreshetTerminateApp)
        g_terminate();
}

void StartUpdaterThread(int mode, const QString &path)
{
    // Parented to the application, so a launcher whose updater never answers is deleted with the
    // application.
    auto *launcher = new TLaunchFreshetThread(mode, path, QCoreApplication::instance());
    if (!launcher->Start())
        launcher->deleteLater();
}

void CheckUpdateInteractive()
{
    SyncUpdateConfig();
    StartUpdaterThread(0, QString());
}

void CheckUpdateSilent()
{
    SyncUpdateConfig();
    StartUpdaterThread(1, QString());
}
