#pragma once
// The registry keys the programs use, kept in an INI file in the user's config folder: one
// section per key ("HKEY_CURRENT_USER\EUDC\936"), one line per value. Names compare without
// regard to case, as the registry's do; values are strings.
#include <QString>
#include <QStringList>

class RegistryKey
{
public:
    // $QUARROW_REGISTRY_FILE when set (tests), else <config folder>/Quarrow/Registry.ini.
    static QString storeFile();

    // The key `path` under `root`, e.g. ("HKEY_CURRENT_USER", "EUDC\\936"). Opening creates
    // nothing; the first write creates the file (and its folder).
    RegistryKey(const QString &root, const QString &path);

    bool valueExists(const QString &name) const;
    // A missing value reads as `def`.
    QString readString(const QString &name, const QString &def = {}) const;
    QStringList valueNames() const;
    // False, with errorString(), when the store cannot be written.
    bool writeString(const QString &name, const QString &value);
    bool deleteValue(const QString &name);
    QString errorString() const { return m_error; }
    QString section() const { return m_section; }

private:
    QString m_file;
    QString m_section;
    QString m_error;
};
