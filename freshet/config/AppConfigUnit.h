#pragma once
// The updater's settings: "Update\Config\Update.ini" beside the program. Every read and write goes
// straight to the file, so values the main program writes while the updater runs are seen at once.
// The proxy password is kept in the reversible form other installs read, so a file that holds
// one is made readable by its owner only whenever it is opened or written through here.
#include <QString>
#include <memory>

class IniFile;

// The proxy a getter connects through; an empty server means a direct connection.
struct TProxySetting
{
    QString server;
    int port = 0;
    QString user;
    QString password; // plain text, never logged
};

class TAppConfig
{
public:
    // The default file: <program folder>/Update/Config/Update.ini ("Update" is created on the way).
    TAppConfig();
    explicit TAppConfig(const QString &iniPath);
    ~TAppConfig();
    TAppConfig(const TAppConfig &) = delete;
    TAppConfig &operator=(const TAppConfig &) = delete;

    static QString defaultPath();
    QString fileName() const;
    // Why the last write failed (the file's folder is missing, the disk is full, ...).
    QString ErrorString() const;

    // Generic access, used by the typed readers and writers below.
    QString ReadString(const QString &section, const QString &key, const QString &def = {}) const;
    int ReadInteger(const QString &section, const QString &key, int def = 0) const;
    bool WriteString(const QString &section, const QString &key, const QString &value);
    bool WriteInteger(const QString &section, const QString &key, int value);

    // [Config]
    QString InstallPackageURL() const;
    QString ProductInsideName() const;
    QString ProductName() const;
    QString ProductVer() const;      // "0.0.0.0" when blank
    QString RemoteSite() const;      // retired update hosts map to the current one
    QString RemoteSiteList() const;  // ";"-separated; RemoteSite() when empty
    QString RHost() const;
    QString SelfInsideName() const;
    QString MainExeName() const;
    QString UpdateHintWebSite() const;
    QString FreshetHome() const;
    bool SetProductVer(const QString &value);
    bool SetRemoteSite(const QString &value);
    bool SetRHost(const QString &value);

    // [Proxy]
    QString ProxyServer() const;
    int ProxyPort() const;
    QString ProxyUser() const;
    QString ProxyPassword() const;   // unscrambled
    int ProxySetType() const;

    // [LaunchFlag]
    int LaunchUpdate() const;        // default 1
    bool SetLaunchUpdate(int value);
    int NotOpenNextTimeWhenRunMainExe() const; // always 0: the check box starts unchecked
    bool SetNotOpenNextTimeWhenRunMainExe(int value);

    // [UI]
    int UpMode() const;
    int UpType() const;              // 0 HTTP, 1 LAN, anything else: no source
    bool SetUpType(int value);       // 0 or 1

    // The proxy rule: the [Proxy] values only when UpMode = 1, UpType = 0 and SetType = 1, else
    // an empty setting (direct connection).
    TProxySetting ProxySettingForFetch() const;

    // The stored form of the proxy password: decimal integers joined by ",", one per character.
    static QString ScramblePassword(const QString &plain);
    static QString UnscramblePassword(const QString &stored);

    // Placeholders for the maker's addresses; the installation's Update.ini carries the real ones.
    static QString defaultInstallPackageUrl();
    static QString defaultDispatchUrl();
    static QString currentUpdateHost();
    static QStringList retiredUpdateHosts();

private:
    bool holdsPassword() const;
    void protectSecrets() const;

    std::unique_ptr<IniFile> m_ini;
};

// The updater program in the program folder ("Freshet.exe" on Windows), which the main program
// starts and the updater relaunches.
QString DefaultUpdaterPath();

// The dispatch service's settings, section "升级调度", read from the file at each use: its SOAP
// endpoint (URL), its namespace (Namespace, which also forms each call's SOAP action) and the mark
// of download sites that it does not ration (UnrationedSite, a content-delivery network's host).
QString ReadDispatchUrl(const QString &iniPath = TAppConfig::defaultPath());
QString ReadDispatchNamespace(const QString &iniPath = TAppConfig::defaultPath());
QString ReadDispatchUnrationedSite(const QString &iniPath = TAppConfig::defaultPath());
