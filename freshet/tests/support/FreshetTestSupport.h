#pragma once
// Fixtures for the updater tests: a program folder in a temporary directory, loopback update
// sites and proxies run by Python, and archives made with the same password as the site's.
#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TAppConfig;
class TGetter;
class TUpdateProduct;
class TUpdateSelf;
struct TInstallResult;

namespace FreshetTest {

// A program folder (QUARROW_HOME) and Windows folder in a temporary directory, with an
// "Update/Config/Update.ini" the updater reads its settings from.
class Installation
{
public:
    Installation();
    ~Installation();
    QString home() const;        // the program folder
    QString windowsDir() const;
    QString path(const QString &relative) const; // inside the program folder
    QString scratch(const QString &relative) const; // beside it, for sites and shares
    void writeIni(const QString &text) const; // replaces Update.ini (UTF-8 here is plain ASCII)
    TAppConfig &config();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldWindows;
    std::unique_ptr<TAppConfig> m_config;
};

// python3 testsite.py serve|proxy, on a free loopback port.
class Peer
{
public:
    static std::unique_ptr<Peer> site(const QString &root, const QString &workDir);
    static std::unique_ptr<Peer> proxy(const QString &workDir);
    // The dispatch service (dispatchpeer.py): answers from a JSON script, logs every call.
    static std::unique_ptr<Peer> dispatch(const QString &workDir);
    void setScript(const QByteArray &json);
    struct Call { QString action, op; QMap<QString, QString> args; };
    QList<Call> calls() const;
    QStringList ops() const; // the operations called, in order
    ~Peer();
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QStringList requests() const;            // request targets in arrival order
    void failNext(const QString &path, int count); // the decoded path below the root

private:
    Peer() = default;
    bool start(const QStringList &args, const QString &script = {});
    QProcess m_process;
    int m_port = 0;
    QString m_log, m_failFile, m_script;
};

QByteArray password();
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// `zip -P` archive holding `bytes` as `entryName`.
bool makeArchive(const QString &zipPath, const QString &entryName, const QByteArray &bytes,
                 const QByteArray &password = FreshetTest::password());
// Unencrypted archive with arbitrary entry names; "link:NAME=TARGET" makes a symbolic link entry.
bool makeRawArchive(const QString &zipPath, const QList<QPair<QString, QByteArray>> &entries,
                    const QStringList &links = {});
QString crcHex(const QByteArray &bytes);

// One entry of a manifest written by the tests.
struct Entry
{
    QString name;
    QString destPath;
    QByteArray content;
    QString replaceOption = QStringLiteral("Always");
    QString ver = QStringLiteral("1.0.0.0");
    int zipSize = -1; // -1: the content's size
};
QByteArray manifest(const QString &insideName, const QString &productVer, const QList<Entry> &entries);
// Puts into `folder` of a site an archive for every entry (at its DestPath) and the manifest as
// `manifestName` ("PCK.umk" for the product, "PCK.UMK" for the updater's own files).
bool publishOnSite(const QString &folder, const QString &insideName, const QString &productVer,
                   const QList<Entry> &entries, const QString &manifestName);

// The engine's steps end by signals; these start one and run the event loop until it has ended
// (at most `ms`; a step that does not end fails the test that waits for it).
bool fetch(TGetter &getter, const QString &source, const QString &destination, int ms = 30000);
void check(TUpdateProduct &job, int ms = 30000);
bool download(TUpdateProduct &job, bool all, int ms = 30000); // false also when refused
TInstallResult install(TUpdateProduct &job, int ms = 30000);
bool runSelf(TUpdateSelf &job, int ms = 30000);
// The process has ended (the event loop run by a wait may have seen it end already).
bool ended(QProcess &process, int ms);

} // namespace FreshetTest
