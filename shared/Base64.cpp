#include "Base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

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

} // namespace

QByteArray Base64Encode(const QByteArray &data, bool lineBreaks)
{
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype n = data.size();
    const qsizetype groups = n / 3;
    // Sheet texts run to megabytes: size the output once and write through a pointer.
    QByteArray out((n + 2) / 3 * 4 + (lineBreaks ? groups / 19 * 2 : 0), Qt::Uninitialized);
    char *o = out.data();
    int counter = 0;
    for (qsizetype g = 0; g < groups; ++g) {
        const unsigned b0 = in[3 * g], b1 = in[3 * g + 1], b2 = in[3 * g + 2];
        *o++ = kAlphabet[b0 >> 2];
        *o++ = kAlphabet[((b0 & 3) << 4) + (b1 >> 4)];
        *o++ = kAlphabet[((b1 & 15) << 2) + (b2 >> 6)];
        *o++ = kAlphabet[b2 & 63];
        if (lineBreaks) {
            counter += 4;
            if (counter == 76) {
                *o++ = '\r';
                *o++ = '\n';
                counter = 0;
            }
        }
    }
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
