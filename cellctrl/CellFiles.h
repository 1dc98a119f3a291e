#pragma once
// Workbook files (".cll"): the workbook bytes of WorkbookIO in a file of their own. Reading
// refuses what is missing, unreadable, too large or no workbook, with a reason; writing goes
// through a temporary file, so a failed write leaves the old file whole.
#include "Workbook.h"

#include <QString>

namespace cellctrl {

inline const QString WorkbookFileSuffix = QStringLiteral("cll");
inline constexpr qint64 MaxWorkbookFileSize = qint64(1) << 30;

bool readWorkbookFile(const QString &path, WorkbookData &out, QString *error = nullptr);
bool writeWorkbookFile(const QString &path, const WorkbookData &data, QString *error = nullptr);

// Writes a file through a temporary one beside it, which `produce` fills and which then
// replaces `path`; for writers that want a file name (PDF, xlsx). False with a reason when
// `produce` fails or the file cannot be put in place.
bool produceFile(const QString &path, const std::function<bool(const QString &tempPath)> &produce,
                 QString *error = nullptr);

} // namespace cellctrl
