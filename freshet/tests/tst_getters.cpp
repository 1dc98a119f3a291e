// The HTTP getter against a loopback site and the LAN getter against a folder: the one expected
// file arrives, and nothing else an archive holds is ever written.
#include "Gttr.h"
#include "support/FreshetTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace FreshetTest;

namespace {

// Collects a getter's signals so a test can compare the whole sequence of lifecycle events, while
// progress percentages go to their own list and do not lengthen that sequence.
struct Recorder
{
    QStringList events;
    QList<int> progress;
    // The lambdas capture this Recorder by raw pointer and have no context object, so the Recorder
    // must stay alive for as long as the attached getter can emit.
    void attach(TGetter &g)
    {
        QObject::connect(&g, &TGetter::OnBegin, [this] { events << QStringLiteral("begin"); });
        QObject::connect(&g, &TGetter::OnProgress, [this](int p) { progress << p; });
        QObject::connect(&g, &TGetter::OnError, [this] { events << QStringLiteral("error"); });
        QObject::connect(&g, &TGetter::OnSuccess, [this] { events << QStringLiteral("success"); });
        QObject::connect(&g, &TGetter::OnEnd, [this] { events << QStringLiteral("end"); });
    }
};

// Each test gets a fresh Installation, a served folder under its scratch area, a loopback Peer
// serving that folder, and the staging folder that fetched product files land in.
class HttpGetterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = inst.scratch(QStringLiteral("site"));
        // The served folder is created before the peer is started on it.
        QDir().mkpath(root);
        peer = Peer::site(root, inst.scratch(QString()));
        // A fatal failure in SetUp skips the test body, so no test runs with a null peer.
        ASSERT_TRUE(peer);
        // The same staging layout that TFile::StagedPath produces for an "Application\..."
        // destination in tst_manifest.cpp.
        staging = inst.path(QStringLiteral("Update/Product/Application"));
    }
    // Joins the peer's base URL and a file name with one slash; the name is used as given, with no
    // escaping.
    QString url(const QString &name) const { return peer->url() + QLatin1Char('/') + name; }
    // No file of the staging tree other than `keep` exists, and nothing appeared beside it.
    QStringList stagedFiles() const
    {
        // Lists the plain files directly in the installation home, then those directly in the
        // staging folder with a "staging/" prefix; hidden and system files count, but subfolders
        // are not searched. After a successful a.dll fetch the result is exactly
        // {"staging/a.dll"}, which shows that no stray temporary file was left in either folder.
        QStringList out;
        QDir dir(inst.home());
        const auto all = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &i : all)
            out << i.fileName();
        QDir stage(staging);
        for (const QFileInfo &i : stage.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            out << QStringLiteral("staging/") + i.fileName();
        return out;
    }

    Installation inst;
    QString root, staging;
    std::unique_ptr<Peer> peer;
};

} // namespace

TEST_F(HttpGetterTest, FetchUnpacksTheFileAndReportsProgress)
{
    // 300000 bytes whose value changes with position, so a shifted, truncated or repeated block
    // changes both the content comparison and the checksum.
    QByteArray content(300000, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 131) ^ (i >> 7));
    ASSERT_TRUE(makeArchive(root + QStringLiteral("/a.dll"), QStringLiteral("a.dll"), content));

    THttpGetter g;
    Recorder r;
    r.attach(g);
    // Size and CRC are set before the fetch; they are what the getter checks the unpacked file
    // against.
    g.SetExpected(content.size(), crcHex(content));
    const QString dest = staging + QStringLiteral("/a.dll");
    ASSERT_TRUE(fetch(g, url(QStringLiteral("a.dll")), dest)) << g.ErrorString().toStdString();
    EXPECT_EQ(readFile(dest), content);
    // The whole sequence is compared, so a repeated or extra event fails the test as well as a
    // missing one.
    EXPECT_EQ(r.events, (QStringList{QStringLiteral("begin"), QStringLiteral("success"), QStringLiteral("end")}));
    ASSERT_FALSE(r.progress.isEmpty());
    EXPECT_EQ(r.progress.last(), 100);
    // No partial-download file named from a.dll's base name with a .~tmp extension may be left
    // behind.
    EXPECT_FALSE(QFile::exists(staging + QStringLiteral("/a.~tmp")));
    EXPECT_EQ(stagedFiles(), QStringList{QStringLiteral("staging/a.dll")});
}

TEST_F(HttpGetterTest, RefusedArchivesLeaveNoFile)
{
    const QByteArray content("the real file");
    const QString wrongPassword = root + QStringLiteral("/wrongpw.dll");
    ASSERT_TRUE(makeArchive(wrongPassword, QStringLiteral("wrongpw.dll"), content, "not-the-password"));
    // A zero-length body and, on the next line, a body that begins like an archive but is not one.
    writeFile(root + QStringLiteral("/zero.dll"), {});
    writeFile(root + QStringLiteral("/garbage.dll"), "PK\x03\x04 this is no archive");
    ASSERT_TRUE(makeRawArchive(root + QStringLiteral("/noentries.dll"), {}));
    ASSERT_TRUE(makeArchive(root + QStringLiteral("/othername.dll"), QStringLiteral("something.else"), content));
    // Entries that climb out with "..", are absolute, sit in a subfolder, or use a backslash
    // separator; none of them may be written anywhere, which the checks after the loop confirm
    // outside the staging folder.
    ASSERT_TRUE(makeRawArchive(root + QStringLiteral("/escape.dll"),
                               {{QStringLiteral("../escape.dll"), "evil"},
                                {QStringLiteral("../../escape.dll"), "evil"},
                                {QStringLiteral("/tmp/escape.dll"), "evil"},
                                {QStringLiteral("sub/escape.dll"), "evil"},
                                {QStringLiteral("..\\escape.dll"), "evil"}}));
    ASSERT_TRUE(makeRawArchive(root + QStringLiteral("/link.dll"), {}, {QStringLiteral("link.dll=/etc/passwd")}));
    // An archive with a correctly named entry that is 5000 bytes long, far from the 16 expected.
    ASSERT_TRUE(makeRawArchive(root + QStringLiteral("/big.dll"), {{QStringLiteral("big.dll"), QByteArray(5000, 'x')}}));
    // "same size, other" is 16 bytes, the same length as "the real file...", so only the CRC can
    // reject it.
    ASSERT_TRUE(makeArchive(root + QStringLiteral("/tampered.dll"), QStringLiteral("tampered.dll"), "same size, other"));

    const char *names[] = {"wrongpw.dll", "zero.dll", "garbage.dll", "noentries.dll", "othername.dll",
                           "escape.dll", "link.dll", "big.dll", "tampered.dll"};
    for (const char *n : names) {
        const QString name = QString::fromLatin1(n);
        SCOPED_TRACE(n);
        const QString dest = staging + QLatin1Char('/') + name;
        // An older staged copy of that name must not be taken for the new file.
        writeFile(dest, "older staged copy");
        THttpGetter g;
        Recorder r;
        r.attach(g);
        // Sixteen bytes and the CRC of a 16-byte string; "the real file" is 13 bytes, so archives
        // holding it fail on size as well.
        g.SetExpected(16, crcHex("the real file..."));
        EXPECT_FALSE(fetch(g, url(name), dest));
        EXPECT_FALSE(g.LastFetchRaised());
        EXPECT_FALSE(QFile::exists(dest));
        EXPECT_FALSE(r.events.contains(QStringLiteral("success")));
        EXPECT_EQ(r.events.last(), QStringLiteral("end"));
        EXPECT_TRUE(stagedFiles().isEmpty()) << stagedFiles().join(QLatin1Char(',')).toStdString();
    }
    // The first path is one level above staging's Application folder, where "../escape.dll" would
    // have landed.
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("Update/Product/escape.dll"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/escape.dll")));
}

TEST_F(HttpGetterTest, TransferErrorsAreRaised)
{
    THttpGetter g;
    Recorder r;
    r.attach(g);
    const QString dest = staging + QStringLiteral("/missing.dll");
    EXPECT_FALSE(fetch(g, url(QStringLiteral("missing.dll")), dest));
    EXPECT_TRUE(g.LastFetchRaised());
    EXPECT_EQ(r.events, (QStringList{QStringLiteral("begin"), QStringLiteral("error"), QStringLiteral("end")}));
    EXPECT_FALSE(QFile::exists(staging + QStringLiteral("/missing.~tmp")));

    // A peer that accepts and then says nothing is given up after the transfer time-out.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The transfer time-out is class-wide, so the old value is saved and put back right after the
    // fetch to keep later tests on the default.
    const int before = THttpGetter::TransferTimeout();
    THttpGetter::SetTransferTimeout(300);
    QElapsedTimer timer;
    timer.start();
    // The same getter and destination are reused, so a getter stays usable after a raised failure.
    EXPECT_FALSE(fetch(g, QStringLiteral("http://127.0.0.1:%1/x.dll").arg(silent.serverPort()), dest));
    THttpGetter::SetTransferTimeout(before);
    EXPECT_TRUE(g.LastFetchRaised());
    // The 5000 ms bound is far above the 300 ms time-out, so only a hung fetch fails this check.
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(HttpGetterTest, ABodyPastTheLimitIsStoppedAtOnce)
{
    // Bodies that would fill the disk: one without a length, one announcing 10 GB.
    writeFile(root + QStringLiteral("/endless.dll.endless"), {});
    writeFile(root + QStringLiteral("/huge.dll.huge"), {});
    for (const char *n : {"endless.dll", "huge.dll"}) {
        SCOPED_TRACE(n);
        const QString name = QString::fromLatin1(n);
        THttpGetter g;
        Recorder r;
        r.attach(g);
        // 300000 bytes; both bodies must be cut off once the limit is passed, and this must count
        // as a raised error.
        g.SetDownloadLimit(300000);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(fetch(g, url(name), staging + QLatin1Char('/') + name, 10000));
        // Finishing well within 5 s shows that the fetch stopped at the limit and did not wait for
        // a body or a time-out.
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_TRUE(g.LastFetchRaised());
        EXPECT_TRUE(r.events.contains(QStringLiteral("error")));
        EXPECT_TRUE(stagedFiles().isEmpty()) << stagedFiles().join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(HttpGetterTest, CancelAbortsTheTransfer)
{
    // A peer that starts a long answer and then stalls: only a cancel ends the transfer early.
    QTcpServer stalling;
    ASSERT_TRUE(stalling.listen(QHostAddress::LocalHost));
    // On every readyRead the peer drains the request and answers with headers announcing 1000000
    // bytes but only 10 body bytes, so the transfer can never finish by itself. The accepted
    // socket is a child of the server and goes away with it.
    QObject::connect(&stalling, &QTcpServer::newConnection, [&stalling] {
        QTcpSocket *s = stalling.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n0123456789");
        });
    });
    THttpGetter g;
    QStringList seen;
    // Only the first progress report calls Cancel; the seen check stops later reports from
    // cancelling again.
    QObject::connect(&g, &TGetter::OnProgress, [&g, &seen](int) {
        if (!seen.contains(QStringLiteral("progress"))) {
            seen << QStringLiteral("progress");
            g.Cancel();
        }
    });
    QObject::connect(&g, &TGetter::OnCancelling, [&seen] { seen << QStringLiteral("cancelling"); });
    QObject::connect(&g, &TGetter::OnCancelled, [&seen] { seen << QStringLiteral("cancelled"); });
    QObject::connect(&g, &TGetter::OnError, [&seen] { seen << QStringLiteral("error"); });
    QElapsedTimer timer;
    timer.start();
    const QString dest = staging + QStringLiteral("/slow.dll");
    EXPECT_FALSE(fetch(g, QStringLiteral("http://127.0.0.1:%1/slow.dll").arg(stalling.serverPort()), dest));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(g.LastFetchRaised());
    // A cancel is reported as cancelling, then cancelled, then error, and LastFetchRaised is true.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("progress"), QStringLiteral("cancelling"), QStringLiteral("cancelled"),
                                 QStringLiteral("error")}));
    EXPECT_FALSE(QFile::exists(staging + QStringLiteral("/slow.~tmp")));
}

TEST(LanGetter, CopiesInBlocksWithProgress)
{
    Installation inst;
    const QString source = inst.scratch(QStringLiteral("share/Sub/big.bin"));
    // 65535 * 3 + 20000 = 216625 bytes, more than three times 65535.
    QByteArray content(65535 * 3 + 20000, 'q');
    writeFile(source, content);
    TLocalLanGetter g;
    Recorder r;
    r.attach(g);
    g.SetExpected(content.size(), crcHex(content));
    // The destination's Sub folder is not created by the test before the fetch.
    const QString dest = inst.path(QStringLiteral("Update/Product/Application/Sub/big.bin"));
    ASSERT_TRUE(fetch(g, source, dest));
    EXPECT_EQ(readFile(dest), content);
    EXPECT_EQ(r.events, (QStringList{QStringLiteral("begin"), QStringLiteral("success"), QStringLiteral("end")}));
    // Exactly four progress reports are expected, the first 0 and the last under 100, so this
    // getter never reports 100.
    ASSERT_EQ(r.progress.size(), 4);
    EXPECT_EQ(r.progress.first(), 0);
    EXPECT_LT(r.progress.last(), 100);

    // A missing source and a source that differs from the manifest both fail with an error.
    Recorder r2;
    TLocalLanGetter g2;
    r2.attach(g2);
    // A fresh getter with no expectation set still fails on a missing source with begin, error,
    // end.
    EXPECT_FALSE(fetch(g2, source + QStringLiteral(".missing"), dest + QStringLiteral(".2")));
    EXPECT_EQ(r2.events, (QStringList{QStringLiteral("begin"), QStringLiteral("error"), QStringLiteral("end")}));
    // The destination already holds the good copy from the first fetch; a fetch that fails on the
    // CRC removes it and leaves no hidden file in that folder.
    g2.SetExpected(content.size(), QStringLiteral("00000000"));
    EXPECT_FALSE(fetch(g2, source, dest));
    EXPECT_FALSE(QFile::exists(dest));
    EXPECT_EQ(QDir(QFileInfo(dest).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // A source larger than the download may be is not copied.
    TLocalLanGetter g4;
    // One byte below the source's size is enough to refuse the copy.
    g4.SetDownloadLimit(content.size() - 1);
    EXPECT_FALSE(fetch(g4, source, dest));
    EXPECT_FALSE(QFile::exists(dest));

    // A source another program is still writing is not copied.
    QProcess writer;
    // The shell opens the source for append on descriptor 3 and keeps it open while it sleeps.
    // "ready" is printed only after the open, so waitForReadyRead confirms that the file is held.
    writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 3>>\"$0\"; echo ready; exec sleep 30"), source});
    ASSERT_TRUE(writer.waitForReadyRead(5000));
    TLocalLanGetter g3;
    Recorder r3;
    r3.attach(g3);
    EXPECT_FALSE(fetch(g3, source, dest));
    EXPECT_EQ(r3.events, (QStringList{QStringLiteral("begin"), QStringLiteral("error"), QStringLiteral("end")}));
    writer.kill();
    writer.waitForFinished();
    // The same getter succeeds once the writer is killed, so a refused open leaves no lasting
    // state in it.
    EXPECT_TRUE(fetch(g3, source, dest)) << "once the writer is gone";
}
