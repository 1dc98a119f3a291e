// The manifest, checksums, destination paths, versions, installing one file and ending the
// processes that hold it.
#include "Common.h"
#include "FileInstall.h"
#include "GbkText.h"
#include "PCKDoc.h"
#include "ProcessUtils.h"
#include "uCrc32.h"
#include "support/FreshetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace FreshetTest;

namespace {

// A GBK-encoded manifest that declares gb2312. It holds three file entries, one with a lowercase
// tag, a "$10" size and an unknown option, and one with an upper-case option name, plus an "Other"
// element the loader skips. The non-ASCII names check decoding both ways.
const QByteArray kManifest = Gbk::encode(QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
    "<PackDoc ProductInsideName=\"产品\" ProductVer=\"3.2.1.0\"><FileDesc><Files>"
    "<File Name=\"甲.dll\" DestPath=\"Application\\子\\甲.dll\" Ver=\"1.0.0.1\" Size=\"10\" ZipSize=\"7\" Desc=\"说明\" Crc32=\"0A0B0C0D\" ReplaceOption=\"whenexist\"/>"
    "<file Name=\"b.exe\" DestPath=\"Application\\b.exe\" Ver=\"2.0\" Size=\"$10\" ZipSize=\"5\" Desc=\"\" Crc32=\"00000001\" ReplaceOption=\"Sometimes\"/>"
    "<Other Name=\"x\"/>"
    "<File Name=\"c.ttf\" DestPath=\"Windows\\Fonts\\c.ttf\" Ver=\"1.0.0.0\" Size=\"3\" ZipSize=\"3\" Desc=\"\" Crc32=\"00000002\" ReplaceOption=\"OLDVERSION\"/>"
    "</Files></FileDesc></PackDoc>"));

// A staged copy for `destPath` with `bytes`, and the entry that lists exactly those bytes.
TFile stage(const QString &destPath, const QByteArray &bytes, bool forSelf = false)
{
    TFile f;
    // Name is the part after the last backslash, and Size and Crc32 come from the bytes, so the
    // entry matches the staged copy exactly; forSelf picks the updater's own staging tree.
    f.Name = destPath.section(QLatin1Char('\\'), -1);
    f.DestPath = destPath;
    f.Size = int(bytes.size());
    f.Crc32 = crcHex(bytes);
    writeFile(f.StagedPath(forSelf), bytes);
    return f;
}

// The state used wherever an install is meant to be attempted; a default-constructed TFileState
// gives irNothing instead.
const TFileState kMarked{true, false, 2, {}};

// The system sleep found on PATH; tests copy it under new names so that processes can be told
// apart by executable path.
QString sleepBinary() { return QStandardPaths::findExecutable(QStringLiteral("sleep")); }

} // namespace

TEST(Manifest, LoadReadsEntriesInOrder)
{
    TPackDoc doc;
    QString error;
    ASSERT_TRUE(doc.LoadFromBytes(kManifest, &error)) << error.toStdString();
    EXPECT_EQ(doc.ProductInsideName(), QStringLiteral("产品"));
    EXPECT_EQ(doc.ProductVer(), QStringLiteral("3.2.1.0"));
    ASSERT_EQ(doc.Count(), 3); // "file" counts whatever its case, "Other" does not
    const TFile *a = doc.At(0);
    EXPECT_EQ(a->Name, QStringLiteral("甲.dll"));
    EXPECT_EQ(a->DestPath, QStringLiteral("Application\\子\\甲.dll"));
    EXPECT_EQ(a->Desc, QStringLiteral("说明"));
    EXPECT_EQ(a->Size, 10);
    EXPECT_EQ(a->ZipSize, 7);
    EXPECT_EQ(a->ReplaceOption, roWhenExist);       // names compare in any case
    EXPECT_EQ(doc.At(1)->ReplaceOption, roAlways);   // unknown name
    EXPECT_EQ(doc.At(1)->Size, 16);                  // Delphi integer text, "$" hex included
    EXPECT_EQ(doc.At(2)->ReplaceOption, roOldVersion);
    // Backslashes become forward slashes for the URL form.
    EXPECT_EQ(doc.At(0)->UrlPath(), QStringLiteral("Application/子/甲.dll"));

    // Find needs both the name and the destination path to match, with case significant in each.
    EXPECT_EQ(doc.Find(QStringLiteral("b.exe"), QStringLiteral("Application\\b.exe")), doc.At(1));
    EXPECT_EQ(doc.Find(QStringLiteral("B.exe"), QStringLiteral("Application\\b.exe")), nullptr);
    EXPECT_EQ(doc.Find(QStringLiteral("b.exe"), QStringLiteral("application\\b.exe")), nullptr);
}

TEST(Manifest, BadNumbersFailTheWholeLoadAndKeepThePrevious)
{
    TPackDoc doc;
    ASSERT_TRUE(doc.LoadFromBytes(kManifest));
    // A missing ZipSize attribute fails the load like bad text does; it is not read as zero.
    const struct { const char *what; QByteArray bytes; } bad[] = {
        {"size", QByteArray(kManifest).replace("Size=\"10\"", "Size=\"ten\"")},
        {"zipsize missing", QByteArray(kManifest).replace("ZipSize=\"5\"", "")},
        {"not xml", QByteArrayLiteral("<PackDoc><FileDesc>")},
        {"empty", QByteArray()},
    };
    // Every bad input must fail with a reason and leave the three earlier entries and the package
    // version as they were.
    for (const auto &b : bad) {
        QString error;
        EXPECT_FALSE(doc.LoadFromBytes(b.bytes, &error)) << b.what;
        EXPECT_FALSE(error.isEmpty()) << b.what;
        EXPECT_EQ(doc.Count(), 3) << b.what;
        EXPECT_EQ(doc.ProductVer(), QStringLiteral("3.2.1.0")) << b.what;
    }
    EXPECT_FALSE(doc.Load(QStringLiteral("/nonexistent/PCK.UMK")));
}

TEST(Manifest, DeepNestingIsRefusedNotACrash)
{
    // A site's manifest that nests far deeper than any manifest does: refused with a reason, the
    // previous entries kept; the whole thing fits in a small archive.
    TPackDoc doc;
    ASSERT_TRUE(doc.LoadFromBytes(kManifest));
    const int levels = 200000;
    // Balanced nesting inside Files and unclosed opening tags after PackDoc; at 200000 levels the
    // balanced form adds 200000 * 7 bytes, about 1.4 MB.
    const struct { const char *where; QByteArray bytes; } deep[] = {
        {"inside Files", QByteArray(kManifest).replace("<Other Name=\"x\"/>", QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels))},
        {"unclosed", "<PackDoc>" + QByteArray("<a>").repeated(levels)},
    };
    for (const auto &d : deep) {
        QString error;
        EXPECT_FALSE(doc.LoadFromBytes(d.bytes, &error)) << d.where;
        EXPECT_FALSE(error.isEmpty()) << d.where;
        EXPECT_EQ(doc.Count(), 3) << d.where;
    }
}

TEST(Manifest, SaveWritesGbkWithAttributesInOrder)
{
    QTemporaryDir dir;
    TPackDoc doc;
    ASSERT_TRUE(doc.LoadFromBytes(kManifest));
    // A changed product name, a description that needs escaping, and a new entry set only by name,
    // path and option.
    doc.SetProductInsideName(QStringLiteral("新名"));
    doc.At(1)->Desc = QStringLiteral("a \"quoted\" & <odd> 说明");
    TFile *added = doc.Add();
    added->Name = QStringLiteral("n.dll");
    added->DestPath = QStringLiteral("Application\\n.dll");
    added->ReplaceOption = roWhenWhole;
    // The LPCK folder does not exist yet, so a successful Save has made its parent folder.
    const QString path = dir.filePath(QStringLiteral("LPCK/PCK.UMK"));
    ASSERT_TRUE(doc.Save(path));

    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    EXPECT_TRUE(bytes.contains(Gbk::encode(QStringLiteral("甲.dll"))));
    const QString text = Gbk::decode(bytes);
    // A new entry is written with every attribute in a fixed order: empty Ver and Crc32, zero
    // sizes.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "<File Name=\"n.dll\" DestPath=\"Application\\n.dll\" Ver=\"\" Size=\"0\" ZipSize=\"0\" Desc=\"\" "
        "Crc32=\"\" ReplaceOption=\"WhenWhole\"")));
    // "whenexist" from the input is written back in its standard spelling.
    EXPECT_TRUE(text.contains(QStringLiteral("ReplaceOption=\"WhenExist\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("Other"))) << "saving rewrites the list only";

    TPackDoc again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(again.ProductInsideName(), QStringLiteral("新名"));
    EXPECT_EQ(again.ProductVer(), QStringLiteral("3.2.1.0"));
    ASSERT_EQ(again.Count(), 4);
    // Quotes, ampersand and angle brackets come back intact after save and load.
    EXPECT_EQ(again.At(1)->Desc, QStringLiteral("a \"quoted\" & <odd> 说明"));
    // The "$10" size read as 16 is still 16 after the round trip.
    EXPECT_EQ(again.At(1)->Size, 16);

    // A new manifest has an empty name and no package version.
    TPackDoc fresh;
    EXPECT_EQ(fresh.Count(), 0);
    EXPECT_TRUE(fresh.ProductVer().isEmpty());
    // A fresh manifest still writes the ProductInsideName attribute, with an empty value.
    EXPECT_TRUE(Gbk::decode(fresh.SaveToBytes()).contains(QStringLiteral("<PackDoc ProductInsideName=\"\"")));
}

TEST(Checksum, Crc32OfFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    writeFile(path, QByteArrayLiteral("123456789"));
    // "123456789" gives CBF43926, the standard CRC-32 check value.
    EXPECT_EQ(FileCrc32(path), 0xCBF43926u);
    EXPECT_EQ(FileCrc32Hex(path), QStringLiteral("CBF43926"));
    // Bigger than one read block, so the blocks chain.
    QByteArray big(200000, 'x');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    writeFile(path, big);
    EXPECT_EQ(FileCrc32Hex(path), crcHex(big));
    // A missing file and an empty file both give "00000000", so this digest alone cannot tell them
    // apart.
    EXPECT_EQ(FileCrc32Hex(dir.filePath(QStringLiteral("missing"))), QStringLiteral("00000000"));
    writeFile(path, {});
    EXPECT_EQ(FileCrc32Hex(path), QStringLiteral("00000000"));
}

TEST(Paths, ResolveDestPath)
{
    Installation inst;
    const QString app = QDir::cleanPath(inst.home());
    const QString win = QDir::cleanPath(inst.windowsDir());
    const struct { const char *dest; QString expected; } cases[] = {
        {"Windows\\Fonts\\x.ttf", win + QStringLiteral("/Fonts/x.ttf")},
        {"wINDOWS\\x.ttf", win + QStringLiteral("/x.ttf")},
        {"APPLICATION\\bin\\y.dll", app + QStringLiteral("/bin/y.dll")},
        {"Other\\y.dll", app + QStringLiteral("/y.dll")},
        {"Application\\Sub Dir\\文件.dll", app + QStringLiteral("/Sub Dir/文件.dll")},
        {"y.dll", QString()},
        {"Application\\..\\y.dll", QString()},
        {"Application\\a/../../y.dll", QString()},
        {"   ", QString()},
        {"Application\\", QString()},
        {"Application\\\\etc\\passwd", QString()},
        {"Application\\/etc/passwd", QString()},
        {"Application\\C:\\x.dll", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolveDestPath(QString::fromUtf8(c.dest)), c.expected) << c.dest;

    // A link inside the program folder that points elsewhere does not carry files out of it.
    QTemporaryDir outside;
    // A link inside the program folder that points outside it; resolving through it gives an empty
    // path.
    ASSERT_TRUE(QFile::link(outside.path(), inst.path(QStringLiteral("escape"))));
    EXPECT_EQ(ResolveDestPath(QStringLiteral("Application\\escape\\x.dll")), QString());

    TFile f;
    f.DestPath = QStringLiteral("Application\\Sub\\a.dll");
    // Staged paths are Update/Product or Update/Self under the program folder, plus the
    // destination path with forward slashes.
    EXPECT_EQ(f.StagedPath(false), app + QStringLiteral("/Update/Product/Application/Sub/a.dll"));
    EXPECT_EQ(f.StagedPath(true), app + QStringLiteral("/Update/Self/Application/Sub/a.dll"));
    EXPECT_EQ(GetProductRemotePackFile(), app + QStringLiteral("/Update/Product/RPCK/PCK.UMK"));
    EXPECT_EQ(GetSelfLocalPackFile(), app + QStringLiteral("/Update/Self/LPCK/PCK.UMK"));
    // After these calls the Self LPCK folder exists on disk.
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("/Update/Self/LPCK")).isDir());
}

TEST(Versions, CompareAndRecognise)
{
    const struct { const char *a, *b; int expected; } cases[] = {
        {"1.2", "1.2.0.0", 0},       {"1.10.0.0", "1.9.9.9", 1}, {"1.9.9.9", "1.10.0.0", 2},
        {"", "1.0", 255},            {"1.0a", "1.0", 255},       {"1.0", "1.0a", 255},
        {"1..2", "1.0.2", 0},        {"1.0.0.0.9", "1.0.0.0", 0}, {"007.1", "7.01", 0},
        {"99999999999999999999.0", "1.0", 1}, {"0.0.0.0", "0.0.0.1", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompareVersion(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected) << c.a << " vs " << c.b;
    EXPECT_TRUE(IsVersionString(QStringLiteral("1.2.3.4")));
    EXPECT_FALSE(IsVersionString(QStringLiteral(" 1.2")));

    QTemporaryDir dir;
    const QString marked = dir.filePath(QStringLiteral("m.bin"));
    writeFile(marked, QByteArrayLiteral("\x7f" "ELF....QUARROW-FILE-VERSION:4.3.2.1\0tail"));
    EXPECT_EQ(GetFileVersionText(marked), QStringLiteral("4.3.2.1"));
    EXPECT_EQ(GetFileVersionText(dir.filePath(QStringLiteral("none"))), QStringLiteral("0.0.0.0"));
}

TEST(Paths, SplitString)
{
    QStringList list{QStringLiteral("keep")};
    // Blank input leaves the list untouched; any other input replaces it. An empty middle piece is
    // kept, but the empty piece after a final separator is dropped.
    SplitString(QStringLiteral(";"), QStringLiteral("  "), list);
    EXPECT_EQ(list, QStringList{QStringLiteral("keep")});
    SplitString(QStringLiteral(";"), QStringLiteral("a;;b;"), list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    SplitString(QStringLiteral(";"), QStringLiteral("one"), list);
    EXPECT_EQ(list, QStringList{QStringLiteral("one")});
}

TEST(InstallFile, ReplacesOnlyWithTheListedFile)
{
    Installation inst;
    const QString dest = inst.path(QStringLiteral("bin/tool"));
    writeFile(dest, QByteArrayLiteral("old"));
    // The execute bit is set here so the check after the install can see that it is kept.
    QFile::setPermissions(dest, QFile::permissions(dest) | QFile::ExeOwner);

    TFile notMarked = stage(QStringLiteral("Application\\bin\\tool"), QByteArrayLiteral("new!"));
    // Without the marked state nothing is installed, even from a matching staged copy.
    EXPECT_EQ(InstallFile(notMarked, TFileState(), false), irNothing);
    EXPECT_EQ(readFile(dest), QByteArrayLiteral("old"));

    // Staged copies that are not what the manifest lists never replace anything.
    TFile wrongCrc = stage(QStringLiteral("Application\\bin\\tool"), QByteArrayLiteral("new!"));
    wrongCrc.Crc32 = QStringLiteral("12345678");
    TFile wrongSize = stage(QStringLiteral("Application\\bin\\tool"), QByteArrayLiteral("new!"));
    wrongSize.Size = 3;
    TFile missing = stage(QStringLiteral("Application\\bin\\tool"), QByteArrayLiteral("new!"));
    missing.DestPath = QStringLiteral("Other\\bin\\tool"); // the same destination, never staged
    TFile noDest = stage(QStringLiteral("Application\\bin\\tool"), QByteArrayLiteral("new!"));
    // With no folder part the destination does not resolve, so the install fails.
    noDest.DestPath = QStringLiteral("tool");
    for (const TFile *f : {&wrongCrc, &wrongSize, &missing, &noDest}) {
        EXPECT_EQ(InstallFile(*f, kMarked, false), irFailed);
        EXPECT_EQ(readFile(dest), QByteArrayLiteral("old"));
    }

    TFile good = stage(QStringLiteral("Application\\bin\\tool"), QByteArrayLiteral("new!"));
    good.Crc32 = good.Crc32.toLower(); // hex digits in either case
    EXPECT_EQ(InstallFile(good, kMarked, false), irReplaced);
    EXPECT_EQ(readFile(dest), QByteArrayLiteral("new!"));
    EXPECT_TRUE(QFile::permissions(dest) & QFile::ExeOwner) << "an executable stays executable";
    EXPECT_EQ(QDir(inst.path(QStringLiteral("bin"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("tool")}) << "no temporary file is left behind";

    // New folders are made; the updater's own files come from its own staging folder.
    TFile self = stage(QStringLiteral("Windows\\Fonts\\f.ttf"), QByteArrayLiteral("font"), true);
    EXPECT_EQ(InstallFile(self, kMarked, true), irReplaced);
    EXPECT_EQ(readFile(inst.windowsDir() + QStringLiteral("/Fonts/f.ttf")), QByteArrayLiteral("font"));

    // A file published as "nameXX_Ext" is installed as "name".
    TFile ext = stage(QStringLiteral("Application\\ab.dllXX_Ext"), QByteArrayLiteral("lib"));
    EXPECT_EQ(InstallFile(ext, kMarked, false), irReplaced);
    EXPECT_EQ(readFile(inst.path(QStringLiteral("ab.dll"))), QByteArrayLiteral("lib"));
    // The published name with the suffix is never written to the program folder.
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("ab.dllXX_Ext"))));
}

TEST(InstallFile, OverARunningProgram)
{
    Installation inst;
    const QString exe = inst.path(QStringLiteral("bin/sleeper"));
    QDir().mkpath(inst.path(QStringLiteral("bin")));
    ASSERT_TRUE(QFile::copy(sleepBinary(), exe));
    QProcess running;
    running.start(exe, {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    QThread::msleep(100);
    // The running copy of sleep holds its executable, so the file counts as in use.
    EXPECT_TRUE(ProcessUtils::IsFileInUse(exe));

    TFile f = stage(QStringLiteral("Application\\bin\\sleeper"), QByteArrayLiteral("#!/bin/sh\nexit 0\n"));
    // The install reports the in-use case and still puts the new content at the path while the old
    // process keeps running.
    EXPECT_EQ(InstallFile(f, kMarked, false), irReplacedInUse);
    EXPECT_EQ(readFile(exe), QByteArrayLiteral("#!/bin/sh\nexit 0\n"));
    EXPECT_EQ(running.state(), QProcess::Running) << "the running program is not disturbed";
    EXPECT_FALSE(QFile::exists(inst.path(QStringLiteral("bin/sleeper.tmp"))));
    EXPECT_FALSE(ProcessUtils::IsFileInUse(exe)) << "the new file is not the one running";
    running.kill();
    running.waitForFinished();
}

TEST(Processes, EndOnlyTheMatchingOnesAskingFirst)
{
    Installation inst;
    const QString target = inst.path(QStringLiteral("target"));
    const QString other = inst.path(QStringLiteral("other"));
    ASSERT_TRUE(QFile::copy(sleepBinary(), target));
    ASSERT_TRUE(QFile::copy(sleepBinary(), other));
    QProcess a, b;
    a.start(target, {QStringLiteral("30")});
    b.start(other, {QStringLiteral("30")});
    ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
    QThread::msleep(100);
    // The path is given in canonical form, matching QFileInfo's canonicalFilePath.
    EXPECT_EQ(GetProcessExePath(a.processId()), QFileInfo(target).canonicalFilePath());

    // Runs one TProcessEnder over the given paths, waits up to 5 s for Done, and returns how many
    // processes it asked to end.
    auto end = [](const QStringList &paths, int graceMs) {
        TProcessEnder ender;
        QSignalSpy done(&ender, &TProcessEnder::Done);
        ender.Start(paths, 0, graceMs);
        EXPECT_TRUE(done.wait(5000));
        return ender.Asked();
    };
    EXPECT_EQ(end({target}, 3000), 1);
    ASSERT_TRUE(ended(a, 3000));
    // A process ended by SIGTERM shows as a crash exit whose exit code is the signal number.
    EXPECT_EQ(a.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(a.exitCode(), SIGTERM) << "asked to end, not killed";
    EXPECT_EQ(b.state(), QProcess::Running);
    // An empty list asks no process to end.
    EXPECT_EQ(end({}, 3000), 0);

    // One that ignores the request is forced after the grace time.
    const QString shell = inst.path(QStringLiteral("stubborn"));
    // A copy of sh under its own name, so only this process matches the path.
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sh")), shell));
    // It waits on a builtin, so no child of it runs the same file; "ready" once the trap is set.
    QProcess c;
    // The trap makes the shell ignore TERM, and read keeps it waiting on stdin, which QProcess
    // holds open.
    c.start(shell, {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo ready; read line")});
    ASSERT_TRUE(c.waitForStarted());
    ASSERT_TRUE(c.waitForReadyRead(10000));
    // With a 300 ms grace the ender asks once and then forces the process, which ends by SIGKILL.
    EXPECT_EQ(end({shell}, 300), 1);
    ASSERT_TRUE(ended(c, 3000));
    EXPECT_EQ(c.exitCode(), SIGKILL);
    b.kill();
    b.waitForFinished();
}
