#include "GbkXml.h"

#include "AtomicFile.h"
#include "GbkText.h"

#include <QFile>
#include <QRegularExpression>
#include <QIODevice>
#include <QStringDecoder>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace GbkXml {

namespace {

enum class Source { Utf8, Gbk, Utf16LE, Utf16BE };

// The encoding named in the declaration, lower-cased; empty when there is none.
QByteArray declaredEncoding(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(1024);
    const qsizetype start = head.indexOf("<?xml");
    if (start < 0 || !head.left(start).trimmed().isEmpty())
        return {};
    const qsizetype end = head.indexOf("?>", start);
    if (end < 0)
        return {};
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(head.mid(start, end - start)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);   // decoding happens on this conversion
    Q_UNUSED(text);
    return !decoder.hasError();
}

Source detect(QByteArray *bytes)
{
    if (bytes->startsWith("\xEF\xBB\xBF")) {
        bytes->remove(0, 3);
        return Source::Utf8;
    }
    if (bytes->startsWith("\xFF\xFE")) {
        bytes->remove(0, 2);
        return Source::Utf16LE;
    }
    if (bytes->startsWith("\xFE\xFF")) {
        bytes->remove(0, 2);
        return Source::Utf16BE;
    }
    const QByteArray enc = declaredEncoding(*bytes);
    static const QByteArrayList gbkNames = {"gb2312", "gbk", "gb18030", "cp936", "ms936",
                                            "windows-936", "x-gbk", "euc-cn", "csgb2312"};
    if (gbkNames.contains(enc))
        return Source::Gbk;
    if (enc == "utf-8" || enc == "utf8")
        return Source::Utf8;
    // No declaration (or one we do not know): UTF-8 when the bytes are valid UTF-8, else the
    // Windows ANSI code page the files were written in.
    return isValidUtf8(*bytes) ? Source::Utf8 : Source::Gbk;
}

QByteArray toUtf8(Source from, const QByteArray &bytes)
{
    switch (from) {
    case Source::Utf8:
        return bytes;
    case Source::Gbk:
        return Gbk::decodeToUtf8(bytes);
    case Source::Utf16LE:
        return QString(QStringDecoder(QStringDecoder::Utf16LE)(bytes)).toUtf8();
    case Source::Utf16BE:
        return QString(QStringDecoder(QStringDecoder::Utf16BE)(bytes)).toUtf8();
    }
    return bytes;
}

// Default pugixml flags minus parse_eol and parse_wconv_attribute: both would rewrite the CR LF
// that Base64 values carry inside attributes (into LF, resp. blanks).
constexpr unsigned ParseFlags = pugi::parse_cdata | pugi::parse_escapes;

bool hasHighByte(const char *text)
{
    const size_t size = std::strlen(text);
    size_t i = 0;
    for (quint64 word; i + 8 <= size; i += 8) {
        std::memcpy(&word, text + i, 8);
        if (word & 0x8080808080808080ULL)
            return true;
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return true;
    }
    return false;
}

// Decodes, in place, the names and values that hold GBK; false when a name does (the caller then
// takes the whole-text route, since a trail byte may end a name early).
bool decodeTree(pugi::xml_node node)
{
    if (hasHighByte(node.name()))
        return false;
    if (hasHighByte(node.value()))
        node.set_value(Gbk::decodeToUtf8(QByteArray(node.value())).constData());
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (hasHighByte(a.name()))
            return false;
        if (hasHighByte(a.value()))
            a.set_value(Gbk::decodeToUtf8(QByteArray(a.value())).constData());
    }
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (!decodeTree(c))
            return false;
    }
    return true;
}

// GBK parses as it stands: no byte of its two- and four-byte sequences is one of the characters
// that give XML its structure (< > & " ' = / ? and blanks), so the tree is the same whether the
// whole text is decoded first or only the names and values afterwards, and large files made
// mostly of ASCII skip the whole-text conversion. Documents with character references (UTF-8
// would mix into GBK values) or any "<!" markup (a trail byte may be the "]" of "]]>"), and
// names holding GBK (a trail byte may end a name early), take the whole-text route instead.
bool loadGbkAsIs(pugi::xml_document &doc, const QByteArray &bytes)
{
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    if (text.find("&#") != text.npos || text.find("<!") != text.npos)
        return false;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()), ParseFlags, pugi::encoding_utf8)
        || !decodeTree(doc)) {
        doc.reset();
        return false;
    }
    return true;
}

// Offset of the first byte at or after `from` that is >= 0x80 or one of `Special`, `size` when
// there is none. Thirty-two bytes at a time where SSE2 is there.
template <char... Special>
size_t findStop(const char *text, size_t from, size_t size)
{
    size_t i = from;
#if defined(__SSE2__) || defined(_M_X64)
    // A byte's sign bit is set when it is >= 0x80 or (after the compares) a special character.
    auto stops = [](__m128i v) {
        __m128i hit = v;
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(Special)))), ...);
        return hit;
    };
    for (; i + 32 <= size; i += 32) {
        const __m128i a = stops(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i)));
        const __m128i b = stops(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + 16)));
        const unsigned mask = unsigned(_mm_movemask_epi8(a)) | (unsigned(_mm_movemask_epi8(b)) << 16);
        if (mask)
            return i + size_t(std::countr_zero(mask));
    }
#endif
    for (; i < size; ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80 || ((c == Special) || ...))
            return i;
    }
    return size;
}

// Appends one stretch of bytes >= 0x80 starting at `pos` as GBK; returns where it ends.
size_t appendHighRun(QByteArray &out, const char *utf8, size_t pos, size_t size)
{
    size_t end = pos;
    while (end < size && static_cast<unsigned char>(utf8[end]) >= 0x80)
        ++end;
    // ConvertInitialBom: a U+FEFF at the start of a stretch is text here, not a signature.
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    out += Gbk::encode(toUtf16(QByteArrayView(utf8 + pos, qsizetype(end - pos))));
    return end;
}

// Appends UTF-8 text as GBK, escaping the characters in `Special`. ASCII is the same in both and
// makes up nearly all of a project file (Base64 sheet texts): it is copied in whole stretches, and
// only the stretches of other characters go through the converter, each on its own.
template <char... Special>
void appendEscaped(QByteArray &out, const char *utf8, size_t size)
{
    size_t pos = 0;
    while (pos < size) {
        const size_t stop = findStop<Special...>(utf8, pos, size);
        out.append(utf8 + pos, qsizetype(stop - pos));
        pos = stop;
        if (pos >= size)
            break;
        switch (utf8[pos]) {
        case '&': out += "&amp;"; ++pos; continue;
        case '<': out += "&lt;"; ++pos; continue;
        case '>': out += "&gt;"; ++pos; continue;
        case '"': out += "&quot;"; ++pos; continue;
        case '\'': out += "&apos;"; ++pos; continue;
        default: break;
        }
        pos = appendHighRun(out, utf8, pos, size);
    }
}

void appendGbk(QByteArray &out, const char *utf8, size_t size)
{
    appendEscaped<>(out, utf8, size);
}

void appendGbk(QByteArray &out, const char *utf8)
{
    appendGbk(out, utf8, std::strlen(utf8));
}

void escape(QByteArray &out, const char *text, bool attribute)
{
    const size_t size = std::strlen(text);
    if (attribute)
        appendEscaped<'&', '<', '>', '"', '\''>(out, text, size);
    else
        appendEscaped<'&', '<', '>'>(out, text, size);
    // Line breaks stay raw, also inside attribute values, as the Windows files have them.
}

class Writer
{
public:
    // `prefix` (the declaration) starts the output; the body follows it.
    Writer(bool pretty, const char *prefix, size_t expected) : m_pretty(pretty)
    {
        out.reserve(qsizetype(expected));
        out += prefix;
        m_bodyStart = size_t(out.size());
    }

    // Output goes to `sink` in pieces of about `chunk` bytes as it is produced; `out` then holds
    // only what has not been handed over yet (see finish()).
    using Sink = std::function<bool(const QByteArray &)>;
    void streamTo(Sink sink, size_t chunk)
    {
        m_sink = std::move(sink);
        m_chunk = chunk;
        out.reserve(qsizetype(chunk + chunk / 4));
    }

    // Hands the rest to the sink; false when the sink failed at any point.
    bool finish()
    {
        if (m_sink && m_ok && !out.isEmpty())
            pass();
        return m_ok;
    }

    bool bodyEmpty() const { return m_passed + size_t(out.size()) == m_bodyStart; }

    void node(const pugi::xml_node &n, int depth)
    {
        switch (n.type()) {
        case pugi::node_document:
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
                node(c, depth);
            break;
        case pugi::node_element:
            element(n, depth);
            break;
        case pugi::node_pcdata:
            escape(out, n.value(), false);
            break;
        case pugi::node_cdata: {
            // "]]>" cannot stand inside a CDATA section: split it across two sections.
            std::string v = n.value();
            for (size_t at = v.find("]]>"); at != std::string::npos; at = v.find("]]>", at + 15))
                v.replace(at, 3, "]]]]><![CDATA[>");
            out += "<![CDATA[";
            appendGbk(out, v.data(), v.size());
            out += "]]>";
            break;
        }
        case pugi::node_comment:
            line(depth);
            out += "<!--";
            appendGbk(out, n.value());
            out += "-->";
            break;
        case pugi::node_pi:
            line(depth);
            out += "<?";
            appendGbk(out, n.name());
            if (*n.value()) {
                out += ' ';
                appendGbk(out, n.value());
            }
            out += "?>";
            break;
        case pugi::node_doctype:
            line(depth);
            out += "<!DOCTYPE ";
            appendGbk(out, n.value());
            out += '>';
            break;
        case pugi::node_declaration:   // we write our own
        case pugi::node_null:
            break;
        }
    }

    QByteArray out; // GBK

private:
    void pass()
    {
        m_ok = m_sink(out);
        m_passed += size_t(out.size());
        out.resize(0);   // keeps the allocation for the next piece
    }

    void passIfFull()
    {
        if (m_sink && m_ok && size_t(out.size()) >= m_chunk)
            pass();
    }

    // Starts a new line at `depth` in pretty mode; nothing at the very start of the body.
    void line(int depth)
    {
        if (!m_pretty || m_suppressIndent)
            return;
        if (!bodyEmpty())
            out += "\r\n";
        out.append(qsizetype(depth) * 2, ' ');
    }

    void element(const pugi::xml_node &n, int depth)
    {
        line(depth);
        out += '<';
        appendGbk(out, n.name());
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            out += ' ';
            appendGbk(out, a.name());
            out += "=\"";
            escape(out, a.value(), true);
            out += '"';
        }
        passIfFull();
        if (!n.first_child()) {
            out += "/>";
            return;
        }
        out += '>';
        // Text inside an element is kept exactly: no indentation is added around mixed content.
        bool hasText = false;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                hasText = true;
        }
        const bool outer = m_suppressIndent;
        if (hasText)
            m_suppressIndent = true;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            node(c, depth + 1);
        m_suppressIndent = outer;
        if (!hasText)
            line(depth);
        out += "</";
        appendGbk(out, n.name());
        out += '>';
    }

    bool m_pretty;
    bool m_suppressIndent = false;
    size_t m_bodyStart = 0;
    Sink m_sink;
    size_t m_chunk = 0;
    size_t m_passed = 0;   // bytes already handed to the sink
    bool m_ok = true;
};

} // namespace

bool load(pugi::xml_document &doc, const QByteArray &bytes, QString *error)
{
    QByteArray source = bytes;
    const Source from = detect(&source);
    if (from == Source::Gbk && loadGbkAsIs(doc, source) && doc.document_element())
        return true;
    const QByteArray utf8 = toUtf8(from, source);
    // pugixml takes stray bytes into names and values; a UTF-8 document that is not UTF-8 is
    // refused rather than saved back with different characters.
    if (from == Source::Utf8 && !isValidUtf8(utf8)) {
        doc.reset();
        if (error)
            *error = QStringLiteral("the document is not valid UTF-8");
        return false;
    }
    const pugi::xml_parse_result result =
        doc.load_buffer(utf8.constData(), size_t(utf8.size()), ParseFlags, pugi::encoding_utf8);
    if (!result) {
        // Leave nothing half-read behind for a caller that ignores the result.
        doc.reset();
        if (error)
            *error = QStringLiteral("%1 (offset %2)").arg(QString::fromUtf8(result.description())).arg(result.offset);
        return false;
    }
    if (!doc.document_element()) {
        doc.reset();
        if (error)
            *error = QStringLiteral("no root element");
        return false;
    }
    return true;
}

bool loadFile(pugi::xml_document &doc, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        doc.reset();
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        doc.reset();
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    QString reason;
    if (!load(doc, bytes, &reason)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, reason);
        return false;
    }
    return true;
}

namespace {

// Roughly the serialised size, so that the output buffer is allocated once for large documents.
size_t expectedSize(const pugi::xml_node &node)
{
    size_t size = 64 + std::strlen(node.name()) + std::strlen(node.value());
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        size += 4 + std::strlen(a.name()) + std::strlen(a.value());
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        size += expectedSize(c);
    return size;
}

} // namespace

QByteArray save(const pugi::xml_document &doc, bool pretty)
{
    // Rounded up to whole MiB: a document that grows by a little between saves then asks for the
    // same size again, which the allocator hands back from its heap instead of mapping fresh pages.
    constexpr size_t mib = size_t(1) << 20;
    const size_t expected = expectedSize(doc);
    Writer w(pretty, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n",
             expected < mib ? expected : (expected + mib - 1) / mib * mib);
    w.node(doc, 0);
    if (pretty && !w.bodyEmpty())
        w.out += "\r\n";
    return w.out;
}

bool saveFile(const pugi::xml_document &doc, const QString &path, bool pretty, QString *error)
{
    // Written as it is produced, in pieces that stay in the cache, instead of building the whole
    // (often ten-megabyte) text first: the same bytes, through the same atomic replace.
    return AtomicFile::write(path, [&](QIODevice &device) {
        Writer w(pretty, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n", 0);
        w.streamTo([&device](const QByteArray &piece) { return device.write(piece) == piece.size(); },
                   size_t(1) << 20);
        w.node(doc, 0);
        if (pretty && !w.bodyEmpty())
            w.out += "\r\n";
        return w.finish();
    }, error);
}

} // namespace GbkXml
