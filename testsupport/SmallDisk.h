#pragma once
// A really small file system for tests of what happens when the disk is full: a tmpfs of a few
// kilobytes mounted on a temporary folder. Mounting needs root (CI runs tests as root); anywhere
// else mounted() is false and skipReason() says why, for GTEST_SKIP.
#include <QString>
#include <QTemporaryDir>

class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes = 64 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString skipReason() const { return m_reason; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Fills the disk with the file "filler" until nothing is free, then gives back `bytes`
    // (whole pages). False when the disk could not be filled.
    bool fillLeaving(qint64 bytes);
    // Removes the filler again.
    void empty();
    qint64 freeBytes() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};
