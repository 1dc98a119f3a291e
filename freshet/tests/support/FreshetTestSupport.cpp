/*
 * Test fixtures for the updater. Installation points QUARROW_HOME and QUARROW_WINDOWS_DIR at
 * folders in a temporary directory and restores the old values when it is destroyed. Peer starts a
 * python3 helper, takes the first line it prints as its port, and reads the helper's log
 * afterwards, either as GET lines or as one JSON call per line. The archive and manifest builders
 * make the zip files and GBK manifests a site serves, with sizes and CRCs worked out from each
 * entry's content. The step helpers start one engine step, then wait on a QSignalSpy until its
 * signal arrives.
 */
#include "FreshetTestSupport.h"

#include "AppConfigUnit.h"
#include "Gttr.h"
#include "Updt.h"
#include "GbkText.h"
#include "uCrc32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

namespace FreshetTest {

// Both old values are saved before being overridden so the destructor can put them back. The
// folders are created before the variables point at them.
Installation::Installation()
    : m_oldHome(qgetenv("QUARROW_HOME")), m_oldWindows(qgetenv("QUARROW_WINDOWS_DIR"))
{
    QDir().mkpath(home() + QStringLiteral("/Update/Config"));
    QDir().mkpath(windowsDir());
    qputenv("QUARROW_HOME", QFile::encodeName(home()));
    qputenv("QUARROW_WINDOWS_DIR", QFile::encodeName(windowsDir()));
}

Installation::~Installation()
{
    // The config is dropped while the variables still point at the temporary installation. m_dir
    // is declared first, so it is destroyed last and the temporary tree outlives every member that
    // points into it.
    m_config.reset();
    qputenv("QUARROW_HOME", m_oldHome);
    qputenv("QUARROW_WINDOWS_DIR", m_oldWindows);
}

QString Installation::home() const { return m_dir.path() + QStringLiteral("/home"); }
QString Installation::windowsDir() const { return m_dir.path() + QStringLiteral("/windows"); }
QString Installation::path(const QString &relative) const { return home() + QLatin1Char('/') + relative; }
// Only the parent folder is created, not the path itself. For example, scratch("site/a.txt")
// creates .../scratch/site and returns .../scratch/site/a.txt. An empty relative path ends in
// "/scratch/", whose absolutePath is the scratch folder itself.
QString Installation::scratch(const QString &relative) const
{
    const QString p = m_dir.path() + QStringLiteral("/scratch/") + relative;
    QDir().mkpath(QFileInfo(p).absolutePath());
    return p;
}

// The text is stored in GBK, so ASCII text comes out byte for byte and Chinese section names take
// their GBK form.
void Installation::writeIni(const QString &text) const
{
    writeFile(path(QStringLiteral("Update/Config/Update.ini")), Gbk::encode(text));
}

TAppConfig &Installation::config()
{
    // The config is built on first use with the explicit path, so a test can write or delete
    // Update.ini before the config exists. Later calls return the same object.
    if (!m_config)
        m_config = std::make_unique<TAppConfig>(path(QStringLiteral("Update/Config/Update.ini")));
    return *m_config;
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<Peer> Peer::site(const QString &root, const QString &workDir)
{
    std::unique_ptr<Peer> peer(new Peer);
    peer->m_log = workDir + QStringLiteral("/site-requests.log");
    peer->m_failFile = workDir + QStringLiteral("/site-failures.txt");
    // The log from any earlier run is removed and the failure file is emptied, so no requests are
    // inherited and no failures are scheduled.
    QFile::remove(peer->m_log);
    writeFile(peer->m_failFile, {});
    if (!peer->start({QStringLiteral("serve"), root, peer->m_log, peer->m_failFile}))
        return nullptr;
    return peer;
}

std::unique_ptr<Peer> Peer::proxy(const QString &workDir)
{
    std::unique_ptr<Peer> peer(new Peer);
    peer->m_log = workDir + QStringLiteral("/proxy-requests.log");
    // The proxy helper gets only its log path. There is no failure file or script.
    QFile::remove(peer->m_log);
    if (!peer->start({QStringLiteral("proxy"), peer->m_log}))
        return nullptr;
    return peer;
}

std::unique_ptr<Peer> Peer::dispatch(const QString &workDir)
{
    std::unique_ptr<Peer> peer(new Peer);
    peer->m_log = workDir + QStringLiteral("/dispatch-calls.log");
    peer->m_script = workDir + QStringLiteral("/dispatch-script.json");
    QFile::remove(peer->m_log);
    // The script starts as an empty JSON object. The helper lives in the same folder as the site
    // script.
    writeFile(peer->m_script, "{}");
    const QString script = QFileInfo(QStringLiteral(FRESHET_TEST_SITE)).absolutePath() + QStringLiteral("/dispatchpeer.py");
    if (!peer->start({peer->m_log, peer->m_script}, script))
        return nullptr;
    return peer;
}

void Peer::setScript(const QByteArray &json) { writeFile(m_script, json); }

QList<Peer::Call> Peer::calls() const
{
    QList<Call> out;
    // Each log line is parsed on its own. A line that is not a JSON object, including the empty
    // piece after the last newline, gives an empty object and is skipped. Argument values go
    // through toString, so a value that is not a string becomes empty.
    for (const QByteArray &line : readFile(m_log).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;
        Call call{o.value(QStringLiteral("action")).toString(), o.value(QStringLiteral("op")).toString(), {}};
        const QJsonObject args = o.value(QStringLiteral("args")).toObject();
        for (auto it = args.begin(); it != args.end(); ++it)
            call.args.insert(it.key(), it.value().toString());
        out << call;
    }
    return out;
}

QStringList Peer::ops() const
{
    QStringList out;
    for (const Call &c : calls())
        out << c.op;
    return out;
}

bool Peer::start(const QStringList &args, const QString &script)
{
    // With no script given, the site script FRESHET_TEST_SITE runs.
    m_process.start(QStringLiteral("python3"), QStringList{script.isEmpty() ? QStringLiteral(FRESHET_TEST_SITE) : script} + args);
    if (!m_process.waitForStarted(15000))
        return false;
    // The loop reads until the helper has printed one whole line, allowing 30 s for each wait.
    // That line is the port. Text that is not a number gives 0, so start returns false.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(30000))
            return false;
    }
    m_port = m_process.readLine().trimmed().toInt();
    return m_port > 0;
}

Peer::~Peer()
{
    // The helper is asked to stop first. It is killed only if it has not ended within 3 s.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QStringList Peer::requests() const
{
    QStringList out;
    for (const QByteArray &line : readFile(m_log).split('\n')) {
        // Only GET lines count, minus their prefix: "GET /a/PCK.umk" gives "/a/PCK.umk".
        if (line.startsWith("GET "))
            out << QString::fromUtf8(line.mid(4));
    }
    return out;
}

void Peer::failNext(const QString &path, int count)
{
    QFile f(m_failFile);
    f.open(QIODevice::Append);
    // The file is appended to, so several failures can be queued. For example, failNext("a/b.zip",
    // 2) adds the line "2 a/b.zip".
    f.write(QByteArray::number(count) + ' ' + path.toUtf8() + '\n');
}

// ---------------------------------------------------------------------------------------------

QByteArray password() { return QByteArrayLiteral(FRESHET_ARCHIVE_PASSWORD); }

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first. The result is true only if every byte was written,
    // and empty bytes leave an empty file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool makeArchive(const QString &zipPath, const QString &entryName, const QByteArray &bytes, const QByteArray &pw)
{
    QTemporaryDir work;
    if (!writeFile(work.filePath(entryName), bytes))
        return false;
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    // QFile::rename does not replace an existing file, so any old archive is removed first.
    QFile::remove(zipPath);
    // zip appends ".zip" to a name without one, so it writes a name of our choosing first.
    const QString made = work.filePath(QStringLiteral("archive.zip"));
    QProcess zip;
    // zip runs inside the work folder, so the entry is stored under its relative name entryName.
    zip.setWorkingDirectory(work.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-P"),
                                      QString::fromLatin1(pw), made, entryName});
    return zip.waitForFinished(30000) && zip.exitCode() == 0 && QFile::rename(made, zipPath);
}

bool makeRawArchive(const QString &zipPath, const QList<QPair<QString, QByteArray>> &entries, const QStringList &links)
{
    QTemporaryDir work;
    QStringList args{QStringLiteral(FRESHET_TEST_SITE), QStringLiteral("zip"), zipPath};
    int i = 0;
    for (const auto &e : entries) {
        // Each entry's bytes go into a numbered temporary file: the first entry becomes
        // "<work>/0", passed as "NAME=<work>/0". The entry name is therefore never used as a real
        // path.
        const QString source = work.filePath(QString::number(i++));
        writeFile(source, e.second);
        args << e.first + QLatin1Char('=') + source;
    }
    for (const QString &link : links)
        args << QStringLiteral("link:") + link;
    QDir().mkpath(QFileInfo(zipPath).absolutePath());
    QProcess py;
    py.start(QStringLiteral("python3"), args);
    return py.waitForFinished(30000) && py.exitCode() == 0;
}

QString crcHex(const QByteArray &bytes)
{
    // zlib's crc32 starting from 0 over the whole content, formatted by Crc32Hex.
    return Crc32Hex(uint32_t(crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()))));
}

static QString xmlAttr(QString s)
{
    // The ampersand is replaced first so the entities added after it are not escaped twice.
    return s.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('"'), QStringLiteral("&quot;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"));
}

QByteArray manifest(const QString &insideName, const QString &productVer, const QList<Entry> &entries)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<PackDoc ProductInsideName=\"%1\"%2>"
                                 "<FileDesc><Files>\r\n")
                      .arg(xmlAttr(insideName),
                           productVer.isNull() ? QString() : QStringLiteral(" ProductVer=\"%1\"").arg(productVer));
    for (const Entry &e : entries) {
        // The multi-argument arg fills %1 to %3, then the chained calls fill %4 to %7 in order.
        // ZipSize falls back to the content size while zipSize is negative.
        xml += QStringLiteral("<File Name=\"%1\" DestPath=\"%2\" Ver=\"%3\" Size=\"%4\" ZipSize=\"%5\" Desc=\"\" "
                              "Crc32=\"%6\" ReplaceOption=\"%7\"/>\r\n")
                   .arg(xmlAttr(e.name), xmlAttr(e.destPath), e.ver)
                   .arg(e.content.size())
                   .arg(e.zipSize < 0 ? e.content.size() : e.zipSize)
                   .arg(crcHex(e.content), e.replaceOption);
    }
    xml += QStringLiteral("</Files></FileDesc></PackDoc>\r\n");
    return Gbk::encode(xml);
}

bool publishOnSite(const QString &folder, const QString &insideName, const QString &productVer,
                   const QList<Entry> &entries, const QString &manifestName)
{
    for (const Entry &e : entries) {
        // Backslashes in DestPath become folder separators, and the archive's only entry is named
        // after the last part of the path.
        const QString path = folder + QLatin1Char('/') + QString(e.destPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!makeArchive(path, QFileInfo(path).fileName(), e.content))
            return false;
    }
    // The manifest archive always holds one entry named PCK.UMK, whatever manifestName is.
    return makeArchive(folder + QLatin1Char('/') + manifestName, QStringLiteral("PCK.UMK"),
                       manifest(insideName, productVer, entries));
}

namespace {

bool waitOn(QSignalSpy &spy, int ms)
{
    // The spy is checked before waiting because the signal may already have arrived, for example
    // during the call that started the step. A timeout records a non-fatal failure and returns
    // false.
    const bool ended = !spy.isEmpty() || spy.wait(ms);
    EXPECT_TRUE(ended) << "the step did not end in time";
    return ended;
}

} // namespace

bool fetch(TGetter &getter, const QString &source, const QString &destination, int ms)
{
    // The spy is connected before Fetch so that a signal emitted from inside the call is still
    // caught. The result is the first argument of the first Finished.
    QSignalSpy done(&getter, &TGetter::Finished);
    if (!getter.Fetch(source, destination))
        return false;
    return waitOn(done, ms) && done.first().first().toBool();
}

void check(TUpdateProduct &job, int ms)
{
    QSignalSpy done(&job, &TUpdateProduct::CheckDone);
    job.CheckVersion();
    waitOn(done, ms);
}

bool download(TUpdateProduct &job, bool all, int ms)
{
    QSignalSpy done(&job, &TUpdateProduct::DownloadDone);
    if (!job.Download(all))
        return false;
    return waitOn(done, ms) && done.first().first().toBool();
}

TInstallResult install(TUpdateProduct &job, int ms)
{
    TInstallResult result;
    // The lambda copies the result when the signal fires, and a default TInstallResult is returned
    // if it never fires. It captures a local by reference, so it is disconnected before returning.
    QMetaObject::Connection c = QObject::connect(&job, &TUpdateProduct::InstallDone,
                                                 [&result](const TInstallResult &r) { result = r; });
    QSignalSpy done(&job, &TUpdateProduct::InstallDone);
    job.Install();
    waitOn(done, ms);
    QObject::disconnect(c);
    return result;
}

bool runSelf(TUpdateSelf &job, int ms)
{
    QSignalSpy done(&job, &TUpdateSelf::Finished);
    if (!job.Run())
        return false;
    return waitOn(done, ms) && done.first().first().toBool();
}

bool ended(QProcess &process, int ms)
{
    // A process that has already stopped counts as ended without waiting.
    return process.state() == QProcess::NotRunning || process.waitForFinished(ms);
}

} // namespace FreshetTest
