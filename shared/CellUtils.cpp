#include "CellUtils.h"

#include "Workbook.h"
#include "WorkbookIO.h"

#include <zlib.h>

#include <climits>

QByteArray zlibCompress(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const int rc = compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                             reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()),
                             Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

bool zlibInflate(const QByteArray &stream, QByteArray &out, qsizetype maxSize)
{
    if (stream.isEmpty() || stream.size() > qsizetype(UINT_MAX))
        return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    QByteArray result;
    // Workbook bytes of a form compress eight to one and more. Room for sixteen costs only
    // address space (the bytes are not touched until written) and spares the copies of growing.
    result.resize(std::min<qsizetype>(maxSize, std::max<qsizetype>(64 * 1024, stream.size() * 16)));
    qsizetype used = 0;
    int rc = Z_OK;
    while (true) {
        if (used == result.size()) {
            if (result.size() >= maxSize) {
                rc = Z_MEM_ERROR;
                break;
            }
            result.resize(std::min<qsizetype>(maxSize, result.size() * 2));
        }
        zs.next_out = reinterpret_cast<Bytef *>(result.data() + used);
        zs.avail_out = uInt(std::min<qsizetype>(result.size() - used, UINT_MAX));
        const uInt before = zs.avail_out;
        // Z_FINISH: the whole stream is here, so zlib keeps no copy of its window when the
        // output fits; when it does not, the call goes on with more room as usual.
        rc = inflate(&zs, Z_FINISH);
        used += before - zs.avail_out;
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR))
            break;
        if (zs.avail_out != 0)
            break;   // room left but no end: the stream is cut short
    }
    const bool complete = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    if (!complete)
        return false;
    result.truncate(used);
    out = result;
    return true;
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
