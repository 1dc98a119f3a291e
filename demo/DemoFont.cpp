/*
 * Draws a small TrueType font in code and writes it, its companion file and its version file.
 * Glyph outlines are built as contours of on-curve and off-curve points by circle, box and
 * barSymbol. encode packs each outline into a glyph record and measures its bounds. eudcFontBytes
 * then writes every table big-endian through Out, builds the table directory with per-table
 * checksums and offsets, and last patches the whole-font checksum adjustment into the head table.
 * Glyph 0 is empty, glyphs 1 to 4 carry 0 to 3 cross strokes, and one cmap segment maps
 * kEudcFirst..kEudcLast onto them.
 */
#include "DemoFont.h"

#include "AtomicFile.h"
#include "GbkText.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace Demo {

namespace {

// Big-endian writing of the font's tables.
struct Out {
    // Each writer keeps only the low bits it needs, so negative values go out as two's complement:
    // u16(-20) writes FF EC.
    QByteArray bytes;
    void u8(int v) { bytes.append(char(v & 0xFF)); }
    void u16(int v)
    {
        u8(v >> 8);
        u8(v);
    }
    void u32(quint32 v)
    {
        u16(int(v >> 16));
        u16(int(v & 0xFFFF));
    }
    void tag(const char *t) { bytes.append(t, 4); }
    // Glyph records and the table bodies each end on a four-byte boundary.
    void pad4()
    {
        while (bytes.size() % 4)
            u8(0);
    }
};

// Sums the zero-padded data as big-endian 32-bit words, wrapping modulo 2^32. It is used for each
// table and for the whole font.
quint32 checksum(const QByteArray &data)
{
    QByteArray padded = data;
    while (padded.size() % 4)
        padded.append('\0');
    quint32 sum = 0;
    for (qsizetype i = 0; i < padded.size(); i += 4)
        sum += (quint32(quint8(padded[i])) << 24) | (quint32(quint8(padded[i + 1])) << 16) |
               (quint32(quint8(padded[i + 2])) << 8) | quint32(quint8(padded[i + 3]));
    return sum;
}

struct Point {
    int x, y;
    bool on;
};
using Contour = QList<Point>;

// A circle of quadratic arcs, clockwise (an outline) or counter-clockwise (a hole), y up.
Contour circle(int cx, int cy, double r, bool clockwise)
{
    Contour c;
    // Eight arcs of 45 degrees each. With y pointing up, a negative step runs clockwise.
    const double step = (clockwise ? -1 : 1) * M_PI / 4;
    // The off-curve point sits where the tangents at both ends of a 45-degree arc meet: for r =
    // 300 that is about 324.7, which rounds to 325.
    const double control = r / std::cos(M_PI / 8);
    for (int k = 0; k < 8; ++k) {
        // Starts at the top, so a circle at (500, 350) with r = 300 begins at (500, 650).
        const double a = M_PI / 2 + k * step;
        c.append({int(std::lround(cx + r * std::cos(a))), int(std::lround(cy + r * std::sin(a))), true});
        // Each off-curve point lies at the arc's middle angle.
        const double m = a + step / 2;
        c.append({int(std::lround(cx + control * std::cos(m))), int(std::lround(cy + control * std::sin(m))), false});
    }
    return c;
}

// A filled rectangle, clockwise.
Contour box(int x0, int y0, int x1, int y1)
{
    return {{x0, y0, true}, {x0, y1, true}, {x1, y1, true}, {x1, y0, true}};
}

// The bar symbol: a ring crossed by an upright bar, with `strokes` cross strokes for the grade.
QList<Contour> barSymbol(int strokes)
{
    // The outer circle (r 300, clockwise) and the inner one (r 245, counter-clockwise) leave a
    // ring 55 units wide. The bar is 60 wide and runs from -20 to 720, through both circles.
    QList<Contour> glyph{circle(500, 350, 300, true), circle(500, 350, 245, false), box(470, -20, 530, 720)};
    const int heights[] = {-20, 325, 670};
    // At most three cross strokes: two strokes add the bottom and middle bars, and three add the
    // top as well.
    for (int i = 0; i < strokes && i < 3; ++i)
        glyph.append(box(360, heights[i], 640, heights[i] + 50));
    return glyph;
}

struct Glyph {
    QByteArray data;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0, points = 0, contours = 0;
};

Glyph encode(const QList<Contour> &contours)
{
    Glyph g;
    // No contours gives empty data and a zero box; glyph 0 uses this.
    if (contours.isEmpty())
        return g;
    g.xMin = g.yMin = 1 << 20;
    g.xMax = g.yMax = -(1 << 20);
    for (const Contour &c : contours)
        for (const Point &p : c) {
            g.xMin = std::min(g.xMin, p.x);
            g.yMin = std::min(g.yMin, p.y);
            g.xMax = std::max(g.xMax, p.x);
            g.yMax = std::max(g.yMax, p.y);
        }
    Out o;
    // The header holds the contour count, the bounds, and then each contour's last point index:
    // contours of 16, 16 and 4 points give 15, 31 and 35.
    o.u16(int(contours.size()));
    o.u16(g.xMin);
    o.u16(g.yMin);
    o.u16(g.xMax);
    o.u16(g.yMax);
    int end = -1;
    for (const Contour &c : contours) {
        end += int(c.size());
        o.u16(end);
    }
    o.u16(0); // no instructions
    for (const Contour &c : contours)
        for (const Point &p : c)
            o.u8(p.on ? 1 : 0); // coordinates as 16-bit deltas
    int last = 0;
    for (const Contour &c : contours)
        for (const Point &p : c) {
            o.u16(p.x - last);
            last = p.x;
        }
    last = 0;
    for (const Contour &c : contours)
        for (const Point &p : c) {
            o.u16(p.y - last);
            last = p.y;
        }
    o.pad4();
    g.data = o.bytes;
    // end is the last point's index, so the point count is one more.
    g.points = end + 1;
    g.contours = int(contours.size());
    return g;
}

QByteArray nameTable()
{
    const QString family = eudcFontFamily();
    const QList<QPair<int, QString>> names{{1, family},
                                           {2, QStringLiteral("Regular")},
                                           {3, family + QStringLiteral(" 1.0")},
                                           {4, family},
                                           {5, QStringLiteral("Version 1.0")},
                                           {6, QStringLiteral("QuarrowEUDC")}};
    Out strings;
    Out o;
    o.u16(0);
    o.u16(int(names.size()));
    // Strings start after the 6-byte header and the 12-byte records: 78 for six names.
    o.u16(6 + 12 * int(names.size()));
    for (const auto &[id, text] : names) {
        const int offset = int(strings.bytes.size());
        // Each name is stored as UTF-16 big-endian code units, and its length is given in bytes.
        for (const QChar ch : text)
            strings.u16(ch.unicode());
        o.u16(3);      // Windows
        o.u16(1);      // Unicode BMP
        o.u16(0x0409); // English
        o.u16(id);
        o.u16(int(strings.bytes.size()) - offset);
        o.u16(offset);
    }
    return o.bytes + strings.bytes;
}

} // namespace

QString eudcFontFamily()
{
    return QStringLiteral("Quarrow EUDC");
}

QByteArray eudcFontBytes()
{
    QList<Glyph> glyphs{encode({})}; // .notdef
    // Stroke counts 0..3 become glyphs 1..4, the order the cmap delta relies on.
    for (int strokes = 0; strokes <= int(kEudcLast - kEudcFirst); ++strokes)
        glyphs.append(encode(barSymbol(strokes)));
    const int count = int(glyphs.size());
    int xMin = 1 << 20, yMin = 1 << 20, xMax = -(1 << 20), yMax = -(1 << 20), maxPoints = 0, maxContours = 0;
    for (const Glyph &g : glyphs) {
        // Skipping contourless glyphs keeps the zero box of glyph 0 out of the font bounds.
        if (!g.contours)
            continue;
        xMin = std::min(xMin, g.xMin);
        yMin = std::min(yMin, g.yMin);
        xMax = std::max(xMax, g.xMax);
        yMax = std::max(yMax, g.yMax);
        maxPoints = std::max(maxPoints, g.points);
        maxContours = std::max(maxContours, g.contours);
    }
    const int advance = 1000;

    QByteArray glyf;
    Out loca;
    for (const Glyph &g : glyphs) {
        // One offset per glyph plus a closing one. Glyph 0 starts where glyph 1 does, so it is
        // empty.
        loca.u32(quint32(glyf.size()));
        glyf += g.data;
    }
    loca.u32(quint32(glyf.size()));

    Out head;
    head.u32(0x00010000);
    head.u32(0x00010000); // font revision 1.0
    head.u32(0);          // checksum adjustment, set below
    head.u32(0x5F0F3CF5);
    head.u16(0x000B);
    head.u16(1000); // units per em
    for (int i = 0; i < 4; ++i)
        head.u32(0); // created, modified
    head.u16(xMin);
    head.u16(yMin);
    head.u16(xMax);
    head.u16(yMax);
    head.u16(0); // mac style
    head.u16(8); // lowest readable size
    head.u16(2);
    head.u16(1); // long loca offsets
    head.u16(0);

    Out hhea;
    hhea.u32(0x00010000);
    hhea.u16(880);
    hhea.u16(-120);
    hhea.u16(0);
    hhea.u16(advance);
    hhea.u16(xMin);
    // With every advance at 1000, the smallest right side bearing is the advance minus the largest
    // xMax.
    hhea.u16(advance - xMax);
    hhea.u16(xMax);
    hhea.u16(1);
    hhea.u16(0);
    hhea.u16(0);
    for (int i = 0; i < 4; ++i)
        hhea.u16(0);
    hhea.u16(0);
    // One full metric per glyph, matching the pairs written to hmtx below.
    hhea.u16(count);

    Out hmtx;
    for (const Glyph &g : glyphs) {
        hmtx.u16(advance);
        // The left side bearing is the glyph's xMin, which is 0 for the empty glyph.
        hmtx.u16(g.xMin);
    }

    Out maxp;
    maxp.u32(0x00010000);
    maxp.u16(count);
    maxp.u16(maxPoints);
    maxp.u16(maxContours);
    maxp.u16(0);
    maxp.u16(0);
    maxp.u16(2);
    for (int i = 0; i < 8; ++i)
        maxp.u16(0);

    // One segment for the symbols and the closing segment, in format 4 of the Windows Unicode map.
    Out cmap;
    cmap.u16(0);
    cmap.u16(1);
    cmap.u16(3);
    cmap.u16(1);
    cmap.u32(12);
    const int segments = 2;
    cmap.u16(4);
    cmap.u16(16 + 8 * segments);
    cmap.u16(0);
    cmap.u16(segments * 2);
    cmap.u16(4); // search range
    cmap.u16(1); // entry selector
    cmap.u16(0); // range shift
    // End codes, then the reserved 0, start codes, deltas, and range offsets of 0, with the
    // closing segment at 0xFFFF.
    cmap.u16(int(kEudcLast));
    cmap.u16(0xFFFF);
    cmap.u16(0);
    cmap.u16(int(kEudcFirst));
    cmap.u16(0xFFFF);
    // The delta maps codes straight to glyphs: 0xE000 + (1 - 0xE000) = 1 and 0xE003 gives 4,
    // modulo 65536. The closing segment's delta of 1 maps 0xFFFF to 0.
    cmap.u16((1 - int(kEudcFirst)) & 0xFFFF);
    cmap.u16(1);
    cmap.u16(0);
    cmap.u16(0);

    Out post;
    post.u32(0x00030000);
    post.u32(0);
    post.u16(-100);
    post.u16(50);
    for (int i = 0; i < 5; ++i)
        post.u32(0);

    Out os2;
    os2.u16(4);
    os2.u16(advance);
    os2.u16(400);
    os2.u16(5);
    os2.u16(0); // installable
    for (int v : {650, 600, 0, 75, 650, 600, 0, 350, 50, 250})
        os2.u16(v);
    os2.u16(0);
    for (int i = 0; i < 10; ++i)
        os2.u8(0);
    os2.u32(0);
    os2.u32(1u << 28); // private use area
    os2.u32(0);
    os2.u32(0);
    os2.tag("QRRW");
    os2.u16(0x40);
    os2.u16(int(kEudcFirst));
    os2.u16(int(kEudcLast));
    os2.u16(880);
    os2.u16(-120);
    os2.u16(0);
    os2.u16(880);
    os2.u16(120);
    os2.u32(1u << 18); // code page 936
    os2.u32(0);
    os2.u16(500);
    os2.u16(700);
    os2.u16(0);
    os2.u16(32);
    os2.u16(1);

    // The directory lists the tables in ascending tag order.
    const QList<QPair<const char *, QByteArray>> tables{
        {"OS/2", os2.bytes}, {"cmap", cmap.bytes}, {"glyf", glyf},        {"head", head.bytes},
        {"hhea", hhea.bytes}, {"hmtx", hmtx.bytes}, {"loca", loca.bytes}, {"maxp", maxp.bytes},
        {"name", nameTable()}, {"post", post.bytes}};
    const int n = int(tables.size());
    Out font;
    font.u32(0x00010000);
    font.u16(n);
    // Ten tables give a range shift of 10 × 16 − 128 = 32.
    font.u16(128); // search range: 8 tables x 16
    font.u16(3);
    font.u16(n * 16 - 128);
    // Table data starts after the 12-byte header and 16 bytes per table: 172 for ten tables.
    quint32 offset = quint32(12 + 16 * n);
    QByteArray body;
    qsizetype headAt = -1;
    for (const auto &[tag, data] : tables) {
        font.tag(tag);
        // The head table is summed while its adjustment field still holds 0.
        font.u32(checksum(data));
        font.u32(offset);
        font.u32(quint32(data.size()));
        if (QByteArray(tag) == "head")
            headAt = offset;
        QByteArray padded = data;
        while (padded.size() % 4)
            padded.append('\0');
        body += padded;
        offset += quint32(padded.size());
    }
    QByteArray bytes = font.bytes + body;
    // Chosen so that the whole font's checksum plus the adjustment equals the constant; it is
    // written big-endian 8 bytes into the head table.
    const quint32 adjust = 0xB1B0AFBA - checksum(bytes);
    for (int i = 0; i < 4; ++i)
        bytes[headAt + 8 + i] = char((adjust >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

bool writeEudcFont(const QString &path, QString *error)
{
    return AtomicFile::write(path, eudcFontBytes(), error);
}

bool writeEudcCompanion(const QString &path, QString *error)
{
    // What the font's companion holds is the font maker's business; the program only copies it.
    Out o;
    // The tag, code page 936, the first and last code point, and then the family name in GBK.
    o.tag("EUDC");
    o.u16(936);
    o.u16(int(kEudcFirst));
    o.u16(int(kEudcLast));
    return AtomicFile::write(path, o.bytes + Gbk::encode(eudcFontFamily()), error);
}

bool writeFontVersion(const QString &path, QString *error)
{
    // GBK text with the section line and the VER line carrying kEudcFontVersion.
    return AtomicFile::write(path, Gbk::encode(QStringLiteral("[设置]\r\nVER=%1\r\n").arg(kEudcFontVersion)), error);
}

} // namespace Demo
