#include "AppManageClass.h"
#include "Freshet.h"
#include "ProgramLocale.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    ProgramLocale::prepareChineseDates();
    QApplication app(argc, argv);
    // A second instance ends at once: no message, no word to its caller.
    if (!CheckSingleInstance(FreshetLockName())) {
        FreshetDebug(QStringLiteral("SecondInstance"));
        return 0;
    }
    QTimer::singleShot(0, [] { DecideStartup(FreshetInstance(), AppManage()); });
    const int result = app.exec();
    ReleaseAppManage();
    ReleaseFreshetInstance();
    ReleaseSingleInstance();
    return result;
}
