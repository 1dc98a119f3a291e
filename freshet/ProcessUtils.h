#pragma once
// Finding and ending the processes that run the files the updater is about to replace. Only
// processes of the current user are looked at; the updater itself is never touched. Ending a
// process asks first (SIGTERM) and forces it (SIGKILL) only after a grace time.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTimer;

namespace ProcessUtils {

QList<qint64> OwnProcessIds();          // current user's processes, the updater excluded
QString GetProcessExePath(qint64 pid);  // empty when it cannot be read

// True when a process runs the file as its program or has it mapped (a loaded library), or
// the system refuses to open it for writing because it is being executed.
bool IsFileInUse(const QString &path);

// True when an own process (the updater included) has the file open for writing.
bool IsOpenForWriting(const QString &path);

// Own processes whose executable is one of `paths` (compared after resolving links).
QList<qint64> ProcessesRunning(const QStringList &paths);
bool IsAlive(qint64 pid);

} // namespace ProcessUtils

// Ends the own processes that run one of the given files, without blocking the caller: it first
// gives them `patienceMs` to end by themselves, then asks them to end (SIGTERM) and forces the
// ones still there after `graceMs` (SIGKILL). Done() comes once they are gone (or, for a forced
// one, after a last second), always from the event loop.
class TProcessEnder : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void Start(const QStringList &paths, int patienceMs = 0, int graceMs = 3000);
    int Found() const { return m_found; } // processes that ran one of the files at the start
    int Asked() const { return m_asked; } // of those, the ones that had to be asked

Q_SIGNALS:
    void Done();

private:
    void tick();
    enum Phase { Idle, Patience, Asking, Forcing };
    Phase m_phase = Idle;
    QList<qint64> m_left;
    int m_found = 0, m_asked = 0, m_grace = 0;
    qint64 m_phaseEnd = 0;
    QTimer *m_timer = nullptr;
};

// The updater's name for the same operation.
inline QString GetProcessExePath(qint64 pid) { return ProcessUtils::GetProcessExePath(pid); }
