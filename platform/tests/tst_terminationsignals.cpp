// The termination watcher: each polite signal arrives on the event loop instead of ending the
// process; one the program was started with ignored stays ignored; going away puts back what
// was there before.
#include "TerminationSignals.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

volatile sig_atomic_t g_previousCalls = 0;
void previousHandler(int) { g_previousCalls = g_previousCalls + 1; }

} // namespace

TEST(TerminationSignals, EachSignalArrivesOnTheEventLoop)
{
    TerminationSignals watcher;
    ASSERT_TRUE(watcher.IsWatching());
    QSignalSpy requested(&watcher, &TerminationSignals::TerminationRequested);
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        requested.clear();
        ASSERT_EQ(std::raise(number), 0);
        // Nothing happens inside the handler: the request waits for the event loop.
        EXPECT_TRUE(requested.isEmpty()) << number;
        ASSERT_TRUE(requested.wait(10000)) << number;
        ASSERT_EQ(requested.size(), 1);
        EXPECT_EQ(requested.first().first().toInt(), number);
    }

    // Two requests before the loop runs are both told, in order.
    requested.clear();
    std::raise(SIGTERM);
    std::raise(SIGINT);
    EXPECT_TRUE(QTest::qWaitFor([&] { return requested.size() == 2; }, 10000));
    EXPECT_EQ(requested.value(0).value(0).toInt(), SIGTERM);
    EXPECT_EQ(requested.value(1).value(0).toInt(), SIGINT);

    // A second watcher while the first one is there watches nothing.
    TerminationSignals second;
    EXPECT_FALSE(second.IsWatching());
}

TEST(TerminationSignals, PreviousHandlersAndIgnoredSignalsAreKept)
{
    struct sigaction own = {}, ignore = {}, savedTerm = {}, savedHup = {};
    own.sa_handler = previousHandler;
    sigemptyset(&own.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGTERM, &own, &savedTerm), 0);
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &savedHup), 0);
    g_previousCalls = 0;
    {
        TerminationSignals watcher;
        ASSERT_TRUE(watcher.IsWatching());
        QSignalSpy requested(&watcher, &TerminationSignals::TerminationRequested);
        std::raise(SIGHUP); // started under nohup: the hang-up stays ignored
        std::raise(SIGTERM);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !requested.isEmpty(); }, 10000));
        QTest::qWait(50);
        ASSERT_EQ(requested.size(), 1);
        EXPECT_EQ(requested.first().first().toInt(), SIGTERM);
        EXPECT_EQ(g_previousCalls, 0) << "the watcher has the signal, not the handler before it";
    }
    std::raise(SIGTERM);
    EXPECT_EQ(g_previousCalls, 1) << "the previous handler is back";
    struct sigaction now = {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);

    sigaction(SIGTERM, &savedTerm, nullptr);
    sigaction(SIGHUP, &savedHup, nullptr);
    TerminationSignals again;
    EXPECT_TRUE(again.IsWatching()) << "a new watcher once the old one is gone";
}
