#include "CellBestFit.h"

#include "SheetPainter.h"
#include "WorkbookFormulas.h"

#include <QFontMetricsF>

#include <cmath>
#include <limits>

namespace cellctrl {

namespace {

// The painter's room around a text at zoom 1 (SheetPainter::Pass::paintTexts), and the grid
// line each cell gives up on its right and bottom edge.
constexpr int PadX = 3, PadY = 1, GridLine = 1;
constexpr qreal Unbounded = 1 << 20;

struct Measured {
    QString text;
    QFont font;
    bool wrap = false;
    int width = 0; // of the cell, or of the merge it heads, for wrapping
};

// The text a cell shows and the font it shows it in; empty text for a cell to leave out.
// With rowMerges the head of a merge lying in this row alone counts, measured in the merge.
Measured measured(const Workbook &book, int sheet, int col, int row, bool rowMerges = false)
{
    Measured m;
    m.width = book.sheet(sheet).colWidth(col);
    if (const auto merge = book.mergeAt(col, row, sheet); merge && !merge->isSingleCell()) {
        if (!rowMerges || merge->row1 != row || merge->row2 != row || merge->col1 != col)
            return m;
        m.width = 0;
        for (int c = merge->col1; c <= merge->col2; ++c)
            m.width += book.sheet(sheet).colWidth(c);
    }
    const Cell cell = book.cell(col, row, sheet);
    m.text = SheetPainter::displayText(book, cell);
    const WorkbookFormulas::RuleLook look = book.formulas().ruleLook(book.sheet(sheet), col, row);
    if (look.hasText && !m.text.isEmpty())
        m.text = look.text;
    if (m.text.isEmpty())
        return m;
    m.font = SheetPainter::cellFont(book, cell.format, 1.0);
    m.wrap = cell.format.textStyle & TextWrap;
    return m;
}

int rowHeightFor(const Workbook &book, int sheet, int row, bool rowMerges)
{
    if (!book.isValidSheet(sheet) || row < 1 || row >= book.sheet(sheet).rows)
        return 0;
    const Sheet &s = book.sheet(sheet);
    qreal best = -1;
    for (const CellSlot &slot : s.cells.row(row)) {
        const Measured m = measured(book, sheet, slot.col, row, rowMerges);
        if (m.text.isEmpty())
            continue;
        const qreal width = m.wrap ? std::max<qreal>(1, m.width - 2 * PadX - GridLine) : Unbounded;
        const QRectF box = QFontMetricsF(m.font).boundingRect(QRectF(0, 0, width, Unbounded),
                                                              m.wrap ? Qt::TextWordWrap : 0, m.text);
        best = std::max(best, box.height());
    }
    return best < 0 ? DefaultRowHeight : int(std::ceil(best)) + 2 * PadY + GridLine;
}

} // namespace

int bestRowHeight(const Workbook &book, int sheet, int row)
{
    return rowHeightFor(book, sheet, row, false);
}

int autoRowHeight(const Workbook &book, int sheet, int row, const CellFormat &plain)
{
    const int height = rowHeightFor(book, sheet, row, true);
    if (!height)
        return 0;
    const QRectF line = QFontMetricsF(SheetPainter::cellFont(book, plain, 1.0))
                            .boundingRect(QRectF(0, 0, Unbounded, Unbounded), 0, QStringLiteral("国"));
    const int plainHeight = int(std::ceil(line.height())) + 2 * PadY + GridLine;
    return height > plainHeight ? std::max(height, DefaultRowHeight) : DefaultRowHeight;
}

int bestColWidth(const Workbook &book, int sheet, int col)
{
    if (!book.isValidSheet(sheet) || col < 1 || col >= book.sheet(sheet).cols)
        return 0;
    const Sheet &s = book.sheet(sheet);
    qreal best = -1;
    for (const CellStore::Row entry : s.cells.rows()) {
        if (!s.cells.find(col, entry.row))
            continue;
        const Measured m = measured(book, sheet, col, entry.row);
        if (m.text.isEmpty())
            continue;
        const QRectF box = QFontMetricsF(m.font).boundingRect(QRectF(0, 0, Unbounded, Unbounded), 0, m.text);
        best = std::max(best, box.width());
    }
    return best < 0 ? DefaultColWidth : int(std::ceil(best)) + 2 * PadX + GridLine;
}

} // namespace cellctrl
