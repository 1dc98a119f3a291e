/*
 * Streams a whole file through zlib's CRC-32 in fixed-size blocks and formats checksums as
 * hexadecimal text; FileCrc32Hex simply chains the two.
 */
#include "uCrc32.h"

#include <QFile>
#include <QFileInfo>
#include <zlib.h>

uint32_t FileCrc32(const QString &path)
{
    // Only plain files: reading a pipe or a device could block or never end.
    if (!QFileInfo(path).isFile())
        return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // zlib returns the starting CRC when given a null buffer.
    uLong crc = crc32(0L, Z_NULL, 0);
    QByteArray block(65521, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        // A read error mid-file gives 0, the same as an unopenable file.
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(n));
    }
    return uint32_t(crc);
}

QString Crc32Hex(uint32_t crc)
{
    // Zero-padding keeps eight digits: 0x1A2B becomes "00001A2B".
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

QString FileCrc32Hex(const QString &path) { return Crc32Hex(FileCrc32(path)); }
