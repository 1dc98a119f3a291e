#include "AtomicFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// True when both names reach one file: equal canonical paths, or (hard links) one device and inode.
bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && ca == cb)
        return true;
#if defined(Q_OS_UNIX)
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
    return false;
}

bool commit(QSaveFile &out, const QString &path, QString *error)
{
    if (!out.commit()) {
        setError(error, QStringLiteral("无法保存文件 %1：%2").arg(path, out.errorString()));
        return false;
    }
    return true;
}

} // namespace

namespace AtomicFile {

bool write(const QString &path, const QByteArray &data, QString *error)
{
    return write(path, [&data](QIODevice &device) { return device.write(data) == data.size(); }, error);
}

bool write(const QString &path, const std::function<bool(QIODevice &)> &produce, QString *error)
{
    if (path.isEmpty()) {
        setError(error, QStringLiteral("没有指定文件名。"));
        return false;
    }
    if (QFileInfo(path).isDir()) {
        setError(error, QStringLiteral("无法保存文件 %1：这是一个文件夹。").arg(path));
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("无法写入文件 %1：%2").arg(path, out.errorString()));
        return false;
    }
    if (!produce(out)) {
        setError(error, QStringLiteral("无法写入文件 %1：%2").arg(path, out.errorString()));
        out.cancelWriting();
        return false;
    }
    return commit(out, path, error);
}

bool copy(const QString &source, const QString &target, QString *error)
{
    QFileInfo sourceInfo(source);
    if (!sourceInfo.exists() || sourceInfo.isDir()) {
        setError(error, QStringLiteral("源文件 %1 不存在。").arg(source));
        return false;
    }
    if (target.isEmpty()) {
        setError(error, QStringLiteral("没有指定目标文件名。"));
        return false;
    }
    if (QFileInfo::exists(target) && sameFile(source, target)) {
        setError(error, QStringLiteral("不能将文件 %1 复制到它自身。").arg(source));
        return false;
    }
    if (QFileInfo(target).isDir()) {
        setError(error, QStringLiteral("无法保存文件 %1：这是一个文件夹。").arg(target));
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("无法读取文件 %1：%2").arg(source, in.errorString()));
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("无法写入文件 %1：%2").arg(target, out.errorString()));
        return false;
    }
    // Chunks keep large files (projects with many pictures) out of memory.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            setError(error, QStringLiteral("无法读取文件 %1：%2").arg(source, in.errorString()));
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            setError(error, QStringLiteral("无法写入文件 %1：%2").arg(target, out.errorString()));
            out.cancelWriting();
            return false;
        }
    }
    if (!commit(out, target, error))
        return false;
    // A copy keeps the source's modification time, as the Windows file copy does; the start page
    // shows that time as the project's date.
    QFile copied(target);
    if (copied.open(QIODevice::ReadWrite))
        copied.setFileTime(sourceInfo.lastModified(), QFileDevice::FileModificationTime);
    return true;
}

} // namespace AtomicFile
