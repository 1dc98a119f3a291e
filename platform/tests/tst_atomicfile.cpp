#include "AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(AtomicFile, WriteReplacesContentAndLeavesNoTemporaryFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.dat");
    ASSERT_TRUE(writeRaw(path, "old content that is longer"));
    QString error;
    ASSERT_TRUE(AtomicFile::write(path, "new", &error)) << qPrintable(error);
    EXPECT_EQ(readAll(path), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.dat"});
}

// The rename swaps in a new inode: the file must still be the file it was (mode, link target).
TEST(AtomicFile, WriteKeepsPermissionsAndWritesThroughSymlinks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    ASSERT_TRUE(writeRaw(path, "x"));
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    ASSERT_TRUE(AtomicFile::write(path, "y"));
    EXPECT_EQ(QFile::permissions(path) & 0x7077, mode & 0x7077); // owner, group, other

    ASSERT_TRUE(QFile::link(path, dir.filePath("link.ini")));
    ASSERT_TRUE(AtomicFile::write(dir.filePath("link.ini"), "via link"));
    EXPECT_TRUE(QFileInfo(dir.filePath("link.ini")).isSymLink());
    EXPECT_EQ(readAll(path), QByteArray("via link"));
}

TEST(AtomicFile, FailedWriteKeepsOldFileAndCreatesNothing)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(AtomicFile::write(dir.filePath("missing/a.dat"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));

    // A folder that cannot be written: the existing file stays as it was.
    if (::geteuid() != 0) {
        const QString sub = dir.filePath("ro");
        ASSERT_TRUE(QDir().mkpath(sub));
        ASSERT_TRUE(writeRaw(sub + "/a.dat", "keep"));
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(AtomicFile::write(sub + "/a.dat", "lost?", &error));
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(readAll(sub + "/a.dat"), QByteArray("keep"));
    }
    EXPECT_FALSE(AtomicFile::write(dir.path(), "x", &error)); // a folder is not a file
}

TEST(AtomicFile, CopyWritesTargetAndKeepsModificationTime)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src.vdpk");
    const QString dst = dir.filePath("dst.vdpk");
    QByteArray big(3 * 1024 * 1024 + 17, 'x'); // more than one copy chunk
    big[0] = 'A';
    big[big.size() - 1] = 'Z';
    ASSERT_TRUE(writeRaw(src, big));
    ASSERT_TRUE(writeRaw(dst, "old"));
    const QDateTime stamp = QDateTime::currentDateTime().addDays(-3);
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    QString error;
    ASSERT_TRUE(AtomicFile::copy(src, dst, &error)) << qPrintable(error);
    EXPECT_EQ(readAll(dst), big);
    EXPECT_LE(qAbs(QFileInfo(dst).lastModified().secsTo(stamp)), 1);

    EXPECT_FALSE(AtomicFile::copy(dir.filePath("none"), dst, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(dst), big);
}

// Copying a file onto itself would read back a truncated file on some paths; every spelling of
// "the same file" is refused and the file stays whole.
TEST(AtomicFile, CopyRefusesSameFileUnderAnyName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
    const QString file = dir.filePath("a.dat");
    ASSERT_TRUE(writeRaw(file, "precious"));
    ASSERT_TRUE(QFile::link(file, dir.filePath("link.dat")));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                     QFile::encodeName(dir.filePath("hard.dat")).constData()), 0);
    const QString names[] = {
        file,
        dir.filePath("sub/../a.dat"),
        dir.filePath("link.dat"),
        dir.filePath("hard.dat"),
    };
    for (const QString &target : names) {
        QString error;
        EXPECT_FALSE(AtomicFile::copy(file, target, &error)) << qPrintable(target);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(AtomicFile::copy(target, file, &error)) << qPrintable(target);
    }
    EXPECT_EQ(readAll(file), QByteArray("precious"));
    EXPECT_EQ(readAll(dir.filePath("hard.dat")), QByteArray("precious"));
}
