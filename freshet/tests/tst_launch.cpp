// The updater's command line and its messages to the caller.
#include "Freshet.h"
#include "ThreadMessages.h"
#include "support/FreshetTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace FreshetTest;

TEST(Launch, ArgumentsGiveTheModeAndTheCaller)
{
    Installation inst;
    const struct { QStringList args; int mode; qint64 caller; } cases[] = {
        {{}, 0, 0},
        {{QStringLiteral("77"), QStringLiteral("1"), QStringLiteral("12345")}, 1, 12345},
        {{QStringLiteral("77"), QStringLiteral("258"), QStringLiteral("9")}, 2, 9}, // the low byte
        {{QStringLiteral("77"), QStringLiteral("two"), QStringLiteral("thread")}, 0, 0},
        {{QStringLiteral("77"), QStringLiteral("$2")}, 2, 0},
        {{QStringLiteral("77"), QStringLiteral("-255"), QStringLiteral("-4")}, 1, -4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        TFreshet freshet(c.args, inst.path(QStringLiteral("Update/Config/Update.ini")));
        EXPECT_EQ(freshet.LaunchMode(), c.mode);
        EXPECT_EQ(freshet.InvokerThreadId(), c.caller);
    }
}

TEST(Launch, NotifyInvokerPostsByKindAndFallsSilentAfterARelaunch)
{
    Installation inst;
    ThreadMessages::TMessageListener listener;
    ASSERT_TRUE(listener.Listen());
    QList<int> received;
    QObject::connect(&listener, &ThreadMessages::TMessageListener::MessageReceived, [&received](int m) { received << m; });
    // The listener's token is passed as the caller, so messages for the caller reach this
    // listener.
    TFreshet freshet({QStringLiteral("1"), QStringLiteral("1"), QString::number(listener.Token())},
                     inst.path(QStringLiteral("Update/Config/Update.ini")));
    // nkNone posts nothing, so exactly two messages arrive, in call order.
    freshet.NotifyInvoker(nkNone);
    freshet.NotifyInvoker(nkTerminateApp);
    freshet.NotifyInvoker(nkQuit);
    EXPECT_TRUE(QTest::qWaitFor([&received] { return received.size() == 2; }, 15000));
    EXPECT_EQ(received, (QList<int>{1176, 1175}));

    // No updater to relaunch here: the hand-over still ends this instance's say.
    freshet.Relaunch();
    // HasRelaunched turns true even though no updater was started, and after it NotifyInvoker
    // posts nothing.
    EXPECT_TRUE(freshet.HasRelaunched());
    freshet.NotifyInvoker(nkQuit);
    QTest::qWait(100);
    EXPECT_EQ(received.size(), 2);
    // Launching from a path with no executable reports failure.
    EXPECT_FALSE(LaunchFreshet(1, listener.Token(), inst.path(QStringLiteral("nowhere/Freshet"))));

    // Without a caller nothing is posted at all.
    TFreshet alone({}, inst.path(QStringLiteral("Update/Config/Update.ini")));
    alone.NotifyInvoker(nkQuit);
    QTest::qWait(100);
    EXPECT_EQ(received.size(), 2);
}
