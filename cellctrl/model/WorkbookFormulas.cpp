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
        bool has = false;
        for (const CellRowEntry &r : std::as_const(d.sheets[s].cells.rows())) {
            for (const CellSlot &slot : r.cells)
                has = has || (slot.extras && !slot.extras->formula.isEmpty());
        }
        if (!has)
            continue;
        for (CellRowEntry &r : d.sheets[s].cells.rows()) {
            for (CellSlot &slot : r.cells) {
                if (!slot.extras || slot.extras->formula.isEmpty())
                    continue;
                const QString moved = rewrite(slot.extras->formula, s);
                if (moved == slot.extras->formula)
                    continue;
                auto extras = std::make_shared<CellExtras>(*slot.extras);
                extras->formula = moved;
                slot.extras = std::move(extras);
                any = true;
            }
        }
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

void fillInput(const CellSlot &slot, const Workbook &book, CellInput &out)
{
    out.text = slot.text;
    out.number = slot.extras ? slot.extras->number : std::nullopt;
    out.asText = book.style(slot.style).numType == NumText;
}

} // namespace

bool WorkbookFormulas::cellInput(int sheet, int col, int row, CellInput &out) const
{
    const CellSlot *slot = book_.slot(col, row, sheet);
    if (!slot)
        return false;
    fillInput(*slot, book_, out);
    return true;
}

void WorkbookFormulas::visitInputs(const Ref &range, const std::function<void(int, int, const CellInput &)> &visit) const
{
    if (!book_.isValidSheet(range.sheet))
        return;
    const QVector<CellRowEntry> &rows = book_.sheet(range.sheet).cells.rows();
    auto r = std::lower_bound(rows.cbegin(), rows.cend(), range.row1,
                              [](const CellRowEntry &e, int row) { return e.row < row; });
    CellInput in;
    for (; r != rows.cend() && r->row <= range.row2; ++r) {
        auto c = std::lower_bound(r->cells.cbegin(), r->cells.cend(), range.col1,
                                  [](const CellSlot &s, int col) { return s.col < col; });
        for (; c != r->cells.cend() && c->col <= range.col2; ++c) {
            fillInput(*c, book_, in);
            visit(c->col, r->row, in);
        }
    }
}

QString WorkbookFormulas::formulaAt(int sheet, int col, int row) const
{
    const CellSlot *slot = book_.slot(col, row, sheet);
    return slot && slot->extras ? slot->extras->formula : QString();
}

void WorkbookFormulas::visitFormulas(const std::function<void(int, int, int, const QString &)> &visit) const
{
    const WorkbookData &d = book_.d_;
    for (int s = 0; s < d.sheets.size(); ++s) {
        for (const CellRowEntry &r : d.sheets[s].cells.rows()) {
            for (const CellSlot &slot : r.cells) {
                if (slot.extras && !slot.extras->formula.isEmpty())
                    visit(s, slot.col, r.row, slot.extras->formula);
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
    if (!now || now->text == shown)
        return;
    cells.findForWrite(col, row)->text = shown;
    book_.noteDamage({Damage::Cells, sheet, CellRange::cell(col, row)});
}

} // namespace cellctrl
