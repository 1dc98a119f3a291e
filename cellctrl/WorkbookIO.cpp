#include "WorkbookIO.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QHash>
#include <QtEndian>

#include <climits>
#include <cmath>
#include <cstring>

namespace cellctrl {

namespace {

// Cells are written row by row as flat triples (col, style, text); a cell that holds more than
// text and format also appears in the sheet's "extras" list. Formats are shared through a style
// table, since a form repeats a handful of them over thousands of cells.
constexpr int StyleFields = 14 + 2 * BorderSideCount;
constexpr int MaxTextLength = 1 << 24;          // characters in one text
constexpr int MaxBlobLength = 64 << 20;         // bytes of one picture

size_t hashFormat(const CellFormat &f)
{
    size_t h = size_t(f.font) * 31u + size_t(f.fontSize);
    const int rest[] = {f.fontStyle, f.textColor, f.backColor, f.align, f.textStyle, f.numType,
                        f.decimals, f.separator, f.dateStyle, f.timeStyle, f.inputMode, f.noPrint,
                        f.border[0], f.border[1], f.border[2], f.border[3], f.border[4], f.border[5],
                        f.borderColor[0], f.borderColor[1], f.borderColor[2], f.borderColor[3],
                        f.borderColor[4], f.borderColor[5]};
    for (int v : rest)
        h = h * 1000003u ^ size_t(unsigned(v));
    return h;
}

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
    void ints(std::initializer_list<int> list)
    {
        w.startArray(list.size());
        for (int v : list)
            w.append(qint64(v));
        w.endArray();
    }
    void key(const char *k) { w.append(QLatin1StringView(k)); }
};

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

bool hasExtras(const Cell &c)
{
    return !c.formula.isEmpty() || c.number || !c.note.isEmpty() || !c.tip.isEmpty()
        || !c.hyperlink.isEmpty() || c.mark != CellMark() || c.image != CellImage()
        || c.kind != KindNormal || !c.dropItems.isEmpty() || c.dropStyle != DropListOnly
        || !c.buttonText.isEmpty();
}

void writeExtras(Writer &wr, const Cell &c)
{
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

struct FormatKey {
    const CellFormat *f;
    bool operator==(const FormatKey &o) const { return *f == *o.f; }
};
size_t qHash(const FormatKey &k, size_t seed = 0) { return hashFormat(*k.f) ^ seed; }

} // namespace

QByteArray saveWorkbook(const WorkbookData &d)
{
    // The style table first, so the reader knows every format before the first cell.
    QVector<const CellFormat *> styles;
    QHash<FormatKey, int> styleIndex;
    static const CellFormat plain;
    styles.append(&plain);
    styleIndex.insert(FormatKey{&plain}, 0);
    for (const Sheet &s : d.sheets) {
        for (const Cell &c : s.cells) {
            auto it = styleIndex.constFind(FormatKey{&c.format});
            if (it == styleIndex.constEnd()) {
                styleIndex.insert(FormatKey{&c.format}, int(styles.size()));
                styles.append(&c.format);
            }
        }
    }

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

    wr.key("styles");
    wr.w.startArray(styles.size());
    for (const CellFormat *f : std::as_const(styles)) {
        int v[StyleFields];
        formatToInts(*f, v);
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
        wr.w.startMap(25);
        wr.key("label"); wr.text(s.label);
        wr.key("cols"); wr.w.append(qint64(s.cols));
        wr.key("rows"); wr.w.append(qint64(s.rows));

        // "cells": row, [col, style, text, ...], row, [...]
        int extras = 0;
        int rowsUsed = 0;
        {
            int lastRow = -1;
            for (auto it = s.cells.cbegin(); it != s.cells.cend(); ++it) {
                const int row = Sheet::keyRow(it.key());
                if (row != lastRow) {
                    ++rowsUsed;
                    lastRow = row;
                }
                extras += hasExtras(it.value());
            }
        }
        wr.key("cells");
        wr.w.startArray(rowsUsed * 2);
        for (auto it = s.cells.cbegin(); it != s.cells.cend();) {
            const int row = Sheet::keyRow(it.key());
            auto end = it;
            int n = 0;
            while (end != s.cells.cend() && Sheet::keyRow(end.key()) == row) {
                ++end;
                ++n;
            }
            wr.w.append(qint64(row));
            wr.w.startArray(n * 3);
            for (; it != end; ++it) {
                wr.w.append(qint64(Sheet::keyCol(it.key())));
                wr.w.append(qint64(styleIndex.value(FormatKey{&it.value().format})));
                wr.text(it.value().text);
            }
            wr.w.endArray();
        }
        wr.w.endArray();

        wr.key("extras");
        wr.w.startArray(extras * 3);
        for (auto it = s.cells.cbegin(); it != s.cells.cend(); ++it) {
            if (!hasExtras(it.value()))
                continue;
            wr.w.append(qint64(Sheet::keyCol(it.key())));
            wr.w.append(qint64(Sheet::keyRow(it.key())));
            writeExtras(wr, it.value());
        }
        wr.w.endArray();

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
        wr.key("merges");
        wr.w.startArray(s.merges.size() * 4);
        for (const CellRange &m : s.merges) {
            wr.w.append(qint64(m.col1)); wr.w.append(qint64(m.row1));
            wr.w.append(qint64(m.col2)); wr.w.append(qint64(m.row2));
        }
        wr.w.endArray();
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
    explicit Reader(const QByteArray &body) : r(body), limit(body.size()) {}

    QCborStreamReader r;
    qint64 limit;
    QString error;

    bool fail(const QString &what)
    {
        if (error.isEmpty())
            error = what;
        return false;
    }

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
        if (r.hasNext())
            return fail(QStringLiteral("unexpected data in container"));
        return r.leaveContainer();
    }

    bool skip() { return r.next(64); }

    bool ok() { return error.isEmpty() && r.lastError() == QCborError::NoError; }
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

bool readStyle(Reader &rd, CellFormat &f)
{
    QVector<int> v;
    if (!readIntList(rd, v, INT_MIN, INT_MAX))
        return false;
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

bool readExtras(Reader &rd, Cell &c)
{
    if (!rd.map())
        return false;
    while (rd.r.hasNext()) {
        QString key;
        if (!rd.text(key, 64))
            return false;
        bool good = true;
        if (key == u"f") {
            good = rd.text(c.formula);
        } else if (key == u"n") {
            double v = 0;
            good = rd.real(v);
            c.number = v;
        } else if (key == u"note") {
            good = rd.text(c.note);
        } else if (key == u"tip") {
            good = rd.text(c.tip);
        } else if (key == u"link") {
            good = rd.text(c.hyperlink);
        } else if (key == u"mark") {
            qint64 n = 0;
            good = rd.array(n) && n == 4 && rd.text(c.mark.text) && rd.intIn(c.mark.style, INT_MIN, INT_MAX)
                && rd.text(c.mark.extra) && rd.intIn(c.mark.kind, INT_MIN, INT_MAX) && rd.leave();
        } else if (key == u"img") {
            QVector<int> v;
            good = readIntList(rd, v, -1, INT_MAX) && v.size() == 4;
            if (good)
                c.image = {v[0], v[1], v[2], v[3]};
        } else if (key == u"kind") {
            good = rd.intIn(c.kind, KindNormal, KindButton);
        } else if (key == u"items") {
            qint64 n = 0;
            good = rd.array(n);
            for (qint64 i = 0; good && i < n; ++i) {
                QString s;
                good = rd.text(s);
                c.dropItems.append(s);
            }
            good = good && rd.leave();
        } else if (key == u"dstyle") {
            good = rd.intIn(c.dropStyle, 0, 255);
        } else if (key == u"btn") {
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

bool readPrint(Reader &rd, PrintSettings &p)
{
    if (!rd.map())
        return false;
    while (rd.r.hasNext()) {
        QString key;
        if (!rd.text(key, 64))
            return false;
        bool good = true;
        if (key == u"page") {
            QVector<int> v;
            good = readIntList(rd, v, -100000, 100000) && v.size() == 12;
            if (good) {
                p.orientation = v[0]; p.paper = v[1]; p.marginLeft = v[2]; p.marginTop = v[3];
                p.marginRight = v[4]; p.marginBottom = v[5]; p.scalePercent = v[6]; p.fitWidth = v[7];
                p.fitHeight = v[8]; p.hcenter = v[9]; p.vcenter = v[10]; p.copies = v[11];
            }
        } else if (key == u"options") {
            QVector<int> v;
            good = readIntList(rd, v, 0, 1) && v.size() == 4;
            if (good)
                std::copy(v.begin(), v.end(), p.options);
        } else if (key == u"header") {
            good = rd.text(p.header);
        } else if (key == u"footer") {
            good = rd.text(p.footer);
        } else if (key == u"printer") {
            good = rd.text(p.printer);
        } else {
            good = rd.skip();
        }
        if (!good)
            return rd.fail(QStringLiteral("bad print settings"));
    }
    return rd.leave();
}

bool readSheet(Reader &rd, Sheet &s, const QVector<CellFormat> &styles)
{
    if (!rd.map())
        return false;
    auto needSize = [&]() {
        return (s.cols >= 2 && s.rows >= 2) || rd.fail(QStringLiteral("sheet size must come first"));
    };
    while (rd.r.hasNext()) {
        QString key;
        if (!rd.text(key, 64))
            return false;
        bool good = true;
        if (key == u"label") {
            good = rd.text(s.label, 1024);
        } else if (key == u"cols") {
            good = s.cols == 0 && rd.intIn(s.cols, 2, MaxCols);
        } else if (key == u"rows") {
            good = s.rows == 0 && rd.intIn(s.rows, 2, MaxRows);
        } else if (key == u"cells") {
            qint64 n = 0;
            good = needSize() && rd.array(n) && n % 2 == 0;
            for (qint64 i = 0; good && i < n; i += 2) {
                int row = 0;
                qint64 m = 0;
                good = rd.intIn(row, 1, s.rows - 1) && rd.array(m) && m % 3 == 0;
                for (qint64 j = 0; good && j < m; j += 3) {
                    int col = 0, style = 0;
                    Cell c;
                    good = rd.intIn(col, 1, s.cols - 1) && rd.intIn(style, 0, int(styles.size()) - 1)
                        && rd.text(c.text);
                    if (good) {
                        c.format = styles[style];
                        // Cells arrive in key order, so appending at the end is the common case.
                        s.cells.insert(s.cells.cend(), Sheet::key(col, row), c);
                    }
                }
                good = good && rd.leave();
            }
            good = good && rd.leave();
        } else if (key == u"extras") {
            qint64 n = 0;
            good = needSize() && rd.array(n) && n % 3 == 0;
            for (qint64 i = 0; good && i < n; i += 3) {
                int col = 0, row = 0;
                good = rd.intIn(col, 1, s.cols - 1) && rd.intIn(row, 1, s.rows - 1);
                if (good) {
                    Cell &c = s.cells[Sheet::key(col, row)];
                    good = readExtras(rd, c);
                }
            }
            good = good && rd.leave();
        } else if (key == u"colWidths") {
            good = needSize() && readIntMap(rd, s.colWidths, s.cols - 1, 0, 10000);
        } else if (key == u"rowHeights") {
            good = needSize() && readIntMap(rd, s.rowHeights, s.rows - 1, 0, 10000);
        } else if (key == u"hiddenCols") {
            good = needSize() && readIntSet(rd, s.hiddenCols, 0, s.cols - 1);
        } else if (key == u"hiddenRows") {
            good = needSize() && readIntSet(rd, s.hiddenRows, 0, s.rows - 1);
        } else if (key == u"frozenCols") {
            good = needSize() && rd.intIn(s.frozenCols, 0, s.cols - 1);
        } else if (key == u"frozenRows") {
            good = needSize() && rd.intIn(s.frozenRows, 0, s.rows - 1);
        } else if (key == u"rowGroups") {
            good = needSize() && readGroups(rd, s.rowGroups, s.rows - 1);
        } else if (key == u"colGroups") {
            good = needSize() && readGroups(rd, s.colGroups, s.cols - 1);
        } else if (key == u"rowBreaks") {
            good = needSize() && readIntSet(rd, s.rowBreaks, 1, s.rows - 1);
        } else if (key == u"colBreaks") {
            good = needSize() && readIntSet(rd, s.colBreaks, 1, s.cols - 1);
        } else if (key == u"protect") {
            good = rd.boolean(s.protect);
        } else if (key == u"password") {
            good = rd.bytes(s.passwordHash, 64);
        } else if (key == u"zoom") {
            good = rd.real(s.zoom) && s.zoom >= 0.1 && s.zoom <= 10.0;
        } else if (key == u"grid") {
            good = rd.boolean(s.showGrid);
        } else if (key == u"topLabel") {
            good = rd.boolean(s.showTopLabel);
        } else if (key == u"sideLabel") {
            good = rd.boolean(s.showSideLabel);
        } else if (key == u"merges") {
            QVector<int> v;
            good = needSize() && readIntList(rd, v, 1, MaxRows, 4);
            for (int i = 0; good && i < v.size(); i += 4) {
                const CellRange m(v[i], v[i + 1], v[i + 2], v[i + 3]);
                good = m.isValid() && !m.isSingleCell() && m.col2 < s.cols && m.row2 < s.rows;
                for (const CellRange &o : std::as_const(s.merges))
                    good = good && !o.intersects(m);
                if (good)
                    s.merges.append(m);
            }
        } else if (key == u"pictures") {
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
        } else if (key == u"backImage") {
            good = rd.intIn(s.backImage, -1, INT_MAX);
        } else if (key == u"print") {
            good = readPrint(rd, s.print);
        } else {
            good = rd.skip();
        }
        if (!good)
            return rd.fail(QStringLiteral("bad sheet entry \"%1\"").arg(key));
    }
    return rd.leave();
}

// Indexes into lists that may come later in the body are checked once everything is read.
bool checkReferences(Reader &rd, const WorkbookData &d)
{
    const qsizetype images = d.images.size();
    for (const Sheet &s : d.sheets) {
        if (s.backImage >= images)
            return rd.fail(QStringLiteral("bad picture index"));
        for (const FloatImage &p : s.floatImages) {
            if (p.image >= images)
                return rd.fail(QStringLiteral("bad picture index"));
        }
        for (const Cell &c : s.cells) {
            if (c.image.image >= images)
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
    if (version != WorkbookVersion)
        return refuse(QStringLiteral("workbook version %1 is not supported").arg(version));

    const QByteArray body = QByteArray::fromRawData(bytes.constData() + WorkbookMagicSize + 2,
                                                    bytes.size() - WorkbookMagicSize - 2);
    Reader rd(body);
    WorkbookData d;
    d.sheets.clear();
    QVector<CellFormat> styles;
    bool haveStyles = false;
    bool good = rd.map();
    while (good && rd.r.hasNext()) {
        QString key;
        if (!rd.text(key, 64)) {
            good = false;
            break;
        }
        qint64 n = 0;
        if (key == u"fonts") {
            good = rd.array(n, MaxPaletteSize);
            for (qint64 i = 0; good && i < n; ++i) {
                QString f;
                good = rd.text(f, 256);
                d.fonts.append(f);
            }
            good = good && rd.leave();
        } else if (key == u"colors") {
            QVector<int> v;
            good = readIntList(rd, v, 0, 0xFFFFFF) && v.size() <= MaxPaletteSize;
            for (int c : std::as_const(v))
                d.colors.append(QRgb(c) | 0xFF000000u);
        } else if (key == u"images") {
            good = rd.array(n, MaxPaletteSize);
            for (qint64 i = 0; good && i < n; ++i) {
                QByteArray b;
                good = rd.bytes(b, MaxBlobLength);
                d.images.append(b);
            }
            good = good && rd.leave();
        } else if (key == u"styles") {
            // Palettes are written before the styles; a style must point into them.
            good = !haveStyles && rd.array(n);
            for (qint64 i = 0; good && i < n; ++i) {
                CellFormat f;
                good = readStyle(rd, f) && checkStyle(rd, f, d);
                styles.append(f);
            }
            good = good && rd.leave() && !styles.isEmpty();
            haveStyles = true;
        } else if (key == u"sheetLabel") {
            good = rd.boolean(d.showSheetLabel);
        } else if (key == u"sheets") {
            good = haveStyles && d.sheets.isEmpty() && rd.array(n, MaxSheets) && n >= 1;
            for (qint64 i = 0; good && i < n; ++i) {
                Sheet s;
                s.cols = 0;
                s.rows = 0;
                good = readSheet(rd, s, styles) && s.cols >= 2 && s.rows >= 2;
                d.sheets.append(std::move(s));
            }
            good = good && rd.leave();
        } else if (key == u"names") {
            good = rd.array(n);
            for (qint64 i = 0; good && i < n; ++i) {
                qint64 m = 0;
                DefinedName nm;
                good = rd.array(m) && m == 6 && rd.text(nm.name, 255) && !nm.name.isEmpty()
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
    if (good && rd.r.currentOffset() != body.size())
        good = rd.fail(QStringLiteral("data after the workbook"));
    if (good && d.sheets.isEmpty())
        good = rd.fail(QStringLiteral("workbook without sheets"));
    if (good)
        good = checkReferences(rd, d);
    if (!good) {
        QString why = rd.error;
        if (why.isEmpty())
            why = rd.r.lastError().toString();
        return refuse(QStringLiteral("damaged workbook: %1").arg(why));
    }
    out = std::move(d);
    return true;
}

} // namespace cellctrl
