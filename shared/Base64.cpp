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

} // namespace

QByteArray Base64Encode(const QByteArray &data, bool lineBreaks)
{
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype n = data.size();
    const qsizetype groups = n / 3;
    QByteArray out;
    out.reserve((n + 2) / 3 * 4 + (lineBreaks ? groups / 19 * 2 : 0));
    int counter = 0;
    for (qsizetype g = 0; g < groups; ++g) {
        const unsigned b0 = in[3 * g], b1 = in[3 * g + 1], b2 = in[3 * g + 2];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) + (b1 >> 4)];
        out += kAlphabet[((b1 & 15) << 2) + (b2 >> 6)];
        out += kAlphabet[b2 & 63];
        if (lineBreaks) {
            counter += 4;
            if (counter == 76) {
                out += "\r\n";
                counter = 0;
            }
        }
    }
    // The tail never counts towards a line and is never followed by a line break.
    const qsizetype rest = n - groups * 3;
    if (rest == 1) {
        const unsigned b0 = in[n - 1];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[(b0 & 3) << 4];
        out += "==";
    } else if (rest == 2) {
        const unsigned b0 = in[n - 2], b1 = in[n - 1];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) + (b1 >> 4)];
        out += kAlphabet[(b1 & 15) << 2];
        out += '=';
    }
    return out;
}

QByteArray Base64Decode(const QByteArray &text)
{
    const auto *in = reinterpret_cast<const unsigned char *>(text.constData());
    const qsizetype n = text.size();
    QByteArray out;
    out.reserve(n / 4 * 3);
    qsizetype i = 0;
    while (i < n) {
        if (position(in[i]) < 0) {
            ++i;   // separators between groups (CR LF, blanks, anything else) are skipped
            continue;
        }
        if (n - i < 4)
            break;   // a short tail is ignored
        // Characters inside a group are not tested again; one outside the alphabet counts as 0.
        const int k1 = qMax(position(in[i]), 0);
        const int k2 = qMax(position(in[i + 1]), 0);
        const int k3 = qMax(position(in[i + 2]), 0);
        const int k4 = qMax(position(in[i + 3]), 0);
        out += char((k1 << 2) + (k2 >> 4));
        if (in[i + 2] != '=') {
            out += char(((k2 & 15) << 4) + (k3 >> 2));
            if (in[i + 3] != '=')
                out += char(((k3 & 3) << 6) + k4);
        }
        i += 4;
    }
    return out;
}
