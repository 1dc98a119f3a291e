/*
 * Reads and writes the updater's settings file through one IniFile that TAppConfig owns. Every
 * typed getter goes through ReadString or ReadInteger and falls back to a default when the key is
 * missing. Every write goes through WriteString or WriteInteger, which narrow the file's
 * permissions around the write whenever it holds a proxy password. That password is stored
 * scrambled, as comma-separated numbers made from its GBK bytes. The free functions read the
 * dispatch section from whatever INI path they are given.
 */
#include "AppConfigUnit.h"

#include "DelphiText.h"
#include "GbkText.h"
#include "IniFile.h"
#include "ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {

const QString kConfig = QStringLiteral("Config");
const QString kProxy = QStringLiteral("Proxy");
const QString kLaunchFlag = QStringLiteral("LaunchFlag");
const QString kUI = QStringLiteral("UI");
const QString kDispatch = QStringLiteral("升级调度");

// The linear map of the stored proxy password: stored = offset + divisor * byte.
constexpr int kScrambleOffset = 7919;
// UnscramblePassword inverts the map by dividing by this value. For byte 65 the stored number is
// 7919 - 195 = 7724, and (7724 - 7919) / -3 = 65.
constexpr int kScrambleDivisor = -3;

} // namespace

// Delegating to the path constructor means the default constructor also runs protectSecrets.
TAppConfig::TAppConfig() : TAppConfig(defaultPath()) {}

// A file that already holds a password is narrowed as soon as it is opened.
TAppConfig::TAppConfig(const QString &iniPath) : m_ini(std::make_unique<IniFile>(iniPath)) { protectSecrets(); }

TAppConfig::~TAppConfig() = default;

QString TAppConfig::defaultPath()
{
    const QString update = ProgramPaths::programFolder() + QStringLiteral("/Update");
    // Asking for the path creates the Update folder and its parents; the Config folder below it is
    // not made here.
    QDir().mkpath(update);
    return update + QStringLiteral("/Config/Update.ini");
}

QString TAppConfig::fileName() const { return m_ini->fileName(); }

QString TAppConfig::ErrorString() const { return m_ini->errorString(); }

QString TAppConfig::ReadString(const QString &section, const QString &key, const QString &def) const
{
    return m_ini->readString(section, key, def);
}

int TAppConfig::ReadInteger(const QString &section, const QString &key, int def) const
{
    return m_ini->readInteger(section, key, def);
}

bool TAppConfig::holdsPassword() const
{
    // Tests the raw stored value, so even a damaged scrambled entry counts as a password.
    return !ReadString(kProxy, QStringLiteral("ProxyPassword")).isEmpty();
}

// Narrowed before a write as well as after it: a rewrite keeps the file's mode, so the new content
// is never readable by others, and a file the write creates is narrowed at once.
void TAppConfig::protectSecrets() const
{
    const QString path = m_ini->fileName();
    // Nothing is changed when the file is missing or holds no password.
    if (!QFile::exists(path) || !holdsPassword())
        return;
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                            | QFile::WriteOther | QFile::ExeOther;
    const QFileDevice::Permissions now = QFile::permissions(path);
    // Only the group and other bits are cleared; the owner bits stay as they are.
    if (now & others)
        QFile::setPermissions(path, now & ~others);
}

bool TAppConfig::WriteString(const QString &section, const QString &key, const QString &value)
{
    // Only a non-empty ProxyPassword counts as a secret; an empty one is written without narrowing
    // first.
    const bool secret = Delphi::sameText(section, kProxy) && Delphi::sameText(key, QStringLiteral("ProxyPassword"))
                        && !value.isEmpty();
    // This is the first-password case: protectSecrets would skip the file because it holds no
    // password yet.
    if (secret && QFile::exists(m_ini->fileName()) && !holdsPassword()) {
        // About to hold one: narrow first, so the rewrite keeps the narrow mode.
        QFile::setPermissions(m_ini->fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
    protectSecrets();
    const bool ok = m_ini->writeString(section, key, value);
    // This second call narrows a file that the write has just created, or one that now holds a
    // password.
    protectSecrets();
    return ok;
}

bool TAppConfig::WriteInteger(const QString &section, const QString &key, int value)
{
    protectSecrets();
    const bool ok = m_ini->writeInteger(section, key, value);
    protectSecrets();
    return ok;
}

QString TAppConfig::InstallPackageURL() const
{
    return ReadString(kConfig, QStringLiteral("InstallPackageURL"), defaultInstallPackageUrl());
}

QString TAppConfig::ProductInsideName() const { return ReadString(kConfig, QStringLiteral("ProductInsideName")); }
QString TAppConfig::ProductName() const { return ReadString(kConfig, QStringLiteral("ProductName")); }

QString TAppConfig::ProductVer() const
{
    const QString v = ReadString(kConfig, QStringLiteral("ProductVer"));
    return Delphi::trim(v).isEmpty() ? QStringLiteral("0.0.0.0") : v;
}

QString TAppConfig::RemoteSite() const
{
    const QString site = ReadString(kConfig, QStringLiteral("RemoteSite"));
    for (const QString &retired : retiredUpdateHosts()) {
        // This is a prefix match, and the whole value is replaced, so a path after a retired host
        // is dropped.
        if (site.startsWith(retired))
            return currentUpdateHost();
    }
    return site;
}

QString TAppConfig::RemoteSiteList() const
{
    const QString list = ReadString(kConfig, QStringLiteral("RemoteSiteList"));
    // An empty list falls back to the single site, after the retired-host mapping.
    return list.isEmpty() ? RemoteSite() : list;
}

QString TAppConfig::RHost() const { return ReadString(kConfig, QStringLiteral("RHost")); }
QString TAppConfig::SelfInsideName() const { return ReadString(kConfig, QStringLiteral("SelfInsideName")); }
QString TAppConfig::MainExeName() const { return ReadString(kConfig, QStringLiteral("MainExeName")); }
QString TAppConfig::UpdateHintWebSite() const { return ReadString(kConfig, QStringLiteral("UpdateHintWebSite")); }
QString TAppConfig::FreshetHome() const { return ReadString(kConfig, QStringLiteral("FreshetHome")); }

bool TAppConfig::SetProductVer(const QString &value) { return WriteString(kConfig, QStringLiteral("ProductVer"), value); }
bool TAppConfig::SetRemoteSite(const QString &value) { return WriteString(kConfig, QStringLiteral("RemoteSite"), value); }
bool TAppConfig::SetRHost(const QString &value) { return WriteString(kConfig, QStringLiteral("RHost"), value); }

QString TAppConfig::ProxyServer() const { return ReadString(kProxy, QStringLiteral("ProxyServer")); }
int TAppConfig::ProxyPort() const { return ReadInteger(kProxy, QStringLiteral("ProxyPort"), 0); }
QString TAppConfig::ProxyUser() const { return ReadString(kProxy, QStringLiteral("ProxyUser")); }
QString TAppConfig::ProxyPassword() const
{
    return UnscramblePassword(ReadString(kProxy, QStringLiteral("ProxyPassword")));
}
int TAppConfig::ProxySetType() const { return ReadInteger(kProxy, QStringLiteral("SetType"), 0); }

// A missing key reads as 1.
int TAppConfig::LaunchUpdate() const { return ReadInteger(kLaunchFlag, QStringLiteral("Update"), 1); }
bool TAppConfig::SetLaunchUpdate(int value) { return WriteInteger(kLaunchFlag, QStringLiteral("Update"), value); }
int TAppConfig::NotOpenNextTimeWhenRunMainExe() const { return 0; }
bool TAppConfig::SetNotOpenNextTimeWhenRunMainExe(int value)
{
    return WriteInteger(kLaunchFlag, QStringLiteral("NotOpenNextTimeWhenRunMainExe"), value);
}

int TAppConfig::UpMode() const { return ReadInteger(kUI, QStringLiteral("UpMode"), 0); }
int TAppConfig::UpType() const { return ReadInteger(kUI, QStringLiteral("UpType"), 0); }
bool TAppConfig::SetUpType(int value)
{
    // Any value other than 1 is stored as 0, so 2 becomes 0.
    return WriteInteger(kUI, QStringLiteral("UpType"), value == 1 ? 1 : 0);
}

TProxySetting TAppConfig::ProxySettingForFetch() const
{
    TProxySetting setting;
    // All three settings must match; otherwise the returned setting keeps its defaults.
    if (UpMode() == 1 && UpType() == 0 && ProxySetType() == 1) {
        setting.server = ProxyServer();
        setting.port = ProxyPort();
        setting.user = ProxyUser();
        setting.password = ProxyPassword();
    }
    return setting;
}

QString TAppConfig::ScramblePassword(const QString &plain)
{
    QStringList parts;
    // Each byte is taken as unsigned 0–255, so stored numbers run from 7919 for byte 0 down to
    // 7154 for byte 255.
    for (const char c : Gbk::encode(plain))
        parts << QString::number(kScrambleOffset + kScrambleDivisor * int(static_cast<unsigned char>(c)));
    return parts.join(QLatin1Char(','));
}

QString TAppConfig::UnscramblePassword(const QString &stored)
{
    if (stored.isEmpty())
        return {};
    QByteArray bytes;
    for (const QString &part : stored.split(QLatin1Char(','))) {
        bool ok = false;
        // Trimming each part allows blanks around the commas.
        const qlonglong n = Delphi::trim(part).toLongLong(&ok);
        if (!ok)
            continue; // a damaged entry yields no character rather than a wrong one
        // The division truncates, and & 0xFF keeps the low eight bits, so a number outside the map
        // still yields one byte.
        bytes.append(char(((n - kScrambleOffset) / kScrambleDivisor) & 0xFF));
    }
    // When every part fails to parse, the result is empty.
    return Gbk::decode(bytes);
}

QString TAppConfig::defaultInstallPackageUrl() { return QStringLiteral("http://update.invalid/download/setup.exe"); }
QString TAppConfig::defaultDispatchUrl() { return QStringLiteral("http://update.invalid/dispatch/service.asmx"); }
QString TAppConfig::currentUpdateHost() { return QStringLiteral("http://update.invalid"); }
// RemoteSite compares these hosts with the stored site by prefix.
QStringList TAppConfig::retiredUpdateHosts()
{
    return {QStringLiteral("http://update-old.invalid"), QStringLiteral("http://update-legacy.invalid")};
}

QString DefaultUpdaterPath()
{
#if defined(Q_OS_WIN)
    // On Windows the updater's program name carries .exe.
    return ProgramPaths::programFolder() + QStringLiteral("/Freshet.exe");
#else
    return ProgramPaths::programFolder() + QStringLiteral("/Freshet");
#endif
}

QString ReadDispatchUrl(const QString &iniPath)
{
    // Each call opens its own IniFile on the given path, apart from any TAppConfig, and returns
    // the default when the key is missing.
    return IniFile(iniPath).readString(kDispatch, QStringLiteral("URL"), TAppConfig::defaultDispatchUrl());
}

QString ReadDispatchNamespace(const QString &iniPath)
{
    return IniFile(iniPath).readString(kDispatch, QStringLiteral("Namespace"), QStringLiteral("http://update.invalid/dispatch"));
}

QString ReadDispatchUnrationedSite(const QString &iniPath)
{
    return IniFile(iniPath).readString(kDispatch, QStringLiteral("UnrationedSite"), QStringLiteral("cdn.update.invalid"));
}
