#include "Base64.h"

#include <algorithm>
#include <cstring>

// Where the compiler can build functions for SSSE3 on its own, the bulk of a text is coded
// sixteen characters at a time on the processors that have it (nearly every x86-64 one); the
// group-by-group loops remain the reference and code what the wide path leaves.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_MSC_VER)
#define BASE64_HAVE_SSSE3 1
#include <immintrin.h>
#endif

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// Position of a character in the 65-character alphabet ("=" is 64); -1 when outside it.
constexpr int position(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 64;
    return -1;
}

// Lookup table of position() for every byte value.
struct PositionTable
{
    signed char value[256];
    constexpr PositionTable() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = static_cast<signed char>(position(static_cast<unsigned char>(c)));
    }
    constexpr signed char operator[](unsigned char c) const { return value[c]; }
};
constexpr PositionTable kPosition;

// Two characters for every 12-bit value: a group of three bytes is two lookups.
struct PairTable
{
    char value[4096][2];
    constexpr PairTable() : value()
    {
        for (int v = 0; v < 4096; ++v) {
            value[v][0] = kAlphabet[v >> 6];
            value[v][1] = kAlphabet[v & 63];
        }
    }
};
constexpr PairTable kPairs;

// The bits a character gives at each place of a group, or a high bit when it is not one of the
// 64 (then the group is read the careful way).
constexpr quint32 Invalid = 0x80000000u;
struct PlaceTable
{
    quint32 value[4][256];
    constexpr PlaceTable() : value()
    {
        for (int place = 0; place < 4; ++place) {
            for (int c = 0; c < 256; ++c) {
                const int pos = position(static_cast<unsigned char>(c));
                value[place][c] = pos < 0 || pos > 63 ? Invalid : quint32(pos) << (18 - 6 * place);
            }
        }
    }
};
constexpr PlaceTable kPlaces;

inline char *encodeGroup(char *o, const unsigned char *in)
{
    const unsigned v = (unsigned(in[0]) << 16) | (unsigned(in[1]) << 8) | in[2];
    std::memcpy(o, kPairs.value[v >> 12], 2);
    std::memcpy(o + 2, kPairs.value[v & 0xFFF], 2);
    return o + 4;
}

#if defined(BASE64_HAVE_SSSE3)
bool hasSsse3()
{
    __builtin_cpu_init();   // the answer is asked for before main() runs
    return __builtin_cpu_supports("ssse3");
}

bool g_wide = hasSsse3();

// `blocks` blocks of four groups (12 bytes, read 16 at a time: the caller keeps every read inside
// the data) to 16 characters each.
__attribute__((target("ssse3"))) char *encodeBlocks(char *o, const unsigned char *in, qsizetype blocks)
{
    for (qsizetype b = 0; b < blocks; ++b, in += 12, o += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        // Each group b0 b1 b2 as the 32-bit lane b1 b0 b2 b1: its 16-bit halves hold the four
        // 6-bit values at bits 10, 4 (of b0 b1) and 6, 0 (of b1 b2); two multiplies move them to
        // one byte each.
        const __m128i lanes = _mm_shuffle_epi8(bytes, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
        const __m128i ac = _mm_mulhi_epu16(_mm_and_si128(lanes, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
        const __m128i bd = _mm_mullo_epi16(_mm_and_si128(lanes, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
        const __m128i values = _mm_or_si128(ac, bd);
        // Value to character: an offset per range (A-Z, a-z, 0-9, "+", "/"), chosen by a lookup
        // on 0 for 26..51, 13 for 0..25, 1..10 for 52..61, 11 for 62 and 12 for 63.
        __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
        range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
        const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                              '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
        const __m128i chars = _mm_add_epi8(values, _mm_shuffle_epi8(offsets, range));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), chars);
    }
    return o;
}

// Blocks of 16 alphabet characters (four whole groups) from the start of in[0, n), each to 12
// bytes (16 written: the caller leaves room); stops before a block with any other character
// ("=", a line break), which the group-by-group loop then reads. Returns the characters done.
__attribute__((target("ssse3"))) qsizetype decodeBlocks(char *o, const unsigned char *in, qsizetype n)
{
    qsizetype i = 0;
    for (; n - i >= 16; i += 16, o += 12) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        // Signed compares: bytes from 0x80 up are negative and fall in no range.
        auto between = [&](char lo, char hi) {
            return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(char(lo - 1))),
                                 _mm_cmpgt_epi8(_mm_set1_epi8(char(hi + 1)), c));
        };
        const __m128i upper = between('A', 'Z');
        const __m128i lower = between('a', 'z');
        const __m128i digit = between('0', '9');
        const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
        const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
        const __m128i known = _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)));
        if (_mm_movemask_epi8(known) != 0xFFFF)
            break;
        __m128i shift = _mm_and_si128(upper, _mm_set1_epi8(-'A'));
        shift = _mm_or_si128(shift, _mm_and_si128(lower, _mm_set1_epi8(26 - 'a')));
        shift = _mm_or_si128(shift, _mm_and_si128(digit, _mm_set1_epi8(52 - '0')));
        shift = _mm_or_si128(shift, _mm_and_si128(plus, _mm_set1_epi8(62 - '+')));
        shift = _mm_or_si128(shift, _mm_and_si128(slash, _mm_set1_epi8(63 - '/')));
        const __m128i values = _mm_add_epi8(c, shift);
        // a b c d of a group: a*64+b and c*64+d, then (a*64+b)*4096 + c*64+d in its 32-bit lane,
        // whose three low bytes are the group's bytes, highest first.
        const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
        const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
        const __m128i bytes = _mm_shuffle_epi8(groups, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), bytes);
    }
    return i;
}
#endif

} // namespace

void setBase64WideForTesting(bool on)
{
#if defined(BASE64_HAVE_SSSE3)
    g_wide = on && hasSsse3();
#else
    Q_UNUSED(on);
#endif
}

QByteArray Base64Encode(const QByteArray &data, bool lineBreaks)
{
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype n = data.size();
    const qsizetype groups = n / 3;
    // Sheet texts run to megabytes: size the output once and write through a pointer.
    QByteArray out((n + 2) / 3 * 4 + (lineBreaks ? groups / 19 * 2 : 0), Qt::Uninitialized);
    char *o = out.data();
    // Whole lines first (19 groups and a line break each), then the groups of a last short line.
    qsizetype g = 0;
    if (lineBreaks) {
        for (; g + 19 <= groups; g += 19) {
            int k = 0;
#if defined(BASE64_HAVE_SSSE3)
            if (g_wide) {
                o = encodeBlocks(o, in + 3 * g, 4);   // 16 groups; the last read ends inside the line
                k = 16;
            }
#endif
            for (; k < 19; ++k)
                o = encodeGroup(o, in + 3 * (g + k));
            *o++ = '\r';
            *o++ = '\n';
        }
    }
#if defined(BASE64_HAVE_SSSE3)
    // Groups outside whole lines, four at a time while a 16-byte read stays inside the data.
    if (g_wide && groups - g >= 4 && n - 3 * g >= 16) {
        const qsizetype blocks = std::min((groups - g) / 4, (n - 3 * g - 16) / 12 + 1);
        o = encodeBlocks(o, in + 3 * g, blocks);
        g += blocks * 4;
    }
#endif
    for (; g < groups; ++g)
        o = encodeGroup(o, in + 3 * g);
    // The tail never counts towards a line and is never followed by a line break.
    const qsizetype rest = n - groups * 3;
    if (rest == 1) {
        const unsigned b0 = in[n - 1];
        *o++ = kAlphabet[b0 >> 2];
        *o++ = kAlphabet[(b0 & 3) << 4];
        *o++ = '=';
        *o++ = '=';
    } else if (rest == 2) {
        const unsigned b0 = in[n - 2], b1 = in[n - 1];
        *o++ = kAlphabet[b0 >> 2];
        *o++ = kAlphabet[((b0 & 3) << 4) + (b1 >> 4)];
        *o++ = kAlphabet[(b1 & 15) << 2];
        *o++ = '=';
    }
    Q_ASSERT(o == out.constData() + out.size());
    return out;
}

QByteArray Base64Decode(const QByteArray &text)
{
    const auto *in = reinterpret_cast<const unsigned char *>(text.constData());
    const qsizetype n = text.size();
    // Room for the groups, and for the last 16-byte store of the wide path.
    QByteArray out(n / 4 * 3 + 16, Qt::Uninitialized);
    char *o = out.data();
    qsizetype i = 0;
    while (i < n) {
#if defined(BASE64_HAVE_SSSE3)
        if (g_wide) {
            const qsizetype done = decodeBlocks(o, in + i, n - i);
            i += done;
            o += done / 4 * 3;
        }
#endif
        // Groups of four alphabet characters, the bulk of any text, decoded through the tables.
        while (n - i >= 4) {
            const quint32 v = kPlaces.value[0][in[i]] | kPlaces.value[1][in[i + 1]] | kPlaces.value[2][in[i + 2]]
                | kPlaces.value[3][in[i + 3]];
            if (v & Invalid)
                break;
            o[0] = char(v >> 16);
            o[1] = char(v >> 8);
            o[2] = char(v);
            o += 3;
            i += 4;
        }
        if (i >= n)
            break;
        if (kPosition[in[i]] < 0) {
            ++i;   // separators between groups (CR LF, blanks, anything else) are skipped
            continue;
        }
        if (n - i < 4)
            break;   // a short tail is ignored
        // Characters inside a group are not tested again; one outside the alphabet counts as 0.
        const int k1 = qMax<int>(kPosition[in[i]], 0);
        const int k2 = qMax<int>(kPosition[in[i + 1]], 0);
        const int k3 = qMax<int>(kPosition[in[i + 2]], 0);
        const int k4 = qMax<int>(kPosition[in[i + 3]], 0);
        *o++ = char((k1 << 2) + (k2 >> 4));
        if (in[i + 2] != '=') {
            *o++ = char(((k2 & 15) << 4) + (k3 >> 2));
            if (in[i + 3] != '=')
                *o++ = char(((k3 & 3) << 6) + k4);
        }
        i += 4;
    }
    out.truncate(o - out.constData());
    return out;
}
