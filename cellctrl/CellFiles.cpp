/*
 * Reads and writes workbook files, and replaces target files through AtomicFile. readWorkbookFile
 * checks the path, the size cap and that the whole file was read before it hands the bytes to
 * loadWorkbook. writeWorkbookFile serializes with saveWorkbook. produceFile reads back a temporary
 * file that a writer filled and sends its bytes down the same atomic write. Each function returns
 * false on failure and sets `error` only when it is non-null.
 */
#include "CellFiles.h"

#include "AtomicFile.h"
#include "WorkbookIO.h"
#include "SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace cellctrl {

bool readWorkbookFile(const QString &path, WorkbookData &out, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return fail(QStringLiteral("文件“%1”不存在。").arg(path));
    if (info.size() > MaxWorkbookFileSize)
        return fail(QStringLiteral("文件“%1”太大，不是表格文件。").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("文件“%1”不能读取：%2").arg(path, SystemErrors::of(file)));
    const QByteArray bytes = file.readAll();
    // A count that differs from the size taken before opening means a short read or a file that
    // changed meanwhile; both are reported as unreadable.
    if (bytes.size() != info.size())
        return fail(QStringLiteral("文件“%1”不能读取：%2").arg(path, SystemErrors::of(file)));
    QString why;
    if (!loadWorkbook(bytes, out, &why)) {
        // The magic prefix tells the two failures apart: without it the bytes are no workbook,
        // with it they are a damaged one and carry loadWorkbook's reason.
        if (!bytes.startsWith(QByteArray(WorkbookMagic, WorkbookMagicSize)))
            return fail(QStringLiteral("文件“%1”不是表格文件。").arg(path));
        return fail(QStringLiteral("表格文件“%1”已损坏，不能读入（%2）。").arg(path, why));
    }
    return true;
}

bool writeWorkbookFile(const QString &path, const WorkbookData &data, QString *error)
{
    return AtomicFile::write(path, saveWorkbook(data), error);
}

bool produceFile(const QString &path, const std::function<bool(const QString &)> &produce, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The writer fills a private temporary file; its bytes then replace the target in one step.
    QTemporaryFile temp(QDir::temp().filePath(QStringLiteral("cellfile-XXXXXX")));
    if (!temp.open())
        return fail(QStringLiteral("临时文件不能建立：%1").arg(SystemErrors::of(temp)));
    // Only the name is needed by `produce`; the QTemporaryFile object still removes the file when
    // it leaves scope.
    temp.close();
    if (!produce(temp.fileName()))
        return fail(QStringLiteral("文件“%1”没有写成。").arg(path));
    QFile made(temp.fileName());
    if (!made.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("文件“%1”没有写成：%2").arg(path, SystemErrors::of(made)));
    const QByteArray bytes = made.readAll();
    // An empty result counts as a failed write, so this function never hands empty bytes on to
    // replace `path`.
    if (bytes.isEmpty())
        return fail(QStringLiteral("文件“%1”没有写成。").arg(path));
    return AtomicFile::write(path, bytes, error);
}

} // namespace cellctrl
