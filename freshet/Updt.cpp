#include "Updt.h"

#include "Common.h"
#include "DelphiText.h"
#include "IniFile.h"
#include "ProcessUtils.h"
#include "ProgramPaths.h"
#include "uCrc32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

const QString kFailedSection = QStringLiteral("下载失败");
const QString kDownloadedSection = QStringLiteral("已下载文件");
const QString kInstallFailedSection = QStringLiteral("安装失败");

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

// LAN source of an entry. The share is another installation's program folder: the "Application\"
// root maps to the share's root. The share has no Windows folder; a file of any other root comes
// from the copy that installation staged of it (`staging`, "Update/Product" or "Update/Self"),
// which a full download ("我是服务器") keeps for every file of the manifest. Anything that would
// read outside the share is refused (empty).
QString lanSource(const QString &rhost, const QString &destPath, const QString &staging)
{
    if (rhost.isEmpty())
        return {};
    const QString root = QStringLiteral("Application\\");
    const QString base = ProgramPaths::fromStored(rhost);
    const QString relative = destPath.startsWith(root, Qt::CaseInsensitive)
                                 ? destPath.mid(root.size())
                                 : staging + QLatin1Char('/') + destPath;
    if (Delphi::trim(relative).isEmpty())
        return {};
    const std::optional<QString> inside = ProgramPaths::confine(base, ProgramPaths::fromStored(relative));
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

// ---------------------------------------------------------------------------------------------

TUpdate::TUpdate(TAppConfig *config, bool forSelf, QObject *parent)
    : QObject(parent), m_config(config), m_forSelf(forSelf)
{
}

TUpdate::~TUpdate() = default;

QString TUpdate::stagingDir() const { return m_forSelf ? GetSelfDir() : GetProductDir(); }

bool TUpdate::loadRemote(const QString &path)
{
    m_workList.clear();
    m_states.clear();
    return m_remote.Load(path);
}

void TUpdate::record(const TFile &entry)
{
    TFile *copy = m_local.Find(entry.Name, entry.DestPath);
    if (!copy)
        copy = m_local.Add();
    *copy = entry;
}

void TUpdate::BuildWorkList(bool all)
{
    m_local.ClearEntries();
    m_local.SetProductInsideName(m_remote.ProductInsideName());
    m_workList.clear();
    m_states.clear();
    const QString configPath = m_config->fileName();

    for (const auto &owned : m_remote.Files()) {
        TFile &entry = *owned;
        TFileState &state = m_states[&entry];
        const QString dest = entry.ResolvedDestPath();
        const QString staged = StagedPathFor(stagingDir(), entry.DestPath);
        // A file whose destination leaves its folder (through a link) cannot be installed; it stays
        // in the work list so that the run counts it as failed and the version is not written as
        // if everything had been installed.
        const bool refused = dest.isEmpty() && DestPathRefused(entry.DestPath);
        if (!refused && (dest.isEmpty() || staged.isEmpty()))
            continue;
        // A staged copy from an earlier run is reused only when it is the file the manifest lists.
        auto checkStaged = [&entry, &state, &staged] {
            state.NeedsDownload = true;
            const QFileInfo stagedInfo(staged);
            if (stagedInfo.exists() || stagedInfo.isSymLink()) {
                if (stagedInfo.isFile() && !stagedInfo.isSymLink() && stagedInfo.size() == entry.Size
                    && FileCrc32Hex(staged).compare(entry.Crc32, Qt::CaseInsensitive) == 0) {
                    state.DownloadState = 2;
                    state.NeedsDownload = false;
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
        if (refused) {
            state.NeedsUpdate = true;
        } else if (!QFileInfo::exists(dest)) {
            state.NeedsUpdate = true;
        } else if (entry.ReplaceOption == roWhenExist) {
            // the existing file stays
        } else if (FileCrc32Hex(dest) == entry.Crc32) {
            // already the listed file
        } else if (entry.ReplaceOption == roOldVersion) {
            const QString installed = GetFileVersionText(dest);
            if (installed.compare(entry.Ver, Qt::CaseInsensitive) == 0)
                state.NeedsUpdate = !isUpdaterProgram(entry.Name);
            else
                state.NeedsUpdate = CompareVersion(installed, entry.Ver) == 2;
        } else {
            state.NeedsUpdate = true; // Always, and WhenWhole (a changed file is replaced too)
        }
        if (!all && state.NeedsUpdate)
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
    if (QFile::exists(remote) && !loadRemote(remote)) {
        FIRE(OnCheckError());
        return false;
    }
    FIRE(OnFilesDescLoaded());
    return true;
}

void TUpdateProduct::CheckVersion()
{
    // A check that arrives while files are fetched would reload the manifest under the entries
    // being fetched.
    if (m_checking || m_downloading)
        return;
    m_busy = true;
    m_checking = true;
    const int upType = m_config->UpType();
    if (upType == 0) {
        m_checkSites.clear();
        SplitString(QStringLiteral(";"), m_config->RemoteSiteList(), m_checkSites);
        m_checkIndex = 0;
        if (m_checkSites.isEmpty())
            QMetaObject::invokeMethod(this, &TUpdateProduct::noSourceToCheck, Qt::QueuedConnection);
        else
            nextCheckSite();
    } else if (upType == 1) {
        const QString source = ProgramPaths::fromStored(m_config->RHost()) + QStringLiteral("/Update/Product/RPCK/PCK.UMK");
        startCheckFetch(new TLocalLanGetter(this), source, QString());
    } else {
        QMetaObject::invokeMethod(this, &TUpdateProduct::noSourceToCheck, Qt::QueuedConnection);
    }
}

// Nothing could be fetched (no update site set, or no known kind of source): a failed check, so
// the window offers no update built on a manifest it never read.
void TUpdateProduct::noSourceToCheck()
{
    FIRE(OnCheckError());
    finishCheck();
}

// Every entry of the site list fetches the same manifest address; the files come later from the
// last entry whose turn worked.
void TUpdateProduct::nextCheckSite()
{
    if (m_checkIndex >= m_checkSites.size()) {
        finishCheck();
        return;
    }
    const QString site = m_checkSites.at(m_checkIndex++);
    const QString url = m_config->RemoteSite() + QLatin1Char('/') + m_config->FreshetHome() + QLatin1Char('/')
                        + m_config->ProductInsideName() + QStringLiteral("/PCK.umk");
    auto *getter = new THttpGetter(this);
    getter->SetProxy(m_config->ProxySettingForFetch());
    startCheckFetch(getter, url, site);
}

void TUpdateProduct::startCheckFetch(TGetter *getter, const QString &source, const QString &site)
{
    const bool http = qobject_cast<THttpGetter *>(getter) != nullptr;
    m_checkErrorSeen = false;
    m_checkLoadFailed = false;
    connect(getter, &TGetter::OnBegin, this, [this] {
        m_current = nullptr;
        m_doneBytes = 0;
        m_totalBytes = 1;
        FIRE(OnCheckBegin());
    });
    connect(getter, &TGetter::OnProgress, this, [this](int p) { FIRE(OnCheckProgress(p)); });
    connect(getter, &TGetter::OnError, this, [this] {
        m_checkErrorSeen = true;
        FIRE(OnCheckError());
    });
    connect(getter, &TGetter::OnSuccess, this, [this] { m_checkLoadFailed = !manifestLoaded(); });
    connect(getter, &TGetter::OnEnd, this, [this] { FIRE(OnCheckEnd()); });
    getter->SetDownloadLimit(kManifestDownloadLimit);
    connect(getter, &TGetter::Finished, this, [this, getter, site, http](bool ok) {
        getter->deleteLater();
        if (!ok && !m_checkErrorSeen)
            FIRE(OnCheckError()); // an unreadable archive is a failed check too
        if (!http) {
            finishCheck();
            return;
        }
        if (ok && !m_checkLoadFailed)
            m_downloadSite = site;
        nextCheckSite();
    });
    getter->Fetch(source, GetProductRemotePackFile());
}

void TUpdateProduct::finishCheck()
{
    m_checking = false;
    m_busy = false;
    Q_EMIT CheckDone();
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
        State(entry).DownloadState = 2;
        FIRE(OnFileDownloaded(entry));
    });
    connect(getter, &TGetter::OnError, this, [this, entry] {
        State(entry).DownloadState = 3;
        FIRE(OnFileFailed(entry));
    });
    connect(getter, &TGetter::OnEnd, this, [this, entry] {
        m_doneBytes += entry->ZipSize;
        // Halves go to the even neighbour.
        FIRE(OnTotalProgress(int(std::nearbyint(double(m_doneBytes) / double(m_totalBytes) * 100.0))));
        FIRE(OnFileProgress(0));
        FIRE(OnFileEnd(entry));
    });
    connect(getter, &TGetter::Finished, this, &TUpdateProduct::fileFetched);
}

QString TUpdateProduct::fileSource(const TFile &entry, int upType) const
{
    if (upType == 1)
        return lanSource(m_config->RHost(), entry.DestPath, QStringLiteral("Update/Product"));
    const QString site = m_downloadSite.isEmpty() ? m_config->RemoteSite() : m_downloadSite;
    return site + QLatin1Char('/') + m_config->FreshetHome() + QLatin1Char('/') + m_config->ProductInsideName()
           + QLatin1Char('/') + EncodeUrlPath(entry.UrlPath());
}

QString TUpdateProduct::DownloadRefusal() const
{
    const int upType = m_config->UpType();
    if (upType == 0 || upType == 1)
        return {};
    return QStringLiteral("升级设置中的升级类型（UpType=%1）无效，无法下载升级文件，本次升级未进行！"
                          "请在“升级设置”中选择网络升级或局域网升级。")
        .arg(upType);
}

bool TUpdateProduct::Download(bool all)
{
    // Without a source nothing would be staged, and the install would then report every file as
    // failed: refused before anything starts.
    if (m_downloading || m_checking || !DownloadRefusal().isEmpty())
        return false;
    m_downloading = true;
    m_running = true;
    const QString logName = LogFileName();
    QFile::remove(logName);
    m_log = std::make_unique<IniFile>(logName);
    m_busy = true;

    BuildWorkList(all);
    m_totalBytes = 0;
    for (const TFile *entry : std::as_const(m_workList))
        m_totalBytes += entry->ZipSize;
    if (m_totalBytes == 0)
        m_totalBytes = 1;
    m_doneBytes = 0;
    m_failed = false;
    m_all = all;
    m_pending = m_workList;
    m_next = 0;
    const int upType = m_config->UpType();
    m_getter = CreateGetter(upType);
    if (m_getter && upType == 0)
        m_getter->SetProxy(m_config->ProxySettingForFetch());
    if (!m_getter)
        m_pending.clear(); // no source: nothing is fetched
    FIRE(OnWorkList(m_workList));
    QMetaObject::invokeMethod(this, &TUpdateProduct::nextFile, Qt::QueuedConnection);
    return true;
}

void TUpdateProduct::nextFile()
{
    const int upType = m_config->UpType();
    while (m_next < m_pending.size()) {
        if (!m_running) {
            m_failed = true;
            m_getter->Cancel();
            break;
        }
        TFile *entry = m_pending.at(m_next++);
        const TFileState &state = State(entry);
        if (!state.NeedsDownload && (!m_all || FileCrc32Hex(entry->ResolvedDestPath()) == entry->Crc32))
            continue;
        m_current = entry;
        m_source = fileSource(*entry, upType);
        m_destination = entry->StagedPath(false);
        if (m_source.isEmpty() || m_destination.isEmpty()) {
            // Nothing to fetch from or into that stays inside its folder: a failure, not worth a retry.
            State(entry).DownloadState = 3;
            FIRE(OnFileFailed(entry));
            m_log->writeString(kFailedSection, entry->Name, entry->DestPath + QLatin1Char('-') + m_source);
            m_failed = true;
            continue;
        }
        connectFileEvents(m_getter.get(), entry);
        m_getter->SetExpected(entry->Size, entry->Crc32);
        m_getter->SetDownloadLimit(ExpectedDownloadLimit(entry->Size, entry->ZipSize));
        m_attempt = 0;
        attempt();
        return;
    }
    finishDownload();
}

void TUpdateProduct::attempt()
{
    ++m_attempt;
    m_getter->Fetch(m_source, m_destination);
}

// At most three attempts, 50 ms apart; a stop ends the download after the attempt under way.
void TUpdateProduct::fileFetched(bool ok)
{
    if (!m_running) {
        m_failed = true;
        finishDownload();
        return;
    }
    if (!ok && m_attempt < 3) {
        QTimer::singleShot(50, this, [this] {
            if (m_running) {
                attempt();
            } else {
                m_failed = true;
                finishDownload();
            }
        });
        return;
    }
    TFile *entry = m_current;
    if (!ok) {
        State(entry).DownloadState = 3; // also when the archive gave no file (no error event then)
        m_failed = true;
    }
    m_log->writeString(ok ? kDownloadedSection : kFailedSection, entry->Name,
                       entry->DestPath + QLatin1Char('-') + m_source);
    nextFile();
}

void TUpdateProduct::finishDownload()
{
    // The getter may be the sender of the signal we are in.
    if (m_getter)
        m_getter.release()->deleteLater();
    m_downloading = false;
    m_current = nullptr;
    if (!m_running)
        m_failed = true;
    FIRE(OnDownloadEnd(m_failed));
    m_busy = false;
    m_log.reset();
    Q_EMIT DownloadDone(!m_failed);
}

void TUpdateProduct::Install()
{
    if (m_installing)
        return;
    m_installing = true;
    m_busy = true;
    m_result = TInstallResult();
    m_result.total = int(m_workList.size());
    for (const TFile *entry : std::as_const(m_workList))
        m_result.downloaded += State(entry).DownloadState == 2 ? 1 : 0;

    // Programs are ended only when a file of theirs is about to change, and the main program only
    // together with them.
    QStringList running;
    if (m_result.downloaded == m_result.total) {
        for (const TFile *entry : std::as_const(m_workList)) {
            if (State(entry).DownloadState == 2 && State(entry).NeedsUpdate && !entry->ResolvedDestPath().isEmpty())
                running << entry->ResolvedDestPath() << InstallTargetPath(entry->DestPath);
        }
        const QString mainExe = m_config->MainExeName();
        if (!running.isEmpty() && !mainExe.isEmpty()) {
            const std::optional<QString> path = ProgramPaths::confine(GetAppDir(), ProgramPaths::fromStored(mainExe));
            if (path && QFile::exists(*path))
                running << *path;
        }
    }
    if (running.isEmpty()) {
        QMetaObject::invokeMethod(this, &TUpdateProduct::installFiles, Qt::QueuedConnection);
        return;
    }
    if (!m_ender) {
        m_ender = new TProcessEnder(this);
        connect(m_ender, &TProcessEnder::Done, this, &TUpdateProduct::installFiles);
    }
    m_ender->Start(running, m_exitPatience);
}

void TUpdateProduct::installFiles()
{
    if (m_result.downloaded == m_result.total) {
        for (TFile *entry : std::as_const(m_workList)) {
            if (!m_running)
                break;
            const TFileState &state = State(entry);
            if (state.DownloadState != 2)
                continue;
            const quint8 r = InstallFile(*entry, state, false);
            if (r == irFailed) {
                ++m_result.failed;
                // Named in the run's log beside its download, with where it should have gone.
                IniFile(LogFileName()).writeString(kInstallFailedSection, entry->Name,
                                                   entry->DestPath + QLatin1Char('-') + InstallTargetPath(entry->DestPath));
                continue;
            }
            ++m_result.installed;
            if (r == irReplacedInUse)
                m_result.restart = true;
            record(*entry);
        }
    }
    m_local.Save(GetProductLocalPackFile());
    if (m_result.installed == m_result.total)
        m_config->SetProductVer(m_remote.ProductVer());
    m_installing = false;
    m_busy = false;
    const TInstallResult result = m_result;
    FIRE(OnInstalled(result));
    Q_EMIT InstallDone(result);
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

bool TUpdateSelf::Run()
{
    if (m_runs)
        return false;
    m_runs = true;
    m_busy = true;
    const int upType = m_config->UpType();
    QString source;
    if (upType == 1)
        source = ProgramPaths::fromStored(m_config->RHost()) + QStringLiteral("/Update/Self/RPCK/PCK.UMK");
    else if (upType == 0)
        source = m_config->RemoteSite() + QLatin1Char('/') + m_config->FreshetHome() + QLatin1Char('/')
                 + m_config->SelfInsideName() + QStringLiteral("/PCK.UMK");
    m_getter = CreateGetter(upType);
    if (!m_getter) {
        QMetaObject::invokeMethod(this, [this] { finish(false); }, Qt::QueuedConnection);
        return true;
    }
    if (upType == 0)
        m_getter->SetProxy(m_config->ProxySettingForFetch());
    m_getter->SetDownloadLimit(kManifestDownloadLimit);
    connect(m_getter.get(), &TGetter::Finished, this, &TUpdateSelf::checked);
    m_getter->Fetch(source, GetSelfRemotePackFile());
    return true;
}

void TUpdateSelf::checked(bool ok)
{
    m_getter->disconnect(this);
    const QString remote = GetSelfRemotePackFile();
    if (!ok || (QFile::exists(remote) && !loadRemote(remote))) {
        finish(false);
        return;
    }
    BuildWorkList(false);
    if (m_workList.isEmpty()) {
        finish(false);
        return;
    }
    connect(m_getter.get(), &TGetter::Finished, this, [this](bool fetched) {
        State(m_workList.at(m_next - 1)).DownloadState = fetched ? 2 : 3;
        nextFile();
    });
    m_next = 0;
    nextFile();
}

void TUpdateSelf::nextFile()
{
    const int upType = m_config->UpType();
    while (m_next < m_workList.size()) {
        if (!m_running) {
            m_getter->Cancel();
            break;
        }
        TFile *entry = m_workList.at(m_next++);
        QString source;
        if (upType == 1)
            source = lanSource(m_config->RHost(), entry->DestPath, QStringLiteral("Update/Self"));
        else
            source = m_config->RemoteSite() + QLatin1Char('/') + m_config->FreshetHome() + QLatin1Char('/')
                     + m_config->SelfInsideName() + QLatin1Char('/') + entry->UrlPath();
        const QString destination = entry->StagedPath(true);
        if (source.isEmpty() || destination.isEmpty()) {
            State(entry).DownloadState = 3;
            continue;
        }
        m_getter->SetExpected(entry->Size, entry->Crc32);
        m_getter->SetDownloadLimit(ExpectedDownloadLimit(entry->Size, entry->ZipSize));
        m_getter->Fetch(source, destination);
        return;
    }
    install();
}

// All of it or none: the updater's files are installed only when every one of them arrived whole
// (size and checksum, checked by the getter), and those already replaced are put back when a
// later one cannot be, so that the updater never runs as a mix of two versions.
void TUpdateSelf::install()
{
    for (const TFile *entry : std::as_const(m_workList)) {
        if (State(entry).DownloadState != 2) {
            finish(false);
            return;
        }
    }
    struct Undo { QString target, backup; };
    QList<Undo> undo;
    const QString backups = GetSelfDir() + QStringLiteral("/Backup");
    QDir(backups).removeRecursively();
    QDir().mkpath(backups);
    auto rollBack = [&undo] {
        for (auto it = undo.crbegin(); it != undo.crend(); ++it) {
            if (it->backup.isEmpty()) {
                QFile::remove(it->target);
                continue;
            }
            const QString temp = CopyBeside(it->backup, it->target);
            if (temp.isEmpty() || !RenameOver(temp, it->target))
                QFile::remove(temp);
        }
    };
    bool ok = true;
    for (int i = 0; i < m_workList.size() && ok; ++i) {
        const TFile *entry = m_workList.at(i);
        Undo step{InstallTargetPath(entry->DestPath), {}};
        if (QFileInfo(step.target).isFile()) {
            step.backup = backups + QStringLiteral("/%1").arg(i);
            ok = QFile::copy(step.target, step.backup);
        }
        const quint8 result = ok ? InstallFile(*entry, State(entry), true) : quint8(irFailed);
        ok = result != irFailed;
        if (result == irReplaced || result == irReplacedInUse)
            undo << step;
    }
    if (!ok)
        rollBack();
    QDir(backups).removeRecursively();
    if (!ok) {
        finish(false);
        return;
    }
    for (const TFile *entry : std::as_const(m_workList))
        record(*entry);
    m_local.Save(GetSelfLocalPackFile());
    finish(true);
}

void TUpdateSelf::finish(bool installed)
{
    if (m_getter)
        m_getter.release()->deleteLater();
    m_runs = false;
    m_busy = false;
    Q_EMIT Finished(installed);
}
