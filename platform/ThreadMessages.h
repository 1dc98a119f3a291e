#pragma once
// The two messages the updater sends to the program that started it, in place of thread
// messages: the starter listens on a local socket that only its own user can reach, named after a
// random non-zero token; the token goes to the updater's command line where a thread id would,
// and the updater "posts" by connecting and writing the number.
#include <QObject>
#include <QString>

class QLocalServer;

namespace ThreadMessages {

constexpr int kFreshetQuit = 1175;         // WM_USER + 151: stop waiting
constexpr int kFreshetTerminateApp = 1176; // WM_USER + 152: quit, the files are about to change

// The socket a token names: in the user's runtime folder.
QString ServerName(qint64 token);

// Sends `message` to the listener of `token`; fire-and-forget (false when nobody listens there).
// A token of 0 means there is nobody to tell.
bool Post(qint64 token, int message);

// Listens under a fresh token until it is closed or destroyed. Only connections from processes
// of the same user are read; each line they send is one message number.
class TMessageListener : public QObject
{
    Q_OBJECT
public:
    explicit TMessageListener(QObject *parent = nullptr);
    ~TMessageListener() override;

    bool Listen();
    void Close();
    bool IsListening() const;
    qint64 Token() const { return m_token; }

Q_SIGNALS:
    void MessageReceived(int message);

private:
    void accept();

    QLocalServer *m_server = nullptr;
    qint64 m_token = 0;
};

} // namespace ThreadMessages
