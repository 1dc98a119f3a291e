/*
 * A dialog that asks where the transposed copy of `range_` should go. The constructor shows the
 * block's corners and its size before and after turning, and it proposes the block's own top-left
 * cell. apply() parses the typed address and passes the work to transposeRange on the control's
 * current sheet; it warns and returns false when either step fails, which leaves the sheet
 * unchanged by the dialog.
 */
#include "TransposeDialog.h"

#include "DialogButtons.h"
#include "FormulaParser.h"
#include "MessageService.h"
#include "RangeData.h"
#include "TCell.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace cellctrl {

TransposeDialog::TransposeDialog(TCell *cell, const CellRange &range) : QDialog(cell), cell_(cell), range_(range)
{
    setObjectName(QStringLiteral("TransposeDialog"));
    setWindowTitle(QStringLiteral("数据转置"));
    auto *form = new QFormLayout(this);
    // The counts are inclusive. B2:D3 shows 2 rows and 3 columns, and 3 rows and 2 columns after
    // turning.
    form->addRow(new QLabel(QStringLiteral("转置区域: %1:%2（%3行%4列，转置后%4行%3列）")
                                .arg(formula::cellAddressText(range.col1, range.row1),
                                     formula::cellAddressText(range.col2, range.row2))
                                .arg(range.row2 - range.row1 + 1).arg(range.col2 - range.col1 + 1)));
    target = new QLineEdit(formula::cellAddressText(range.col1, range.row1));
    target->setObjectName(QStringLiteral("target"));
    form->addRow(QStringLiteral("放到（左上角单元格）:"), target);
    auto *note = new QLabel(QStringLiteral("原区域的内容先被清除；公式转置为它的值。"));
    note->setWordWrap(true);
    form->addRow(note);
    form->addRow(okCancelButtons(this));
}

bool TransposeDialog::apply()
{
    formula::CellAddress a;
    // Spaces around the address are trimmed first, and the same trimmed text is quoted in the
    // warning.
    if (!formula::parseCellAddress(target->text().trimmed(), a)) {
        Messages::warning(this, QStringLiteral("“%1”不是单元格地址。").arg(target->text().trimmed()));
        return false;
    }
    if (!transposeRange(*cell_->workbook(), cell_->GetCurSheet(), range_, a.col, a.row)) {
        Messages::warning(this, QStringLiteral("转置后的区域超出表页，或与组合单元格相交。"));
        return false;
    }
    return true;
}

} // namespace cellctrl
