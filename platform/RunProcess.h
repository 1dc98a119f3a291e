#pragma once
// Starting other programs: always a program and an argument list, never one command string, so
// no quoting or length limit can change what runs.
#include <QString>
#include <QStringList>

namespace Platform {

struct ProcessResult {
    bool started = false;
    int exitCode = -1;   // only when waited for and the process ended normally
    bool timedOut = false;
    QString error;       // why it did not start, in words
};

// Starts `program` with `arguments` in `workingDir` (empty: the program's folder).
// wait = false: detached start, result.started tells whether it started.
// wait = true: waits up to timeoutMs (-1: no limit) and reports the exit code; a process still
// running then is stopped with what it started (SIGTERM, then SIGKILL, to its process group) and
// timedOut is set. A waited-for child writes
// to our stdout/stderr. A bare program name is looked up on PATH.
ProcessResult RunProcess(const QString &program, const QStringList &arguments, bool wait = false,
                         int timeoutMs = -1, const QString &workingDir = {});

} // namespace Platform
