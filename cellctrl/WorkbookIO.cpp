/*
 * Converts WorkbookData to bytes and back. The bytes are a magic prefix, a big-endian 16-bit
 * version, and one CBOR map holding the palettes (fonts, colors, images), the table of formats
 * that cells use, the sheets and the defined names. Writing uses QCborStreamWriter together with a
 * Packer of varints for cell layout, texts and merges. Reading walks the same map with the
 * bounds-checking Reader and Unpacker, checks each value's range as it goes, and checks picture
 * and sheet indexes once the whole body is read. loadWorkbook fills a local WorkbookData and moves
 * it into `out` only after every check has passed. Styles must come before sheets, and a sheet's
 * cols and rows must come before its cell data.
 */
#include "WorkbookIO.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QHash>
#include <QStringEncoder>
#include <QtEndian>

#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

namespace cellctrl {

namespace {

// Cells are written row by row as flat triples (col, style, text); a cell that holds more than
// text and format also appears in the sheet's "extras" list. Formats are shared through a style
// table, since a form repeats a handful of them over thousands of cells.
constexpr int StyleFields = 14 + 2 * BorderSideCount;

// `o` must hold StyleFields ints. The order of the fields is the file format itself, and readStyle
// mirrors it one for one, so a change here needs the same change there and a new StyleFields.
void formatToInts(const CellFormat &f, int *o)
{
    int i = 0;
    o[i++] = f.font; o[i++] = f.fontSize; o[i++] = f.fontStyle; o[i++] = f.textColor;
    o[i++] = f.backColor; o[i++] = f.align; o[i++] = f.textStyle; o[i++] = f.numType;
    o[i++] = f.decimals; o[i++] = f.separator; o[i++] = f.dateStyle; o[i++] = f.timeStyle;
    o[i++] = f.inputMode; o[i++] = f.noPrint ? 1 : 0;
    for (int s = 0; s < BorderSideCount; ++s)
        o[i++] = f.border[s];
    for (int s = 0; s < BorderSideCount; ++s)
        o[i++] = f.borderColor[s];
}

// ---------------------------------------------------------------- writing

class Writer
{
public:
    explicit Writer(QByteArray *out) : w(out) {}
    QCborStreamWriter w;

    void text(const QString &s) { w.append(s); }
    // Writes an array whose length is known up front. Reader::array accepts only known lengths, so
    // every array this file writes declares its length.
    void ints(std::initializer_list<int> list)
    {
        w.startArray(list.size());
        for (int v : list)
            w.append(qint64(v));
        w.endArray();
    }
    void key(const char *k) { w.append(QLatin1StringView(k)); }
};

// The values are sorted so that the output does not depend on QSet's hash order; equal sets always
// give equal bytes.
void writeIntSet(Writer &wr, const char *key, const QSet<int> &set)
{
    QList<int> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    wr.key(key);
    wr.w.startArray(list.size());
    for (int v : list)
        wr.w.append(qint64(v));
    wr.w.endArray();
}

void writeIntMap(Writer &wr, const char *key, const QMap<int, int> &map)
{
    wr.key(key);
    // Writes key and value pairs flattened into one array of twice the map's size; readIntMap
    // insists on an even count.
    wr.w.startArray(map.size() * 2);
    for (auto it = map.begin(); it != map.end(); ++it) {
        wr.w.append(qint64(it.key()));
        wr.w.append(qint64(it.value()));
    }
    wr.w.endArray();
}

void writeGroups(Writer &wr, const char *key, const QVector<OutlineGroup> &groups)
{
    wr.key(key);
    wr.w.startArray(groups.size());
    for (const OutlineGroup &g : groups)
        wr.ints({g.first, g.last, g.level, g.collapsed ? 1 : 0});
    wr.w.endArray();
}

void writeExtras(Writer &wr, const CellExtras &c)
{
    // A map of known length needs its entry count before its entries. Each condition counted here
    // must match the condition that writes its key below, or the map and its count disagree.
    int n = 0;
    n += !c.formula.isEmpty();
    n += bool(c.number);
    n += !c.note.isEmpty();
    n += !c.tip.isEmpty();
    n += !c.hyperlink.isEmpty();
    n += c.mark != CellMark();
    n += c.image != CellImage();
    n += c.kind != KindNormal;
    n += !c.dropItems.isEmpty();
    n += c.dropStyle != DropListOnly;
    n += !c.buttonText.isEmpty();
    wr.w.startMap(n);
    if (!c.formula.isEmpty()) { wr.key("f"); wr.text(c.formula); }
    if (c.number) { wr.key("n"); wr.w.append(*c.number); }
    if (!c.note.isEmpty()) { wr.key("note"); wr.text(c.note); }
    if (!c.tip.isEmpty()) { wr.key("tip"); wr.text(c.tip); }
    if (!c.hyperlink.isEmpty()) { wr.key("link"); wr.text(c.hyperlink); }
    if (c.mark != CellMark()) {
        wr.key("mark");
        wr.w.startArray(4);
        wr.text(c.mark.text);
        wr.w.append(qint64(c.mark.style));
        wr.text(c.mark.extra);
        wr.w.append(qint64(c.mark.kind));
        wr.w.endArray();
    }
    if (c.image != CellImage()) {
        wr.key("img");
        wr.ints({c.image.image, c.image.style, c.image.halign, c.image.valign});
    }
    if (c.kind != KindNormal) { wr.key("kind"); wr.w.append(qint64(c.kind)); }
    if (!c.dropItems.isEmpty()) {
        wr.key("items");
        wr.w.startArray(c.dropItems.size());
        for (const QString &s : c.dropItems)
            wr.text(s);
        wr.w.endArray();
    }
    if (c.dropStyle != DropListOnly) { wr.key("dstyle"); wr.w.append(qint64(c.dropStyle)); }
    if (!c.buttonText.isEmpty()) { wr.key("btn"); wr.text(c.buttonText); }
    wr.w.endMap();
}

void writePrint(Writer &wr, const PrintSettings &p)
{
    // Six keys. readPrint has no branch for "v", so it is skipped there. "page" carries twelve
    // ints in a fixed order that readPrint unpacks position by position.
    wr.w.startMap(6);
    wr.key("page");
    wr.ints({p.orientation, p.paper, p.marginLeft, p.marginTop, p.marginRight, p.marginBottom,
             p.scalePercent, p.fitWidth, p.fitHeight, p.hcenter, p.vcenter, p.copies});
    wr.key("options");
    wr.ints({p.options[0], p.options[1], p.options[2], p.options[3]});
    wr.key("header"); wr.text(p.header);
    wr.key("footer"); wr.text(p.footer);
    wr.key("printer"); wr.text(p.printer);
    wr.key("v"); wr.w.append(qint64(1));
    wr.w.endMap();
}

// Unsigned numbers as LEB128 varints (7 bits a byte, low first) and raw bytes into a growing
// buffer. The bulk of a form (cell layout, texts, merges) is packed this way: per-item CBOR
// decoding dominated load time, and small numbers stay one byte, which zlib likes.
class Packer
{
public:
    void reserve(qsizetype n) { ensure(n); }
    // The value is sent as unsigned, 7 bits a byte. For example, 300 becomes the bytes 0xAC 0x02.
    // A negative int becomes five bytes that Unpacker refuses as above INT_MAX, so only 0..INT_MAX
    // comes back.
    void put(int value)
    {
        // Five bytes of 7 bits each cover 32 bits, so five bytes are always enough.
        ensure(5);
        quint32 v = quint32(value);
        // The write pointer is taken after ensure, because a resize there can move the buffer.
        auto *out = reinterpret_cast<uchar *>(buf_.data()) + used_;
        while (v >= 0x80) {
            *out++ = uchar(v | 0x80);
            v >>= 7;
            ++used_;
        }
        *out = uchar(v);
        ++used_;
    }
    void put(const char *p, qsizetype n)
    {
        ensure(n);
        std::memcpy(buf_.data() + used_, p, size_t(n));
        used_ += n;
    }
    // The UTF-8 byte length, then the bytes, encoded in place.
    void putUtf8(QStringView text)
    {
        QStringEncoder encoder(QStringEncoder::Utf8);
        const qsizetype room = encoder.requiredSpace(text.size());
        ensure(5 + room);
        // The text is encoded 5 bytes past the write position, leaving room for the longest length
        // varint. The earlier ensure(5 + room) means put's own ensure(5) never grows the buffer,
        // so `start` stays valid. The bytes are then moved back to sit right after the length;
        // memmove is needed because the regions can overlap. For "ab", put(2) writes one byte, and
        // the two bytes move 4 places back.
        char *start = buf_.data() + used_ + 5;
        const qsizetype n = encoder.appendToBuffer(start, text) - start;
        put(int(n));
        std::memmove(buf_.data() + used_, start, size_t(n));
        used_ += n;
    }
    qsizetype size() const { return used_; }
    const char *data() const { return buf_.constData(); }

private:
    void ensure(qsizetype n)
    {
        // Growth at least doubles the buffer (plus 256), so a long run of small puts does not
        // reallocate each time. size() reports used_, not the buffer's length.
        if (used_ + n > buf_.size())
            buf_.resize(std::max<qsizetype>(used_ + n, buf_.size() * 2 + 256));
    }
    QByteArray buf_;
    qsizetype used_ = 0;
};

// "layout": packed numbers: for each row that has cells, row, run count, then (first column,
// column count, style) per run of neighbouring cells that share a style. "texts": packed
// (row, col, byte length, UTF-8 bytes) per cell with text. "extras": CBOR col, row, map.
void writeCells(Writer &wr, const CellStore &cells, const QVector<int> &styleMap)
{
    Packer layout;
    qsizetype textBytes = 0;
    int extras = 0;
    for (const CellRowEntry &entry : cells.rows()) {
        const CellRow &row = entry.cells;
        const int r = entry.row;
        // A run lasts while columns are consecutive and the style equals the style of the run's
        // first cell. Columns 2, 3, 4, 7 with styles 1, 1, 2, 2 give the runs (2, 2, s1), (4, 1,
        // s2) and (7, 1, s2).
        auto runEnd = [&](qsizetype i) {
            qsizetype j = i + 1;
            while (j < row.size() && row[j].col == row[j - 1].col + 1 && row[j].style == row[i].style)
                ++j;
            return j;
        };
        // The runs are counted in a first pass because their count is written before them.
        int runs = 0;
        for (qsizetype i = 0; i < row.size(); i = runEnd(i))
            ++runs;
        layout.put(r);
        layout.put(runs);
        for (qsizetype i = 0; i < row.size();) {
            const qsizetype j = runEnd(i);
            layout.put(row[i].col);
            layout.put(int(j - i));
            // The style is written as its index in the written table, not in d.styles.
            layout.put(styleMap[row[i].style]);
            for (qsizetype k = i; k < j; ++k) {
                if (!row[k].text.isEmpty())
                    textBytes += 15 + row[k].text.size() * 3;
                extras += row[k].extras != nullptr;
            }
            i = j;
        }
    }
    wr.key("layout");
    wr.w.appendByteString(layout.data(), layout.size());

    Packer texts;
    texts.reserve(textBytes);
    for (const CellRowEntry &entry : cells.rows()) {
        const int r = entry.row;
        for (const CellSlot &c : entry.cells) {
            if (c.text.isEmpty())
                continue;
            texts.put(r);
            texts.put(c.col);
            texts.putUtf8(c.text);
        }
    }
    wr.key("texts");
    wr.w.appendByteString(texts.data(), texts.size());

    wr.key("extras");
    // Three items per cell (col, row, map), which is why the reader checks that the length is a
    // multiple of 3.
    wr.w.startArray(extras * 3);
    for (const CellRowEntry &entry : cells.rows()) {
        const int r = entry.row;
        for (const CellSlot &c : entry.cells) {
            if (!c.extras)
                continue;
            wr.w.append(qint64(c.col));
            wr.w.append(qint64(r));
            writeExtras(wr, *c.extras);
        }
    }
    wr.w.endArray();
}

} // namespace

QByteArray saveWorkbook(const WorkbookData &d)
{
    QByteArray body;
    Writer wr(&body);
    wr.w.startMap(7);
    wr.key("fonts");
    wr.w.startArray(d.fonts.size());
    for (const QString &f : d.fonts)
        wr.text(f);
    wr.w.endArray();

    wr.key("colors");
    wr.w.startArray(d.colors.size());
    for (QRgb c : d.colors)
        wr.w.append(quint64(c & 0xFFFFFFu));
    wr.w.endArray();

    wr.key("images");
    wr.w.startArray(d.images.size());
    for (const QByteArray &b : d.images)
        wr.w.appendByteString(b.constData(), b.size());
    wr.w.endArray();

    // Only the formats cells use are written: editing leaves every intermediate format in the
    // table.
    QVector<int> styleMap(d.styles.size(), -1);
    // The plain format stays entry 0, as the loader requires. styleMap holds each old index's new
    // position, or -1 when no cell uses it. Cells using styles 0, 5, 5, 2 give the table [0, 5,
    // 2], with styleMap[5] = 1 and styleMap[2] = 2.
    QVector<int> usedStyles{0};
    styleMap[0] = 0;
    for (const Sheet &s : d.sheets) {
        for (const CellRowEntry &row : s.cells.rows()) {
            for (const CellSlot &c : row.cells) {
                int &m = styleMap[c.style];
                if (m < 0) {
                    m = int(usedStyles.size());
                    usedStyles.append(c.style);
                }
            }
        }
    }
    wr.key("styles");
    wr.w.startArray(usedStyles.size());
    for (int used : std::as_const(usedStyles)) {
        const CellFormat &f = d.styles[used];
        int v[StyleFields];
        formatToInts(f, v);
        wr.w.startArray(StyleFields);
        for (int x : v)
            wr.w.append(qint64(x));
        wr.w.endArray();
    }
    wr.w.endArray();

    wr.key("sheetLabel");
    wr.w.append(d.showSheetLabel);

    wr.key("sheets");
    wr.w.startArray(d.sheets.size());
    for (const Sheet &s : d.sheets) {
        // There are 26 keys, counting the three that writeCells adds. "cols" and "rows" come
        // first, so the reader knows the sheet size before any key that is checked against it.
        wr.w.startMap(26);
        wr.key("label"); wr.text(s.label);
        wr.key("cols"); wr.w.append(qint64(s.cols));
        wr.key("rows"); wr.w.append(qint64(s.rows));

        writeCells(wr, s.cells, styleMap);
        writeIntMap(wr, "colWidths", s.colWidths);
        writeIntMap(wr, "rowHeights", s.rowHeights);
        writeIntSet(wr, "hiddenCols", s.hiddenCols);
        writeIntSet(wr, "hiddenRows", s.hiddenRows);
        wr.key("frozenCols"); wr.w.append(qint64(s.frozenCols));
        wr.key("frozenRows"); wr.w.append(qint64(s.frozenRows));
        writeGroups(wr, "rowGroups", s.rowGroups);
        writeGroups(wr, "colGroups", s.colGroups);
        writeIntSet(wr, "rowBreaks", s.rowBreaks);
        writeIntSet(wr, "colBreaks", s.colBreaks);
        wr.key("protect"); wr.w.append(s.protect);
        wr.key("password"); wr.w.appendByteString(s.passwordHash.constData(), s.passwordHash.size());
        wr.key("zoom"); wr.w.append(s.zoom);
        wr.key("grid"); wr.w.append(s.showGrid);
        wr.key("topLabel"); wr.w.append(s.showTopLabel);
        wr.key("sideLabel"); wr.w.append(s.showSideLabel);
        // Merges packed as col1, row1, col2, row2: a form has hundreds of them.
        Packer merges;
        // Eight bytes per merge covers four numbers below 16384 at two bytes each; larger numbers
        // make the Packer grow.
        merges.reserve(s.merges.size() * 8);
        for (const CellRange &m : s.merges) {
            merges.put(m.col1);
            merges.put(m.row1);
            merges.put(m.col2);
            merges.put(m.row2);
        }
        wr.key("merges");
        wr.w.appendByteString(merges.data(), merges.size());
        wr.key("pictures");
        wr.w.startArray(s.floatImages.size());
        for (const FloatImage &p : s.floatImages) {
            wr.w.startArray(8);
            wr.text(p.name);
            for (int v : {p.image, p.col, p.row, p.dx, p.dy, p.width, p.height})
                wr.w.append(qint64(v));
            wr.w.endArray();
        }
        wr.w.endArray();
        wr.key("backImage"); wr.w.append(qint64(s.backImage));
        wr.key("print"); writePrint(wr, s.print);
        wr.w.endMap();
    }
    wr.w.endArray();

    wr.key("names");
    wr.w.startArray(d.names.size());
    for (const DefinedName &n : d.names) {
        wr.w.startArray(6);
        wr.text(n.name);
        for (int v : {n.sheet, n.range.col1, n.range.row1, n.range.col2, n.range.row2})
            wr.w.append(qint64(v));
        wr.w.endArray();
    }
    wr.w.endArray();
    wr.w.endMap();

    QByteArray out;
    // The layout is the magic bytes, then the version in big-endian order, then the CBOR body,
    // which is what loadWorkbook expects.
    out.reserve(WorkbookMagicSize + 2 + body.size());
    out.append(WorkbookMagic, WorkbookMagicSize);
    const quint16 version = qToBigEndian(quint16(WorkbookVersion));
    out.append(reinterpret_cast<const char *>(&version), 2);
    out.append(body);
    return out;
}

// ---------------------------------------------------------------- reading

namespace {

class Reader
{
public:
    // `limit` is the body's size, and it caps array lengths and byte-string lengths.
    explicit Reader(const QByteArray &body) : r(body), limit(body.size()) {}

    QCborStreamReader r;
    qint64 limit;
    QString error;
    char keyBuf[64];

    // Only the first failure is kept, so the message names the innermost cause instead of an outer
    // wrapper such as "bad cell data". Returning false lets callers write `return rd.fail(...)`.
    bool fail(const QString &what)
    {
        if (error.isEmpty())
            error = what;
        return false;
    }

    // Accepts INT_MIN..INT_MAX. A CBOR negative integer is read by its magnitude, so INT_MAX + 1
    // is allowed there to reach INT_MIN. The reader moves on to the next item only after a value
    // is accepted.
    bool integer(qint64 &v)
    {
        if (r.isUnsignedInteger()) {
            const quint64 u = quint64(r.toUnsignedInteger());
            if (u > quint64(INT_MAX))
                return fail(QStringLiteral("number out of range"));
            v = qint64(u);
        } else if (r.isNegativeInteger()) {
            const quint64 n = quint64(r.toNegativeInteger());
            if (n > quint64(INT_MAX) + 1)
                return fail(QStringLiteral("number out of range"));
            v = -qint64(n);
        } else {
            return fail(QStringLiteral("number expected"));
        }
        return r.next();
    }

    bool intIn(int &v, int lo, int hi)
    {
        qint64 x = 0;
        if (!integer(x))
            return false;
        if (x < lo || x > hi)
            return fail(QStringLiteral("value %1 outside %2..%3").arg(x).arg(lo).arg(hi));
        v = int(x);
        return true;
    }

    // Any float width or integer is accepted. The integer branch returns early because integer()
    // has already moved past the item.
    bool real(double &v)
    {
        if (r.isDouble())
            v = r.toDouble();
        else if (r.isFloat())
            v = r.toFloat();
        else if (r.isFloat16())
            v = r.toFloat16();
        else if (r.isInteger()) {
            qint64 x = 0;
            if (!integer(x))
                return false;
            v = double(x);
            return true;
        } else
            return fail(QStringLiteral("number expected"));
        return r.next();
    }

    bool boolean(bool &v)
    {
        if (!r.isBool())
            return fail(QStringLiteral("true or false expected"));
        v = r.toBool();
        return r.next();
    }

    // A chunked string is joined chunk by chunk. The length is checked after each chunk, so an
    // over-long text fails at most one chunk past the limit.
    bool text(QString &s, qsizetype max = MaxTextLength)
    {
        if (!r.isString())
            return fail(QStringLiteral("text expected"));
        s.clear();
        auto res = r.readString();
        while (res.status == QCborStreamReader::Ok) {
            s += res.data;
            if (s.size() > max)
                return fail(QStringLiteral("text too long"));
            res = r.readString();
        }
        if (res.status == QCborStreamReader::Error)
            return fail(QStringLiteral("bad text"));
        return true;
    }

    // A map key. Keys are short ASCII; reading them into a fixed buffer keeps a heap allocation
    // per key out of the load. Longer or chunked keys cannot be ours and read as "?".
    bool key(std::string_view &k)
    {
        if (!r.isString())
            return fail(QStringLiteral("text expected"));
        // A key shorter than the 64-byte buffer is read whole. The second, zero-sized read is
        // needed to reach EndOfString and move past the string.
        if (r.isLengthKnown() && r.length() < sizeof keyBuf) {
            const auto res = r.readStringChunk(keyBuf, sizeof keyBuf);
            if (res.status != QCborStreamReader::Ok || res.data >= qsizetype(sizeof keyBuf))
                return fail(QStringLiteral("bad text"));
            k = std::string_view(keyBuf, size_t(res.data));
            const auto end = r.readStringChunk(keyBuf, 0);
            return end.status == QCborStreamReader::EndOfString || fail(QStringLiteral("bad text"));
        }
        // Keys of 64 bytes or more, or of unknown length, read as "?". No branch matches "?", so
        // their value goes to skip().
        QString ignored;
        k = "?";
        return text(ignored, MaxTextLength);
    }

    bool bytes(QByteArray &b, qsizetype max)
    {
        if (!r.isByteArray())
            return fail(QStringLiteral("bytes expected"));
        b.clear();
        auto res = r.readByteArray();
        while (res.status == QCborStreamReader::Ok) {
            b += res.data;
            if (b.size() > max)
                return fail(QStringLiteral("byte string too long"));
            res = r.readByteArray();
        }
        if (res.status == QCborStreamReader::Error)
            return fail(QStringLiteral("bad byte string"));
        return true;
    }

    // Enters an array of known length; every element takes at least one byte, so a length
    // beyond the data is refused before anything is allocated for it.
    bool array(qint64 &n, qint64 max = INT_MAX)
    {
        if (!r.isArray() || !r.isLengthKnown())
            return fail(QStringLiteral("array expected"));
        const quint64 len = r.length();
        // For example, a 100-byte body whose array claims 1000 elements is refused here.
        if (len > quint64(limit) || len > quint64(max))
            return fail(QStringLiteral("array too long"));
        n = qint64(len);
        return r.enterContainer();
    }

    bool map()
    {
        if (!r.isMap())
            return fail(QStringLiteral("map expected"));
        return r.enterContainer();
    }

    bool leave()
    {
        // Unread items left in a container fail the load; an array with extra elements is refused,
        // not skipped.
        if (r.hasNext())
            return fail(QStringLiteral("unexpected data in container"));
        return r.leaveContainer();
    }

    // Skips one item, nested containers included, down to 64 levels.
    bool skip() { return r.next(64); }

    // Both the Reader's own error and the stream's error must be clear.
    bool ok() { return error.isEmpty() && r.lastError() == QCborError::NoError; }
};

bool readIntList(Reader &rd, QVector<int> &out, int lo, int hi, int multiple = 1)
{
    qint64 n = 0;
    if (!rd.array(n))
        return false;
    // `multiple` lets readIntMap insist on whole pairs. The resize below is bounded by array(),
    // which keeps `n` within the body's size.
    if (n % multiple != 0)
        return rd.fail(QStringLiteral("list length"));
    out.resize(n);
    for (qint64 i = 0; i < n; ++i) {
        if (!rd.intIn(out[i], lo, hi))
            return false;
    }
    return rd.leave();
}

bool readStyle(Reader &rd, CellFormat &f)
{
    QVector<int> v;
    if (!readIntList(rd, v, INT_MIN, INT_MAX))
        return false;
    // The field count must match the writer's StyleFields exactly.
    if (v.size() != StyleFields)
        return rd.fail(QStringLiteral("style has %1 fields").arg(v.size()));
    int i = 0;
    f.font = v[i++]; f.fontSize = v[i++]; f.fontStyle = v[i++]; f.textColor = v[i++];
    f.backColor = v[i++]; f.align = v[i++]; f.textStyle = v[i++]; f.numType = v[i++];
    f.decimals = v[i++]; f.separator = v[i++]; f.dateStyle = v[i++]; f.timeStyle = v[i++];
    f.inputMode = v[i++]; f.noPrint = v[i++] != 0;
    for (int s = 0; s < BorderSideCount; ++s)
        f.border[s] = v[i++];
    for (int s = 0; s < BorderSideCount; ++s)
        f.borderColor[s] = v[i++];
    return true;
}

bool checkStyle(Reader &rd, const CellFormat &f, const WorkbookData &d)
{
    // Besides valid indexes, -1 is accepted. The palettes are sized as read so far, so a style
    // read before its fonts or colors passes only with -1 in those fields.
    auto palette = [&](int idx, qsizetype size) { return idx >= -1 && idx < size; };
    bool good = palette(f.font, d.fonts.size()) && f.fontSize >= 0 && f.fontSize <= MaxFontSize
        && (f.fontStyle & ~FontStyleMask) == 0 && palette(f.textColor, d.colors.size())
        && palette(f.backColor, d.colors.size()) && f.align >= 0 && f.align <= 63
        && f.textStyle >= 0 && f.textStyle <= 255 && f.numType >= 0 && f.numType <= NumTypeMax
        && f.decimals >= -1 && f.decimals <= 30 && f.separator >= 0 && f.separator <= 2
        && f.dateStyle >= 0 && f.dateStyle <= 255 && f.timeStyle >= 0 && f.timeStyle <= 255
        && f.inputMode >= 0 && f.inputMode <= 255;
    for (int s = 0; s < BorderSideCount; ++s)
        good = good && f.border[s] >= 0 && f.border[s] <= LineCodeMax && palette(f.borderColor[s], d.colors.size());
    return good || rd.fail(QStringLiteral("bad style"));
}

bool readExtras(Reader &rd, CellExtras &c)
{
    if (!rd.map())
        return false;
    while (rd.r.hasNext()) {
        std::string_view key;
        if (!rd.key(key))
            return false;
        bool good = true;
        if (key == "f") {
            good = rd.text(c.formula);
        } else if (key == "n") {
            double v = 0;
            good = rd.real(v);
            c.number = v;
        } else if (key == "note") {
            good = rd.text(c.note);
        } else if (key == "tip") {
            good = rd.text(c.tip);
        } else if (key == "link") {
            good = rd.text(c.hyperlink);
        } else if (key == "mark") {
            qint64 n = 0;
            // A mark is exactly four items: text, style, extra and kind.
            good = rd.array(n) && n == 4 && rd.text(c.mark.text) && rd.intIn(c.mark.style, INT_MIN, INT_MAX)
                && rd.text(c.mark.extra) && rd.intIn(c.mark.kind, INT_MIN, INT_MAX) && rd.leave();
        } else if (key == "img") {
            QVector<int> v;
            good = readIntList(rd, v, -1, INT_MAX) && v.size() == 4;
            if (good)
                c.image = {v[0], v[1], v[2], v[3]};
        } else if (key == "kind") {
            good = rd.intIn(c.kind, KindNormal, KindButton);
        } else if (key == "items") {
            qint64 n = 0;
            good = rd.array(n);
            for (qint64 i = 0; good && i < n; ++i) {
                QString s;
                good = rd.text(s);
                c.dropItems.append(s);
            }
            good = good && rd.leave();
        } else if (key == "dstyle") {
            good = rd.intIn(c.dropStyle, 0, 255);
        } else if (key == "btn") {
            good = rd.text(c.buttonText);
        } else {
            // Unknown keys are skipped, and they leave the extras unchanged.
            good = rd.skip();
        }
        if (!good)
            return rd.fail(QStringLiteral("bad cell data"));
    }
    return rd.leave();
}

bool readGroups(Reader &rd, QVector<OutlineGroup> &out, int maxLine)
{
    qint64 n = 0;
    if (!rd.array(n))
        return false;
    for (qint64 i = 0; i < n; ++i) {
        QVector<int> v;
        // Each group is four ints in 0..maxLine with first ≥ 1, last ≥ first and level ≤ 8. Any
        // nonzero collapsed value means true.
        if (!readIntList(rd, v, 0, maxLine) || v.size() != 4 || v[0] < 1 || v[1] < v[0] || v[2] > 8)
            return rd.fail(QStringLiteral("bad outline group"));
        out.append({v[0], v[1], v[2], v[3] != 0});
    }
    return rd.leave();
}

bool readIntSet(Reader &rd, QSet<int> &out, int lo, int hi)
{
    QVector<int> v;
    if (!readIntList(rd, v, lo, hi))
        return false;
    // Duplicates in the list collapse into one entry of the set.
    out = QSet<int>(v.begin(), v.end());
    return true;
}

bool readIntMap(Reader &rd, QMap<int, int> &out, int hiKey, int lo, int hi)
{
    QVector<int> v;
    if (!readIntList(rd, v, 0, INT_MAX, 2))
        return false;
    for (int i = 0; i < v.size(); i += 2) {
        // Keys are at least 0 from readIntList and at most hiKey here; values must lie in lo..hi.
        // [3, 80, 5, 120] gives {3: 80, 5: 120}, and for a repeated key the later value wins.
        if (v[i] > hiKey || v[i + 1] < lo || v[i + 1] > hi)
            return rd.fail(QStringLiteral("bad size entry"));
        out.insert(v[i], v[i + 1]);
    }
    return true;
}

bool readPrint(Reader &rd, PrintSettings &p)
{
    if (!rd.map())
        return false;
    while (rd.r.hasNext()) {
        std::string_view key;
        if (!rd.key(key))
            return false;
        bool good = true;
        if (key == "page") {
            QVector<int> v;
            // Twelve ints in writePrint's order; each one must lie within ±100000.
            good = readIntList(rd, v, -100000, 100000) && v.size() == 12;
            if (good) {
                p.orientation = v[0]; p.paper = v[1]; p.marginLeft = v[2]; p.marginTop = v[3];
                p.marginRight = v[4]; p.marginBottom = v[5]; p.scalePercent = v[6]; p.fitWidth = v[7];
                p.fitHeight = v[8]; p.hcenter = v[9]; p.vcenter = v[10]; p.copies = v[11];
            }
        } else if (key == "options") {
            QVector<int> v;
            good = readIntList(rd, v, 0, 1) && v.size() == 4;
            // Print options must each be 0 or 1, four of them.
            if (good)
                std::copy(v.begin(), v.end(), p.options);
        } else if (key == "header") {
            good = rd.text(p.header);
        } else if (key == "footer") {
            good = rd.text(p.footer);
        } else if (key == "printer") {
            good = rd.text(p.printer);
        } else {
            good = rd.skip();
        }
        if (!good)
            return rd.fail(QStringLiteral("bad print settings"));
    }
    return rd.leave();
}

// Reads the numbers of a Packer; false at the end of the data or on a number wider than 32 bits.
class Unpacker
{
public:
    explicit Unpacker(const QByteArray &b)
        : p_(reinterpret_cast<const uchar *>(b.constData())), end_(p_ + b.size()) {}
    bool atEnd() const { return p_ == end_; }
    // Reads 0xAC 0x02 as 300. A fifth byte (shift 28) may carry only 4 bits, so a number wider
    // than 32 bits fails, and so does one above INT_MAX. Data that ends in the middle of a number
    // fails too.
    bool next(int &value)
    {
        quint32 v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (p_ == end_)
                return false;
            const uchar byte = *p_++;
            if (shift == 28 && byte > 0x0F)
                return false;
            v |= quint32(byte & 0x7F) << shift;
            if (!(byte & 0x80)) {
                if (v > quint32(INT_MAX))
                    return false;
                value = int(v);
                return true;
            }
        }
        return false;
    }
    bool bytes(qsizetype n, const char *&out)
    {
        // `n` must fit in the bytes that remain; on success the bytes are pointed to, not copied.
        if (n < 0 || n > end_ - p_)
            return false;
        out = reinterpret_cast<const char *>(p_);
        p_ += n;
        return true;
    }
    // Peeks at the numbers ahead without moving.
    Unpacker ahead() const { return *this; }

private:
    const uchar *p_;
    const uchar *end_;
};

// Rows must strictly increase and each must lie in 1..rows-1. `budget` counts cells across all
// sheets and shrinks by each row's total.
bool readLayout(Reader &rd, Sheet &s, int styleCount, qint64 &budget)
{
    QByteArray layout;
    if (!rd.bytes(layout, rd.limit))
        return false;
    Unpacker in(layout);
    auto next = [&](int &v) { return in.next(v); };
    int lastRow = 0;
    while (!in.atEnd()) {
        int row = 0, runs = 0;
        if (!next(row) || !next(runs) || row <= lastRow || row >= s.rows || runs < 1 || runs > s.cols)
            return rd.fail(QStringLiteral("bad layout row"));
        lastRow = row;
        // Size the row once from the run lengths ahead, then fill the slots in place: appending
        // slot by slot showed in profiles of loading a form.
        qint64 total = 0;
        {
            // The look-ahead pass sums the counts that the main pass then reads from the same
            // position. When either pass stops early the row fails, so the slots filled never
            // exceed `total`.
            Unpacker peek = in.ahead();
            int col = 0, count = 0, style = 0;
            for (int k = 0; k < runs && peek.next(col) && peek.next(count) && peek.next(style); ++k)
                total += count;
        }
        // Column 0 holds no cells, so a row holds between 1 and cols-1 of them.
        if (total < 1 || total >= s.cols || total > budget)
            return rd.fail(QStringLiteral("bad layout row"));
        budget -= total;
        CellRow &cells = s.cells.rowForWrite(row);
        cells.resize(total);
        CellSlot *slot = cells.data();
        int lastCol = 0;
        for (int k = 0; k < runs; ++k) {
            int col = 0, count = 0, style = 0;
            // Columns strictly increase across runs, and count ≤ cols - col keeps the last column
            // below cols. With cols 10, a run at column 8 of count 2 is accepted, and one of count
            // 3 is refused.
            if (!next(col) || !next(count) || !next(style) || col <= lastCol || count < 1
                || count > s.cols - col || style < 0 || style >= styleCount)
                return rd.fail(QStringLiteral("bad layout run"));
            for (int c = col; c < col + count; ++c, ++slot) {
                slot->col = c;
                slot->style = style;
            }
            lastCol = col + count - 1;
        }
    }
    return true;
}

bool readTexts(Reader &rd, Sheet &s, qint64 &budget)
{
    QByteArray texts;
    if (!rd.bytes(texts, rd.limit))
        return false;
    Unpacker in(texts);
    qsizetype rowAt = 0, slotAt = 0;
    while (!in.atEnd()) {
        int row = 0, col = 0, len = 0;
        const char *utf8 = nullptr;
        if (!in.next(row) || !in.next(col) || !in.next(len) || row < 1 || row >= s.rows || col < 1
            || col >= s.cols || len > MaxTextLength || !in.bytes(len, utf8))
            return rd.fail(QStringLiteral("bad text entry"));
        QString text = QString::fromUtf8(utf8, len);
        // Text that decodes to nothing, a zero length for instance, leaves the cell as it was.
        if (text.isEmpty())
            continue;
        // Texts come in cell order, like the layout: follow the rows with a cursor and look up
        // only when the order breaks.
        QVector<CellRowEntry> &rows = s.cells.rows();
        while (rowAt < rows.size() && rows[rowAt].row < row) {
            ++rowAt;
            slotAt = 0;
        }
        CellSlot *slot = nullptr;
        if (rowAt < rows.size() && rows[rowAt].row == row) {
            CellRow &cells = rows[rowAt].cells;
            while (slotAt < cells.size() && cells[slotAt].col < col)
                ++slotAt;
            if (slotAt < cells.size() && cells[slotAt].col == col)
                slot = &cells[slotAt];
        }
        // The lookup handles texts whose order breaks, or that come before their row's slot in the
        // cursor's path.
        if (!slot)
            slot = s.cells.findForWrite(col, row);
        if (slot) {
            slot->text = std::move(text);
        } else {
            if (--budget < 0)
                return rd.fail(QStringLiteral("too many cells"));
            // A text for a cell that the layout lacks gets a new slot with style 0 and counts
            // against the budget. The cursor restarts because inserting a row can move the others.
            s.cells.put(row, CellSlot{col, 0, std::move(text), nullptr});
            rowAt = 0;   // the rows may have moved
            slotAt = 0;
        }
    }
    return true;
}

bool readSheet(Reader &rd, Sheet &s, int styleCount, qint64 &budget)
{
    if (!rd.map())
        return false;
    // Rows and columns must already be read (at least 2 each) before any key whose values are
    // checked against them.
    auto needSize = [&]() {
        return (s.cols >= 2 && s.rows >= 2) || rd.fail(QStringLiteral("sheet size must come first"));
    };
    while (rd.r.hasNext()) {
        std::string_view key;
        if (!rd.key(key))
            return false;
        bool good = true;
        if (key == "label") {
            good = rd.text(s.label, MaxLabelLength);
        } else if (key == "cols") {
            // Because loadWorkbook starts each sheet at 0, a second "cols" or "rows" key is
            // refused.
            good = s.cols == 0 && rd.intIn(s.cols, 2, MaxCols);
        } else if (key == "rows") {
            good = s.rows == 0 && rd.intIn(s.rows, 2, MaxRows);
        } else if (key == "layout") {
            // The layout must come before texts and extras add cells, and it may appear only once.
            good = needSize() && s.cells.isEmpty() && readLayout(rd, s, styleCount, budget);
        } else if (key == "texts") {
            good = needSize() && readTexts(rd, s, budget);
        } else if (key == "extras") {
            qint64 n = 0;
            good = needSize() && rd.array(n) && n % 3 == 0;
            for (qint64 i = 0; good && i < n; i += 3) {
                int col = 0, row = 0;
                auto e = std::make_shared<CellExtras>();
                good = rd.intIn(col, 1, s.cols - 1) && rd.intIn(row, 1, s.rows - 1) && readExtras(rd, *e);
                if (!good)
                    break;
                // Extras equal to the default are dropped. A cell with no slot and no real extras
                // then creates nothing, and no budget is spent on it.
                if (*e == CellExtras())
                    e.reset();
                if (CellSlot *slot = s.cells.findForWrite(col, row)) {
                    slot->extras = std::move(e);
                } else if (e) {
                    good = --budget >= 0;
                    s.cells.put(row, CellSlot{col, 0, QString(), std::move(e)});
                }
            }
            good = good && rd.leave();
        } else if (key == "colWidths") {
            good = needSize() && readIntMap(rd, s.colWidths, s.cols - 1, 0, 10000);
        } else if (key == "rowHeights") {
            good = needSize() && readIntMap(rd, s.rowHeights, s.rows - 1, 0, 10000);
        } else if (key == "hiddenCols") {
            good = needSize() && readIntSet(rd, s.hiddenCols, 0, s.cols - 1);
        } else if (key == "hiddenRows") {
            good = needSize() && readIntSet(rd, s.hiddenRows, 0, s.rows - 1);
        } else if (key == "frozenCols") {
            good = needSize() && rd.intIn(s.frozenCols, 0, s.cols - 1);
        } else if (key == "frozenRows") {
            good = needSize() && rd.intIn(s.frozenRows, 0, s.rows - 1);
        } else if (key == "rowGroups") {
            good = needSize() && readGroups(rd, s.rowGroups, s.rows - 1);
        } else if (key == "colGroups") {
            good = needSize() && readGroups(rd, s.colGroups, s.cols - 1);
        } else if (key == "rowBreaks") {
            good = needSize() && readIntSet(rd, s.rowBreaks, 1, s.rows - 1);
        } else if (key == "colBreaks") {
            good = needSize() && readIntSet(rd, s.colBreaks, 1, s.cols - 1);
        } else if (key == "protect") {
            good = rd.boolean(s.protect);
        } else if (key == "password") {
            good = rd.bytes(s.passwordHash, 64);
        } else if (key == "zoom") {
            // Zoom must lie within 0.1..10.0 after reading.
            good = rd.real(s.zoom) && s.zoom >= 0.1 && s.zoom <= 10.0;
        } else if (key == "grid") {
            good = rd.boolean(s.showGrid);
        } else if (key == "topLabel") {
            good = rd.boolean(s.showTopLabel);
        } else if (key == "sideLabel") {
            good = rd.boolean(s.showSideLabel);
        } else if (key == "merges") {
            QByteArray packed;
            good = needSize() && rd.bytes(packed, rd.limit);
            Unpacker in(packed);
            while (good && !in.atEnd()) {
                int v[4] = {};
                good = in.next(v[0]) && in.next(v[1]) && in.next(v[2]) && in.next(v[3]);
                // A merge must start at column and row 1 or later, span more than one cell and end
                // inside the sheet; one bad merge fails the whole sheet.
                const CellRange m(v[0], v[1], v[2], v[3]);
                // Overlaps are not looked for: they could only come from a damaged file, and
                // the model answers for the first merge that holds a cell.
                good = good && m.col1 >= 1 && m.row1 >= 1 && m.isValid() && !m.isSingleCell() && m.col2 < s.cols
                    && m.row2 < s.rows;
                if (good)
                    s.merges.append(m);
            }
        } else if (key == "pictures") {
            qint64 n = 0;
            good = needSize() && rd.array(n);
            for (qint64 i = 0; good && i < n; ++i) {
                qint64 m = 0;
                FloatImage p;
                // A picture is exactly eight items: name, image index, anchor column and row,
                // offsets and size.
                good = rd.array(m) && m == 8 && rd.text(p.name, 1024) && rd.intIn(p.image, 0, INT_MAX)
                    && rd.intIn(p.col, 1, s.cols - 1) && rd.intIn(p.row, 1, s.rows - 1)
                    && rd.intIn(p.dx, -100000, 100000) && rd.intIn(p.dy, -100000, 100000)
                    && rd.intIn(p.width, 0, 100000) && rd.intIn(p.height, 0, 100000) && rd.leave();
                if (good)
                    s.floatImages.append(p);
            }
            good = good && rd.leave();
        } else if (key == "backImage") {
            // -1 is accepted as well as indexes from 0 up. The upper bound waits for
            // checkReferences, because the images may be read after the sheets.
            good = rd.intIn(s.backImage, -1, INT_MAX);
        } else if (key == "print") {
            good = readPrint(rd, s.print);
        } else {
            good = rd.skip();
        }
        if (!good)
            return rd.fail(QStringLiteral("bad sheet entry \"%1\"").arg(QLatin1StringView(key.data(), qsizetype(key.size()))));
    }
    return rd.leave();
}

// Indexes into lists that may come later in the body are checked once everything is read.
bool checkReferences(Reader &rd, const WorkbookData &d)
{
    // The map's keys may come in any order, so image counts and sheet counts are known only now.
    const qsizetype images = d.images.size();
    for (const Sheet &s : d.sheets) {
        if (s.backImage >= images)
            return rd.fail(QStringLiteral("bad picture index"));
        for (const FloatImage &p : s.floatImages) {
            if (p.image >= images)
                return rd.fail(QStringLiteral("bad picture index"));
        }
        for (const CellRowEntry &row : s.cells.rows()) {
            for (const CellSlot &c : row.cells) {
                if (c.extras && c.extras->image.image >= images)
                    return rd.fail(QStringLiteral("bad picture index"));
            }
        }
    }
    for (const DefinedName &n : d.names) {
        // The name's sheet was checked only against MaxSheets while reading; here it is checked
        // against the sheets actually loaded.
        if (n.sheet >= d.sheets.size())
            return rd.fail(QStringLiteral("name on a missing sheet"));
        const Sheet &s = d.sheets[n.sheet];
        if (n.range.col2 >= s.cols || n.range.row2 >= s.rows)
            return rd.fail(QStringLiteral("name outside its sheet"));
    }
    return true;
}

} // namespace

bool loadWorkbook(const QByteArray &bytes, WorkbookData &out, QString *error)
{
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The input needs at least the magic bytes and the two version bytes; any other version is
    // refused before parsing.
    if (bytes.size() < WorkbookMagicSize + 2 || std::memcmp(bytes.constData(), WorkbookMagic, WorkbookMagicSize) != 0)
        return refuse(QStringLiteral("not a workbook"));
    const quint16 version = qFromBigEndian<quint16>(bytes.constData() + WorkbookMagicSize);
    if (version != WorkbookVersion)
        return refuse(QStringLiteral("workbook version %1 is not supported").arg(version));

    // The body refers to the input's bytes without copying them, so it is valid only while `bytes`
    // is.
    const QByteArray body = QByteArray::fromRawData(bytes.constData() + WorkbookMagicSize + 2,
                                                    bytes.size() - WorkbookMagicSize - 2);
    Reader rd(body);
    WorkbookData d;
    // The sheets are cleared so that the "sheets" key can insist on an empty list, and only sheets
    // from the file count.
    d.sheets.clear();
    bool haveStyles = false;
    // One cell budget serves every sheet in the file.
    qint64 budget = MaxStoredCells;
    bool good = rd.map();
    while (good && rd.r.hasNext()) {
        std::string_view key;
        if (!rd.key(key)) {
            good = false;
            break;
        }
        qint64 n = 0;
        if (key == "fonts") {
            good = rd.array(n, MaxPaletteSize);
            for (qint64 i = 0; good && i < n; ++i) {
                QString f;
                good = rd.text(f, MaxFontNameLength);
                d.fonts.append(f);
            }
            good = good && rd.leave();
        } else if (key == "colors") {
            QVector<int> v;
            // Colors are 24-bit values, stored back with an opaque alpha added.
            good = readIntList(rd, v, 0, 0xFFFFFF) && v.size() <= MaxPaletteSize;
            for (int c : std::as_const(v))
                d.colors.append(QRgb(c) | 0xFF000000u);
        } else if (key == "images") {
            good = rd.array(n, MaxPaletteSize);
            for (qint64 i = 0; good && i < n; ++i) {
                QByteArray b;
                good = rd.bytes(b, MaxPictureBytes);
                d.images.append(b);
            }
            good = good && rd.leave();
        } else if (key == "styles") {
            // Palettes are written before the styles; a style must point into them.
            d.styles.clear();
            good = !haveStyles && rd.array(n);
            for (qint64 i = 0; good && i < n; ++i) {
                CellFormat f;
                good = readStyle(rd, f) && checkStyle(rd, f, d);
                d.styles.append(f);
            }
            // Entry 0 is the plain format: blank cells rely on it.
            good = good && rd.leave() && !d.styles.isEmpty() && d.styles.first() == CellFormat();
            haveStyles = true;
        } else if (key == "sheetLabel") {
            good = rd.boolean(d.showSheetLabel);
        } else if (key == "sheets") {
            // Sheets need the styles first, may appear only once, and must number between 1 and
            // MaxSheets.
            good = haveStyles && d.sheets.isEmpty() && rd.array(n, MaxSheets) && n >= 1;
            for (qint64 i = 0; good && i < n; ++i) {
                Sheet s;
                s.cols = 0;
                s.rows = 0;
                good = readSheet(rd, s, int(d.styles.size()), budget) && s.cols >= 2 && s.rows >= 2;
                d.sheets.append(std::move(s));
            }
            good = good && rd.leave();
        } else if (key == "names") {
            good = rd.array(n);
            for (qint64 i = 0; good && i < n; ++i) {
                qint64 m = 0;
                DefinedName nm;
                // A name is exactly six items: a non-empty name, a sheet index, then col1, row1,
                // col2 and row2 within the global limits.
                good = rd.array(m) && m == 6 && rd.text(nm.name, MaxNameLength) && !nm.name.isEmpty()
                    && rd.intIn(nm.sheet, 0, MaxSheets) && rd.intIn(nm.range.col1, 1, MaxCols)
                    && rd.intIn(nm.range.row1, 1, MaxRows) && rd.intIn(nm.range.col2, 1, MaxCols)
                    && rd.intIn(nm.range.row2, 1, MaxRows) && rd.leave() && nm.range.isValid();
                // The kind is not stored in the file; it is derived from the range, so a single
                // cell gives NameCell.
                nm.kind = nm.range.isSingleCell() ? NameCell : NameRange;
                d.names.append(nm);
            }
            good = good && rd.leave();
        } else {
            good = rd.skip();
        }
    }
    // The top map must close cleanly and end exactly at the body's end, so any trailing bytes are
    // refused.
    good = good && rd.leave() && rd.ok();
    if (good && rd.r.currentOffset() != body.size())
        good = rd.fail(QStringLiteral("data after the workbook"));
    if (good && d.sheets.isEmpty())
        good = rd.fail(QStringLiteral("workbook without sheets"));
    if (good)
        good = checkReferences(rd, d);
    if (!good) {
        QString why = rd.error;
        // When the Reader recorded no message, the stream's own error describes the failure.
        if (why.isEmpty())
            why = rd.r.lastError().toString();
        return refuse(QStringLiteral("damaged workbook: %1").arg(why));
    }
    out = std::move(d);
    return true;
}

} // namespace cellctrl
