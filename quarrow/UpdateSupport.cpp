/*
 * Reads a file's modification time and its version split into four numbers, and copies two update
 * settings into the updater's settings file.
 */
#include "UpdateSupport.h"

#include "AppConfigUnit.h"
#include "FileVersion.h"
#include "IniFile.h"
#include "ProgramPaths.h"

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
    // Missing parts stay 0 and parts past the fourth are ignored. Example: "5.3" gives {5,3,0,0];
    // a non-numeric part converts to 0.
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

void SyncUpdateConfig()
{
    const QString covered = ProgramPaths::programPath(QStringLiteral("LatestCoveredInfo.Ini"));
    const QString updater = ProgramPaths::programPath(QStringLiteral("Update\\Config\\Update.ini"));
    // Both files must exist; otherwise nothing is written.
    if (!QFileInfo::exists(covered) || !QFileInfo::exists(updater))
        return;
    const IniFile source(covered);
    // Written through the updater's own settings object, which keeps the file private while it
    // holds a proxy password.
    TAppConfig target(updater);
    // The two keys are read from [UpdateConfig] and written to [Config].
    for (const QString &key : {QStringLiteral("UpdateHintWebSite"), QStringLiteral("InstallPackageURL")}) {
        const QString value = source.readString(QStringLiteral("UpdateConfig"), key);
        if (!value.isEmpty())
            target.WriteString(QStringLiteral("Config"), key, value);
    }
}
