/*
 * Saves a file by writing a temporary file beside its target and then renaming it over the target,
 * so the target holds either its old or its new content. `write` first resolves a symbolic link
 * and checks the folder and the target. It then creates a uniquely named temporary with an
 * exclusive create and copies the old permissions. Next it gives a `TempFileDevice` to the
 * producer, then flushes, syncs, compares the size on disk with the bytes counted, closes and
 * renames. `NativeFile` wraps the platform calls. Two atomic globals let tests force a full disk
 * or a failing sync on every write in the process.
 */
#include "AtomicFile.h"

#include "FileNames.h"
#include "SystemErrors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// The operating system's side: one temporary file, written, synced, closed and renamed, each step
// reporting the system's error code (errno, or GetLastError on Windows).

#if defined(Q_OS_WIN)
constexpr int kDiskFull = ERROR_DISK_FULL;
// These two codes are what the test seams report: `kDiskFull` when the write budget runs out or a
// write makes no progress, and `kIoError` when a sync is made to fail.
constexpr int kIoError = ERROR_WRITE_FAULT;

// Converts forward slashes to backslashes and gives the UTF-16 form that the wide Win32 calls
// take.
std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Owns one handle. The destructor closes it if it is still open, so an early return from `write`
// leaves no handle behind.
class NativeFile
{
public:
    ~NativeFile() { closeQuietly(); }

    bool createNew(const QString &path, int *code)
    {
        // CREATE_NEW fails when the name is already taken, and the retry loop in `write` relies on
        // that to try another name. Share mode 0 keeps anyone else from opening the file
        // meanwhile.
        m_handle = CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_handle != INVALID_HANDLE_VALUE)
            return true;
        *code = int(GetLastError());
        return false;
    }
    // Windows keeps permissions in inherited access lists; nothing to carry over.
    void keepModeOf(const QString &) {}
    qint64 writeSome(const char *data, qint64 length, int *code)
    {
        DWORD written = 0;
        // WriteFile takes a DWORD count, so each call asks for at most 2^30 bytes. A 3 GiB buffer
        // therefore goes out in at least three calls through the loop in `writeAll`.
        const DWORD ask = DWORD(qMin<qint64>(length, qint64(1) << 30));
        if (!WriteFile(m_handle, data, ask, &written, nullptr)) {
            *code = int(GetLastError());
            return -1;
        }
        return qint64(written);
    }
    bool sync(int *code)
    {
        if (FlushFileBuffers(m_handle))
            return true;
        *code = int(GetLastError());
        return false;
    }
    qint64 size(int *code)
    {
        LARGE_INTEGER size {};
        if (GetFileSizeEx(m_handle, &size))
            return qint64(size.QuadPart);
        *code = int(GetLastError());
        return -1;
    }
    bool close(int *code)
    {
        // The handle is cleared before CloseHandle, so `closeQuietly` in the destructor never
        // closes it a second time, whether or not this close succeeded.
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        if (CloseHandle(handle))
            return true;
        *code = int(GetLastError());
        return false;
    }
    void closeQuietly()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// These three tests sort system codes into the cases `write` treats differently: a taken name is
// retried, a full disk gets its own message, and a refused access is reported as an unwritable
// folder.
bool alreadyExists(int code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }
bool diskFull(int code) { return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL; }
bool accessDenied(int code) { return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT; }

bool replaceFile(const QString &from, const QString &to, int *code)
{
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite the target. MOVEFILE_WRITE_THROUGH makes
    // the call return only after the move is flushed, which is why `syncFolder` does nothing on
    // Windows.
    if (MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    *code = int(GetLastError());
    return false;
}

void syncFolder(const QString &) {}

#else
// On POSIX the same two codes come from errno values.
constexpr int kDiskFull = ENOSPC;
constexpr int kIoError = EIO;

class NativeFile
{
public:
    ~NativeFile() { closeQuietly(); }

    bool createNew(const QString &path, int *code)
    {
        // O_EXCL makes the call fail with EEXIST when the name exists. The 0666 mode is reduced by
        // the umask. O_CLOEXEC keeps the descriptor out of child processes.
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return true;
        *code = errno;
        return false;
    }
    // The rename puts a new file in place of the old one: it gets the old one's permissions.
    void keepModeOf(const QString &existing)
    {
        struct stat st {};
        // `& 07777` keeps the permission, setuid, setgid and sticky bits and drops the file-type
        // bits. If stat fails, the file keeps its creation mode, and a failing fchmod is ignored.
        if (::stat(QFile::encodeName(existing).constData(), &st) == 0)
            ::fchmod(m_fd, st.st_mode & 07777);
    }
    qint64 writeSome(const char *data, qint64 length, int *code)
    {
        for (;;) {
            // Only EINTR is retried. A short count is returned as it is, and the caller loops for
            // the rest.
            const ssize_t n = ::write(m_fd, data, size_t(qMin<qint64>(length, qint64(1) << 30)));
            if (n >= 0)
                return qint64(n);
            if (errno != EINTR) {
                *code = errno;
                return -1;
            }
        }
    }
    // Writes from several places at once; what was written, or -1 with the reason.
    qint64 writeGathered(const iovec *pieces, int count, int *code)
    {
        for (;;) {
            // The caller keeps `count` at 1024 or fewer entries per call.
            const ssize_t n = ::writev(m_fd, pieces, count);
            if (n >= 0)
                return qint64(n);
            if (errno != EINTR) {
                *code = errno;
                return -1;
            }
        }
    }
    bool sync(int *code)
    {
        if (::fsync(m_fd) == 0)
            return true;
        *code = errno;
        return false;
    }
    qint64 size(int *code)
    {
        struct stat st {};
        if (::fstat(m_fd, &st) == 0)
            return qint64(st.st_size);
        *code = errno;
        return -1;
    }
    bool close(int *code)
    {
        const int fd = m_fd;
        m_fd = -1;
        // Some file systems (NFS) report a failed write only here; EINTR leaves the state open.
        if (::close(fd) == 0 || errno == EINTR)
            return true;
        *code = errno;
        return false;
    }
    void closeQuietly()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

bool alreadyExists(int code) { return code == EEXIST; }
// A used-up quota (EDQUOT) is reported with the same disk-full wording.
bool diskFull(int code) { return code == ENOSPC || code == EDQUOT; }
bool accessDenied(int code) { return code == EACCES || code == EPERM || code == EROFS; }

bool replaceFile(const QString &from, const QString &to, int *code)
{
    // The temporary is created in the target's folder, so this rename stays within one file system
    // and replaces the target in one step.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *code = errno;
    return false;
}

// Makes the rename itself durable; a file system that cannot sync a folder is no failure.
void syncFolder(const QString &folder)
{
    // O_DIRECTORY makes the open fail on anything that is not a folder. A failing fsync is
    // ignored.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

// ---------------------------------------------------------------------------------------------
// Test seams.

std::atomic<qint64> g_writeBudget {-1};
std::atomic<bool> g_failSync {false};

// With a budget set, a write is cut to what is left, and the budget is then reduced by what was
// written. At zero the write fails as a full disk without reaching the system. Example: with a
// budget of 100, a write of 150 writes 100 and leaves 0, so the next call fails.
qint64 writeSome(NativeFile &file, const char *data, qint64 length, int *code)
{
    qint64 budget = g_writeBudget.load();
    if (budget >= 0) {
        if (budget == 0) {
            *code = kDiskFull;
            return -1;
        }
        length = qMin(length, budget);
    }
    const qint64 n = file.writeSome(data, length, code);
    if (budget >= 0 && n > 0)
        g_writeBudget.fetch_sub(n);
    return n;
}

// While `g_failSync` is set, the sync is never attempted and reports `kIoError`.
bool syncFile(NativeFile &file, int *code)
{
    if (g_failSync.load()) {
        *code = kIoError;
        return false;
    }
    return file.sync(code);
}

// ---------------------------------------------------------------------------------------------
// The device a producer writes to: buffers small writes, writes each piece in full (short writes
// are continued), and remembers the first failure, after which every write fails.

class TempFileDevice : public QIODevice
{
public:
    // Writes that fit in the remaining 64 KiB gather in `m_buffer`; larger ones go straight to the
    // file.
    static constexpr qint64 BufferSize = 64 * 1024;

    explicit TempFileDevice(NativeFile &file) : m_file(file) { m_buffer.reserve(BufferSize); }

    // `m_code` stays 0 until the first failure and then keeps that failure's system code; nothing
    // resets it.
    bool failed() const { return m_code != 0; }
    int errorCode() const { return m_code; }
    qint64 written() const { return m_written; }

    // The buffer is emptied even when its write fails. Once the device has failed, nothing more is
    // written.
    bool flushBuffer()
    {
        if (failed())
            return false;
        const bool ok = writeAll(m_buffer.constData(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }

protected:
    // The device is write-only, so any read reports an error.
    qint64 readData(char *, qint64) override { return -1; }
    // Example: with 60 KiB buffered, a 10 KiB write does not fit (70 > 64), so the buffer is
    // flushed and the 10 KiB is buffered anew. A 100 KiB write is written straight through after
    // the flush. The result is either the full length or -1, never a partial count.
    qint64 writeData(const char *data, qint64 length) override
    {
        if (failed())
            return -1;
        if (m_buffer.size() + length <= BufferSize) {
            m_buffer.append(data, length);
            return length;
        }
        if (!flushBuffer())
            return -1;
        if (length >= BufferSize)
            return writeAll(data, length) ? length : -1;
        m_buffer.append(data, length);
        return length;
    }

public:
    // The pieces in order, without copying them together first.
    bool writePieces(const std::string_view *pieces, size_t count)
    {
        // Flushing first keeps the pieces after any bytes written earlier through `write`.
        if (!flushBuffer())
            return false;
#ifndef Q_OS_WIN
        // The test seam that cuts writes short counts single writes.
        if (g_writeBudget.load() < 0)
            return writeGathered(pieces, count);
#endif
        for (size_t i = 0; i < count; ++i) {
            if (!writeAll(pieces[i].data(), qint64(pieces[i].size())))
                return false;
        }
        return true;
    }

private:
#ifndef Q_OS_WIN
    bool writeGathered(const std::string_view *pieces, size_t count)
    {
        // Empty pieces are dropped, so a call whose entries were all empty cannot return 0 and be
        // taken for a full disk.
        std::vector<iovec> list;
        list.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            if (!pieces[i].empty())
                list.push_back({const_cast<char *>(pieces[i].data()), pieces[i].size()});
        }
        size_t at = 0;
        while (at < list.size()) {
            int code = 0;
            // At most 1024 entries go to one call. With 3000 pieces, the first call covers entries
            // 0 to 1023, and later calls start from `at`.
            const int n = int(std::min<size_t>(list.size() - at, 1024));
            qint64 done = m_file.writeGathered(list.data() + at, n, &code);
            if (done <= 0) {
                // A write that makes no progress means there is no room left.
                m_code = done < 0 && code != 0 ? code : kDiskFull;
                return false;
            }
            m_written += done;
            // A short write goes on where it stopped.
            while (done > 0) {
                if (size_t(done) >= list[at].iov_len) {
                    done -= qint64(list[at].iov_len);
                    ++at;
                } else {
                    list[at].iov_base = static_cast<char *>(list[at].iov_base) + done;
                    list[at].iov_len -= size_t(done);
                    done = 0;
                }
            }
        }
        return true;
    }
#endif

    // Loops through the seam-aware `writeSome` until every byte is out. It adds each result to
    // `m_written`, which `write` later compares with the file's size.
    bool writeAll(const char *data, qint64 length)
    {
        while (length > 0) {
            int code = 0;
            const qint64 n = writeSome(m_file, data, length, &code);
            if (n <= 0) {
                // A write that makes no progress means there is no room left.
                m_code = n < 0 && code != 0 ? code : kDiskFull;
                return false;
            }
            data += n;
            length -= n;
            m_written += n;
        }
        return true;
    }

    // Borrowed: the NativeFile in `write` is declared before the device and so outlives it.
    NativeFile &m_file;
    QByteArray m_buffer;
    qint64 m_written = 0;
    int m_code = 0;
};

// ---------------------------------------------------------------------------------------------

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Paths in messages use the platform's separators.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// What the user reads when the system refused a step of the save of `path`.
QString failureText(const QString &path, int code)
{
    // A full disk gets its own plain wording instead of the system's text.
    if (diskFull(code))
        return QStringLiteral("无法保存文件 %1：磁盘空间不足。").arg(shown(path));
    return QStringLiteral("无法保存文件 %1：%2。").arg(shown(path), SystemErrors::text(code));
}

// The folder named is the resolved target's folder, which for a symbolic link can differ from the
// folder of the path given.
QString folderNotWritableText(const QString &path)
{
    return QStringLiteral("无法保存文件 %1：文件夹 %2 不能写入。")
        .arg(shown(path), shown(QFileInfo(path).absolutePath()));
}

// The file the save really replaces: a symbolic link is followed to its target.
QString resolvedTarget(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    // `canonicalFilePath` is empty when the link points nowhere existing. The link's own target is
    // then used, so the save creates that file.
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

QString randomSuffix()
{
    // `sizeof letters` counts the closing NUL, so subtracting 1 leaves the 62 characters; six
    // draws give 62^6 possible suffixes.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix.append(QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]));
    return suffix;
}

// The name of the file written aside: the target's with a random suffix, or, where that would
// be longer than a file name may be, a short one of its own (a name of the longest length is
// written as well as any).
QString temporaryName(const QString &targetName)
{
    // Example: "report.txt" becomes something like "report.txt.aB3x9Q". When that is too long, the
    // fallback is ".~", twelve random characters and ".tmp", 18 characters in all.
    const QString suffixed = targetName + QLatin1Char('.') + randomSuffix();
    if (FileNames::length(suffixed) <= FileNames::MaxLength)
        return suffixed;
    return QStringLiteral(".~") + randomSuffix() + randomSuffix() + QStringLiteral(".tmp");
}

#if defined(Q_OS_UNIX)
// True when both names reach one file: equal canonical paths, or (hard links) one device and inode.
bool sameFile(const QString &a, const QString &b)
{
    // A missing file has an empty canonical path, so two missing names never match here.
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && ca == cb)
        return true;
    struct stat sa {};
    struct stat sb {};
    // stat follows links; equal device and inode numbers catch hard links whose paths differ.
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return false;
}
#else
bool sameFile(const QString &a, const QString &b)
{
    // Canonical paths are compared without regard to case; hard links are not detected here.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
}
#endif

} // namespace

namespace AtomicFile {

bool write(const QString &path, const QByteArray &data, QString *error)
{
    // Succeeds only when the device accepted every byte; `TempFileDevice` reports either the full
    // length or -1.
    return write(path, [&data](QIODevice &device) { return device.write(data) == data.size(); }, error);
}

bool write(const QString &path, const std::function<bool(QIODevice &)> &produce, QString *error)
{
    if (path.isEmpty()) {
        setError(error, QStringLiteral("没有指定文件名。"));
        return false;
    }
    // The checks and the rename act on the resolved target, while messages name the path as the
    // caller gave it.
    const QString target = resolvedTarget(path);
    const QFileInfo targetInfo(target);
    if (targetInfo.isDir()) {
        setError(error, QStringLiteral("无法保存文件 %1：这是一个文件夹。").arg(shown(path)));
        return false;
    }
    const QString folder = targetInfo.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        setError(error, QStringLiteral("无法保存文件 %1：文件夹 %2 不存在。").arg(shown(path), shown(folder)));
        return false;
    }
    const bool exists = targetInfo.exists();
    // The rename would replace a read-only file as readily as any other: refused as the
    // file system refuses writing into it.
    if (exists && !targetInfo.isWritable()) {
        setError(error, QStringLiteral("无法保存文件 %1：文件是只读的。").arg(shown(path)));
        return false;
    }

    NativeFile file;
    QString temporary;
    int code = 0;
    // Only a taken name is retried, up to 101 names in all. Any other error stops at once, and a
    // refused access is reported as an unwritable folder.
    for (int attempt = 0;; ++attempt) {
        temporary = folder + QLatin1Char('/') + temporaryName(targetInfo.fileName());
        if (file.createNew(temporary, &code))
            break;
        if (!alreadyExists(code) || attempt == 100) {
            setError(error, accessDenied(code) ? folderNotWritableText(target) : failureText(path, code));
            return false;
        }
    }
    // Only an existing target's mode is copied; a new file keeps its creation mode.
    if (exists)
        file.keepModeOf(target);

    // The handle is closed before the removal because Windows refuses to delete a file held open
    // without delete sharing.
    auto fail = [&](const QString &text) {
        file.closeQuietly();
        QFile::remove(temporary);
        setError(error, text);
        return false;
    };

    TempFileDevice device(file);
    // Unbuffered leaves buffering to `TempFileDevice` alone, so every `write` call reaches
    // `writeData` directly.
    device.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // Both the producer's result and the final flush are taken before any check. A device failure
    // is then reported first, with the system's reason.
    const bool produced = produce(device);
    const bool flushed = device.flushBuffer();
    if (device.failed())
        return fail(failureText(path, device.errorCode()));
    if (!produced || !flushed)
        return fail(QStringLiteral("无法保存文件 %1：内容没有完整写出。").arg(shown(path)));
    // The data must be on disk before the size check and the rename, or the rename could put
    // unwritten content in place of the old file.
    if (!syncFile(file, &code))
        return fail(failureText(path, code));
    const qint64 onDisk = file.size(&code);
    if (onDisk < 0)
        return fail(failureText(path, code));
    // Example: if 5000 bytes were counted but the file reports 4096, the save is refused and the
    // old file stays.
    if (onDisk != device.written())
        return fail(QStringLiteral("无法保存文件 %1：写到磁盘上的内容不完整。").arg(shown(path)));
    // After a successful close, a later `fail` finds no handle to close and only removes the
    // temporary.
    if (!file.close(&code))
        return fail(failureText(path, code));
    if (!replaceFile(temporary, target, &code))
        return fail(accessDenied(code) ? folderNotWritableText(target) : failureText(path, code));
    // The folder is synced after the rename so that the new entry itself reaches the disk.
    syncFolder(folder);
    return true;
}

bool writePieces(QIODevice &device, const std::string_view *pieces, size_t count)
{
    // Only the device created by `write` takes the gathering path. Any other device gets the
    // pieces one by one, stopping at the first short write.
    if (auto *file = dynamic_cast<TempFileDevice *>(&device))
        return file->writePieces(pieces, count);
    for (size_t i = 0; i < count; ++i) {
        if (device.write(pieces[i].data(), qint64(pieces[i].size())) != qint64(pieces[i].size()))
            return false;
    }
    return true;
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
    // A target that does not exist yet skips the self-copy test.
    if (QFileInfo::exists(target) && sameFile(source, target)) {
        setError(error, QStringLiteral("不能将文件 %1 复制到它自身。").arg(source));
        return false;
    }
    // The source is opened before `write`, so an unreadable source fails before any temporary
    // exists.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("无法读取文件 %1：%2").arg(source, SystemErrors::of(in)));
        return false;
    }
    bool readFailed = false;
    const bool written = write(target, [&](QIODevice &out) {
        // Pieces keep large files (projects with many pictures) out of memory.
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            // `read` returns 0 at the end and -1 on error. `readFailed` separates a read error
            // from a write error.
            const qint64 n = in.read(buffer.data(), buffer.size());
            if (n < 0) {
                readFailed = true;
                return false;
            }
            if (n == 0)
                return true;
            if (out.write(buffer.constData(), n) != n)
                return false;
        }
    }, error);
    if (!written) {
        // A read error replaces whatever message `write` put in `error`, since the source is the
        // cause.
        if (readFailed)
            setError(error, QStringLiteral("无法读取文件 %1：%2").arg(source, SystemErrors::of(in)));
        return false;
    }
    // A copy keeps the source's modification time, as the Windows file copy does; the start page
    // shows that time as the project's date.
    QFile copied(target);
    // The time can be set only through an open file. If opening fails, the copy keeps the current
    // time and still counts as done.
    if (copied.open(QIODevice::ReadWrite))
        copied.setFileTime(sourceInfo.lastModified(), QFileDevice::FileModificationTime);
    return true;
}

namespace testing {

void failWritesAfter(qint64 bytes)
{
    // Any negative value switches the seam off as -1; 0 makes the very next write fail.
    g_writeBudget.store(bytes < 0 ? -1 : bytes);
}

void failSync(bool fail)
{
    // Stays in force until it is called again with false.
    g_failSync.store(fail);
}

} // namespace testing

} // namespace AtomicFile
