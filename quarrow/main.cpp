#include "AppManage.h"
#include "AppState.h"
#include "Choicery.h"
#include "MainFrm.h"
#include "Patternbook.h"
#include "ProjectNavigationClass.h"
#include "RegCellControlUint.h"
#include "SplashFrm.h"
#include "Stampery.h"
#include "uInitDatas.h"

#include <QApplication>

namespace {

// The program needs its three support libraries: referencing an export of each makes a missing
// library stop the program before it starts, instead of failing later in the middle of work.
bool supportLibrariesLinked()
{
    static void *const exports[] = {reinterpret_cast<void *>(&GetStampery),
                                    reinterpret_cast<void *>(&GetPatternkitDat),
                                    reinterpret_cast<void *>(&InsertCustomItem)};
    for (void *entry : exports)
        if (!entry)
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!supportLibrariesLinked())
        return 1;
    RegisterCellControls();
    QApplication::setApplicationName(QStringLiteral("Quarrow"));
    QApplication::setApplicationDisplayName(ProductName());

    ShowSplash(RunStartupTasks);
    if (ApplicationTerminating())
        return 0;

    int result = 0;
    {
        TfrmMain window;
        window.showMaximized();
        result = app.exec();
    }
    ReleaseNavigationSettings();
    ReleaseAppManage();
    return result;
}
