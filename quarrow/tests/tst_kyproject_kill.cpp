// A process killed while it rewrites a project must leave the previous file whole. The test runs
// this same binary again as a child that saves in a loop, and kills it at random moments.
#include "KyProjectUnit.h"

#include "Base64.h"
#include "GbkText.h"
#include "GbkXml.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr int kTables = 150;
const char *const kChildVariable = "QUARROW_KYPROJECT_SAVER";

// A self-checking sheet text: a header naming table, generation and length, then Base64 (with
// its CR LF breaks, like real sheet text) of bytes derived from both numbers.
QString sheetText(int id, int generation)
{
    QRandomGenerator random(quint32(id * 100003 + generation));
    QByteArray raw(6000 + int(random.bounded(4000)), Qt::Uninitialized);
    for (char &c : raw)
        c = char(random.generate());
    const QByteArray body = Base64Encode(raw, true);
    return QStringLiteral("I%1G%2L%3:").arg(id).arg(generation).arg(body.size()) + QString::fromLatin1(body);
}

// Empty when the text is one that sheetText made, else what is wrong with it.
QString checkSheetText(int id, const QString &text)
{
    static const QRegularExpression header(QStringLiteral("^I(\\d+)G(\\d+)L(\\d+):"));
    const QRegularExpressionMatch m = header.match(text);
    if (!m.hasMatch())
        return QStringLiteral("no header");
    if (m.captured(1).toInt() != id)
        return QStringLiteral("wrong table");
    if (text != sheetText(id, m.captured(2).toInt()))
        return QStringLiteral("damaged body");
    return {};
}

} // namespace

// The child: loads the project and rewrites it without end until it is killed.
TEST(KyProjectKill, SaverChild)
{
    const QString path = qEnvironmentVariable(kChildVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of KilledWhileSaving";
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    for (int generation = 1;; ++generation) {
        const int id = 1 + generation % kTables;
        ASSERT_TRUE(project.SetFileObj(path, id, sheetText(id, generation))) << qPrintable(project.LastError());
        if (generation == 1) {
            std::fputs("saving\n", stdout);
            std::fflush(stdout);
        }
    }
}

TEST(KyProjectKill, KilledWhileSavingLeavesThePreviousFileWhole)
{
    if (!qEnvironmentVariable(kChildVariable).isEmpty())
        GTEST_SKIP();
#if !defined(Q_OS_LINUX)
    GTEST_SKIP() << "watches the saver through /proc";
#endif
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("QUARROW_HOME", QFile::encodeName(home.path()));
    const QString folder = home.filePath(QStringLiteral("工程文件"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/住宅楼三期.vdpk");

    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                           "<CustomFiles Patternkit=\"建筑工程资料.dbx\" IdentityBase=\"0\" ProjectInfo=\"\"/>\r\n")));
    }
    TKyProject seed;
    ASSERT_TRUE(seed.LoadProject(path));
    for (int id = 1; id <= kTables; ++id)
        ASSERT_TRUE(seed.AddFileNode(path, {5, id, QStringLiteral("施工日志%1").arg(id), 40}, 0, QDate(2024, 6, 1), sheetText(id, 0)));

    int interrupted = 0;
    QRandomGenerator random(20240601);
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), path);
        env.insert(QStringLiteral("QUARROW_HOME"), home.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KyProjectKill.SaverChild")});
        ASSERT_TRUE(child.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        QByteArray said;
        while (!said.contains("saving") && waited.elapsed() < 20000) {
            ASSERT_EQ(child.state(), QProcess::Running) << "the saver ended early: " << child.readAllStandardError().constData();
            child.waitForReadyRead(50);
            said += child.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains("saving"));
        // Kill while the child holds a file of the project's folder open: it is writing the new
        // content and has not yet put it in place.
        QThread::msleep(random.bounded(40));
        const QString fds = QStringLiteral("/proc/%1/fd").arg(child.processId());
        QElapsedTimer polling;
        polling.start();
        bool midWrite = false;
        while (!midWrite && polling.elapsed() < 3000) {
            for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
                const QString target = fd.symLinkTarget();
                if (target.startsWith(folder + "/"))
                    midWrite = true;
            }
        }
        child.kill(); // SIGKILL: no chance to finish or clean up
        if (midWrite)
            ++interrupted;
        ASSERT_TRUE(child.waitForFinished(10000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            if (name != QFileInfo(path).fileName())
                QFile::remove(QDir(folder).filePath(name));

        pugi::xml_document doc;
        QString error;
        ASSERT_TRUE(GbkXml::loadFile(doc, path, &error)) << "round " << round << ": " << qPrintable(error);
        int id = 0;
        for (pugi::xml_node node : doc.document_element().children("File")) {
            ++id;
            ASSERT_EQ(node.attribute("ID").as_int(), id);
            const QString problem = checkSheetText(id, QString::fromUtf8(node.attribute("FileObj").value()));
            ASSERT_TRUE(problem.isEmpty()) << "round " << round << ", table " << id << ": " << qPrintable(problem);
        }
        ASSERT_EQ(id, kTables) << "round " << round;
    }
    // If no kill landed inside a write the test proved nothing.
    EXPECT_GT(interrupted, 0);
    qunsetenv("QUARROW_HOME");
}
