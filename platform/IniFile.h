#pragma once
// INI files with the Windows profile semantics the settings files were written for: GBK text,
// case-insensitive sections and keys, values trimmed and surrounding quotes stripped, lists in
// file order. Each read goes to the file as it is now (no cache kept between calls); a write
// changes the one key in place, keeps every other line, and rewrites the file atomically.
#include <QString>
#include <QStringList>

class IniFile
{
public:
    explicit IniFile(const QString &path);

    QString fileName() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    // StrToIntDef of the value: decimal, "$1F" or "0x1F" hex, optional sign; else def.
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    // TIniFile.ReadBool: the integer value != 0; a missing or non-numeric value gives def.
    bool readBool(const QString &section, const QString &key, bool def = false) const;

    // Writes return false (and keep the file as it was) when the file cannot be written, e.g.
    // its folder does not exist, or when a name or value would not read back (a line break, "="
    // in a key, "]" in a section); errorString() then says why. New lines take the file's line
    // ends (CR LF unless the file uses LF only). deleteKey removes every copy of the key.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value); // "1" / "0"

    QStringList sections() const;                      // file order, as spelt in the file
    QStringList keys(const QString &section) const;    // file order, as spelt in the file
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    bool eraseSection(const QString &section);
    bool deleteKey(const QString &section, const QString &key);

    QString errorString() const { return m_error; }

    // Parses INI text already in memory (used by readers of INI-style data and by the fuzzer).
    // Gives every section and key line in file order, duplicates included; the readers above take
    // the first of duplicate keys (searching same-named sections in order). A key line without
    // "=" has hasValue=false and reads as the default.
    struct Entry { QString key; QString value; bool hasValue = true; };
    struct Section { QString name; QList<Entry> entries; };
    static QList<Section> parse(const QString &text);

private:
    QString m_path;
    mutable QString m_error;
};
