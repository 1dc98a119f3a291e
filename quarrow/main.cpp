#include "AppManage.h"
#include "AppState.h"
#include "Choicery.h"
#include "MainFrm.h"
#include "OrderlyEnd.h"
#include "Patternbook.h"
#include "ProgramEventLoop.h"
#include "ProgramLocale.h"
#include "ProjectNavigationClass.h"
#include "RegCellControlUint.h"
#include "SplashFrm.h"
#include "Stampery.h"
#include "ThemeIcons.h"
#include "uInitDatas.h"

#include <QApplication>
#include <QScreen>

namespace {

// The program needs its three support libraries: referencing an export of each makes a missing
// library stop the program before it starts, instead of failing later in the middle of work.
bool supportLibrariesLinked()
{
    // Volatile, so that the references stay in the program and the libraries stay needed.
    void *volatile exports[] = {reinterpret_cast<void *>(&GetStampery), reinterpret_cast<void *>(&GetPatternkitDat),
                                reinterpret_cast<void *>(&InsertCustomItem)};
    for (void *entry : exports)
        if (!entry)
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Before the application object: it reads the locale and chooses its event loop once, when it
    // is made.
    ProgramLocale::prepareChineseDates();
    ProgramEventLoop::prepare();
    QApplication app(argc, argv);
    if (!supportLibrariesLinked())
        return 1;
    // From here on a termination signal saves the open projects and quits in order.
    InstallOrderlyEnd();
    InstallQtTranslations();
    UseToolbarIconTheme();
    UseIconCachingStyle();
    RegisterCellControls();
    InitApplicationIdentity();

    ShowSplash(RunStartupTasks);
    if (ApplicationTerminating())
        return 0;

    int result = 0;
    {
        TfrmMain window;
        // Without a window manager "maximized" means nothing: fill the screen all the same.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            window.setGeometry(screen->availableGeometry());
        window.showMaximized();
        result = app.exec();
    }
    ReleaseNavigationSettings();
    ReleaseAppManage();
    return result;
}
