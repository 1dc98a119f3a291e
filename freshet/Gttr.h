#pragma once
// Getters bring one file from the update source into a destination and report progress as
// signals: the HTTP getter downloads a password-protected zip archive from the update site and
// unpacks the one file it holds, the LAN getter copies a plain file from a share. Transfers are
// driven by the event loop; no call waits for one.
#include "AppConfigUnit.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;

class TGetter : public QObject
{
    Q_OBJECT
public:
    explicit TGetter(QObject *parent = nullptr);
    ~TGetter() override;

    // Starts bringing `source` into `destination` and returns at once; nothing waits. The outcome
    // comes as Finished(ok), after OnEnd and always from the event loop: ok when the destination
    // holds the fetched file. A transfer error also sets LastFetchRaised(): the failure the caller
    // would have seen as an exception. False (and nothing starts) while a fetch runs.
    bool Fetch(const QString &source, const QString &destination);
    bool IsFetching() const { return m_fetching; }
    virtual void Cancel() {}
    void SetProxy(const TProxySetting &setting) { m_proxy = setting; }
    TProxySetting Proxy() const { return m_proxy; }

    // What the next fetched file must be: its size (-1: unknown) and CRC-32 ("": unknown). A file
    // that differs is refused and removed.
    void SetExpected(qint64 size, const QString &crc32);
    // The most bytes the next transfer may bring; a larger one is stopped at once and fails.
    // Without one, a fixed ceiling applies.
    void SetDownloadLimit(qint64 bytes) { m_limit = bytes; }
    qint64 DownloadLimit() const;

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
    void Finished(bool ok);

protected:
    // The kind's transfer of m_source into m_destination; it ends with complete().
    virtual void startFetch() = 0;
    // Ends the fetch: Finished(ok) from the event loop.
    void complete(bool ok);
    // Checks the fetched file against SetExpected(); removes it and reports when it differs.
    bool verifyDestination(const QString &destination);

    TProxySetting m_proxy;
    QString m_source, m_destination;
    qint64 m_expectedSize = -1;
    QString m_expectedCrc;
    qint64 m_limit = -1;
    bool m_raised = false;
    QString m_error;

private:
    bool m_fetching = false;
};

class TBufferedWriteStream;

class THttpGetter : public TGetter
{
    Q_OBJECT
public:
    explicit THttpGetter(QObject *parent = nullptr);
    ~THttpGetter() override;

    void Cancel() override;

    // A transfer that receives nothing for this long is aborted (default 30 s).
    static void SetTransferTimeout(int ms);
    static int TransferTimeout();

protected:
    void startFetch() override;

private:
    void replyFinished();
    void fail(const QString &failure);

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_temp;
    std::unique_ptr<TBufferedWriteStream> m_buffer;
    bool m_writeFailed = false;
    bool m_tooLarge = false;
    qint64 m_contentLength = 1;
};

class TLocalLanGetter : public TGetter
{
    Q_OBJECT
public:
    explicit TLocalLanGetter(QObject *parent = nullptr);
    ~TLocalLanGetter() override;

protected:
    void startFetch() override;

private:
    void copyBlock();
    void end(const QString &failure);

    std::unique_ptr<QFile> m_in;
    std::unique_ptr<QTemporaryFile> m_out;
    qint64 m_size = 0, m_remaining = 0;
};

// The most bytes a download of a listed file may bring: the larger of its two sizes (ZipSize may be
// stale or 0, so it alone never fails a download) plus room for the archive's own overhead; a
// fixed, generous ceiling when the manifest gives no size.
qint64 ExpectedDownloadLimit(qint64 size, qint64 zipSize);
// A manifest, archived or plain, is never larger than this.
constexpr qint64 kManifestDownloadLimit = 16 * 1024 * 1024;

// 0: HTTP, 1: LAN, anything else: none.
std::unique_ptr<TGetter> CreateGetter(int upType);
