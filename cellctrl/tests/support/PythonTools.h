#pragma once
// Python with openpyxl, for tests that make or read Excel files as another program would. The
// system's python carries the packaged openpyxl; a python earlier on PATH may not.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace sample {

// Empty when no python with openpyxl is found (the caller skips).
inline QString pythonWithOpenpyxl()
{
    for (const QString &candidate : {QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")}),
                                     QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        if (!candidate.isEmpty()
            && QProcess::execute(candidate, {QStringLiteral("-c"), QStringLiteral("import openpyxl")}) == 0)
            return candidate;
    }
    return {};
}

// Runs `script` with `args`; its standard output, trimmed. Fails (empty, *error set) on a
// non-zero exit.
inline QString runPython(const QString &python, const QString &script, const QStringList &args, QString *error = nullptr)
{
    QProcess p;
    p.start(python, QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace sample
