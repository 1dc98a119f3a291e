#pragma once
// The settings file of a column model: a TLxSetting written to and read from one-line XML.
// No dialog switches it on; TLxSetting::LoadFromFile and SaveToFile come here.
#include <QString>

class TLxSetting;

namespace LxSettingFile {

// Reads `path` into `setting` (which the caller has reset). False with a reason when the file
// cannot be read or is not in the format; attributes that do not convert are skipped.
bool read(TLxSetting &setting, const QString &path, const QString &rootName, QString *error = nullptr);
// Writes `setting` with the root element `rootName`, atomically. False with a reason on failure.
bool write(const TLxSetting &setting, const QString &path, const QString &rootName, QString *error = nullptr);

} // namespace LxSettingFile
