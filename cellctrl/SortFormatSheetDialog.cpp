/*
 * Shows the sheet order held in a SheetPlan taken from the workbook, and lets the user move the
 * selected sheet by one place or to either end. Each move goes through the plan, which returns the
 * new row, or a negative value when nothing moved. The list is then rebuilt from the plan's labels
 * with that row selected. apply() writes the plan only when it differs from the workbook, and
 * keeps the sheet that was shown before on screen.
 */
#include "SortFormatSheetDialog.h"

#include "DialogButtons.h"
#include "TCell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace cellctrl {

// plan is built from the workbook before the body runs, so the first showPlan already lists the
// workbook's order.
SortFormatSheetDialog::SortFormatSheetDialog(TCell *cell) : QDialog(cell), plan(*cell->workbook()), cell_(cell)
{
    setObjectName(QStringLiteral("SortFormatSheetDialog"));
    setWindowTitle(QStringLiteral("格式页排序"));
    list = new QListWidget;
    list->setMinimumHeight(220);
    // The last-place button reads plan.count() at the time of the click, not when the button is
    // built.
    QVBoxLayout *side = buttonColumn(this, {
        {QStringLiteral("移到最前(&F)"), [this] { moveSelectedTo(0); }},
        {QStringLiteral("上移(&U)"), [this] { moveSelected(-1); }},
        {QStringLiteral("下移(&D)"), [this] { moveSelected(1); }},
        {QStringLiteral("移到最后(&L)"), [this] { moveSelectedTo(plan.count() - 1); }},
    });
    auto *top = new QHBoxLayout;
    top->addWidget(list, 1);
    top->addLayout(side);
    QDialogButtonBox *buttons = okCancelButtons(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("表页顺序:")));
    layout->addLayout(top);
    layout->addWidget(buttons);
    showPlan(cell->GetCurSheet());
}

void SortFormatSheetDialog::showPlan(int select)
{
    list->clear();
    list->addItems(plan.labels());
    list->setCurrentRow(select);
}

void SortFormatSheetDialog::moveSelected(int delta)
{
    // A negative answer from the plan means the row did not move, and the list is left as it is.
    const int to = plan.move(list->currentRow(), delta);
    if (to >= 0)
        showPlan(to);
}

void SortFormatSheetDialog::moveSelectedTo(int to)
{
    const int at = plan.moveTo(list->currentRow(), to);
    if (at >= 0)
        showPlan(at);
}

bool SortFormatSheetDialog::apply()
{
    if (plan.isUnchanged())
        return false;
    // The shown sheet's index is read before the plan renumbers the sheets; positionOf then gives
    // its place in the new order.
    const int shown = cell_->GetCurSheet();
    if (!plan.apply(*cell_->workbook()))
        return false;
    cell_->SetCurSheet(plan.positionOf(shown));
    return true;
}

} // namespace cellctrl
