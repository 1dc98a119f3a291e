#pragma once
// The dispatch service as the updater uses it: each operation reads the endpoint afresh, makes
// one SOAP call and hands its answer to a callback; any failure (no endpoint, no connection, a
// fault, a time-out) reads as a refusal: false, an empty login id, an empty host. The callbacks
// come from the event loop and never after the service object is gone.
#include <QObject>
#include <QString>
#include <functional>

class TAppConfig;

class TUpdateDispatchService : public QObject
{
    Q_OBJECT
public:
    // `config` (not owned) gives the settings file and the proxy rule.
    explicit TUpdateDispatchService(TAppConfig *config, QObject *parent = nullptr);

    // Echo with a fixed probe; alive only when the same text comes back.
    void IsAlive(std::function<void(bool alive)> done);
    void LogIn(const QString &kidName, std::function<void(bool result, const QString &uId, const QString &errorCode)> done);
    // `done` follows the service's answer (or the call's failure).
    void LogOut(const QString &uId, std::function<void()> done = {});
    void SendActiveState(const QString &uId);
    void CanLogIn(const QString &name, std::function<void(bool can)> done);
    void GetUpdateHost(const QString &name, std::function<void(const QString &host)> done);

    static QString EchoProbe() { return QStringLiteral("Freshet"); }

private:
    void call(const QString &operation, const QString &argument, const QString &value,
              std::function<void(bool ok, const QHash<QString, QString> &values)> done);

    TAppConfig *m_config;
};

// The identifier sent as the client's name: from the machine's identity (in place of the system
// drive's volume serial), mixed with a constant and written as a signed decimal number with four
// check letters inserted. Stable for one machine.
QString MachineId();
QString MachineIdFromSerial(quint32 serial);

// The download host the service names, as an address the updater may use: one without a scheme
// is taken as http; any scheme other than http or https is refused (empty), as is a text that is
// no address at all. A trailing "/" is dropped, since paths are appended with one.
QString NormalizeUpdateHost(const QString &host);
