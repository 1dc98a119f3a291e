#pragma once
// Finding and ending the processes that run the files the updater is about to replace. Only
// processes of the current user are looked at; the updater itself is never touched. Ending a
// process asks first (SIGTERM) and forces it (SIGKILL) only after a grace time.
#include <QList>
#include <QString>
#include <QStringList>

namespace ProcessUtils {

QList<qint64> OwnProcessIds();          // current user's processes, the updater excluded
QString GetProcessExePath(qint64 pid);  // empty when it cannot be read

// True when a process runs the file as its program or has it mapped (a loaded library), or
// the system refuses to open it for writing because it is being executed.
bool IsFileInUse(const QString &path);

// True when an own process (the updater included) has the file open for writing.
bool IsOpenForWriting(const QString &path);

// Ends every own process whose executable is one of `paths` (compared after resolving links).
// Returns how many processes were asked to end.
int KillProcessesByPaths(const QStringList &paths, int graceMs = 3000);

} // namespace ProcessUtils

// The updater's names for the same operations.
inline QString GetProcessExePath(qint64 pid) { return ProcessUtils::GetProcessExePath(pid); }
inline int KillProcessByPath(const QString &path) { return ProcessUtils::KillProcessesByPaths({path}); }
