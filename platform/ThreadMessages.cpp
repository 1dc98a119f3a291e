/*
 * Carries small integer messages between processes over a local socket. The listener picks a
 * random nonzero token and listens on a name derived from it; the other side calls Post with that
 * token, which sends the number as decimal text and a newline and then disconnects. The listener
 * turns each complete line that parses as an integer into MessageReceived. Token 0 stands for no
 * listener.
 */
#include "ThreadMessages.h"

#include "ProgramPaths.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace ThreadMessages {

namespace {

// Each step of Post, connecting, writing and disconnecting, waits at most this long.
constexpr int kConnectMs = 2000;
// A line longer than this is not a message; the read lambda drops such a connection.
constexpr qint64 kMaxLine = 32;

// A peer of another user cannot reach the socket (its folder and mode are the user's), but the
// listener checks the sender as well where the system tells it.
bool sameUser(QLocalSocket *socket)
{
#if defined(Q_OS_LINUX)
    struct ucred cred;
    socklen_t len = sizeof cred;
    // On failure the peer is treated as another user and dropped.
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

} // namespace

QString ServerName(qint64 token)
{
#if defined(Q_OS_UNIX)
    const QString folder = ProgramPaths::runtimeFolder();
    return folder + QStringLiteral("/quarrow-launcher-%1").arg(token);
#else
    return QStringLiteral("quarrow-launcher-%1").arg(token);
#endif
}

bool Post(qint64 token, int message)
{
    if (token == 0)
        return false;
    QLocalSocket socket;
    socket.connectToServer(ServerName(token));
    if (!socket.waitForConnected(kConnectMs))
        return false;
    socket.write(QByteArray::number(message) + '\n');
    // Counted as sent when the write finished in time or nothing was left waiting to go out.
    const bool sent = socket.waitForBytesWritten(kConnectMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectMs);
    return sent;
}

TMessageListener::TMessageListener(QObject *parent) : QObject(parent) {}

TMessageListener::~TMessageListener() { Close(); }

bool TMessageListener::Listen()
{
    // Listening again drops the earlier server and its token.
    Close();
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Tokens run from 1 up to 0x7FFFFFFE, so a listener never gets the token 0 that Post
        // refuses.
        const qint64 token = QRandomGenerator::system()->bounded(1, 0x7FFFFFFF);
        auto *server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (server->listen(ServerName(token))) {
            m_server = server;
            m_token = token;
            connect(server, &QLocalServer::newConnection, this, &TMessageListener::accept);
            return true;
        }
        // A name already in use fails listen, so up to 16 tokens are tried before giving up.
        delete server; // the name is taken: try another token
    }
    return false;
}

void TMessageListener::Close()
{
    if (!m_server)
        return;
    m_server->close();
    // deleteLater, since Close may run while the server is delivering one of its own signals.
    m_server->deleteLater();
    m_server = nullptr;
    m_token = 0;
}

bool TMessageListener::IsListening() const { return m_server && m_server->isListening(); }

void TMessageListener::accept()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        // Each accepted socket frees itself once its peer disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!sameUser(socket)) {
            socket->abort();
            continue;
        }
        auto read = [this, socket] {
            while (socket->canReadLine()) {
                bool ok = false;
                const int message = socket->readLine(kMaxLine).trimmed().toInt(&ok);
                if (ok)
                    Q_EMIT MessageReceived(message);
            }
            // Data left over without a newline beyond the limit cannot become a message, so the
            // connection is cut.
            if (socket->bytesAvailable() > kMaxLine)
                socket->abort(); // no message is that long
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        // Reading once more on disconnect picks up lines that came with the closing of the
        // connection.
        connect(socket, &QLocalSocket::disconnected, this, read);
        // Data that arrived before the connections above were made is read at once.
        read();
    }
}

} // namespace ThreadMessages
