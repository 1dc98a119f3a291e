#include "GbkXml.h"

#include "AtomicFile.h"
#include "GbkText.h"
#include "Prefetch.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

// SSE2 is part of every x86-64 processor; other targets take the portable loops. Where the
// compiler can build a function for AVX2 on its own, the scan of a file's bulk uses it on the
// processors that have it.
#if defined(__SSE2__) || defined(_M_X64)
#define GBKXML_HAVE_SSE2 1
#include <emmintrin.h>
#endif
#if defined(GBKXML_HAVE_SSE2) && defined(__x86_64__) && defined(__GNUC__) && !defined(_MSC_VER)
#define GBKXML_HAVE_AVX2 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace GbkXml {

namespace {

using Source = Encoding;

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

bool declaresGbk(const QByteArray &bytes)
{
    static const QByteArrayList gbkNames = {"gb2312", "gbk", "gb18030", "cp936", "ms936",
                                            "windows-936", "x-gbk", "euc-cn", "csgb2312"};
    return gbkNames.contains(declaredEncoding(bytes));
}

bool hasBom(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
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
    if (declaresGbk(*bytes))
        return Source::Gbk;
    const QByteArray enc = declaredEncoding(*bytes);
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
// The in-place route reads the five predefined entities itself, in the few values that hold an
// "&": pugixml's scan of an attribute that can hold one stops at each line break of a Base64
// value and is about half again as slow on some processors.
constexpr unsigned InPlaceParseFlags = ParseFlags & ~pugi::parse_escapes;

// What parse_escapes makes of a text without character references: each "&amp;", "&apos;",
// "&gt;", "&lt;" and "&quot;" becomes its character, read from left to right; any other "&"
// stays as it is.
QByteArray replaceEntities(const char *text)
{
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"amp;", '&'}, {"apos;", '\''}, {"gt;", '>'}, {"lt;", '<'}, {"quot;", '"'}};
    QByteArray out;
    const char *s = text;
    while (const char *amp = std::strchr(s, '&')) {
        out.append(s, amp - s);
        s = amp + 1;
        const auto entity = std::find_if(std::begin(entities), std::end(entities), [s](const auto &e) {
            return std::strncmp(s, e.first.data(), e.first.size()) == 0;
        });
        if (entity == std::end(entities)) {
            out += '&';
        } else {
            out += entity->second;
            s += entity->first.size();
        }
    }
    out.append(s);
    return out;
}

// Indentation grows for this many levels and no further: real files nest two or three levels,
// and a deep tree made in memory must not make a pretty file quadratic in its depth.
constexpr int IndentLevels = 32;

QString depthError()
{
    return QStringLiteral("元素嵌套超过 %1 层，不是有效的文件").arg(MaxDepth);
}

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

// Calls visit(node, depth) for every node below `root` in document order, the root's children at
// depth 1, without recursion; stops with false when visit says so.
template <class Visit>
bool walk(const pugi::xml_node &root, Visit &&visit)
{
    int depth = 1;
    pugi::xml_node node = root.first_child();
    while (node) {
        if (!visit(node, depth))
            return false;
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            ++depth;
            continue;
        }
        while (!node.next_sibling()) {
            node = node.parent();
            --depth;
            if (!node || node == root)
                return true;
        }
        node = node.next_sibling();
    }
    return true;
}

bool withinDepth(const pugi::xml_node &root)
{
    return walk(root, [](const pugi::xml_node &node, int depth) {
        return depth <= MaxDepth || node.type() != pugi::node_element;
    });
}

// --- the in-place route ------------------------------------------------------------------------

// A stretch of bytes above 0x7F in the buffer, or the position of an "&": [begin, end).
using HighRun = std::pair<size_t, size_t>;

#if defined(GBKXML_HAVE_AVX2)
bool hasAvx2()
{
    __builtin_cpu_init();   // the answer is asked for before main() runs
    return __builtin_cpu_supports("avx2");
}

bool g_wideScan = hasAvx2();

// Adds the 64-byte groups of data[from, to) to `sum`, up to and including the first group that
// holds a byte above 0x7F, an '&', a '<' or a NUL; returns that group's start, or `to`.
// The sum is ContentSum's, block by block: A += block, B += A for each 16-byte block. Over G
// groups of four blocks b0..b3 that is A += all blocks and
// B += 4*G*A + 4*(the sums of the groups before each group) + 4*b0 + 3*b1 + 2*b2 + b3 (each
// summed over the groups), which lets the loop keep independent lanes.
__attribute__((target("avx2"))) size_t sumUntilMark(const char *data, size_t from, size_t to, ContentSum &sum)
{
    const __m256i amp = _mm256_set1_epi8('&');
    const __m256i lt = _mm256_set1_epi8('<');
    const __m256i zero = _mm256_setzero_si256();
    __m256i first = zero;    // b0 | b1, summed
    __m256i second = zero;   // b2 | b3, summed
    __m256i running = zero;  // the groups so far, in two halves
    __m256i before = zero;   // running, summed before each group
    size_t hit = to;
    quint64 groups = 0;
    for (size_t i = from; i < to; i += 64) {
        const __m256i v01 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i));
        const __m256i v23 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i + 32));
        before = _mm256_add_epi64(before, running);
        running = _mm256_add_epi64(running, _mm256_add_epi64(v01, v23));
        first = _mm256_add_epi64(first, v01);
        second = _mm256_add_epi64(second, v23);
        ++groups;
        const __m256i special01 = _mm256_or_si256(_mm256_cmpeq_epi8(v01, zero),
                                                  _mm256_or_si256(_mm256_cmpeq_epi8(v01, amp), _mm256_cmpeq_epi8(v01, lt)));
        const __m256i special23 = _mm256_or_si256(_mm256_cmpeq_epi8(v23, zero),
                                                  _mm256_or_si256(_mm256_cmpeq_epi8(v23, amp), _mm256_cmpeq_epi8(v23, lt)));
        const __m256i marks = _mm256_or_si256(_mm256_or_si256(v01, v23), _mm256_or_si256(special01, special23));
        if (_mm256_movemask_epi8(marks) != 0) {
            hit = i;
            break;
        }
    }
    alignas(32) quint64 f[4], t[4], b[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(f), first);
    _mm256_store_si256(reinterpret_cast<__m256i *>(t), second);
    _mm256_store_si256(reinterpret_cast<__m256i *>(b), before);
    for (int k = 0; k < 2; ++k) {
        const quint64 b0 = f[k], b1 = f[2 + k], b2 = t[k], b3 = t[2 + k];
        const quint64 a = sum.a[k];
        sum.b[k] += 4 * groups * a + 4 * (b[k] + b[2 + k]) + 4 * b0 + 3 * b1 + 2 * b2 + b3;
        sum.a[k] = a + b0 + b1 + b2 + b3;
    }
    return hit;
}
#endif

// Looks over the bytes as they arrive, each piece right after it was read (while it is still in
// the cache): false at a character reference or "<!" markup (those take the whole-text route) and
// at a NUL byte (the parser would take it for the end of the text: a document cut short there
// could load and lose what follows; such damaged files take the whole-text route); otherwise
// notes the stretches of bytes above 0x7F and each "&", and sums the content. Sheet texts make up
// nearly all of a project file and hold none of them, so 64 bytes are looked at together and only
// a block with a hit goes byte by byte.
class RawScanner
{
public:
    RawScanner(const char *data, std::vector<HighRun> *runs, ContentSum *sum)
        : m_data(data), m_runs(runs), m_sum(sum)
    {
    }

    // The bytes up to `available` have arrived; the last block waits, as its last byte may need
    // the next one.
    bool feed(size_t available) { return scan(available, false); }
    // All `size` bytes have arrived.
    bool finish(size_t size) { return scan(size, true); }

private:
    static constexpr size_t None = std::numeric_limits<size_t>::max();

    bool bytewise(size_t from, size_t to, size_t size)
    {
        for (size_t j = from; j < to; ++j) {
            const unsigned char c = static_cast<unsigned char>(m_data[j]);
            if (c >= 0x80) {
                if (m_runStart == None)
                    m_runStart = j;
                continue;
            }
            if (m_runStart != None) {
                m_runs->emplace_back(m_runStart, j);
                m_runStart = None;
            }
            if (c == 0)
                return false;
            if ((c == '&' || c == '<') && j + 1 < size && m_data[j + 1] == (c == '&' ? '#' : '!'))
                return false;
            // The text holding it reads its entities after the parse.
            if (c == '&')
                m_runs->emplace_back(j, j + 1);
        }
        return true;
    }

    bool scan(size_t available, bool last)
    {
        size_t i = m_done;
        // Whole blocks; before the end one byte beyond the block must be there.
        const auto more = [&] { return last ? i + 64 <= available : i + 64 < available; };
#if defined(GBKXML_HAVE_AVX2)
        if (g_wideScan) {
            const size_t bound = last ? available : available - 1;
            while (more()) {
                if (m_runStart == None) {
                    const size_t end = i + (bound - i) / 64 * 64;
                    const size_t hit = sumUntilMark(m_data, i, end, *m_sum);
                    if (hit == end) {
                        i = end;
                        break;
                    }
                    i = hit;
                } else {
                    // A stretch of high bytes goes on: the block is looked at byte by byte.
                    m_sum->add(m_data + i, 64);
                }
                if (!bytewise(i, i + 64, available))
                    return false;
                i += 64;
            }
        }
#endif
#if defined(GBKXML_HAVE_SSE2)
        const __m128i amp = _mm_set1_epi8('&');
        const __m128i lt = _mm_set1_epi8('<');
        const __m128i zero = _mm_setzero_si128();
        __m128i sumA = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_sum->a));
        __m128i sumB = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_sum->b));
        bool ok = true;
        for (; more(); i += 64) {
            __m128i marks = _mm_setzero_si128();
            for (size_t k = 0; k < 64; k += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_data + i + k));
                const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)));
                marks = _mm_or_si128(marks, _mm_or_si128(v, special));
                sumA = _mm_add_epi64(sumA, v);
                sumB = _mm_add_epi64(sumB, sumA);
            }
            if ((_mm_movemask_epi8(marks) != 0 || m_runStart != None) && !bytewise(i, i + 64, available)) {
                ok = false;
                break;
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(m_sum->a), sumA);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(m_sum->b), sumB);
        if (!ok)
            return false;
#else
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        // High bit set in each byte of v that equals c (exact as a whole: non-zero iff one does).
        const auto equalBytes = [](quint64 v, unsigned char c) {
            const quint64 x = v ^ (ones * c);
            return (x - ones) & ~x & highs;
        };
        for (; more(); i += 64) {
            quint64 marks = 0;
            for (size_t k = 0; k < 64; k += 8) {
                quint64 v;
                std::memcpy(&v, m_data + i + k, 8);
                marks |= (v & highs) | equalBytes(v, '&') | equalBytes(v, '<') | equalBytes(v, 0);
            }
            m_sum->add(m_data + i, 64);
            if ((marks || m_runStart != None) && !bytewise(i, i + 64, available))
                return false;
        }
#endif
        m_done = i;
        if (!last)
            return true;
        m_sum->add(m_data + i, available - i);
        if (!bytewise(i, available, available))
            return false;
        if (m_runStart != None)
            m_runs->emplace_back(m_runStart, available);
        m_done = available;
        return true;
    }

    const char *m_data;
    std::vector<HighRun> *m_runs;
    ContentSum *m_sum;
    size_t m_done = 0;
    size_t m_runStart = None;
};

// Decodes the GBK values of a tree parsed in place from `data` and reads their entities; false
// when a name holds GBK. After an in-place parse every non-empty name and value lies inside the
// buffer, in document order, each before the next one's start; so only a text in whose stretch
// of the buffer the scanner noted a byte above 0x7F or an "&" needs a closer look, and the sheet
// texts are not read again.
class ValueDecoder
{
public:
    ValueDecoder(const char *data, size_t size, const std::vector<HighRun> &runs)
        : m_data(data), m_size(size), m_runs(runs)
    {
    }

    bool name(const char *text, pugi::xml_node node) { return add({text, node, {}, true}); }
    bool value(const char *text, pugi::xml_node node) { return add({text, node, {}, false}); }
    bool attributeName(const char *text, pugi::xml_attribute attribute) { return add({text, {}, attribute, true}); }
    bool attributeValue(const char *text, pugi::xml_attribute attribute) { return add({text, {}, attribute, false}); }
    bool finish() { return !m_pending.text || settle(m_pending, m_size); }

private:
    struct Spot {
        const char *text = nullptr;
        pugi::xml_node node;
        pugi::xml_attribute attribute;
        bool isName = false;
    };

    bool add(const Spot &spot)
    {
        // Only positions are compared here: the texts lie all over a large buffer, and reading
        // each one's first byte would fetch every one of them into the cache once more.
        if (m_runs.empty())
            return true;
        const bool inside = spot.text >= m_data && spot.text < m_data + m_size;
        if (!inside || !m_ordered)
            return check(spot);
        if (m_pending.text) {
            if (spot.text < m_pending.text) {
                // Not in buffer order after all: from here on every text is looked at in full.
                m_ordered = false;
                const bool ok = check(m_pending) && check(spot);
                m_pending = {};
                return ok;
            }
            if (!settle(m_pending, size_t(spot.text - m_data)))
                return false;
        }
        m_pending = spot;
        return true;
    }

    // The pending text's stretch of the buffer ends at `end`.
    bool settle(const Spot &spot, size_t end)
    {
        const size_t begin = size_t(spot.text - m_data);
        while (m_run < m_runs.size() && m_runs[m_run].second <= begin) {
            ++m_run;
            // The texts to be looked at lie far apart in a large buffer: fetch a few ahead.
            if (m_run + PrefetchAhead < m_runs.size())
                prefetchForRead(m_data + m_runs[m_run + PrefetchAhead].first);
        }
        if (m_run < m_runs.size() && m_runs[m_run].first < end)
            return check(spot);
        return true;
    }

    static bool check(Spot spot)
    {
        const bool high = hasHighByte(spot.text);
        if (spot.isName)
            return !high;   // names hold no "&"
        const bool entities = std::strchr(spot.text, '&') != nullptr;
        if (!high && !entities)
            return true;
        const QByteArray raw = entities ? replaceEntities(spot.text) : QByteArray(spot.text);
        const QByteArray decoded = high ? Gbk::decodeToUtf8(raw) : raw;
        if (spot.attribute)
            spot.attribute.set_value(decoded.constData());
        else
            spot.node.set_value(decoded.constData());
        return true;
    }

    static constexpr size_t PrefetchAhead = 8;

    const char *m_data;
    size_t m_size;
    const std::vector<HighRun> &m_runs;
    size_t m_run = 0;
    Spot m_pending;
    bool m_ordered = true;
};

// Parses the `size` scanned bytes of `buffer` in place (the document owns the buffer from here
// on, whatever the outcome), decodes the GBK values and checks the depth. The scanner has let
// no NUL byte through.
detail::FastResult parseScanned(pugi::xml_document &doc, char *buffer, size_t size, const std::vector<HighRun> &runs,
                                QString *error)
{
    using detail::FastResult;
    if (!doc.load_buffer_inplace_own(buffer, size, InPlaceParseFlags, pugi::encoding_utf8) || !doc.document_element()) {
        doc.reset();
        return FastResult::NotForThisRoute;
    }
    ValueDecoder decoder(buffer, size, runs);
    bool deep = false;
    const bool decoded = walk(doc, [&](pugi::xml_node node, int depth) {
        if (node.type() == pugi::node_element) {
            if (depth > MaxDepth) {
                deep = true;
                return false;
            }
            if (!decoder.name(node.name(), node))
                return false;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
                if (!decoder.attributeName(a.name(), a) || !decoder.attributeValue(a.value(), a))
                    return false;
            }
            return true;
        }
        return decoder.value(node.value(), node);
    }) && decoder.finish();
    if (deep) {
        doc.reset();
        if (error)
            *error = depthError();
        return FastResult::Refused;
    }
    if (!decoded) {
        doc.reset();
        return FastResult::NotForThisRoute;
    }
    return FastResult::Loaded;
}

char *allocateBuffer(size_t size)
{
    return static_cast<char *>(pugi::get_memory_allocation_function()(size));
}

void freeBuffer(char *buffer)
{
    pugi::get_memory_deallocation_function()(buffer);
}

bool finishGeneral(pugi::xml_document &doc, const pugi::xml_parse_result &result, const QByteArray &text,
                   QString *error)
{
    if (!result) {
        // Leave nothing half-read behind for a caller that ignores the result.
        doc.reset();
        if (error)
            *error = parseError(result, text.constData(), size_t(text.size()));
        return false;
    }
    if (!doc.document_element()) {
        doc.reset();
        if (error)
            *error = statusText(pugi::status_no_document_element);
        return false;
    }
    if (!withinDepth(doc)) {
        doc.reset();
        if (error)
            *error = depthError();
        return false;
    }
    return true;
}

bool loadUtf8(pugi::xml_document &doc, const QByteArray &utf8, QString *error)
{
    return finishGeneral(doc, doc.load_buffer(utf8.constData(), size_t(utf8.size()), ParseFlags, pugi::encoding_utf8),
                         utf8, error);
}

} // namespace

QString statusText(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_ok:
        return {};
    case pugi::status_file_not_found:
        return QStringLiteral("文件不存在");
    case pugi::status_io_error:
        return QStringLiteral("读取文件时出错");
    case pugi::status_out_of_memory:
        return QStringLiteral("内存不足，无法读取");
    case pugi::status_internal_error:
        return QStringLiteral("读取时发生内部错误");
    case pugi::status_unrecognized_tag:
        return QStringLiteral("有无法识别的标记");
    case pugi::status_bad_pi:
        return QStringLiteral("XML 声明或处理指令有误");
    case pugi::status_bad_comment:
        return QStringLiteral("注释有误");
    case pugi::status_bad_cdata:
        return QStringLiteral("CDATA 段有误");
    case pugi::status_bad_doctype:
        return QStringLiteral("文档类型声明有误");
    case pugi::status_bad_pcdata:
        return QStringLiteral("元素中的文字有误");
    case pugi::status_bad_start_element:
        return QStringLiteral("元素的开始标记有误");
    case pugi::status_bad_attribute:
        return QStringLiteral("元素的属性有误");
    case pugi::status_bad_end_element:
        return QStringLiteral("元素的结束标记有误");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("结束标记与开始标记不相配，或文件不完整");
    case pugi::status_append_invalid_root:
        return QStringLiteral("文件内容不能作为文档读入");
    case pugi::status_no_document_element:
        return QStringLiteral("文件中没有根元素");
    }
    return QStringLiteral("不是有效的 XML 文件");
}

QString parseError(const pugi::xml_parse_result &result, const char *text, size_t size)
{
    const QString what = statusText(result.status);
    if (result.offset < 0 || !text || result.status == pugi::status_no_document_element)
        return what;
    const size_t end = std::min(size, size_t(result.offset));
    int line = 1;
    int column = 1;
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (c == '\r' && (i + 1 >= size || text[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if (c != '\r' && (c & 0xC0) != 0x80) {
            ++column;   // the first byte of each character
        }
    }
    return QStringLiteral("%1（第 %2 行，第 %3 列）").arg(what).arg(line).arg(column);
}

void ContentSum::add(const char *data, size_t size)
{
    size_t i = 0;
#if defined(GBKXML_HAVE_SSE2)
    __m128i sumA = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
    __m128i sumB = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
    for (; i + 16 <= size; i += 16) {
        sumA = _mm_add_epi64(sumA, _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i)));
        sumB = _mm_add_epi64(sumB, sumA);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(a), sumA);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(b), sumB);
#endif
    for (; i < size; i += 16) {
        quint64 lane[2] = {0, 0};
        std::memcpy(lane, data + i, std::min<size_t>(16, size - i));
        a[0] += lane[0];
        a[1] += lane[1];
        b[0] += a[0];
        b[1] += a[1];
    }
}

namespace detail {

void useWideScan(bool on)
{
#if defined(GBKXML_HAVE_AVX2)
    g_wideScan = on && hasAvx2();
#else
    Q_UNUSED(on);
#endif
}

FastResult loadInPlace(pugi::xml_document &doc, const QByteArray &bytes, QString *error)
{
    doc.reset();
    const size_t size = size_t(bytes.size());
    if (size == 0)
        return FastResult::NotForThisRoute;
    char *buffer = allocateBuffer(size);
    if (!buffer)
        return FastResult::NotForThisRoute;
    std::memcpy(buffer, bytes.constData(), size);
    std::vector<HighRun> runs;
    ContentSum sum;
    RawScanner scanner(buffer, &runs, &sum);
    if (!scanner.finish(size)) {
        freeBuffer(buffer);
        return FastResult::NotForThisRoute;
    }
    return parseScanned(doc, buffer, size, runs, error);
}

bool loadDecoded(pugi::xml_document &doc, const QByteArray &bytes, QString *error)
{
    return loadUtf8(doc, Gbk::decodeToUtf8(bytes), error);
}

} // namespace detail

bool load(pugi::xml_document &doc, const QByteArray &bytes, QString *error)
{
    QByteArray source = bytes;
    const Source from = detect(&source);
    if (from == Source::Gbk) {
        switch (detail::loadInPlace(doc, source, error)) {
        case detail::FastResult::Loaded:
            return true;
        case detail::FastResult::Refused:
            return false;
        case detail::FastResult::NotForThisRoute:
            break;
        }
    }
    const QByteArray utf8 = toUtf8(from, source);
    // pugixml takes stray bytes into names and values; a UTF-8 document that is not UTF-8 is
    // refused rather than saved back with different characters.
    if (from == Source::Utf8 && !isValidUtf8(utf8)) {
        doc.reset();
        if (error)
            *error = QStringLiteral("文件声明为 UTF-8 编码，内容却不是有效的 UTF-8 文本");
        return false;
    }
    return loadUtf8(doc, utf8, error);
}

Text decode(const QByteArray &bytes)
{
    Text text;
    QByteArray source = bytes;
    text.encoding = detect(&source);
    text.bom = source.size() != bytes.size();
    text.utf8 = toUtf8(text.encoding, source);
    return text;
}

QByteArray encode(const QByteArray &utf8, Encoding encoding, bool bom)
{
    switch (encoding) {
    case Encoding::Utf8:
        return bom ? "\xEF\xBB\xBF" + utf8 : utf8;
    case Encoding::Gbk:
        return Gbk::encode(QString::fromUtf8(utf8));
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool le = encoding == Encoding::Utf16LE;
        QStringEncoder encoder(le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
        const QByteArray bytes = encoder(QString::fromUtf8(utf8));
        return bom ? QByteArray(le ? "\xFF\xFE" : "\xFE\xFF", 2) + bytes : bytes;
    }
    }
    return utf8;
}

bool loadOpenFile(pugi::xml_document &doc, QFile &file, ReadInfo *info, QString *error)
{
    doc.reset();
    ReadInfo read;
    const auto failRead = [&] {
        if (error)
            *error = QStringLiteral("读取文件时出错");
        return false;
    };
    if (!file.seek(0))
        return failRead();
    read.size = file.size();

    // The in-place route, straight from the file: only what the first piece declares as GBK.
    if (read.size > 0 && quint64(read.size) < std::numeric_limits<size_t>::max()) {
        const size_t size = size_t(read.size);
        if (char *buffer = allocateBuffer(size)) {
            std::vector<HighRun> runs;
            RawScanner scanner(buffer, &runs, &read.sum);
            constexpr qint64 piece = 256 * 1024;
            bool ok = true;
            for (qint64 got = 0; ok && got < read.size;) {
                const qint64 n = file.read(buffer + got, std::min(piece, read.size - got));
                ok = n > 0;
                if (ok && got == 0) {
                    const QByteArray head = QByteArray::fromRawData(buffer, qsizetype(n));
                    ok = !hasBom(head) && declaresGbk(head);
                }
                if (ok)
                    ok = scanner.feed(size_t(got + n));
                got += n;
            }
            if (ok && scanner.finish(size)) {
                switch (parseScanned(doc, buffer, size, runs, error)) {
                case detail::FastResult::Loaded:
                    if (info)
                        *info = read;
                    return true;
                case detail::FastResult::Refused:
                    if (info)
                        *info = read;
                    return false;
                case detail::FastResult::NotForThisRoute:
                    break;
                }
            } else {
                freeBuffer(buffer);
            }
        }
    }

    // Everything else: read again as a whole.
    read = {};
    if (!file.seek(0))
        return failRead();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failRead();
    read.size = bytes.size();
    read.sum.add(bytes.constData(), size_t(bytes.size()));
    if (info)
        *info = read;
    return load(doc, bytes, error);
}

bool loadFile(pugi::xml_document &doc, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        doc.reset();
        if (error) {
            const QFileInfo info(path);
            const QString why = !info.exists() ? QStringLiteral("文件不存在")
                                : info.isDir() ? QStringLiteral("这是一个文件夹")
                                : !info.isReadable() ? QStringLiteral("没有读取权限")
                                : QStringLiteral("无法打开文件");
            *error = QStringLiteral("%1: %2").arg(path, why);
        }
        return false;
    }
    QString reason;
    if (!loadOpenFile(doc, file, nullptr, &reason)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, reason);
        return false;
    }
    return true;
}

// --- writing -----------------------------------------------------------------------------------

namespace {

// The writer's output. A project file is written in some hundred thousand appends of a few bytes
// each (names, quotes, blanks): they are inline and only check the room, where a QByteArray
// append goes through its general insert each time.
class OutBuffer
{
public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const char *constData() const { return m_data; }
    void reserve(qsizetype room)
    {
        if (room > m_bytes.size())
            setRoom(room);
    }
    // Keeps the room for the next piece.
    void clear() { m_size = 0; }
    void append(const char *data, qsizetype n)
    {
        if (n > 0)
            std::memcpy(take(n), data, size_t(n));
    }
    void append(qsizetype count, char c)
    {
        if (count > 0)
            std::memset(take(count), c, size_t(count));
    }
    OutBuffer &operator+=(char c)
    {
        *take(1) = c;
        return *this;
    }
    OutBuffer &operator+=(const char *text)
    {
        append(text, qsizetype(std::strlen(text)));
        return *this;
    }
    OutBuffer &operator+=(const QByteArray &bytes)
    {
        append(bytes.constData(), bytes.size());
        return *this;
    }
    // The text written, without a copy; the buffer starts empty again.
    QByteArray release()
    {
        m_bytes.resize(m_size);
        m_data = nullptr;
        m_size = 0;
        return std::exchange(m_bytes, QByteArray());
    }

private:
    // Room for `n` more bytes at the end, counted as written.
    char *take(qsizetype n)
    {
        if (m_size + n > m_bytes.size())
            setRoom(std::max(m_size + n, m_bytes.size() * 2 + 256));
        char *at = m_data + m_size;
        m_size += n;
        return at;
    }
    void setRoom(qsizetype room)
    {
        m_bytes.resize(room);   // the bytes past m_size are not looked at
        m_data = m_bytes.data();
    }

    QByteArray m_bytes;        // its size is the room; the first m_size bytes are the text
    char *m_data = nullptr;
    qsizetype m_size = 0;
};

// Offset of the first byte at or after `from` that is >= 0x80 or one of `Special`, `size` when
// there is none. Thirty-two bytes at a time where SSE2 is there.
template <char... Special>
size_t findStop(const char *text, size_t from, size_t size)
{
    size_t i = from;
#if defined(GBKXML_HAVE_SSE2)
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

// Appends one stretch of bytes >= 0x80 starting at `pos` as GBK; returns where it ends. Where
// `references` may stand (values and text), a character without a GBK code becomes a character
// reference, which every reader reads; elsewhere (names, comments) it keeps its GB18030 bytes.
size_t appendHighRun(OutBuffer &out, const char *utf8, size_t pos, size_t size, bool references)
{
    size_t end = pos;
    while (end < size && static_cast<unsigned char>(utf8[end]) >= 0x80)
        ++end;
    // ConvertInitialBom: a U+FEFF at the start of a stretch is text here, not a signature.
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = toUtf16(QByteArrayView(utf8 + pos, qsizetype(end - pos)));
    out += references ? Gbk::encodeXmlText(text) : Gbk::encode(text);
    return end;
}

// Appends UTF-8 text as GBK, escaping the characters in `Special`. ASCII is the same in both and
// makes up nearly all of a project file (Base64 sheet texts): it is copied in whole stretches, and
// only the stretches of other characters go through the converter, each on its own. Text that is
// escaped (values, character data) may hold character references; the rest (names) may not.
template <char... Special>
void appendEscaped(OutBuffer &out, const char *utf8, size_t size)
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
        pos = appendHighRun(out, utf8, pos, size, sizeof...(Special) > 0);
    }
}

void appendGbk(OutBuffer &out, const char *utf8, size_t size)
{
    // Names, mostly: a few ASCII letters, copied as they stand.
    if (size <= 32) {
        unsigned char bits = 0;
        for (size_t i = 0; i < size; ++i)
            bits |= static_cast<unsigned char>(utf8[i]);
        if (bits < 0x80) {
            out.append(utf8, qsizetype(size));
            return;
        }
    }
    appendEscaped<>(out, utf8, size);
}

void appendGbk(OutBuffer &out, const char *utf8)
{
    appendGbk(out, utf8, std::strlen(utf8));
}

// Which stop findStop would find first in a whole attribute value: none means the value is
// written as it stands.
bool isPlainAttribute(const char *text, size_t size)
{
    return findStop<'&', '<', '>', '"', '\''>(text, 0, size) == size;
}

constexpr const char *Declaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
// A plain value at least this long goes to the sink as it stands instead of through the buffer.
constexpr size_t PassThrough = 64 * 1024;
constexpr size_t Chunk = size_t(1) << 20;
// A stored plain value at least this long is handed to a gathering sink as it stands.
constexpr size_t GatherFrom = 256;
// Pieces handed to a gathering sink at a time at most (a gathering system call takes 1024).
constexpr size_t GatherRefs = 480;

} // namespace

struct Stream::Private {
    bool pretty;
    Sink sink;
    GatherSink gather;
    OutBuffer out;              // GBK not yet handed to the sink
    struct Ref {
        qsizetype at;           // where in `out` the value stands
        std::string_view value;
    };
    std::vector<Ref> refs;      // values handed to the gathering sink as they are
    size_t refBytes = 0;
    size_t bodyStart = 0;
    size_t passed = 0;          // bytes already handed to the sink
    bool suppressIndent = false;
    bool ok = true;
    struct Open {
        bool outerSuppress;
        bool hasText;
    };
    std::vector<Open> open;     // elements of the caller's tree whose content is being written

    qsizetype recordFrom = -1;  // where the recording started in `out`; -1: none
    size_t recordRefs = 0;
    int recordLayout = -1;

    bool bodyEmpty() const { return passed + size_t(out.size()) + refBytes == bodyStart; }
    // What decides the line breaks and indentation around an element; -1 where they depend on
    // more (the start of the body takes no line break).
    int layout() const
    {
        if (bodyEmpty())
            return -1;
        return pretty ? (suppressIndent ? 1 : 2) : 0;
    }

    void pass()
    {
        if (gather && ok && (!out.isEmpty() || !refs.empty())) {
            std::vector<std::string_view> pieces;
            pieces.reserve(refs.size() * 2 + 1);
            qsizetype from = 0;
            for (const Ref &ref : refs) {
                if (ref.at > from)
                    pieces.emplace_back(out.constData() + from, size_t(ref.at - from));
                pieces.push_back(ref.value);
                from = ref.at;
            }
            if (out.size() > from)
                pieces.emplace_back(out.constData() + from, size_t(out.size() - from));
            ok = gather(pieces.data(), pieces.size());
        } else if (sink && ok && !out.isEmpty()) {
            ok = sink(out.constData(), size_t(out.size()));
        }
        passed += size_t(out.size()) + refBytes;
        out.clear();
        refs.clear();
        refBytes = 0;
    }

    void passIfFull()
    {
        // A recording is taken from `out` as a whole.
        if (recordFrom >= 0)
            return;
        if ((sink && size_t(out.size()) >= Chunk)
            || (gather && (size_t(out.size()) + refBytes >= Chunk || refs.size() >= GatherRefs)))
            pass();
    }

    // Starts a new line at `depth` in pretty mode; nothing at the very start of the body.
    void line(int depth)
    {
        if (!pretty || suppressIndent)
            return;
        if (!bodyEmpty())
            out += "\r\n";
        out.append(qsizetype(std::min(depth, IndentLevels)) * 2, ' ');
    }

    void attribute(std::string_view name, std::string_view value, std::atomic<signed char> *plainCache)
    {
        out += ' ';
        appendGbk(out, name.data(), name.size());
        out += "=\"";
        // A value written again and again (a project's sheet texts) is looked at once.
        signed char plain = plainCache ? plainCache->load(std::memory_order_relaxed) : -1;
        if (plain < 0 && (plainCache || value.size() >= PassThrough)) {
            plain = isPlainAttribute(value.data(), value.size()) ? 1 : 0;
            if (plainCache)
                plainCache->store(plain, std::memory_order_relaxed);
        }
        if (plain == 1 && gather && plainCache && value.size() >= GatherFrom) {
            refs.push_back({out.size(), value});
            refBytes += value.size();
        } else if (plain == 1 && sink && value.size() >= PassThrough) {
            pass();
            if (ok)
                ok = sink(value.data(), value.size());
            passed += value.size();
        } else if (plain == 1) {
            out.append(value.data(), qsizetype(value.size()));
        } else {
            // Line breaks stay raw, also inside attribute values, as the Windows files have them.
            appendEscaped<'&', '<', '>', '"', '\''>(out, value.data(), value.size());
        }
        out += '"';
    }

    void startTag(std::string_view name, int depth)
    {
        line(depth);
        out += '<';
        appendGbk(out, name.data(), name.size());
    }

    void content(bool hasText)
    {
        out += '>';
        open.push_back({suppressIndent, hasText});
        // Text inside an element is kept exactly: no indentation is added around mixed content.
        if (hasText)
            suppressIndent = true;
        passIfFull();
    }

    void endTag(std::string_view name, int depth)
    {
        const Open closed = open.empty() ? Open{false, false} : open.back();
        if (!open.empty())
            open.pop_back();
        suppressIndent = closed.outerSuppress;
        if (!closed.hasText)
            line(depth);
        out += "</";
        appendGbk(out, name.data(), name.size());
        out += '>';
        passIfFull();
    }

    // Writes `top` and everything below it, walking the tree with a stack of its own: a deep
    // tree must not run out of the thread's stack.
    void tree(const pugi::xml_node &top, int topDepth)
    {
        struct Frame {
            pugi::xml_node node;
            pugi::xml_node next;   // the next child to write
            int childDepth;
        };
        std::vector<Frame> frames;
        const auto enter = [&](const pugi::xml_node &n, int depth) {
            switch (n.type()) {
            case pugi::node_document:
                frames.push_back({n, n.first_child(), depth});
                break;
            case pugi::node_element: {
                startTag(n.name(), depth);
                for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                    attribute(a.name(), a.value(), nullptr);
                passIfFull();
                if (!n.first_child()) {
                    out += "/>";
                    break;
                }
                bool hasText = false;
                for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                        hasText = true;
                }
                content(hasText);
                frames.push_back({n, n.first_child(), depth + 1});
                break;
            }
            case pugi::node_pcdata:
                text(n.value());
                break;
            case pugi::node_cdata:
                cdata(n.value());
                break;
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
        };
        enter(top, topDepth);
        while (!frames.empty()) {
            Frame &frame = frames.back();
            if (frame.next) {
                const pugi::xml_node child = frame.next;
                const int depth = frame.childDepth;
                frame.next = child.next_sibling();
                enter(child, depth);   // may grow `frames`: `frame` is not used after this
                continue;
            }
            const Frame done = frame;
            frames.pop_back();
            if (done.node.type() == pugi::node_element)
                endTag(done.node.name(), done.childDepth - 1);
        }
    }

    void text(std::string_view value)
    {
        appendEscaped<'&', '<', '>'>(out, value.data(), value.size());
        passIfFull();
    }

    void cdata(std::string_view value)
    {
        // "]]>" cannot stand inside a CDATA section: split it across two sections.
        std::string v(value);
        for (size_t at = v.find("]]>"); at != std::string::npos; at = v.find("]]>", at + 15))
            v.replace(at, 3, "]]]]><![CDATA[>");
        out += "<![CDATA[";
        appendGbk(out, v.data(), v.size());
        out += "]]>";
        passIfFull();
    }
};

Stream::Stream(bool pretty, Sink sink) : d(std::make_unique<Private>())
{
    d->pretty = pretty;
    d->sink = std::move(sink);
    if (d->sink)
        d->out.reserve(qsizetype(Chunk + Chunk / 4));
    d->out += Declaration;
    d->bodyStart = size_t(d->out.size());
}

Stream::~Stream() = default;

void Stream::gatherInto(GatherSink sink)
{
    d->gather = std::move(sink);
    if (d->gather)
        d->out.reserve(qsizetype(Chunk + Chunk / 4));
}

void Stream::reserve(size_t size) { d->out.reserve(qsizetype(size)); }
void Stream::startTag(std::string_view name, int depth) { d->startTag(name, depth); }
void Stream::attribute(std::string_view name, std::string_view value, std::atomic<signed char> *plain)
{
    d->attribute(name, value, plain);
}
void Stream::escapedAttribute(std::string_view name, const QByteArray &escaped)
{
    d->out += ' ';
    appendGbk(d->out, name.data(), name.size());
    d->out += "=\"";
    d->out += escaped;
    d->out += '"';
}

QByteArray escapeAttribute(std::string_view utf8)
{
    OutBuffer out;
    appendEscaped<'&', '<', '>', '"', '\''>(out, utf8.data(), utf8.size());
    return out.release();
}

bool Stream::startRecording()
{
    if (!d->gather || d->recordFrom >= 0)
        return false;
    d->recordFrom = d->out.size();
    d->recordRefs = d->refs.size();
    d->recordLayout = d->layout();
    return true;
}

Stream::Recorded Stream::stopRecording()
{
    Recorded recorded;
    if (d->recordFrom < 0)
        return recorded;
    const qsizetype from = d->recordFrom;
    recorded.text = QByteArray(d->out.constData() + from, d->out.size() - from);
    for (size_t i = d->recordRefs; i < d->refs.size(); ++i)
        recorded.values.append({d->refs[i].at - from, d->refs[i].value});
    recorded.layout = d->recordLayout;
    d->recordFrom = -1;
    d->passIfFull();
    return recorded;
}

bool Stream::canReplay(const Recorded &recorded) const
{
    return d->gather && recorded.layout >= 0 && recorded.layout == d->layout();
}

void Stream::replay(const Recorded &recorded)
{
    const qsizetype base = d->out.size();
    d->out += recorded.text;
    for (const Recorded::Value &v : recorded.values) {
        d->refs.push_back({base + v.at, v.value});
        d->refBytes += v.value.size();
    }
    d->passIfFull();
}

void Stream::empty() { d->out += "/>"; d->passIfFull(); }
void Stream::content(bool hasText) { d->content(hasText); }
void Stream::endTag(std::string_view name, int depth) { d->endTag(name, depth); }
void Stream::text(std::string_view value) { d->text(value); }
void Stream::cdata(std::string_view value) { d->cdata(value); }
void Stream::node(const pugi::xml_node &node, int depth) { d->tree(node, depth); }

bool Stream::finish()
{
    if (d->pretty && !d->bodyEmpty())
        d->out += "\r\n";
    if (d->sink || d->gather)
        d->pass();
    return d->ok;
}

QByteArray Stream::take()
{
    return d->out.release();
}

namespace {

// Roughly the serialised size, so that the output buffer is allocated once for large documents.
size_t expectedSize(const pugi::xml_node &root)
{
    size_t size = 64;
    walk(root, [&size](const pugi::xml_node &node, int) {
        size += 64 + std::strlen(node.name()) + std::strlen(node.value());
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            size += 4 + std::strlen(a.name()) + std::strlen(a.value());
        return true;
    });
    return size;
}

} // namespace

QByteArray save(const pugi::xml_document &doc, bool pretty)
{
    // Rounded up to whole MiB: a document that grows by a little between saves then asks for the
    // same size again, which the allocator hands back from its heap instead of mapping fresh pages.
    constexpr size_t mib = size_t(1) << 20;
    const size_t expected = expectedSize(doc);
    Stream stream(pretty, nullptr);
    stream.reserve(expected < mib ? expected : (expected + mib - 1) / mib * mib);
    stream.node(doc, 0);
    stream.finish();
    return stream.take();
}

bool saveFile(const pugi::xml_document &doc, const QString &path, bool pretty, QString *error)
{
    // Written as it is produced, in pieces that stay in the cache, instead of building the whole
    // (often ten-megabyte) text first: the same bytes, through the same atomic replace.
    return AtomicFile::write(path, [&](QIODevice &device) {
        Stream stream(pretty, [&device](const char *data, size_t size) {
            return device.write(data, qint64(size)) == qint64(size);
        });
        stream.node(doc, 0);
        return stream.finish();
    }, error);
}

} // namespace GbkXml
