#include "FileNames.h"

#include <QCryptographicHash>
#include <QFile>

namespace FileNames {

int length(const QString &name)
{
#if defined(Q_OS_WIN)
    return int(name.size());
#else
    return int(QFile::encodeName(name).size());
#endif
}

QString fit(const QString &prefix, const QString &name, const QString &extension, int max)
{
    const QString whole = prefix + name + extension;
    if (length(whole) <= max)
        return whole;
    const QString tag = QLatin1Char('~')
                        + QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1)
                                                  .toHex()
                                                  .left(6)
                                                  .toUpper());
    const int room = max - length(prefix + tag + extension);
    QString kept;
    int used = 0;
    for (qsizetype i = 0; i < name.size();) {
        // A surrogate pair is one character: it stays whole or goes whole.
        const qsizetype n = name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString ch = name.mid(i, n);
        const int size = length(ch);
        if (used + size > room)
            break;
        kept += ch;
        used += size;
        i += n;
    }
    // Windows drops blanks and dots at the end of a name's part: not where the name is cut either.
    while (!kept.isEmpty() && (kept.back() == QLatin1Char(' ') || kept.back() == QLatin1Char('.')))
        kept.chop(1);
    return prefix + kept + tag + extension;
}

} // namespace FileNames
