#pragma once
// Workbook bytes: the buffer behind SaveToBuffer/LoadFromBuffer and the "*.cll" file.
//
//   8 bytes magic "QRWBOOK\x1a", 2 bytes version (big-endian, currently 2), then one CBOR map.
//
// The reader builds a complete new WorkbookData and checks every count, length and index
// before handing it over; any byte string either loads or gives an error text.
#include "Workbook.h"

#include <QByteArray>
#include <QString>

namespace cellctrl {

inline constexpr char WorkbookMagic[] = "QRWBOOK\x1a";
inline constexpr int WorkbookMagicSize = 8;
inline constexpr int WorkbookVersion = 2;

QByteArray saveWorkbook(const WorkbookData &data);
// On failure returns false, leaves `out` untouched and sets `error`.
bool loadWorkbook(const QByteArray &bytes, WorkbookData &out, QString *error = nullptr);

} // namespace cellctrl
