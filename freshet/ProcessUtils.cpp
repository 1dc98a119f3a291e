/*
 * Inspects processes through Linux /proc. It lists the current user's processes and reads each
 * one's exe link, memory maps and open descriptors, comparing files by device and inode where a
 * name could mislead. The Unix-only parts compile away elsewhere, leaving the checks false and the
 * lists empty. TProcessEnder builds on ProcessesRunning and IsAlive: Start takes a snapshot of
 * matching pids, and timer ticks drop ended ones and step through Patience, Asking and Forcing as
 * each deadline passes, emitting Done once the list is empty.
 */
#include "ProcessUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ProcessUtils {

namespace {

// A replaced or deleted program still shows its old path with this mark in /proc.
QString stripDeleted(QString path)
{
    const QString mark = QStringLiteral(" (deleted)");
    if (path.endsWith(mark))
        path.chop(mark.size());
    return path;
}

QString canonicalOrClean(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that no longer exists has no canonical form, so the cleaned absolute path is used
    // instead.
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

} // namespace

bool IsAlive(qint64 pid)
{
#ifdef Q_OS_UNIX
    // Signal 0 only checks. It also fails for a process of another user, which then counts as not
    // alive.
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    // A child that has ended but was not reaped yet counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The command name in parentheses may itself contain ")" or spaces, so the state letter is
        // found two places after the last ")": in "12 (a) b) Z", that letter is Z.
        const int close = text.lastIndexOf(')');
        if (close > 0 && close + 2 < text.size() && text.at(close + 2) == 'Z')
            return false;
    }
    return true;
#else
    Q_UNUSED(pid);
    return false;
#endif
}


QList<qint64> OwnProcessIds()
{
    QList<qint64> pids;
#ifdef Q_OS_UNIX
    const qint64 self = QCoreApplication::applicationPid();
    const uid_t uid = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // The updater's own pid is skipped, so it is never reported or signalled.
        if (!ok || pid == self)
            continue;
        struct stat st;
        // The owner of /proc/<pid> is the process's user. A process that ended after the listing
        // simply fails the stat.
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &st) == 0 && st.st_uid == uid)
            pids << pid;
    }
#endif
    return pids;
}

QString GetProcessExePath(qint64 pid)
{
    const QString link = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    return link.isEmpty() ? QString() : stripDeleted(link);
}

bool IsFileInUse(const QString &path)
{
    const QString target = canonicalOrClean(path);
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(target);
    struct stat wanted;
    if (::stat(name.constData(), &wanted) != 0)
        return false;
    // Opened without truncation, so a successful probe changes nothing. Linux refuses to open a
    // running program for writing with ETXTBSY; other errors fall through to the scan.
    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    else if (errno == ETXTBSY)
        return true;
    // The same file, not merely the same name: a replaced program keeps running its old file.
    for (const qint64 pid : OwnProcessIds()) {
        struct stat exe;
        // stat follows the exe link, so this compares the running file itself, even after its path
        // was replaced.
        if (::stat(QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid)).constData(), &exe) == 0
            && exe.st_dev == wanted.st_dev && exe.st_ino == wanted.st_ino)
            return true;
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        if (!maps.open(QIODevice::ReadOnly))
            continue;
        // address perms offset device inode path
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // The inode is the fifth field. The path is taken from the first "/" so that names
            // with spaces stay whole, and both must match.
            if (fields.size() >= 6 && fields.at(4).toULongLong() == quint64(wanted.st_ino)
                && line.mid(line.indexOf('/')) == name)
                return true;
        }
    }
#endif
    return false;
}

bool IsOpenForWriting(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat wanted;
    if (::stat(QFile::encodeName(path).constData(), &wanted) != 0)
        return false;
    QList<qint64> pids = OwnProcessIds();
    // Unlike IsFileInUse, this includes the updater, since its own open handles matter here.
    pids << QCoreApplication::applicationPid();
    for (const qint64 pid : pids) {
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        // System is needed because descriptor entries are links that may not resolve to a file,
        // such as sockets.
        const QStringList fds = QDir(fdDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        for (const QString &fd : fds) {
            struct stat st;
            if (::stat(QFile::encodeName(fdDir + QLatin1Char('/') + fd).constData(), &st) != 0
                || st.st_dev != wanted.st_dev || st.st_ino != wanted.st_ino)
                continue;
            QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
            if (!info.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : info.readAll().split('\n')) {
                if (!line.startsWith("flags:"))
                    continue;
                bool ok = false;
                // The flags are octal. With O_WRONLY or O_RDWR in the access bits the file counts
                // as written: "0100001" & 3 is 1.
                const uint flags = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok && (flags & O_ACCMODE) != O_RDONLY)
                    return true;
            }
        }
    }
#else
    Q_UNUSED(path);
#endif
    return false;
}

QList<qint64> ProcessesRunning(const QStringList &paths)
{
    QSet<QString> targets;
    for (const QString &p : paths) {
        if (!p.isEmpty())
            targets.insert(canonicalOrClean(p));
    }
    QList<qint64> pids;
    // Nothing to match, so /proc is not scanned.
    if (targets.isEmpty())
        return pids;
    for (const qint64 pid : OwnProcessIds()) {
        const QString exe = GetProcessExePath(pid);
        if (!exe.isEmpty() && targets.contains(exe))
            pids << pid;
    }
    return pids;
}

} // namespace ProcessUtils

namespace {
constexpr int kPollMs = 20;
constexpr int kForcedWaitMs = 1000;
}

void TProcessEnder::Start(const QStringList &paths, int patienceMs, int graceMs)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &TProcessEnder::tick);
    }
    // Only processes running now are tracked; ones started later are not. Calling Start again
    // resets every counter and the phase.
    m_left = ProcessUtils::ProcessesRunning(paths);
    m_found = int(m_left.size());
    m_asked = 0;
    m_grace = graceMs;
    m_phase = Patience;
    // A negative patience counts as zero, and with zero the first tick already sends SIGTERM.
    m_phaseEnd = QDateTime::currentMSecsSinceEpoch() + qMax(0, patienceMs);
    // An interval of 0 makes the first tick run from the event loop, so Done never comes from
    // inside Start, even when nothing was found.
    m_timer->start(0);
}

void TProcessEnder::tick()
{
    m_left.removeIf([](qint64 pid) { return !ProcessUtils::IsAlive(pid); });
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With patience 0 and grace 3000, the first tick sends SIGTERM. About 3 s later the processes
    // still left get SIGKILL, and 1 s after that the list is cleared and Done follows.
    if (!m_left.isEmpty() && now >= m_phaseEnd) {
        if (m_phase == Patience) {
#ifdef Q_OS_UNIX
            for (const qint64 pid : std::as_const(m_left)) {
                // Only signals that were delivered are counted.
                if (::kill(pid_t(pid), SIGTERM) == 0)
                    ++m_asked;
            }
#endif
            m_phase = Asking;
            m_phaseEnd = now + m_grace;
        } else if (m_phase == Asking) {
#ifdef Q_OS_UNIX
            for (const qint64 pid : std::as_const(m_left))
                ::kill(pid_t(pid), SIGKILL);
#endif
            m_phase = Forcing;
            m_phaseEnd = now + kForcedWaitMs;
        } else {
            m_left.clear(); // gone for all we can do
        }
    }
    if (m_left.isEmpty()) {
        m_timer->stop();
        m_phase = Idle;
        Q_EMIT Done();
        return;
    }
    // After the immediate first tick, polling switches to every 20 ms and stays there.
    if (m_timer->interval() != kPollMs)
        m_timer->start(kPollMs);
}
