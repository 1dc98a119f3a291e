/*
 * Each key maps to an INI section named "root\path", and every call opens the store file afresh
 * through IniFile, so nothing is cached between calls and separate keys see each other's writes.
 */
#include "Registry.h"

#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString RegistryKey::storeFile()
{
    const QString file = qEnvironmentVariable("QUARROW_REGISTRY_FILE");
    if (!file.isEmpty())
        return file;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quarrow/Registry.ini");
}

RegistryKey::RegistryKey(const QString &root, const QString &path)
    : m_file(storeFile()), m_section(root + QLatin1Char('\\') + path)
{
}

bool RegistryKey::valueExists(const QString &name) const
{
    return IniFile(m_file).valueExists(m_section, name);
}

QString RegistryKey::readString(const QString &name, const QString &def) const
{
    return IniFile(m_file).readString(m_section, name, def);
}

QStringList RegistryKey::valueNames() const
{
    return IniFile(m_file).keys(m_section);
}

bool RegistryKey::writeString(const QString &name, const QString &value)
{
    // The folder is made only on write, so reading never creates anything.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    IniFile ini(m_file);
    const bool ok = ini.writeString(m_section, name, value);
    // A success clears the text of an earlier failure, so errorString describes the last write or
    // delete only.
    m_error = ok ? QString() : ini.errorString();
    return ok;
}

bool RegistryKey::deleteValue(const QString &name)
{
    IniFile ini(m_file);
    const bool ok = ini.deleteKey(m_section, name);
    m_error = ok ? QString() : ini.errorString();
    return ok;
}
