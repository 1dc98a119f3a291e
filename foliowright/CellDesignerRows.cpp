// The designer's commands that shape a sheet: inserting, appending and deleting rows and
// columns, hiding them, merging and unmerging cells, cutting the sheet to the current cell,
// frozen rows and columns, and cell pictures. Each is one undo step.
#include "CellDesigner.h"

#include "ColWidth.h"
#include "DelCols.h"
#include "DelRow.h"
#include "DelphiText.h"
#include "InsertColRow.h"
#include "InputQuery.h"
#include "MessageService.h"
#include "RowHeight.h"
#include "SetSheetSize.h"
#include "TCell.h"

#include <QAction>
#include <QToolButton>

namespace {

// The selected rectangle with inclusive bounds, so `cols()` and `rows()` add one to the
// difference: columns 3 to 5 count as 3 columns.
struct Rect {
    int col1 = 1, row1 = 1, col2 = 1, row2 = 1;
    int cols() const { return col2 - col1 + 1; }
    int rows() const { return row2 - row1 + 1; }
};

// Reads the current selection rectangle of the control into a `Rect`; the return value of
// `GetSelectRange` is not looked at.
Rect selection(TCell *cell)
{
    Rect r;
    cell->GetSelectRange(r.col1, r.row1, r.col2, r.row2);
    return r;
}

// Unmerges every merged range that holds one of the cells `visit` is given.
struct Unmerger {
    TCell *cell;
    // A result of 1 from `GetMergeRange` means the cell lies in a merged range. The whole range is
    // unmerged, so a later visit to another cell of the same range finds no range left and does
    // nothing.
    void operator()(int col, int row) const
    {
        int c1, r1, c2, r2;
        if (cell->GetMergeRange(col, row, c1, r1, c2, r2) == 1)
            cell->UnmergeCells(c1, r1, c2, r2);
    }
};

} // namespace

void TCellDesignerFrm::ConnectRowCommands()
{
    wire("BarInsertCol", [this] { InsertLines(false, false); });
    wire("BarAppendCol", [this] { InsertLines(false, true); });
    // Deleting the selected lines; the old rectangle is selected again.
    auto removeLines = [this](bool rows) {
        // Removes as many lines as the selection spans, starting at its first line: rows 4 to 6
        // give `RemoveRows(4, 3, sheet)`. The same coordinates are then selected again, and they
        // now cover the lines that moved up into the gap.
        const Rect r = selection(m_cell);
        const int sheet = m_cell->GetCurSheet();
        rows ? m_cell->RemoveRows(r.row1, r.rows(), sheet) : m_cell->RemoveCols(r.col1, r.cols(), sheet);
        m_cell->SelectRange(r.col1, r.row1, r.col2, r.row2);
    };
    wire("BarDelCol", [removeLines] { removeLines(false); });
    wire("BarInsertRow", [this] { InsertLines(true, false); });
    wire("BarAppendRow", [this] { InsertLines(true, true); });
    wire("BarDelRow", [removeLines] { removeLines(true); });
    wire("BarFormatSheetSize", [this] {
        // The sheet ends with the current cell.
        const int sheet = m_cell->GetCurSheet();
        // The sheet's new size is the current position plus one: a current cell at column 7, row
        // 12 sets 8 columns and 13 rows, both inside one undo step.
        const int col = m_cell->GetCurCol(), row = m_cell->GetCurRow();
        const CellBulkUpdate bulk(m_cell);
        m_cell->SetCols(col + 1, sheet);
        m_cell->SetRows(row + 1, sheet);
    });
    wire("mnuFormatRowBestHeightClickClick", [this] { FitLines(true); });
    wire("mnuFormatRowBestWidthClick", [this] { FitLines(false); });
    // Outline groups over the selected rows or columns. A refused addition is told by the
    // surface; a removal that finds nothing says so here.
    auto outline = [this](bool (TCell::*change)(int, int), bool rows, bool adding) {
        const Rect r = selection(m_cell);
        if ((m_cell->*change)(rows ? r.row1 : r.col1, rows ? r.row2 : r.col2))
            return;
        if (!adding)
            Messages::information(this, m_cell->LastError());
        Refuse();
    };
    wire("A8Click", [outline] { outline(&TCell::AddRowCompage, true, true); });
    wire("B6Click", [outline] { outline(&TCell::DeleteRowCompage, true, false); });
    wire("C6Click", [outline] { outline(&TCell::AddColCompage, false, true); });
    wire("D7Click", [outline] { outline(&TCell::DeleteColCompage, false, false); });
    wire("R10Click", [this] {
        // A false result from removing all outline groups is reported with the control's own error
        // text.
        if (!m_cell->DeleteAllCompage()) {
            Messages::information(this, m_cell->LastError());
            Refuse();
        }
    });
    auto mergeSelection = [this] {
        // The whole selection becomes a single block, so `MergeBlocks` checks the values it would
        // hide before anything is merged.
        const Rect r = selection(m_cell);
        MergeBlocks({QRect(QPoint(r.col1, r.row1), QPoint(r.col2, r.row2))});
    };
    wire("BarMerge", mergeSelection);
    wire("FormatMerge", mergeSelection);
    wire("BarUnmerge", [this] {
        {
            const CellBulkUpdate bulk(m_cell);
            int col = 0, row = 0;
            for (int got = m_cell->GetFirstSelectedCell(col, row); got == 0;
                 got = m_cell->GetNextSelectedCell(col, row))
                Unmerger{m_cell}(col, row);
        }
        m_cell->Invalidate();
    });
    wire("FormatUnMerge", [this] {
        // Unlike `BarUnmerge`, this visits every cell of the selection rectangle rather than the
        // list of selected cells, and it does not repaint afterwards.
        const Rect r = selection(m_cell);
        const CellBulkUpdate bulk(m_cell);
        for (int col = r.col1; col <= r.col2; ++col)
            for (int row = r.row1; row <= r.row2; ++row)
                Unmerger{m_cell}(col, row);
    });
    wire("BarMergeCol", [this] {
        // Each selected row becomes its own block across the selected columns: columns 2 to 4 over
        // rows 5 and 6 give the blocks (2,5)-(4,5) and (2,6)-(4,6).
        const Rect r = selection(m_cell);
        QVector<QRect> rows;
        for (int row = r.row1; row <= r.row2; ++row)
            rows.append(QRect(QPoint(r.col1, row), QPoint(r.col2, row)));
        MergeBlocks(rows);
    });
    wire("BarMergeRow", [this] {
        // Each selected column becomes its own block down the selected rows.
        const Rect r = selection(m_cell);
        QVector<QRect> cols;
        for (int col = r.col1; col <= r.col2; ++col)
            cols.append(QRect(QPoint(col, r.row1), QPoint(col, r.row2)));
        MergeBlocks(cols);
    });
    wire("ViewFreeze", [this] { ToggleFreeze(); });
    wire("BarViewFreeze", [this] { ToggleFreeze(); });
    wire("BarInsertPic", [this] { m_cell->InsertPictureDialog(); });
    wire("FormatInsertPic", [this] { m_cell->InsertPictureDialog(); });
    wire("FormatDelPic", [this] {
        m_cell->SetCellImage(m_cell->GetCurCol(), m_cell->GetCurRow(), m_cell->GetCurSheet(), -1, 0, 0, 0);
    });
    // `A6Click` appends rows, `I4Click` inserts columns at the current column, and `A7Click`
    // appends columns; each asks for the count first.
    wire("A6Click", [this] { InsertCountedLines(true, true); });
    wire("I4Click", [this] { InsertCountedLines(false, false); });
    wire("A7Click", [this] { InsertCountedLines(false, true); });
    // The dialogs that act on the sheet themselves.
    wire("FormatSheetSize", [this] { runSheetDialog<TSetSheetSizeFrm>(); });
    wire("D2Click", [this] { runSheetDialog<TDelRowFrm>(); });
    wire("D6Click", [this] { runSheetDialog<TDelColsFrm>(); });
    wire("mnuFormatRowHeightClickClick", [this] { runSheetDialog<TRowHeightfrm>(); });
    wire("mnuFormatColWidthClickClick", [this] { runSheetDialog<TColWidthfrm>(); });
    wire("I3Click", [this] {
        // An empty optional means no count was given, and the command is refused. Otherwise the
        // rows go in at the current row, and a false result from `InsertRows` is reported as more
        // lines than the sheet holds.
        const std::optional<int> count = AskInsertRowCount(this);
        if (!count) {
            Refuse();
            return;
        }
        const int sheet = m_cell->GetCurSheet();
        if (!m_cell->InsertRows(m_cell->GetCurRow(), *count, sheet))
            tooManyLines(true, *count);
    });

    // Hiding and showing the selected rows or columns.
    static const struct {
        // Each entry binds a command name to the `TCell` member it calls and tells whether that
        // member takes the selection's row bounds or its column bounds.
        const char *command;
        bool (TCell::*run)(int, int);
        bool rows;
    } kHiding[] = {
        {"mnuFormatRowHiddenClickClick", &TCell::HideRow, true},
        {"mnuFormatRowUnhiddenClickClick", &TCell::UnhideRow, true},
        {"mnuFormatColHiddenClickClick", &TCell::HideCol, false},
        {"mnuFormatColUnhiddenClickClick", &TCell::UnhideCol, false},
    };
    for (const auto &h : kHiding) {
        // The entry `h` is captured by value, so each wired handler keeps its own member pointer
        // and its own row or column choice.
        wire(h.command, [this, h] {
            const Rect r = selection(m_cell);
            (m_cell->*h.run)(h.rows ? r.row1 : r.col1, h.rows ? r.row2 : r.col2);
        });
    }
}

// Inserts as many lines as the selection spans. Without `append` they go in at the selection's
// first line and the old rectangle is selected again. With `append` they go in at the current
// count and the new lines are selected: a 20-row sheet with rows 3 to 5 selected inserts 3 rows at
// 20 and selects rows 20 to 22.
void TCellDesignerFrm::InsertLines(bool rows, bool append)
{
    const Rect r = selection(m_cell);
    const int sheet = m_cell->GetCurSheet();
    if (rows) {
        const int at = append ? m_cell->GetRows(sheet) : r.row1;
        m_cell->InsertRows(at, r.rows(), sheet);
        if (append)
            m_cell->SelectRange(r.col1, at, r.col2, at + r.rows() - 1);
        else
            m_cell->SelectRange(r.col1, r.row1, r.col2, r.row2);
    } else {
        const int at = append ? m_cell->GetCols(sheet) : r.col1;
        m_cell->InsertCols(at, r.cols(), sheet);
        if (append)
            m_cell->SelectRange(at, r.row1, at + r.cols() - 1, r.row2);
        else
            m_cell->SelectRange(r.col1, r.row1, r.col2, r.row2);
    }
}

void TCellDesignerFrm::InsertCountedLines(bool rows, bool append)
{
    // `append` only matters for columns: rows always go in at the current row count, while columns
    // go in either at the column count or at the current column.
    const QString title = rows ? QStringLiteral("追加行") : append ? QStringLiteral("追加列") : QStringLiteral("插入列");
    const QString prompt = rows ? QStringLiteral("请输入追加行数：")
                           : append ? QStringLiteral("请输入追加的列数：") : QStringLiteral("请输入插入的列数：");
    const QString what = rows ? QStringLiteral("行") : QStringLiteral("列");
    QString answer;
    if (!InputQuery(this, title, prompt, answer)) {
        Refuse();
        return;
    }
    int count = 0;
    // Text that is not an integer, and any count below 1, each get their own message and are
    // refused before the sheet is touched.
    if (!Delphi::tryStrToInt(answer, &count)) {
        Messages::information(this, QStringLiteral("输入的%1数不是合法的数值，请重新输入。").arg(what));
        Refuse();
        return;
    }
    if (count < 1) {
        Messages::information(this, QStringLiteral("输入的%1数小于等于0，请重新输入。").arg(what));
        Refuse();
        return;
    }
    const int sheet = m_cell->GetCurSheet();
    const bool done = rows ? m_cell->InsertRows(m_cell->GetRows(sheet), count, sheet)
                           : m_cell->InsertCols(append ? m_cell->GetCols(sheet) : m_cell->GetCurCol(), count, sheet);
    if (!done)
        tooManyLines(rows, count);
}

// `count` is only shown in the message; `rows` picks the word for rows or columns.
void TCellDesignerFrm::tooManyLines(bool rows, int count)
{
    // More than a sheet can hold: say so rather than doing nothing without a word.
    Messages::information(this, QStringLiteral("表页容不下%1个新%2，请输入较小的数。")
                                    .arg(count)
                                    .arg(rows ? QStringLiteral("行") : QStringLiteral("列")));
    Refuse();
}

// Works in two passes. The first collects every cell with text, a number or a formula that lies
// inside a block but is not the block's top-left cell; one confirmation then covers all the
// blocks. The second clears those cells and merges the blocks, all in one undo step.
void TCellDesignerFrm::MergeBlocks(const QVector<QRect> &blocks)
{
    // The cells holding a value that a merge would hide under its block's top-left cell.
    const int sheet = m_cell->GetCurSheet();
    const cellctrl::CellStore &cells = m_cell->workbook()->sheet(sheet).cells;
    QVector<QPoint> dropped;
    for (const QRect &b : blocks) {
        if (b.width() < 2 && b.height() < 2)
            continue;   // one cell merges into nothing
        // Only the rows stored between the block's top and bottom are scanned, and slots outside
        // the block's columns are skipped by the test below.
        for (const cellctrl::CellStore::Row row : cells.rowsBetween(b.top(), b.bottom())) {
            for (const cellctrl::CellSlot &slot : row.cells) {
                const bool topLeft = slot.col == b.left() && row.row == b.top();
                if (b.left() <= slot.col && slot.col <= b.right() && !topLeft
                    && (!cells.text(slot).isEmpty() || slot.hasNumber() || !cells.extras(slot).formula.isEmpty()))
                    dropped.append(QPoint(slot.col, row.row));
            }
        }
    }
    // A declined confirmation returns before any write, so the sheet stays unchanged.
    if (!dropped.isEmpty()
        && !Messages::confirm(this, QStringLiteral("选定区域包含多个值，组合单元格后只保留左上角的值，其他的值将被删除。是否继续？"))) {
        Refuse();
        return;
    }
    const CellBulkUpdate bulk(m_cell);
    for (const QPoint &p : std::as_const(dropped))
        m_cell->ClearCell(p.x(), p.y(), sheet, cellctrl::ClearContent);
    for (const QRect &b : blocks)
        m_cell->MergeCells(b.left(), b.top(), b.right(), b.bottom());
}

bool TCellDesignerFrm::IsSheetFrozen() const
{
    const cellctrl::Sheet &s = m_cell->workbook()->sheet(m_cell->GetCurSheet());
    // The sheet counts as frozen when either its frozen column count or its frozen row count is
    // positive.
    return s.frozenCols > 0 || s.frozenRows > 0;
}

void TCellDesignerFrm::ToggleFreeze()
{
    // The sheet says whether it is frozen; a check mark left from another sheet does not.
    const CellBulkUpdate bulk(m_cell);
    if (IsSheetFrozen()) {
        m_cell->SetFixedCol(0, -1);
        m_cell->SetFixedRow(0, -1);
    } else {
        // Freezes up to the column and row just before the current cell: a current cell at column
        // 3, row 5 passes 2 and 4.
        m_cell->SetFixedCol(1, m_cell->GetCurCol() - 1);
        m_cell->SetFixedRow(1, m_cell->GetCurRow() - 1);
    }
}

void TCellDesignerFrm::FitLines(bool rows)
{
    // Each selected line takes its best size in pixels; a best size of 0 leaves the line alone.
    const Rect r = selection(m_cell);
    const int sheet = m_cell->GetCurSheet();
    {
        const CellBulkUpdate bulk(m_cell);
        // The loop bound is re-read on each pass, taking the row bounds or the column bounds
        // depending on `rows`.
        for (int line = rows ? r.row1 : r.col1; line <= (rows ? r.row2 : r.col2); ++line) {
            const int size = rows ? m_cell->GetRowBestHeight(line, sheet) : m_cell->GetColBestWidth(line, sheet);
            if (size == 0)
                continue;
            // The best size is applied through `ResizeRow` or `ResizeCol` inside the bulk update,
            // so every resized line is one undo step. The repaint follows once the scope closes.
            rows ? m_cell->ResizeRow(1, size, line, sheet) : m_cell->ResizeCol(1, size, line, sheet);
        }
    }
    m_cell->Invalidate();
}
