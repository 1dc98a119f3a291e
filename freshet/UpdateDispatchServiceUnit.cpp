/*
 * Provides the updater's client side of the dispatch service plus two helpers: a machine
 * identifier and a check of the host the service returns. Every public operation goes through
 * call, which sends one named argument with the endpoint and namespace read from the settings
 * file, and the proxy setting. Each callback turns the returned value table into the answer the
 * caller expects.
 */
#include "UpdateDispatchServiceUnit.h"

#include "AppConfigUnit.h"
#include "DelphiText.h"
#include "IUpdateDispatchSoap.h"

#include <QFile>
#include <QUrl>

namespace {

constexpr quint32 kMachineMask = 0x5A3C96E1u;

// Surrounding spaces and case are ignored; any other text, including empty, counts as false.
bool isTrue(const QString &text) { return Delphi::trim(text).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0; }

// The machine's identity as a 32-bit number: the first eight hex digits of its machine id.
quint32 machineSerial()
{
    // The first file that opens and starts with eight hex digits decides; when neither does, the
    // serial is 0.
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const quint32 serial = f.read(8).toUInt(&ok, 16);
        if (ok)
            return serial;
    }
    return 0;
}

} // namespace

QString MachineIdFromSerial(quint32 serial)
{
    // The masked serial is written as a signed number, so it may start with "-"; the minus is
    // skipped when collecting digits.
    QString text = QString::number(qint32(serial ^ kMachineMask));
    // Four check letters, each from every fourth digit of the number, at fixed places.
    QString digits;
    for (const QChar c : std::as_const(text)) {
        if (c.isDigit())
            digits += c;
    }
    QString letters;
    // Letter i sums (j+1) times each digit at positions i, i+4, i+8 and so on, plus 7·i, modulo
    // 26. For digits "123456789", letter 0 is 1·1 + 5·5 + 9·9 = 107, 107 % 26 = 3, so 'D'.
    for (int i = 0; i < 4; ++i) {
        int sum = i * 7;
        for (int j = i; j < digits.size(); j += 4)
            sum += digits.at(j).digitValue() * (j + 1);
        letters += QChar(QLatin1Char('A').unicode() + sum % 26);
    }
    const int places[] = {1, 3, 6, 9};
    // Inserting from the last place backwards puts each letter before the original character at
    // its place; a shorter text gets the letter appended at the end.
    for (int i = 3; i >= 0; --i)
        text.insert(qMin(places[i], int(text.size())), letters.at(i));
    return text;
}

QString MachineId() { return MachineIdFromSerial(machineSerial()); }

QString NormalizeUpdateHost(const QString &host)
{
    QString text = Delphi::trim(host);
    if (text.isEmpty())
        return {};
    if (!text.contains(QStringLiteral("://")))
        text = QStringLiteral("http://") + text;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return {};
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

TUpdateDispatchService::TUpdateDispatchService(TAppConfig *config, QObject *parent) : QObject(parent), m_config(config) {}

void TUpdateDispatchService::call(const QString &operation, const QString &argument, const QString &value,
                                  std::function<void(bool, const QHash<QString, QString> &)> done)
{
    // The endpoint is read from the file at each call, so a changed setting takes effect on the
    // next operation.
    const QString ini = m_config->fileName();
    TUpdateDispatchSoapCall::Start(this, ReadDispatchUrl(ini), ReadDispatchNamespace(ini), operation,
                                   {{argument, value}}, m_config->ProxySettingForFetch(), std::move(done));
}

void TUpdateDispatchService::IsAlive(std::function<void(bool)> done)
{
    call(QStringLiteral("Echo"), QStringLiteral("text"), EchoProbe(), [done](bool ok, const QHash<QString, QString> &v) {
        // The answer must be exactly the probe text; a failed call or any other reply reads as not
        // alive.
        done(ok && v.value(QStringLiteral("EchoResult")) == EchoProbe());
    });
}

void TUpdateDispatchService::LogIn(const QString &kidName, std::function<void(bool, const QString &, const QString &)> done)
{
    call(QStringLiteral("LogIn"), QStringLiteral("kidName"), kidName, [done](bool ok, const QHash<QString, QString> &v) {
        if (!ok) {
            // A failed call reports no login and empty id and error code.
            done(false, {}, {});
            return;
        }
        done(isTrue(v.value(QStringLiteral("LogInResult"))), v.value(QStringLiteral("uId")),
             v.value(QStringLiteral("errorCode")));
    });
}

void TUpdateDispatchService::LogOut(const QString &uId, std::function<void()> done)
{
    // done is optional and runs whether the call succeeded or not.
    call(QStringLiteral("LogOut"), QStringLiteral("uId"), uId, [done](bool, const QHash<QString, QString> &) {
        if (done)
            done();
    });
}

void TUpdateDispatchService::SendActiveState(const QString &uId)
{
    // No answer is used; the call is sent and its result discarded.
    call(QStringLiteral("SendActiveState"), QStringLiteral("uId"), uId, [](bool, const QHash<QString, QString> &) {});
}

void TUpdateDispatchService::CanLogIn(const QString &name, std::function<void(bool)> done)
{
    // The parameter is name_ in the interface and "name" on the wire.
    call(QStringLiteral("CanLogIn"), QStringLiteral("name"), name, [done](bool ok, const QHash<QString, QString> &v) {
        done(ok && isTrue(v.value(QStringLiteral("CanLogInResult"))));
    });
}

void TUpdateDispatchService::GetUpdateHost(const QString &name, std::function<void(const QString &)> done)
{
    call(QStringLiteral("GetUpdateHost"), QStringLiteral("uId"), name, [done](bool ok, const QHash<QString, QString> &v) {
        // A failed call gives an empty host.
        done(ok ? v.value(QStringLiteral("GetUpdateHostResult")) : QString());
    });
}
