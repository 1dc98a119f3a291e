/*
 * Reads and writes a TLxSetting as an XML file by handing it to a TLxXMLSerializer under the given
 * root name. On failure it wraps the serializer's reason in a message that names the file.
 */
#include "LxSettingFile.h"

#include "LxGrid.h"
#include "LxXmlSerializer.h"

namespace LxSettingFile {

bool read(TLxSetting &setting, const QString &path, const QString &rootName, QString *error)
{
    TLxXMLSerializer serializer;
    QString reason;
    if (serializer.LoadFromFile(path, rootName, nullptr, &setting, &reason))
        return true;
    // The error text is optional and is written only on failure, so a caller's earlier text
    // survives success.
    if (error)
        *error = QStringLiteral("表格设置文件“%1”无法读取：%2").arg(path, reason);
    return false;
}

bool write(const TLxSetting &setting, const QString &path, const QString &rootName, QString *error)
{
    TLxXMLSerializer serializer;
    QString reason;
    // The serializer reads the properties only; the model is not changed.
    if (serializer.SaveToFile(const_cast<TLxSetting *>(&setting), path, rootName, &reason))
        return true;
    if (error)
        *error = QStringLiteral("表格设置文件“%1”无法保存：%2").arg(path, reason);
    return false;
}

} // namespace LxSettingFile
