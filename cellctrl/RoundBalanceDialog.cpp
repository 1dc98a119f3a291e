/*
 * Collects the options for rounding the selected block of the shown sheet: a divisor, a number of
 * decimals, and whether rows or columns are balanced. apply checks the divisor, hands the options
 * to roundBalance, and reports how many cells changed. A count of zero or less is reported as
 * nothing to round, and apply then returns false.
 */
#include "RoundBalanceDialog.h"

#include "DialogButtons.h"
#include "FormulaParser.h"
#include "MessageService.h"
#include "RangeData.h"
#include "TCell.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

namespace cellctrl {

RoundBalanceDialog::RoundBalanceDialog(TCell *cell, const CellRange &range) : QDialog(cell), cell_(cell), range_(range)
{
    setObjectName(QStringLiteral("RoundBalanceDialog"));
    setWindowTitle(QStringLiteral("舍位平衡"));
    auto *form = new QFormLayout(this);
    form->addRow(new QLabel(QStringLiteral("区域: %1:%2").arg(formula::cellAddressText(range.col1, range.row1),
                                                            formula::cellAddressText(range.col2, range.row2))));
    unit = new QComboBox;
    unit->setObjectName(QStringLiteral("unit"));
    // The combo is editable so any divisor can be typed; apply parses its text rather than using
    // the selected index.
    unit->setEditable(true);
    unit->addItems({QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("100"), QStringLiteral("1000"),
                    QStringLiteral("10000")});
    unit->setCurrentText(QStringLiteral("1000"));
    form->addRow(QStringLiteral("除以（舍位单位）:"), unit);
    decimals = new QSpinBox;
    decimals->setObjectName(QStringLiteral("decimals"));
    decimals->setRange(0, 6);
    decimals->setValue(2);
    form->addRow(QStringLiteral("保留小数位数:"), decimals);
    direction = new QComboBox;
    direction->setObjectName(QStringLiteral("direction"));
    direction->addItems({QStringLiteral("每行平衡"), QStringLiteral("每列平衡")});
    form->addRow(QStringLiteral("平衡方向:"), direction);
    auto *note = new QLabel(QStringLiteral("各数除以单位后按小数位数舍入；舍入的差额记入该行（列）中最大的数，"
                                           "使各数之和等于舍入后的合计。公式单元格不变，随之重算。"));
    note->setWordWrap(true);
    form->addRow(note);
    form->addRow(okCancelButtons(this));
    resize(420, sizeHint().height());
}

bool RoundBalanceDialog::apply()
{
    bool ok = false;
    RoundBalance options;
    // The trimmed text must parse as a number, so text such as "abc" is refused before anything
    // changes, and so are zero and negatives.
    options.unit = unit->currentText().trimmed().toDouble(&ok);
    options.decimals = decimals->value();
    options.byRows = direction->currentIndex() == 0;
    if (!ok || options.unit <= 0) {
        Messages::warning(this, QStringLiteral("舍位单位应是大于0的数。"));
        return false;
    }
    // The returned count of changed cells drives both the message and the result.
    const int changed = roundBalance(*cell_->workbook(), cell_->GetCurSheet(), range_, options);
    if (changed <= 0) {
        Messages::information(this, QStringLiteral("所选区域中没有可舍位的数值。"));
        return false;
    }
    Messages::information(this, QStringLiteral("舍位平衡完成，共%1个单元格。").arg(changed));
    return true;
}

} // namespace cellctrl
