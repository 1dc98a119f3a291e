#pragma once
// The updater's folders, destination paths, versions and the installation of one file.
#include <QString>
#include <QStringList>

class TFile;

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
// The staged copy of an entry: the staging folder followed by the whole DestPath, confined to it.
QString StagedPathFor(const QString &stagingDir, const QString &destPath);

QString GetFileVersionText(const QString &path);
bool IsVersionString(const QString &text);
// 0 equal, 1 a is newer, 2 b is newer, 255 when either is not a version string.
quint8 CompareVersion(const QString &a, const QString &b);

// Installs the staged copy of one entry over its destination:
// 0 nothing to do (not marked), 1 failed (the old file is whole), 2 replaced,
// 3 replaced while the old file was in use (its program must be restarted).
enum TInstallFileResult : quint8 { irNothing = 0, irFailed = 1, irReplaced = 2, irReplacedInUse = 3 };
quint8 InstallFile(const TFile &entry, bool forSelf);

// Renames `from` onto `to`, replacing an existing file (or link) in one step.
bool RenameOver(const QString &from, const QString &to);

// Pieces of `text` before each `separator`, then the rest when not empty. Leaves `list` alone
// when the separator or the text is blank.
void SplitString(const QString &separator, const QString &text, QStringList &list);
