#include "LxSettingFile.h"

// The property-driven XML writer and reader of column models is not part of this build yet;
// until it is, both directions report that instead of writing or reading a wrong format.
namespace LxSettingFile {

bool read(TLxSetting &, const QString &path, const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("表格设置文件“%1”无法读取：本版本不支持表格设置文件。").arg(path);
    return false;
}

bool write(const TLxSetting &, const QString &path, const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("表格设置文件“%1”无法保存：本版本不支持表格设置文件。").arg(path);
    return false;
}

} // namespace LxSettingFile
