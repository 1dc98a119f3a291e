#include "RunProcess.h"
#include "SystemErrors.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <unistd.h>
#endif

namespace Platform {

ProcessResult RunProcess(const QString &program, const QStringList &arguments, bool wait,
                         int timeoutMs, const QString &workingDir)
{
    ProcessResult result;
    if (program.isEmpty()) {
        result.error = QStringLiteral("没有指定要运行的程序。");
        return result;
    }
    // A bare name is looked up on PATH, as the shell would; a name with a folder is taken as is.
    QString executable = program;
    if (!program.contains(QLatin1Char('/')) && !program.contains(QLatin1Char('\\'))) {
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty())
            executable = found;
    }
    const QFileInfo info(executable);
    if (!info.exists()) {
        result.error = QStringLiteral("程序 %1 不存在。").arg(program);
        return result;
    }
    if (info.isDir() || !info.isExecutable()) {
        result.error = QStringLiteral("%1 不是可以运行的程序。").arg(program);
        return result;
    }
    const QString folder = workingDir.isEmpty() ? info.absolutePath() : workingDir;

    if (!wait) {
        qint64 pid = 0;
        result.started = QProcess::startDetached(info.absoluteFilePath(), arguments, folder, &pid);
        if (!result.started)
            result.error = QStringLiteral("无法启动程序 %1。").arg(program);
        return result;
    }

    QProcess process;
    // The child shares our output instead of pipes nobody reads, which would stall it when full.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setWorkingDirectory(folder);
#if defined(Q_OS_UNIX)
    // Its own process group, so that stopping it after a time-out also stops what it started.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    process.start(info.absoluteFilePath(), arguments);
    if (!process.waitForStarted(-1)) {
        result.error = QStringLiteral("无法启动程序 %1：%2").arg(program, SystemErrors::translate(process.errorString()));
        return result;
    }
    result.started = true;
    if (!process.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs)) {
        // Still running after the time allowed: it is stopped, as the caller has given up on it.
        result.timedOut = true;
        result.error = QStringLiteral("程序 %1 在限定时间内没有结束。").arg(program);
#if defined(Q_OS_UNIX)
        const pid_t group = static_cast<pid_t>(process.processId());
        if (group > 0)
            ::kill(-group, SIGTERM);
        if (!process.waitForFinished(2000) && group > 0)
            ::kill(-group, SIGKILL);
        process.waitForFinished(2000);
        if (group > 0)
            ::kill(-group, SIGKILL); // children that outlived their parent
#else
        process.terminate();
        if (!process.waitForFinished(2000)) {
            process.kill();
            process.waitForFinished(2000);
        }
#endif
        return result;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    else
        result.error = QStringLiteral("程序 %1 异常终止。").arg(program);
    return result;
}

} // namespace Platform
