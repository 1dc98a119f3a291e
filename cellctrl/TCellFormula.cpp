// TCell's formula and data commands: the formula input, lists and fills, sorting, and the data
// dialogs over the selected block. The work itself is done by the model (RangeData, the
// formula engine); these open the dialogs and report what could not be done.
#include "TCell.h"

#include "AddVarDialog.h"
#include "ChartGuideDialog.h"
#include "FormulaListDialog.h"
#include "InputFormulaDialog.h"
#include "MessageService.h"
#include "Range3DSumDialog.h"
#include "Range3DViewDialog.h"
#include "RangeClassSumDialog.h"
#include "RangeData.h"
#include "RangeEasySumDialog.h"
#include "RangeQueryDialog.h"
#include "RangeSortDialog.h"
#include "RoundBalanceDialog.h"
#include "TransposeDialog.h"

#include <QBuffer>
#include <QImageReader>
#include <QScopedValueRollback>

using namespace cellctrl;

namespace {

// The result of GetSelectRange is not checked, so whatever corners it leaves are used, passed
// through normalized().
CellRange selectionOf(const TCell *cell)
{
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    cell->GetSelectRange(c1, r1, c2, r2);
    return CellRange(c1, r1, c2, r2).normalized();
}

// Opens a dialog made on (cell, block) and lets it do its work; 1 when it did.
template <class Dialog, class... Args>
int runOnBlock(TCell *cell, Args &&...args)
{
    if (cell->IsReadOnly())
        return 0;
    cell->CommitCellEdit();
    Dialog dlg(cell, selectionOf(cell), std::forward<Args>(args)...);
    if (Messages::execDialog(&dlg) != QDialog::Accepted)
        return 0;
    return dlg.apply() ? 1 : 0;
}

// A query only moves to what it finds, so it runs on a read-only sheet too.
int runQuery(TCell *cell, cellctrl::RangeQueryDialog::Scope scope)
{
    cell->CommitCellEdit();
    // No read-only check is made before the dialog runs.
    cellctrl::RangeQueryDialog dlg(cell, selectionOf(cell), scope);
    return Messages::execDialog(&dlg) == QDialog::Accepted && dlg.apply() ? 1 : 0;
}

} // namespace

int TCell::InputFormula(int col, int row)
{
    // The sheet is taken once so the checker lambda and SetFormula both use the sheet that was
    // current when the dialog opened.
    const int sheet = curSheet_;
    if (readOnly_ || !validCell(col, row, sheet))
        return 0;
    CommitCellEdit();
    const QString current = GetFormula(col, row, sheet);
    InputFormulaDialog dlg(this, QStringLiteral("输入公式"),
                           QStringLiteral("单元格%1的公式:").arg(GetCellAddress(col, row)),
                           current.isEmpty() ? QString() : u'=' + current,
                           [this, sheet](const QString &f) { return f.isEmpty() ? QString() : book_->checkFormula(f, sheet); });
    if (Messages::execDialog(&dlg) != QDialog::Accepted)
        return 0;
    const QString f = dlg.formulaText();
    if (f.isEmpty())
        return SetFormula(col, row, sheet, QString());   // an emptied box takes the formula away
    // The text is checked again after the dialog; a rejected formula is reported and the cell is
    // left untouched.
    const QString why = book_->checkFormula(f, sheet);
    if (!why.isEmpty()) {
        Messages::warning(this, QStringLiteral("公式“%1”有错误：%2").arg(f, why));
        return 0;
    }
    return SetFormula(col, row, sheet, f);
}

int TCell::BatchFormulaDialog()
{
    const int sheet = curSheet_;
    if (readOnly_)
        return 0;
    CommitCellEdit();
    const CellRange r = selectionOf(this);
    const QString corner = GetCellAddress(r.col1, r.row1);
    const QString current = GetFormula(r.col1, r.row1, sheet);
    InputFormulaDialog dlg(this, QStringLiteral("批量录入公式"),
                           QStringLiteral("为所选区域%1:%2的每个单元格录入公式。按左上角单元格%3书写，"
                                          "相对引用随单元格移动，带$的绝对引用不变。")
                               .arg(corner, GetCellAddress(r.col2, r.row2), corner),
                           current.isEmpty() ? QString() : u'=' + current,
                           [this, sheet](const QString &f) {
                               // Unlike InputFormula, an empty box is reported as an error here.
                               return f.isEmpty() ? QStringLiteral("请输入公式。") : book_->checkFormula(f, sheet);
                           });
    if (Messages::execDialog(&dlg) != QDialog::Accepted)
        return 0;
    // refusesChange runs first, so a refused block never reaches fillFormula; both failures give
    // the one warning that names both causes.
    if (refusesChange(r, sheet) || !fillFormula(*book_, sheet, r, dlg.formulaText())) {
        Messages::warning(this, QStringLiteral("公式没有录入：公式有错误，或区域中有锁定的单元格。"));
        return 0;
    }
    return 1;
}

int TCell::FillFormulaSeries()
{
    const int sheet = curSheet_;
    if (readOnly_)
        return 0;
    CommitCellEdit();
    const CellRange r = selectionOf(this);
    const QString f = GetFormula(r.col1, r.row1, sheet);
    // A single cell is rejected before the corner formula is looked at.
    if (r.isSingleCell()) {
        Messages::information(this, QStringLiteral("请选择要填充公式的区域，区域左上角的单元格中是公式。"));
        return 0;
    }
    if (f.isEmpty()) {
        Messages::information(this, QStringLiteral("所选区域左上角的单元格%1中没有公式。").arg(GetCellAddress(r.col1, r.row1)));
        return 0;
    }
    // A refused block returns 0 here with no message from this method.
    if (refusesChange(r, sheet))
        return 0;
    // fillFormula spreads the corner cell's own formula over the selected block r.
    return fillFormula(*book_, sheet, r, f) ? 1 : 0;
}

int TCell::FormulaListDialog()
{
    CommitCellEdit();
    cellctrl::FormulaListDialog dlg(this);
    if (Messages::execDialog(&dlg) != QDialog::Accepted)
        return 0;
    return dlg.apply() ? 1 : 0;
}

bool TCell::SortRangeByRow(int ascending, int keyRow, int col1, int row1, int col2, int row2)
{
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    // ascending must be exactly 0 or 1; any other value is refused like a read-only control or a
    // refused block.
    if (readOnly_ || (ascending != 0 && ascending != 1) || refusesChange(r, curSheet_))
        return false;
    // SortRangeByCol differs only in passing true here and in what its key names; the list holds a
    // single key with its direction.
    return sortRange(*book_, curSheet_, r, false, {{keyRow, ascending == 1}});
}

bool TCell::SortRangeByCol(int ascending, int keyCol, int col1, int row1, int col2, int row2)
{
    const CellRange r = CellRange(col1, row1, col2, row2).normalized();
    if (readOnly_ || (ascending != 0 && ascending != 1) || refusesChange(r, curSheet_))
        return false;
    return sortRange(*book_, curSheet_, r, true, {{keyCol, ascending == 1}});
}

// Each of these dialogs is built on the current selection through runOnBlock, so each is refused
// on a read-only control.
int TCell::RangeSortDialog() { return runOnBlock<cellctrl::RangeSortDialog>(this); }
int TCell::TransposeDialog() { return runOnBlock<cellctrl::TransposeDialog>(this); }
int TCell::RoundBalanceDialog() { return runOnBlock<cellctrl::RoundBalanceDialog>(this); }
int TCell::RangeEasySumDialog() { return runOnBlock<cellctrl::RangeEasySumDialog>(this); }
int TCell::RangeClassSumDialog() { return runOnBlock<cellctrl::RangeClassSumDialog>(this); }
int TCell::Range3DSumDialog() { return runOnBlock<cellctrl::Range3DSumDialog>(this); }
int TCell::ChartGuide() { return runOnBlock<ChartGuideDialog>(this); }

void TCell::redrawCharts(const Damage &damage, bool always)
{
    // A redrawn picture is itself a change of the sheet's pictures, which comes back here.
    if (redrawingCharts_)
        return;
    // QScopedValueRollback puts redrawingCharts_ back to its earlier value when the function
    // returns.
    const QScopedValueRollback guard(redrawingCharts_, true);
    for (int sheet = 0; sheet < book_->sheetCount(); ++sheet) {
        // A damage.sheet below 0 means every sheet is looked at.
        if (damage.sheet >= 0 && damage.sheet != sheet)
            continue;
        // Copies: each redraw changes the sheet's pictures.
        const QVector<FloatImage> pictures = book_->sheet(sheet).floatImages;
        for (const FloatImage &p : pictures) {
            if (!p.chart)
                continue;
            const std::optional<CellRange> block = chartBlock(*book_, sheet, *p.chart);
            // A chart is skipped only when the damage is to cells alone, its range is valid, and
            // the chart's block is known and lies outside it; a chart whose block cannot be found
            // is always checked.
            if (damage.kinds == Damage::Cells && damage.range.isValid() && block && !block->intersects(damage.range))
                continue;
            const ChartData now = currentChartData(*book_, sheet, *p.chart);
            // Unless always is set, a chart whose current data equals the data it was last drawn
            // from is left as it is.
            if (!always && now == p.chart->drawn)
                continue;
            QBuffer bytes;
            bytes.setData(book_->image(p.image));
            const QSize size = QImageReader(&bytes).size();   // drawn again as large as it was
            // A picture whose size cannot be read is drawn at DefaultChartSize; now is stored with
            // it as the data it was drawn from, for the comparison above.
            book_->setChartPicture(sheet, p.name, chartPicture(*p.chart, now, size.isEmpty() ? DefaultChartSize : size),
                                   now);
        }
    }
}
int TCell::AddVarDialog() { return runOnBlock<cellctrl::AddVarDialog>(this); }

// The three queries differ only in scope: this block, the same block on every sheet, or every
// sheet.
int TCell::RangeQueryDialog() { return runQuery(this, cellctrl::RangeQueryDialog::ThisBlock); }
int TCell::Range3DQueryDialog() { return runQuery(this, cellctrl::RangeQueryDialog::BlockOnEverySheet); }
int TCell::Sheet3DQueryDialog() { return runQuery(this, cellctrl::RangeQueryDialog::EverySheet); }

int TCell::Range3DViewDialog()
{
    // Returns 1 however the dialog ends, and no read-only check is made.
    CommitCellEdit();
    cellctrl::Range3DViewDialog dlg(this, selectionOf(this));
    Messages::execDialog(&dlg);
    return 1;
}

namespace {

// The two rule dialogs differ only in their texts and kind.
int formulaRuleDialog(TCell *cell, int kind)
{
    if (cell->IsReadOnly())
        return 0;
    cell->CommitCellEdit();
    Workbook *book = cell->workbook();
    const int sheet = cell->GetCurSheet();
    const CellRange r = selectionOf(cell);
    // The dialog starts from the rule of this kind at the top-left corner of the selection, shown
    // as text for that corner with a leading '='.
    const FormulaRule *now = formulaRuleAt(book->sheet(sheet).formulaRules, kind, r.col1, r.row1);
    const QString current = now && !now->formula.isEmpty() ? u'=' + formulaRuleText(*now, r.col1, r.row1) : QString();
    const QString block = cell->GetCellAddress(r.col1, r.row1) + u':' + cell->GetCellAddress(r.col2, r.row2);
    const bool display = kind == FormulaRule::Display;
    const QString hint = display
        ? QStringLiteral("所选单元格%1有内容时，显示这个公式的结果，单元格的内容不变（例如 =Round(CurCell(),2)&\"元\"）。"
                         "公式按左上角单元格书写；清空公式则取消显示公式。").arg(block)
        : QStringLiteral("所选单元格%1的文字颜色由这个公式决定：结果用 RGB(红,绿,蓝) 给出，"
                         "例如 =If(CurCell()<0,RGB(255,0,0),\"\")；结果不是颜色时用单元格自己的颜色。"
                         "公式按左上角单元格书写；清空公式则取消颜色公式。").arg(block);
    InputFormulaDialog dlg(cell, display ? QStringLiteral("定义单元显示公式") : QStringLiteral("定义单元颜色公式"), hint,
                           current, [book, sheet](const QString &f) { return f.isEmpty() ? QString() : book->checkFormula(f, sheet); });
    if (Messages::execDialog(&dlg) != QDialog::Accepted)
        return 0;
    // The rule covers the whole selection; an empty formula is passed to setFormulaRule as it is,
    // which the hint describes as cancelling the rule.
    FormulaRule rule;
    rule.kind = kind;
    rule.col1 = r.col1;
    rule.row1 = r.row1;
    rule.col2 = r.col2;
    rule.row2 = r.row2;
    rule.formula = dlg.formulaText();
    if (!book->setFormulaRule(sheet, rule)) {
        // The reason is obtained by checking the formula again.
        Messages::warning(cell, QStringLiteral("公式“%1”有错误：%2").arg(rule.formula, book->checkFormula(rule.formula, sheet)));
        return 0;
    }
    // The rule changes how cells look, so the control is redrawn.
    cell->Invalidate();
    return 1;
}

} // namespace

int TCell::ShowFormulaDialog()
{
    return formulaRuleDialog(this, FormulaRule::Display);
}

int TCell::ColorFormulaDialog()
{
    return formulaRuleDialog(this, FormulaRule::Color);
}
