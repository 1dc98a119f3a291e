/*
 * Runs the silent update check as a chain of queued steps. Check arms a single-shot start timer
 * and, if asked, a time-out timer. startTick runs the self-update and then asks the product job
 * for its version. The product job's three signals and the time-out all end in finish, which emits
 * CheckFinished when a caller is waiting. m_busy is cleared as soon as the check ends, so any late
 * signal or time-out after that is ignored. AppManage hands out one lazily made instance, and
 * ReleaseAppManage frees it.
 */
#include "AppManageClass.h"

#include "Freshet.h"
#include "FreshetTimings.h"
#include "Updt.h"

#include <QCoreApplication>
#include <QTimer>

TAppManage::TAppManage(TFreshet *freshet, QObject *parent)
    : QObject(parent), m_freshet(freshet), m_self(new TUpdateSelf(freshet->Config(), this)),
      m_product(new TUpdateProduct(freshet->Config(), this)), m_startTimer(new QTimer(this)),
      m_timeoutTimer(new QTimer(this))
{
    m_startTimer->setSingleShot(true);
    m_startTimer->setInterval(FreshetTiming("startDelay", 1000));
    connect(m_startTimer, &QTimer::timeout, this, &TAppManage::startTick);
    m_timeoutTimer->setSingleShot(true);
    connect(m_timeoutTimer, &QTimer::timeout, this, &TAppManage::timeoutTick);
    connect(m_product, &TUpdateProduct::OnFilesDescLoaded, this, &TAppManage::filesDescLoaded);
    connect(m_product, &TUpdateProduct::OnCheckError, this, &TAppManage::checkError);
    connect(m_product, &TUpdateProduct::CheckDone, this, &TAppManage::checkDone);
}

TAppManage::~TAppManage() = default;

void TAppManage::Check(bool force, bool withTimeout)
{
    if (!force && m_completed) {
        // The cached answer is queued so CheckFinished is never emitted inside Check itself, the
        // same as for a real check.
        QMetaObject::invokeMethod(this, [this] { Q_EMIT CheckFinished(m_result); }, Qt::QueuedConnection);
        return;
    }
    m_result = false;
    m_waiting = true;
    if (withTimeout)
        m_timeoutTimer->start(FreshetTiming("silentTimeout", 20000));
    // A check that is already running is not restarted, even when forced; its finish answers this
    // caller because m_waiting is now set.
    if (!m_busy)
        m_startTimer->start();
    m_busy = true;
}

void TAppManage::startTick()
{
    m_busy = true;
    m_freshet->RunSelfUpdate(m_self, [this](bool relaunching) {
        // Only a self-update that does not relaunch goes on to the product check.
        if (!relaunching)
            m_product->CheckVersion();
        // On a relaunch the process ends; the new instance checks again.
    });
}

// The fetch itself is not aborted; it ends unheard.
void TAppManage::timeoutTick()
{
    // A time-out that fires after the check has already ended does nothing.
    if (!m_busy)
        return;
    FreshetDebug(QStringLiteral("TimeOut"));
    fail();
}

void TAppManage::checkError()
{
    if (!m_busy)
        return;
    FreshetDebug(QStringLiteral("GetFilesDescError"));
    fail();
}

void TAppManage::filesDescLoaded()
{
    if (!m_busy)
        return;
    FreshetDebug(QStringLiteral("SuccessGetFilesDesc"));
    m_busy = false;
    // Only a launch with a non-zero mode and a known invoker thread is told the outcome. In every
    // other launch m_result stays false, even when an update exists.
    if (m_freshet->LaunchMode() != 0 && m_freshet->InvokerThreadId() != 0) {
        if (m_product->NeedUpdate()) {
            FreshetDebug(QStringLiteral("NeedUpdated"));
            m_result = true;
            m_freshet->NotifyInvoker(nkNone);
        } else {
            m_freshet->NotifyInvoker(nkQuit);
            // "No update needed" also ends the application when it was created to terminate on
            // failure.
            if (m_terminateOnFailure)
                QCoreApplication::quit();
        }
    }
    finish();
}

// A check that ended with neither a manifest nor an error (no source configured, or the job is
// muted) answers at once instead of waiting for the time-out.
void TAppManage::checkDone()
{
    if (m_busy)
        fail();
}

void TAppManage::fail()
{
    // Cleared first so a time-out or error arriving later finds the check over.
    m_busy = false;
    m_freshet->NotifyInvoker(nkQuit);
    if (m_terminateOnFailure)
        QCoreApplication::quit();
    finish();
}

void TAppManage::finish()
{
    // Completed is set even when nobody waits, so a later unforced Check answers from m_result.
    m_completed = true;
    if (m_waiting) {
        // Cleared before emitting, so each Check is answered at most once.
        m_waiting = false;
        Q_EMIT CheckFinished(m_result);
    }
}

namespace {
TAppManage *g_manage = nullptr;
}

TAppManage *AppManage()
{
    // Made with no parent; it lives until ReleaseAppManage deletes it.
    if (!g_manage)
        g_manage = new TAppManage(FreshetInstance());
    return g_manage;
}

void ReleaseAppManage()
{
    delete g_manage;
    // Reset so that the next AppManage call builds a fresh instance.
    g_manage = nullptr;
}
