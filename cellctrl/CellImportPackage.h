#pragma once
// Inside the spreadsheet import (CellImportExcel.cpp): what it collects of a file before the
// workbook is built, and the second look at the package's XML for what the orcus readers of
// this Debian release leave out: strings written inside the cells of an .xlsx (openpyxl
// writes them so), hidden rows and columns, and in an .ods merged cells, percentages and
// currencies and the number formats of the cells.
#include "Workbook.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace cellctrl::import {

struct CellRec {
    enum Kind { Empty, Text, Number, Bool, Formula };
    Kind kind = Empty;
    QString text;
    double number = 0;
    bool isDate = false;
    size_t xf = 0;
    bool hasXf = false;
    QString formula;       // as our engine writes it
    bool hasResult = false;   // the file carries the formula's last value
    QString numberCode;    // a number format of the cell's own, in Excel's notation
};

struct SheetRec {
    QString name;
    std::map<std::pair<int, int>, CellRec> cells;   // (row, col), 0-based as the file counts
    QMap<int, int> colWidths, rowHeights;          // pixels
    QSet<int> hiddenCols, hiddenRows;               // 1-based
    QVector<CellRange> merges;                      // 1-based
    int maxRow = -1, maxCol = -1;
    int frozenCols = 0, frozenRows = 0;

    CellRec &at(int row, int col)
    {
        maxRow = std::max(maxRow, row);
        maxCol = std::max(maxCol, col);
        return cells[{row, col}];
    }
};

using SheetRecs = std::vector<std::unique_ptr<SheetRec>>;

// Limits of what one file may make the reader walk.
inline constexpr qint64 MaxPartSize = qint64(64) << 20;
// What all parts of a package may hold together once inflated: several times what a workbook
// of the most cells the model stores takes as XML.
inline constexpr qint64 MaxPackageContent = qint64(1) << 30;

// Whether the package's directory can be trusted with the sizes it gives. The orcus reader
// finds the end record as the last one in the bytes and takes every entry's sizes from the
// central directory as they stand, allocating what they say before it reads; so every size
// must fit the bytes there are: an entry's data lies inside the archive before the directory,
// an inflated size is no more than deflate can make of the compressed one, a stored entry
// is as long as it is, and all inflated sizes together stay under MaxPackageContent.
bool packageSizesSound(const QByteArray &package);

// The package with relationship targets named from the root ("/xl/worksheets/sheet1.xml")
// rewritten relative to their folder, as the reader looks for them; the bytes unchanged when
// nothing needs it or the package cannot be opened.
QByteArray relativePartNames(const QByteArray &package);

// What the orcus readers leave out, added to the sheets they read (same order as in the file).
void supplementXlsx(const QByteArray &package, SheetRecs &sheets);
void supplementOds(const QByteArray &package, SheetRecs &sheets);

} // namespace cellctrl::import
