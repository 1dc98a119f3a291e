/*
 * Lets the user put the sheets in a new order in a list and writes that order back to the workbook
 * in one move. The constructor fills a QListWidget with one item per sheet, and each item keeps
 * its index from before sorting in Qt::UserRole. moveCurrent and sortByName only shuffle the list
 * items, so the workbook stays untouched until apply(). apply() reads the stored indices from top
 * to bottom as a permutation, hands it to reorderSheets, and then shows the sheet that was current
 * at its new place.
 */
#include "SortDataSheetDialog.h"

#include "DialogButtons.h"
#include "TCell.h"

#include <QCollator>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace cellctrl {

bool reorderSheets(Workbook *book, const QList<int> &order)
{
    // One move of the whole list: copying and dropping sheets would turn every formula naming a
    // dropped sheet into #REF!.
    return book->reorderSheets(QVector<int>(order.begin(), order.end()));
}

SortDataSheetDialog::SortDataSheetDialog(TCell *cell) : QDialog(cell), cell_(cell)
{
    setObjectName(QStringLiteral("SortDataSheetDialog"));
    setWindowTitle(QStringLiteral("表页排序"));
    list = new QListWidget;
    for (int i = 0; i < cell->GetSheetCount(); ++i) {
        auto *item = new QListWidgetItem(cell->GetSheetLabel(i));
        item->setData(Qt::UserRole, i);
        list->addItem(item);
    }
    // The current sheet starts selected, so one click on up or down moves the sheet the user was
    // looking at.
    list->setCurrentRow(cell->GetCurSheet());
    auto *up = new QPushButton(QStringLiteral("上移"));
    auto *down = new QPushButton(QStringLiteral("下移"));
    auto *byName = new QPushButton(QStringLiteral("按名称排序"));
    connect(up, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    connect(byName, &QPushButton::clicked, this, &SortDataSheetDialog::sortByName);
    auto *side = new QVBoxLayout;
    side->addWidget(up);
    side->addWidget(down);
    side->addWidget(byName);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(list);
    top->addLayout(side);
    QDialogButtonBox *buttons = okCancelButtons(this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

void SortDataSheetDialog::moveCurrent(int delta)
{
    const int row = list->currentRow();
    const int to = row + delta;
    // A move off either end, or with nothing selected, does nothing; for example row 0 with delta
    // -1 gives to = -1 and returns.
    if (row < 0 || to < 0 || to >= list->count())
        return;
    QListWidgetItem *item = list->takeItem(row);
    list->insertItem(to, item);
    list->setCurrentRow(to);
}

void SortDataSheetDialog::sortByName()
{
    QList<QListWidgetItem *> items;
    while (list->count() > 0)
        items << list->takeItem(0);
    // Numeric mode compares runs of digits by value, so a label ending in 2 sorts before one
    // ending in 10; stable_sort keeps labels that compare equal in their present order.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    std::stable_sort(items.begin(), items.end(), [&](QListWidgetItem *a, QListWidgetItem *b) {
        return collator.compare(a->text(), b->text()) < 0;
    });
    for (QListWidgetItem *item : items)
        list->addItem(item);
}

bool SortDataSheetDialog::apply()
{
    QList<int> order;
    for (int i = 0; i < list->count(); ++i)
        order << list->item(i)->data(Qt::UserRole).toInt();
    const int current = cell_->GetCurSheet();
    if (!reorderSheets(cell_->workbook(), order))
        return false;
    // order[i] is the old index now at position i, so indexOf(current) is the new place of the
    // shown sheet; for example order {2, 0, 1} with sheet 0 shown gives 1.
    cell_->SetCurSheet(int(order.indexOf(current)));
    return true;
}

} // namespace cellctrl
