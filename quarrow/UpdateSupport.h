#pragma once
// File helpers for the status bar and the About box, and the copy of the hint settings into the
// updater's settings before each start of the updater.
#include <QDateTime>
#include <QString>
#include <array>

// Last-write time in local time; an invalid date-time when the path is missing or a folder.
QDateTime GetFileModifiedTime(const QString &path);
// "a.b.c.d" of the file's version mark; "0.0.0.0" when there is none.
QString GetFileVersionText(const QString &path);
// The four numbers of that version (zeros when there is none).
std::array<int, 4> GetFileVersion(const QString &path);

// Copies [UpdateConfig] UpdateHintWebSite and InstallPackageURL of "LatestCoveredInfo.Ini" into
// [Config] of "Update/Config/Update.ini"; an empty value never overwrites. Does nothing unless both
// files exist.
void SyncUpdateConfig();
