#pragma once
// Getters bring one file from the update source into a destination and report progress as
// signals: the HTTP getter downloads a password-protected zip archive from the update site and
// unpacks the one file it holds, the LAN getter copies a plain file from a share.
#include "AppConfigUnit.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

class TGetter : public QObject
{
    Q_OBJECT
public:
    explicit TGetter(QObject *parent = nullptr);
    ~TGetter() override;

    // True when the destination holds the fetched file. A transfer error also sets
    // LastFetchRaised(): the failure the caller would have seen as an exception.
    virtual bool Fetch(const QString &source, const QString &destination) = 0;
    virtual void Cancel() {}
    void SetProxy(const TProxySetting &setting) { m_proxy = setting; }
    TProxySetting Proxy() const { return m_proxy; }

    // What the next fetched file must be: its size (-1: unknown) and CRC-32 ("": unknown). A file
    // that differs is refused and removed.
    void SetExpected(qint64 size, const QString &crc32);

    // Unpacks from the archive the one top-level entry named like `destination`'s file name into
    // `destination`. Refused: a missing or empty archive, a wrong password, no such entry, a link,
    // or more bytes than the expected size. Nothing else in the archive is written anywhere.
    bool Unzip(const QString &archive, const QString &destination);

    bool LastFetchRaised() const { return m_raised; }
    QString ErrorString() const { return m_error; }

Q_SIGNALS:
    void OnBegin();
    void OnProgress(int percent);
    void OnEnd();
    void OnCancelling();
    void OnCancelled();
    void OnError(const QString &message);
    void OnSuccess();

protected:
    // Checks the fetched file against SetExpected(); removes it and reports when it differs.
    bool verifyDestination(const QString &destination);
    void beginFetch();

    TProxySetting m_proxy;
    qint64 m_expectedSize = -1;
    QString m_expectedCrc;
    bool m_raised = false;
    QString m_error;
};

class THttpGetter : public TGetter
{
    Q_OBJECT
public:
    explicit THttpGetter(QObject *parent = nullptr);
    ~THttpGetter() override;

    bool Fetch(const QString &source, const QString &destination) override;
    void Cancel() override;

    // A transfer that receives nothing for this long is aborted (default 30 s).
    static void SetTransferTimeout(int ms);
    static int TransferTimeout();

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    qint64 m_contentLength = 1;
};

class TLocalLanGetter : public TGetter
{
    Q_OBJECT
public:
    using TGetter::TGetter;
    bool Fetch(const QString &source, const QString &destination) override;
};

// 0: HTTP, 1: LAN, anything else: none.
std::unique_ptr<TGetter> CreateGetter(int upType);
