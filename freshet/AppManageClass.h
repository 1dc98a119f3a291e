#pragma once
// The silent check of a mode-1 start: the updater first brings itself up to date, then fetches the
// product's manifest, with a time-out; the answer comes as CheckFinished. It owns the two update
// jobs that the window uses as well.
#include <QObject>

class QTimer;
class TFreshet;
class TUpdateProduct;
class TUpdateSelf;

class TAppManage : public QObject
{
    Q_OBJECT
public:
    explicit TAppManage(TFreshet *freshet, QObject *parent = nullptr);
    ~TAppManage() override;

    TUpdateSelf *UpdateSelf() const { return m_self; }
    TUpdateProduct *UpdateProduct() const { return m_product; }

    // Starts the check (`withTimeout`: give up after 20 s). Not forced, a completed check answers
    // with its earlier result. CheckFinished(offered) follows from the event loop.
    void Check(bool force, bool withTimeout);
    bool Completed() const { return m_completed; }
    bool Result() const { return m_result; }
    bool Busy() const { return m_busy; }

    // Set at creation: a failed or timed-out check ends the application (before the window exists).
    void SetTerminateOnFailure(bool terminate) { m_terminateOnFailure = terminate; }

Q_SIGNALS:
    void CheckFinished(bool offered);

private:
    void startTick();
    void timeoutTick();
    void checkError();
    void filesDescLoaded();
    void checkDone();
    void fail();
    void finish();

    TFreshet *m_freshet;
    TUpdateSelf *m_self;
    TUpdateProduct *m_product;
    QTimer *m_startTimer;
    QTimer *m_timeoutTimer;
    bool m_result = false;
    bool m_completed = false;
    bool m_busy = false;
    bool m_waiting = false; // a caller waits for CheckFinished
    bool m_terminateOnFailure = true;
};

// The process's instance, made on first use.
TAppManage *AppManage();
void ReleaseAppManage();
