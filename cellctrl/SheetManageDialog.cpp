/*
 * Edits plan, a SheetPlan built from the workbook's sheet list, rather than the workbook itself.
 * Rename, insert, append, delete and move all change plan, and showPlan redraws the list from it.
 * Each plan operation returns a problem text that is empty on success. told shows a non-empty
 * text, and the list is redrawn only when there was no problem. apply commits the plan to the
 * workbook in one call and then picks which sheet to show.
 */
#include "SheetManageDialog.h"

#include "DialogButtons.h"
#include "MessageService.h"
#include "TCell.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace cellctrl {

SheetManageDialog::SheetManageDialog(TCell *cell) : QDialog(cell), plan(*cell->workbook()), cell_(cell)
{
    setObjectName(QStringLiteral("SheetManageDialog"));
    setWindowTitle(QStringLiteral("表页管理"));
    list = new QListWidget;
    list->setMinimumHeight(240);
    labelEdit = new QLineEdit;
    labelEdit->setMaxLength(MaxLabelLength);
    // A change of row loads that row's label into the label box.
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) { labelEdit->setText(plan.label(row)); });
    // Return or leaving the box takes the label, as 重命名 does.
    connect(labelEdit, &QLineEdit::editingFinished, this, &SheetManageDialog::renameSelected);

    QVBoxLayout *side = buttonColumn(this, {
        {QStringLiteral("重命名(&R)"), [this] { renameSelected(); }},
        {QStringLiteral("插入(&I)"), [this] { insertBeforeSelected(); }},
        {QStringLiteral("追加(&A)"), [this] { append(); }},
        {QStringLiteral("删除(&D)"), [this] { deleteSelected(); }},
        {QStringLiteral("上移(&U)"), [this] { moveSelected(-1); }},
        {QStringLiteral("下移(&N)"), [this] { moveSelected(1); }},
    });
    auto *top = new QHBoxLayout;
    top->addWidget(list, 1);
    top->addLayout(side);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("页签:"), labelEdit);
    QDialogButtonBox *buttons = okCancelButtons(this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addWidget(buttons);
    showPlan(cell->GetCurSheet());
}

void SheetManageDialog::showPlan(int select)
{
    // Signals are blocked so that clearing and refilling the list fire no currentRowChanged; the
    // label box is set once at the end instead.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const SheetPlan::Entry &e : plan.entries())
        list->addItem(e.source < 0 ? e.label + QStringLiteral("（新）") : e.label);
    list->setCurrentRow(select);
    labelEdit->setText(plan.label(select));
}

bool SheetManageDialog::told(const QString &problem)
{
    if (problem.isEmpty())
        return false;
    Messages::information(this, problem);
    return true;
}

void SheetManageDialog::renameSelected()
{
    const int row = list->currentRow();
    // Unchanged text returns early, so an editingFinished caused only by a focus change does not
    // rename or redraw. Row -1 falls through to plan.rename, whose result decides.
    if (row >= 0 && labelEdit->text() == plan.label(row))
        return;
    if (!told(plan.rename(row, labelEdit->text())))
        showPlan(row);
}

void SheetManageDialog::insertBeforeSelected()
{
    // With no selection, the new sheet goes first.
    const int at = std::max(0, list->currentRow());
    if (!told(plan.insert(at)))
        showPlan(at);
}

void SheetManageDialog::append()
{
    if (!told(plan.insert(plan.count())))
        showPlan(plan.count() - 1);
}

void SheetManageDialog::deleteSelected()
{
    const int row = list->currentRow();
    if (!told(plan.remove(row)))
        showPlan(std::min(row, plan.count() - 1));
}

void SheetManageDialog::moveSelected(int delta)
{
    // A negative result means nothing moved, and the list is left as it is.
    const int to = plan.move(list->currentRow(), delta);
    if (to >= 0)
        showPlan(to);
}

void SheetManageDialog::accept()
{
    const int row = list->currentRow();
    // A typed label that has not been taken yet is renamed before closing; a refused rename keeps
    // the dialog open.
    if (row >= 0 && labelEdit->text() != plan.label(row)) {
        if (told(plan.rename(row, labelEdit->text())))
            return;
        showPlan(row);
    }
    QDialog::accept();
}

bool SheetManageDialog::apply()
{
    // False tells the caller that nothing was applied.
    if (plan.isUnchanged())
        return false;
    const int shown = cell_->GetCurSheet();
    // Where the shown sheet stood among the sheets kept, for when it is deleted itself.
    int keptBefore = 0;
    // Counts kept sheets whose source lies before the shown one. If sheet 3 is shown and deleted
    // while sources 0 and 2 are kept, keptBefore is 2, and index 2 is shown, clamped to the last
    // sheet.
    for (const SheetPlan::Entry &e : plan.entries())
        keptBefore += e.source >= 0 && e.source < shown ? 1 : 0;
    if (!plan.apply(*cell_->workbook()))
        return false;
    // positionOf gives where the shown sheet now stands, or a negative value when it was deleted.
    const int at = plan.positionOf(shown);
    cell_->SetCurSheet(at >= 0 ? at : std::min(keptBefore, cell_->GetSheetCount() - 1));
    return true;
}

} // namespace cellctrl
