#pragma once
// CRC-32 (IEEE 802.3) of whole files, the checksum the manifests carry.
#include <QString>
#include <cstdint>

// 0 when the file cannot be read, so an unreadable file never matches a real checksum.
uint32_t FileCrc32(const QString &path);
// 8 upper-case hexadecimal digits.
QString FileCrc32Hex(const QString &path);
QString Crc32Hex(uint32_t crc);
