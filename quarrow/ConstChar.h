#pragma once
// The groups of the special-characters palette, read from "ConstChar.ini" beside the program:
// each section is a group (a tab), its key `Char` the group's characters as one list separated
// by ",". A quote (' or ") starts a quoted part in which commas do not separate; the quotes
// stay in the item. The file is GBK; a value is read up to 2047 bytes and the section list up
// to 16 KB, as the palette always did, but a limit never splits a character.
#include <QString>
#include <QStringList>

class TConstChar
{
public:
    static constexpr int ValueByteLimit = 2047;
    static constexpr int SectionListByteLimit = 16 * 1024;

    // "ConstChar.ini" means the file of that name in the program folder; any other name is taken
    // as given. When that file does not exist, the program folder's "ConstChar.ini" is used and
    // created empty when it is missing too.
    explicit TConstChar(const QString &fileName = QStringLiteral("ConstChar.ini"));

    QString fileName() const { return m_fileName; }
    static QString defaultFileName();

    QStringList Sections() const { return m_sections; }
    // The items of the section's `Char` key (the name trimmed first); empty items skipped.
    QStringList Chars(const QString &section) const;

    // The list splitting and the byte limit on their own.
    static QStringList splitItems(const QString &value);
    static QString cutToBytes(const QString &text, int maxBytes);

private:
    QString m_fileName;
    QStringList m_sections;
};
