/*
 * Sorts the selected block of the shown sheet by up to three keys. The direction combo decides
 * whether the key lists offer the block's columns, to sort its rows, or its rows, to sort its
 * columns. fillKeys refills all three lists whenever the direction changes. Each key item carries
 * an absolute column or row number as data, with 0 meaning none. apply turns each non-zero key
 * into a SortKey, in priority order, before calling sortRange.
 */
#include "RangeSortDialog.h"

#include "DialogButtons.h"
#include "FormulaParser.h"
#include "MessageService.h"
#include "RangeData.h"
#include "TCell.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace cellctrl {

RangeSortDialog::RangeSortDialog(TCell *cell, const CellRange &range) : QDialog(cell), cell_(cell), range_(range)
{
    setObjectName(QStringLiteral("RangeSortDialog"));
    setWindowTitle(QStringLiteral("区域排序"));
    auto *form = new QFormLayout(this);
    form->addRow(new QLabel(QStringLiteral("排序区域: %1:%2").arg(formula::cellAddressText(range.col1, range.row1),
                                                               formula::cellAddressText(range.col2, range.row2))));
    direction = new QComboBox;
    direction->setObjectName(QStringLiteral("direction"));
    direction->addItems({QStringLiteral("按列排序各行"), QStringLiteral("按行排序各列")});
    form->addRow(QStringLiteral("方向:"), direction);
    static const char16_t *const kCaptions[] = {u"主要关键字:", u"次要关键字:", u"第三关键字:"};
    for (int i = 0; i < 3; ++i) {
        keys[i] = new QComboBox;
        keys[i]->setObjectName(QStringLiteral("key%1").arg(i + 1));
        keys[i]->setMinimumContentsLength(10);
        orders[i] = new QComboBox;
        orders[i]->setObjectName(QStringLiteral("order%1").arg(i + 1));
        orders[i]->addItems({QStringLiteral("升序"), QStringLiteral("降序")});
        auto *line = new QHBoxLayout;
        line->addWidget(keys[i], 1);
        line->addWidget(orders[i]);
        form->addRow(QString::fromUtf16(kCaptions[i]), line);
    }
    // The signal refills the lists on later changes, and the explicit call fills them the first
    // time.
    connect(direction, &QComboBox::currentIndexChanged, this, &RangeSortDialog::fillKeys);
    fillKeys();
    form->addRow(okCancelButtons(this));
    resize(360, sizeHint().height());
}

void RangeSortDialog::fillKeys()
{
    const bool rows = direction->currentIndex() == 0;
    for (int i = 0; i < 3; ++i) {
        keys[i]->clear();
        // Only the second and third keys get a 无 entry; the primary list has no such entry.
        if (i > 0)
            keys[i]->addItem(QStringLiteral("（无）"), 0);
        if (rows) {
            for (int c = range_.col1; c <= range_.col2; ++c)
                keys[i]->addItem(QStringLiteral("%1列").arg(formula::columnLetters(c)), c);
        } else {
            for (int r = range_.row1; r <= range_.row2; ++r)
                keys[i]->addItem(QStringLiteral("第%1行").arg(r), r);
        }
    }
}

bool RangeSortDialog::apply()
{
    QVector<SortKey> list;
    for (int i = 0; i < 3; ++i) {
        const int line = keys[i]->currentData().toInt();
        // Data 0 marks 无, so only positive numbers become keys, and order index 0 means ascending.
        if (line > 0)
            list.append({line, orders[i]->currentIndex() == 0});
    }
    // With no keys it returns false and shows no message.
    if (list.isEmpty())
        return false;
    // A false result from sortRange is reported as merged cells in the block.
    if (!sortRange(*cell_->workbook(), cell_->GetCurSheet(), range_, direction->currentIndex() == 0, list)) {
        Messages::warning(this, QStringLiteral("区域中有组合单元格，不能排序。"));
        return false;
    }
    return true;
}

} // namespace cellctrl
