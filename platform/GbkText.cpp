#include "GbkText.h"

#include <QStringDecoder>

#include "AtomicFile.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <iconv.h>

namespace {

// One converter per direction and thread: iconv_open loads a module, too slow to repeat per call,
// and a descriptor keeps shift state, so it must not be shared between threads.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return m_cd; }

private:
    iconv_t m_cd;
};

Converter &decoder()
{
    thread_local Converter c("UTF-8", "GB18030");
    return c;
}

Converter &encoder()
{
    thread_local Converter c("GB18030", "UTF-8");
    return c;
}

bool isAscii(const QByteArray &bytes)
{
    for (char ch : bytes)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

// Length of the stretch starting at p[0] >= 0x80 that goes through the converter in one piece.
// UTF-8 sequences consist of bytes >= 0x80 only. In GB18030 a lead byte 0x81-0xFE takes the next
// byte with it, which may lie in the ASCII range; 0x80 and 0xFF stand alone. A stretch ends where
// such a unit is followed by a byte below 0x80 (a four-byte sequence is two such units), so the
// converter sees exactly the sequences it would see in the whole text.
qsizetype nonAsciiRun(const char *p, qsizetype n, bool gbkInput)
{
    qsizetype i = 0;
    while (i < n && static_cast<unsigned char>(p[i]) >= 0x80) {
        const unsigned char b = static_cast<unsigned char>(p[i]);
        i += (!gbkInput || b == 0x80 || b == 0xFF) ? 1 : 2;
    }
    return qMin(i, n);
}

// Runs the converter over `in`. Bytes it cannot convert are replaced by replace(byte) and skipped
// one at a time, so damaged input never stops or loops the conversion. ASCII stretches, which are
// the same in every encoding involved, are copied without the converter: files made of Base64
// would otherwise spend most of their time in it.
template<typename Replace>
QByteArray convert(Converter &conv, const QByteArray &in, bool gbkInput, Replace replace)
{
    QByteArray out;
    if (!conv.valid())
        return out;
    out.resize(in.size() * 2 + 16);
    const char *const begin = in.constData();
    const qsizetype total = in.size();
    size_t used = 0;
    qsizetype pos = 0;
    while (pos < total) {
        qsizetype ascii = pos;
        // Eight bytes at a time while none has its high bit set.
        for (quint64 word; ascii + 8 <= total; ascii += 8) {
            memcpy(&word, begin + ascii, 8);
            if (word & 0x8080808080808080ULL)
                break;
        }
        while (ascii < total && static_cast<unsigned char>(begin[ascii]) < 0x80)
            ++ascii;
        if (ascii > pos) {
            memcpy(out.data() + used, begin + pos, static_cast<size_t>(ascii - pos));
            used += static_cast<size_t>(ascii - pos);
            pos = ascii;
            if (pos == total)
                break;
        }
        const qsizetype run = nonAsciiRun(begin + pos, total - pos, gbkInput);
        iconv(conv.handle(), nullptr, nullptr, nullptr, nullptr); // fresh shift state
        char *src = const_cast<char *>(begin + pos);
        size_t srcLeft = static_cast<size_t>(run);
        while (srcLeft > 0) {
            char *dst = out.data() + used;
            size_t dstLeft = static_cast<size_t>(out.size()) - used;
            const size_t rc = iconv(conv.handle(), &src, &srcLeft, &dst, &dstLeft);
            used = static_cast<size_t>(dst - out.data());
            if (rc != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else if (errno == EILSEQ || errno == EINVAL) {
                // EINVAL: the input ends inside a sequence; EILSEQ: a sequence that has no meaning.
                const QByteArray replacement = replace(static_cast<unsigned char>(*src));
                out.resize(qMax<qsizetype>(out.size(), static_cast<qsizetype>(used) + replacement.size() + 16));
                memcpy(out.data() + used, replacement.constData(), static_cast<size_t>(replacement.size()));
                used += static_cast<size_t>(replacement.size());
                ++src;
                --srcLeft;
                iconv(conv.handle(), nullptr, nullptr, nullptr, nullptr);
            } else {
                srcLeft = 0;
                pos = total; // converter failure: stop, as before
            }
        }
        // Flush any pending shift sequence (none for GB18030, but the call is cheap and correct).
        for (;;) {
            char *dst = out.data() + used;
            size_t dstLeft = static_cast<size_t>(out.size()) - used;
            const size_t rc = iconv(conv.handle(), nullptr, nullptr, &dst, &dstLeft);
            used = static_cast<size_t>(dst - out.data());
            if (rc == static_cast<size_t>(-1) && errno == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            break;
        }
        if (pos < total)
            pos += run;
        // ASCII copies need room too: keep at least the rest of the input's size free.
        const qsizetype need = static_cast<qsizetype>(used) + (total - pos) * 2 + 16;
        if (out.size() < need)
            out.resize(need);
    }
    out.resize(static_cast<qsizetype>(used));
    return out;
}

} // namespace

namespace Gbk {

QByteArray decodeToUtf8(const QByteArray &bytes)
{
    // Windows' code page 936 reads the single byte 0x80 as the euro sign; GB18030 leaves it out.
    return convert(decoder(), bytes, true, [](unsigned char byte) {
        return byte == 0x80 ? QByteArrayLiteral("\xE2\x82\xAC") : QByteArrayLiteral("\xEF\xBF\xBD");
    });
}

QString decode(const QByteArray &bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    // ConvertInitialBom: a leading U+FEFF in GBK text is a character, not a UTF-8 signature.
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return toUtf16(decodeToUtf8(bytes));
}

} // namespace Gbk

namespace {

// GB18030 of `text`; the euro sign as code page 936's single byte 0x80 when `euroAsCp936`.
QByteArray encodeText(const QString &text, bool euroAsCp936)
{
    bool ascii = true;
    for (QChar ch : text) {
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLatin1();
    // toUtf8 turns lone surrogates into U+FFFD, which GB18030 encodes, so every QString converts.
    // "?" stands in for anything iconv still refuses, as the ANSI conversion of Windows does.
    const auto question = [](unsigned char) { return QByteArrayLiteral("?"); };
    // Written without the converter: the euro sign gets code page 936's single byte 0x80, which
    // Windows installs read; U+FEFF would be dropped as a byte order mark wherever a stretch
    // handed to iconv begins with it.
    const auto special = [euroAsCp936](QChar ch) -> QByteArray {
        if (ch.unicode() == 0x20AC && euroAsCp936)
            return QByteArrayLiteral("\x80");
        if (ch.unicode() == 0xFEFF)
            return QByteArrayLiteral("\x84\x31\x95\x33");
        return {};
    };
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QByteArray bytes = special(text.at(i));
        if (bytes.isEmpty())
            continue;
        if (i > start)
            out += convert(encoder(), QStringView(text).mid(start, i - start).toUtf8(), false, question);
        out += bytes;
        start = i + 1;
    }
    if (start < text.size())
        out += convert(encoder(), QStringView(text).mid(start).toUtf8(), false, question);
    return out;
}

// Length of the GB18030 unit at bytes[i]: a four-byte sequence has a digit as its second byte,
// which no two-byte code has.
qsizetype unitLength(const QByteArray &bytes, qsizetype i)
{
    const unsigned char b = static_cast<unsigned char>(bytes.at(i));
    if (b < 0x81 || b == 0xFF || i + 1 >= bytes.size())
        return 1;
    const unsigned char next = static_cast<unsigned char>(bytes.at(i + 1));
    return next >= 0x30 && next <= 0x39 ? 4 : 2;
}

bool hasFourByteUnit(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); i += unitLength(bytes, i))
        if (unitLength(bytes, i) == 4)
            return true;
    return false;
}

} // namespace

namespace Gbk {

QByteArray encode(const QString &text)
{
    return encodeText(text, true);
}

QByteArray encodeGb18030(const QString &text)
{
    return encodeText(text, false);
}

bool hasGbkCodes(const QString &text)
{
    return !hasFourByteUnit(encodeText(text, true));
}

QByteArray encodeXmlText(const QString &text)
{
    const QByteArray bytes = encodeText(text, true);
    if (!hasFourByteUnit(bytes))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 16);
    for (qsizetype i = 0; i < bytes.size();) {
        const qsizetype n = unitLength(bytes, i);
        if (n != 4) {
            out.append(bytes.constData() + i, n);
        } else {
            const QString ch = decode(bytes.mid(i, 4));
            const char32_t code = ch.size() == 2 && ch.at(0).isHighSurrogate()
                                      ? QChar::surrogateToUcs4(ch.at(0), ch.at(1))
                                      : ch.isEmpty() ? U'\uFFFD' : ch.at(0).unicode();
            out += "&#x" + QByteArray::number(uint(code), 16).toUpper() + ';';
        }
        i += n;
    }
    return out;
}

QString readFile(const QString &path, bool *ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    const QByteArray bytes = f.readAll();
    if (ok)
        *ok = f.error() == QFileDevice::NoError;
    return decode(bytes);
}

bool writeFile(const QString &path, const QString &text, QString *error)
{
    return AtomicFile::write(path, encode(text), error);
}

QStringList readLines(const QString &path, bool *ok)
{
    const QString text = readFile(path, ok);
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (ch == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool writeLines(const QString &path, const QStringList &lines, QString *error)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return writeFile(path, text, error);
}

} // namespace Gbk
