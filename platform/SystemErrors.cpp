/*
 * Turns system error codes and texts into Chinese reasons. knownText holds the Chinese text per
 * code and gives an empty string for any other; systemTexts builds from it, once, a reverse table
 * from the system's own wording of each known code back to the code. translate looks a library's
 * message up in that table, whole or after its last ": ", and text then supplies the Chinese
 * words.
 */
#include "SystemErrors.h"

#include <QFileDevice>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <iterator>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

#if defined(Q_OS_WIN)
// The Windows codes of the same failures.
constexpr int kNoEntry[] = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND};
constexpr int kDenied[] = {ERROR_ACCESS_DENIED};
constexpr int kFull[] = {ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL};
constexpr int kReadOnly[] = {ERROR_WRITE_PROTECT};
constexpr int kTooLong[] = {ERROR_FILENAME_EXCED_RANGE, ERROR_BUFFER_OVERFLOW};
constexpr int kExists[] = {ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS};
constexpr int kBusy[] = {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION};
constexpr int kBadName[] = {ERROR_INVALID_NAME};
#endif

// An empty result means "no text of its own"; both text and the table below rely on that.
QString knownText(int code)
{
#if defined(Q_OS_WIN)
    // Tells whether `code` is one of a group's codes, so one branch can cover several codes with
    // the same meaning.
    const auto in = [code](const auto &codes) {
        return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
    };
    if (in(kNoEntry)) return QStringLiteral("文件或文件夹不存在");
    if (in(kDenied)) return QStringLiteral("没有访问权限");
    if (in(kFull)) return QStringLiteral("磁盘空间不足");
    if (in(kReadOnly)) return QStringLiteral("磁盘是只读的，不能写入");
    if (in(kTooLong)) return QStringLiteral("文件名或路径太长");
    if (in(kExists)) return QStringLiteral("文件已存在");
    if (in(kBusy)) return QStringLiteral("文件正被其他程序使用");
    if (in(kBadName)) return QStringLiteral("文件名无效");
    return {};
#else
    switch (code) {
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case EACCES: return QStringLiteral("没有访问权限");
    case EPERM: return QStringLiteral("不允许此操作");
    case EROFS: return QStringLiteral("磁盘是只读的，不能写入");
    case ENOSPC: return QStringLiteral("磁盘空间不足");
#if defined(EDQUOT)
    case EDQUOT: return QStringLiteral("磁盘配额已用完");
#endif
    case ENAMETOOLONG: return QStringLiteral("文件名太长");
    case EEXIST: return QStringLiteral("文件已存在");
    case EISDIR: return QStringLiteral("这是一个文件夹");
    case ENOTDIR: return QStringLiteral("路径中有一部分不是文件夹");
    case ENOTEMPTY: return QStringLiteral("文件夹不是空的");
    case EIO: return QStringLiteral("磁盘读写出错");
    // Both limits, per process and system-wide, read the same to a user.
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件太多");
    // A busy device and a running program's file being written read the same to a user.
    case EBUSY:
    case ETXTBSY: return QStringLiteral("文件正被使用");
    case EFBIG: return QStringLiteral("文件太大");
    case ELOOP: return QStringLiteral("符号链接的层次太多");
    case EXDEV: return QStringLiteral("不能在不同的磁盘之间移动");
    case ENOMEM: return QStringLiteral("内存不足");
    case EINVAL: return QStringLiteral("参数无效");
    case EILSEQ: return QStringLiteral("名称中有无效的字符");
    case EBADF: return QStringLiteral("文件未打开");
    case EAGAIN: return QStringLiteral("资源暂时不可用，请稍后再试");
    case EINTR: return QStringLiteral("操作被中断");
    case ENXIO:
    case ENODEV: return QStringLiteral("设备不存在");
    case ESTALE: return QStringLiteral("网络上的文件已失效");
    case ETIMEDOUT: return QStringLiteral("操作超时");
    case EOPNOTSUPP: return QStringLiteral("不支持此操作");
    default: return {};
    }
#endif
}

// The system's texts of the codes that have a Chinese one, as Qt gives them.
const QHash<QString, int> &systemTexts()
{
    // Built on first use; a function-local static is initialised once even when several threads
    // call at the same time.
    static const QHash<QString, int> texts = [] {
        QHash<QString, int> map;
#if defined(Q_OS_WIN)
        // Only Windows codes from 1 to 1299 are scanned, so a known code at or above 1300 would
        // get no entry here.
        for (int code = 1; code < 1300; ++code) {
            if (!knownText(code).isEmpty())
                map.insert(qt_error_string(code), code);
        }
#else
        // Only errno values from 1 to 255 are scanned.
        for (int code = 1; code < 256; ++code) {
            if (!knownText(code).isEmpty())
                map.insert(qt_error_string(code), code);
        }
#endif
        return map;
    }();
    return texts;
}

} // namespace

namespace SystemErrors {

QString text(int code)
{
    const QString known = knownText(code);
    // A code with no text of its own gives its number, e.g. 9999 reads "系统错误（代码 9999）".
    return known.isEmpty() ? QStringLiteral("系统错误（代码 %1）").arg(code) : known;
}

QString translate(const QString &systemText)
{
    auto it = systemTexts().constFind(systemText);
    // "execve: No such file or directory": the system's words after the call that failed.
    const qsizetype colon = systemText.lastIndexOf(QLatin1String(": "));
    // The whole text is tried first; only when it is unknown is the part after the last ": "
    // tried, so "execve: No such file or directory" is looked up as "No such file or directory".
    if (it == systemTexts().cend() && colon >= 0)
        it = systemTexts().constFind(systemText.mid(colon + 2));
    // Text that matches nothing is returned as it stands, in the system's language.
    return it == systemTexts().cend() ? systemText : text(it.value());
}

QString of(const QFileDevice &device)
{
    return translate(device.errorString());
}

} // namespace SystemErrors
