#include "Base64.h"

#include <cstring>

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

} // namespace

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
            for (int k = 0; k < 19; ++k)
                o = encodeGroup(o, in + 3 * (g + k));
            *o++ = '\r';
            *o++ = '\n';
        }
    }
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
    QByteArray out(n / 4 * 3 + 3, Qt::Uninitialized);
    char *o = out.data();
    qsizetype i = 0;
    while (i < n) {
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
