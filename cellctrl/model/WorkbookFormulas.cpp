#include "WorkbookFormulas.h"

#include "Workbook.h"

#include <algorithm>

namespace cellctrl {

using namespace formula;

WorkbookFormulas::WorkbookFormulas(Workbook &book) : book_(book), engine_(*this) {}

void WorkbookFormulas::cellChanged(int col, int row, int sheet, const Cell &before, const Cell &after)
{
    const bool formulaInvolved = !before.formula.isEmpty() || !after.formula.isEmpty();
    if (!formulaInvolved && engine_.formulaCount() == 0)
        return;   // nothing reads cells (a pending rebuild reads everything anyway)
    const bool asText = before.format.numType == NumText, nowText = after.format.numType == NumText;
    if (before.formula == after.formula && before.number == after.number && asText == nowText
        && (before.text == after.text || !after.formula.isEmpty()))
        return;   // a format change, or a formula cell's shown value: nothing a formula reads
    engine_.cellChanged(sheet, col, row);
}

bool WorkbookFormulas::rewriteFormulas(const std::function<QString(const QString &, int)> &rewrite)
{
    bool any = false;
    WorkbookData &d = book_.d_;
    for (int s = 0; s < d.sheets.size(); ++s) {
        // Look before writing, so sheets without formulas are not detached from the undo copy.
        const CellStore &cells = std::as_const(d.sheets[s]).cells;
        if (!cells.anyFormulas())
            continue;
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
    out.asText = book.style(slot.style).numType == NumText;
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
    CellInput in;
    for (const CellStore::Row r : cells.rowsBetween(range.row1, range.row2)) {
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

void WorkbookFormulas::formulaResult(int sheet, int col, int row, const Value &value)
{
    if (!book_.isValidSheet(sheet))
        return;
    CellStore &cells = book_.d_.sheets[sheet].cells;
    const CellSlot *now = cells.find(col, row);
    const QString shown = value.display();
    if (!now || cells.text(*now) == shown)
        return;
    cells.setText(col, row, shown);
    book_.noteDamage({Damage::Cells, sheet, CellRange::cell(col, row)});
}

} // namespace cellctrl
