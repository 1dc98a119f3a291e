#include "WorkbookIO.h"

#include <QFloat16>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace cellctrl {

namespace {

// Copies n bytes. A form's texts are a few characters each: the library call costs more than
// such a copy, so short ones are copied inline in fixed-size pieces (the last piece overlapping
// the one before), never touching a byte outside either range.
Q_ALWAYS_INLINE void copyShort(void *to, const void *from, size_t n)
{
    auto *d = static_cast<uchar *>(to);
    const auto *s = static_cast<const uchar *>(from);
    if (n > 64) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16)
            std::memcpy(d + i, s + i, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(d, s, 2);
        std::memcpy(d + n - 2, s + n - 2, 2);
    } else if (n == 1) {
        *d = *s;
    }
}

// Cells are written as packed lists per sheet (see PackedCells below). Formats are shared
// through a style table, since a form repeats a handful of them over thousands of cells.
constexpr int StyleFields = 14 + 2 * BorderSideCount;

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

// CBOR written straight into one growing buffer: the stream writer's device layer cost more
// than the encoding itself. Only definite lengths and shortest heads are written.
class Out
{
public:
    explicit Out(qsizetype reserve) : buf_(std::max<qsizetype>(reserve, 64), Qt::Uninitialized) {}

    void ensure(qsizetype n)
    {
        if (used_ + n > buf_.size())
            buf_.resize(std::max<qsizetype>(used_ + n, buf_.size() * 2));
    }
    void raw(const void *p, qsizetype n)
    {
        ensure(n);
        std::memcpy(at(), p, size_t(n));
        used_ += n;
    }
    void head(int major, quint64 v)
    {
        ensure(9);
        uchar *o = at();
        const uchar m = uchar(major << 5);
        if (v < 24) {
            o[0] = uchar(m | v);
            used_ += 1;
        } else if (v <= 0xFF) {
            o[0] = m | 24;
            o[1] = uchar(v);
            used_ += 2;
        } else if (v <= 0xFFFF) {
            o[0] = m | 25;
            qToBigEndian(quint16(v), o + 1);
            used_ += 3;
        } else if (v <= 0xFFFFFFFFu) {
            o[0] = m | 26;
            qToBigEndian(quint32(v), o + 1);
            used_ += 5;
        } else {
            o[0] = m | 27;
            qToBigEndian(quint64(v), o + 1);
            used_ += 9;
        }
    }
    void integer(qint64 v) { v >= 0 ? head(0, quint64(v)) : head(1, quint64(-1 - v)); }
    void startArray(qsizetype n) { head(4, quint64(n)); }
    void startMap(qsizetype n) { head(5, quint64(n)); }
    void key(std::string_view k)
    {
        head(3, k.size());
        raw(k.data(), qsizetype(k.size()));
    }
    void text(QStringView s)
    {
        // Encoded behind room for the longest head, then moved down once its length is known.
        QStringEncoder encoder(QStringEncoder::Utf8);
        const qsizetype room = encoder.requiredSpace(s.size());
        ensure(9 + room);
        char *start = buf_.data() + used_ + 9;
        const qsizetype n = encoder.appendToBuffer(start, s) - start;
        head(3, quint64(n));
        std::memmove(at(), start, size_t(n));
        used_ += n;
    }
    void bytes(const char *p, qsizetype n)
    {
        head(2, quint64(n));
        raw(p, n);
    }
    void boolean(bool b)
    {
        ensure(1);
        *at() = b ? 0xF5 : 0xF4;
        ++used_;
    }
    void real(double d)
    {
        ensure(9);
        uchar *o = at();
        o[0] = 0xFB;
        qToBigEndian(std::bit_cast<quint64>(d), o + 1);
        used_ += 9;
    }
    void ints(std::initializer_list<int> list)
    {
        startArray(qsizetype(list.size()));
        for (int v : list)
            integer(v);
    }
    QByteArray take()
    {
        buf_.truncate(used_);
        return std::move(buf_);
    }

private:
    uchar *at() { return reinterpret_cast<uchar *>(buf_.data()) + used_; }
    QByteArray buf_;
    qsizetype used_ = 0;
};

void writeIntSet(Out &o, std::string_view key, const QSet<int> &set)
{
    QList<int> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    o.key(key);
    o.startArray(list.size());
    for (int v : list)
        o.integer(v);
}

void writeIntMap(Out &o, std::string_view key, const QMap<int, int> &map)
{
    o.key(key);
    o.startArray(map.size() * 2);
    for (auto it = map.begin(); it != map.end(); ++it) {
        o.integer(it.key());
        o.integer(it.value());
    }
}

void writeGroups(Out &o, std::string_view key, const QVector<OutlineGroup> &groups)
{
    o.key(key);
    o.startArray(groups.size());
    for (const OutlineGroup &g : groups)
        o.ints({g.first, g.last, g.level, g.collapsed ? 1 : 0});
}

void writeExtras(Out &o, const CellExtras &c, std::optional<double> number)
{
    int n = 0;
    n += !c.formula.isEmpty();
    n += bool(number);
    n += !c.note.isEmpty();
    n += !c.tip.isEmpty();
    n += !c.hyperlink.isEmpty();
    n += c.mark != CellMark();
    n += c.image != CellImage();
    n += c.kind != KindNormal;
    n += !c.dropItems.isEmpty();
    n += c.dropStyle != DropListOnly;
    n += !c.buttonText.isEmpty();
    o.startMap(n);
    if (!c.formula.isEmpty()) { o.key("f"); o.text(c.formula); }
    if (number) { o.key("n"); o.real(*number); }
    if (!c.note.isEmpty()) { o.key("note"); o.text(c.note); }
    if (!c.tip.isEmpty()) { o.key("tip"); o.text(c.tip); }
    if (!c.hyperlink.isEmpty()) { o.key("link"); o.text(c.hyperlink); }
    if (c.mark != CellMark()) {
        o.key("mark");
        o.startArray(4);
        o.text(c.mark.text);
        o.integer(c.mark.style);
        o.text(c.mark.extra);
        o.integer(c.mark.kind);
    }
    if (c.image != CellImage()) {
        o.key("img");
        o.ints({c.image.image, c.image.style, c.image.halign, c.image.valign});
    }
    if (c.kind != KindNormal) { o.key("kind"); o.integer(c.kind); }
    if (!c.dropItems.isEmpty()) {
        o.key("items");
        o.startArray(c.dropItems.size());
        for (const QString &s : c.dropItems)
            o.text(s);
    }
    if (c.dropStyle != DropListOnly) { o.key("dstyle"); o.integer(c.dropStyle); }
    if (!c.buttonText.isEmpty()) { o.key("btn"); o.text(c.buttonText); }
}

void writePrint(Out &o, const PrintSettings &p)
{
    o.startMap(6);
    o.key("page");
    o.ints({p.orientation, p.paper, p.marginLeft, p.marginTop, p.marginRight, p.marginBottom,
            p.scalePercent, p.fitWidth, p.fitHeight, p.hcenter, p.vcenter, p.copies});
    o.key("options");
    o.ints({p.options[0], p.options[1], p.options[2], p.options[3]});
    o.key("header"); o.text(p.header);
    o.key("footer"); o.text(p.footer);
    o.key("printer"); o.text(p.printer);
    o.key("v"); o.integer(1);
}

// A chart: [picture name, block, type, series in columns, labels, title,
// [block gone, [category...], [[series name, [value...]]...]]].
void writeChart(Out &o, const QString &picture, const SheetChart &c)
{
    o.startArray(7);
    o.text(picture);
    o.text(c.block);
    o.integer(c.type);
    o.boolean(c.seriesInColumns);
    o.boolean(c.labels);
    o.text(c.title);
    o.startArray(3);
    o.boolean(c.drawn.blockGone);
    o.startArray(c.drawn.categories.size());
    for (const QString &category : c.drawn.categories)
        o.text(category);
    o.startArray(c.drawn.series.size());
    for (const ChartData::Series &series : c.drawn.series) {
        o.startArray(2);
        o.text(series.name);
        o.startArray(series.values.size());
        for (double v : series.values)
            o.real(v);
    }
}

// Unsigned numbers as LEB128 varints (7 bits a byte, low first) and raw bytes into a growing
// buffer. The bulk of a form (cell layout, texts, numbers, merges) is packed this way: per-item
// CBOR cost more than zlib, and small numbers stay one byte, which zlib likes.
class Packer
{
public:
    // Room for n more bytes at the returned position; hand the end of what was written to
    // commit(). Callers keep the position in a local while they write: a member updated per
    // byte was the main cost of packing.
    uchar *room(qsizetype n)
    {
        if (used_ + n > buf_.size()) {
            buf_.resize(std::max<qsizetype>(used_ + n, buf_.size() * 2 + 256));
            base_ = reinterpret_cast<uchar *>(buf_.data());
        }
        return base_ + used_;
    }
    void commit(const uchar *end) { used_ = end - base_; }

    static uchar *varint(uchar *o, quint32 v)
    {
        while (v >= 0x80) {
            *o++ = uchar(v | 0x80);
            v >>= 7;
        }
        *o++ = uchar(v);
        return o;
    }
    // UTF-16 code units, little-endian: a copy where the machine is little-endian, and every
    // string, lone surrogates included, comes back exactly.
    static uchar *utf16(uchar *o, QStringView text)
    {
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            copyShort(o, text.utf16(), size_t(text.size()) * 2);
        } else {
            for (qsizetype i = 0; i < text.size(); ++i)
                qToLittleEndian(quint16(text[i].unicode()), o + 2 * i);
        }
        return o + text.size() * 2;
    }
    static uchar *real(uchar *o, double d)
    {
        qToLittleEndian(std::bit_cast<quint64>(d), o);
        return o + 8;
    }

    void put(quint32 v) { commit(varint(room(5), v)); }
    qsizetype size() const { return used_; }
    const char *data() const { return buf_.constData(); }

private:
    QByteArray buf_;
    uchar *base_ = nullptr;
    qsizetype used_ = 0;
};

// The cells of one sheet, packed in one walk. Cells are addressed by their position in the
// sheet's cell order (row by row, columns ascending); each list stores the gap to the
// previous entry, so a dense form stays one byte per number.
//
// "layout": per row that has cells: row gap (from row 0), cell count, then per cell the column
//   gap (columns skipped since the previous cell, from column 1) and the style.
// "texts": per cell with text: position gap, length in UTF-16 units, the units (little-endian).
// "numbers": per cell with a number and no extras: position gap, the double (little-endian).
// "extras": CBOR position, map per cell with extras (its number, if any, as "n").
struct PackedCells {
    Packer layout, texts, numbers;
    QVector<std::pair<qint64, const CellSlot *>> extras;
};

void packCells(const CellStore &cells, int *styleMap, QVector<int> &usedStyles, PackedCells &out)
{
    qint64 index = 0, nextText = 0, nextNumber = 0;
    int lastRow = 0;
    // Sized for a form up front (unused room is never touched): growing by copies showed.
    const qsizetype count = cells.count();
    out.layout.room(cells.rows().size() * 10 + count * 3);
    out.texts.room(count * 8);
    out.numbers.room(count);
    // Texts set one by one lie scattered over the heap, and between two saves other work has
    // moved them out of the processor's caches: met one at a time in the walk below, each was a
    // wait for memory. Asked for all at once, their fetches overlap.
#if defined(__GNUC__)
    for (const QString &text : cells.textTable())
        __builtin_prefetch(text.constData());
#endif
    for (const CellStore::Row entry : cells.rows()) {
        const CellSlot *const row = entry.cells.data();
        const qsizetype n = qsizetype(entry.cells.size());
        uchar *o = out.layout.room(10 + n * 10);
        o = Packer::varint(o, quint32(entry.row - lastRow));
        o = Packer::varint(o, quint32(n));
        lastRow = entry.row;
        int nextCol = 1;
        const qint64 rowIndex = index;   // position of the row's first cell
        for (const CellSlot *c = row, *const rowEnd = row + n; c != rowEnd; ++c) {
            // Fields in locals: the bytes written below could alias anything, locals are not
            // read again after each write.
            const int col = c->col, style = c->style;
            const quint32 textIndex = c->text, extras = c->extras;
            int mapped = styleMap[style];
            if (mapped < 0) {
                mapped = int(usedStyles.size());
                styleMap[style] = mapped;
                usedStyles.append(style);
            }
            const quint32 colGap = quint32(col - nextCol);
            if ((colGap | quint32(mapped)) < 0x80) {
                o[0] = uchar(colGap);
                o[1] = uchar(mapped);
                o += 2;
            } else {
                o = Packer::varint(o, colGap);
                o = Packer::varint(o, quint32(mapped));
            }
            nextCol = col + 1;
            if (Q_LIKELY(!(textIndex | extras)))
                continue;   // most cells of a form: a format and nothing else
            const qint64 at = rowIndex + (c - row);
            if (textIndex) {
                const QString &text = cells.text(*c);
                uchar *t = out.texts.room(10 + text.size() * 2);
                t = Packer::varint(t, quint32(at - nextText));
                t = Packer::varint(t, quint32(text.size()));
                out.texts.commit(Packer::utf16(t, text));
                nextText = at + 1;
            }
            if (extras & ~CellSlot::HasNumber) {
                out.extras.append({at, c});
            } else if (extras & CellSlot::HasNumber) {
                uchar *v = out.numbers.room(13);
                v = Packer::varint(v, quint32(at - nextNumber));
                out.numbers.commit(Packer::real(v, c->value));
                nextNumber = at + 1;
            }
        }
        index = rowIndex + n;
        out.layout.commit(o);
    }
}

} // namespace

QByteArray saveWorkbook(const WorkbookData &d)
{
    // Cells first, into their own buffers: that walk also finds the formats in use, and only
    // those are written (editing leaves every intermediate format in the table).
    std::vector<int> styleMap(size_t(d.styles.size()), -1);
    QVector<int> usedStyles{0};
    styleMap[0] = 0;
    std::vector<PackedCells> packed(size_t(d.sheets.size()));
    qsizetype estimate = 4096;
    for (qsizetype i = 0; i < d.sheets.size(); ++i) {
        PackedCells &p = packed[size_t(i)];
        packCells(d.sheets[i].cells, styleMap.data(), usedStyles, p);
        estimate += p.layout.size() + p.texts.size() + p.numbers.size() + p.extras.size() * 32
            + d.sheets[i].merges.size() * 8 + 1024;
    }
    for (const QByteArray &b : d.images)
        estimate += b.size() + 9;
    estimate += usedStyles.size() * StyleFields * 2;

    Out o(WorkbookMagicSize + 2 + estimate);
    o.raw(WorkbookMagic, WorkbookMagicSize);
    const quint16 version = qToBigEndian(quint16(WorkbookVersion));
    o.raw(&version, 2);

    o.startMap(7);
    o.key("fonts");
    o.startArray(d.fonts.size());
    for (const QString &f : d.fonts)
        o.text(f);

    o.key("colors");
    o.startArray(d.colors.size());
    for (QRgb c : d.colors)
        o.integer(c & 0xFFFFFFu);

    o.key("images");
    o.startArray(d.images.size());
    for (const QByteArray &b : d.images)
        o.bytes(b.constData(), b.size());

    // Styles packed as zigzag numbers (small negatives stay one byte), StyleFields per style.
    o.key("styles");
    {
        Packer styles;
        uchar *p = styles.room(usedStyles.size() * StyleFields * 5);
        for (int used : std::as_const(usedStyles)) {
            int v[StyleFields];
            formatToInts(d.styles[used], v);
            for (int x : v)
                p = Packer::varint(p, (quint32(x) << 1) ^ quint32(x >> 31));
        }
        styles.commit(p);
        o.bytes(styles.data(), styles.size());
    }

    o.key("sheetLabel");
    o.boolean(d.showSheetLabel);

    o.key("sheets");
    o.startArray(d.sheets.size());
    for (qsizetype i = 0; i < d.sheets.size(); ++i) {
        const Sheet &s = d.sheets[i];
        const PackedCells &p = packed[size_t(i)];
        const bool barsHidden = !s.showTabs || !s.showHScroll || !s.showVScroll;
        const auto charted = std::count_if(s.floatImages.begin(), s.floatImages.end(),
                                           [](const FloatImage &p) { return p.chart.has_value(); });
        o.startMap(27 + (s.formulaRules.isEmpty() ? 0 : 1) + (s.zoom < 0.1 ? 1 : 0) + (barsHidden ? 1 : 0)
                   + (charted > 0 ? 1 : 0));
        o.key("label"); o.text(s.label);
        o.key("cols"); o.integer(s.cols);
        o.key("rows"); o.integer(s.rows);
        o.key("layout"); o.bytes(p.layout.data(), p.layout.size());
        o.key("texts"); o.bytes(p.texts.data(), p.texts.size());
        o.key("numbers"); o.bytes(p.numbers.data(), p.numbers.size());
        o.key("extras");
        o.startArray(p.extras.size() * 2);
        for (const auto &[index, slot] : p.extras) {
            o.integer(index);
            writeExtras(o, s.cells.extras(*slot), slot->number());
        }
        writeIntMap(o, "colWidths", s.colWidths);
        writeIntMap(o, "rowHeights", s.rowHeights);
        writeIntSet(o, "hiddenCols", s.hiddenCols);
        writeIntSet(o, "hiddenRows", s.hiddenRows);
        o.key("frozenCols"); o.integer(s.frozenCols);
        o.key("frozenRows"); o.integer(s.frozenRows);
        writeGroups(o, "rowGroups", s.rowGroups);
        writeGroups(o, "colGroups", s.colGroups);
        writeIntSet(o, "rowBreaks", s.rowBreaks);
        writeIntSet(o, "colBreaks", s.colBreaks);
        o.key("protect"); o.boolean(s.protect);
        o.key("password"); o.bytes(s.passwordHash.constData(), s.passwordHash.size());
        // Readers before the small zooms take 0.1 .. 10 under "zoom" and skip "zoomSmall".
        o.key("zoom"); o.real(std::max(s.zoom, 0.1));
        if (s.zoom < 0.1) { o.key("zoomSmall"); o.real(s.zoom); }
        o.key("grid"); o.boolean(s.showGrid);
        o.key("topLabel"); o.boolean(s.showTopLabel);
        o.key("sideLabel"); o.boolean(s.showSideLabel);
        if (barsHidden) {
            o.key("bars");
            o.ints({s.showTabs ? 1 : 0, s.showHScroll ? 1 : 0, s.showVScroll ? 1 : 0});
        }
        // Merges packed as col1, row1, col2, row2: a form has hundreds of them.
        Packer merges;
        uchar *m = merges.room(s.merges.size() * 20);
        for (const CellRange &r : s.merges) {
            m = Packer::varint(m, quint32(r.col1));
            m = Packer::varint(m, quint32(r.row1));
            m = Packer::varint(m, quint32(r.col2));
            m = Packer::varint(m, quint32(r.row2));
        }
        merges.commit(m);
        o.key("merges"); o.bytes(merges.data(), merges.size());
        o.key("pictures");
        o.startArray(s.floatImages.size());
        for (const FloatImage &pic : s.floatImages) {
            o.startArray(8);
            o.text(pic.name);
            for (int v : {pic.image, pic.col, pic.row, pic.dx, pic.dy, pic.width, pic.height})
                o.integer(v);
        }
        // Charts of the chart wizard, each naming its picture: an optional key, so earlier
        // readers skip it and keep the pictures as they were drawn.
        if (charted > 0) {
            o.key("charts");
            o.startArray(charted);
            for (const FloatImage &pic : s.floatImages) {
                if (pic.chart)
                    writeChart(o, pic.name, *pic.chart);
            }
        }
        o.key("backImage"); o.integer(s.backImage);
        o.key("print"); writePrint(o, s.print);
        // Display and colour formulas: an optional key, so earlier readers skip it.
        if (!s.formulaRules.isEmpty()) {
            o.key("rules");
            o.startArray(s.formulaRules.size());
            for (const FormulaRule &r : s.formulaRules) {
                o.startArray(6);
                for (int v : {r.kind, r.col1, r.row1, r.col2, r.row2})
                    o.integer(v);
                o.text(r.formula);
            }
        }
    }

    o.key("names");
    o.startArray(d.names.size());
    for (const DefinedName &n : d.names) {
        o.startArray(6);
        o.text(n.name);
        for (int v : {n.sheet, n.range.col1, n.range.row1, n.range.col2, n.range.row2})
            o.integer(v);
    }
    return o.take();
}

// ---------------------------------------------------------------- reading

namespace {

// A pull reader of the CBOR body. Our own rather than QCborStreamReader: a workbook is
// thousands of small items (keys, numbers, flags), and the general reader spent several hundred
// instructions on each, more than reading the packed cells. It takes what CBOR allows in the
// places a workbook has them: definite and indefinite containers and strings, numbers in every
// width, half, single and double floats. Text must be valid UTF-8. Anything else is refused.
class Reader
{
public:
    explicit Reader(const QByteArray &body)
        : limit(body.size()),
          base_(reinterpret_cast<const uchar *>(body.constData())),
          p_(base_),
          end_(base_ + body.size())
    {
    }

    qint64 limit;
    QString error;
    int cellImage = -1;   // highest picture index a cell names, checked against the list at the end

    bool fail(const QString &what)
    {
        if (error.isEmpty())
            error = what;
        return false;
    }

    // Whether the container entered last has another item.
    bool hasNext() const
    {
        if (frames_.empty())
            return p_ != end_;
        const Frame &f = frames_.back();
        if (f.indefinite)
            return p_ != end_ && *p_ != Break;
        return f.left > 0;
    }
    bool isArray() const { return p_ != end_ && (*p_ >> 5) == 4; }
    qint64 offset() const { return p_ - base_; }

    bool integer(qint64 &v)
    {
        Head h;
        if (!peek(h) || (h.major != 0 && h.major != 1) || h.indefinite)
            return fail(QStringLiteral("number expected"));
        if (h.value > quint64(INT_MAX))
            return fail(QStringLiteral("number out of range"));
        v = h.major == 0 ? qint64(h.value) : -qint64(h.value) - 1;
        return take(h);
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

    bool real(double &v)
    {
        Head h;
        if (!peek(h))
            return fail(QStringLiteral("number expected"));
        if (h.major == 0 || h.major == 1) {
            qint64 x = 0;
            if (!integer(x))
                return false;
            v = double(x);
            return true;
        }
        if (h.major != 7 || h.info < 25 || h.info > 27)
            return fail(QStringLiteral("number expected"));
        if (h.info == 25) {
            v = double(float(qFromBigEndian<qfloat16>(h.after - 2)));   // the two bytes of the head
        } else if (h.info == 26) {
            v = double(std::bit_cast<float>(quint32(h.value)));
        } else {
            v = std::bit_cast<double>(h.value);
        }
        return take(h);
    }

    bool boolean(bool &v)
    {
        Head h;
        if (!peek(h) || h.major != 7 || (h.info != 20 && h.info != 21))
            return fail(QStringLiteral("true or false expected"));
        v = h.info == 21;
        return take(h);
    }

    bool text(QString &s, qsizetype max = MaxTextLength)
    {
        Head h;
        if (peek(h) && h.major == 3 && !h.indefinite && h.value <= quint64(end_ - h.after) && h.value <= quint64(max) * 3) {
            // One piece, as written: decoded from the body with no copy in between.
            if (!utf8ToText(QByteArrayView(h.after, qsizetype(h.value)), s))
                return fail(QStringLiteral("bad text"));
            if (s.size() > max)
                return fail(QStringLiteral("text too long"));
            p_ = h.after + h.value;
            return counted();
        }
        QByteArray utf8;
        if (!string(3, utf8, max * 4 + 4))
            return fail(QStringLiteral("text expected"));
        if (!utf8ToText(utf8, s))
            return fail(QStringLiteral("bad text"));
        if (s.size() > max)
            return fail(QStringLiteral("text too long"));
        return counted();
    }

    // A map key: a view of the body (ours are short ASCII). Other keys cannot be ours and read
    // as "?" once checked like any text.
    bool key(std::string_view &k)
    {
        Head h;
        if (peek(h) && h.major == 3 && !h.indefinite && h.value < 64 && h.value <= quint64(end_ - h.after)) {
            const auto *b = h.after;
            const size_t n = size_t(h.value);
            bool ascii = true;
            for (size_t i = 0; i < n; ++i)
                ascii &= b[i] < 0x80;
            if (ascii) {
                k = std::string_view(reinterpret_cast<const char *>(b), n);
                p_ = b + n;
                return counted();
            }
        }
        QString ignored;
        k = "?";
        return text(ignored, MaxTextLength);
    }

    bool bytes(QByteArray &b, qsizetype max)
    {
        if (!string(2, b, max))
            return fail(QStringLiteral("bytes expected"));
        return counted();
    }

    // A byte string of packed numbers. When it is one piece, as written, the result points into
    // the body, which outlives the reading: no copy.
    bool packed(QByteArray &out)
    {
        Head h;
        if (peek(h) && h.major == 2 && !h.indefinite && h.value <= quint64(end_ - h.after)) {
            out = QByteArray::fromRawData(reinterpret_cast<const char *>(h.after), qsizetype(h.value));
            p_ = h.after + h.value;
            return counted();
        }
        return bytes(out, limit);
    }

    // Enters an array of known length; every element takes at least one byte, so a length
    // beyond the data is refused before anything is allocated for it.
    bool array(qint64 &n, qint64 max = INT_MAX)
    {
        Head h;
        if (!peek(h) || h.major != 4 || h.indefinite)
            return fail(QStringLiteral("array expected"));
        if (h.value > quint64(limit) || h.value > quint64(max))
            return fail(QStringLiteral("array too long"));
        n = qint64(h.value);
        return enter(h, h.value);
    }

    bool map()
    {
        Head h;
        if (!peek(h) || h.major != 5)
            return fail(QStringLiteral("map expected"));
        if (!h.indefinite && h.value > quint64(limit))
            return fail(QStringLiteral("map too long"));
        return enter(h, h.value * 2);
    }

    bool leave()
    {
        if (frames_.empty() || hasNext())
            return fail(QStringLiteral("unexpected data in container"));
        if (frames_.back().indefinite) {
            if (p_ == end_)
                return fail(QStringLiteral("data cut short"));
            ++p_;   // the break
        }
        frames_.pop_back();
        return true;
    }

    // Steps over one item whatever it holds, nested up to 64 deep.
    bool skip() { return skipItem(64) && counted(); }

    bool ok() const { return error.isEmpty(); }

private:
    static constexpr uchar Break = 0xFF;
    struct Head {
        int major = 0;
        int info = 0;
        bool indefinite = false;
        quint64 value = 0;             // the number, length or float bits
        const uchar *after = nullptr;  // first byte after the head
    };
    struct Frame {
        quint64 left;   // items still to come when the length is known
        bool indefinite;
    };

    // The head of the next item of the current container, without moving; false when there is
    // none, at the end of the data or on a malformed head.
    bool peek(Head &h) const { return hasNext() && headAt(p_, h); }
    bool headAt(const uchar *p, Head &h) const
    {
        if (p == end_)
            return false;
        const uchar ib = *p++;
        h.major = ib >> 5;
        h.info = ib & 0x1F;
        h.indefinite = false;
        if (h.info < 24) {
            h.value = quint64(h.info);
        } else if (h.info <= 27) {
            const int n = 1 << (h.info - 24);
            if (end_ - p < n)
                return false;
            quint64 v = 0;
            for (int i = 0; i < n; ++i)
                v = (v << 8) | p[i];
            p += n;
            h.value = v;
        } else if (h.info == 31 && h.major >= 2 && h.major <= 5) {
            h.indefinite = true;
            h.value = 0;
        } else {
            return false;   // reserved, or a break where an item belongs
        }
        h.after = p;
        return true;
    }
    // The item just read counts in its container.
    bool counted()
    {
        if (!frames_.empty() && !frames_.back().indefinite)
            --frames_.back().left;
        return true;
    }
    // Moves past a head read with peek.
    bool take(const Head &h)
    {
        p_ = h.after;
        return counted();
    }
    bool enter(const Head &h, quint64 items)
    {
        if (frames_.size() >= 64)
            return fail(QStringLiteral("nested too deep"));
        take(h);
        frames_.push_back({items, h.indefinite});
        return true;
    }
    // A whole string of the given major type (2 bytes, 3 text), pieces joined; not counted.
    bool string(int major, QByteArray &out, qsizetype max)
    {
        Head h;
        if (!peek(h) || h.major != major)
            return false;
        out.clear();
        if (!h.indefinite) {
            if (h.value > quint64(end_ - h.after) || h.value > quint64(max))
                return false;
            out = QByteArray(reinterpret_cast<const char *>(h.after), qsizetype(h.value));
            p_ = h.after + h.value;
            return true;
        }
        const uchar *p = h.after;
        while (p != end_ && *p != Break) {
            Head piece;
            if (!headAt(p, piece) || piece.major != major || piece.indefinite
                || piece.value > quint64(end_ - piece.after) || quint64(out.size()) + piece.value > quint64(max))
                return false;
            out.append(reinterpret_cast<const char *>(piece.after), qsizetype(piece.value));
            p = piece.after + piece.value;
        }
        if (p == end_)
            return false;
        p_ = p + 1;
        return true;
    }
    static bool utf8ToText(QByteArrayView utf8, QString &s)
    {
        bool ascii = true;
        for (char c : utf8)
            ascii &= uchar(c) < 0x80;
        if (ascii) {
            s = QString::fromLatin1(utf8);
            return true;
        }
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        s = decoder.decode(utf8);
        return !decoder.hasError();
    }
    // One item and all it holds; not counted.
    bool skipItem(int depth)
    {
        if (depth <= 0)
            return fail(QStringLiteral("nested too deep"));
        Head h;
        if (!peek(h))
            return fail(QStringLiteral("item expected"));
        switch (h.major) {
        case 0:
        case 1:
        case 7:
            if (h.major == 7 && h.info == 24 && h.value < 32)
                return fail(QStringLiteral("bad simple value"));
            p_ = h.after;
            return true;
        case 2:
        case 3: {
            QByteArray data;
            QString text;
            if (!string(h.major, data, limit) || (h.major == 3 && !utf8ToText(data, text)))
                return fail(QStringLiteral("bad string"));
            return true;
        }
        case 6:
            p_ = h.after;   // a tag: the item it marks follows
            return skipItem(depth - 1);
        default: {   // arrays and maps
            if (!h.indefinite && h.value > quint64(limit))
                return fail(QStringLiteral("container too long"));
            if (frames_.size() >= 64)
                return fail(QStringLiteral("nested too deep"));
            p_ = h.after;
            frames_.push_back({h.major == 5 ? h.value * 2 : h.value, h.indefinite});
            while (hasNext()) {
                if (!skipItem(depth - 1))
                    return false;
                counted();
            }
            return leave();
        }
        }
    }

    const uchar *base_;
    const uchar *p_;
    const uchar *end_;
    std::vector<Frame> frames_;
};

bool readIntList(Reader &rd, QVector<int> &out, int lo, int hi, int multiple = 1)
{
    qint64 n = 0;
    if (!rd.array(n))
        return false;
    if (n % multiple != 0)
        return rd.fail(QStringLiteral("list length"));
    out.resize(n);
    for (qint64 i = 0; i < n; ++i) {
        if (!rd.intIn(out[i], lo, hi))
            return false;
    }
    return rd.leave();
}

void intsToFormat(const int *v, CellFormat &f)
{
    int i = 0;
    f.font = v[i++]; f.fontSize = v[i++]; f.fontStyle = v[i++]; f.textColor = v[i++];
    f.backColor = v[i++]; f.align = v[i++]; f.textStyle = v[i++]; f.numType = v[i++];
    f.decimals = v[i++]; f.separator = v[i++]; f.dateStyle = v[i++]; f.timeStyle = v[i++];
    f.inputMode = v[i++]; f.noPrint = v[i++] != 0;
    for (int s = 0; s < BorderSideCount; ++s)
        f.border[s] = v[i++];
    for (int s = 0; s < BorderSideCount; ++s)
        f.borderColor[s] = v[i++];
}

bool checkStyle(Reader &rd, const CellFormat &f, const WorkbookData &d)
{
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

bool readExtras(Reader &rd, CellExtras &c, std::optional<double> &number)
{
    if (!rd.map())
        return false;
    while (rd.hasNext()) {
        std::string_view key;
        if (!rd.key(key))
            return false;
        bool good = true;
        if (key == "f") {
            good = rd.text(c.formula);
        } else if (key == "n") {
            double v = 0;
            good = rd.real(v);
            number = v;
        } else if (key == "note") {
            good = rd.text(c.note);
        } else if (key == "tip") {
            good = rd.text(c.tip);
        } else if (key == "link") {
            good = rd.text(c.hyperlink);
        } else if (key == "mark") {
            qint64 n = 0;
            good = rd.array(n) && n == 4 && rd.text(c.mark.text) && rd.intIn(c.mark.style, INT_MIN, INT_MAX)
                && rd.text(c.mark.extra) && rd.intIn(c.mark.kind, INT_MIN, INT_MAX) && rd.leave();
        } else if (key == "img") {
            QVector<int> v;
            good = readIntList(rd, v, -1, INT_MAX) && v.size() == 4;
            if (good)
                c.image = {v[0], v[1], v[2], v[3]};
            rd.cellImage = std::max(rd.cellImage, c.image.image);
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
    out = QSet<int>(v.begin(), v.end());
    return true;
}

bool readIntMap(Reader &rd, QMap<int, int> &out, int hiKey, int lo, int hi)
{
    QVector<int> v;
    if (!readIntList(rd, v, 0, INT_MAX, 2))
        return false;
    for (int i = 0; i < v.size(); i += 2) {
        if (v[i] > hiKey || v[i + 1] < lo || v[i + 1] > hi)
            return rd.fail(QStringLiteral("bad size entry"));
        out.insert(v[i], v[i + 1]);
    }
    return true;
}

bool readChart(Reader &rd, QString &picture, SheetChart &c)
{
    qint64 n = 0, m = 0, categories = 0, series = 0;
    if (!(rd.array(n) && n == 7 && rd.text(picture, 1024) && rd.text(c.block, 1024)
          && rd.intIn(c.type, 0, LastChartType) && rd.boolean(c.seriesInColumns) && rd.boolean(c.labels)
          && rd.text(c.title) && rd.array(m) && m == 3 && rd.boolean(c.drawn.blockGone) && rd.array(categories)))
        return false;
    for (qint64 i = 0; i < categories; ++i) {
        QString category;
        if (!rd.text(category))
            return false;
        c.drawn.categories << category;
    }
    if (!rd.leave() || !rd.array(series))
        return false;
    for (qint64 i = 0; i < series; ++i) {
        ChartData::Series one;
        qint64 values = 0;
        if (!(rd.array(m) && m == 2 && rd.text(one.name) && rd.array(values) && values == categories))
            return false;
        for (qint64 k = 0; k < values; ++k) {
            double v = 0;
            if (!rd.real(v) || !std::isfinite(v))
                return rd.fail(QStringLiteral("bad chart value"));
            one.values << v;
        }
        if (!rd.leave() || !rd.leave())
            return false;
        c.drawn.series << one;
    }
    return rd.leave() && rd.leave() && rd.leave();
}

bool readPrint(Reader &rd, PrintSettings &p)
{
    if (!rd.map())
        return false;
    while (rd.hasNext()) {
        std::string_view key;
        if (!rd.key(key))
            return false;
        bool good = true;
        if (key == "page") {
            QVector<int> v;
            good = readIntList(rd, v, -100000, 100000) && v.size() == 12;
            if (good) {
                p.orientation = v[0]; p.paper = v[1]; p.marginLeft = v[2]; p.marginTop = v[3];
                p.marginRight = v[4]; p.marginBottom = v[5]; p.scalePercent = v[6]; p.fitWidth = v[7];
                p.fitHeight = v[8]; p.hcenter = v[9]; p.vcenter = v[10]; p.copies = v[11];
            }
        } else if (key == "options") {
            QVector<int> v;
            good = readIntList(rd, v, 0, 1) && v.size() == 4;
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
    // One byte inline (most numbers of a form), longer ones out of line. The slow path gets and
    // returns the position by value: nothing of the reader's state has its address taken, so
    // the position stays in a register through the loops that read.
    Q_ALWAYS_INLINE bool next(quint32 &value)
    {
        if (p_ != end_ && *p_ < 0x80) {
            value = *p_++;
            return true;
        }
        const Step s = longNumber(p_, end_);
        if (!s.at)
            return false;
        p_ = s.at;
        value = s.value;
        return true;
    }
    // Two numbers; both one byte, as a form's cells mostly are, take one test.
    Q_ALWAYS_INLINE bool next(quint32 &a, quint32 &b)
    {
        if (end_ - p_ >= 2 && !((p_[0] | p_[1]) & 0x80)) {
            a = p_[0];
            b = p_[1];
            p_ += 2;
            return true;
        }
        return next(a) && next(b);
    }
    Q_ALWAYS_INLINE bool next(int &value)
    {
        quint32 v = 0;
        if (!next(v) || v > quint32(INT_MAX))
            return false;
        value = int(v);
        return true;
    }
    // The next `count` numbers when each is one byte: their bytes, and the reader moves past
    // them; null (nothing read) when the data ends first or any of them is longer.
    const uchar *smallRun(qsizetype count)
    {
        if (count < 0 || count > end_ - p_)
            return nullptr;
        const uchar *const run = p_;
        quint64 high = 0;
        qsizetype i = 0;
        for (; i + 8 <= count; i += 8) {
            quint64 word;
            std::memcpy(&word, run + i, 8);
            high |= word;
        }
        for (; i < count; ++i)
            high |= run[i];
        if (high & 0x8080808080808080ULL)
            return nullptr;
        p_ += count;
        return run;
    }
    bool bytes(qsizetype n, const char *&out)
    {
        if (n < 0 || n > end_ - p_)
            return false;
        out = reinterpret_cast<const char *>(p_);
        p_ += n;
        return true;
    }

private:
    struct Step {
        const uchar *at;   // after the number; null when it is cut short or too wide
        quint32 value;
    };
    Q_NEVER_INLINE static Step longNumber(const uchar *p, const uchar *end)
    {
        quint32 v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (p == end)
                return {nullptr, 0};
            const uchar byte = *p++;
            if (shift == 28 && byte > 0x0F)
                return {nullptr, 0};
            v |= quint32(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return {p, v};
        }
        return {nullptr, 0};
    }

    const uchar *p_;
    const uchar *end_;
};

// The lists that address cells by position step through the sheet's cells in order.
class SlotCursor
{
public:
    explicit SlotCursor(CellStore &cells) : cells_(cells), count_(cells.count()) {}
    // The cell `gap` places after the one returned last (after the start at first); null past
    // the last cell.
    CellSlot *advance(quint32 gap)
    {
        const qint64 at = next_ + gap;
        if (at >= count_)
            return nullptr;
        next_ = at + 1;
        return &cells_.slotAt(at);
    }

private:
    CellStore &cells_;
    qint64 count_;
    qint64 next_ = 0;
};

bool readLayout(Reader &rd, Sheet &s, int styleCount, qint64 &budget)
{
    QByteArray layout;
    if (!rd.packed(layout))
        return false;
    Unpacker in(layout);
    // Every cell takes two bytes at least, every row two more: room once, bounded by the bytes,
    // and cut to what was read whatever the outcome.
    CellSlot *const room = s.cells.beginFill(layout.size() / 2, layout.size() / 4);
    qsizetype used = 0;   // cells of whole rows written
    const auto finish = qScopeGuard([&] { s.cells.finishFill(used); });
    const qint64 rows = s.rows, cols = s.cols;   // locals: the stores below could otherwise change them
    qint64 lastRow = 0;
    while (!in.atEnd()) {
        quint32 rowGap = 0, n = 0;
        if (!in.next(rowGap, n) || rowGap < 1 || lastRow + rowGap >= rows || n < 1 || n >= quint32(cols)
            || n > budget)
            return rd.fail(QStringLiteral("bad layout row"));
        const int row = int(lastRow + rowGap);
        lastRow = row;
        budget -= n;
        CellSlot *const slots = room + used;
        // Columns only grow along a row and the widest style is kept as we go: both are checked
        // once the row is read (a row that fails is not kept).
        qint64 nextCol = 1;
        quint32 widestStyle = 0;
        if (const uchar *pairs = in.smallRun(qsizetype(n) * 2)) {
            // the usual row: every gap and style one byte, known so before the cells are read
            for (quint32 k = 0; k < n; ++k) {
                nextCol += pairs[2 * k];
                const quint32 style = pairs[2 * k + 1];
                widestStyle = std::max(widestStyle, style);
                slots[k] = CellSlot{int(nextCol), int(style), 0, 0, 0.0};
                ++nextCol;
            }
        } else {
            for (quint32 k = 0; k < n; ++k) {
                quint32 colGap = 0, style = 0;
                if (!in.next(colGap, style))
                    return rd.fail(QStringLiteral("bad layout cell"));
                nextCol += qint64(colGap);
                widestStyle = std::max(widestStyle, style);
                slots[k] = CellSlot{int(nextCol), int(style), 0, 0, 0.0};
                ++nextCol;
            }
        }
        if (nextCol > cols || widestStyle >= quint32(styleCount))
            return rd.fail(QStringLiteral("bad layout cell"));
        s.cells.startRow(row, used);
        used += n;
    }
    return true;
}

bool readTexts(Reader &rd, Sheet &s)
{
    QByteArray texts;
    if (!rd.packed(texts))
        return false;
    // All texts of the sheet share one allocation: each cell's string points into it, ended by
    // a 0 as every string's data is, and the block goes with its last string. Changing a text
    // detaches it like any shared string. One allocation per text was the largest cost of a load.
    // Every entry takes at least two bytes of numbers besides its units, so half the list's
    // bytes hold all texts and their ends.
    QString block(texts.size() / 2, Qt::Uninitialized);
    char16_t *const base = reinterpret_cast<char16_t *>(block.data());
    qsizetype used = 0;
    Unpacker in(texts);
    SlotCursor cursor(s.cells);
    // The sheet's text table, sized by a first walk over the entries and filled in place.
    if (s.cells.anyTexts())
        return rd.fail(QStringLiteral("texts given twice"));
    qsizetype entries = 0;
    for (Unpacker count(texts); !count.atEnd(); ++entries) {
        quint32 gap = 0, len = 0;
        const char *units = nullptr;
        if (!count.next(gap, len) || !count.bytes(qsizetype(len) * 2, units) || entries >= s.cells.count())
            return rd.fail(QStringLiteral("bad text entry"));
    }
    QString *const table = s.cells.beginTexts(entries);
    qsizetype count = 0;
    // The texts made hold the block without taking a reference each: the references are taken
    // together once reading stops, whatever the outcome (before `block` lets go of its own).
    QTypedArrayData<char16_t> *const shared = block.data_ptr().d_ptr();
    const auto finish = qScopeGuard([&] {
        if (count)
            shared->ref_.fetchAndAddRelaxed(int(count));
        s.cells.finishTexts(count);
    });
    while (!in.atEnd()) {
        quint32 gap = 0, len = 0;
        const char *units = nullptr;
        if (!in.next(gap, len) || len < 1 || len > quint32(MaxTextLength)
            || !in.bytes(qsizetype(len) * 2, units))
            return rd.fail(QStringLiteral("bad text entry"));
        CellSlot *slot = cursor.advance(gap);
        if (!slot)
            return rd.fail(QStringLiteral("text of a missing cell"));
        char16_t *text = base + used;
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            copyShort(text, units, size_t(len) * 2);
        } else {
            for (quint32 i = 0; i < len; ++i)
                text[i] = qFromLittleEndian<quint16>(units + 2 * i);
        }
        text[len] = 0;
        used += len + 1;
        if (slot->text)
            return rd.fail(QStringLiteral("text given twice"));
        new (table + count) QString(QString::DataPointer(shared, text, len));
        slot->text = quint32(++count);
    }
    return true;
}

bool readNumbers(Reader &rd, Sheet &s)
{
    QByteArray packed;
    if (!rd.packed(packed))
        return false;
    Unpacker in(packed);
    SlotCursor cursor(s.cells);
    while (!in.atEnd()) {
        quint32 gap = 0;
        const char *bits = nullptr;
        if (!in.next(gap) || !in.bytes(8, bits))
            return rd.fail(QStringLiteral("bad number entry"));
        CellSlot *slot = cursor.advance(gap);
        if (!slot)
            return rd.fail(QStringLiteral("number of a missing cell"));
        if (slot->extras)
            return rd.fail(QStringLiteral("cell data given twice"));
        slot->value = std::bit_cast<double>(qFromLittleEndian<quint64>(bits));
        slot->extras = CellSlot::HasNumber;
    }
    return true;
}

bool readCellExtras(Reader &rd, Sheet &s)
{
    qint64 n = 0;
    if (!rd.array(n) || n % 2 != 0)
        return rd.fail(QStringLiteral("bad cell data list"));
    SlotCursor cursor(s.cells);
    qint64 next = 0;
    for (qint64 i = 0; i < n; i += 2) {
        qint64 index = 0;
        CellExtras e;
        std::optional<double> number;
        if (!rd.integer(index) || index < next || !readExtras(rd, e, number))
            return rd.fail(QStringLiteral("bad cell data"));
        CellSlot *slot = cursor.advance(quint32(index - next));
        if (!slot)
            return rd.fail(QStringLiteral("cell data of a missing cell"));
        if (slot->extras)
            return rd.fail(QStringLiteral("cell data given twice"));
        next = index + 1;
        slot->value = number.value_or(0);
        slot->extras = (number ? CellSlot::HasNumber : 0) | (e.isEmpty() ? 0 : s.cells.addExtras(std::move(e)));
    }
    return rd.leave();
}

// Merges packed as col1, row1, col2, row2. Overlaps are not looked for: they could only come
// from a damaged file, and the model answers for the first merge that holds a cell.
bool readMerges(Reader &rd, Sheet &s)
{
    QByteArray packed;
    if (!rd.packed(packed))
        return false;
    // Every merge takes four bytes at least: room for what the bytes can hold is bounded by
    // them (and one more for a merge cut short, which is read before it is refused), taken once
    // and cut to what was read.
    const qsizetype first = s.merges.size();
    s.merges.resize(first + packed.size() / 4 + 1);
    CellRange *m = s.merges.data() + first;
    const quint32 cols = quint32(s.cols), rows = quint32(s.rows);
    for (Unpacker in(packed); !in.atEnd(); ++m) {
        // two numbers at a time: both one byte, as a form's mostly are, take one test
        quint32 col1 = 0, row1 = 0, col2 = 0, row2 = 0;
        if (!(in.next(col1, row1) && in.next(col2, row2) && col1 >= 1 && row1 >= 1 && col1 <= col2 && row1 <= row2
              && (col1 != col2 || row1 != row2) && col2 < cols && row2 < rows))
            return rd.fail(QStringLiteral("bad merge"));
        *m = CellRange{int(col1), int(row1), int(col2), int(row2)};
    }
    s.merges.resize(m - s.merges.data());
    return true;
}

// ---------------------------------------------------------------- version 1
//
// Version 1 was written in two shapes. The first kept each sheet's cells as CBOR ("cells": row,
// [col, style, text]..., merges as a CBOR list of numbers, styles as CBOR lists); the second
// packed them ("layout": absolute row, run count, then (first column, count, style) per run of
// neighbouring cells of one style; "texts": row, column, UTF-8 length and bytes; merges packed).
// Both listed extras as (column, row, map). Texts and extras may name cells the layout lacks:
// such cells are made with the plain format.

// The cell at (col, row), made with the plain format when missing; null when the budget is spent.
CellSlot *v1Cell(Sheet &s, int col, int row, qint64 &budget)
{
    if (const CellSlot *found = s.cells.find(col, row))
        return const_cast<CellSlot *>(found);
    if (--budget < 0)
        return nullptr;
    s.cells.put(col, row, 0, QString(), std::nullopt, CellExtras());
    return const_cast<CellSlot *>(s.cells.find(col, row));
}

bool readCellsV1(Reader &rd, Sheet &s, int styleCount, qint64 &budget)
{
    qint64 n = 0;
    if (!rd.array(n) || n % 2 != 0)
        return rd.fail(QStringLiteral("bad cell list"));
    for (qint64 i = 0; i < n; i += 2) {
        int row = 0;
        qint64 m = 0;
        if (!rd.intIn(row, 1, s.rows - 1) || !rd.array(m) || m % 3 != 0)
            return rd.fail(QStringLiteral("bad cell row"));
        for (qint64 j = 0; j < m; j += 3) {
            int col = 0, style = 0;
            QString text;
            if (!rd.intIn(col, 1, s.cols - 1) || !rd.intIn(style, 0, styleCount - 1) || !rd.text(text))
                return rd.fail(QStringLiteral("bad cell"));
            if (!s.cells.find(col, row) && --budget < 0)
                return rd.fail(QStringLiteral("too many cells"));
            s.cells.put(col, row, style, text, std::nullopt, CellExtras());
        }
        if (!rd.leave())
            return false;
    }
    return rd.leave();
}

bool readLayoutV1(Reader &rd, Sheet &s, int styleCount, qint64 &budget)
{
    QByteArray layout;
    if (!rd.packed(layout))
        return false;
    Unpacker in(layout);
    int lastRow = 0;
    while (!in.atEnd()) {
        int row = 0, runs = 0;
        if (!in.next(row) || !in.next(runs) || row <= lastRow || row >= s.rows || runs < 1 || runs > s.cols)
            return rd.fail(QStringLiteral("bad layout row"));
        lastRow = row;
        int lastCol = 0;
        for (int k = 0; k < runs; ++k) {
            int col = 0, count = 0, style = 0;
            if (!in.next(col) || !in.next(count) || !in.next(style) || col <= lastCol || count < 1
                || count > s.cols - col || style >= styleCount || count > budget)
                return rd.fail(QStringLiteral("bad layout run"));
            budget -= count;
            for (int c = col; c < col + count; ++c)
                s.cells.put(c, row, style, QString(), std::nullopt, CellExtras());
            lastCol = col + count - 1;
        }
    }
    return true;
}

bool readTextsV1(Reader &rd, Sheet &s, qint64 &budget)
{
    QByteArray texts;
    if (!rd.packed(texts))
        return false;
    Unpacker in(texts);
    while (!in.atEnd()) {
        int row = 0, col = 0, len = 0;
        const char *utf8 = nullptr;
        if (!in.next(row) || !in.next(col) || !in.next(len) || row < 1 || row >= s.rows || col < 1
            || col >= s.cols || len > MaxTextLength || !in.bytes(len, utf8))
            return rd.fail(QStringLiteral("bad text entry"));
        const QString text = QString::fromUtf8(utf8, len);
        if (text.isEmpty())
            continue;
        if (!v1Cell(s, col, row, budget))
            return rd.fail(QStringLiteral("too many cells"));
        s.cells.setText(col, row, text);
    }
    return true;
}

bool readExtrasV1(Reader &rd, Sheet &s, qint64 &budget)
{
    qint64 n = 0;
    if (!rd.array(n) || n % 3 != 0)
        return rd.fail(QStringLiteral("bad cell data list"));
    for (qint64 i = 0; i < n; i += 3) {
        int col = 0, row = 0;
        CellExtras e;
        std::optional<double> number;
        if (!rd.intIn(col, 1, s.cols - 1) || !rd.intIn(row, 1, s.rows - 1) || !readExtras(rd, e, number))
            return rd.fail(QStringLiteral("bad cell data"));
        if (e.isEmpty() && !number && !s.cells.find(col, row))
            continue;
        CellSlot *slot = v1Cell(s, col, row, budget);
        if (!slot)
            return rd.fail(QStringLiteral("too many cells"));
        slot->value = number.value_or(0);
        slot->extras = slot->extrasIndex() | (number ? CellSlot::HasNumber : 0);
        s.cells.setExtras(col, row, e);
    }
    return rd.leave();
}

// Merges as a CBOR list of numbers, four a merge.
bool readMergeListV1(Reader &rd, Sheet &s)
{
    QVector<int> v;
    if (!readIntList(rd, v, 1, MaxRows, 4))
        return false;
    for (int i = 0; i < v.size(); i += 4) {
        const CellRange m(v[i], v[i + 1], v[i + 2], v[i + 3]);
        if (!m.isValid() || m.isSingleCell() || m.col2 >= s.cols || m.row2 >= s.rows)
            return rd.fail(QStringLiteral("bad merge"));
        s.merges.append(m);
    }
    return true;
}

// Styles as a CBOR list of lists of numbers.
bool readStylesV1(Reader &rd, WorkbookData &d)
{
    qint64 n = 0;
    if (!rd.array(n))
        return false;
    for (qint64 i = 0; i < n; ++i) {
        QVector<int> v;
        if (!readIntList(rd, v, INT_MIN, INT_MAX))
            return false;
        if (v.size() != StyleFields)
            return rd.fail(QStringLiteral("style has %1 fields").arg(v.size()));
        CellFormat f;
        intsToFormat(v.constData(), f);
        if (!checkStyle(rd, f, d))
            return false;
        d.styles.append(f);
    }
    return rd.leave();
}

bool readSheet(Reader &rd, Sheet &s, int styleCount, qint64 &budget, int version)
{
    if (!rd.map())
        return false;
    auto needSize = [&]() {
        return (s.cols >= 2 && s.rows >= 2) || rd.fail(QStringLiteral("sheet size must come first"));
    };
    QVector<std::pair<QString, SheetChart>> charts;   // given to their pictures at the end
    while (rd.hasNext()) {
        std::string_view key;
        if (!rd.key(key))
            return false;
        bool good = true;
        if (key == "label") {
            good = rd.text(s.label, MaxLabelLength);
        } else if (key == "cols") {
            good = s.cols == 0 && rd.intIn(s.cols, 2, MaxCols);
        } else if (key == "rows") {
            good = s.rows == 0 && rd.intIn(s.rows, 2, MaxRows);
        } else if (key == "layout") {
            good = needSize() && s.cells.isEmpty()
                && (version == 1 ? readLayoutV1(rd, s, styleCount, budget) : readLayout(rd, s, styleCount, budget));
        } else if (key == "cells" && version == 1) {
            good = needSize() && s.cells.isEmpty() && readCellsV1(rd, s, styleCount, budget);
        } else if (key == "texts") {
            good = needSize() && (version == 1 ? readTextsV1(rd, s, budget) : readTexts(rd, s));
        } else if (key == "numbers") {
            good = needSize() && readNumbers(rd, s);
        } else if (key == "extras") {
            good = needSize() && (version == 1 ? readExtrasV1(rd, s, budget) : readCellExtras(rd, s));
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
            good = rd.real(s.zoom) && s.zoom >= 0.1 && s.zoom <= MaxZoom;
        } else if (key == "zoomSmall") {
            good = rd.real(s.zoom) && s.zoom >= MinZoom && s.zoom < 0.1;
        } else if (key == "grid") {
            good = rd.boolean(s.showGrid);
        } else if (key == "topLabel") {
            good = rd.boolean(s.showTopLabel);
        } else if (key == "sideLabel") {
            good = rd.boolean(s.showSideLabel);
        } else if (key == "bars") {
            QVector<int> v;
            good = readIntList(rd, v, 0, 1) && v.size() == 3;
            if (good) {
                s.showTabs = v[0];
                s.showHScroll = v[1];
                s.showVScroll = v[2];
            }
        } else if (key == "merges") {
            good = needSize() && (rd.isArray() ? readMergeListV1(rd, s) : readMerges(rd, s));
        } else if (key == "pictures") {
            qint64 n = 0;
            good = needSize() && rd.array(n);
            for (qint64 i = 0; good && i < n; ++i) {
                qint64 m = 0;
                FloatImage p;
                good = rd.array(m) && m == 8 && rd.text(p.name, 1024) && rd.intIn(p.image, 0, INT_MAX)
                    && rd.intIn(p.col, 1, s.cols - 1) && rd.intIn(p.row, 1, s.rows - 1)
                    && rd.intIn(p.dx, -100000, 100000) && rd.intIn(p.dy, -100000, 100000)
                    && rd.intIn(p.width, 0, 100000) && rd.intIn(p.height, 0, 100000) && rd.leave();
                if (good)
                    s.floatImages.append(p);
            }
            good = good && rd.leave();
        } else if (key == "charts") {
            qint64 n = 0;
            good = rd.array(n);
            for (qint64 i = 0; good && i < n; ++i) {
                QString picture;
                SheetChart chart;
                good = readChart(rd, picture, chart);
                if (good)
                    charts.append({picture, chart});
            }
            good = good && rd.leave();
        } else if (key == "backImage") {
            good = rd.intIn(s.backImage, -1, INT_MAX);
        } else if (key == "print") {
            good = readPrint(rd, s.print);
        } else if (key == "rules") {
            qint64 n = 0;
            good = needSize() && rd.array(n);
            for (qint64 i = 0; good && i < n; ++i) {
                qint64 m = 0;
                FormulaRule r;
                good = rd.array(m) && m == 6 && rd.intIn(r.kind, 0, 1) && rd.intIn(r.col1, 1, s.cols - 1)
                    && rd.intIn(r.row1, 1, s.rows - 1) && rd.intIn(r.col2, r.col1, s.cols - 1)
                    && rd.intIn(r.row2, r.row1, s.rows - 1) && rd.text(r.formula, MaxTextLength) && rd.leave();
                if (good)
                    s.formulaRules.append(r);
            }
            good = good && rd.leave();
        } else {
            good = rd.skip();
        }
        if (!good)
            return rd.fail(QStringLiteral("bad sheet entry \"%1\"").arg(QLatin1StringView(key.data(), qsizetype(key.size()))));
    }
    // A chart whose picture is not on the sheet has nothing to draw into and is dropped.
    for (auto &[picture, chart] : charts) {
        for (FloatImage &p : s.floatImages) {
            if (p.name == picture && !p.chart) {
                p.chart = std::move(chart);
                break;
            }
        }
    }
    return rd.leave();
}

// Indexes into lists that may come later in the body are checked once everything is read.
bool checkReferences(Reader &rd, const WorkbookData &d)
{
    const qsizetype images = d.images.size();
    if (rd.cellImage >= images)
        return rd.fail(QStringLiteral("bad picture index"));
    for (const Sheet &s : d.sheets) {
        if (s.backImage >= images)
            return rd.fail(QStringLiteral("bad picture index"));
        for (const FloatImage &p : s.floatImages) {
            if (p.image >= images)
                return rd.fail(QStringLiteral("bad picture index"));
        }
    }
    for (const DefinedName &n : d.names) {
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
    if (bytes.size() < WorkbookMagicSize + 2 || std::memcmp(bytes.constData(), WorkbookMagic, WorkbookMagicSize) != 0)
        return refuse(QStringLiteral("not a workbook"));
    const quint16 version = qFromBigEndian<quint16>(bytes.constData() + WorkbookMagicSize);
    // Every earlier version loads: its bytes live in projects and template libraries.
    if (version < 1 || version > WorkbookVersion)
        return refuse(QStringLiteral("workbook version %1 is not supported").arg(version));

    const QByteArray body = QByteArray::fromRawData(bytes.constData() + WorkbookMagicSize + 2,
                                                    bytes.size() - WorkbookMagicSize - 2);
    Reader rd(body);
    WorkbookData d;
    d.sheets.clear();
    bool haveStyles = false;
    qint64 budget = MaxStoredCells;
    bool good = rd.map();
    while (good && rd.hasNext()) {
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
            QByteArray packed;
            if (rd.isArray())
                good = !haveStyles && readStylesV1(rd, d);   // version 1: CBOR lists
            else
                good = !haveStyles && rd.packed(packed);
            Unpacker in(packed);
            while (good && !in.atEnd()) {
                int v[StyleFields];
                for (int k = 0; good && k < StyleFields; ++k) {
                    quint32 z = 0;
                    good = in.next(z);
                    v[k] = int((z >> 1) ^ (0u - (z & 1)));
                }
                CellFormat f;
                if (good) {
                    intsToFormat(v, f);
                    good = checkStyle(rd, f, d) || rd.fail(QStringLiteral("bad style"));
                } else {
                    rd.fail(QStringLiteral("style cut short"));
                }
                d.styles.append(f);
            }
            // Entry 0 is the plain format: blank cells rely on it.
            good = good && !d.styles.isEmpty() && d.styles.first() == CellFormat();
            haveStyles = true;
        } else if (key == "sheetLabel") {
            good = rd.boolean(d.showSheetLabel);
        } else if (key == "sheets") {
            good = haveStyles && d.sheets.isEmpty() && rd.array(n, MaxSheets) && n >= 1;
            for (qint64 i = 0; good && i < n; ++i) {
                Sheet s;
                s.cols = 0;
                s.rows = 0;
                good = readSheet(rd, s, int(d.styles.size()), budget, version) && s.cols >= 2 && s.rows >= 2;
                d.sheets.append(std::move(s));
            }
            good = good && rd.leave();
        } else if (key == "names") {
            good = rd.array(n);
            for (qint64 i = 0; good && i < n; ++i) {
                qint64 m = 0;
                DefinedName nm;
                good = rd.array(m) && m == 6 && rd.text(nm.name, MaxNameLength) && !nm.name.isEmpty()
                    && rd.intIn(nm.sheet, 0, MaxSheets) && rd.intIn(nm.range.col1, 1, MaxCols)
                    && rd.intIn(nm.range.row1, 1, MaxRows) && rd.intIn(nm.range.col2, 1, MaxCols)
                    && rd.intIn(nm.range.row2, 1, MaxRows) && rd.leave() && nm.range.isValid();
                nm.kind = nm.range.isSingleCell() ? NameCell : NameRange;
                d.names.append(nm);
            }
            good = good && rd.leave();
        } else {
            good = rd.skip();
        }
    }
    good = good && rd.leave() && rd.ok();
    if (good && rd.offset() != body.size())
        good = rd.fail(QStringLiteral("data after the workbook"));
    if (good && d.sheets.isEmpty())
        good = rd.fail(QStringLiteral("workbook without sheets"));
    if (good)
        good = checkReferences(rd, d);
    if (!good) {
        QString why = rd.error;
        if (why.isEmpty())
            why = QStringLiteral("bad data");
        return refuse(QStringLiteral("damaged workbook: %1").arg(why));
    }
    out = std::move(d);
    return true;
}

} // namespace cellctrl
