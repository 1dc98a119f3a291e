#pragma once
// The updater's folders, destination paths and versions. Knows nothing of manifests: the
// manifest builds on it, and the installation of one entry sits above both (FileInstall).
#include <QString>
#include <QStringList>

// <program folder>/Update/... ; every folder is created when it is asked for. Paths carry no
// trailing separator.
QString GetAppDir();
QString GetUpdateDir();
QString GetProductDir();
QString GetProductLocalPackFile();
QString GetProductRemotePackFile();
QString GetSelfDir();
QString GetSelfLocalPackFile();
QString GetSelfRemotePackFile();
QString GetWindowsDir();

// "Root\rest\of\path" -> the file on this machine: the root "Windows" (any case) maps to the
// per-user Windows folder, any other root to the program folder. Empty for a blank path, one
// without "\", a ".." component, or one that would leave its base folder.
QString ResolveDestPath(const QString &destPath);
// Where InstallFile puts the file of `destPath`: its resolved path, cut before "XX_Ext" when the
// file is published under that stand-in name. Empty when the destination is not acceptable.
QString InstallTargetPath(const QString &destPath);
// A destination that names a file but resolves outside its root folder (through a symbolic link,
// say): it has no resolved path, yet unlike a malformed one it is a file that cannot be installed.
bool DestPathRefused(const QString &destPath);
// The staged copy of an entry: the staging folder followed by the whole DestPath, confined to it.
QString StagedPathFor(const QString &stagingDir, const QString &destPath);

QString GetFileVersionText(const QString &path);
bool IsVersionString(const QString &text);
// 0 equal, 1 a is newer, 2 b is newer, 255 when either is not a version string.
quint8 CompareVersion(const QString &a, const QString &b);

// Renames `from` onto `to`, replacing an existing file (or link) in one step.
bool RenameOver(const QString &from, const QString &to);

// Pieces of `text` before each `separator`, then the rest when not empty. Leaves `list` alone
// when the separator or the text is blank.
void SplitString(const QString &separator, const QString &text, QStringList &list);
