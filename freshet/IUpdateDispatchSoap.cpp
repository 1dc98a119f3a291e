/*
 * Builds SOAP 1.1 request envelopes with pugixml, posts them through a QNetworkAccessManager owned
 * by each call, and turns the first element inside the response Body into a map from child local
 * names to their text. Start creates a call object that owns itself, checks the endpoint, sets the
 * proxy, time-out and SOAPAction headers, and posts. finished reads the capped body, parses it
 * with ParseResponse and hands the result to the stored Reply once, then the object deletes
 * itself. Envelope and ParseResponse are static and touch no network state, so they can be run on
 * their own.
 */
#include "IUpdateDispatchSoap.h"

#include "AppConfigUnit.h"
#include "FreshetTimings.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QUrl>
#include <pugixml.hpp>
#include <sstream>

namespace {

// The standard SOAP 1.1 envelope namespace. It is only written into requests: ParseResponse
// matches names by their local part and never compares namespaces.
const char *const kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
// No dispatch answer is anywhere near this long.
constexpr qint64 kMaxReply = 1024 * 1024;

// Strips any prefix, so "soap:Body" gives "Body", and a name without a colon comes back unchanged.
// Any prefix therefore matches, whatever namespace it is bound to.
QString localName(const pugi::xml_node &node)
{
    const QString name = QString::fromUtf8(node.name());
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

// Returns the first element child with that local name, or a null node. pugixml answers every
// query on a null node with another null node, so callers can chain lookups without checking each
// step.
pugi::xml_node childByLocalName(const pugi::xml_node &parent, const QString &name)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && localName(c) == name)
            return c;
    }
    return {};
}

} // namespace

// The operation element carries a default xmlns equal to nameSpace, so the unprefixed argument
// elements fall into the service's namespace. Arguments are written in list order, and a repeated
// name gives repeated elements. pugixml escapes the text on save, and format_raw writes everything
// on one line without indentation.
QByteArray TUpdateDispatchSoapCall::Envelope(const QString &nameSpace, const QString &operation,
                                             const QList<QPair<QString, QString>> &arguments)
{
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node env = doc.append_child("soap:Envelope");
    env.append_attribute("xmlns:soap") = kEnvelopeNs;
    env.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    env.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    pugi::xml_node op = env.append_child("soap:Body").append_child(operation.toUtf8().constData());
    op.append_attribute("xmlns") = nameSpace.toUtf8().constData();
    for (const auto &arg : arguments)
        op.append_child(arg.first.toUtf8().constData()).text() = arg.second.toUtf8().constData();
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

// Returns false if the root is not an Envelope, if Body is missing, or if Body has no element
// child. It also returns false on a Fault, whose faultstring goes to fault when given. values must
// not be null. It is not cleared first. A repeated child name keeps its last text. child_value
// yields an empty string for an element that has only element children.
bool TUpdateDispatchSoapCall::ParseResponse(const QByteArray &body, QHash<QString, QString> *values, QString *fault)
{
    pugi::xml_document doc;
    // The envelope is flat; pugixml parses without recursion, and nothing below walks deeper
    // than the response element's children.
    if (!doc.load_buffer(body.constData(), size_t(body.size()), pugi::parse_default, pugi::encoding_utf8))
        return false;
    const pugi::xml_node env = doc.document_element();
    if (localName(env) != QStringLiteral("Envelope"))
        return false;
    const pugi::xml_node soapBody = childByLocalName(env, QStringLiteral("Body"));
    pugi::xml_node response;
    for (pugi::xml_node c = soapBody.first_child(); c && !response; c = c.next_sibling()) {
        if (c.type() == pugi::node_element)
            response = c;
    }
    if (!response)
        return false;
    if (localName(response) == QStringLiteral("Fault")) {
        if (fault)
            *fault = QString::fromUtf8(childByLocalName(response, QStringLiteral("faultstring")).child_value());
        return false;
    }
    for (pugi::xml_node c = response.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element)
            values->insert(localName(c), QString::fromUtf8(c.child_value()));
    }
    return true;
}

// Read from the timings under "soapTimeout", with 15000 ms as the default; Start uses it as the
// request's transfer time-out.
int TUpdateDispatchSoapCall::TimeoutMs() { return FreshetTiming("soapTimeout", 15000); }

// The call is parented to context, so destroying the context deletes the call, its manager and the
// manager's pending reply; the stored Reply then never runs.
TUpdateDispatchSoapCall::TUpdateDispatchSoapCall(QObject *context, Reply reply)
    : QObject(context), m_manager(new QNetworkAccessManager(this)), m_done(std::move(reply))
{
}

void TUpdateDispatchSoapCall::Start(QObject *context, const QString &endpoint, const QString &nameSpace,
                                    const QString &operation, const QList<QPair<QString, QString>> &arguments,
                                    const TProxySetting &proxy, Reply reply)
{
    auto *call = new TUpdateDispatchSoapCall(context, std::move(reply));
    const QUrl url(endpoint);
    if (endpoint.isEmpty() || !url.isValid()
        || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
        // Nothing to call: reported from the event loop like any other failure.
        QMetaObject::invokeMethod(call, [call] {
            call->m_done(false, {});
            call->deleteLater();
        }, Qt::QueuedConnection);
        return;
    }
    // An empty server gives an explicit NoProxy, so system proxy settings are bypassed; otherwise
    // an HTTP proxy with the stored credentials is used, and the port is narrowed to quint16.
    call->m_manager->setProxy(proxy.server.isEmpty()
                                  ? QNetworkProxy(QNetworkProxy::NoProxy)
                                  : QNetworkProxy(QNetworkProxy::HttpProxy, proxy.server, quint16(proxy.port),
                                                  proxy.user, proxy.password));
    QNetworkRequest request(url);
    // The transfer time-out aborts the request when no data moves for that long, and finished then
    // sees an error.
    request.setTransferTimeout(TimeoutMs());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
    // With nameSpace "urn:svc" and operation "Echo", the header is "\"urn:svc/Echo\""; a namespace
    // that already ends in "/" gets no second one.
    QString action = nameSpace;
    if (!action.endsWith(QLatin1Char('/')))
        action += QLatin1Char('/');
    request.setRawHeader("SOAPAction", '"' + (action + operation).toUtf8() + '"');
    call->m_reply = call->m_manager->post(request, Envelope(nameSpace, operation, arguments));
    // Aborting makes finished run with a cancel error, so an oversized answer always ends with ok
    // false.
    connect(call->m_reply, &QNetworkReply::downloadProgress, call, [call](qint64 received, qint64) {
        if (received > kMaxReply)
            call->m_reply->abort();
    });
    connect(call->m_reply, &QNetworkReply::finished, call, &TUpdateDispatchSoapCall::finished);
}

void TUpdateDispatchSoapCall::finished()
{
    QHash<QString, QString> values;
    bool ok = false;
    // A SOAP fault comes with status 500 and is read like any other answer that is not one.
    if (m_reply->error() == QNetworkReply::NoError || m_reply->error() == QNetworkReply::InternalServerError) {
        const QByteArray body = m_reply->read(kMaxReply + 1);
        ok = body.size() <= kMaxReply && m_reply->error() == QNetworkReply::NoError && ParseResponse(body, &values);
    }
    m_reply->deleteLater();
    m_reply = nullptr;
    // The Reply is moved out and deletion is scheduled before it is called. The callback may then
    // start another call or destroy the context without touching this object's state. On failure
    // it gets an empty hash, never partial values.
    const Reply done = std::move(m_done);
    deleteLater();
    done(ok, ok ? values : QHash<QString, QString>());
}
