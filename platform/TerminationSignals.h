#pragma once
// Polite requests to end (SIGTERM from the updater or a session's end, SIGINT from a terminal,
// SIGHUP when the terminal goes) reach the event loop as a Qt signal instead of ending the
// process on the spot, so the program can save what it holds and quit in order. The handler only
// writes the signal's number into a pipe; a socket notifier on the UI thread reads it.
// One watcher at a time; it puts back the previous handlers when it goes. Where there are no such
// signals (Windows) it watches nothing.
#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // The handlers are in place.
    bool IsWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // Once per request; a request that comes while the program is still busy with an earlier
    // one is told as well (the receiver decides what a second request means).
    void TerminationRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
