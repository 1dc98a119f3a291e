#pragma once
// The updater launcher: the main program starts the updater and then listens for its two
// messages: 1175 ends the wait, 1176 (an update is about to replace the program's files) ends the
// program after the shown tables are saved. The listening replaces the launcher thread of the
// Windows programs; it runs on the UI thread's event loop.
#include <QObject>
#include <QString>

namespace ThreadMessages {
class TMessageListener;
}

// The menu command "在线升级": mode 0, the updater's window at once.
void CheckUpdateInteractive();
// The start-up task: mode 1, the updater checks silently; start-up goes on at once.
void CheckUpdateSilent();
// Starts the updater in `mode` (empty path: the updater in the program folder) and listens for it.
void StartUpdaterThread(int mode, const QString &path);

class TLaunchFreshetThread : public QObject
{
    Q_OBJECT
public:
    TLaunchFreshetThread(int mode, const QString &path, QObject *parent = nullptr);

    // Starts the updater. False when it is missing or would not start (mode 0 tells the user);
    // nothing is then waited for.
    bool Start();
    qint64 Token() const;
    // The arguments the updater was started with.
    QStringList Arguments() const { return m_arguments; }

    // What the program does on 1176; by default it saves the shown tables through the main
    // window's close path of the editors and ends. Tests replace it.
    using TerminateHandler = void (*)();
    static void setTerminateHandler(TerminateHandler handler);
    // The launchers still listening.
    static int Waiting();

Q_SIGNALS:
    void Finished(int message);

private:
    void messageReceived(int message);

    int m_mode;
    QString m_path;
    QStringList m_arguments;
    ThreadMessages::TMessageListener *m_listener;
};
