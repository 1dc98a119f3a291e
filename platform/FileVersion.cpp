#include "FileVersion.h"

#include <QFile>
#include <QStringList>

#include <cstring>

// The mark that FileVersion::read finds in our binaries. "used" keeps it in the object file; the
// linker is told to keep the object (see platform/CMakeLists.txt) even where nothing calls here.
#if defined(_MSC_VER)
#define QUARROW_KEEP_SYMBOL
#else
#define QUARROW_KEEP_SYMBOL __attribute__((used, visibility("hidden")))
#endif
extern "C" QUARROW_KEEP_SYMBOL const char quarrow_file_version[] =
    "QUARROW-FILE-VERSION:" QUARROW_VERSION;

namespace {

constexpr qint64 kScanLimit = qint64(256) << 20;
constexpr qsizetype kChunk = 1 << 20;
constexpr qsizetype kMaxVersion = 64;

// The version after a mark: digits and dots up to a NUL. Anything else is not a mark (the
// search text itself sits in this code's data, followed by no digit).
QString versionAt(const QByteArray &data, qsizetype from)
{
    qsizetype i = from;
    while (i < data.size() && i - from <= kMaxVersion) {
        const char c = data.at(i);
        if (c == '\0')
            break;
        if (!((c >= '0' && c <= '9') || c == '.'))
            return {};
        ++i;
    }
    if (i >= data.size() || data.at(i) != '\0' || i == from)
        return {};
    const QByteArray v = data.mid(from, i - from);
    if (v.startsWith('.') || v.endsWith('.') || v.contains(".."))
        return {};
    return QString::fromLatin1(v);
}

QByteArray markText()
{
    // Built at run time so that this copy of the text is not itself followed by a version.
    QByteArray m("QUARROW-FILE-VERSION");
    m += ':';
    return m;
}

} // namespace

namespace FileVersion {

QString read(const QString &path)
{
    const QString none = QStringLiteral("0.0.0.0");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return none;
    const QByteArray mark = markText();
    const qsizetype keep = mark.size() + kMaxVersion + 2; // a mark may straddle two chunks
    QByteArray window;
    qint64 consumed = 0;
    while (consumed < kScanLimit) {
        const QByteArray chunk = f.read(qMin<qint64>(kChunk, kScanLimit - consumed));
        if (chunk.isEmpty())
            break;
        consumed += chunk.size();
        window += chunk;
        const bool last = f.atEnd() || consumed >= kScanLimit;
        qsizetype pos = 0;
        while ((pos = window.indexOf(mark, pos)) >= 0) {
            const qsizetype vstart = pos + mark.size();
            // A mark too near the window's end is looked at again with the next chunk.
            if (!last && window.size() - vstart < kMaxVersion + 2)
                break;
            const QString v = versionAt(window, vstart);
            if (!v.isEmpty())
                return v;
            pos = vstart;
        }
        if (window.size() > keep)
            window = window.right(keep);
    }
    return none;
}

QString own()
{
    return QString::fromLatin1(quarrow_file_version + std::strlen("QUARROW-FILE-VERSION:"));
}

int compare(const QString &a, const QString &b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    const qsizetype n = qMax(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qlonglong x = i < pa.size() ? pa.at(i).trimmed().toLongLong() : 0;
        const qlonglong y = i < pb.size() ? pb.at(i).trimmed().toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace FileVersion
