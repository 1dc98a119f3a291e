#include "OrderlyEnd.h"

#include "AppState.h"
#include "MainFrm.h"
#include "TerminationSignals.h"

#include <QCoreApplication>

namespace {
bool g_ending = false;
}

void InstallOrderlyEnd()
{
    auto *watcher = new TerminationSignals(QCoreApplication::instance());
    QObject::connect(watcher, &TerminationSignals::TerminationRequested, watcher, &EndInOrder);
}

void EndInOrder(int signalNumber)
{
    // The save may run while a dialog's loop waits for the user: a second request then must not
    // start a second save over the first.
    if (!g_ending) {
        g_ending = true;
        qWarning("Ending on signal %d: saving the open projects", signalNumber);
        // Without the main window (start-up still runs) there is nothing to save.
        if (frmMain && !frmMain->SaveForTermination())
            qWarning("Not everything could be saved");
        g_ending = false;
    }
    RequestApplicationQuit();
}
