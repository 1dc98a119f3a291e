#include "CellClipboard.h"

#include "FormulaRewrite.h"
#include "PaletteRemap.h"
#include "TCell.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <algorithm>

namespace cellctrl {

namespace {

// What CopyRange/CutRange left for Paste: shared by every control of the process, so a range
// copied in one sheet view can be pasted into another.
struct ClipBoardRange {
    bool valid = false;
    int cols = 0, rows = 0;
    QVector<Cell> cells;              // row-major, cols * rows
    QVector<CellRange> merges;        // relative to the top-left, 0-based
    QString text;                     // what was put on the system clipboard
    // The source's palettes: the cells' font, colour and picture indexes point into these.
    // A paste into another workbook finds or adds the same entries there.
    PaletteSnapshot palettes;
    QPointer<Workbook> source;        // null for text from elsewhere, or once the source is gone
    int col1 = 1, row1 = 1;           // where the block was copied from
    bool cut = false;                 // a cut block's formulas keep naming the same cells
    bool textOnly = false;            // text from another program: values without formats
};

ClipBoardRange &clip()
{
    static ClipBoardRange c;
    return c;
}

const QString CellMimeType = QStringLiteral("application/x-quarrow-cells");

QByteArray rangeBytes(const Workbook &book, int sheet, const CellRange &r)
{
    const Sheet &src = book.sheet(sheet);
    WorkbookData d;
    d.fonts = book.data().fonts;
    d.colors = book.data().colors;
    d.images = book.data().images;
    Sheet s;
    s.label = src.label;
    s.cols = r.col2 - r.col1 + 2;
    s.rows = r.row2 - r.row1 + 2;
    for (int c = r.col1; c <= r.col2; ++c) {
        if (src.colWidths.contains(c))
            s.colWidths.insert(c - r.col1 + 1, src.colWidths.value(c));
    }
    for (int row = r.row1; row <= r.row2; ++row) {
        if (src.rowHeights.contains(row))
            s.rowHeights.insert(row - r.row1 + 1, src.rowHeights.value(row));
    }
    for (const CellRange &m : src.merges) {
        if (r.contains(m.col1, m.row1) && r.contains(m.col2, m.row2))
            s.merges.append({m.col1 - r.col1 + 1, m.row1 - r.row1 + 1, m.col2 - r.col1 + 1, m.row2 - r.row1 + 1});
    }
    d.sheets = {s};
    TCell temp;
    Workbook *tb = temp.workbook();
    tb->replaceData(d);
    tb->beginBulk();
    // stored cells only: a whole-sheet selection is mostly empty
    for (int row = r.row1; row <= std::min(r.row2, src.cells.rowCount() - 1); ++row) {
        for (const CellSlot &slot : src.cells.row(row)) {
            if (slot.col < r.col1 || slot.col > r.col2)
                continue;
            const Cell c = book.cell(slot.col, row, sheet);
            tb->modifyCell(slot.col - r.col1 + 1, row - r.row1 + 1, 0, [&](Cell &x) { x = c; });
        }
    }
    tb->endBulk();
    QByteArray bytes;
    temp.SaveToBuffer(bytes);
    return bytes;
}

// Tab-separated text as spreadsheet programs exchange it: a field holding a tab or a line break
// is quoted, its quotes doubled, so a cell of several lines stays one cell. A field that begins
// with a quote is quoted too, or it would be read back without its quotes; other quotes (5")
// stay as they are for the text editors the text may go to.
QString quotedField(const QString &field)
{
    if (!field.contains(u'\t') && !field.contains(u'\n') && !field.contains(u'\r') && !field.startsWith(u'"'))
        return field;
    QString quoted = field;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The reverse. A field is read as quoted only when its closing quote ends it (before a tab, a
// line break or the end); any other text that starts with a quote is taken as it stands.
QList<QStringList> splitTabText(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t.endsWith(u'\n'))
        t.chop(1);
    QList<QStringList> rows(1);
    qsizetype i = 0;
    const qsizetype n = t.size();
    while (true) {
        QString field;
        qsizetype end = -1;
        if (i < n && t[i] == u'"') {
            QString unquoted;
            for (qsizetype j = i + 1; j < n; ++j) {
                if (t[j] != u'"') {
                    unquoted += t[j];
                } else if (j + 1 < n && t[j + 1] == u'"') {
                    unquoted += u'"';
                    ++j;
                } else {
                    if (j + 1 == n || t[j + 1] == u'\t' || t[j + 1] == u'\n') {
                        field = unquoted;
                        end = j + 1;
                    }
                    break;
                }
            }
        }
        if (end < 0) {
            end = i;
            while (end < n && t[end] != u'\t' && t[end] != u'\n')
                ++end;
            field = t.mid(i, end - i);
        }
        rows.last() << field;
        if (end >= n)
            break;
        if (t[end] == u'\n')
            rows.append(QStringList());
        i = end + 1;
    }
    return rows;
}

} // namespace

bool copyRange(TCell &cell, const CellRange &range)
{
    Workbook *book = cell.workbook();
    const int sheet = cell.GetCurSheet();
    const CellRange r = range.normalized();
    if (!book->isValidCell(r.col1, r.row1, sheet) || !book->isValidCell(r.col2, r.row2, sheet))
        return false;
    ClipBoardRange c;
    c.valid = true;
    c.cols = r.col2 - r.col1 + 1;
    c.rows = r.row2 - r.row1 + 1;
    if (qint64(c.cols) * c.rows > 4'000'000)
        return false;
    c.cells.resize(c.cols * c.rows);
    QStringList lines;
    for (int row = r.row1; row <= r.row2; ++row) {
        QStringList fields;
        for (int col = r.col1; col <= r.col2; ++col) {
            c.cells[(row - r.row1) * c.cols + (col - r.col1)] = book->cell(col, row, sheet);
            fields << quotedField(book->displayText(col, row, sheet));
        }
        lines << fields.join(u'\t');
    }
    for (const CellRange &m : book->sheet(sheet).merges) {
        if (r.contains(m.col1, m.row1) && r.contains(m.col2, m.row2))
            c.merges.append({m.col1 - r.col1, m.row1 - r.row1, m.col2 - r.col1, m.row2 - r.row1});
    }
    c.text = lines.join(QStringLiteral("\r\n"));
    c.col1 = r.col1;
    c.row1 = r.row1;
    c.palettes = PaletteSnapshot::of(*book);
    c.source = book;
    if (QGuiApplication::instance())
        QGuiApplication::clipboard()->setText(c.text);
    clip() = c;
    return true;
}

bool cutRange(TCell &cell, const CellRange &range)
{
    Workbook *book = cell.workbook();
    const int sheet = cell.GetCurSheet();
    const CellRange r = range.normalized();
    // A cut that would empty a locked cell is refused whole, as in the view.
    if (const QString why = cell.changeRefusal(r, sheet); !why.isEmpty()) {
        cell.reportRefusal(why);
        return false;
    }
    if (!copyRange(cell, range))
        return false;
    clip().cut = true;
    book->beginBulk();
    for (int row = r.row1; row <= r.row2; ++row) {
        for (int col = r.col1; col <= r.col2; ++col)
            cell.ClearCell(col, row, sheet, ClearAll);
    }
    book->endBulk();
    return true;
}

bool pasteRange(TCell &cell, int col, int row, int mode, int sizeFlag, int blankFlag)
{
    Workbook *book = cell.workbook();
    const int sheet = cell.GetCurSheet();
    if (!book->isValidCell(col, row, sheet) || mode < 0 || mode > 3)
        return false;
    ClipBoardRange c = clip();
    // Text copied elsewhere: take it as tab-separated values.
    if (QGuiApplication::instance()) {
        const QString text = QGuiApplication::clipboard()->text();
        if (!text.isEmpty() && (!c.valid || text != c.text)) {
            const QList<QStringList> lines = splitTabText(text);
            c = ClipBoardRange();
            c.valid = true;
            c.textOnly = true;
            c.rows = int(lines.size());
            for (const QStringList &l : lines)
                c.cols = std::max(c.cols, int(l.size()));
            if (qint64(c.cols) * c.rows > 4'000'000)
                return false;
            c.cells.resize(c.cols * c.rows);
            for (int r = 0; r < c.rows; ++r) {
                const QStringList &fields = lines[r];
                for (int k = 0; k < fields.size(); ++k)
                    c.cells[r * c.cols + k].text = fields[k];
            }
        }
    }
    if (!c.valid)
        return false;
    // Text from elsewhere carries values only: the target cells keep their formats (a form's
    // borders and fonts), and a paste of formats alone has nothing to paste.
    if (c.textOnly && mode == 3)
        return false;
    if (c.textOnly && mode == 0)
        mode = 1;
    const Sheet &s = book->sheet(sheet);
    // Size flag 0: a larger selection is filled by repeating the copied block.
    int fillCols = c.cols, fillRows = c.rows;
    if (sizeFlag == 0 && !cell.selectedRanges().isEmpty()) {
        const CellRange sel = cell.selectedRanges().last();
        if (sel.col1 == col && sel.row1 == row) {
            fillCols = std::max(c.cols, (sel.col2 - sel.col1 + 1) / c.cols * c.cols);
            fillRows = std::max(c.rows, (sel.row2 - sel.row1 + 1) / c.rows * c.rows);
        }
    }
    // A block that runs past the sheet's last row or column grows the sheet to hold it, as a
    // spreadsheet program's would: cut off there, the rest of what the user pasted was lost.
    const int needCols = std::max(s.cols, col + fillCols), needRows = std::max(s.rows, row + fillRows);
    if (needCols > MaxCols || needRows > MaxRows)
        return false;
    // A block that would land on a locked cell is refused whole, as in the view: a
    // template's fixed texts and formats stay.
    const CellRange target(col, row, std::min(s.cols - 1, col + fillCols - 1), std::min(s.rows - 1, row + fillRows - 1));
    if (const QString why = cell.changeRefusal(target, sheet); !why.isEmpty()) {
        cell.reportRefusal(why);
        return false;
    }
    // Formats from another workbook name its fonts, colours and pictures: find or add the same
    // entries here. Within one workbook whose palettes still hold them, the indexes stand.
    std::optional<PaletteRemap> remap;
    if ((mode == 0 || mode == 3) && !(c.source == book && c.palettes.isPrefixOf(*book)))
        remap.emplace(c.palettes, *book);
    book->beginBulk();
    if (needCols > s.cols || needRows > s.rows)
        book->setSheetSize(sheet, needCols, needRows);   // `s` is not to be read after this
    const int sheetCols = book->sheet(sheet).cols, sheetRows = book->sheet(sheet).rows;
    for (int dr = 0; dr < fillRows && row + dr < sheetRows; ++dr) {
        for (int dc = 0; dc < fillCols && col + dc < sheetCols; ++dc) {
            Cell src = c.cells[(dr % c.rows) * c.cols + (dc % c.cols)];
            if (blankFlag == 0 && src.text.isEmpty() && src.formula.isEmpty() && !src.number)
                continue;
            // A copied formula names the cells at the same distance from where it lands.
            if (!src.formula.isEmpty() && !c.cut)
                src.formula = formula::shiftFormula(src.formula, col + dc - (c.col1 + dc % c.cols),
                                                    row + dr - (c.row1 + dr % c.rows));
            if (remap && mode == 0)
                remap->apply(src);
            else if (remap)
                remap->apply(src.format);
            book->modifyCell(col + dc, row + dr, sheet, [&](Cell &dst) {
                switch (mode) {
                case 0: dst = src; break;
                case 1: {
                    const QString shown = src.text.isEmpty() && src.number ? QString::number(*src.number, 'g', 15) : src.text;
                    dst.text = shown;
                    dst.formula.clear();
                    dst.number = src.formula.isEmpty() ? src.number : std::nullopt;
                    if (!src.formula.isEmpty())
                        dst.text = src.text;
                    break;
                }
                case 2:
                    dst.text = src.text;
                    dst.formula = src.formula;
                    dst.number = src.number;
                    break;
                case 3: dst.format = src.format; break;
                }
            });
        }
    }
    if (mode == 0 || mode == 3) {
        for (int tr = 0; tr < fillRows; tr += c.rows) {
            for (int tc = 0; tc < fillCols; tc += c.cols) {
                for (const CellRange &m : std::as_const(c.merges))
                    book->mergeCells({col + tc + m.col1, row + tr + m.row1, col + tc + m.col2, row + tr + m.row2}, sheet);
            }
        }
    }
    book->endBulk();
    return true;
}

bool copyToSystemClipboard(TCell &cell, const CellRange &input, bool cut)
{
    const CellRange range = input.normalized();
    if (qint64(range.col2 - range.col1 + 1) * (range.row2 - range.row1 + 1) > 4'000'000)
        return false;   // more than a clipboard should carry
    if (cut) {
        if (const QString why = cell.changeRefusal(range, cell.GetCurSheet()); !why.isEmpty()) {
            cell.reportRefusal(why);
            return false;
        }
    }
    const QByteArray bytes = rangeBytes(*cell.workbook(), cell.GetCurSheet(), range);
    if (!(cut ? cutRange(cell, range) : copyRange(cell, range)))
        return false;
    if (!QGuiApplication::instance())
        return true;
    auto *mime = new QMimeData;
    mime->setText(QGuiApplication::clipboard()->text());
    mime->setData(CellMimeType, bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
}

bool pasteFromSystemClipboard(TCell &cell)
{
    QClipboard *clipboard = QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
    const QMimeData *md = clipboard ? clipboard->mimeData() : nullptr;
    if (md && md->hasFormat(CellMimeType)) {
        // Our own cells: stage them through a hidden control so the paste takes formats and
        // merges, and rewrites their font, colour and picture indexes into this workbook's palettes.
        const QByteArray bytes = md->data(CellMimeType);
        TCell staged;
        if (staged.LoadFromBuffer(bytes)) {
            const Sheet &s = staged.workbook()->sheet(0);
            copyRange(staged, CellRange(1, 1, s.cols - 1, s.rows - 1));
            auto *mime = new QMimeData;
            mime->setText(clipboard->text());
            mime->setData(CellMimeType, bytes);
            clipboard->setMimeData(mime);
        }
    }
    return pasteRange(cell, cell.GetCurCol(), cell.GetCurRow(), 0, 1, 1);
}

} // namespace cellctrl
