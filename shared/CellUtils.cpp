#include "CellUtils.h"

#include "TCell.h"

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

QByteArray CellToText(TCell *cell, bool compress, bool encode)
{
    if (!cell)
        return {};
    QByteArray bytes;
    if (cell->SaveToBuffer(bytes) <= 0)
        return {};
    if (compress)
        bytes = zlibCompress(bytes);
    if (encode)
        bytes = Base64Encode(bytes, true);
    return bytes;
}

bool TextToCell(TCell *cell, const QByteArray &text, bool inflate, bool resetOnFailure, SheetLoadResult *result)
{
    Q_UNUSED(resetOnFailure);
    SheetLoadResult outcome = SheetLoadResult::NoCell;
    auto finish = [&](SheetLoadResult r) {
        outcome = r;
        if (result)
            *result = r;
        return r == SheetLoadResult::Loaded;
    };
    if (!cell)
        return finish(SheetLoadResult::NoCell);

    cell->CellOp161(0);
    cell->CellOp158();
    if (text.isEmpty()) {
        cell->ResetContent();
    } else {
        QByteArray bytes = Base64Decode(text);
        bool decoded = true;
        if (inflate) {
            QByteArray inflated;
            decoded = zlibInflate(bytes, inflated);
            bytes = inflated;
        }
        // Either the text's workbook or a blank one follows, so the old workbook goes first:
        // its storage is then reused by the new one instead of both being held at once.
        if (decoded)
            cell->ResetContent();
        if (!decoded) {
            outcome = SheetLoadResult::NotDecoded;
        } else if (cell->LoadFromBuffer(bytes)) {
            cell->CellOp174();
            outcome = SheetLoadResult::Loaded;
        } else {
            outcome = SheetLoadResult::Refused;
        }
        if (outcome != SheetLoadResult::Loaded)
            cell->ResetContent();
    }
    cell->SetModified(0);
    cell->CellOp161(1);
    return finish(text.isEmpty() ? SheetLoadResult::Empty : outcome);
}

QByteArray GetSheetText(TCell *cell, int format)
{
    if (format != 0)
        return {};
    return CellToText(cell, true, true);
}

bool LoadSheetText(TCell *cell, const QByteArray &text, int format, SheetLoadResult *result)
{
    auto finish = [&](SheetLoadResult r) {
        if (result)
            *result = r;
        return false;
    };
    if (!cell)
        return finish(SheetLoadResult::NoCell);
    if (text.isEmpty()) {
        cell->ResetContent();
        cell->CellOp158();
        cell->SetModified(0);
        return finish(SheetLoadResult::Empty);
    }
    if (format != 0)
        return finish(SheetLoadResult::OtherFormat);
    return TextToCell(cell, text, true, false, result);
}
