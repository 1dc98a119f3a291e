/*
 * Serves the formula engine as its view of the workbook: the engine reads sheet sizes, labels,
 * names, cell values and formats through the host methods here, and each result it computes comes
 * back through formulaResult as the formula cell's text. cellChanged drops edits that cannot
 * change anything a formula reads before passing the rest to the engine. rewriteFormulas applies
 * one text rewrite to cell formulas, to display and colour rule formulas and to chart blocks.
 * ruleLook evaluates display and colour rules per cell and caches each answer in looks_. Any input
 * change or written result clears that cache.
 */
#include "WorkbookFormulas.h"

#include "FormulaRewrite.h"
#include "Workbook.h"

#include <algorithm>

namespace cellctrl {

using namespace formula;

WorkbookFormulas::WorkbookFormulas(Workbook &book) : book_(book), engine_(*this) {}

void WorkbookFormulas::cellChanged(int col, int row, int sheet, const Cell &before, const Cell &after)
{
    // With no formula on either side, none in the engine and nothing cached, the edit can reach no
    // reader, so the engine is not told.
    const bool formulaInvolved = !before.formula.isEmpty() || !after.formula.isEmpty();
    if (!formulaInvolved && engine_.formulaCount() == 0 && looks_.isEmpty())
        return;   // nothing reads cells (a pending rebuild reads everything anyway)
    // The text and date number types change what a formula reads; other formats do not.
    const auto kind = [](const Cell &c) { return c.format.numType == NumText || c.format.numType == NumDate ? c.format.numType : 0; };
    // Only the text/date kind of a format counts: switching a cell from NumText to a currency
    // format gives kinds NumText and 0 and is passed on, while switching between two other formats
    // gives 0 and 0 and returns here.
    if (before.formula == after.formula && before.number == after.number && kind(before) == kind(after)
        && (before.text == after.text || !after.formula.isEmpty()))
        return;   // a format change, or a formula cell's shown value: nothing a formula reads
    // Rule looks may read this cell, so every cached look is dropped, not only this cell's.
    looks_.clear();
    engine_.cellChanged(sheet, col, row);
}

bool WorkbookFormulas::rewriteFormulas(const std::function<QString(const QString &, int)> &rewrite)
{
    bool any = false;
    WorkbookData &d = book_.d_;
    for (int s = 0; s < d.sheets.size(); ++s) {
        // The display and colour formulas follow as the cells' formulas do.
        QVector<FormulaRule> rules = d.sheets[s].formulaRules;
        bool rulesMoved = false;
        for (FormulaRule &r : rules) {
            // An empty rule formula is kept as it is, without calling rewrite.
            const QString moved = r.formula.isEmpty() ? r.formula : rewrite(r.formula, s);
            rulesMoved = rulesMoved || moved != r.formula;
            r.formula = moved;
        }
        if (rulesMoved) {
            d.sheets[s].formulaRules = rules;
            any = true;
        }
        // A chart's block moves as a reference in a formula of its sheet does.
        for (const FloatImage &p : std::as_const(d.sheets[s]).floatImages) {
            // The first chart whose block changes triggers the rewrite. The loop below then
            // rewrites every chart of the sheet, which leaves unchanged blocks as they were, and
            // the break ends the search.
            if (!p.chart || rewrite(p.chart->block, s) == p.chart->block)
                continue;
            for (FloatImage &moved : d.sheets[s].floatImages) {
                if (moved.chart)
                    moved.chart->block = rewrite(moved.chart->block, s);
            }
            any = true;
            break;
        }
        // Look before writing, so sheets without formulas are not detached from the undo copy.
        const CellStore &cells = std::as_const(d.sheets[s]).cells;
        if (!cells.anyFormulas())
            continue;
        // Changes are gathered first and written after the walk, so setExtras never alters the
        // store while its rows are being iterated.
        QVector<std::pair<std::pair<int, int>, CellExtras>> moved;
        for (const CellStore::Row r : cells.rows()) {
            for (const CellSlot &slot : r.cells) {
                const CellExtras &e = cells.extras(slot);
                if (e.formula.isEmpty())
                    continue;
                const QString now = rewrite(e.formula, s);
                if (now == e.formula)
                    continue;
                CellExtras changed = e;
                changed.formula = now;
                moved.append({{slot.col, r.row}, std::move(changed)});
            }
        }
        for (const auto &[at, extras] : std::as_const(moved))
            d.sheets[s].cells.setExtras(at.first, at.second, extras);
        any = any || !moved.isEmpty();
    }
    return any;
}

int WorkbookFormulas::sheetIndex(QStringView label) const
{
    const WorkbookData &d = book_.d_;
    for (int i = 0; i < d.sheets.size(); ++i) {
        // Labels match without regard to case and the first match wins. -1 means no sheet has the
        // label.
        if (d.sheets[i].label.compare(label, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool WorkbookFormulas::nameRef(QStringView name, Ref &ref) const
{
    const int i = book_.findName(name.toString());
    if (i < 0)
        return false;
    const DefinedName &n = book_.d_.names[i];
    // The name's block is copied as sheet, top-left and bottom-right corners.
    ref = {n.sheet, n.range.col1, n.range.row1, n.range.col2, n.range.row2};
    return true;
}

int WorkbookFormulas::sheetCount() const
{
    return book_.sheetCount();
}

QString WorkbookFormulas::sheetLabel(int sheet) const
{
    return book_.isValidSheet(sheet) ? book_.sheet(sheet).label : QString();
}

int WorkbookFormulas::sheetCols(int sheet) const
{
    return book_.isValidSheet(sheet) ? book_.sheet(sheet).cols : 0;
}

int WorkbookFormulas::sheetRows(int sheet) const
{
    return book_.isValidSheet(sheet) ? book_.sheet(sheet).rows : 0;
}

namespace {

void fillInput(const CellStore &store, const CellSlot &slot, const Workbook &book, CellInput &out)
{
    out.text = store.text(slot);
    out.number = slot.number();
    const CellFormat &format = book.style(slot.style);
    // An ID card number is computed with as the text the sheet shows, as a spreadsheet
    // receiving the sheet does: =A1 repeats its digits, SUM passes it by.
    out.asText = format.numType == NumText || (!out.text.isEmpty() && keepsTypedDigits(out.text, format));
    out.date = format.numType == NumDate;
}

} // namespace

bool WorkbookFormulas::cellInput(int sheet, int col, int row, CellInput &out) const
{
    const CellSlot *slot = book_.slot(col, row, sheet);
    if (!slot)
        return false;
    fillInput(book_.sheet(sheet).cells, *slot, book_, out);
    return true;
}

void WorkbookFormulas::visitInputs(const Ref &range, const std::function<void(int, int, const CellInput &)> &visit) const
{
    if (!book_.isValidSheet(range.sheet))
        return;
    const CellStore &cells = book_.sheet(range.sheet).cells;
    // One CellInput is refilled for each cell, so visit must copy anything it keeps beyond its own
    // call.
    CellInput in;
    for (const CellStore::Row r : cells.rowsBetween(range.row1, range.row2)) {
        // Cells in a row are found by binary search on column, which relies on each row's cells
        // being in ascending column order. The walk stops after col2.
        auto c = std::lower_bound(r.cells.begin(), r.cells.end(), range.col1,
                                  [](const CellSlot &s, int col) { return s.col < col; });
        for (; c != r.cells.end() && c->col <= range.col2; ++c) {
            fillInput(cells, *c, book_, in);
            visit(c->col, r.row, in);
        }
    }
}

QString WorkbookFormulas::formulaAt(int sheet, int col, int row) const
{
    const CellSlot *slot = book_.slot(col, row, sheet);
    return slot ? book_.sheet(sheet).cells.extras(*slot).formula : QString();
}

void WorkbookFormulas::visitFormulas(const std::function<void(int, int, int, const QString &)> &visit) const
{
    const WorkbookData &d = book_.d_;
    for (int s = 0; s < d.sheets.size(); ++s) {
        const CellStore &cells = d.sheets[s].cells;
        if (!cells.anyFormulas())
            continue;
        for (const CellStore::Row r : cells.rows()) {
            for (const CellSlot &slot : r.cells) {
                const QString &formula = cells.extras(slot).formula;
                if (!formula.isEmpty())
                    visit(s, slot.col, r.row, formula);
            }
        }
    }
}

WorkbookFormulas::RuleLook WorkbookFormulas::ruleLook(const Sheet &sheet, int col, int row) const
{
    RuleLook look;
    if (sheet.formulaRules.isEmpty())
        return look;
    // The sheet is found by its address. A Sheet that is not one of the book's own gives an empty
    // look and is never cached.
    int index = -1;
    const QVector<Sheet> &sheets = book_.d_.sheets;   // const: looking must not detach the sheets
    for (int i = 0; i < sheets.size() && index < 0; ++i) {
        if (&sheets.at(i) == &sheet)
            index = i;
    }
    if (index < 0)
        return look;
    // Sheet, row and column are packed into one key. For example, sheet 1, row 3, column 2 gives
    // (1 << 40) | (3 << 16) | 2.
    const quint64 key = (quint64(quint32(index)) << 40) | (quint64(quint32(row)) << 16) | quint64(quint32(col));
    auto cached = looks_.constFind(key);
    if (cached != looks_.constEnd())
        return cached.value();
    // Read the values as they stand: a paint never starts a recalculation.
    auto &engine = const_cast<FormulaEngine &>(engine_);
    if (const FormulaRule *r = formulaRuleAt(sheet.formulaRules, FormulaRule::Display, col, row); r && !r->formula.isEmpty()) {
        look.hasText = true;
        look.text = engine.evaluateAsIs(formulaRuleText(*r, col, row), index, col, row).display();
    }
    if (const FormulaRule *r = formulaRuleAt(sheet.formulaRules, FormulaRule::Color, col, row); r && !r->formula.isEmpty()) {
        const Value v = engine.evaluateAsIs(formulaRuleText(*r, col, row), index, col, row);
        // The number is read as blue-green-red with red in the low byte. 255 (0x0000FF) gives pure
        // red, and 0xFF0000 gives pure blue. Non-numbers, negatives and larger values leave
        // hasColor false.
        if (v.type == Value::Number && v.number >= 0 && v.number <= 0xFFFFFF) {
            const quint32 bgr = quint32(v.number);
            look.hasColor = true;
            look.color = qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
        }
    }
    // A cell under no rule of either kind is cached as an empty look, so it is not searched again.
    looks_.insert(key, look);
    return look;
}

void WorkbookFormulas::formulaResult(int sheet, int col, int row, const Value &value)
{
    if (!book_.isValidSheet(sheet))
        return;
    CellStore &cells = book_.d_.sheets[sheet].cells;
    const CellSlot *now = cells.find(col, row);
    const QString shown = value.display();
    // A missing cell or an unchanged shown text writes nothing and keeps the cached looks.
    if (!now || cells.text(*now) == shown)
        return;
    // Rules may read this cell's text, so cached looks are dropped before it changes.
    looks_.clear();
    cells.setText(col, row, shown);
    // The cell alone is recorded as damaged on its sheet.
    book_.noteDamage({Damage::Cells, sheet, CellRange::cell(col, row)});
}

} // namespace cellctrl
