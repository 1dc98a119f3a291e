#pragma once
// The catalogue of this program: project files ".vdpk" below the projects folder; the backup
// folder and version-control folders are not categories.
#include "ProjectNavigationClass.h"

class TGirderProjectFileCollectionBuilder : public TProjectFileCollectionBuilder
{
public:
    using TProjectFileCollectionBuilder::TProjectFileCollectionBuilder;

    bool AcceptExt(const QString &extension) const override;
    bool AcceptFolder(const QString &folderName) const override;
};

// The projects folder: program folder + "工程文件".
QString ProjectCatalogRoot();

// The catalogue used by the start page, over `root` (default: ProjectCatalogRoot()).
std::unique_ptr<TProjectNavigation> CreateProjectNavigation(const QString &root = {});
