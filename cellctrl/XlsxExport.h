#pragma once
// The Excel export of the cell surface: every sheet of a workbook as an xlsx worksheet with
// values, formulas, formats, merges, sizes, frozen panes, floating and cell pictures, tips as
// comments, drop-down cells as list validations, web and mail links as hyperlinks, the page
// setup and the defined names Excel can hold. Typed text the sheet computes with goes out as
// numbers and dates, shown as the sheet shows them. Notes are the programs' own (choice lists,
// variable-cell marks) and stay out. Works on the bare workbook, so hidden controls and batch
// exports need no view.
#include "Workbook.h"

#include <QString>
#include <QStringList>

namespace cellctrl {

struct XlsxExportReport {
    int namesWritten = 0;
    // Defined names that Excel or the writer cannot hold ("[AUTOID]", "开工日期[DATE]", "A1", a
    // name or a reference too long for the writer): left out.
    QStringList namesLeftOut;
    // Cells whose text (or comment) was longer than a cell of the format holds and went out cut
    // at a whole character, as "sheet label!A1" ("…（批注）" for a comment).
    QStringList cutCells;
    // Why the file was not written; empty on success.
    QString error;
};

// Writes the file (xlsx content, whatever the name's extension) through a temporary file, so a
// failed write leaves an existing file as it was. False when it is not written.
bool exportXlsx(const Workbook &book, const QString &fileName, XlsxExportReport *report = nullptr);

// What the user is told after an export about the cells cut and the defined names left out
// (as a report lists them); empty when nothing was cut or left out.
QString xlsxExportNotesText(const QStringList &cutCells, const QStringList &namesLeftOut);

// True when Excel accepts `name` as a defined name: a letter, "_" or "\" first, then letters,
// digits, "_", "." or "\", at most 255 characters, and not readable as a cell address.
bool isExcelDefinedName(const QString &name);

} // namespace cellctrl
