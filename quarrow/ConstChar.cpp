#include "ConstChar.h"

#include "DelphiText.h"
#include "GbkText.h"
#include "IniFile.h"
#include "ProgramPaths.h"

#include <QFile>
#include <QFileInfo>

TConstChar::TConstChar(const QString &fileName)
{
    const bool isDefault = fileName.compare(QStringLiteral("ConstChar.ini"), Qt::CaseInsensitive) == 0;
    m_fileName = isDefault ? defaultFileName() : fileName;
    if (!QFileInfo(m_fileName).isFile()) {
        m_fileName = defaultFileName();
        if (!QFileInfo::exists(m_fileName)) {
            // An empty file, so that "编辑" has something to open; a folder that cannot be
            // written leaves an empty palette.
            QFile empty(m_fileName);
            if (empty.open(QIODevice::WriteOnly))
                empty.close();
        }
    }
    int used = 0;
    for (const QString &name : IniFile(m_fileName).sections()) {
        // Each name is followed by its terminating zero in the list; the list ends with one more.
        const int bytes = int(Gbk::encode(name).size()) + 1;
        if (used + bytes > SectionListByteLimit - 1)
            break;
        used += bytes;
        m_sections.append(name);
    }
}

QString TConstChar::defaultFileName()
{
    return ProgramPaths::programPath(QStringLiteral("ConstChar.ini"));
}

QStringList TConstChar::Chars(const QString &section) const
{
    const QString value = IniFile(m_fileName).readString(Delphi::trim(section), QStringLiteral("Char"));
    return splitItems(cutToBytes(value, ValueByteLimit));
}

QStringList TConstChar::splitItems(const QString &value)
{
    QStringList items;
    QString item;
    QChar quote;
    for (const QChar c : value) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            item += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            item += c;
        } else if (c == QLatin1Char(',')) {
            if (!item.isEmpty())
                items.append(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.isEmpty())
        items.append(item);
    return items;
}

QString TConstChar::cutToBytes(const QString &text, int maxBytes)
{
    if (Gbk::encode(text).size() <= maxBytes)
        return text;
    // Whole characters only: a surrogate pair travels as one, and so does its GBK sequence.
    int used = 0;
    int i = 0;
    while (i < text.size()) {
        const int len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const int bytes = int(Gbk::encode(text.mid(i, len)).size());
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        i += len;
    }
    return text.left(i);
}
