// One updater per user: a live holder keeps the lock, a released or dead one frees it.
#include "SingleInstance.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points XDG_RUNTIME_DIR at a fresh temporary folder for each test, so lock files land there and
// not in the user's real runtime folder; TearDown releases this process's lock and puts the old
// value back.
class SingleInstanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Owner-only access, the mode a runtime folder is expected to have.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        old = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        ReleaseSingleInstance();
        qputenv("XDG_RUNTIME_DIR", old);
    }
    QTemporaryDir runtime;
    QByteArray old;
    // The name has Chinese characters, so the lock path is not plain ASCII.
    const QString name = QStringLiteral("Virelle软件升级2");
};

} // namespace

TEST_F(SingleInstanceTest, ALiveHolderKeepsTheLock)
{
    // The lock must live under the runtime folder set in SetUp.
    EXPECT_TRUE(SingleInstanceLockPath(name).startsWith(runtime.path()));
    QLockFile other(SingleInstanceLockPath(name)); // another instance of this user
    ASSERT_TRUE(other.tryLock(0));
    EXPECT_FALSE(CheckSingleInstance(name));
    other.unlock();
    EXPECT_TRUE(CheckSingleInstance(name));
    QLockFile again(SingleInstanceLockPath(name));
    // Once CheckSingleInstance has succeeded, this process keeps the lock until
    // ReleaseSingleInstance.
    EXPECT_FALSE(again.tryLock(0)) << "held until released";
    ReleaseSingleInstance();
    EXPECT_TRUE(again.tryLock(0));
    again.unlock();
}

TEST_F(SingleInstanceTest, ALockLeftByADeadProcessIsTakenOver)
{
    QProcess gone;
    gone.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(gone.waitForStarted(15000));
    const qint64 pid = gone.processId();
    // The process has already ended, so its id names a holder that is no longer running.
    ASSERT_TRUE(gone.waitForFinished(15000));
    // A lock file as a holder writes it, with the dead process as its holder.
    QByteArray content;
    {
        QLockFile mine(SingleInstanceLockPath(name));
        ASSERT_TRUE(mine.tryLock(0));
        QFile f(SingleInstanceLockPath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        content = f.readAll();
        mine.unlock();
    }
    // Swaps the first line, the holder's process id, for the dead process's id and keeps the rest
    // as QLockFile wrote it; CheckSingleInstance must then treat the lock as stale and take it
    // over.
    content = QByteArray::number(pid) + content.mid(content.indexOf('\n'));
    QFile lock(SingleInstanceLockPath(name));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(content);
    lock.close();
    EXPECT_TRUE(CheckSingleInstance(name));
}
