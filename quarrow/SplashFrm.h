#pragma once
// The splash window shown while the start-up tasks run. It closes at the first close tick after
// the tasks have ended, at the earliest 500 ms after it was shown.
#include "uInitDatas.h"

#include <QDialog>

class QLabel;
class QTimer;

using StartupRoutine = std::function<void(const StatusSetter &status)>;

class TfrmSplash : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);

    void SetRoutine(StartupRoutine routine);
    // Shows the text at once (and lets the splash's timers run while the tasks go on).
    void ShowState(const QString &text);
    bool IsInitializing() const;

    QLabel *lblInitDataState = nullptr;
    QTimer *tmrInitDatas = nullptr;
    QTimer *tmrClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void tmrInitDatasTimer();
    void tmrCloseTimer();

    StartupRoutine m_routine;
    bool m_busy = false;
    QPixmap m_picture;
};

// Shows the splash modally with `routine` and returns when it has closed.
void ShowSplash(StartupRoutine routine);
