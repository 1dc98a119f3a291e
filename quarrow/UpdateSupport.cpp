#include "UpdateSupport.h"

#include "FileVersion.h"

#include <QFileInfo>

QDateTime GetFileModifiedTime(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return {};
    return info.lastModified().toLocalTime();
}

std::array<int, 4> GetFileVersion(const QString &path)
{
    std::array<int, 4> parts{0, 0, 0, 0};
    const QStringList text = FileVersion::read(path).split(QLatin1Char('.'));
    for (int i = 0; i < 4 && i < text.size(); ++i)
        parts[size_t(i)] = text[i].toInt();
    return parts;
}

QString GetFileVersionText(const QString &path)
{
    const auto v = GetFileVersion(path);
    return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}
