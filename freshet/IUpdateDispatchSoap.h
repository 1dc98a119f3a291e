#pragma once
// The dispatch service's SOAP 1.1 interface as the updater calls it: document style, UTF-8, the
// SOAP action of each call is the service's namespace, "/" and the operation's name. One object
// is one call: it posts the envelope and reports the reply's values once, then deletes itself.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
struct TProxySetting;

// The operations: LogIn(kidName) -> LogInResult, uId, errorCode; LogOut(uId); SendActiveState(uId);
// CanLogIn(name) -> CanLogInResult; Echo(text) -> EchoResult; GetUpdateHost(uId) -> GetUpdateHostResult.
class TUpdateDispatchSoapCall : public QObject
{
    Q_OBJECT
public:
    // ok: the service answered with a response element; values: its child elements by local name.
    using Reply = std::function<void(bool ok, const QHash<QString, QString> &values)>;

    // Starts one call on `endpoint`. Without an answer within the time-out (or on any error, a
    // SOAP fault included) the reply reports ok = false. `context` ends the call when destroyed.
    static void Start(QObject *context, const QString &endpoint, const QString &nameSpace, const QString &operation,
                      const QList<QPair<QString, QString>> &arguments, const TProxySetting &proxy, Reply reply);

    // The envelope of a call and the values of a response; public for the tests.
    static QByteArray Envelope(const QString &nameSpace, const QString &operation,
                               const QList<QPair<QString, QString>> &arguments);
    static bool ParseResponse(const QByteArray &body, QHash<QString, QString> *values, QString *fault = nullptr);

    // How long a call may take (15 s unless the timings say otherwise).
    static int TimeoutMs();

private:
    TUpdateDispatchSoapCall(QObject *context, Reply reply);
    void finished();

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    Reply m_done;
};
