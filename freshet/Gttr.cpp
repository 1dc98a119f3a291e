/*
 * Brings one update file into place. Fetch() records source and destination and calls the
 * subclass's startFetch(); each transfer ends through complete(), which reports Finished from the
 * event loop. The HTTP getter streams the response into a temporary archive beside the destination
 * while enforcing DownloadLimit(), then Unzip() extracts the single matching entry through its own
 * temporary file and renames it over the destination. The LAN getter copies the source one block
 * per event-loop turn into a temporary file and renames it the same way. Both end by checking the
 * result against SetExpected(), which removes a file that does not match.
 */
#include "Gttr.h"

#include "Common.h"
#include "ProcessUtils.h"
#include "StreamUtils.h"
#include "uCrc32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <zip.h>

#include "GbkText.h"

#ifndef FRESHET_ARCHIVE_PASSWORD
#error "FRESHET_ARCHIVE_PASSWORD must be set by the build"
#endif

namespace {

// Shared by every HTTP getter. It is read only when a request starts, so a change through
// SetTransferTimeout affects later requests, not running ones.
int g_transferTimeoutMs = 30000;

// A manifest has no size on record; anything larger than this is not one.
constexpr qint64 kMaxUnlistedEntry = 64 * 1024 * 1024;
// A download whose size nothing tells us: no file of an installation comes near it.
constexpr qint64 kMaxUnlistedDownload = 512 * 1024 * 1024;
// An archive of one file adds its headers, the central directory, the encryption header and at
// worst a little deflate expansion to the file's size.
constexpr qint64 kArchiveOverhead = 64 * 1024;
// What the network thread may read of a download before we have taken it.
constexpr qint64 kReadAhead = 256 * 1024;

QString entryName(zip_t *za, zip_uint64_t index)
{
    // The raw bytes of the stored name, so the encoding can be decided here and not by the
    // library.
    const char *raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return {};
    const QByteArray bytes(raw);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // Names that are not valid UTF-8 are read as GBK. A null name gives an empty string.
    return utf8.hasError() ? Gbk::decode(bytes) : text;
}

QString zipError(zip_t *za)
{
    return QString::fromUtf8(zip_error_strerror(zip_get_error(za)));
}

// "a.dll" -> "a.~tmp" in the same folder.
QString downloadTempName(const QString &destination)
{
    const QFileInfo info(destination);
    const QString name = info.fileName();
    // The extension is cut only after a dot that is not the first character: "a.b.dll" gives
    // "a.b.~tmp" and ".cfg" gives ".cfg.~tmp".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return info.absolutePath() + QLatin1Char('/') + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".~tmp");
}

} // namespace

qint64 ExpectedDownloadLimit(qint64 size, qint64 zipSize)
{
    // Example: size 1,000,000 and zipSize 400,000 give 1,000,000 + 62,500 + 65,536 = 1,128,036
    // bytes. With both sizes 0 or negative, the 512 MiB ceiling applies.
    const qint64 largest = qMax(size, zipSize);
    if (largest <= 0)
        return kMaxUnlistedDownload;
    return largest + largest / 16 + kArchiveOverhead;
}

TGetter::TGetter(QObject *parent) : QObject(parent) {}

// A negative m_limit, the initial -1, means no limit was set. A limit of 0 is a real limit, and
// any body of one byte or more then fails.
qint64 TGetter::DownloadLimit() const { return m_limit >= 0 ? m_limit : kMaxUnlistedDownload; }

TGetter::~TGetter() = default;

// Fetch does not reset these values, so they apply to every later fetch until they are set again.
void TGetter::SetExpected(qint64 size, const QString &crc32)
{
    m_expectedSize = size;
    m_expectedCrc = crc32;
}

bool TGetter::Fetch(const QString &source, const QString &destination)
{
    // Stays true until the queued Finished of the running fetch runs.
    if (m_fetching)
        return false;
    m_fetching = true;
    // Only the error state is reset per fetch; the proxy, the expectations and the limit carry
    // over.
    m_raised = false;
    m_error.clear();
    m_source = source;
    m_destination = destination;
    startFetch();
    return true;
}

void TGetter::complete(bool ok)
{
    // Queued, so that a caller never sees the outcome inside its own call to Fetch.
    QMetaObject::invokeMethod(
        this,
        [this, ok] {
            // Cleared before the signal, so a Finished handler may start the next fetch at once.
            m_fetching = false;
            Q_EMIT Finished(ok);
        },
        Qt::QueuedConnection);
}

bool TGetter::verifyDestination(const QString &destination)
{
    const QFileInfo info(destination);
    QString problem;
    // The size is checked first, and the CRC is computed only when the size matches or is unknown.
    if (m_expectedSize >= 0 && info.size() != m_expectedSize)
        problem = QStringLiteral("size %1, expected %2").arg(info.size()).arg(m_expectedSize);
    else if (!m_expectedCrc.isEmpty() && FileCrc32Hex(destination).compare(m_expectedCrc, Qt::CaseInsensitive) != 0)
        problem = QStringLiteral("checksum %1, expected %2").arg(FileCrc32Hex(destination), m_expectedCrc);
    if (problem.isEmpty())
        return true;
    // A mismatch sets m_error and emits OnError but leaves m_raised alone, so LastFetchRaised()
    // stays false for it.
    QFile::remove(destination);
    m_error = QStringLiteral("%1: %2").arg(info.fileName(), problem);
    Q_EMIT OnError(m_error);
    return false;
}

bool TGetter::Unzip(const QString &archive, const QString &destination)
{
    const QFileInfo archiveInfo(archive);
    if (!archiveInfo.isFile() || archiveInfo.size() == 0) {
        m_error = QStringLiteral("empty or missing archive");
        return false;
    }
    int code = 0;
    // Read-only, so zip_discard at the end writes nothing back.
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!za) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        m_error = QStringLiteral("archive: %1").arg(QString::fromUtf8(zip_error_strerror(&err)));
        zip_error_fini(&err);
        return false;
    }
    const QByteArray password(FRESHET_ARCHIVE_PASSWORD);
    // This default password is used for every entry opened later from this handle.
    zip_set_default_password(za, password.constData());

    // The one entry we expect: at the top level, named like the destination (exact name first).
    const QString wanted = QFileInfo(destination).fileName();
    zip_int64_t found = -1;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    // Two passes prefer an exact match wherever it sits. With wanted "App.dll" and entries
    // "app.dll" then "App.dll", pass 0 picks "App.dll"; pass 1, which ignores case, runs only when
    // pass 0 found nothing.
    for (int pass = 0; pass < 2 && found < 0; ++pass) {
        for (zip_int64_t i = 0; i < count; ++i) {
            const QString name = entryName(za, zip_uint64_t(i));
            // Entries in subfolders are never chosen, so no path from the archive reaches the file
            // system.
            if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
                continue;
            if (pass == 0 ? name == wanted : name.compare(wanted, Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        }
    }

    bool ok = false;
    QString tempName;
    // Runs once; each break jumps to the shared cleanup below, which removes any temporary file
    // and closes the archive.
    do {
        if (found < 0) {
            m_error = QStringLiteral("archive holds no entry %1").arg(wanted);
            break;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        quint32 mode = 0644;
        // Without Unix attributes the file gets 0644.
        if (zip_file_get_external_attributes(za, zip_uint64_t(found), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX) {
            // The Unix mode in the upper half; its file type must be "regular" (or unset).
            const quint32 unixMode = attributes >> 16;
            constexpr quint32 kTypeMask = 0170000, kRegular = 0100000;
            // Example: attributes carrying 0100755 in the upper half pass as a regular file, while
            // 0120777, a symbolic link, is refused.
            if ((unixMode & kTypeMask) != 0 && (unixMode & kTypeMask) != kRegular) {
                m_error = QStringLiteral("archive entry %1 is not a plain file").arg(wanted);
                break;
            }
            // Example: 0755 stays 0755, and 0444 becomes 0644; the owner can always read and write
            // the result. Zero permission bits keep the default.
            if ((unixMode & 0777) != 0)
                mode = (unixMode & 0777) | 0600;
        }
        // With a known expected size the entry may not exceed it; otherwise the manifest ceiling
        // applies.
        const qint64 limit = m_expectedSize >= 0 ? m_expectedSize : kMaxUnlistedEntry;
        zip_stat_t st;
        zip_stat_init(&st);
        // Refuses early by the recorded size. The read loop counts the bytes again, because the
        // record may be missing or wrong.
        if (zip_stat_index(za, zip_uint64_t(found), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
            && st.size > zip_uint64_t(limit)) {
            m_error = QStringLiteral("archive entry %1 is larger than expected").arg(wanted);
            break;
        }
        zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(found), 0);
        if (!zf) {
            m_error = QStringLiteral("archive: %1").arg(zipError(za));
            break;
        }
        const QString folder = QFileInfo(destination).absolutePath();
        // The temporary file sits in the destination's folder, so the final rename stays within
        // that folder.
        QTemporaryFile out(folder + QStringLiteral("/.XXXXXX.~unz"));
        // It must outlive close() for the rename; on failure it is removed explicitly after the
        // loop.
        out.setAutoRemove(false);
        if (!out.open()) {
            zip_fclose(zf);
            m_error = QStringLiteral("cannot write into %1").arg(folder);
            break;
        }
        tempName = out.fileName();
        QByteArray block(65536, Qt::Uninitialized);
        qint64 total = 0;
        bool good = true;
        for (;;) {
            const zip_int64_t n = zip_fread(zf, block.data(), zip_uint64_t(block.size()));
            if (n < 0) {
                m_error = QStringLiteral("archive: %1").arg(QString::fromUtf8(zip_error_strerror(zip_file_get_error(zf))));
                good = false;
                break;
            }
            if (n == 0)
                break;
            total += n;
            // An entry of exactly `limit` bytes passes; one byte more stops the copy.
            if (total > limit) {
                m_error = QStringLiteral("archive entry %1 is larger than expected").arg(wanted);
                good = false;
                break;
            }
            if (out.write(block.constData(), n) != n) {
                m_error = out.errorString();
                good = false;
                break;
            }
        }
        zip_fclose(zf);
        // A failed flush counts as a failed write.
        good = good && out.flush();
        out.close();
        if (!good)
            break;
        // Each owner bit sets both the Owner and the User flag of Qt's permission set.
        QFile::setPermissions(tempName,
                              QFileDevice::Permissions::fromInt(((mode & 0400) ? QFile::ReadOwner | QFile::ReadUser : 0)
                                                                | ((mode & 0200) ? QFile::WriteOwner | QFile::WriteUser : 0)
                                                                | ((mode & 0100) ? QFile::ExeOwner | QFile::ExeUser : 0)
                                                                | ((mode & 0040) ? QFile::ReadGroup : 0)
                                                                | ((mode & 0020) ? QFile::WriteGroup : 0)
                                                                | ((mode & 0010) ? QFile::ExeGroup : 0)
                                                                | ((mode & 0004) ? QFile::ReadOther : 0)
                                                                | ((mode & 0002) ? QFile::WriteOther : 0)
                                                                | ((mode & 0001) ? QFile::ExeOther : 0)));
        if (!RenameOver(tempName, destination)) {
            m_error = QStringLiteral("cannot replace %1").arg(destination);
            break;
        }
        // Cleared so that the cleanup below does not remove the renamed file.
        tempName.clear();
        ok = true;
    } while (false);
    if (!tempName.isEmpty())
        QFile::remove(tempName);
    zip_discard(za);
    return ok;
}

// ---------------------------------------------------------------------------------------------

THttpGetter::THttpGetter(QObject *parent) : TGetter(parent), m_manager(std::make_unique<QNetworkAccessManager>()) {}

// Aborting the reply stops its signals before the partial download is deleted.
THttpGetter::~THttpGetter()
{
    if (m_reply)
        m_reply->abort();
    // The buffer is dropped before the file it writes into is closed and removed.
    m_buffer.reset();
    if (m_temp) {
        m_temp->close();
        QFile::remove(m_temp->fileName());
    }
}

void THttpGetter::SetTransferTimeout(int ms) { g_transferTimeoutMs = ms; }
int THttpGetter::TransferTimeout() { return g_transferTimeoutMs; }

void THttpGetter::startFetch()
{
    Q_EMIT OnBegin();

    // An empty server means no proxy at all, set on each fetch rather than left to the manager's
    // earlier setting.
    if (m_proxy.server.isEmpty()) {
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, m_proxy.server, quint16(m_proxy.port),
                                          m_proxy.user, m_proxy.password));
    }

    // The archive is downloaded beside its destination; its folder is created first.
    const QString tempName = downloadTempName(m_destination);
    QDir().mkpath(QFileInfo(m_destination).absolutePath());
    m_temp = std::make_unique<QFile>(tempName);
    if (!m_temp->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("cannot create %1: %2").arg(tempName, m_temp->errorString()));
        return;
    }
    // Writes from the reply go through this buffer into the temporary file; its Total() is the
    // count of bytes taken so far.
    m_buffer = std::make_unique<TBufferedWriteStream>(m_temp.get(), 0xFFFFF);
    m_writeFailed = false;
    m_tooLarge = false;
    // 1 and not 0, so the progress division stays defined when no length is announced.
    m_contentLength = 1;
    QNetworkRequest request(QUrl(m_source, QUrl::TolerantMode));
    request.setTransferTimeout(g_transferTimeoutMs);
    // The file is always taken from the network, never from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_manager->get(request);
    // Without a bound, the network thread keeps reading a body that arrives faster than it is
    // taken (a fast site, a busy machine) and never gets back to its events: our abort at the
    // limit and the next file's request then wait until the sender pauses. Bounded, it reads one
    // block ahead of us and leaves the rest in the socket.
    reply->setReadBufferSize(kReadAhead);
    m_reply = reply;
    // A body past the limit is stopped as soon as it is announced or arrives, before it reaches
    // the disk.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        // A missing header gives 0, which leaves m_contentLength at 1 and skips the limit check.
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        m_contentLength = length > 0 ? length : 1;
        // The flag makes sure the reply is aborted only once.
        if (length > DownloadLimit() && !m_tooLarge) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (m_tooLarge || m_writeFailed)
            return;
        const QByteArray data = reply->readAll();
        // Checked before writing, so oversize bytes never reach the buffer. Example: limit
        // 1,128,036, 1,100,000 already taken and 40,000 arriving sum to 1,140,000, so the reply is
        // aborted.
        if (m_buffer->Total() + data.size() > DownloadLimit()) {
            m_tooLarge = true;
            reply->abort();
            return;
        }
        // The first write failure aborts; later data is ignored by the check above.
        if (!m_buffer->Write(data.constData(), data.size()) && !m_writeFailed) {
            m_writeFailed = true;
            reply->abort();
        }
        Q_EMIT OnProgress(int(std::lround(double(m_buffer->Total()) / double(m_contentLength) * 100.0)));
    });
    // Queued: an abort inside Cancel() ends the transfer only after Cancel has reported.
    connect(reply, &QNetworkReply::finished, this, &THttpGetter::replyFinished, Qt::QueuedConnection);
}

void THttpGetter::replyFinished()
{
    // Null once the reply has been handled or destroyed, so a late call does nothing.
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Because finished is queued, the last bytes may still sit in the reply. They are taken here
    // under the same limit.
    if (reply->isOpen() && !m_writeFailed && !m_tooLarge) {
        const QByteArray rest = reply->readAll();
        if (m_buffer->Total() + rest.size() > DownloadLimit())
            m_tooLarge = true;
        else if (!m_buffer->Write(rest.constData(), rest.size()))
            m_writeFailed = true;
    }
    const QString tempName = m_temp->fileName();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString failure;
    // Our own flags come first, so an abort we caused reports its reason instead of the
    // cancellation error the reply then carries. Network errors and HTTP status 400 or above
    // follow.
    if (m_tooLarge)
        failure = QStringLiteral("the download is larger than expected (%1 bytes at most)").arg(DownloadLimit());
    else if (m_writeFailed)
        failure = QStringLiteral("cannot write %1").arg(tempName);
    else if (reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    else if (status >= 400)
        failure = QStringLiteral("HTTP status %1").arg(status);
    // Detached before deletion, so no late signal from the reply reaches this getter.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    // The buffer is flushed even on failure; a flush error is reported only when nothing else
    // failed.
    if (!m_buffer->Flush() && failure.isEmpty())
        failure = QStringLiteral("cannot write %1").arg(tempName);
    m_buffer.reset();
    m_temp->close();

    if (!failure.isEmpty()) {
        fail(failure);
        return;
    }
    // Only an archive that unpacked is checked against the expected size and CRC.
    bool ok = Unzip(tempName, m_destination);
    if (ok)
        ok = verifyDestination(m_destination);
    else
        QFile::remove(m_destination); // an older staged copy of that name must not pass for this one
    if (ok)
        Q_EMIT OnSuccess();
    // The downloaded archive is removed whatever the outcome.
    QFile::remove(tempName);
    m_temp.reset();
    // The order is OnSuccess (when ok), then OnEnd, then Finished from the event loop.
    Q_EMIT OnEnd();
    complete(ok);
}

// Used for failures before unpacking. Only this path sets m_raised.
void THttpGetter::fail(const QString &failure)
{
    m_buffer.reset();
    if (m_temp) {
        m_temp->close();
        QFile::remove(m_temp->fileName());
        m_temp.reset();
    }
    // Marks a transfer error, as opposed to a bad archive or a mismatch, for LastFetchRaised().
    m_raised = true;
    m_error = failure;
    Q_EMIT OnError(failure);
    Q_EMIT OnEnd();
    complete(false);
}

void THttpGetter::Cancel()
{
    Q_EMIT OnCancelling();
    // The abort leads to replyFinished and fail() later, through the queued connection. With no
    // transfer running, both signals still fire and nothing else happens.
    if (m_reply)
        m_reply->abort();
    Q_EMIT OnCancelled();
}

// ---------------------------------------------------------------------------------------------

TLocalLanGetter::TLocalLanGetter(QObject *parent) : TGetter(parent) {}

// A copy that is still running leaves its partial temporary file behind, so it is removed here.
TLocalLanGetter::~TLocalLanGetter()
{
    if (m_out)
        QFile::remove(m_out->fileName());
}

void TLocalLanGetter::startFetch()
{
    Q_EMIT OnBegin();
    if (!QDir().mkpath(QFileInfo(m_destination).absolutePath())) {
        end(QStringLiteral("cannot create the folder of %1").arg(m_destination));
        return;
    }
    m_in = std::make_unique<QFile>(m_source);
    // The isFile check also refuses folders and missing paths before any reading.
    if (!QFileInfo(m_source).isFile() || !m_in->open(QIODevice::ReadOnly)) {
        end(QStringLiteral("cannot open %1: %2").arg(m_source, m_in->errorString()));
        return;
    }
    // A file still being written is not copied (where the system lets us see the writer).
    if (ProcessUtils::IsOpenForWriting(m_source)) {
        end(QStringLiteral("%1 is open for writing").arg(m_source));
        return;
    }
    m_out = std::make_unique<QTemporaryFile>(QFileInfo(m_destination).absolutePath() + QStringLiteral("/.XXXXXX.~lan"));
    m_out->setAutoRemove(false);
    if (!m_out->open()) {
        const QString why = m_out->errorString();
        m_out.reset();
        end(QStringLiteral("cannot write %1: %2").arg(m_destination, why));
        return;
    }
    // The size comes from the opened file and drives both progress and the limit check.
    m_size = m_remaining = m_in->size();
    // The temporary file already exists here; end() removes it.
    if (m_size > DownloadLimit()) {
        end(QStringLiteral("%1 is larger than expected (%2 bytes at most)").arg(m_source).arg(DownloadLimit()));
        return;
    }
    // Deferred, so that Fetch returns before the first block is copied.
    QTimer::singleShot(0, this, &TLocalLanGetter::copyBlock);
}

// One block per turn of the event loop, so the window stays alive during a long copy.
void TLocalLanGetter::copyBlock()
{
    // An empty source skips straight to the final steps with nothing copied.
    if (m_remaining > 0) {
        QByteArray block(65535, Qt::Uninitialized);
        const qint64 n = m_in->read(block.data(), block.size());
        if (n < 0) {
            end(m_in->errorString());
            return;
        }
        // A read of 0 while bytes remain means the file shrank; it falls through to the "ended
        // early" failure.
        if (n > 0) {
            if (m_out->write(block.constData(), n) != n) {
                end(m_out->errorString());
                return;
            }
            // Computed before subtracting, so it reports the share copied before this block.
            // Example: with 200,000 bytes and 134,930 still remaining, it reports 33.
            Q_EMIT OnProgress(int(std::lround((1.0 - double(m_remaining) / double(m_size)) * 100.0)));
            m_remaining -= n;
            if (m_remaining > 0) {
                QTimer::singleShot(0, this, &TLocalLanGetter::copyBlock);
                return;
            }
        }
    }
    if (!m_out->flush()) {
        end(m_out->errorString());
        return;
    }
    // The copy takes the source's permissions.
    m_out->setPermissions(m_in->permissions());
    m_out->close();
    // Checked after closing, so the partial file is closed before end() removes it.
    if (m_remaining > 0) {
        end(QStringLiteral("%1 ended early").arg(m_source));
        return;
    }
    if (!RenameOver(m_out->fileName(), m_destination)) {
        end(QStringLiteral("cannot replace %1").arg(m_destination));
        return;
    }
    // Released so that end() does not try to remove a file that has already been renamed into
    // place.
    m_out.reset();
    end(QString());
}

// Every LAN outcome passes through here. It removes the temporary file if one is left, and
// verifies only after a successful copy; m_raised is never set on this path.
void TLocalLanGetter::end(const QString &failure)
{
    if (m_out) {
        m_out->close();
        QFile::remove(m_out->fileName());
        m_out.reset();
    }
    m_in.reset();
    bool complete = false;
    if (!failure.isEmpty()) {
        m_error = failure;
        Q_EMIT OnError(failure);
    } else {
        complete = verifyDestination(m_destination);
    }
    if (complete)
        Q_EMIT OnSuccess();
    Q_EMIT OnEnd();
    // Qualified because the local `complete` hides the method.
    TGetter::complete(complete);
}

// The caller owns the getter. Unknown types give null, so the caller must check the result.
std::unique_ptr<TGetter> CreateGetter(int upType)
{
    switch (upType) {
    case 0:
        return std::make_unique<THttpGetter>();
    case 1:
        return std::make_unique<TLocalLanGetter>();
    default:
        return nullptr;
    }
}
