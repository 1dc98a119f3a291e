/*
 * Exercises RunProcess from the outside by starting /bin/sh or small scripts, then checking the
 * result's started, timedOut, exitCode and error fields and the files the child wrote. Two helpers
 * read a file whole and poll it until it holds the expected bytes, so the output of a detached
 * child can be awaited. The tests cover exit codes, argument passing, the default and a given
 * working folder, a detached start, failed starts, and a timeout that must end the whole process
 * tree. Each test writes only into its own QTemporaryDir.
 */
#include "RunProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using Platform::RunProcess;

namespace {

// A missing file and an empty one both give an empty array, so waitForFile simply keeps polling
// until the file appears with the wanted content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool waitForFile(const QString &path, const QByteArray &expected)
{
    QElapsedTimer t;
    t.start();
    // Polls every 20 ms for at most 20 s, so content that never arrives fails the test instead of
    // hanging it.
    while (t.elapsed() < 20000) {
        if (readAll(path) == expected)
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

TEST(RunProcess, WaitReportsExitCode)
{
    // 255 is the top of the 0–255 range a shell exit status can carry.
    for (int code : {0, 3, 255}) {
        const auto r = RunProcess("/bin/sh", {"-c", QStringLiteral("exit %1").arg(code)}, true, 10000);
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, code);
    }
    const auto bare = RunProcess("sh", {"-c", "exit 4"}, true, 10000); // looked up on PATH
    EXPECT_EQ(bare.exitCode, 4);
}

// Arguments reach the program as given: blanks, quotes, shell characters and lengths past the
// old 512-character command-line buffer.
TEST(RunProcess, ArgumentsArriveUnchanged)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("args.txt");
    const QStringList args = {
        QStringLiteral("with blank"),
        QStringLiteral("\"quoted\" and 'single'"),
        QStringLiteral("$HOME `id` ; | > & *"),
        QStringLiteral("中文 参数"),
        QString(),
        QString(600, QLatin1Char('x')) + QStringLiteral("end"),
    };
    // Under sh -c the first word after the script becomes $0, so `out` names the output file and
    // the test arguments become "$@"; each is printed on its own line, and the empty QString must
    // come through as an empty line rather than vanish.
    QStringList call = {"-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0\"", out};
    call += args;
    const auto r = RunProcess("/bin/sh", call, true, 10000);
    ASSERT_TRUE(r.started) << qPrintable(r.error);
    EXPECT_EQ(r.exitCode, 0);
    // Expected text is the arguments joined by newlines plus a final newline, e.g. "with
    // blank\n…\nxx…xend\n".
    EXPECT_EQ(QString::fromUtf8(readAll(out)), args.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

TEST(RunProcess, WorkingFolderDefaultsToTheProgramsFolder)
{
    QTemporaryDir dir;
    const QString script = dir.filePath("where.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\npwd > \"$1\"\n");
    }
    // The owner-execute bit lets the script be started directly, through its #! line, rather than
    // through a shell.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    const QString out = dir.filePath("pwd.txt");
    ASSERT_EQ(RunProcess(script, {out}, true, 10000).exitCode, 0);
    // Both sides are canonical paths, so a symbolic link inside the temporary folder's path does
    // not make the comparison fail.
    EXPECT_EQ(readAll(out).trimmed(), QFile::encodeName(QFileInfo(dir.path()).canonicalFilePath()));

    QTemporaryDir other;
    // The fifth argument replaces the default working folder; `out` stays in the first folder,
    // only the folder pwd reports changes.
    ASSERT_EQ(RunProcess(script, {out}, true, 10000, other.path()).exitCode, 0);
    EXPECT_EQ(readAll(out).trimmed(), QFile::encodeName(QFileInfo(other.path()).canonicalFilePath()));
}

TEST(RunProcess, DetachedStartReturnsAtOnce)
{
    // The child ends only once the test, after the start has returned, lets it (or gives up
    // after ten seconds): a start that waited for it would come back late and find "late".
    QTemporaryDir dir;
    const QString out = dir.filePath("done.txt");
    const QString go = dir.filePath("go");
    QElapsedTimer t;
    t.start();
    // The script checks for `go` every 0.05 s, at most 200 times (about ten seconds), then writes
    // "ok" if it saw it and "late" otherwise; $0 is `out`, $1 is `go`. No wait flag is given, so
    // this start must not wait for the child.
    const auto r = RunProcess("/bin/sh", {"-c", "i=0; while [ ! -e \"$1\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done;"
                                                "if [ -e \"$1\" ]; then printf ok > \"$0\"; else printf late > \"$0\"; fi",
                                          out, go});
    EXPECT_TRUE(r.started) << qPrintable(r.error);
    EXPECT_LT(t.elapsed(), 5000);
    // The child is still waiting for `go`, so it cannot have written `out` yet.
    EXPECT_FALSE(QFile::exists(out));
    QFile goFile(go);
    // Creating the file is the whole signal; nothing needs to be written into it.
    ASSERT_TRUE(goFile.open(QIODevice::WriteOnly));
    EXPECT_TRUE(waitForFile(out, "ok"));
}

TEST(RunProcess, FailuresAreReportedInWords)
{
    QTemporaryDir dir;
    for (bool wait : {false, true}) {
        // Each failing case is tried for both a detached and a waiting start: a missing file, a
        // folder and an empty path.
        auto r = RunProcess(dir.filePath("Freshet"), {}, wait);
        EXPECT_FALSE(r.started);
        EXPECT_FALSE(r.error.isEmpty());
        r = RunProcess(dir.path(), {}, wait);  // a folder
        EXPECT_FALSE(r.started);
        r = RunProcess(QString(), {}, wait);
        EXPECT_FALSE(r.started);
    }
    const QString plain = dir.filePath("plain.txt"); // not executable
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(RunProcess(plain, {}, true, 1000).started);
}

// The shell and the sleep it started both go: a survivor would keep running after we gave up.
TEST(RunProcess, TimeoutStopsTheProcessAndItsChildren)
{
    QTemporaryDir dir;
    const QString late = dir.filePath("late.txt");
    QElapsedTimer t;
    t.start();
    // The subshell runs in the background and the shell waits for it; after 200 ms both must be
    // ended, otherwise the sleep finishes and writes `late`.
    const auto r = RunProcess("/bin/sh", {"-c", "(sleep 1; printf late > \"$0\") & wait", late}, true, 200);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    // A run stopped by its timeout reports -1 as its exit code.
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_LT(t.elapsed(), 5000);
    // 1300 ms covers the one-second sleep with slack, so a surviving subshell would have written
    // its file by now.
    QThread::msleep(1300);
    EXPECT_FALSE(QFile::exists(late));
}
