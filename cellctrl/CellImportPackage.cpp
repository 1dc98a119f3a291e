/*
 * Checks spreadsheet packages (.xlsx and .ods zip archives) held in memory and fills in details
 * that an already-read import lacks. ZipPackage wraps libzip over a private copy of the bytes.
 * Helpers built on it read whole parts, scan parts piece by piece for strings or tags, and write a
 * changed archive back. packageSizesSound and characterReferencesSound inspect raw zip records and
 * XML character references before anything is parsed, while countSheets and countClaimedCells
 * measure a workbook. supplementXlsx and supplementOds then add hidden rows and columns, inline
 * strings, number formats, merges, frozen panes and repeated rows into the given SheetRecs,
 * matching sheets to the package's sheets by position.
 */
#include "CellImportPackage.h"

#include <pugixml.hpp>
#include <zip.h>

#include <QByteArrayView>
#include <QHash>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <cctype>

namespace cellctrl::import {

namespace {

// A zip package in memory. The source owns a copy of the bytes: writing the archive back may
// free the buffer it was made from.
class ZipPackage
{
public:
    // Copies the bytes into a malloc'd buffer and builds a buffer source that owns it, then opens
    // the archive from that source; any failure leaves isOpen() false.
    explicit ZipPackage(const QByteArray &bytes)
    {
        // No bytes, no package (libzip would not take over an empty buffer).
        if (bytes.isEmpty())
            return;
        zip_error_t err;
        zip_error_init(&err);
        // The source is created with freep set to 1, so libzip frees this buffer with the source;
        // the caller's QByteArray is never handed over.
        void *copy = std::malloc(size_t(bytes.size()));
        if (!copy)
            return;
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
        src_ = zip_source_buffer_create(copy, zip_uint64_t(bytes.size()), 1, &err);
        if (!src_) {
            // The source was not made, so the copy is still ours to free.
            std::free(copy);
            return;
        }
        // An archive that opens takes the source's reference; one more is kept for reading the
        // written bytes back. A failed open leaves the one reference to the destructor.
        zip_ = zip_open_from_source(src_, 0, &err);
        if (zip_)
            zip_source_keep(src_);
        zip_error_fini(&err);
    }
    // zip_discard drops any unwritten changes; after commit() zip_ is null and only the source is
    // released here.
    ~ZipPackage()
    {
        if (zip_)
            zip_discard(zip_);
        if (src_)
            zip_source_free(src_);
    }
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;

    bool isOpen() const { return zip_ != nullptr; }
    zip_t *archive() const { return zip_; }

    // The entry's bytes; empty when it is missing, too large or damaged.
    QByteArray read(const QString &name) const
    {
        if (!zip_)
            return {};
        const QByteArray n = name.toUtf8();
        const zip_int64_t index = zip_name_locate(zip_, n.constData(), 0);
        return index < 0 ? QByteArray() : readIndex(zip_uint64_t(index));
    }
    // The size is checked against MaxPartSize before anything is allocated, so a part claiming a
    // huge size costs nothing; a short read also yields an empty array.
    QByteArray readIndex(zip_uint64_t index) const
    {
        zip_stat_t st;
        if (zip_stat_index(zip_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(MaxPartSize))
            return {};
        zip_file_t *f = zip_fopen_index(zip_, index, 0);
        if (!f)
            return {};
        QByteArray out(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(f, out.data(), st.size);
        zip_fclose(f);
        return got == zip_int64_t(st.size) ? out : QByteArray();
    }

    // Whether the entry's bytes hold any of `needles`, read piece by piece: most parts hold
    // none, and are then never kept whole.
    bool contains(const QString &name, std::initializer_list<QByteArrayView> needles) const
    {
        if (!zip_)
            return false;
        const zip_int64_t index = zip_name_locate(zip_, name.toUtf8().constData(), 0);
        zip_stat_t st;
        if (index < 0 || zip_stat_index(zip_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return false;
        zip_file_t *f = zip_fopen_index(zip_, zip_uint64_t(index), 0);
        if (!f)
            return false;
        // Keeps the longest needle's length minus one. For "inlineStr" (9 bytes) and
        // "hidden=\"true\"" (13 bytes) that is 12, enough for a needle split across two pieces but
        // too few bytes to hold the longest one whole.
        qsizetype overlap = 0;
        for (const QByteArrayView n : needles)
            overlap = std::max(overlap, n.size() - 1);
        // pieces no larger than the part: a workbook may have a thousand small sheets
        const qsizetype pieceSize = qsizetype(std::min<zip_uint64_t>(st.size + 1, 1 << 20));
        QByteArray piece;
        bool found = false;
        for (;;) {
            // what is kept of the last piece, so a needle across two pieces is found
            const qsizetype kept = std::min(overlap, piece.size());
            piece = piece.right(kept);
            piece.resize(kept + pieceSize);
            const zip_int64_t got = zip_fread(f, piece.data() + kept, zip_uint64_t(pieceSize));
            // A read of 0 is the end of the part and a negative one is an error; either way the
            // search ends with whatever was found so far.
            if (got <= 0)
                break;
            piece.resize(kept + qsizetype(got));
            found = std::any_of(needles.begin(), needles.end(), [&](QByteArrayView n) { return piece.contains(n); });
            if (found)
                break;
        }
        zip_fclose(f);
        return found;
    }

    // Writes the changed archive back and gives its bytes (empty on failure).
    QByteArray commit()
    {
        if (!zip_ || zip_close(zip_) != 0)
            return {};
        // The closed archive handle is gone; clearing it stops the destructor from discarding it.
        // If zip_close fails, zip_ stays set and the destructor discards the archive instead.
        zip_ = nullptr;
        QByteArray out;
        if (zip_source_open(src_) == 0) {
            zip_stat_t st;
            if (zip_source_stat(src_, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
                out.resize(qsizetype(st.size));
                if (zip_source_read(src_, out.data(), st.size) != zip_int64_t(st.size))
                    out.clear();
            }
            zip_source_close(src_);
        }
        return out;
    }

private:
    zip_source_t *src_ = nullptr;
    zip_t *zip_ = nullptr;
};

// Empty bytes are refused before pugixml is called; otherwise the result is pugixml's parse status
// as a bool.
bool parse(pugi::xml_document &doc, const QByteArray &xml)
{
    return !xml.isEmpty() && doc.load_buffer(xml.constData(), size_t(xml.size()), pugi::parse_default, pugi::encoding_utf8);
}

// An element's name without its namespace prefix.
bool is(const pugi::xml_node &n, const char *local)
{
    const char *name = n.name();
    const char *colon = std::strchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

// An attribute by its name without prefix.
pugi::xml_attribute attr(const pugi::xml_node &n, const char *local)
{
    for (pugi::xml_attribute a : n.attributes()) {
        const char *name = a.name();
        const char *colon = std::strchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0)
            return a;
    }
    return {};
}

QString text(const pugi::xml_attribute &a)
{
    return QString::fromUtf8(a.value());
}

// A repeat or span count: a missing attribute, or any value below 1, counts as 1.
int count(const pugi::xml_node &n, const char *local)
{
    const pugi::xml_attribute a = attr(n, local);
    return a ? std::max(1, a.as_int(1)) : 1;
}

// "AB12" -> (row 11, col 27), 0-based; false for anything else.
bool cellAddress(const QString &ref, int &row, int &col)
{
    // Only upper-case letters are accepted, with optional '$' signs, so "$B$3" is read as (2, 1).
    static const QRegularExpression form(QStringLiteral("^\\$?([A-Z]{1,3})\\$?(\\d{1,7})$"));
    const QRegularExpressionMatch m = form.match(ref);
    if (!m.hasMatch())
        return false;
    col = 0;
    for (QChar ch : m.captured(1))
        col = col * 26 + (ch.unicode() - u'A' + 1);
    --col;
    row = m.captured(2).toInt() - 1;
    // Rows and columns must stay below MaxRows - 1 and MaxCols - 1, and row 0 such as "A0" is
    // refused.
    return row >= 0 && col >= 0 && row < MaxRows - 1 && col < MaxCols - 1;
}

// A relationship target as a part name.
QString resolvePart(const QString &folder, QString target)
{
    // An absolute target names a part from the package root, without the leading slash.
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = (folder + target).split(u'/');
    QStringList out;
    for (const QString &p : parts) {
        if (p == QStringLiteral(".."))
            out.isEmpty() ? void() : out.removeLast();
        else if (p != QStringLiteral(".") && !p.isEmpty())
            out << p;
    }
    return out.join(u'/');
}

} // namespace

// Walks the zip's end record, each central directory record and each local header without
// decompressing anything. It refuses offsets outside their region, sizes that cannot fit, and a
// total declared unpacked size above MaxPackageContent.
bool packageSizesSound(const QByteArray &package)
{
    const auto *bytes = reinterpret_cast<const uchar *>(package.constData());
    const quint64 size = quint64(package.size());
    auto u16 = [&](quint64 at) { return quint64(qFromLittleEndian<quint16>(bytes + at)); };
    auto u32 = [&](quint64 at) { return quint64(qFromLittleEndian<quint32>(bytes + at)); };
    constexpr quint64 EndRecord = 22, DirRecord = 46, LocalRecord = 30;
    constexpr quint64 DeflateRatio = 1032;   // the most deflate makes of one compressed byte
    if (size < EndRecord)
        return false;
    // the end record nearest the end, as the reader looks for it
    quint64 end = size - EndRecord + 1;
    do {
        --end;
    } while (end > 0 && std::memcmp(bytes + end, "PK\x05\x06", 4) != 0);
    // The scan may stop at offset 0 without a match, so offset 0 is tested once more.
    if (std::memcmp(bytes + end, "PK\x05\x06", 4) != 0)
        return false;
    const quint64 entries = u16(end + 10), dirSize = u32(end + 12), dirStart = u32(end + 16);
    // The entry count on this disk (offset 8) must equal the total (offset 10), and the directory
    // must end exactly where the end record starts.
    if (u16(end + 8) != entries || dirStart > end || dirSize != end - dirStart)
        return false;
    quint64 at = dirStart, content = 0;
    for (quint64 i = 0; i < entries; ++i) {
        // Each central record has 46 fixed bytes; its name, extra and comment lengths (offsets 28,
        // 30, 32) are added to reach the next record.
        if (end - at < DirRecord || std::memcmp(bytes + at, "PK\x01\x02", 4) != 0)
            return false;
        const quint64 method = u16(at + 10), packed = u32(at + 20), unpacked = u32(at + 24);
        const quint64 local = u32(at + 42);
        at += DirRecord + u16(at + 28) + u16(at + 30) + u16(at + 32);
        if (at > end)
            return false;
        // The local header must lie before the directory, with room for its 30 fixed bytes and a
        // matching signature.
        if (local > dirStart || dirStart - local < LocalRecord || std::memcmp(bytes + local, "PK\x03\x04", 4) != 0)
            return false;
        // The data begins after the local header's own name and extra fields (lengths at 26 and
        // 28), which may differ from the central record's.
        const quint64 data = local + LocalRecord + u16(local + 26) + u16(local + 28);
        if (data > dirStart || packed > dirStart - data)
            return false;
        // Stored entries must unpack to their packed size. Others may grow by at most DeflateRatio
        // plus 1024 bytes, so 100 packed bytes allow up to 104,224.
        if (method == 0 ? unpacked != packed : unpacked > packed * DeflateRatio + 1024)
            return false;
        content += unpacked;
        if (content > quint64(MaxPackageContent))
            return false;
    }
    // The records must fill the directory exactly; bytes left over between the last record and the
    // end record fail the check.
    return at == end;
}

// Rewrites absolute Target="/..." paths in every .rels entry into relative ones. It returns the
// input bytes unchanged when the package does not open, nothing was replaced, or writing back
// fails.
QByteArray relativePartNames(const QByteArray &bytes)
{
    ZipPackage package(bytes);
    if (!package.isOpen())
        return bytes;
    zip_t *zip = package.archive();
    bool changed = false;
    // zip_source_buffer is given freep 0, so libzip reads these bytes in place until commit()
    // writes the archive; they must stay alive until then.
    std::vector<QByteArray> keep;   // replacement contents live until the archive is written
    const zip_int64_t n = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
        if (!name.endsWith(QStringLiteral(".rels")))
            continue;
        QByteArray rels = package.readIndex(zip_uint64_t(i));
        if (!rels.contains("Target=\"/"))
            continue;
        // "xl/_rels/workbook.xml.rels" describes parts of "xl/"
        const QString folder = name.section(u'/', 0, -3);
        const QByteArray prefix = "Target=\"/" + (folder.isEmpty() ? QByteArray() : folder.toUtf8() + '/');
        // Targets inside the folder lose the folder: "/xl/worksheets/sheet1.xml" becomes
        // "worksheets/sheet1.xml". For the root .rels the prefix is just "Target=\"/", so every
        // target there becomes root-relative.
        rels.replace(prefix, "Target=\"");
        // Absolute targets still left point outside the folder and get one "../", so
        // "/docProps/app.xml" in xl's relationships becomes "../docProps/app.xml".
        rels.replace("Target=\"/", "Target=\"../");
        keep.push_back(rels);
        zip_source_t *part = zip_source_buffer(zip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        // On success the archive owns the new source; on failure it is still ours and is freed.
        if (part && zip_file_replace(zip, zip_uint64_t(i), part, 0) == 0)
            changed = true;
        else if (part)
            zip_source_free(part);
    }
    if (!changed)
        return bytes;
    const QByteArray out = package.commit();
    return out.isEmpty() ? bytes : out;
}

// ---------------------------------------------------------------- .xlsx

namespace {

// The parts of an .xlsx's worksheets, in the order its workbook lists them.
QStringList xlsxSheetParts(const ZipPackage &package)
{
    pugi::xml_document book, rels;
    if (!parse(book, package.read(QStringLiteral("xl/workbook.xml"))))
        return {};
    parse(rels, package.read(QStringLiteral("xl/_rels/workbook.xml.rels")));
    QHash<QString, QString> targets;
    for (pugi::xml_node r : rels.document_element().children())
        targets.insert(text(attr(r, "Id")), text(attr(r, "Target")));
    QStringList parts;
    for (pugi::xml_node s : book.document_element().child("sheets").children()) {
        if (is(s, "sheet"))
            parts << resolvePart(QStringLiteral("xl/"), targets.value(text(attr(s, "id"))));
    }
    return parts;
}

// The start tags of elements named `local` (any prefix) in `piece` from `from` on; a tag cut
// at the piece's end is left for the next piece (`from` says where to go on).
qint64 countTags(const QByteArray &piece, QByteArrayView local, qsizetype &from)
{
    qint64 found = 0;
    const char *const data = piece.constData();
    const qsizetype n = piece.size();
    qsizetype at = from;
    for (;;) {
        const void *lt = at < n ? std::memchr(data + at, '<', size_t(n - at)) : nullptr;
        if (!lt)
            break;
        qsizetype i = static_cast<const char *>(lt) - data + 1;
        const qsizetype tag = i - 1;
        qsizetype name = i;
        while (i < n && (std::isalnum(uchar(data[i])) || data[i] == '_' || data[i] == '-' || data[i] == '.'))
            ++i;
        if (i < n && data[i] == ':') {
            name = ++i;
            while (i < n && (std::isalnum(uchar(data[i])) || data[i] == '_' || data[i] == '-' || data[i] == '.'))
                ++i;
        }
        // The name reaches the piece's end, so it may still continue ("<c" could become "<col");
        // the tag is kept for the next piece instead of being judged now.
        if (i >= n) {
            from = tag;   // cut: read again with the next piece
            return found;
        }
        const char after = data[i];
        if (QByteArrayView(data + name, i - name) == local
            && (after == ' ' || after == '>' || after == '/' || after == '\t' || after == '\r' || after == '\n'))
            ++found;
        // Scanning goes on after the name, so attribute text is searched for further '<' only.
        at = i;
    }
    from = n;
    return found;
}

// The tags named `local` in a part, read piece by piece; `stop` is asked after each piece.
template<typename Stop>
qint64 countTagsInPart(const ZipPackage &package, const QString &part, QByteArrayView local, Stop stop)
{
    // Returns 0 when the archive is closed or the part is missing. A tag cut at the part's very
    // end is never counted.
    zip_t *zip = package.archive();
    const zip_int64_t index = zip ? zip_name_locate(zip, part.toUtf8().constData(), 0) : -1;
    zip_file_t *f = index < 0 ? nullptr : zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!f)
        return 0;
    // Closes the entry whichever way the function leaves.
    struct Closer { zip_file_t *f; ~Closer() { zip_fclose(f); } } closer{f};
    constexpr qsizetype Piece = 1 << 20;
    QByteArray piece;
    qint64 found = 0;
    for (;;) {
        // `stop` runs before each piece, including the first, so a poll happens at least once per
        // MiB read.
        stop();
        qsizetype from = 0;
        found += countTags(piece, local, from);
        // Bytes already judged are dropped; only a tag cut at the end is carried into the next
        // read.
        piece.remove(0, from);
        const qsizetype kept = piece.size();
        piece.resize(kept + Piece);
        const zip_int64_t got = zip_fread(f, piece.data() + kept, zip_uint64_t(Piece));
        // Each piece read is counted at the top of the next pass, so by the time a read returns
        // nothing, all data has been counted.
        if (got <= 0)
            break;
        piece.resize(kept + qsizetype(got));
    }
    return found;
}

// The cells a dimension ("A1:P1048576", "B2") spans; 0 when it says nothing readable.
qint64 dimensionCells(const QString &ref)
{
    static const QRegularExpression form(QStringLiteral("^\\$?([A-Z]{1,3})\\$?(\\d{1,7})(?::\\$?([A-Z]{1,3})\\$?(\\d{1,7}))?$"));
    const QRegularExpressionMatch m = form.match(ref.trimmed().toUpper());
    if (!m.hasMatch())
        return 0;
    auto column = [](const QString &letters) {
        qint64 col = 0;
        for (QChar ch : letters)
            col = col * 26 + (ch.unicode() - u'A' + 1);
        return col;
    };
    const qint64 c1 = column(m.captured(1)), r1 = m.captured(2).toLongLong();
    const qint64 c2 = m.captured(3).isEmpty() ? c1 : column(m.captured(3));
    const qint64 r2 = m.captured(4).isEmpty() ? r1 : m.captured(4).toLongLong();
    return (std::abs(c2 - c1) + 1) * (std::abs(r2 - r1) + 1);
}

// The dimension a worksheet part gives near its start, as spreadsheet programs write it.
QString partDimension(const ZipPackage &package, const QString &part)
{
    zip_t *zip = package.archive();
    const zip_int64_t index = zip ? zip_name_locate(zip, part.toUtf8().constData(), 0) : -1;
    zip_stat_t st;
    if (index < 0 || zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return {};
    zip_file_t *f = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!f)
        return {};
    QByteArray head(qsizetype(std::min<zip_uint64_t>(st.size + 1, 64 << 10)), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(f, head.data(), zip_uint64_t(head.size()));
    zip_fclose(f);
    head.resize(std::max<qsizetype>(0, qsizetype(got)));
    // before the cells: a dimension after the first cell is none
    const qsizetype data = head.indexOf("sheetData");
    static const QRegularExpression dimension(QStringLiteral("<(?:[\\w.-]+:)?dimension\\s+ref\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = dimension.match(QString::fromUtf8(data < 0 ? head : head.left(data)));
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// Scans every .xml and .rels entry for numeric character references (&#65; or &#x41;) whose value
// is above 0x10FFFF. It returns false on the first one and true when none is found or the package
// does not open.
bool characterReferencesSound(const QByteArray &bytes)
{
    ZipPackage package(bytes);
    if (!package.isOpen())
        return true;   // the reader refuses it itself
    zip_t *zip = package.archive();
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const QByteArray name(zip_get_name(zip, zip_uint64_t(i), 0));
        if (!name.endsWith(".xml") && !name.endsWith(".rels"))
            continue;
        zip_file_t *f = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!f)
            continue;
        struct Closer { zip_file_t *f; ~Closer() { zip_fclose(f); } } closer{f};
        // Each piece starts with the last 16 bytes of the previous one. A reference cut at a
        // piece's end parses as a shorter, smaller number, so it cannot fail early, and it is read
        // whole in the next piece.
        constexpr qsizetype Piece = 1 << 20, Kept = 16;   // a reference cut at a piece's end is read again
        QByteArray piece;
        for (;;) {
            const qsizetype kept = std::min(Kept, piece.size());
            piece = piece.right(kept);
            piece.resize(kept + Piece);
            const zip_int64_t got = zip_fread(f, piece.data() + kept, zip_uint64_t(Piece));
            if (got <= 0)
                break;
            piece.resize(kept + qsizetype(got));
            // Searching resumes two bytes past each "&#", so overlapping matches are still seen.
            for (qsizetype at = piece.indexOf("&#"); at >= 0; at = piece.indexOf("&#", at + 2)) {
                qsizetype i = at + 2;
                const bool hex = i < piece.size() && (piece[i] == 'x' || piece[i] == 'X');
                i += hex ? 1 : 0;
                quint64 code = 0;
                // At most 14 bytes from the '&' are read, which caps the digits so `code` cannot
                // overflow: for example, 11 hex digits stay far below 2^64.
                for (; i < piece.size() && i - at < 14; ++i) {
                    // Digits are looked up after lower-casing; 'a' to 'f' only count in hex form,
                    // so "&#1a" stops after "1".
                    const int digit = QByteArrayView("0123456789abcdef").indexOf(char(std::tolower(uchar(piece[i]))));
                    if (digit < 0 || digit >= (hex ? 16 : 10))
                        break;
                    code = code * (hex ? 16 : 10) + quint64(digit);
                }
                // "&#x110000;" gives 0x110000, one above the highest Unicode code point, and fails
                // the check.
                if (code > 0x10FFFF)
                    return false;
            }
        }
    }
    return true;
}

// Returns -1 when the package or the .xlsx workbook cannot be read. .xlsx counts the sheet
// elements in the workbook; .ods counts "table" start tags in content.xml, where "table:table-row"
// does not match because its local name differs.
int countSheets(const QByteArray &bytes, bool openDocument)
{
    ZipPackage package(bytes);
    if (!package.isOpen())
        return -1;
    if (!openDocument) {
        pugi::xml_document book;
        if (!parse(book, package.read(QStringLiteral("xl/workbook.xml"))))
            return -1;
        int count = 0;
        for (pugi::xml_node s : book.document_element().child("sheets").children())
            count += is(s, "sheet") ? 1 : 0;
        return count;
    }
    const qint64 tables = countTagsInPart(package, QStringLiteral("content.xml"), "table", [] {});
    return int(std::min<qint64>(tables, std::numeric_limits<int>::max()));
}

// Returns -1 when the package does not open, and also when the cheap estimate shows no need to
// count; otherwise it returns the number of cell start tags across all worksheet parts.
qint64 countClaimedCells(const QByteArray &bytes, qint64 limit, ReadBudget &budget)
{
    ZipPackage package(bytes);
    if (!package.isOpen())
        return -1;
    const QStringList parts = xlsxSheetParts(package);
    // Each cell the reader keeps is an element of its own, at least `<c s="1"/>`: parts smaller
    // than that many of them cannot hold too many, whatever they claim.
    constexpr qint64 SmallestCell = 10;
    qint64 claimed = 0, partBytes = 0;
    for (const QString &part : parts) {
        claimed += dimensionCells(partDimension(package, part));
        zip_stat_t st;
        if (zip_stat(package.archive(), part.toUtf8().constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            partBytes += qint64(st.size);
    }
    // With a limit of 1,000,000, sheets claiming at most that many cells in under 10,000,000 part
    // bytes are passed without reading a single cell tag.
    if (claimed <= limit && partBytes < limit * SmallestCell)
        return -1;
    qint64 cells = 0;
    for (const QString &part : parts)
        cells += countTagsInPart(package, part, "c", [&] { budget.poll(); });
    return cells;
}

// Sheets are matched to worksheet parts by position; extra parts or extra records are left alone.
void supplementXlsx(const QByteArray &bytes, SheetRecs &sheets)
{
    ZipPackage package(bytes);
    if (!package.isOpen())
        return;
    const QStringList parts = xlsxSheetParts(package);
    for (qsizetype index = 0; index < parts.size() && size_t(index) < sheets.size(); ++index) {
        SheetRec &rec = *sheets[size_t(index)];
        const QString &part = parts[index];
        // Only a sheet that holds what is looked for is read as a whole document.
        if (part.isEmpty()
            || !package.contains(part, {"inlineStr", "hidden=\"1\"", "hidden=\"true\"", "hidden='1'", "hidden='true'"}))
            continue;
        pugi::xml_document sheet;
        if (!parse(sheet, package.read(part)))
            continue;
        for (pugi::xml_node top : sheet.document_element().children()) {
            if (is(top, "cols")) {
                for (pugi::xml_node c : top.children()) {
                    if (!attr(c, "hidden").as_bool())
                        continue;
                    // min and max are 1-based column numbers, and hiddenCols stores them as they
                    // are.
                    const int first = attr(c, "min").as_int(), last = std::min(attr(c, "max").as_int(), MaxCols - 1);
                    // At most 4096 columns are taken from one column element, counted from `min`:
                    // min=1 with max=16384 hides columns 1 to 4096.
                    for (int col = std::max(first, 1); col <= last && col - first < 4096; ++col)
                        rec.hiddenCols.insert(col);
                }
            } else if (is(top, "sheetData")) {
                for (pugi::xml_node row : top.children()) {
                    const int r = attr(row, "r").as_int();
                    // Hidden rows are stored by their 1-based r; a row without a usable r adds
                    // nothing.
                    if (attr(row, "hidden").as_bool() && r >= 1 && r < MaxRows)
                        rec.hiddenRows.insert(r);
                    for (pugi::xml_node c : row.children()) {
                        if (std::strcmp(attr(c, "t").value(), "inlineStr") != 0)
                            continue;
                        int cr = 0, cc = 0;
                        // cellAddress gives 0-based indices, which is what rec.at takes here.
                        if (!cellAddress(text(attr(c, "r")), cr, cc))
                            continue;
                        // plain or rich: every <t> inside <is> in order
                        QString value;
                        for (pugi::xml_node inl : c.children()) {
                            if (!is(inl, "is"))
                                continue;
                            for (pugi::xml_node t : inl.children()) {
                                if (is(t, "t")) {
                                    value += QString::fromUtf8(t.text().get());
                                } else if (is(t, "r")) {
                                    for (pugi::xml_node rt : t.children())
                                        if (is(rt, "t"))
                                            value += QString::fromUtf8(rt.text().get());
                                }
                            }
                        }
                        CellRec &cell = rec.at(cr, cc);
                        // A cell that already has content is left as it is; only empty cells take
                        // the inline text.
                        if (cell.kind == CellRec::Empty) {
                            cell.kind = CellRec::Text;
                            cell.text = value;
                        }
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------- .ods

namespace {

// A number, percentage, currency, date or time style of OpenDocument in Excel's notation, which
// the import already reads.
QString numberCode(const pugi::xml_node &style)
{
    QString code;
    for (pugi::xml_node p : style.children()) {
        const bool longForm = std::strcmp(attr(p, "style").value(), "long") == 0;
        if (is(p, "number")) {
            const int decimals = std::max(0, attr(p, "decimal-places").as_int(0));
            code += attr(p, "grouping").as_bool() ? QStringLiteral("#,##0") : QStringLiteral("0");
            if (decimals > 0)
                code += u'.' + QString(std::min(decimals, 15), u'0');
        } else if (is(p, "text")) {
            code += u'"' + QString::fromUtf8(p.text().get()) + u'"';
        } else if (is(p, "currency-symbol")) {
            code += QString::fromUtf8(p.text().get());
        } else if (is(p, "year")) {
            code += longForm ? QStringLiteral("yyyy") : QStringLiteral("yy");
        } else if (is(p, "month")) {
            code += attr(p, "textual").as_bool() ? (longForm ? QStringLiteral("mmmm") : QStringLiteral("mmm"))
                                                 : (longForm ? QStringLiteral("mm") : QStringLiteral("m"));
        } else if (is(p, "day")) {
            code += longForm ? QStringLiteral("dd") : QStringLiteral("d");
        } else if (is(p, "hours")) {
            code += longForm ? QStringLiteral("hh") : QStringLiteral("h");
        } else if (is(p, "minutes")) {
            code += QStringLiteral("[mm]");   // minutes, never months
        } else if (is(p, "seconds")) {
            code += QStringLiteral("ss");
        } else if (is(p, "am-pm")) {
            code += QStringLiteral("AM/PM");
        }
    }
    // A percentage style whose parts already give a '%' gets no second one.
    if (is(style, "percentage-style") && !code.contains(u'%'))
        code += u'%';
    return code;
}

} // namespace

namespace {

// Frozen rows and columns, which OpenDocument keeps with the view in settings.xml: per table a
// split mode 2 (frozen) and the split's position in columns ("Horizontal") or rows ("Vertical").
void readFrozenPanes(const QByteArray &settingsXml, SheetRecs &sheets)
{
    pugi::xml_document settings;
    if (!parse(settings, settingsXml))
        return;
    const pugi::xml_node tables = settings.find_node([](const pugi::xml_node &n) {
        return is(n, "config-item-map-named") && std::strcmp(attr(n, "name").value(), "Tables") == 0;
    });
    for (pugi::xml_node entry : tables.children()) {
        const QString table = text(attr(entry, "name"));
        QHash<QString, int> items;
        for (pugi::xml_node item : entry.children())
            if (is(item, "config-item"))
                items.insert(text(attr(item, "name")), item.text().as_int());
        for (auto &sheet : sheets) {
            // Every sheet record with the table's name takes the settings.
            if (sheet->name != table)
                continue;
            if (items.value(QStringLiteral("HorizontalSplitMode")) == 2)
                sheet->frozenCols = std::clamp(items.value(QStringLiteral("HorizontalSplitPosition")), 0, MaxCols - 2);
            if (items.value(QStringLiteral("VerticalSplitMode")) == 2)
                sheet->frozenRows = std::clamp(items.value(QStringLiteral("VerticalSplitPosition")), 0, MaxRows - 2);
        }
    }
}

// A cell's text: its paragraphs, one line each.
QString paragraphs(const pugi::xml_node &cell)
{
    QStringList lines;
    for (pugi::xml_node p : cell.children())
        if (is(p, "p"))
            lines << QString::fromUtf8(p.child_value());
    return lines.join(u'\n');
}

// The reader takes a row repeated (number-rows-repeated) once and goes on after the repeat:
// its cells from column 0 up to `width` are given to the rows after it up to `end`, each
// counted against the workbook's limits. A row without values makes no cells; one of formats
// only makes them unless it runs to the sheet's last row, as LibreOffice ends every sheet.
void repeatRow(SheetRec &rec, int row, int width, int end)
{
    struct Source { int col; CellRec cell; CellMore more; };
    std::vector<Source> sources;
    bool values = false;
    for (int col = 0; col < width; ++col) {
        if (const CellRec *c = rec.cells.find({row, col})) {
            // The cell and its extras are copied out first, so the source values stay the same
            // while rows below are written.
            sources.push_back({col, *c, rec.moreOf(*c)});
            // The copy's `more` field is cleared; a copy that has a formula or number code gets
            // its own extras through moreOf below.
            sources.back().cell.more = 0;
            values = values || c->kind != CellRec::Empty;
        }
    }
    // For example, a format-only row repeated down to MaxRows - 1 is skipped, while the same row
    // repeated 3 times also fills the next 2 rows.
    if (sources.empty() || (!values && end >= MaxRows - 1))
        return;
    for (int r = row + 1; r < end; ++r) {
        for (const Source &s : sources) {
            CellRec &c = rec.at(r, s.col, s.cell.kind != CellRec::Empty);
            c = s.cell;
            if (!s.more.formula.isEmpty() || !s.more.numberCode.isEmpty())
                rec.moreOf(c) = s.more;
        }
    }
}

} // namespace

// Reads settings.xml for frozen panes, then styles.xml and content.xml for data styles, and walks
// each table in content.xml with a 0-based row and column cursor.
void supplementOds(const QByteArray &bytes, SheetRecs &sheets)
{
    ZipPackage package(bytes);
    if (!package.isOpen())
        return;
    readFrozenPanes(package.read(QStringLiteral("settings.xml")), sheets);
    pugi::xml_document content;
    if (!parse(content, package.read(QStringLiteral("content.xml"))))
        return;
    const pugi::xml_node root = content.document_element();
    // Data styles stand in the shared styles or beside the cell styles that name them.
    QHash<QString, QString> dataCodes, cellData;   // data style -> code; cell style -> data style
    pugi::xml_document shared;
    parse(shared, package.read(QStringLiteral("styles.xml")));
    // Shared styles are read first, so a style of the same name in content.xml replaces the shared
    // one in the hashes.
    for (const pugi::xml_node &top : {shared.document_element(), root}) {
        for (pugi::xml_node block : top.children()) {
            if (!is(block, "automatic-styles") && !is(block, "styles"))
                continue;
            for (pugi::xml_node st : block.children()) {
                const QString name = text(attr(st, "name"));
                if (is(st, "style")) {
                    if (const pugi::xml_attribute d = attr(st, "data-style-name"))
                        cellData.insert(name, text(d));
                } else if (is(st, "number-style") || is(st, "percentage-style") || is(st, "currency-style")
                           || is(st, "date-style") || is(st, "time-style")) {
                    dataCodes.insert(name, numberCode(st));
                }
            }
        }
    }
    // If several spreadsheet bodies exist, the last one is used; with none, the loop below sees no
    // tables.
    pugi::xml_node body;
    for (pugi::xml_node b : root.children())
        if (is(b, "body"))
            for (pugi::xml_node sp : b.children())
                if (is(sp, "spreadsheet"))
                    body = sp;
    size_t index = 0;
    for (pugi::xml_node table : body.children()) {
        if (!is(table, "table"))
            continue;
        if (index >= sheets.size())
            break;
        SheetRec &rec = *sheets[index++];
        int row = 0, col = 0;
        auto walkRow = [&](pugi::xml_node tr) {
            // Hidden rows are stored 1-based, at most 4096 for one repeated row element and never
            // at MaxRows - 1 or beyond.
            const int repeat = count(tr, "number-rows-repeated");
            const QString visibility = text(attr(tr, "visibility"));
            if (!visibility.isEmpty() && visibility != QStringLiteral("visible"))
                for (int r = row; r < row + repeat && r < MaxRows - 1 && r - row < 4096; ++r)
                    rec.hiddenRows.insert(r + 1);
            // Repeated rows repeat empty or equal cells; the first carries what matters here.
            int c = 0;
            for (pugi::xml_node cell : tr.children()) {
                const bool covered = is(cell, "covered-table-cell");
                if (!is(cell, "table-cell") && !covered)
                    continue;
                const int cols = count(cell, "number-columns-repeated");
                // Covered cells carry no data of their own but still move the column cursor by
                // their repeat count below.
                if (!covered && c < MaxCols - 1 && row < MaxRows - 1) {
                    const int spanCols = count(cell, "number-columns-spanned");
                    const int spanRows = count(cell, "number-rows-spanned");
                    if (spanCols > 1 || spanRows > 1) {
                        // The range is 1-based, with the column first: a cell at c=2, row=0
                        // spanning 3 columns and 2 rows gives (3, 1, 5, 2).
                        const CellRange m(c + 1, row + 1, std::min(c + spanCols, MaxCols - 1),
                                          std::min(row + spanRows, MaxRows - 1));
                        if (!m.isSingleCell()) {
                            rec.merges.append(m);
                            // maxRow and maxCol are 0-based, hence the minus one from the range's
                            // 1-based far corner.
                            rec.maxRow = std::max(rec.maxRow, m.row2 - 1);
                            rec.maxCol = std::max(rec.maxCol, m.col2 - 1);
                        }
                    }
                    const QString type = text(attr(cell, "value-type"));
                    // The reader passes on a formula's saved number but not its saved text.
                    if (type == QStringLiteral("string") && attr(cell, "formula")) {
                        CellRec &rc = rec.at(row, c);
                        // Only a formula cell the reader left without a result takes the saved
                        // text, from string-value or else from its paragraphs.
                        if (rc.kind == CellRec::Formula && !rc.hasResult) {
                            rc.text = attr(cell, "string-value") ? text(attr(cell, "string-value")) : paragraphs(cell);
                            rc.hasResult = rc.textResult = true;
                        }
                    }
                    // Cell style name leads to data style name and then to code; a missing link at
                    // either step gives an empty code.
                    const QString code = dataCodes.value(cellData.value(text(attr(cell, "style-name"))));
                    const bool amount = type == QStringLiteral("percentage") || type == QStringLiteral("currency");
                    // Percentages and currencies always get a number code. Other typed cells get
                    // one only when a code was found, and strings and untyped cells get none.
                    if (amount || (!code.isEmpty() && type != QStringLiteral("string") && !type.isEmpty())) {
                        // A horizontally repeated cell gets the code on each copy, capped at 4096
                        // copies and at MaxCols - 1.
                        for (int k = 0; k < cols && c + k < MaxCols - 1 && k < 4096; ++k) {
                            CellRec &rc = rec.at(row, c + k);
                            if (amount && rc.kind == CellRec::Empty) {
                                rc.kind = CellRec::Number;
                                rc.number = attr(cell, "value").as_double();
                            }
                            // A percentage without a known code falls back to "0%".
                            rec.moreOf(rc).numberCode = code.isEmpty() && type == QStringLiteral("percentage") ? QStringLiteral("0%") : code;
                        }
                    }
                }
                c += cols;
            }
            // The row's width is the cursor after its last cell, so repeated rows get exactly the
            // columns the row described.
            if (repeat > 1 && row < MaxRows - 2)
                repeatRow(rec, row, std::min(c, MaxCols - 1), std::min(row + repeat, MaxRows - 1));
            // The cursor moves past all repeats, so the next row element starts below them.
            row += repeat;
        };
        for (pugi::xml_node part : table.children()) {
            if (is(part, "table-column")) {
                const int repeat = count(part, "number-columns-repeated");
                const QString visibility = text(attr(part, "visibility"));
                if (!visibility.isEmpty() && visibility != QStringLiteral("visible"))
                    for (int k = col; k < col + repeat && k < MaxCols - 1 && k - col < 4096; ++k)
                        rec.hiddenCols.insert(k + 1);
                col += repeat;
            } else if (is(part, "table-row")) {
                walkRow(part);
            } else if (is(part, "table-rows") || is(part, "table-header-rows") || is(part, "table-row-group")) {
                for (pugi::xml_node tr : part.children())
                    if (is(tr, "table-row"))
                        walkRow(tr);
            } else if (is(part, "table-columns") || is(part, "table-header-columns")) {
                // Columns inside these groups only move the column cursor; their visibility is not
                // read here.
                for (pugi::xml_node tc : part.children())
                    if (is(tc, "table-column"))
                        col += count(tc, "number-columns-repeated");
            }
            // Once the cursor passes the last row, the rest of the table is not walked.
            if (row >= MaxRows)
                break;
        }
    }
}

} // namespace cellctrl::import
