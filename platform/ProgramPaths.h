#pragma once
// Where the program's data lives, and the boundary between the backslash paths stored in files
// ("系统数据\甲\名称.dbx") and the file system.
#include <QString>
#include <optional>

namespace ProgramPaths {

// The program folder: $QUARROW_HOME when set, else the folder of the running executable (for a
// shared library too: it asks the host process). Never ends with a separator.
QString programFolder();

// A path under the program folder built from the stored backslash form, e.g.
// programPath("系统数据\\AppConfig.xml").
QString programPath(const QString &storedRelative);

// The per-user stand-in for the Windows folder (private fonts, the updater's WINDOWS root):
// $XDG_DATA_HOME/Quarrow/Windows (created on demand). $QUARROW_WINDOWS_DIR overrides it for tests.
QString windowsFolder();

// A folder only the current user can reach, for locks and local sockets: $XDG_RUNTIME_DIR when
// set, else a folder of the user's own in the temporary folder (made with mode 0700, and used only
// when it is the user's and no link).
QString runtimeFolder();

// Stored form -> file-system form: backslashes become '/', nothing else changes.
QString fromStored(const QString &storedPath);
// File-system form -> stored form: '/' becomes '\'.
QString toStored(const QString &path);

// Resolves a relative path read from a file or the network inside `base`. Refused (nullopt) when
// it is empty, absolute (also "C:\..." and "\\server"), names `base` itself, climbs out with
// "..", or reaches outside `base` through a symbolic link of an existing part (dangling links are
// judged by where they point). The result is an absolute, clean path; it need not exist.
std::optional<QString> confine(const QString &base, const QString &relative);

// True when `path` (absolute or relative to the current folder) lies inside `base` after
// resolving symbolic links of the existing parts of both.
bool isInside(const QString &base, const QString &path);

} // namespace ProgramPaths
