#include "SortDataSheetDialog.h"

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
    const int n = book->sheetCount();
    QList<int> check = order;
    std::sort(check.begin(), check.end());
    for (int i = 0; i < n; ++i) {
        if (check.size() != n || check[i] != i)
            return false;
    }
    bool identity = true;
    for (int i = 0; i < n; ++i)
        identity = identity && order[i] == i;
    if (identity)
        return true;
    QStringList labels;
    for (int i = 0; i < n; ++i)
        labels << book->sheet(i).label;
    const QVector<DefinedName> names = book->data().names;
    book->beginBulk();
    // Move sheet by sheet: a copy at its new place, then the old one dropped.
    QList<int> at;   // at[p]: original index of the sheet now at position p
    for (int i = 0; i < n; ++i)
        at << i;
    for (int i = 0; i < n; ++i) {
        const int p = int(at.indexOf(order[i]));
        if (p == i)
            continue;
        book->copySheet(p, i);
        at.insert(i, order[i]);
        book->dropSheets(p + 1, 1);
        at.removeAt(p + 1);
    }
    for (int i = 0; i < n; ++i)
        book->setSheetLabel(i, labels[order[i]]);
    for (const DefinedName &name : names)
        book->defineName(name.name, int(order.indexOf(name.sheet)), name.range);
    book->endBulk();
    return true;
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
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

void SortDataSheetDialog::moveCurrent(int delta)
{
    const int row = list->currentRow();
    const int to = row + delta;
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
    cell_->SetCurSheet(int(order.indexOf(current)));
    return true;
}

} // namespace cellctrl
