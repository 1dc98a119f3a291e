#pragma once
// Text files as tables: lines of fields separated by tabs or commas, fields in double quotes
// where they hold a separator, a quote or a line break (CSV). Reading tells UTF-8 (with or
// without a byte-order mark) and UTF-16 with a mark from GBK by the bytes themselves; writing
// gives GBK (GB18030 throughout when a character has no GBK code, so nothing is lost and one
// reader reads the whole file) or UTF-8 with a mark, which spreadsheets read as such.
#include "CellReadProgress.h"
#include "Workbook.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace cellctrl {

enum class TextEncoding { Gbk, Utf8, Utf16 };

// The text of a file's bytes, and which encoding it was read as.
QString decodeTextFile(const QByteArray &bytes, TextEncoding *found = nullptr);
QByteArray encodeTextFile(const QString &text, TextEncoding encoding);

// Tab when the first lines hold tabs, else comma (outside quoted fields).
QChar detectSeparator(const QString &text);
// Rows of fields; a final line break adds no empty row. A quote opens a quoted field only at
// the field's start; anywhere else it is a character of the field (an inch mark: 管径2"), as
// spreadsheet programs read CSV. Stops early, with what it has, when `progress` is cancelled.
QVector<QStringList> splitFields(const QString &text, QChar separator, ReadProgress *progress = nullptr);
// One line of fields, quoted where needed.
QString joinFields(const QStringList &fields, QChar separator);

// A one-sheet workbook of the rows (texts as typed), labelled `label`; false with a reason when
// the rows do not fit a sheet.
bool workbookFromRows(const QVector<QStringList> &rows, const QString &label, WorkbookData &out, QString *error = nullptr,
                      ReadProgress *progress = nullptr);

// A text file read as a table (decoded, split at its separator), labelled by the file's name;
// false with a reason when it cannot be read, does not fit a sheet or `progress` was cancelled.
bool importTextFile(const QString &path, WorkbookData &out, QString *error = nullptr, ReadProgress *progress = nullptr);

// The shown texts of a sheet's used part (from A1 to the last cell holding something), lines
// ending in CR LF. Cells a merged range covers, other than its top-left one, are empty.
QString sheetAsText(const Workbook &book, int sheet, QChar separator);

} // namespace cellctrl
