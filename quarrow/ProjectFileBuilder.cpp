/*
 * Specialises the project-file collection builder for this program's catalogue. Only ".vdpk" files
 * count, and the backup folder and the ".SVN" and "_SVN" folders are skipped before the base
 * builder's own folder rule is asked. The navigation factory builds these builders over the
 * projects folder unless another root is given.
 */
#include "ProjectFileBuilder.h"

#include "DelphiText.h"
#include "ProgramPaths.h"

bool TGirderProjectFileCollectionBuilder::AcceptExt(const QString &extension) const
{
    // The extension is compared case-insensitively, so ".VDPK" is accepted too.
    return Delphi::sameText(extension, QStringLiteral(".vdpk"));
}

bool TGirderProjectFileCollectionBuilder::AcceptFolder(const QString &folderName) const
{
    // The backup folder is matched exactly as it is created; version-control folders in any case.
    if (folderName == QStringLiteral("备份"))
        return false;
    if (Delphi::sameText(folderName, QStringLiteral(".SVN")) || Delphi::sameText(folderName, QStringLiteral("_SVN")))
        return false;
    return TProjectFileCollectionBuilder::AcceptFolder(folderName);
}

QString ProjectCatalogRoot()
{
    return ProgramPaths::programPath(QStringLiteral("工程文件"));
}

std::unique_ptr<TProjectNavigation> CreateProjectNavigation(const QString &root)
{
    // An empty root means the program's projects folder.
    const QString folder = root.isEmpty() ? ProjectCatalogRoot() : root;
    return std::make_unique<TProjectNavigation>(
        [](const QString &r) { return std::make_unique<TGirderProjectFileCollectionBuilder>(r); }, folder);
}
