#include "AtomicFile.h"
#include "FileBytes.h"
#include "GbkText.h"
#include "IniFile.h"
#include "SmallDisk.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <algorithm>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using testfiles::readAll;

bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Switches the test seams off again however a test ends.
struct SeamGuard
{
    ~SeamGuard()
    {
        AtomicFile::testing::failWritesAfter(-1);
        AtomicFile::testing::failSync(false);
    }
};

// Runs `body` as an ordinary user when the tests run as root, since root may write into any
// folder; gives what `body` returns, or "<child failed>".
QString runUnprivileged(const std::function<QString()> &body)
{
    if (::geteuid() != 0)
        return body();
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("<child failed>");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int status = 1;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            const QByteArray text = body().toUtf8();
            status = ::write(fds[1], text.constData(), size_t(text.size())) == text.size() ? 0 : 1;
        }
        ::_exit(status);
    }
    ::close(fds[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QString::fromUtf8(text) : QStringLiteral("<child failed>");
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

// The disk fills up at every possible byte of the new content, under producers that write in
// small pieces, in pieces larger than the write buffer and all at once: the save fails, says the
// disk is full, keeps the old file byte for byte and leaves no temporary file behind.
namespace {
// Hands `content` over as pieces of `size` bytes (and some empty ones) in one call.
bool writeAsPieces(QIODevice &device, const QByteArray &content, qsizetype size)
{
    std::vector<std::string_view> pieces;
    for (qsizetype at = 0; at < content.size(); at += size) {
        pieces.emplace_back(content.constData() + at, size_t(std::min(size, content.size() - at)));
        if (at % (7 * size) == 0)
            pieces.emplace_back();
    }
    return AtomicFile::writePieces(device, pieces.data(), pieces.size());
}
} // namespace

// Pieces handed together land in order between what was written before and after them, also
// when there are more than one gathering call takes.
TEST(AtomicFile, PiecesHandedTogetherLandInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("工程.vdpk");
    QByteArray content(3000 * 7 + 5, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char('a' + i % 26);
    struct Case { const char *what; qsizetype piece; };
    for (const Case &c : {Case{"one piece", content.size()}, Case{"3001 pieces", 7}, Case{"pieces of 1000", 1000}}) {
        SCOPED_TRACE(c.what);
        QString error;
        ASSERT_TRUE(AtomicFile::write(path, [&](QIODevice &d) {
            return d.write("head:", 5) == 5 && writeAsPieces(d, content, c.piece) && d.write(":tail", 5) == 5;
        }, &error)) << qPrintable(error);
        EXPECT_EQ(readAll(path), "head:" + content + ":tail");
    }
}

TEST(AtomicFile, WriteFailingAtAnyByteKeepsOldFile)
{
    SeamGuard guard;
    QTemporaryDir dir;
    const QString path = dir.filePath("工程.vdpk");
    const QByteArray old = "the project as it was";
    ASSERT_TRUE(writeRaw(path, old));

    QByteArray small(1500, Qt::Uninitialized);
    for (int i = 0; i < small.size(); ++i)
        small[i] = char('a' + i % 26);
    QByteArray large(150 * 1024, 'L');   // more than two write buffers
    large[0] = 'S';

    struct Producer { const char *what; QByteArray content; std::function<bool(QIODevice &, const QByteArray &)> write; };
    const Producer producers[] = {
        {"one write", small, [](QIODevice &d, const QByteArray &c) { return d.write(c) == c.size(); }},
        {"pieces of 1 to 7 bytes", small,
         [](QIODevice &d, const QByteArray &c) {
             for (qsizetype at = 0, n = 1; at < c.size(); at += n, n = n % 7 + 1)
                 if (d.write(c.mid(at, n)) != c.mid(at, n).size())
                     return false;
             return true;
         }},
        // A producer that never looks at what write() says must not end in a saved file either.
        {"results ignored", small,
         [](QIODevice &d, const QByteArray &c) {
             for (qsizetype at = 0; at < c.size(); at += 100)
                 d.write(c.mid(at, 100));
             return true;
         }},
        {"pieces larger than the buffer", large,
         [](QIODevice &d, const QByteArray &c) {
             for (qsizetype at = 0; at < c.size(); at += 70000)
                 if (d.write(c.mid(at, 70000)) != c.mid(at, 70000).size())
                     return false;
             return true;
         }},
        {"pieces handed together", small, [](QIODevice &d, const QByteArray &c) { return writeAsPieces(d, c, 37); }},
    };
    for (const Producer &p : producers) {
        SCOPED_TRACE(p.what);
        const qint64 size = p.content.size();
        // Every byte for the small content; for the large one every byte near the buffer's
        // edges and a stride through the rest.
        QList<qint64> positions;
        for (qint64 at = 0; at < size; ++at)
            if (size < 4096 || at % 997 == 0 || qAbs(at % (64 * 1024) - 32 * 1024) > 32 * 1024 - 3)
                positions.append(at);
        for (qint64 at : positions) {
            AtomicFile::testing::failWritesAfter(at);
            QString error;
            const bool saved = AtomicFile::write(path, [&](QIODevice &d) { return p.write(d, p.content); }, &error);
            AtomicFile::testing::failWritesAfter(-1);
            ASSERT_FALSE(saved) << "disk full after " << at << " bytes";
            ASSERT_TRUE(error.contains(QStringLiteral("磁盘空间不足"))) << qPrintable(error);
            ASSERT_EQ(readAll(path), old) << "after " << at << " bytes";
            ASSERT_EQ(filesIn(dir.path()), QStringList{"工程.vdpk"}) << "after " << at << " bytes";
        }
        // Room for exactly the content: saved.
        AtomicFile::testing::failWritesAfter(size);
        EXPECT_TRUE(AtomicFile::write(path, [&](QIODevice &d) { return p.write(d, p.content); }));
        AtomicFile::testing::failWritesAfter(-1);
        EXPECT_EQ(readAll(path), p.content);
        ASSERT_TRUE(writeRaw(path, old));
    }

    // The copy and the INI writer go the same way.
    const QString source = dir.filePath("source.dat");
    ASSERT_TRUE(writeRaw(source, small));
    for (qint64 at : {qint64(0), qint64(1), qint64(small.size() - 1)}) {
        AtomicFile::testing::failWritesAfter(at);
        QString error;
        EXPECT_FALSE(AtomicFile::copy(source, path, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("磁盘空间不足"))) << qPrintable(error);
        AtomicFile::testing::failWritesAfter(-1);
        EXPECT_EQ(readAll(path), old);
    }
    const QString ini = dir.filePath("系统设置.ini");
    ASSERT_TRUE(writeRaw(ini, "[A]\r\nk=old\r\n"));
    IniFile settings(ini);
    AtomicFile::testing::failWritesAfter(5);
    EXPECT_FALSE(settings.writeString("A", "k", "new"));
    AtomicFile::testing::failWritesAfter(-1);
    EXPECT_TRUE(settings.errorString().contains(QStringLiteral("磁盘空间不足"))) << qPrintable(settings.errorString());
    EXPECT_EQ(readAll(ini), QByteArray("[A]\r\nk=old\r\n"));
}

// A disk that reports its write error only when the data is synced: the old file stays.
TEST(AtomicFile, FailedSyncKeepsOldFile)
{
    SeamGuard guard;
    QTemporaryDir dir;
    const QString path = dir.filePath("a.dat");
    ASSERT_TRUE(writeRaw(path, "old"));
    AtomicFile::testing::failSync(true);
    QString error;
    EXPECT_FALSE(AtomicFile::write(path, QByteArray(100, 'n'), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(filesIn(dir.path()), QStringList{"a.dat"});
}

// A really full file system: 8 KB free for a 14 KB file. Every atomic write path refuses, says
// the disk is full, and leaves the old file whole; with room again the save goes through.
TEST(AtomicFile, FullDiskKeepsOldFileOnEveryPath)
{
    SmallDisk disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    QByteArray old(14 * 1024, 'o');
    QByteArray fresh(14 * 1024, 'n');
    const QString project = disk.filePath("工程.vdpk");
    const QString ini = disk.filePath("Update.ini");
    const QByteArray iniOld = "[Config]\r\nProductVer=1.0.0.0\r\n" + QByteArray(14 * 1024, ';') + "\r\n";
    ASSERT_TRUE(writeRaw(project, old));
    ASSERT_TRUE(writeRaw(ini, iniOld));
    QTemporaryDir outside;
    const QString source = outside.filePath("source.vdpk");
    ASSERT_TRUE(writeRaw(source, fresh));
    ASSERT_TRUE(disk.fillLeaving(8 * 1024));

    struct Path { const char *what; std::function<bool(QString *)> save; };
    const Path paths[] = {
        {"write", [&](QString *e) { return AtomicFile::write(project, fresh, e); }},
        {"streamed write", [&](QString *e) {
             return AtomicFile::write(project, [&](QIODevice &d) {
                 for (qsizetype at = 0; at < fresh.size(); at += 1000)
                     if (d.write(fresh.mid(at, 1000)) < 0)
                         return false;
                 return true;
             }, e);
         }},
        {"pieces handed together", [&](QString *e) {
             return AtomicFile::write(project, [&](QIODevice &d) { return writeAsPieces(d, fresh, 1000); }, e);
         }},
        {"copy", [&](QString *e) { return AtomicFile::copy(source, project, e); }},
        {"text file", [&](QString *e) { return Gbk::writeFile(project, QString::fromLatin1(fresh), e); }},
    };
    for (const Path &p : paths) {
        SCOPED_TRACE(p.what);
        QString error;
        EXPECT_FALSE(p.save(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("磁盘空间不足"))) << qPrintable(error);
        EXPECT_EQ(readAll(project), old);
        EXPECT_EQ(filesIn(disk.path()), (QStringList{"Update.ini", "filler", "工程.vdpk"}));
    }
    IniFile settings(ini);
    EXPECT_FALSE(settings.writeString("Config", "ProductVer", "2.0.0.0"));
    EXPECT_TRUE(settings.errorString().contains(QStringLiteral("磁盘空间不足"))) << qPrintable(settings.errorString());
    EXPECT_EQ(readAll(ini), iniOld);

    disk.empty();
    QString error;
    EXPECT_TRUE(AtomicFile::write(project, fresh, &error)) << qPrintable(error);
    EXPECT_EQ(readAll(project), fresh);
}

// A writable file in a folder that cannot be written: the message names the folder, not the
// file, since only the folder keeps the save from happening.
TEST(AtomicFile, ReadOnlyFolderIsNamed)
{
    QTemporaryDir dir;
    const QString sub = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString file = sub + "/a.ini";
    ASSERT_TRUE(writeRaw(file, "keep"));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::Permissions(0x6666)));   // everyone may write the file
    ASSERT_TRUE(QFile::setPermissions(sub, QFile::Permissions(0x5555)));    // nobody may add to the folder
    QFile::setPermissions(dir.path(), QFile::Permissions(0x7755));
    const QString error = runUnprivileged([&] {
        QString text;
        return AtomicFile::write(file, "lost?", &text) ? QStringLiteral("<saved>") : text;
    });
    QFile::setPermissions(sub, QFile::Permissions(0x7755));
    EXPECT_EQ(error, QStringLiteral("无法保存文件 %1：文件夹 %2 不能写入。").arg(file, sub));
    EXPECT_EQ(readAll(file), QByteArray("keep"));
}
