/*
 * Mounts a tmpfs of the requested size over a temporary folder, but only on Linux and as root;
 * otherwise it records why in m_reason. fillLeaving writes 4096-byte pages into "filler" until the
 * disk is full, then shrinks that file to free room, and empty deletes it.
 */
#include "SmallDisk.h"

#include <QFile>

#if defined(__linux__)
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_reason = QStringLiteral("no temporary folder");
        return;
    }
    if (::geteuid() != 0) {
        m_reason = QStringLiteral("mounting a small tmpfs needs root; run the tests as root (as CI does)");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_reason = QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // A lazy detach unmounts even while a test still holds files open there, and it runs before
    // the QTemporaryDir member removes the folder.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &st) != 0)
        return -1;
    // f_bavail counts blocks of f_frsize bytes.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool SmallDisk::fillLeaving(qint64 bytes)
{
    if (!m_mounted)
        return false;
    const QByteArray name = QFile::encodeName(filePath(QStringLiteral("filler")));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray page(4096, 'f');
    qint64 size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, page.constData(), size_t(page.size()));
        if (n <= 0)
            break;
        size += n;
    }
    // errno still holds the last write's error, so a loop that stopped for any reason other than a
    // full disk yields false.
    const bool full = errno == ENOSPC;
    const qint64 pages = (bytes + 4095) / 4096;
    // bytes=5000 gives pages=2; a 61440-byte filler (15 pages) is cut to 53248 bytes, freeing
    // 8192.
    const bool ok = full && size >= pages * 4096 && ::ftruncate(fd, (size / 4096 - pages) * 4096) == 0;
    ::close(fd);
    return ok;
}

void SmallDisk::empty()
{
    QFile::remove(filePath(QStringLiteral("filler")));
}
#else
// Only Linux mounts a tmpfs; elsewhere the tests that need a full disk are skipped.
SmallDisk::SmallDisk(qint64)
{
    m_reason = QStringLiteral("a small tmpfs can only be mounted on Linux");
}
SmallDisk::~SmallDisk() = default;
qint64 SmallDisk::freeBytes() const { return -1; }
bool SmallDisk::fillLeaving(qint64) { return false; }
void SmallDisk::empty() {}
#endif
