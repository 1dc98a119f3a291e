// The dispatch service client against a loopback SOAP peer: one call per operation with its
// action and element names, the answers it relies on, and every failure read as a refusal.
#include "AppConfigUnit.h"
#include "IUpdateDispatchSoap.h"
#include "UpdateDispatchServiceUnit.h"
#include "support/FreshetTestSupport.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace FreshetTest;

namespace {

// Every action the client sends is expected to be kNs, a slash and the operation name.
const QString kNs = QStringLiteral("http://dispatch.test/ns");

class DispatchTest : public testing::Test
{
protected:
    // Members are built in declaration order, so inst and its config exist before service takes a
    // pointer to that config.
    void SetUp() override
    {
        // An empty relative path makes the scratch folder itself the peer's working folder.
        peer = Peer::dispatch(inst.scratch(QString()));
        ASSERT_TRUE(peer);
        endpoint(peer->url() + QStringLiteral("/UpdateDispatch.asmx"));
    }
    void endpoint(const QString &url)
    {
        // The whole Update.ini is rewritten. The dispatch settings are read from the file at each
        // use, so one service follows each new endpoint.
        inst.writeIni(QStringLiteral("[升级调度]\r\nURL=%1\r\nNamespace=%2\r\n").arg(url, kNs));
    }

    // Runs one operation and waits for its answer.
    template<typename Start> static void run(Start start)
    {
        // The callback sets done, and qWaitFor runs the event loop for up to 10 s. If the callback
        // never runs, the expectation fails and the caller returns its starting value.
        bool done = false;
        start(done);
        EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, 10000));
    }
    bool alive()
    {
        // The result starts at true, so a callback that never ran cannot pass a check that expects
        // a refusal.
        bool result = true;
        run([&](bool &done) { service.IsAlive([&](bool a) { result = a; done = true; }); });
        return result;
    }
    bool canLogIn(const QString &name)
    {
        bool result = true;
        run([&](bool &done) { service.CanLogIn(name, [&](bool c) { result = c; done = true; }); });
        return result;
    }
    QStringList logIn(const QString &kid)
    {
        QStringList result;
        run([&](bool &done) {
            service.LogIn(kid, [&](bool r, const QString &uId, const QString &code) {
                // The three answers are joined into one list so a single comparison checks them
                // all.
                result = {r ? QStringLiteral("true") : QStringLiteral("false"), uId, code};
                done = true;
            });
        });
        return result;
    }
    QString host(const QString &name)
    {
        QString result = QStringLiteral("<none>");
        run([&](bool &done) { service.GetUpdateHost(name, [&](const QString &h) { result = h; done = true; }); });
        return result;
    }

    Installation inst;
    std::unique_ptr<Peer> peer;
    TUpdateDispatchService service{&inst.config()};
};

} // namespace

TEST_F(DispatchTest, EachOperationIsOneSoapCallWithItsActionAndElements)
{
    // The CanLogIn list gives successive answers, which the two canLogIn calls below expect in
    // order. Together with Echo, LogIn and GetUpdateHost, that makes five calls before the two
    // fire-and-forget ones.
    peer->setScript(R"({"CanLogIn": [false, true], "LogIn": {"result": true, "uId": "U-7", "errorCode": "0"},
                        "GetUpdateHost": "host.test:8080"})");
    EXPECT_TRUE(alive());
    EXPECT_FALSE(canLogIn(QStringLiteral("M1")));
    EXPECT_TRUE(canLogIn(QString()));
    EXPECT_EQ(logIn(QStringLiteral("机器")), (QStringList{QStringLiteral("true"), QStringLiteral("U-7"), QStringLiteral("0")}));
    EXPECT_EQ(host(QStringLiteral("Prod")), QStringLiteral("host.test:8080"));
    // Both are fire-and-forget: one at a time, so that they arrive in this order.
    service.SendActiveState(QStringLiteral("U-7"));
    // SendActiveState has no callback, so the test waits until its call shows in the log before
    // sending LogOut.
    EXPECT_TRUE(QTest::qWaitFor([this] { return peer->calls().size() == 6; }, 10000));
    service.LogOut(QStringLiteral("U-7"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return peer->calls().size() == 7; }, 10000));

    const QList<Peer::Call> calls = peer->calls();
    ASSERT_EQ(calls.size(), 7);
    const struct { const char *op; const char *arg; QString value; } expected[] = {
        {"Echo", "text", TUpdateDispatchService::EchoProbe()},
        {"CanLogIn", "name", QStringLiteral("M1")},
        {"CanLogIn", "name", QString()},
        {"LogIn", "kidName", QStringLiteral("机器")},
        {"GetUpdateHost", "uId", QStringLiteral("Prod")},
        {"SendActiveState", "uId", QStringLiteral("U-7")},
        {"LogOut", "uId", QStringLiteral("U-7")},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].op, QString::fromLatin1(expected[i].op));
        EXPECT_EQ(calls[i].action, kNs + QLatin1Char('/') + QString::fromLatin1(expected[i].op));
        // Each call must carry exactly one argument, with the expected name and value.
        EXPECT_EQ(calls[i].args, (QMap<QString, QString>{{QString::fromLatin1(expected[i].arg), expected[i].value}}));
    }
}

TEST_F(DispatchTest, EveryFailureReadsAsARefusal)
{
    // closed is listened on and then closed at once, which gives a port with nobody behind it
    // unless something else takes it in between.
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedUrl = QStringLiteral("http://127.0.0.1:%1/x.asmx").arg(closed.serverPort());
    closed.close();
    // The short soapTimeout lets the silent server's case end within the 10-second wait in run.
    // The variable is cleared after the loop.
    qputenv("FRESHET_TIMINGS", "soapTimeout=300");
    const struct { const char *what; QString url; QByteArray script; } cases[] = {
        {"faults", {}, R"({"fault": ["Echo", "CanLogIn", "LogIn", "GetUpdateHost"]})"},
        {"another echo", {}, R"({"Echo": "someone else", "CanLogIn": false, "LogIn": {"result": false}})"},
        {"too late", QStringLiteral("http://127.0.0.1:%1/x.asmx").arg(silent.serverPort()), "{}"},
        {"nobody there", closedUrl, "{}"},
        {"not an address", QStringLiteral("file:///etc/passwd"), "{}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        endpoint(c.url.isEmpty() ? peer->url() + QStringLiteral("/UpdateDispatch.asmx") : c.url);
        peer->setScript(c.script);
        EXPECT_FALSE(alive());
        EXPECT_FALSE(canLogIn(QStringLiteral("M")));
        // Every failed log-in gives false with an empty id and an empty error code.
        EXPECT_EQ(logIn(QStringLiteral("M")), (QStringList{QStringLiteral("false"), QString(), QString()}));
        EXPECT_EQ(host(QStringLiteral("Prod")), QString());
    }
    qunsetenv("FRESHET_TIMINGS");
}

TEST(Dispatch, ResponsesAreReadByLocalNames)
{
    QHash<QString, QString> values;
    QString fault;
    // Values are keyed by local element name, so both the "s" and "soap" prefixes parse. A Fault
    // gives false and hands back its faultstring.
    EXPECT_TRUE(TUpdateDispatchSoapCall::ParseResponse(
        R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><LogInResponse xmlns="x"><LogInResult>true</LogInResult><uId>7</uId></LogInResponse></s:Body></s:Envelope>)",
        &values));
    EXPECT_EQ(values.value(QStringLiteral("uId")), QStringLiteral("7"));
    EXPECT_FALSE(TUpdateDispatchSoapCall::ParseResponse(
        R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><soap:Fault><faultstring>busy</faultstring></soap:Fault></soap:Body></soap:Envelope>)",
        &values, &fault));
    EXPECT_EQ(fault, QStringLiteral("busy"));
    // Each of these is rejected: empty input, a root that is not an Envelope, an empty Body, and a
    // Body holding 100000 nested, unclosed elements.
    for (const QByteArray &bad : {QByteArray(), QByteArray("<x/>"), QByteArray("<Envelope><Body/></Envelope>"),
                                  QByteArray("<Envelope><Body>") + QByteArray("<a>").repeated(100000)}) {
        EXPECT_FALSE(TUpdateDispatchSoapCall::ParseResponse(bad, &values));
    }
}

TEST(Dispatch, UpdateHostAddresses)
{
    const struct { const char *named; const char *used; } cases[] = {
        {"host.test", "http://host.test"},
        {" host.test:8080/base/ ", "http://host.test:8080/base"},
        {"http://host.test", "http://host.test"},
        {"HTTPS://host.test/", "HTTPS://host.test"},
        {"ftp://host.test", ""},
        {"file:///etc", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
        {"http://", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeUpdateHost(QString::fromLatin1(c.named)), QString::fromLatin1(c.used)) << c.named;
}

TEST(Dispatch, TheMachineIdIsStableAndCarriesItsCheckLetters)
{
    EXPECT_EQ(MachineId(), MachineId());
    // For each serial the id is the same on every call and holds exactly four letters. The ids for
    // serials 1 and 2 must differ.
    for (const quint32 serial : {0u, 1u, 0x5A3C96E1u, 0xFFFFFFFFu, 123456789u}) {
        const QString id = MachineIdFromSerial(serial);
        EXPECT_EQ(id, MachineIdFromSerial(serial));
        int letters = 0;
        for (const QChar c : id)
            letters += c.isLetter() ? 1 : 0;
        EXPECT_EQ(letters, 4) << qPrintable(id);
    }
    EXPECT_NE(MachineIdFromSerial(1), MachineIdFromSerial(2));
}
