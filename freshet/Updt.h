#pragma once
// The update engine: which files to replace, fetching them into the staging folder with retries
// and a log, and installing them all at once. TUpdateProduct keeps the product current and
// reports through signals; TUpdateSelf does the same quietly for the updater's own files.
//
// Every long step is driven by the event loop: a call starts the step and returns, and the step
// reports its end by a signal (CheckDone, DownloadDone, InstallDone, Finished). Nothing waits in a
// nested event loop, so a window that drives a job can never re-enter it.
#include "AppConfigUnit.h"
#include "FileInstall.h"
#include "Gttr.h"
#include "PCKDoc.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class IniFile;
class TProcessEnder;

struct TInstallResult
{
    int total = 0;      // entries in the work list
    int downloaded = 0; // entries staged
    int installed = 0;
    int failed = 0;
    bool restart = false; // a file was replaced while in use
};

// UrlEncode of UTF-8 bytes: letters, digits and ! $ ' ( ) * - . @ _ stay, a blank becomes "+",
// every other byte (also "/") becomes %XX.
QString UrlEncode(const QByteArray &bytes);
QString EncodeUrlPath(const QString &text);

class TUpdate : public QObject
{
    Q_OBJECT
public:
    // `config` is not owned. `forSelf` selects the updater's own staging folder.
    TUpdate(TAppConfig *config, bool forSelf, QObject *parent = nullptr);
    ~TUpdate() override;

    virtual void Cancel() {}

    TAppConfig *Config() const { return m_config; }
    TPackDoc &LocalPack() { return m_local; }
    TPackDoc &RemotePack() { return m_remote; }
    const QList<TFile *> &WorkList() const { return m_workList; }
    // What this run knows about an entry of the remote manifest.
    TFileState &State(const TFile *entry) { return m_states[entry]; }

    // Clearing the running flag stops downloads and installs between files and mutes the events.
    bool Running() const { return m_running; }
    void SetRunning(bool running) { m_running = running; }
    bool Busy() const { return m_busy; }

    // Marks the remote manifest's entries by their replace rules and builds the work list: the
    // marked entries (every installable one when `all`), smallest archive first.
    void BuildWorkList(bool all);

protected:
    QString stagingDir() const;
    // Loads the remote manifest; the work list and the marks of the old entries go with them.
    bool loadRemote(const QString &path);
    // Copies an installed entry into the local manifest (replacing one of the same name and path).
    void record(const TFile &entry);

    TAppConfig *m_config;
    bool m_forSelf;
    TPackDoc m_local;
    TPackDoc m_remote;
    QList<TFile *> m_workList;
    QHash<const TFile *, TFileState> m_states;
    bool m_running = true;
    bool m_busy = false;
};

class TUpdateProduct : public TUpdate
{
    Q_OBJECT
public:
    explicit TUpdateProduct(TAppConfig *config, QObject *parent = nullptr);
    ~TUpdateProduct() override;

    // Starts fetching the product's manifest from the update site (or the LAN share); CheckDone
    // follows when it has ended. Does nothing while a check or a download runs.
    void CheckVersion();
    bool Checking() const { return m_checking; }
    // The fetched manifest offers a newer package than [Config] ProductVer.
    bool NeedUpdate() const;
    // Starts fetching the work list's files into the staging folder; DownloadDone(ok) follows, ok
    // when no fetch failed and the download was not stopped. False at once (nothing starts) while
    // another download or a check runs, or when the settings name no source (DownloadRefusal).
    bool Download(bool all);
    // Why a download would fetch nothing now: [UI] UpType names neither the update site nor a LAN
    // share. Empty when a download can start.
    QString DownloadRefusal() const;
    bool Downloading() const { return m_downloading; }
    // Starts installing the staged files when every work-list entry is staged: the programs that
    // run them are ended first. OnInstalled, then InstallDone, follow.
    void Install();
    bool Installing() const { return m_installing; }
    void Cancel() override;

    // How long an install lets the main program end by itself before it asks it to (the main
    // program was told to quit); 0 asks at once.
    void SetExitPatience(int ms) { m_exitPatience = ms; }

    QString ProductVer() const { return m_remote.ProductVer(); }
    QString ProductInsideName() const { return m_config->ProductInsideName(); }
    QString DownloadSite() const { return m_downloadSite; }
    void SetDownloadSite(const QString &site) { m_downloadSite = site; }
    TFile *CurrentEntry() const { return m_current; }

    static QString LogFileName(); // <program folder>/FreshetFiles.log

Q_SIGNALS:
    // The events of the window; they fire only while the running flag is set.
    void OnCheckBegin();
    void OnCheckProgress(int percent);
    void OnFilesDescLoaded();
    void OnCheckError();
    void OnCheckEnd();
    void OnWorkList(const QList<TFile *> &workList);
    void OnFileBegin(TFile *entry);
    void OnFileProgress(int percent);
    void OnTotalProgress(int percent);
    void OnFileDownloaded(TFile *entry);
    void OnFileFailed(TFile *entry);
    void OnFileEnd(TFile *entry);
    void OnDownloadEnd(bool failed);
    void OnInstalled(const TInstallResult &result);

    // The ends of the steps; these fire whatever the running flag.
    void CheckDone();
    void DownloadDone(bool ok);
    void InstallDone(const TInstallResult &result);

private:
    bool manifestLoaded();
    void nextCheckSite();
    void startCheckFetch(TGetter *getter, const QString &source, const QString &site);
    void finishCheck();
    void noSourceToCheck();
    void nextFile();
    void attempt();
    void fileFetched(bool ok);
    void finishDownload();
    void installFiles();
    void connectFileEvents(TGetter *getter, TFile *entry);
    QString fileSource(const TFile &entry, int upType) const;

    // Check.
    bool m_checking = false;
    QStringList m_checkSites;
    int m_checkIndex = 0;
    bool m_checkErrorSeen = false, m_checkLoadFailed = false;
    // Download.
    TFile *m_current = nullptr;
    qint64 m_doneBytes = 0;
    qint64 m_totalBytes = 1;
    QString m_downloadSite;
    bool m_downloading = false;
    std::unique_ptr<TGetter> m_getter;
    std::unique_ptr<IniFile> m_log;
    QList<TFile *> m_pending;
    int m_next = 0;
    int m_attempt = 0;
    bool m_all = false;
    bool m_failed = false;
    QString m_source, m_destination;
    // Install.
    bool m_installing = false;
    int m_exitPatience = 0;
    TInstallResult m_result;
    TProcessEnder *m_ender = nullptr;
};

class TUpdateSelf : public TUpdate
{
    Q_OBJECT
public:
    explicit TUpdateSelf(TAppConfig *config, QObject *parent = nullptr);

    // Starts the check, download and install of the updater's own files; Finished follows.
    // `installed` is true when at least one file was installed: the local self manifest is then
    // saved and the caller restarts the updater. False at once while a run is under way.
    bool Run();
    bool Active() const { return m_runs; }
    void Cancel() override;

Q_SIGNALS:
    void Finished(bool installed);

private:
    void checked(bool ok);
    void nextFile();
    void install();
    void finish(bool installed);

    bool m_runs = false;
    std::unique_ptr<TGetter> m_getter;
    int m_next = 0;
};
