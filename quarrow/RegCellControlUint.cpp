/*
 * Checks for the spreadsheet control files in two program folders. The second folder is tried only
 * when the first lacks either file, and nothing is returned.
 */
#include "RegCellControlUint.h"

#include "ProgramPaths.h"

#include <QFileInfo>

bool RegisterControlFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

void RegisterCellControls()
{
    const QString first = ProgramPaths::programPath(QStringLiteral("安装组件\\Cell\\"));
    // The && stops at the first missing file, so both files must be in the first folder for the
    // second folder to be skipped.
    if (RegisterControlFile(first + QStringLiteral("CellCtrl5.ocx")) && RegisterControlFile(first + QStringLiteral("YRWXls.ocx")))
        return;
    const QString second = ProgramPaths::programPath(QStringLiteral("CellCtrl 5.3.9.12\\"));
    if (RegisterControlFile(second + QStringLiteral("CellCtrl5.ocx")))
        RegisterControlFile(second + QStringLiteral("YRWXls.ocx"));
}
