#pragma once
// The updater's process: its command line (caller's window, mode, caller's token), the messages
// it sends to the caller, the start-up decision of each mode and the relaunch after it has
// replaced itself.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TAppConfig;
class TAppManage;
class TUpdateSelf;
class QWidget;
class TfrmMain;

// The name of the updater's single-instance lock (the mutex of the Windows installs).
QString FreshetLockName();
// The application's title, which a run that goes on takes; also the caption of its boxes.
QString FreshetAppTitle();

// Kinds of NotifyInvoker.
enum TNotifyKind : quint8 { nkNone = 0, nkTerminateApp = 1, nkQuit = 2 };

class TFreshet : public QObject
{
    Q_OBJECT
public:
    // `arguments` follow the program's name: the caller's window (not read), the mode (low byte of
    // the integer; 0 when missing or not a number) and the caller's token (0 likewise: nobody to
    // tell). `configPath` empty: the program folder's "Update/Config/Update.ini".
    explicit TFreshet(const QStringList &arguments, const QString &configPath = {}, QObject *parent = nullptr);
    ~TFreshet() override;

    TAppConfig *Config() const { return m_config.get(); }
    qint64 InvokerThreadId() const { return m_invoker; }
    quint8 LaunchMode() const { return m_mode; }

    // 0 sends nothing, 1 sends 1176 (quit), 2 sends 1175 (stop waiting). Nothing is sent without a
    // caller, nor after this instance has handed over to a relaunched one.
    void NotifyInvoker(quint8 kind);

    // This instance was started by a relaunch: it does not update itself again in this start.
    bool StartedByRelaunch() const { return m_startedByRelaunch; }
    bool HasRelaunched() const { return m_relaunched; }

    // Runs the self-update once for a caller and relaunches when it replaced a file; `done` gets
    // true when the process is about to end for the relaunch.
    void RunSelfUpdate(TUpdateSelf *job, std::function<void(bool relaunching)> done);
    // After the updater's own files were replaced: hand over to a new instance with the same mode
    // and caller, and end this one. While the window starts or runs an update the hand-over waits
    // for its end (RunEnded), so that two instances never serve one caller.
    void Relaunch();
    bool RelaunchPending() const { return m_relaunchPending; }
    // The window's update has ended (or never started): a hand-over that waited for it goes ahead.
    void RunEnded();

    // The window that is minimised on a relaunch and whose update a relaunch waits for.
    void SetMainWindow(TfrmMain *window);

private:
    std::unique_ptr<TAppConfig> m_config;
    qint64 m_invoker = 0;
    quint8 m_mode = 0;
    bool m_startedByRelaunch = false;
    bool m_relaunched = false;
    bool m_relaunchPending = false;
    QPointer<TfrmMain> m_window;
};

// The process's instance, made on first use from the application's arguments.
TFreshet *FreshetInstance();
void ReleaseFreshetInstance();

// Starts an updater with `mode` and caller `threadId`; an empty path means the updater in the
// program folder. False, showing nothing, when that file does not exist or does not start.
bool LaunchFreshet(quint8 mode, qint64 threadId, const QString &path);

// The start-up decision of a run: the window at once (modes 0 and 2), or for mode 1 first the
// start-up switch, the dispatch service's answer and the silent check. Ends the application when
// the run is turned away.
void DecideStartup(TFreshet *freshet, TAppManage *manage);

// A line for the debug viewer: appended, with the process id, to the file FRESHET_DEBUG_LOG names.
void FreshetDebug(const QString &line);
