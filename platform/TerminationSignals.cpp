/*
 * Installs handlers for the three signals that only write the signal's number, one byte, to a
 * non-blocking pipe; a socket notifier on the pipe's read end brings readPipe into the event loop,
 * which emits one Qt signal per byte. All state is global because a signal handler has no object;
 * g_watcher makes the first live watcher the only one, and its destructor puts back the saved
 * handlers.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
// The handlers found at construction, restored on destruction.
struct sigaction g_previous[std::size(kSignals)];
// Only signals whose handler was actually replaced are restored.
bool g_handled[std::size(kSignals)] = {};
TerminationSignals *g_watcher = nullptr;

// Only what is safe in a signal handler: one write to a pipe that never blocks.
void onSignal(int number)
{
    // write may change errno, and the code the signal interrupted may be about to read it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

bool openPipe()
{
    if (::pipe(g_pipe) != 0)
        return false;
    for (const int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC); // programs we start do not inherit it
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

void closePipe()
{
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}
#endif

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    // A second watcher sets nothing up and reports IsWatching false.
    if (g_watcher || !openPipe())
        return;
    g_watcher = this;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        g_handled[i] = false;
        if (::sigaction(kSignals[i], nullptr, &g_previous[i]) != 0)
            continue;
        // A signal the program was started with ignored (nohup) stays ignored.
        if (g_previous[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // A system call the signal interrupts is resumed instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        g_handled[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef Q_OS_UNIX
    // Only the watcher that installed the handlers undoes them.
    if (g_watcher != this)
        return;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (g_handled[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_handled[i] = false;
    }
    // The notifier goes before the pipe is closed, so it never watches a closed descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    closePipe();
    g_watcher = nullptr;
#endif
}

void TerminationSignals::readPipe()
{
#ifdef Q_OS_UNIX
    unsigned char bytes[16];
    for (;;) {
        // The read end never blocks, so the loop drains every pending byte and stops at -1 once
        // the pipe is empty.
        const ssize_t got = ::read(g_pipe[0], bytes, sizeof bytes);
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
            Q_EMIT TerminationRequested(bytes[i]);
    }
#endif
}
