#include "Updt.h"

#include "Common.h"
#include "DelphiText.h"
#include "IniFile.h"
#include "ProcessUtils.h"
#include "ProgramPaths.h"
#include "uCrc32.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

const QString kFailedSection = QStringLiteral("下载失败");
const QString kDownloadedSection = QStringLiteral("已下载文件");

QString cleanAbsolute(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isSettingsFile(const TFile &entry, const QString &resolved, const QString &configPath)
{
    const QString name = entry.Name.mid(qMax(entry.Name.lastIndexOf(QLatin1Char('\\')),
                                             entry.Name.lastIndexOf(QLatin1Char('/'))) + 1);
    if (Delphi::sameText(name, QStringLiteral("Update.ini")))
        return true;
    // Also where the file finally lands: "Update.iniXX_Ext" is installed as "Update.ini".
    const QString config = cleanAbsolute(configPath);
    return cleanAbsolute(resolved) == config || cleanAbsolute(InstallTargetPath(entry.DestPath)) == config;
}

// The updater's own program, by the Windows name sites have always listed and by its name here.
bool isUpdaterProgram(const QString &name)
{
    return Delphi::sameText(name, QStringLiteral("Freshet.exe")) || Delphi::sameText(name, QStringLiteral("Freshet"));
}

// LAN source of an entry: its "Application\" root maps to the share's root. Anything that would
// read outside the share is refused (empty).
QString lanSource(const QString &rhost, const QString &destPath)
{
    const QString root = QStringLiteral("Application\\");
    if (rhost.isEmpty() || !destPath.startsWith(root, Qt::CaseInsensitive))
        return {};
    const QString base = ProgramPaths::fromStored(rhost);
    const std::optional<QString> inside = ProgramPaths::confine(base, ProgramPaths::fromStored(destPath.mid(root.size())));
    return inside ? *inside : QString();
}

} // namespace

QString UrlEncode(const QByteArray &bytes)
{
    static const QByteArray keep("!$'()*-.@_");
    QString out;
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || keep.contains(ch))
            out += QLatin1Char(ch);
        else if (c == ' ')
            out += QLatin1Char('+');
        else
            out += QStringLiteral("%%1").arg(int(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString EncodeUrlPath(const QString &text) { return UrlEncode(text.toUtf8()); }

int KillProcessesUsingFiles(const QList<TFile *> &entries)
{
    QStringList paths;
    for (const TFile *entry : entries) {
        const QString dest = entry->ResolvedDestPath();
        if (!dest.isEmpty())
            paths << dest;
    }
    return ProcessUtils::KillProcessesByPaths(paths);
}

// ---------------------------------------------------------------------------------------------

TUpdate::TUpdate(TAppConfig *config, bool forSelf, QObject *parent)
    : QObject(parent), m_config(config), m_forSelf(forSelf)
{
}

TUpdate::~TUpdate() = default;

QString TUpdate::stagingDir() const { return m_forSelf ? GetSelfDir() : GetProductDir(); }

void TUpdate::processEvents() { QCoreApplication::processEvents(); }

void TUpdate::pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TUpdate::BuildWorkList(bool all)
{
    m_local.ClearEntries();
    m_local.SetProductInsideName(m_remote.ProductInsideName());
    m_workList.clear();
    const QString configPath = m_config->fileName();

    for (const auto &owned : m_remote.Files()) {
        TFile &entry = *owned;
        entry.NeedsUpdate = false;
        entry.StagingName.clear();
        const QString dest = entry.ResolvedDestPath();
        const QString staged = StagedPathFor(stagingDir(), entry.DestPath);
        if (dest.isEmpty() || staged.isEmpty())
            continue;
        // A staged copy from an earlier run is reused only when it is the file the manifest lists.
        auto checkStaged = [&entry, &staged] {
            entry.NeedsDownload = true;
            entry.DownloadState = 0; // a state left from an earlier download is only kept with its file
            const QFileInfo stagedInfo(staged);
            if (stagedInfo.exists() || stagedInfo.isSymLink()) {
                if (stagedInfo.isFile() && !stagedInfo.isSymLink() && stagedInfo.size() == entry.Size
                    && FileCrc32Hex(staged).compare(entry.Crc32, Qt::CaseInsensitive) == 0) {
                    entry.DownloadState = 2;
                    entry.NeedsDownload = false;
                } else {
                    QFile::remove(staged);
                }
            }
        };

        // The settings file is the installation's own, by name and by where it would land: never
        // marked. A full download still stages it like any other entry, so that it does not keep
        // the install from running (an install needs every work-list entry staged).
        if (isSettingsFile(entry, dest, configPath)) {
            if (all) {
                checkStaged();
                m_workList << &entry;
            }
            continue;
        }

        checkStaged();
        if (all)
            m_workList << &entry;
        if (!QFileInfo::exists(dest)) {
            entry.NeedsUpdate = true;
        } else if (entry.ReplaceOption == roWhenExist) {
            // the existing file stays
        } else if (FileCrc32Hex(dest) == entry.Crc32) {
            // already the listed file
        } else if (entry.ReplaceOption == roOldVersion) {
            const QString installed = GetFileVersionText(dest);
            if (installed.compare(entry.Ver, Qt::CaseInsensitive) == 0)
                entry.NeedsUpdate = !isUpdaterProgram(entry.Name);
            else
                entry.NeedsUpdate = CompareVersion(installed, entry.Ver) == 2;
        } else {
            entry.NeedsUpdate = true; // Always, and WhenWhole (a changed file is replaced too)
        }
        if (!all && entry.NeedsUpdate)
            m_workList << &entry;
    }
    std::stable_sort(m_workList.begin(), m_workList.end(),
                     [](const TFile *a, const TFile *b) { return a->ZipSize < b->ZipSize; });
}

// ---------------------------------------------------------------------------------------------

#define FIRE(signal) \
    do { \
        if (m_running) \
            Q_EMIT signal; \
    } while (false)

TUpdateProduct::TUpdateProduct(TAppConfig *config, QObject *parent) : TUpdate(config, false, parent) {}

TUpdateProduct::~TUpdateProduct() = default;

QString TUpdateProduct::LogFileName() { return GetAppDir() + QStringLiteral("/FreshetFiles.log"); }

bool TUpdateProduct::manifestLoaded()
{
    if (!m_running)
        return true;
    const QString local = GetProductLocalPackFile();
    if (QFile::exists(local))
        m_local.Load(local); // only a record of earlier installs; a damaged one changes nothing
    const QString remote = GetProductRemotePackFile();
    if (QFile::exists(remote) && !m_remote.Load(remote)) {
        FIRE(OnCheckError());
        return false;
    }
    FIRE(OnFilesDescLoaded());
    return true;
}

void TUpdateProduct::CheckVersion()
{
    // A check that arrives while files are fetched (through the messages processed meanwhile)
    // would reload the manifest under the entries being fetched.
    if (m_getter)
        return;
    m_busy = true;
    const int upType = m_config->UpType();
    auto wire = [this](TGetter *getter, bool *errorSeen, bool *loadFailed) {
        connect(getter, &TGetter::OnBegin, this, [this] {
            m_current = nullptr;
            m_doneBytes = 0;
            m_totalBytes = 1;
            FIRE(OnCheckBegin());
        });
        connect(getter, &TGetter::OnProgress, this, [this](int p) { FIRE(OnCheckProgress(p)); });
        connect(getter, &TGetter::OnError, this, [this, errorSeen] {
            *errorSeen = true;
            FIRE(OnCheckError());
        });
        connect(getter, &TGetter::OnSuccess, this, [this, loadFailed] { *loadFailed = !manifestLoaded(); });
        connect(getter, &TGetter::OnEnd, this, [this] { FIRE(OnCheckEnd()); });
    };

    if (upType == 0) {
        QStringList sites;
        SplitString(QStringLiteral(";"), m_config->RemoteSiteList(), sites);
        const QString url = m_config->RemoteSite() + QLatin1Char('/') + m_config->FreshetHome() + QLatin1Char('/')
                            + m_config->ProductInsideName() + QStringLiteral("/PCK.umk");
        for (const QString &site : sites) {
            THttpGetter getter;
            getter.SetProxy(m_config->ProxySettingForFetch());
            bool errorSeen = false, loadFailed = false;
            wire(&getter, &errorSeen, &loadFailed);
            const bool ok = getter.Fetch(url, GetProductRemotePackFile());
            if (ok && !loadFailed)
                m_downloadSite = site;
            else if (!ok && !errorSeen)
                FIRE(OnCheckError()); // an unreadable archive is a failed check too
        }
    } else if (upType == 1) {
        TLocalLanGetter getter;
        bool errorSeen = false, loadFailed = false;
        wire(&getter, &errorSeen, &loadFailed);
        const QString source = ProgramPaths::fromStored(m_config->RHost()) + QStringLiteral("/Update/Product/RPCK/PCK.UMK");
        if (!getter.Fetch(source, GetProductRemotePackFile()) && !errorSeen)
            FIRE(OnCheckError());
    }
    m_busy = false;
}

bool TUpdateProduct::NeedUpdate() const
{
    const QString remote = m_remote.ProductVer();
    if (remote.isEmpty())
        return false;
    return CompareVersion(m_config->ProductVer(), remote) == 2;
}

void TUpdateProduct::connectFileEvents(TGetter *getter, TFile *entry)
{
    getter->disconnect(this);
    connect(getter, &TGetter::OnBegin, this, [this, entry] {
        FIRE(OnFileProgress(0));
        FIRE(OnFileBegin(entry));
    });
    connect(getter, &TGetter::OnProgress, this, [this](int p) { FIRE(OnFileProgress(p)); });
    connect(getter, &TGetter::OnSuccess, this, [this, entry] {
        entry->DownloadState = 2;
        FIRE(OnFileDownloaded(entry));
    });
    connect(getter, &TGetter::OnError, this, [this, entry] {
        entry->DownloadState = 3;
        FIRE(OnFileFailed(entry));
    });
    connect(getter, &TGetter::OnEnd, this, [this, entry] {
        m_doneBytes += entry->ZipSize;
        // Halves go to the even neighbour.
        FIRE(OnTotalProgress(int(std::nearbyint(double(m_doneBytes) / double(m_totalBytes) * 100.0))));
        FIRE(OnFileProgress(0));
        FIRE(OnFileEnd(entry));
    });
}

QString TUpdateProduct::fileSource(const TFile &entry, int upType) const
{
    if (upType == 1)
        return lanSource(m_config->RHost(), entry.DestPath);
    const QString site = m_downloadSite.isEmpty() ? m_config->RemoteSite() : m_downloadSite;
    return site + QLatin1Char('/') + m_config->FreshetHome() + QLatin1Char('/') + m_config->ProductInsideName()
           + QLatin1Char('/') + EncodeUrlPath(entry.UrlPath());
}

bool TUpdateProduct::fetchWithRetry(TGetter *getter, TFile *entry, const QString &source,
                                    const QString &destination, IniFile &log)
{
    if (source.isEmpty() || destination.isEmpty()) {
        // Nothing to fetch from or into that stays inside its folder: a failure, not worth a retry.
        entry->DownloadState = 3;
        FIRE(OnFileFailed(entry));
        log.writeString(kFailedSection, entry->Name, entry->DestPath + QLatin1Char('-') + source);
        return false;
    }
    bool ok = false;
    for (int attempt = 1;; ++attempt) {
        ok = getter->Fetch(source, destination);
        if (!m_running)
            return false;
        if (ok || attempt >= 3)
            break;
        pause(50);
    }
    if (!ok)
        entry->DownloadState = 3; // also when the archive gave no file (no error event then)
    log.writeString(ok ? kDownloadedSection : kFailedSection, entry->Name,
                    entry->DestPath + QLatin1Char('-') + source);
    return ok;
}

bool TUpdateProduct::Download(bool all)
{
    if (m_getter)
        return false;
    m_running = true;
    const QString logName = LogFileName();
    QFile::remove(logName);
    IniFile log(logName);
    m_busy = true;
    processEvents();

    BuildWorkList(all);
    m_totalBytes = 0;
    for (const TFile *entry : m_workList)
        m_totalBytes += entry->ZipSize;
    if (m_totalBytes == 0)
        m_totalBytes = 1;
    m_doneBytes = 0;
    bool failed = false;
    FIRE(OnWorkList(m_workList));

    const int upType = m_config->UpType();
    m_getter = CreateGetter(upType);
    if (m_getter) {
        if (upType == 0)
            m_getter->SetProxy(m_config->ProxySettingForFetch());
        const QList<TFile *> work = m_workList;
        for (TFile *entry : work) {
            processEvents();
            if (!m_running) {
                failed = true;
                m_getter->Cancel();
                break;
            }
            if (!entry->NeedsDownload && (!all || FileCrc32Hex(entry->ResolvedDestPath()) == entry->Crc32))
                continue;
            m_current = entry;
            connectFileEvents(m_getter.get(), entry);
            m_getter->SetExpected(entry->Size, entry->Crc32);
            if (!fetchWithRetry(m_getter.get(), entry, fileSource(*entry, upType), entry->StagedPath(false), log))
                failed = true;
        }
    }

    m_getter.reset();
    if (!m_running)
        failed = true;
    FIRE(OnDownloadEnd(failed));
    m_busy = false;
    return !failed;
}

void TUpdateProduct::Install()
{
    m_busy = true;
    TInstallResult result;
    result.total = int(m_workList.size());
    for (const TFile *entry : m_workList)
        result.downloaded += entry->DownloadState == 2 ? 1 : 0;

    if (result.downloaded == result.total) {
        QList<TFile *> toInstall;
        for (TFile *entry : m_workList) {
            if (entry->DownloadState == 2 && entry->NeedsUpdate)
                toInstall << entry;
        }
        // Programs are ended only when a file of theirs is about to change.
        if (!toInstall.isEmpty()) {
            KillProcessesUsingFiles(toInstall);
            const QString mainExe = m_config->MainExeName();
            if (!mainExe.isEmpty()) {
                const std::optional<QString> path = ProgramPaths::confine(GetAppDir(), ProgramPaths::fromStored(mainExe));
                if (path && QFile::exists(*path))
                    ProcessUtils::KillProcessesByPaths({*path});
            }
        }
        for (TFile *entry : m_workList) {
            if (!m_running)
                break;
            if (entry->DownloadState != 2)
                continue;
            const quint8 r = InstallFile(*entry, false);
            if (r == irFailed) {
                ++result.failed;
                continue;
            }
            ++result.installed;
            if (r == irReplacedInUse)
                result.restart = true;
            TFile *record = m_local.Find(entry->Name, entry->DestPath);
            if (!record)
                record = m_local.Add();
            *record = *entry;
        }
    }
    m_local.Save(GetProductLocalPackFile());
    if (result.installed == result.total)
        m_config->SetProductVer(m_remote.ProductVer());
    FIRE(OnInstalled(result));
    m_busy = false;
}

void TUpdateProduct::Cancel()
{
    if (m_getter)
        m_getter->Cancel();
}

// ---------------------------------------------------------------------------------------------

TUpdateSelf::TUpdateSelf(TAppConfig *config, QObject *parent) : TUpdate(config, true, parent) {}

void TUpdateSelf::Cancel()
{
    if (m_getter)
        m_getter->Cancel();
}

bool TUpdateSelf::check()
{
    const int upType = m_config->UpType();
    QString source;
    if (upType == 1)
        source = ProgramPaths::fromStored(m_config->RHost()) + QStringLiteral("/Update/Self/RPCK/PCK.UMK");
    else if (upType == 0)
        source = m_config->RemoteSite() + QLatin1Char('/') + m_config->FreshetHome() + QLatin1Char('/')
                 + m_config->SelfInsideName() + QStringLiteral("/PCK.UMK");
    else
        return false;
    std::unique_ptr<TGetter> getter = CreateGetter(upType);
    if (upType == 0)
        getter->SetProxy(m_config->ProxySettingForFetch());
    const QString remote = GetSelfRemotePackFile();
    if (!getter->Fetch(source, remote))
        return false;
    if (QFile::exists(remote) && !m_remote.Load(remote))
        return false;
    BuildWorkList(false);
    return true;
}

bool TUpdateSelf::Run()
{
    m_busy = true;
    if (!check() || m_workList.isEmpty()) {
        m_busy = false;
        return false;
    }
    const int upType = m_config->UpType();
    m_getter = CreateGetter(upType);
    if (upType == 0)
        m_getter->SetProxy(m_config->ProxySettingForFetch());
    for (TFile *entry : std::as_const(m_workList)) {
        if (!m_running) {
            m_getter->Cancel();
            break;
        }
        QString source;
        if (upType == 1)
            source = lanSource(m_config->RHost(), entry->DestPath);
        else
            source = m_config->RemoteSite() + QLatin1Char('/') + m_config->FreshetHome() + QLatin1Char('/')
                     + m_config->SelfInsideName() + QLatin1Char('/') + entry->UrlPath();
        m_getter->SetExpected(entry->Size, entry->Crc32);
        const bool ok = !source.isEmpty() && m_getter->Fetch(source, entry->StagedPath(true));
        entry->DownloadState = ok ? 2 : 3;
    }
    m_getter.reset();

    int recorded = 0;
    for (TFile *entry : std::as_const(m_workList)) {
        if (entry->DownloadState != 2 || InstallFile(*entry, true) == irFailed)
            continue;
        TFile *record = m_local.Find(entry->Name, entry->DestPath);
        if (!record)
            record = m_local.Add();
        *record = *entry;
        ++recorded;
    }
    if (recorded > 0)
        m_local.Save(GetSelfLocalPackFile());
    m_busy = false;
    return recorded > 0;
}
