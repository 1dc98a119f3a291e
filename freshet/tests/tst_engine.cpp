// The update engine end to end: a loopback update site (and a LAN folder) serve a manifest and
// archives; the job works out the files, fetches them with retries and a log, and installs them.
#include "Common.h"
#include "IniFile.h"
#include "ProgramPaths.h"
#include "Updt.h"
#include "support/FreshetTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace FreshetTest;

namespace {

// Drives the product and self update jobs against a Peer serving a scratch site folder, a LAN
// share folder or a proxy, then checks the signals each job emits, the requests the peer saw, the
// download log and the files left in the installation. EngineTest writes the settings file in
// SetUp and again through configure, publishes manifests and archives into the site tree, and each
// test builds a fresh TUpdateProduct or TUpdateSelf from inst.config() only after that. The
// support helpers check, download and install run the job's steps, while Events records what the
// job reports along the way. kHome and kProduct name the first two folders of every site path.
const QString kHome = QStringLiteral("fh");
const QString kProduct = QStringLiteral("Prod");

// Builds a fake binary: the ELF magic, the body, then the version marker, the version text and one
// NUL byte. The OldVersion rows use it to give an installed file a version, e.g. versioned("1.5",
// "x") ends in the marker, 1.5 and a zero byte.
QByteArray versioned(const char *version, const char *body)
{
    return QByteArray("\x7f" "ELF") + body + QByteArray("QUARROW-FILE-VERSION:") + version + QByteArray(1, '\0');
}

// Records what a job reports: short strings in signal order (e.g. "work:3", "got:a.dll",
// "end:ok"), the TInstallResult of the last OnInstalled, and every OnTotalProgress value. attach
// must run before check or download, or the early signals are missed. The lambdas capture this, so
// an Events must outlive the job it is attached to.
struct Events
{
    QStringList list;
    TInstallResult installed;
    QList<int> total;
    void attach(TUpdateProduct &job)
    {
        // Every connection appends through this one helper, so list order is the order in which
        // the signals fired.
        auto add = [this](const QString &s) { list << s; };
        QObject::connect(&job, &TUpdateProduct::OnCheckBegin, [add] { add(QStringLiteral("checkBegin")); });
        QObject::connect(&job, &TUpdateProduct::OnFilesDescLoaded, [add] { add(QStringLiteral("loaded")); });
        QObject::connect(&job, &TUpdateProduct::OnCheckError, [add] { add(QStringLiteral("checkError")); });
        QObject::connect(&job, &TUpdateProduct::OnCheckEnd, [add] { add(QStringLiteral("checkEnd")); });
        QObject::connect(&job, &TUpdateProduct::OnWorkList,
                         [add](const QList<TFile *> &w) { add(QStringLiteral("work:%1").arg(w.size())); });
        QObject::connect(&job, &TUpdateProduct::OnFileDownloaded, [add](TFile *f) { add(QStringLiteral("got:") + f->Name); });
        QObject::connect(&job, &TUpdateProduct::OnFileFailed, [add](TFile *f) { add(QStringLiteral("failed:") + f->Name); });
        // Progress values go to their own list so the event sequence stays comparable as plain
        // strings.
        QObject::connect(&job, &TUpdateProduct::OnTotalProgress, [this](int p) { total << p; });
        QObject::connect(&job, &TUpdateProduct::OnDownloadEnd,
                         [add](bool failed) { add(failed ? QStringLiteral("end:failed") : QStringLiteral("end:ok")); });
        // Keeps a copy of the result so a test can read the counts after install returns.
        QObject::connect(&job, &TUpdateProduct::OnInstalled, [this, add](const TInstallResult &r) {
            installed = r;
            add(QStringLiteral("installed"));
        });
    }
};

class EngineTest : public testing::Test
{
protected:
    // Each test gets its own scratch installation; the site peer serves siteRoot on the loopback
    // interface, and a failed start stops the test before any job is built.
    void SetUp() override
    {
        siteRoot = inst.scratch(QStringLiteral("site"));
        QDir().mkpath(siteRoot);
        site = Peer::site(siteRoot, inst.scratch(QString()));
        ASSERT_TRUE(site);
        configure();
    }

    // Rewrites the whole settings file, so each call drops the extra text of the previous one and
    // resets ProductVer to 1.0.0.0. extra lands right after ProductVer inside [Config], so it can
    // add [Config] keys such as RHost or MainExeName, or open further sections such as [UI] and
    // [Proxy].
    void configure(const QString &extra = {})
    {
        inst.writeIni(QStringLiteral("[Config]\r\nRemoteSite=%1\r\nFreshetHome=%2\r\nProductInsideName=%3\r\n"
                                     "SelfInsideName=Self\r\nProductVer=1.0.0.0\r\n%4")
                          .arg(site->url(), kHome, kProduct, extra));
    }

    // The URL path the site sees for a product file, e.g. rest "PCK.umk" gives /fh/Prod/PCK.umk.
    QString productUrlPath(const QString &rest) const { return QStringLiteral("/%1/%2/%3").arg(kHome, kProduct, rest); }

    // Writes a manifest and archives under siteRoot/fh/<folder>. The product folder gets its
    // manifest as PCK.umk and any other folder, such as Self, as PCK.UMK, matching the names each
    // job requests in the request lists below.
    void publish(const QList<Entry> &entries, const QString &productVer = QStringLiteral("2.0.0.0"),
                 const QString &folder = kProduct)
    {
        ASSERT_TRUE(publishOnSite(siteRoot + QLatin1Char('/') + kHome + QLatin1Char('/') + folder, folder, productVer,
                                  entries, folder == kProduct ? QStringLiteral("PCK.umk") : QStringLiteral("PCK.UMK")));
    }

    // Reads one value from the job's download log, an ini file. A value is the destination, a
    // dash, then the address the file was fetched from.
    QString logValue(const QString &section, const QString &key) const
    {
        return IniFile(TUpdateProduct::LogFileName()).readString(section, key);
    }
    // Key names of a log section; the tests compare them with entry names.
    QStringList logKeys(const QString &section) const { return IniFile(TUpdateProduct::LogFileName()).keys(section); }

    // inst owns the scratch installation and its settings; site must stay alive for as long as a
    // job uses its url.
    Installation inst;
    QString siteRoot;
    std::unique_ptr<Peer> site;
};

// Log section naming the entries that were fetched; kFailed below names those that failed, as the
// expectations in these tests show.
const QString kGot = QStringLiteral("已下载文件");
const QString kFailed = QStringLiteral("下载失败");

} // namespace

TEST_F(EngineTest, ReplaceRulesMarkTheWorkList)
{
    // One replace rule per row: entry name, destination, option and version, the bytes already
    // installed at the destination (a null array means no file), and whether BuildWorkList must
    // mark it NeedsUpdate.
    struct Case { const char *name, *dest, *option, *ver; QByteArray installed; bool marked; };
    const QByteArray listed = versioned("2.0.0.0", "listed");
    // Expected marks: Always marks a missing or differing file but not an identical one; WhenWhole
    // marks a differing file; WhenExist leaves exist.dll but marks exist2.dll, which has no file.
    // OldVersion marks equal, older and unversioned files and leaves newer.dll, yet never marks
    // the FRESHET.EXE or freshet rows. A font under the Windows root is marked; an update.ini
    // elsewhere and the settings file path are not.
    const Case cases[] = {
        {"new.dll", "Application\\new.dll", "Always", "1.0.0.0", {}, true},
        {"same.dll", "Application\\same.dll", "Always", "1.0.0.0", listed, false},
        {"changed.dll", "Application\\changed.dll", "Always", "1.0.0.0", "other", true},
        {"whole.dll", "Application\\whole.dll", "WhenWhole", "1.0.0.0", "other", true},
        {"exist.dll", "Application\\exist.dll", "WhenExist", "1.0.0.0", "other", false},
        {"exist2.dll", "Application\\sub\\exist2.dll", "WhenExist", "1.0.0.0", {}, true},
        {"equal.dll", "Application\\equal.dll", "OldVersion", "2.0.0.0", versioned("2.0.0.0", "x"), true},
        {"FRESHET.EXE", "Application\\Freshet", "OldVersion", "2.0.0.0", versioned("2.0.0.0", "x"), false},
        {"freshet", "Application\\bin\\Freshet", "OldVersion", "2.0.0.0", versioned("2.0.0.0", "x"), false},
        {"newer.dll", "Application\\newer.dll", "OldVersion", "2.0.0.0", versioned("3.0.0.0", "x"), false},
        {"older.dll", "Application\\older.dll", "OldVersion", "2.0.0.0", versioned("1.5", "x"), true},
        {"unversioned.dll", "Application\\unversioned.dll", "OldVersion", "2.0.0.0", "no mark", true},
        {"font.ttf", "Windows\\Fonts\\font.ttf", "Always", "1.0.0.0", {}, true},
        {"update.ini", "Application\\elsewhere\\update.ini", "Always", "1.0.0.0", {}, false},
        {"cfg.dat", "Application\\Update\\Config\\Update.ini", "Always", "1.0.0.0", "[Config]", false},
        // Published under a stand-in name, it would still be installed over the settings file.
        {"cfg.new", "Application\\Update\\Config\\Update.iniXX_Ext", "Always", "1.0.0.0", {}, false},
    };
    QList<Entry> entries;
    // ZipSize counts down from 100, so new.dll gets 100 and the sixteenth row, cfg.new, gets 85;
    // the work list is ordered smallest archive first.
    int zip = 100;
    for (const Case &c : cases) {
        entries << Entry{QString::fromUtf8(c.name), QString::fromUtf8(c.dest), listed,
                         QString::fromUtf8(c.option), QString::fromUtf8(c.ver), zip--};
        // Only rows with installed bytes get a file, placed where ResolveDestPath maps the
        // destination, which is where the job looks.
        if (!c.installed.isNull()) {
            const QString dest = ResolveDestPath(QString::fromUtf8(c.dest));
            if (!QFile::exists(dest)) { // the settings file is there already
                ASSERT_TRUE(writeFile(dest, c.installed)) << c.name;
            }
        }
    }
    // Two entries the job must reject whatever their contents: one climbs out of its root with ..,
    // the other has no root folder. Both use Entry's default option, version and size.
    entries << Entry{QStringLiteral("bad.dll"), QStringLiteral("Application\\..\\bad.dll"), listed};
    entries << Entry{QStringLiteral("bare.dll"), QStringLiteral("bare.dll"), listed};

    // The manifest is loaded from bytes, with no site involved, so BuildWorkList is tested on its
    // own.
    TUpdateProduct job(&inst.config());
    ASSERT_TRUE(job.RemotePack().LoadFromBytes(manifest(kProduct, QStringLiteral("2.0.0.0"), entries)));
    // false asks only for entries marked NeedsUpdate.
    job.BuildWorkList(false);
    QStringList expected;
    for (const Case &c : cases) {
        EXPECT_EQ(job.State(job.RemotePack().Find(QString::fromUtf8(c.name), QString::fromUtf8(c.dest))).NeedsUpdate, c.marked)
            << c.name;
        if (c.marked)
            expected.prepend(QString::fromUtf8(c.name)); // smaller archives were listed later
    }
    QStringList work;
    for (const TFile *f : job.WorkList())
        work << f->Name;
    EXPECT_EQ(work, expected);
    // After building, the local pack reports the product's inside name.
    EXPECT_EQ(job.LocalPack().ProductInsideName(), kProduct);

    // With the all flag every entry with a usable destination is in the list, marked or not.
    job.BuildWorkList(true);
    // Sixteen rows are listed: only bad.dll and bare.dll, the two names starting with "ba", are
    // left out.
    EXPECT_EQ(job.WorkList().size(), qsizetype(std::size(cases)));
    for (const TFile *f : job.WorkList())
        EXPECT_FALSE(f->Name.startsWith(QStringLiteral("ba"))) << f->Name.toStdString();
}

TEST_F(EngineTest, UpdatesFromTheSiteEndToEnd)
{
    // Listed ZipSizes 30, 10 and 20 fix the fetch order at 文件.dll, font.ttf, then big.dll; the
    // second entry also tests a space and non-ASCII characters in a path.
    const QList<Entry> entries = {
        {QStringLiteral("big.dll"), QStringLiteral("Application\\big.dll"), QByteArray(70000, 'b'),
         QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 30},
        {QStringLiteral("文件.dll"), QStringLiteral("Application\\Sub Dir\\文件.dll"), "small",
         QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 10},
        {QStringLiteral("font.ttf"), QStringLiteral("Windows\\Fonts\\font.ttf"), "font",
         QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 20},
    };
    publish(entries);
    // An older big.dll is already installed, so Always replaces it.
    writeFile(inst.path(QStringLiteral("big.dll")), "old big");
    // A leftover log of an earlier run is replaced.
    writeFile(TUpdateProduct::LogFileName(), "[下载失败]\r\nstale=1\r\n");

    TUpdateProduct job(&inst.config());
    Events ev;
    ev.attach(job);
    // A good manifest gives exactly begin, loaded and end, with no error.
    check(job);
    EXPECT_EQ(ev.list, (QStringList{QStringLiteral("checkBegin"), QStringLiteral("loaded"), QStringLiteral("checkEnd")}));
    EXPECT_EQ(job.ProductVer(), QStringLiteral("2.0.0.0"));
    EXPECT_TRUE(job.NeedUpdate());
    // With a single RemoteSite, files come from that same site.
    EXPECT_EQ(job.DownloadSite(), site->url());

    ev.list.clear();
    ASSERT_TRUE(download(job, false));
    EXPECT_EQ(ev.list, (QStringList{QStringLiteral("work:3"), QStringLiteral("got:文件.dll"), QStringLiteral("got:font.ttf"),
                                    QStringLiteral("got:big.dll"), QStringLiteral("end:ok")}));
    // Matches cumulative listed ZipSize out of 60: 文件.dll brings 10 (10/60 rounds to 17), font.ttf
    // 20 more (30/60 is 50), big.dll the last 30 (100).
    EXPECT_EQ(ev.total, (QList<int>{17, 50, 100}));
    // Smallest archive first; the path goes out percent-encoded, "/" and all, as the site expects.
    EXPECT_EQ(site->requests(),
              (QStringList{productUrlPath(QStringLiteral("PCK.umk")),
                           productUrlPath(QStringLiteral("Application%2FSub+Dir%2F%E6%96%87%E4%BB%B6.dll")),
                           productUrlPath(QStringLiteral("Windows%2FFonts%2Ffont.ttf")),
                           productUrlPath(QStringLiteral("Application%2Fbig.dll"))}));
    // The stale failed entry written before the run is gone, so the log was started afresh.
    EXPECT_EQ(logKeys(kFailed), QStringList());
    EXPECT_EQ(logKeys(kGot).size(), 3);
    // The address in the value is the site url plus the same percent-encoded path the peer
    // received.
    EXPECT_EQ(logValue(kGot, QStringLiteral("big.dll")),
              QStringLiteral("Application\\big.dll-") + site->url() + productUrlPath(QStringLiteral("Application%2Fbig.dll")));

    ev.list.clear();
    install(job);
    EXPECT_EQ(ev.list, QStringList{QStringLiteral("installed")});
    // total, downloaded and installed all count the three work-list entries; restart stays false
    // here.
    EXPECT_EQ(ev.installed.total, 3);
    EXPECT_EQ(ev.installed.downloaded, 3);
    EXPECT_EQ(ev.installed.installed, 3);
    EXPECT_EQ(ev.installed.failed, 0);
    EXPECT_FALSE(ev.installed.restart);
    EXPECT_EQ(readFile(inst.path(QStringLiteral("big.dll"))), entries[0].content);
    EXPECT_EQ(readFile(inst.path(QStringLiteral("Sub Dir/文件.dll"))), QByteArray("small"));
    EXPECT_EQ(readFile(inst.windowsDir() + QStringLiteral("/Fonts/font.ttf")), QByteArray("font"));
    // A complete install writes the package version into the settings and saves the manifest as
    // the local pack with all three entries.
    EXPECT_EQ(inst.config().ProductVer(), QStringLiteral("2.0.0.0"));
    TPackDoc local;
    ASSERT_TRUE(local.Load(GetProductLocalPackFile()));
    EXPECT_EQ(local.Count(), 3);
    EXPECT_EQ(local.ProductInsideName(), kProduct);

    // The next check finds nothing to do.
    TUpdateProduct again(&inst.config());
    // A fresh job finds no update and builds an empty work list, since every file now matches.
    check(again);
    EXPECT_FALSE(again.NeedUpdate());
    again.BuildWorkList(false);
    EXPECT_TRUE(again.WorkList().isEmpty());
}

TEST_F(EngineTest, StagedCopiesAreReusedOnlyWhenTheyAreTheListedFile)
{
    const QList<Entry> entries = {
        {QStringLiteral("a.dll"), QStringLiteral("Application\\a.dll"), "aaaa", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 1},
        {QStringLiteral("b.dll"), QStringLiteral("Application\\b.dll"), "bbbb", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 2},
        {QStringLiteral("c.dll"), QStringLiteral("Application\\c.dll"), "cccc", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 3},
    };
    publish(entries);
    // Staged copies live under Update/Product, mirroring the destination path below Application.
    const QString staged = inst.path(QStringLiteral("Update/Product/Application/"));
    writeFile(staged + QStringLiteral("a.dll"), "aaaa");     // valid: kept
    writeFile(staged + QStringLiteral("b.dll"), "bb");       // wrong size
    writeFile(staged + QStringLiteral("c.dll"), "CCCC");     // right size, other bytes

    TUpdateProduct job(&inst.config());
    check(job);
    ASSERT_TRUE(download(job, false));
    // Only the manifest, b.dll and c.dll are requested: a staged copy is reused only when its
    // bytes match, not merely its size.
    EXPECT_EQ(site->requests(), (QStringList{productUrlPath(QStringLiteral("PCK.umk")),
                                             productUrlPath(QStringLiteral("Application%2Fb.dll")),
                                             productUrlPath(QStringLiteral("Application%2Fc.dll"))}));
    // Reused and fetched copies are installed alike, so all three destinations end up with the
    // listed bytes.
    install(job);
    for (const Entry &e : entries)
        EXPECT_EQ(readFile(inst.path(e.name)), e.content) << e.name.toStdString();
}

TEST_F(EngineTest, AFetchThatYieldsNoFileIsNotCountedAsStaged)
{
    publish({{QStringLiteral("a.dll"), QStringLiteral("Application\\a.dll"), "aaaa"}});
    TUpdateProduct job(&inst.config());
    Events ev;
    ev.attach(job);
    check(job);
    // The first download stages a.dll.
    ASSERT_TRUE(download(job, false));

    // The staged copy goes away and the site's archive no longer opens: the next download of the
    // same job must not take the entry for staged because the first one had fetched it.
    ASSERT_TRUE(QFile::remove(inst.path(QStringLiteral("Update/Product/Application/a.dll"))));
    // Rebuilding the archive replaces the one publish wrote, so the next fetch of a.dll yields no
    // usable file.
    ASSERT_TRUE(makeArchive(siteRoot + QStringLiteral("/fh/Prod/Application/a.dll"), QStringLiteral("a.dll"), "aaaa",
                            "wrong-password"));
    // The fetch fails, and the job must not fall back on the earlier success.
    EXPECT_FALSE(download(job, false));
    install(job);
    // The entry counts in total but neither as downloaded nor as failed, and nothing is written to
    // the destination.
    EXPECT_EQ(ev.installed.total, 1);
    EXPECT_EQ(ev.installed.downloaded, 0);
    EXPECT_EQ(ev.installed.failed, 0);
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("a.dll"))));
}

TEST_F(EngineTest, AFullDownloadInstallsBesideAnUnchangedSettingsFile)
{
    // The server check box fetches every entry; the site lists the settings file as shipped,
    // which is what this installation still has.
    const QByteArray settings = readFile(inst.path(QStringLiteral("Update/Config/Update.ini")));
    // The published settings entry is byte for byte what the installation holds.
    publish({{QStringLiteral("Update.ini"), QStringLiteral("Application\\Update\\Config\\Update.ini"), settings},
             {QStringLiteral("a.dll"), QStringLiteral("Application\\a.dll"), "aaaa"}});
    TUpdateProduct job(&inst.config());
    Events ev;
    ev.attach(job);
    check(job);
    // true is the all flag, so both entries are fetched even though the settings file is
    // unchanged.
    ASSERT_TRUE(download(job, true));
    install(job);
    // Both count as installed and the version is written, so the unchanged settings entry does not
    // hold back the install.
    EXPECT_EQ(ev.installed.total, 2);
    EXPECT_EQ(ev.installed.downloaded, 2);
    EXPECT_EQ(ev.installed.installed, 2);
    EXPECT_EQ(readFile(inst.path(QStringLiteral("a.dll"))), QByteArray("aaaa"));
    EXPECT_EQ(inst.config().ProductVer(), QStringLiteral("2.0.0.0"));
}

TEST_F(EngineTest, RetriesAndFailuresAreLogged)
{
    const QList<Entry> entries = {
        {QStringLiteral("once.dll"), QStringLiteral("Application\\once.dll"), "retry me", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 1},
        {QStringLiteral("never.dll"), QStringLiteral("Application\\never.dll"), "gone", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 2},
        {QStringLiteral("tampered.dll"), QStringLiteral("Application\\tampered.dll"), "listed", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 3},
    };
    publish(entries);
    // The site's archive holds other bytes of the same size than the manifest lists.
    ASSERT_TRUE(makeArchive(siteRoot + QStringLiteral("/fh/Prod/Application/tampered.dll"), QStringLiteral("tampered.dll"), "LISTED"));
    // failNext makes the peer fail that path the given number of times: once.dll fails once,
    // never.dll three times.
    site->failNext(QStringLiteral("fh/Prod/Application/once.dll"), 1);
    site->failNext(QStringLiteral("fh/Prod/Application/never.dll"), 3);
    writeFile(inst.path(QStringLiteral("tampered.dll")), "old file");

    TUpdateProduct job(&inst.config());
    Events ev;
    ev.attach(job);
    check(job);
    // The download reports failure as soon as any entry cannot be fetched.
    EXPECT_FALSE(download(job, false));
    EXPECT_EQ(ev.list.last(), QStringLiteral("end:failed"));
    // once.dll takes two requests, so a failed fetch is retried; never.dll and tampered.dll stop
    // at three requests each.
    EXPECT_EQ(site->requests().count(productUrlPath(QStringLiteral("Application%2Fonce.dll"))), 2);
    EXPECT_EQ(site->requests().count(productUrlPath(QStringLiteral("Application%2Fnever.dll"))), 3);
    EXPECT_EQ(site->requests().count(productUrlPath(QStringLiteral("Application%2Ftampered.dll"))), 3);
    EXPECT_EQ(logKeys(kGot), QStringList{QStringLiteral("once.dll")});
    EXPECT_EQ(logKeys(kFailed), (QStringList{QStringLiteral("never.dll"), QStringLiteral("tampered.dll")}));
    // The failed value names the loopback site; its port changes from run to run, so only the
    // prefix is compared.
    EXPECT_TRUE(logValue(kFailed, QStringLiteral("never.dll")).startsWith(QStringLiteral("Application\\never.dll-http://127.0.0.1:")));
    // A fetched file whose bytes do not match the manifest is not left staged.
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("Update/Product/Application/tampered.dll"))));

    // Not everything is staged: nothing is replaced and the version stays.
    ev.list.clear();
    install(job);
    EXPECT_EQ(ev.installed.total, 3);
    // Only once.dll was staged, so downloaded is 1 and installed is 0: with two entries missing,
    // even once.dll is not put in place.
    EXPECT_EQ(ev.installed.downloaded, 1);
    EXPECT_EQ(ev.installed.installed, 0);
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("once.dll"))));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("tampered.dll"))), QByteArray("old file"));
    EXPECT_EQ(inst.config().ProductVer(), QStringLiteral("1.0.0.0"));
}

TEST_F(EngineTest, BadManifestsAreCheckErrors)
{
    // Every case overwrites or removes the manifest at this path; the cases run in order and share
    // it.
    const QString base = siteRoot + QStringLiteral("/fh/Prod/PCK.umk");
    const QByteArray good = manifest(kProduct, QStringLiteral("2.0.0.0"), {});
    // An archive that will not open, text that is not well-formed XML, a Size that is not a
    // number, an archive with no entries, 200000 nested elements, a manifest answered endlessly
    // (the .endless suffix, as in the test below), and no manifest at all. "missing" removes the
    // file "endless" created, so the order matters.
    const struct { const char *what; std::function<bool()> make; } cases[] = {
        {"wrong password", [&] { return makeArchive(base, QStringLiteral("PCK.UMK"), good, "wrong-password"); }},
        {"not xml", [&] { return makeArchive(base, QStringLiteral("PCK.UMK"), "<PackDoc><Files"); }},
        {"bad size", [&] { return makeArchive(base, QStringLiteral("PCK.UMK"), manifest(kProduct, QStringLiteral("2.0"),
                                    {{QStringLiteral("a"), QStringLiteral("Application\\a"), "x"}}).replace("Size=\"1\"", "Size=\"x\"")); }},
        {"empty archive", [&] { return makeRawArchive(base, {}); }},
        {"deep", [&] { return makeArchive(base, QStringLiteral("PCK.UMK"), "<PackDoc>" + QByteArray("<a>").repeated(200000)); }},
        {"endless", [&] { return QFile::remove(base) && writeFile(base + QStringLiteral(".endless"), {}); }},
        {"missing", [&] { return QFile::remove(base + QStringLiteral(".endless")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The case stops the test if its file could not be set up, e.g. if missing ran before
        // endless.
        ASSERT_TRUE(c.make());
        // A fresh job per case, so no state carries over from the previous manifest.
        TUpdateProduct job(&inst.config());
        Events ev;
        ev.attach(job);
        check(job);
        // Each bad manifest must report an error, never count as loaded, leave NeedUpdate false
        // and leave no download site.
        EXPECT_TRUE(ev.list.contains(QStringLiteral("checkError")));
        EXPECT_FALSE(ev.list.contains(QStringLiteral("loaded")));
        EXPECT_FALSE(job.NeedUpdate());
        EXPECT_TRUE(job.DownloadSite().isEmpty());
    }
}

TEST_F(EngineTest, DownloadsStopPastWhatTheManifestLeadsUsToExpect)
{
    // The site answers one listed file with a body that never ends; the others have archives
    // larger than their stale ZipSize, which alone never fails a download.
    QByteArray noise(200000, Qt::Uninitialized);
    // A fixed byte pattern, so every run publishes the same archives, and their real size is far
    // above the listed ZipSize of 10 and 0.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) ^ (i >> 3) ^ (i >> 11));
    publish({{QStringLiteral("stale.dll"), QStringLiteral("Application\\stale.dll"), noise, QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 10},
             {QStringLiteral("zero.dll"), QStringLiteral("Application\\zero.dll"), noise, QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 0},
             {QStringLiteral("endless.dll"), QStringLiteral("Application\\endless.dll"), "e", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 3}});
    const QString endless = siteRoot + QStringLiteral("/fh/Prod/Application/endless.dll");
    // The .endless suffix makes the peer answer this path with a body that never ends.
    ASSERT_TRUE(QFile::rename(endless, endless + QStringLiteral(".endless")));

    TUpdateProduct job(&inst.config());
    check(job);
    QElapsedTimer timer;
    timer.start();
    // download is allowed 20 seconds but must be done within 10, so the endless body is cut off by
    // a size bound rather than by that wait.
    EXPECT_FALSE(download(job, false, 20000));
    EXPECT_LT(timer.elapsed(), 10000);
    // Only endless.dll fails; stale.dll and zero.dll are fetched whole despite their stale
    // ZipSize.
    EXPECT_EQ(logKeys(kFailed), QStringList{QStringLiteral("endless.dll")});
    EXPECT_EQ(logKeys(kGot).size(), 2);
    EXPECT_EQ(readFile(inst.path(QStringLiteral("Update/Product/Application/stale.dll"))), noise);
    // Hidden files are listed too, so no partial file of endless.dll may be left in the staging
    // folder.
    EXPECT_EQ(QDir(inst.path(QStringLiteral("Update/Product/Application"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("stale.dll"), QStringLiteral("zero.dll")}));
}

TEST_F(EngineTest, SiteListAndProxyRule)
{
    publish({{QStringLiteral("a.dll"), QStringLiteral("Application\\a.dll"), "aaaa"}});
    // The mirror serves the same site folder but keeps its own request list.
    auto mirror = Peer::site(siteRoot, inst.scratch(QStringLiteral("mirror")));
    ASSERT_TRUE(mirror);
    // Every list entry fetches the same manifest address; files come from the last entry that worked.
    configure(QStringLiteral("RemoteSiteList=%1;%2\r\n").arg(site->url(), mirror->url()));
    {
        TUpdateProduct job(&inst.config());
        check(job);
        // The site sees the manifest request twice, once per list entry, and DownloadSite ends as
        // the mirror.
        EXPECT_EQ(site->requests(), (QStringList{productUrlPath(QStringLiteral("PCK.umk")), productUrlPath(QStringLiteral("PCK.umk"))}));
        EXPECT_EQ(job.DownloadSite(), mirror->url());
        ASSERT_TRUE(download(job, false));
        // The file is requested from the mirror alone.
        EXPECT_EQ(mirror->requests(), QStringList{productUrlPath(QStringLiteral("Application%2Fa.dll"))});
    }

    auto proxy = Peer::proxy(inst.scratch(QString()));
    ASSERT_TRUE(proxy);
    // UpMode, SetType and whether traffic must pass the proxy: only UpMode 1 with SetType 1 routes
    // through it.
    const struct { int upMode, setType; bool viaProxy; } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.upMode << "/" << c.setType);
        // UpType=0 selects the site as source; the password is stored scrambled by
        // TAppConfig::ScramblePassword.
        configure(QStringLiteral("[UI]\r\nUpMode=%1\r\nUpType=0\r\n[Proxy]\r\nSetType=%2\r\nProxyServer=127.0.0.1\r\n"
                                 "ProxyPort=%3\r\nProxyUser=u\r\nProxyPassword=%4\r\n")
                      .arg(c.upMode).arg(c.setType).arg(proxy->port()).arg(TAppConfig::ScramblePassword(QStringLiteral("p"))));
        // Only the proxy requests of this case are compared, from this index on.
        const int before = int(proxy->requests().size());
        // Emptying the staging folder makes every case fetch a.dll again.
        QDir(inst.path(QStringLiteral("Update/Product"))).removeRecursively();
        TUpdateProduct job(&inst.config());
        check(job);
        EXPECT_TRUE(job.NeedUpdate());
        ASSERT_TRUE(download(job, false));
        const QStringList seen = proxy->requests().mid(before);
        if (c.viaProxy) {
            // Through the proxy each request carries the full address, site url plus path.
            EXPECT_EQ(seen, (QStringList{site->url() + productUrlPath(QStringLiteral("PCK.umk")),
                                         site->url() + productUrlPath(QStringLiteral("Application%2Fa.dll"))}));
        } else {
            EXPECT_TRUE(seen.isEmpty());
        }
    }
}

TEST_F(EngineTest, UpdatesFromALanShare)
{
    const QString share = inst.scratch(QStringLiteral("share"));
    const QList<Entry> entries = {
        {QStringLiteral("a.dll"), QStringLiteral("Application\\Sub\\a.dll"), "from the share"},
        {QStringLiteral("b.dll"), QStringLiteral("application\\b.dll"), "bee"},
    };
    // On a share the manifest sits at Update/Product/RPCK/PCK.UMK, and each file at its
    // destination path below the share root with the Application part dropped.
    writeFile(share + QStringLiteral("/Update/Product/RPCK/PCK.UMK"), manifest(kProduct, QStringLiteral("2.0.0.0"), entries));
    writeFile(share + QStringLiteral("/Sub/a.dll"), "from the share");
    writeFile(share + QStringLiteral("/b.dll"), "bee");
    // RHost names the share folder; UpType=1 selects it as the source.
    configure(QStringLiteral("RHost=%1\r\n[UI]\r\nUpType=1\r\n").arg(share));

    TUpdateProduct job(&inst.config());
    Events ev;
    ev.attach(job);
    check(job);
    EXPECT_TRUE(ev.list.contains(QStringLiteral("loaded")));
    EXPECT_TRUE(job.NeedUpdate());
    ASSERT_TRUE(download(job, false));
    // The log value ends in the share path the file was copied from.
    EXPECT_EQ(logValue(kGot, QStringLiteral("a.dll")), QStringLiteral("Application\\Sub\\a.dll-") + share + QStringLiteral("/Sub/a.dll"));
    install(job);
    EXPECT_EQ(ev.installed.installed, 2);
    EXPECT_EQ(readFile(inst.path(QStringLiteral("Sub/a.dll"))), QByteArray("from the share"));
    // b.dll was listed under a lowercase application root and still lands in the program folder.
    EXPECT_EQ(readFile(inst.path(QStringLiteral("b.dll"))), QByteArray("bee"));
    // An update from a share sends nothing to the site.
    EXPECT_TRUE(site->requests().isEmpty());

    // The share has no Windows folder: a file of that root comes from the copy its installation
    // staged (as a full download keeps every file); one it never staged fails, named in the log.
    writeFile(share + QStringLiteral("/Update/Product/RPCK/PCK.UMK"),
              manifest(kProduct, QStringLiteral("3.0.0.0"), {{QStringLiteral("f.ttf"), QStringLiteral("Windows\\Fonts\\f.ttf"), "font"}}));
    TUpdateProduct unstaged(&inst.config());
    check(unstaged);
    // No copy exists under the share's Update/Product/Windows, so the download fails.
    EXPECT_FALSE(download(unstaged, false));
    EXPECT_EQ(logKeys(kFailed), QStringList{QStringLiteral("f.ttf")});
    // Putting the staged copy on the share lets the next job fetch it.
    writeFile(share + QStringLiteral("/Update/Product/Windows/Fonts/f.ttf"), "font");
    TUpdateProduct next(&inst.config());
    check(next);
    ASSERT_TRUE(download(next, false));
    EXPECT_EQ(logValue(kGot, QStringLiteral("f.ttf")),
              QStringLiteral("Windows\\Fonts\\f.ttf-") + share + QStringLiteral("/Update/Product/Windows/Fonts/f.ttf"));
    EXPECT_EQ(install(next).installed, 1);
    EXPECT_EQ(readFile(inst.windowsDir() + QStringLiteral("/Fonts/f.ttf")), QByteArray("font"));
    EXPECT_EQ(inst.config().ProductVer(), QStringLiteral("3.0.0.0"));

    // Another source type fetches nothing at all, and says the check failed.
    configure(QStringLiteral("RHost=%1\r\n[UI]\r\nUpType=2\r\n").arg(share));
    TUpdateProduct none(&inst.config());
    Events noneEvents;
    noneEvents.attach(none);
    check(none);
    // The job emits checkError alone, not even checkBegin.
    EXPECT_EQ(noneEvents.list, QStringList{QStringLiteral("checkError")});
    EXPECT_TRUE(site->requests().isEmpty());
}

// A destination in a folder that a link takes outside the program folder is never written; the
// entry counts as failed, is named in the log, and the version is not written as installed.
TEST_F(EngineTest, ADestinationThroughALinkCountsAsFailed)
{
    const QString outside = inst.scratch(QStringLiteral("outside"));
    QDir().mkpath(outside);
    // plugins inside the installation is a symbolic link to a folder outside it.
    ASSERT_TRUE(QFile::link(outside, inst.path(QStringLiteral("plugins"))));
    publish({{QStringLiteral("a.dll"), QStringLiteral("Application\\a.dll"), "new a"},
             {QStringLiteral("p.dll"), QStringLiteral("Application\\plugins\\p.dll"), "new p"}});
    TUpdateProduct job(&inst.config());
    check(job);
    job.BuildWorkList(false);
    // Both entries are on the work list; the link is refused only at install time.
    EXPECT_EQ(job.WorkList().size(), 2);
    ASSERT_TRUE(download(job, false));
    const TInstallResult result = install(job);
    EXPECT_EQ(result.total, 2);
    EXPECT_EQ(result.installed, 1);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(readFile(inst.path(QStringLiteral("a.dll"))), QByteArray("new a"));
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/p.dll")));
    // One failed entry keeps the old version in the settings.
    EXPECT_EQ(inst.config().ProductVer(), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(logKeys(QStringLiteral("安装失败")), QStringList{QStringLiteral("p.dll")});
}

TEST_F(EngineTest, InstallEndsTheProgramsItReplacesAndOnlyThen)
{
    // sleep serves as a program that runs for the given number of seconds; its copies stand for
    // the tool to replace and the main program.
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    const QString tool = inst.path(QStringLiteral("bin/tool"));
    const QString mainExe = inst.path(QStringLiteral("Quarrow"));
    QDir().mkpath(inst.path(QStringLiteral("bin")));
    ASSERT_TRUE(QFile::copy(sleep, tool));
    ASSERT_TRUE(QFile::copy(sleep, mainExe));
    // MainExeName names the main program the install must end.
    configure(QStringLiteral("MainExeName=Quarrow\r\n"));
    QProcess toolRun, mainRun;
    mainRun.start(mainExe, {QStringLiteral("30")});
    ASSERT_TRUE(mainRun.waitForStarted());

    // Nothing to install: no process is touched, and the package version is recorded.
    const QByteArray current = readFile(tool);
    // The listed tool is identical to the installed copy, so nothing needs replacing.
    publish({{QStringLiteral("tool"), QStringLiteral("Application\\bin\\tool"), current}});
    {
        TUpdateProduct job(&inst.config());
        Events ev;
        ev.attach(job);
        check(job);
        ASSERT_TRUE(download(job, false));
        install(job);
        // total 0: the main program is left running, yet the package version is recorded.
        EXPECT_EQ(ev.installed.total, 0);
        EXPECT_EQ(mainRun.state(), QProcess::Running);
        EXPECT_EQ(inst.config().ProductVer(), QStringLiteral("2.0.0.0"));
    }

    toolRun.start(tool, {QStringLiteral("30")});
    ASSERT_TRUE(toolRun.waitForStarted());
    // Gives the tool a moment to run before the install looks for it.
    QThread::msleep(100);
    publish({{QStringLiteral("tool"), QStringLiteral("Application\\bin\\tool"), "#!/bin/sh\nexit 0\n"}},
            QStringLiteral("3.0.0.0"));
    TUpdateProduct job(&inst.config());
    Events ev;
    ev.attach(job);
    check(job);
    ASSERT_TRUE(download(job, false));
    install(job);
    EXPECT_EQ(ev.installed.installed, 1);
    EXPECT_EQ(readFile(tool), QByteArray("#!/bin/sh\nexit 0\n"));
    // Replacing the tool ends both the tool and the main program; each is expected to report
    // SIGTERM as its exit code.
    ASSERT_TRUE(ended(toolRun, 5000));
    EXPECT_EQ(toolRun.exitCode(), SIGTERM);
    ASSERT_TRUE(ended(mainRun, 5000));
    EXPECT_EQ(mainRun.exitCode(), SIGTERM);
    EXPECT_EQ(inst.config().ProductVer(), QStringLiteral("3.0.0.0"));
}

TEST_F(EngineTest, AfterTheMainProgramWasToldToQuitTheInstallWaitsForItFirst)
{
    // The main program ends by itself a moment after it was told to; one that does not is asked.
    const QString mainExe = inst.path(QStringLiteral("Quarrow"));
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), mainExe));
    configure(QStringLiteral("MainExeName=Quarrow\r\n"));
    publish({{QStringLiteral("a.dll"), QStringLiteral("Application\\a.dll"), "a"}});
    // runs is the sleep time in seconds, patience how long the install waits in milliseconds. The
    // 0.4 s run ends by itself within 5000 ms with code 0; the 30 s run outlasts 300 ms and is
    // ended with SIGTERM.
    const struct { const char *what; const char *runs; int patience; int exitCode; } cases[] = {
        {"ends by itself", "0.4", 5000, 0},
        {"stays", "30", 300, SIGTERM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed so that each case has a.dll to install.
        QFile::remove(inst.path(QStringLiteral("a.dll")));
        QProcess main;
        main.start(mainExe, {QString::fromLatin1(c.runs)});
        ASSERT_TRUE(main.waitForStarted());
        QThread::msleep(50);
        TUpdateProduct job(&inst.config());
        job.SetExitPatience(c.patience);
        check(job);
        ASSERT_TRUE(download(job, false));
        EXPECT_EQ(install(job).installed, 1);
        ASSERT_TRUE(ended(main, 5000));
        EXPECT_EQ(main.exitCode(), c.exitCode);
    }
}

TEST_F(EngineTest, SelfUpdateInstallsChangedFilesOnly)
{
    // Published under the Self folder for TUpdateSelf; only Freshet differs from the installed
    // copy.
    publish({{QStringLiteral("Freshet"), QStringLiteral("Application\\Freshet"), "new updater"},
             {QStringLiteral("helper.so"), QStringLiteral("Application\\helper.so"), "same"}},
            QStringLiteral("1.0.0.0"), QStringLiteral("Self"));
    writeFile(inst.path(QStringLiteral("Freshet")), "old updater");
    writeFile(inst.path(QStringLiteral("helper.so")), "same");

    TUpdateSelf self(&inst.config());
    EXPECT_TRUE(runSelf(self));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("Freshet"))), QByteArray("new updater"));
    // Self paths are requested plainly, not percent-encoded like product paths, and the unchanged
    // helper.so is not fetched.
    EXPECT_EQ(site->requests(), (QStringList{QStringLiteral("/fh/Self/PCK.UMK"), QStringLiteral("/fh/Self/Application/Freshet")}));
    TPackDoc local;
    ASSERT_TRUE(local.Load(GetSelfLocalPackFile()));
    // The saved self pack holds one entry.
    EXPECT_EQ(local.Count(), 1);

    TUpdateSelf again(&inst.config());
    EXPECT_FALSE(runSelf(again)); // all files match: no download, no restart
    // Only the manifest is requested again: three requests in all.
    EXPECT_EQ(site->requests().size(), 3);
}

TEST_F(EngineTest, TheUpdaterUpdatesItselfWhollyOrNotAtAll)
{
    // Two files of the updater; the old ones are what a failed update must leave.
    writeFile(inst.path(QStringLiteral("Freshet")), "old updater");
    // Old contents of both files, checked after each failed run.
    writeFile(inst.path(QStringLiteral("helper.so")), "old helper");
    const QList<Entry> entries = {
        {QStringLiteral("Freshet"), QStringLiteral("Application\\Freshet"), "new updater", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 1},
        {QStringLiteral("helper.so"), QStringLiteral("Application\\helper.so"), "new helper", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 2},
    };
    publish(entries, QStringLiteral("1.0.0.0"), QStringLiteral("Self"));

    // One file does not arrive: nothing is installed.
    site->failNext(QStringLiteral("fh/Self/Application/helper.so"), 1);
    // A single failed fetch of helper.so fails the run, and both old files stay.
    TUpdateSelf first(&inst.config());
    EXPECT_FALSE(runSelf(first));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("Freshet"))), QByteArray("old updater"));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("helper.so"))), QByteArray("old helper"));

    // One file cannot be replaced (a folder stands in its place): the one already replaced is put back.
    QFile::remove(inst.path(QStringLiteral("helper.so")));
    // A folder at helper.so's path means that file cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(inst.path(QStringLiteral("helper.so"))));
    TUpdateSelf second(&inst.config());
    EXPECT_FALSE(runSelf(second));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("Freshet"))), QByteArray("old updater"));
    // A failed run saves no self pack.
    EXPECT_FALSE(QFile::exists(GetSelfLocalPackFile()));

    // With both in place, both are installed.
    ASSERT_TRUE(QDir(inst.path(QStringLiteral("helper.so"))).removeRecursively());
    TUpdateSelf third(&inst.config());
    EXPECT_TRUE(runSelf(third));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("Freshet"))), QByteArray("new updater"));
    EXPECT_EQ(readFile(inst.path(QStringLiteral("helper.so"))), QByteArray("new helper"));
}

TEST_F(EngineTest, StoppingEndsTheDownloadAndMutesTheJob)
{
    publish({{QStringLiteral("a.dll"), QStringLiteral("Application\\a.dll"), "a", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 1},
             {QStringLiteral("b.dll"), QStringLiteral("Application\\b.dll"), "b", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 2}});
    TUpdateProduct job(&inst.config());
    Events ev;
    ev.attach(job);
    check(job);
    bool secondRefused = false;
    // Runs as the first file starts: a second Download call must be refused, then the stop is set.
    QObject::connect(&job, &TUpdateProduct::OnFileBegin, [&](TFile *) {
        secondRefused = !job.Download(false); // a download is already running
        job.SetRunning(false);                // the user's "stop"
    });
    ev.list.clear();
    EXPECT_FALSE(download(job, false));
    EXPECT_TRUE(secondRefused);
    // Only the work-list event arrives; no got, failed or end event follows the stop.
    EXPECT_EQ(ev.list, QStringList{QStringLiteral("work:2")}) << "no event after the stop";
    EXPECT_EQ(site->requests().count(productUrlPath(QStringLiteral("Application%2Fb.dll"))), 0);
    EXPECT_TRUE(logKeys(kGot).isEmpty());
    // The stopped download left nothing to install, so a.dll stays absent.
    install(job);
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("a.dll"))));

    // While stopped, a check loads nothing; the next download runs again.
    QObject::disconnect(&job, &TUpdateProduct::OnFileBegin, nullptr, nullptr);
    // A check while stopped emits nothing, so the event list is unchanged.
    check(job);
    EXPECT_EQ(ev.list, QStringList{QStringLiteral("work:2")});
    // Yet the next download runs and its files install normally.
    ASSERT_TRUE(download(job, false));
    install(job);
    EXPECT_EQ(readFile(inst.path(QStringLiteral("b.dll"))), QByteArray("b"));
}

TEST_F(EngineTest, ACheckDuringADownloadLeavesTheManifestAlone)
{
    const QList<Entry> entries = {
        {QStringLiteral("a.dll"), QStringLiteral("Application\\a.dll"), "a", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 1},
        {QStringLiteral("b.dll"), QStringLiteral("Application\\b.dll"), "b", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 2}};
    publish(entries);
    TUpdateProduct job(&inst.config());
    Events ev;
    ev.attach(job);
    check(job);
    // Meanwhile the site publishes another package, and a check arrives while the first file is fetched.
    bool checked = false;
    QObject::connect(&job, &TUpdateProduct::OnFileBegin, [&](TFile *) {
        if (checked)
            return;
        checked = true;
        publish({{QStringLiteral("c.dll"), QStringLiteral("Application\\c.dll"), "c"}}, QStringLiteral("3.0.0.0"));
        job.CheckVersion();
    });
    ev.list.clear();
    ASSERT_TRUE(download(job, false));
    EXPECT_TRUE(checked);
    EXPECT_FALSE(ev.list.contains(QStringLiteral("checkBegin")));
    EXPECT_EQ(job.ProductVer(), QStringLiteral("2.0.0.0"));
    install(job);
    EXPECT_EQ(ev.installed.installed, 2);
    for (const Entry &e : entries)
        EXPECT_EQ(readFile(inst.path(e.name)), e.content) << e.name.toStdString();
}

TEST_F(EngineTest, StepsReturnAtOnceAndEndBySignals)
{
    publish({{QStringLiteral("a.dll"), QStringLiteral("Application\\a.dll"), "a", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 1},
             {QStringLiteral("b.dll"), QStringLiteral("Application\\b.dll"), "b", QStringLiteral("Always"), QStringLiteral("1.0.0.0"), 2}});
    TUpdateProduct job(&inst.config());
    // CheckVersion returns at once; CheckDone fires later from the event loop, and the spy waits
    // for it.
    QSignalSpy checked(&job, &TUpdateProduct::CheckDone);
    job.CheckVersion();
    EXPECT_TRUE(job.Checking());
    EXPECT_TRUE(checked.isEmpty()) << "the check runs in the event loop, not inside the call";
    EXPECT_FALSE(job.Download(false)) << "no download while the manifest is fetched";
    ASSERT_TRUE(checked.wait(10000));

    // A stop that arrives as an ordinary event while the first file is fetched ends the download
    // before the second; nothing the window does can run inside the job's own call.
    QSignalSpy done(&job, &TUpdateProduct::DownloadDone);
    // The stop is posted with a zero timer, so it runs as an ordinary event after OnFileBegin
    // returns.
    QObject::connect(&job, &TUpdateProduct::OnFileBegin, [&job] {
        QTimer::singleShot(0, [&job] { job.SetRunning(false); });
    });
    ASSERT_TRUE(job.Download(false));
    EXPECT_TRUE(job.Downloading());
    EXPECT_TRUE(done.isEmpty());
    ASSERT_TRUE(done.wait(10000));
    // DownloadDone's first argument is expected false after the stop.
    EXPECT_FALSE(done.first().first().toBool());
    EXPECT_FALSE(job.Downloading());
    EXPECT_EQ(site->requests().count(productUrlPath(QStringLiteral("Application%2Fb.dll"))), 0);
}
