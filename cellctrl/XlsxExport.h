#pragma once
// The Excel export of the cell surface: every sheet of a workbook as an xlsx worksheet with
// values, formats, merges, sizes and floating pictures. Works on the bare workbook, so hidden
// controls and batch exports need no view.
#include "Workbook.h"

#include <QString>

namespace cellctrl {

// Writes the file (xlsx content, whatever the name's extension). False when it is not written.
bool exportXlsx(const Workbook &book, const QString &fileName);

} // namespace cellctrl
