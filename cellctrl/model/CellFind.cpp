/*
 * Finds and replaces text by what cells show; matchesOn collects one sheet's matching cells in row
 * order. textMatches is the one test behind finding, checking and replacing, applied to
 * shownText's displayed text or, when that is empty, a button's caption. findNext looks after the
 * starting cell, then in the other sheets, then wraps to the current sheet's first match.
 * replaceAll walks the sheets in the same order and rewrites only cells that replaceable accepts
 * and the caller's check allows.
 */
#include "CellFind.h"

#include <algorithm>

namespace cellctrl {

namespace {

Qt::CaseSensitivity sensitivity(const FindOptions &o)
{
    return o.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

bool textMatches(const QString &text, const FindOptions &o)
{
    // An empty search or an empty cell never matches, so blank cells are never found.
    if (o.what.isEmpty() || text.isEmpty())
        return false;
    if (o.wholeCell)
        return text.compare(o.what, sensitivity(o)) == 0;
    return text.contains(o.what, sensitivity(o));
}

bool coveredByMerge(const Workbook &book, int col, int row, int sheet)
{
    const auto m = book.mergeAt(col, row, sheet);
    return m && (m->col1 != col || m->row1 != row);
}

// What the cell shows: its text, number or formula value, or a button's caption.
QString shownText(const Workbook &book, int col, int row, int sheet)
{
    const QString shown = book.displayText(col, row, sheet);
    if (!shown.isEmpty())
        return shown;
    const CellSlot *s = book.slot(col, row, sheet);
    if (s && book.sheet(sheet).cells.hasExtras(*s)) {
        const CellExtras &x = book.sheet(sheet).cells.extras(*s);
        if (x.kind == KindButton)
            return x.buttonText;
    }
    return {};
}

// The matching cells of one sheet in row order (rows top down, each row left to right).
QVector<CellPos> matchesOn(const Workbook &book, int sheet, const FindOptions &o)
{
    QVector<CellPos> found;
    const Sheet &s = book.sheet(sheet);
    for (const CellStore::Row entry : s.cells.rows()) {
        // Header row 0, column 0 and stored cells beyond the sheet's current size are never
        // searched.
        if (entry.row <= 0 || entry.row >= s.rows)
            continue;
        for (const CellSlot &slot : entry.cells) {
            if (slot.col <= 0 || slot.col >= s.cols)
                continue;
            if (textMatches(shownText(book, slot.col, entry.row, sheet), o)
                && !coveredByMerge(book, slot.col, entry.row, sheet))
                found.append({sheet, slot.col, entry.row});
        }
    }
    // Sorting gives row order whatever order the store yields.
    std::sort(found.begin(), found.end(), [](const CellPos &a, const CellPos &b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    return found;
}

bool after(const CellPos &p, const CellPos &from)
{
    // Strictly after, so a search from a match moves on to the next one.
    return p.row != from.row ? p.row > from.row : p.col > from.col;
}

} // namespace

bool cellMatches(const Workbook &book, int col, int row, int sheet, const FindOptions &options)
{
    return book.isValidCell(col, row, sheet) && !coveredByMerge(book, col, row, sheet)
        && textMatches(shownText(book, col, row, sheet), options);
}

std::optional<CellPos> findNext(const Workbook &book, const CellPos &from, const FindOptions &options)
{
    if (options.what.isEmpty() || !book.isValidSheet(from.sheet))
        return std::nullopt;
    const QVector<CellPos> here = matchesOn(book, from.sheet, options);
    for (const CellPos &p : here) {
        if (after(p, from))
            return p;
    }
    if (options.allSheets) {
        const int n = book.sheetCount();
        // Each other sheet is visited once, wrapping: from sheet 2 of 3 it tries 0 then 1.
        for (int k = 1; k < n; ++k) {
            const QVector<CellPos> there = matchesOn(book, (from.sheet + k) % n, options);
            if (!there.isEmpty())
                return there.first();
        }
    }
    // round again to the start of the sheet, `from` itself last
    if (!here.isEmpty())
        return here.first();
    return std::nullopt;
}

std::optional<QString> replacedText(const QString &text, const FindOptions &options, const QString &with)
{
    if (!textMatches(text, options))
        return std::nullopt;
    if (options.wholeCell)
        return with;
    QString out = text;
    // Replaces every occurrence on a copy, the input being const.
    return out.replace(options.what, with, sensitivity(options));
}

bool replaceable(const Workbook &book, int col, int row, int sheet, const FindOptions &options)
{
    if (!cellMatches(book, col, row, sheet, options))
        return false;
    const Cell c = book.cell(col, row, sheet);
    // The stored text must match as well, so a match found only in a button's caption or a
    // formula's value fails here.
    return c.formula.isEmpty() && !c.number && textMatches(c.text, options);
}

ReplaceResult replaceAll(Workbook &book, int sheet, const FindOptions &options, const QString &with,
                         const std::function<bool(int, int, int)> &mayChange)
{
    ReplaceResult result;
    if (options.what.isEmpty() || !book.isValidSheet(sheet))
        return result;
    QVector<int> sheets{sheet};
    if (options.allSheets) {
        // Same order as findNext: from sheet 1 of 3 it gives 1, 2, 0.
        for (int k = 1; k < book.sheetCount(); ++k)
            sheets.append((sheet + k) % book.sheetCount());
    }
    book.beginBulk();
    for (int s : sheets) {
        for (const CellPos &p : matchesOn(book, s, options)) {
            if (!replaceable(book, p.col, p.row, s, options)) {
                ++result.notText;
                continue;
            }
            if (mayChange && !mayChange(p.col, p.row, s)) {
                ++result.refused;
                continue;
            }
            // replacedText yields a value here, as replaceable already found a match in c.text.
            book.modifyCell(p.col, p.row, s, [&](Cell &c) { c.text = *replacedText(c.text, options, with); });
            ++result.replaced;
        }
    }
    book.endBulk();
    return result;
}

} // namespace cellctrl
