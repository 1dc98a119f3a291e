/*
 * Shows counts and totals of the selected block on the shown sheet, computed once by rangeStats
 * when the dialog is built. It can also write a Sum formula over that block into another cell. The
 * target field is enabled only while the write option is checked. apply returns false without
 * doing anything when the option is off. Otherwise it checks the address, refuses a cell inside
 * the block, and writes the formula through SetFormula.
 */
#include "RangeEasySumDialog.h"

#include "DialogButtons.h"
#include "FormulaEval.h"
#include "FormulaParser.h"
#include "MessageService.h"
#include "TCell.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace cellctrl {

namespace {

// Formats each statistic with the formula module's number text.
QString number(double v)
{
    return formula::numberText(v);
}

} // namespace

RangeEasySumDialog::RangeEasySumDialog(TCell *cell, const CellRange &range) : QDialog(cell), cell_(cell), range_(range)
{
    setObjectName(QStringLiteral("RangeEasySumDialog"));
    setWindowTitle(QStringLiteral("简单区域汇总"));
    stats = rangeStats(*cell->workbook(), cell->GetCurSheet(), range);
    auto *form = new QFormLayout(this);
    const QString block = formula::cellAddressText(range.col1, range.row1) + u':'
                          + formula::cellAddressText(range.col2, range.row2);
    form->addRow(QStringLiteral("区域:"), new QLabel(block));
    // Each arg call fills the lowest remaining placeholder: the two integer calls fill %1 and %2,
    // then the four-argument call fills %3 to %6 in order.
    summary = new QLabel(QStringLiteral("非空单元格 %1 个，其中数值 %2 个\n合计: %3\n平均: %4\n最大: %5\n最小: %6")
                             .arg(stats.cells).arg(stats.numbers).arg(number(stats.sum), number(stats.average),
                                                                       number(stats.max), number(stats.min)));
    summary->setObjectName(QStringLiteral("summary"));
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(summary);
    writeSum = new QCheckBox(QStringLiteral("把合计公式写入单元格:"));
    writeSum->setObjectName(QStringLiteral("writeSum"));
    // The default target is the cell just below the block's first column, for example A11 for
    // A1:C10.
    target = new QLineEdit(formula::cellAddressText(range.col1, range.row2 + 1));
    target->setObjectName(QStringLiteral("target"));
    target->setEnabled(false);
    connect(writeSum, &QCheckBox::toggled, target, &QWidget::setEnabled);
    form->addRow(writeSum, target);
    form->addRow(okCancelButtons(this));
}

bool RangeEasySumDialog::apply()
{
    if (!writeSum->isChecked())
        return false;
    formula::CellAddress a;
    if (!formula::parseCellAddress(target->text().trimmed(), a)) {
        Messages::warning(this, QStringLiteral("“%1”不是单元格地址。").arg(target->text().trimmed()));
        return false;
    }
    // A cell inside the block would make the Sum formula refer to itself.
    if (range_.contains(a.col, a.row)) {
        Messages::warning(this, QStringLiteral("合计不能写在汇总区域之内。"));
        return false;
    }
    const QString f = QStringLiteral("Sum(%1:%2)").arg(formula::cellAddressText(range_.col1, range_.row1),
                                                     formula::cellAddressText(range_.col2, range_.row2));
    // Any result other than 1 from SetFormula is reported as the cell lying outside the sheet.
    if (cell_->SetFormula(a.col, a.row, cell_->GetCurSheet(), f) != 1) {
        Messages::warning(this, QStringLiteral("单元格%1不在表页之内。").arg(target->text().trimmed()));
        return false;
    }
    return true;
}

} // namespace cellctrl
