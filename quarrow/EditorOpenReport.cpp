/*
 * Builds the texts shown after a project is opened and watches its background backup. At most one
 * opening message is chosen, by checking in turn whether the project loaded, whether the library
 * was found and whether the library read cleanly. The backup is polled every 100 ms, and one
 * warning is shown if it failed.
 */
#include "EditorOpenReport.h"

#include "MessageService.h"

#include <QDir>
#include <QTimer>
#include <QWidget>

QString LibraryMissingText(const QString &file)
{
    return QStringLiteral("提示：“%1”系统模板文件不存在，建议更新软件后，重新打开工程文件。")
        .arg(QDir::toNativeSeparators(file));
}

QString LibraryUnreadableText(const QString &file)
{
    return QStringLiteral("提示：“%1”系统模板文件无法读取，它已损坏或不是模板库文件。建议更新软件后，重新打开工程文件。")
        .arg(QDir::toNativeSeparators(file));
}

QStringList OpeningMessages(const EditorModel::OpenResult &opened)
{
    // The first failing check wins, so an unreadable project hides any library fault.
    if (!opened.ProjectLoaded)
        return {QStringLiteral("工程文件已损坏或无法读取，未能打开。\r\n\r\n%1").arg(opened.ProjectError)};
    if (!opened.LibraryFound)
        return {LibraryMissingText(opened.LibraryFile)};
    if (!opened.LibraryError.isEmpty())
        return {LibraryUnreadableText(opened.LibraryFile)};
    return {};
}

void ReportBackupWhenWritten(QWidget *window, EditorModel *model)
{
    // Polled, not awaited: the copy of a large project must not hold the window.
    auto *poll = new QTimer(window);
    // The timer is the window's child, so both the timer and this watch end with the window.
    QObject::connect(poll, &QTimer::timeout, window, [window, model, poll] {
        if (!model->BackupFinished())
            return;
        poll->stop();
        // Deferred deletion lets this lambda finish safely, since it is running inside the timer's
        // own signal.
        poll->deleteLater();
        const QString failure = model->TakeBackupFailure();
        if (!failure.isEmpty())
            Messages::warning(window, failure);
    });
    poll->start(100);
}
