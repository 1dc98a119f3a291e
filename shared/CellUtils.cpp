#include "CellUtils.h"

#include "Workbook.h"
#include "WorkbookIO.h"

#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>

// zlib's own Adler-32 is a byte-at-a-time loop: on a form it cost a third as much as inflating
// it. libdeflate gives the same checksum several times faster, and its inflater reads any
// zlib stream in half the time.
QByteArray zlibCompress(const QByteArray &data)
{
    // What compress2 writes at the default level, byte for byte: zlib deflates the body, the
    // two-byte header and the checksum after the body are written here.
    if (data.size() > qsizetype(UINT_MAX))
        return {};
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const uLong bound = deflateBound(&zs, uLong(data.size()));
    QByteArray out(qsizetype(bound) + 6, Qt::Uninitialized);
    auto *const o = reinterpret_cast<Bytef *>(out.data());
    o[0] = 0x78;   // deflate, 32 KB window
    o[1] = 0x9C;   // default level, no dictionary, header check
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = o + 2;
    zs.avail_out = uInt(bound);
    const int rc = deflate(&zs, Z_FINISH);
    const uLong body = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return {};
    qToBigEndian(quint32(libdeflate_adler32(1, data.constData(), size_t(data.size()))), o + 2 + body);
    out.truncate(qsizetype(body) + 6);
    return out;
}

bool zlibInflate(const QByteArray &stream, QByteArray &out, qsizetype maxSize)
{
    if (stream.isEmpty())
        return false;
    // One inflater a thread, kept rather than allocated for every text.
    thread_local const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
        return false;
    // Workbook bytes of a form compress eight to one and more. Room for sixteen costs only
    // address space (the bytes are not touched until written); a stream that needs more is
    // inflated again into twice the room.
    qsizetype room = std::min<qsizetype>(maxSize, std::max<qsizetype>(64 * 1024, stream.size() * 16));
    while (true) {
        QByteArray result(room, Qt::Uninitialized);
        size_t read = 0, written = 0;
        const libdeflate_result rc = libdeflate_zlib_decompress_ex(
            inflater.get(), stream.constData(), size_t(stream.size()), result.data(), size_t(room), &read, &written);
        if (rc == LIBDEFLATE_SUCCESS) {
            if (read != size_t(stream.size()))
                return false;   // bytes after the end of the stream
            result.truncate(qsizetype(written));
            out = result;
            return true;
        }
        if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || room >= maxSize)
            return false;
        room = std::min<qsizetype>(maxSize, room * 2);
    }
}

namespace {
SheetCompressor g_compressor = nullptr;
} // namespace

void setSheetCompressorForTesting(SheetCompressor compressor)
{
    g_compressor = compressor;
}

QString SheetSaveError(SheetSaveResult result)
{
    switch (result) {
    case SheetSaveResult::Saved:
        return {};
    case SheetSaveResult::TooLarge:
        return QStringLiteral("表格内容超过%1MB，无法保存。请删减文字或图片后再保存。").arg(MaxInflatedSheetSize >> 20);
    case SheetSaveResult::CompressFailed:
        return QStringLiteral("表格内容压缩失败，无法保存。");
    default:
        return QStringLiteral("表格内容无法转换。");
    }
}

QString SheetNotSavedMessage(const QString &reason)
{
    return QStringLiteral("表格未能保存：%1\n修改仍保留在表格中。").arg(reason);
}

SheetSaveResult encodeSheetText(const QByteArray &workbookBytes, bool compress, bool encode, QByteArray &text)
{
    text.clear();
    if (workbookBytes.isEmpty())
        return SheetSaveResult::Empty;
    // What a load would refuse must not be saved: the table would come back blank.
    if (workbookBytes.size() > MaxInflatedSheetSize)
        return SheetSaveResult::TooLarge;
    QByteArray bytes = workbookBytes;
    if (compress) {
        bytes = g_compressor ? g_compressor(bytes) : zlibCompress(bytes);
        if (bytes.isEmpty())
            return SheetSaveResult::CompressFailed;
    }
    text = encode ? Base64Encode(bytes, true) : bytes;
    return SheetSaveResult::Saved;
}

SheetLoadResult decodeSheetText(const QByteArray &text, bool inflate, QByteArray &workbookBytes)
{
    workbookBytes.clear();
    if (text.isEmpty())
        return SheetLoadResult::Empty;
    QByteArray bytes = Base64Decode(text);
    if (inflate) {
        QByteArray inflated;
        if (!zlibInflate(bytes, inflated))
            return SheetLoadResult::NotDecoded;
        bytes = inflated;
    }
    workbookBytes = bytes;
    return SheetLoadResult::Loaded;
}

namespace {

bool report(SheetLoadResult r, SheetLoadResult *result)
{
    if (result)
        *result = r;
    return r == SheetLoadResult::Loaded;
}

QByteArray report(SheetSaveResult r, QByteArray text, SheetSaveResult *result)
{
    if (result)
        *result = r;
    return r == SheetSaveResult::Saved ? text : QByteArray();
}

} // namespace

QByteArray CellToText(const cellctrl::Workbook &book, bool compress, bool encode, SheetSaveResult *result)
{
    QByteArray text;
    const SheetSaveResult r = encodeSheetText(cellctrl::saveWorkbook(book.data()), compress, encode, text);
    return report(r, text, result);
}

bool TextToCell(cellctrl::Workbook &book, const QByteArray &text, bool inflate, SheetLoadResult *result)
{
    QByteArray bytes;
    SheetLoadResult r = decodeSheetText(text, inflate, bytes);
    cellctrl::WorkbookData data;
    if (r == SheetLoadResult::Loaded && !cellctrl::loadWorkbook(bytes, data))
        r = SheetLoadResult::Refused;
    bytes = QByteArray();
    if (r == SheetLoadResult::Loaded)
        book.replaceData(std::move(data));
    else
        book.reset();
    book.setModified(false);
    return report(r, result);
}

QByteArray GetSheetText(const cellctrl::Workbook &book, int format, SheetSaveResult *result)
{
    if (format != 0)
        return report(SheetSaveResult::OtherFormat, {}, result);
    return CellToText(book, true, true, result);
}

bool LoadSheetText(cellctrl::Workbook &book, const QByteArray &text, int format, SheetLoadResult *result)
{
    if (!text.isEmpty() && format != 0)
        return report(SheetLoadResult::OtherFormat, result);
    return TextToCell(book, text, true, result);
}
