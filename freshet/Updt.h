#pragma once
// The update engine: which files to replace, fetching them into the staging folder with retries
// and a log, and installing them all at once. TUpdateProduct keeps the product current and
// reports through signals; TUpdateSelf does the same quietly for the updater's own files.
#include "AppConfigUnit.h"
#include "Gttr.h"
#include "PCKDoc.h"

#include <QList>
#include <QObject>
#include <memory>

class IniFile;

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

// Ends the own processes that run any of the entries' destination files.
int KillProcessesUsingFiles(const QList<TFile *> &entries);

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

    // Clearing the running flag stops downloads and installs between files and mutes the events.
    bool Running() const { return m_running; }
    void SetRunning(bool running) { m_running = running; }
    bool Busy() const { return m_busy; }

    // Marks the remote manifest's entries by their replace rules and builds the work list: the
    // marked entries (every installable one when `all`), smallest archive first.
    void BuildWorkList(bool all);

protected:
    QString stagingDir() const;
    // Lets the window breathe and waits without blocking it.
    static void processEvents();
    static void pause(int ms);

    TAppConfig *m_config;
    bool m_forSelf;
    TPackDoc m_local;
    TPackDoc m_remote;
    QList<TFile *> m_workList;
    bool m_running = true;
    bool m_busy = false;
};

class TUpdateProduct : public TUpdate
{
    Q_OBJECT
public:
    explicit TUpdateProduct(TAppConfig *config, QObject *parent = nullptr);
    ~TUpdateProduct() override;

    // Fetches the product's manifest from the update site (or the LAN share) and loads it. Does
    // nothing while a download runs.
    void CheckVersion();
    // The fetched manifest offers a newer package than [Config] ProductVer.
    bool NeedUpdate() const;
    // Fetches the work list's files into the staging folder. True when no fetch failed and the
    // download was not stopped; false at once while another download runs.
    bool Download(bool all);
    // Installs the staged files when every work-list entry is staged; fires OnInstalled.
    void Install();
    void Cancel() override;

    QString ProductVer() const { return m_remote.ProductVer(); }
    QString ProductInsideName() const { return m_config->ProductInsideName(); }
    QString DownloadSite() const { return m_downloadSite; }
    void SetDownloadSite(const QString &site) { m_downloadSite = site; }
    TFile *CurrentEntry() const { return m_current; }

    static QString LogFileName(); // <program folder>/FreshetFiles.log

Q_SIGNALS:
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

private:
    bool manifestLoaded();
    void connectFileEvents(TGetter *getter, TFile *entry);
    bool fetchWithRetry(TGetter *getter, TFile *entry, const QString &source, const QString &destination,
                        IniFile &log);
    QString fileSource(const TFile &entry, int upType) const;

    TFile *m_current = nullptr;
    qint64 m_doneBytes = 0;
    qint64 m_totalBytes = 1;
    QString m_downloadSite;
    std::unique_ptr<TGetter> m_getter;
};

class TUpdateSelf : public TUpdate
{
    Q_OBJECT
public:
    explicit TUpdateSelf(TAppConfig *config, QObject *parent = nullptr);

    // Check, download and install the updater's own files. True when at least one file was
    // installed: the local self manifest is then saved and the caller restarts the updater.
    bool Run();
    void Cancel() override;

private:
    bool check();
    std::unique_ptr<TGetter> m_getter;
};
