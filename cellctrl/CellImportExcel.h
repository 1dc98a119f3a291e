#pragma once
// Spreadsheet files read into a new workbook: .xlsx and .ods through liborcus (values, formulas
// our engine can compute, merges, fonts, colours, fills, borders, alignment, number formats,
// column widths and row heights, hidden rows and columns), and old .xls through libfreexl
// (values only: that library reads no formats). The kind is told by the file's content, not
// its name. Nothing is half read: either the whole workbook comes back or an error says why.
#include "CellReadProgress.h"
#include "Workbook.h"

#include <QString>
#include <QStringList>

namespace cellctrl {

enum class SpreadsheetKind { Unknown, Xlsx, Ods, Xls };

SpreadsheetKind spreadsheetKind(const QString &path);

// What came in otherwise than the file has it: formulas our engine cannot compute, which keep
// the value the file saved with them, and defined names the workbook cannot hold. Each line
// names the place and says why.
struct ImportNotes {
    SpreadsheetKind kind = SpreadsheetKind::Unknown;   // what the file was read as
    QStringList formulasAsValues;
    QStringList namesLeftOut;
    bool isEmpty() const { return formulasAsValues.isEmpty() && namesLeftOut.isEmpty(); }
    // One message for the user; empty when there is nothing to say.
    QString message() const;
};

// Reads the file into `out` (one sheet per worksheet, labelled as in the file, with its
// defined names and frozen panes). A file with more sheets or cells than a workbook holds is
// refused as soon as that is known, never read whole first. `progress` (may be null) is kept
// up to date and stops the reading when cancelled: false then, `out` untouched.
bool importSpreadsheet(const QString &path, WorkbookData &out, QString *error = nullptr, ImportNotes *notes = nullptr,
                       ReadProgress *progress = nullptr);

// Test seam: what the child that reads .xls files does instead of reading, and its time limit
// in milliseconds (0: the usual one).
enum class XlsReaderFault { None, Crash, Hang, Garbage };
void setXlsReaderFault(XlsReaderFault fault, int timeLimitMs = 0);

} // namespace cellctrl
