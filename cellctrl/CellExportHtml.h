#pragma once
// The workbook as one self-contained web page: every sheet a table with its column widths and
// row heights, merges as spans, borders, fonts, colours and alignment as styles, and the
// pictures (floating, in cells, behind the sheet) inside the page as data: URLs, so the one
// file can be mailed or put on a share and shows the same everywhere.
#include "Workbook.h"

#include <QByteArray>
#include <QString>

namespace cellctrl {

// UTF-8 bytes of the page; `title` names it (the file's base name).
QByteArray workbookAsHtml(const Workbook &book, const QString &title);

// True for a cell's link that a reader can follow from a file (web and mail addresses).
bool linkable(const QString &link);

} // namespace cellctrl
