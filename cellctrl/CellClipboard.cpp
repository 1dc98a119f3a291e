#include "CellClipboard.h"

#include "FormulaEval.h"
#include "FormulaRewrite.h"
#include "PaletteRemap.h"
#include "TCell.h"
#include "WorkbookFormulas.h"
#include "WorkbookIO.h"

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
    QPointer<Workbook> source;        // null for cells of another process or text, or once the source is gone
    QString sheetLabel;               // the sheet copied from
    int col1 = 1, row1 = 1;           // where the block was copied from
    bool cut = false;                 // a cut block moves at its first paste: what named its cells follows it
    bool textOnly = false;            // text from another program: values without formats
    quint64 serial = 0;               // which copy of its process the block is
    qint64 pid = 0;                   // the process that copied it; 0: this one
};

ClipBoardRange &clip()
{
    static ClipBoardRange c;
    return c;
}

// Our own cells on the system clipboard, for controls of other windows and processes: the
// block's workbook bytes, and where it was copied from (process, copy, sheet, top-left cell,
// cut or not), so a paste shifts or moves its formulas as one from the same process does.
const QString CellMimeType = QStringLiteral("application/x-quarrow-cells");
const QString OriginMimeType = QStringLiteral("application/x-quarrow-cells-origin");

QByteArray originBytes(const ClipBoardRange &c)
{
    return QStringLiteral("%1\n%2\n%3\n%4\n%5\n%6")
        .arg(QCoreApplication::applicationPid())
        .arg(c.serial)
        .arg(c.col1)
        .arg(c.row1)
        .arg(c.cut ? 1 : 0)
        .arg(c.sheetLabel)
        .toUtf8();
}

struct Origin {
    qint64 pid = 0;
    quint64 serial = 0;
    int col1 = 1, row1 = 1;
    bool cut = false;
    QString sheetLabel;
};

Origin readOrigin(const QByteArray &bytes)
{
    const QStringList f = QString::fromUtf8(bytes).split(u'\n');
    Origin o;
    if (f.size() < 6)
        return o;   // cells without their origin paste as if copied from A1
    o.pid = f[0].toLongLong();
    o.serial = f[1].toULongLong();
    o.col1 = std::clamp(f[2].toInt(), 1, MaxCols);
    o.row1 = std::clamp(f[3].toInt(), 1, MaxRows);
    o.cut = f[4] == u"1";
    o.sheetLabel = f.mid(5).join(u'\n');
    return o;
}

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
    Workbook temp;
    Workbook *tb = &temp;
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
    return saveWorkbook(tb->data());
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

// The block's cells, merges and text as they stand, with the palettes they point into.
std::optional<ClipBoardRange> collect(const Workbook &book, int sheet, const CellRange &r)
{
    ClipBoardRange c;
    c.valid = true;
    c.cols = r.col2 - r.col1 + 1;
    c.rows = r.row2 - r.row1 + 1;
    if (qint64(c.cols) * c.rows > 4'000'000)
        return std::nullopt;   // more than a clipboard should carry
    c.cells.resize(c.cols * c.rows);
    QStringList lines;
    for (int row = r.row1; row <= r.row2; ++row) {
        QStringList fields;
        for (int col = r.col1; col <= r.col2; ++col) {
            c.cells[(row - r.row1) * c.cols + (col - r.col1)] = book.cell(col, row, sheet);
            fields << quotedField(book.displayText(col, row, sheet));
        }
        lines << fields.join(u'\t');
    }
    for (const CellRange &m : book.sheet(sheet).merges) {
        if (r.contains(m.col1, m.row1) && r.contains(m.col2, m.row2))
            c.merges.append({m.col1 - r.col1, m.row1 - r.row1, m.col2 - r.col1, m.row2 - r.row1});
    }
    c.text = lines.join(QStringLiteral("\r\n"));
    c.col1 = r.col1;
    c.row1 = r.row1;
    c.sheetLabel = book.sheet(sheet).label;
    c.palettes = PaletteSnapshot::of(book);
    return c;
}

// Copy and cut by keys, menu or toolbar alike: the block for this process, and on the system
// clipboard as text and as our own cells.
bool copyBlock(TCell &cell, const CellRange &range, bool cut)
{
    Workbook *book = cell.workbook();
    const int sheet = cell.GetCurSheet();
    const CellRange r = range.normalized();
    if (!book->isValidCell(r.col1, r.row1, sheet) || !book->isValidCell(r.col2, r.row2, sheet))
        return false;
    std::optional<ClipBoardRange> c = collect(*book, sheet, r);
    if (!c)
        return false;
    static quint64 copies = 0;
    c->serial = ++copies;
    c->source = book;
    c->cut = cut;
    clip() = *c;
    if (QGuiApplication::instance()) {
        auto *mime = new QMimeData;
        mime->setText(c->text);
        mime->setData(CellMimeType, rangeBytes(*book, sheet, r));
        mime->setData(OriginMimeType, originBytes(*c));
        QGuiApplication::clipboard()->setMimeData(mime);
    }
    return true;
}

// Cut and paste within a workbook: its formulas and names that name cells of the block `from`
// on sheet `fromSheet` are made to name them where the block now starts, (col, row) on sheet
// `toSheet`. Changes of the open undo step.
void moveReferences(Workbook &book, int fromSheet, const CellRange &from, int toSheet, int col, int row)
{
    const formula::BlockMove move{book.sheet(fromSheet).label, formula::Ref{fromSheet, from.col1, from.row1, from.col2, from.row2},
                                  book.sheet(toSheet).label, col - from.col1, row - from.row1};
    struct Moved {
        int sheet, col, row;
        QString formula;
    };
    QVector<Moved> moved;
    book.formulas().visitFormulas([&](int sheet, int c, int r, const QString &f) {
        const QString &label = book.sheet(sheet).label;
        QString now = formula::adjustForMove(f, label, label, move);
        if (now != f)
            moved.append({sheet, c, r, std::move(now)});
    });
    for (const Moved &m : std::as_const(moved))
        book.modifyCell(m.col, m.row, m.sheet, [&](Cell &cell) { cell.formula = m.formula; });
    // A name wholly inside the block (a variable cell) goes with it.
    const QVector<DefinedName> names = book.data().names;
    for (const DefinedName &n : names) {
        if (n.sheet == fromSheet && from.contains(n.range.col1, n.range.row1) && from.contains(n.range.col2, n.range.row2))
            book.defineName(n.name, toSheet, {n.range.col1 + move.dcol, n.range.row1 + move.drow,
                                              n.range.col2 + move.dcol, n.range.row2 + move.drow});
    }
}

// What a paste takes: our own cells while the system clipboard holds them (this process's
// block as it was kept, another's from its bytes), text copied in another program as values,
// else the block this process copied last.
ClipBoardRange pasteSource()
{
    const ClipBoardRange &own = clip();
    QClipboard *board = QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
    if (!board)
        return own;
    const QMimeData *md = board->mimeData();
    if (md && md->hasFormat(CellMimeType)) {
        const Origin o = readOrigin(md->data(OriginMimeType));
        if (own.valid && o.pid == QCoreApplication::applicationPid() && o.serial == own.serial)
            return own;
        WorkbookData data;
        if (loadWorkbook(md->data(CellMimeType), data) && !data.sheets.isEmpty()) {
            Workbook staged;
            staged.replaceData(data);
            const Sheet &s = staged.sheet(0);
            if (std::optional<ClipBoardRange> c = collect(staged, 0, CellRange(1, 1, s.cols - 1, s.rows - 1))) {
                c->text = md->text();
                c->col1 = o.col1;
                c->row1 = o.row1;
                c->cut = o.cut;
                c->sheetLabel = o.sheetLabel;
                c->serial = o.serial;
                c->pid = o.pid;
                return *c;
            }
        }
    }
    const QString text = board->text();
    if (text.isEmpty() || (own.valid && text == own.text))
        return own;
    // Text copied elsewhere: take it as tab-separated values.
    const QList<QStringList> lines = splitTabText(text);
    ClipBoardRange c;
    c.valid = true;
    c.textOnly = true;
    c.rows = int(lines.size());
    for (const QStringList &l : lines)
        c.cols = std::max(c.cols, int(l.size()));
    if (qint64(c.cols) * c.rows > 4'000'000)
        return {};
    c.cells.resize(c.cols * c.rows);
    for (int r = 0; r < c.rows; ++r) {
        const QStringList &fields = lines[r];
        for (int k = 0; k < fields.size(); ++k)
            c.cells[r * c.cols + k].text = fields[k];
    }
    return c;
}

} // namespace

bool copyRange(TCell &cell, const CellRange &range)
{
    return copyBlock(cell, range, false);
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
    if (!copyBlock(cell, range, true))
        return false;
    // The workbook keeps the cut's place and formulas up to date until the paste.
    PendingCut pending{clip().serial, sheet, r, {}};
    for (int i = 0; i < clip().cells.size(); ++i) {
        if (!clip().cells[i].formula.isEmpty())
            pending.formulas.append({i, clip().cells[i].formula});
    }
    book->beginBulk();
    for (int row = r.row1; row <= r.row2; ++row) {
        for (int col = r.col1; col <= r.col2; ++col)
            cell.ClearCell(col, row, sheet, ClearAll);
    }
    book->setPendingCut(std::move(pending));
    book->endBulk();
    return true;
}

namespace {

// A block cut in another workbook or process moves at its first paste here only.
struct SpentCut {
    qint64 pid = 0;
    quint64 serial = 0;
};

SpentCut &spentForeignCut()
{
    static SpentCut spent;
    return spent;
}

// Where a paste puts the block: its top-left cell and how far the copies of the block reach.
struct PasteTarget {
    int sheet = 0, col = 1, row = 1;
    int fillCols = 1, fillRows = 1;
    CellRange cells() const { return {col, row, col + fillCols - 1, row + fillRows - 1}; }
};

// Size flag 0: a larger selection starting at the target is filled by repeating the block.
PasteTarget pasteTarget(TCell &cell, const ClipBoardRange &c, int col, int row, int sizeFlag)
{
    PasteTarget t{cell.GetCurSheet(), col, row, c.cols, c.rows};
    if (sizeFlag == 0 && !cell.selectedRanges().isEmpty()) {
        const CellRange sel = cell.selectedRanges().last();
        if (sel.col1 == col && sel.row1 == row) {
            t.fillCols = std::max(c.cols, (sel.col2 - sel.col1 + 1) / c.cols * c.cols);
            t.fillRows = std::max(c.rows, (sel.row2 - sel.row1 + 1) / c.rows * c.rows);
        }
    }
    return t;
}

// How a cut block moves at its paste: from where its cells stand now (its origin followed
// rows, columns and sheets since the cut), with its formulas as they now read.
struct CutMove {
    int fromSheet = -1;                   // its sheet here; -1: no cell of this workbook follows it
    CellRange from;
    QString fromLabel;                    // empty once its sheet is gone
    bool fromGone = false;
    QHash<int, QString> formulas;         // by position in the block; the clipboard's when empty
    bool own = false;                     // the workbook's pending cut, which the paste ends
};

// Nothing when the paste is a plain copy: the block was copied, or its cut was pasted,
// undone or overwritten since. A block cut in another workbook or process is taken as if it
// came from this sheet at its first paste here: its own references follow it, the others
// name this sheet's cells.
std::optional<CutMove> cutMove(const ClipBoardRange &c, const Workbook &book, int sheet)
{
    if (!c.cut)
        return std::nullopt;
    CutMove m;
    if (c.pid == 0 && c.source == &book) {
        const std::optional<PendingCut> &pending = book.pendingCut();
        if (!pending || pending->id != c.serial)
            return std::nullopt;
        m.own = true;
        m.fromSheet = pending->sheet;
        m.from = pending->range;
        m.fromGone = pending->sheet < 0;
        m.fromLabel = m.fromGone ? QString() : book.sheet(pending->sheet).label;
        for (const auto &[at, f] : pending->formulas)
            m.formulas.insert(at, f);
        return m;
    }
    const SpentCut &spent = spentForeignCut();
    if (c.pid != 0 && spent.pid == c.pid && spent.serial == c.serial)
        return std::nullopt;
    m.from = CellRange(c.col1, c.row1, c.col1 + c.cols - 1, c.row1 + c.rows - 1);
    m.fromLabel = book.sheet(sheet).label;
    return m;
}

// After a cut's first paste, a later one is a plain copy. The workbook's own cut ends in the
// paste's undo step, so undoing the paste brings the cut back.
void endCut(Workbook &book, const ClipBoardRange &c, const CutMove &move)
{
    if (move.own)
        book.setPendingCut(std::nullopt);
    else if (c.pid != 0)
        spentForeignCut() = {c.pid, c.serial};
    else if (clip().serial == c.serial)
        clip().cut = false;
}

// The cell the block gives to the target cell `dc` columns and `dr` rows from its top-left:
// a copy's formulas name the cells at the same distance from where they land, a moved
// block's keep naming the cells they named.
Cell pastedCell(const ClipBoardRange &c, const PasteTarget &t, const std::optional<CutMove> &move,
                const QString &here, int dc, int dr)
{
    const int at = (dr % c.rows) * c.cols + (dc % c.cols);
    Cell src = c.cells[at];
    if (move && move->formulas.contains(at))
        src.formula = move->formulas.value(at);
    if (src.formula.isEmpty())
        return src;
    if (move) {
        const int dcol = t.col + dc - (move->from.col1 + dc % c.cols), drow = t.row + dr - (move->from.row1 + dr % c.rows);
        const formula::Ref block{0, move->from.col1, move->from.row1, move->from.col2, move->from.row2};
        src.formula = formula::adjustForMove(src.formula, move->fromLabel, here,
                                             {move->fromLabel, block, here, dcol, drow, move->fromGone});
    } else {
        src.formula = formula::shiftFormula(src.formula, t.col + dc - (c.col1 + dc % c.cols), t.row + dr - (c.row1 + dr % c.rows));
    }
    return src;
}

// Writes what `mode` takes of `src` into `dst`.
void writePasted(Cell &dst, Cell src, int mode)
{
    // The same formula in the same cell has the value it shows: the copied cell's value would
    // stay, as nothing computes it again.
    if (!src.formula.isEmpty() && src.formula == dst.formula && (mode == 0 || mode == 2))
        src.text = dst.text;
    switch (mode) {
    case 0: dst = src; break;
    case 1: {
        const QString shown = src.text.isEmpty() && src.number ? formula::numberText(*src.number) : src.text;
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
}

// The block's merges, repeated as the block is.
void mergePasted(Workbook &book, const ClipBoardRange &c, const PasteTarget &t)
{
    for (int tr = 0; tr < t.fillRows; tr += c.rows) {
        for (int tc = 0; tc < t.fillCols; tc += c.cols) {
            for (const CellRange &m : std::as_const(c.merges))
                book.mergeCells({t.col + tc + m.col1, t.row + tr + m.row1, t.col + tc + m.col2, t.row + tr + m.row2}, t.sheet);
        }
    }
}

} // namespace

bool pasteRange(TCell &cell, int col, int row, int mode, int sizeFlag, int blankFlag)
{
    Workbook *book = cell.workbook();
    const int sheet = cell.GetCurSheet();
    if (!book->isValidCell(col, row, sheet) || mode < 0 || mode > 3)
        return false;
    const ClipBoardRange c = pasteSource();
    if (!c.valid)
        return false;
    // Text from elsewhere carries values only: the target cells keep their formats (a form's
    // borders and fonts), and a paste of formats alone has nothing to paste.
    if (c.textOnly && mode == 3)
        return false;
    if (c.textOnly && mode == 0)
        mode = 1;
    const PasteTarget t = pasteTarget(cell, c, col, row, sizeFlag);
    // A block that runs past the sheet's last row or column grows the sheet to hold it, as a
    // spreadsheet program's would: cut off there, the rest of what the user pasted was lost.
    const Sheet &s = book->sheet(sheet);
    const int needCols = std::max(s.cols, col + t.fillCols), needRows = std::max(s.rows, row + t.fillRows);
    if (needCols > MaxCols || needRows > MaxRows)
        return false;
    // A block that would land on a locked cell is refused whole, as in the view: a
    // template's fixed texts and formats stay.
    const CellRange target(col, row, std::min(s.cols - 1, col + t.fillCols - 1), std::min(s.rows - 1, row + t.fillRows - 1));
    if (const QString why = cell.changeRefusal(target, sheet); !why.isEmpty()) {
        cell.reportRefusal(why);
        return false;
    }
    // Formats from another workbook name its fonts, colours and pictures: find or add the same
    // entries here. Within one workbook whose palettes still hold them, the indexes stand.
    std::optional<PaletteRemap> remap;
    if ((mode == 0 || mode == 3) && !(c.source == book && c.palettes.isPrefixOf(*book)))
        remap.emplace(c.palettes, *book);
    const std::optional<CutMove> move = cutMove(c, *book, sheet);
    const QString here = s.label;

    book->beginBulk();
    if (needCols > s.cols || needRows > s.rows)
        book->setSheetSize(sheet, needCols, needRows);   // `s` is not to be read after this
    // In its own workbook a moved block takes along every formula and name that named its
    // cells, in the paste's undo step.
    if (move && move->fromSheet >= 0 && mode == 0)
        moveReferences(*book, move->fromSheet, move->from, sheet, col, row);
    for (int dr = 0; dr < t.fillRows; ++dr) {
        for (int dc = 0; dc < t.fillCols; ++dc) {
            Cell src = pastedCell(c, t, move, here, dc, dr);
            if (blankFlag == 0 && src.text.isEmpty() && src.formula.isEmpty() && !src.number)
                continue;
            if (remap && mode == 0)
                remap->apply(src);
            else if (remap)
                remap->apply(src.format);
            book->modifyCell(col + dc, row + dr, sheet, [&](Cell &dst) { writePasted(dst, src, mode); });
        }
    }
    if (mode == 0 || mode == 3)
        mergePasted(*book, c, t);
    if (move)
        endCut(*book, c, *move);
    book->endBulk();
    return true;
}

} // namespace cellctrl
