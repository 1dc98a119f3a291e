/*
 * Builds the choice of sheets to add up, and of the sheet that receives the result, for one fixed
 * block, then hands that choice to sumAcrossSheets. The constructor lists every sheet twice, in
 * workbook order: once as a checkable item and once as a target entry. A list row and a combo
 * index therefore both equal the sheet index, and apply reads them back as such.
 */
#include "Range3DSumDialog.h"

#include "DialogButtons.h"
#include "FormulaParser.h"
#include "MessageService.h"
#include "RangeData.h"
#include "TCell.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>

namespace cellctrl {

Range3DSumDialog::Range3DSumDialog(TCell *cell, const CellRange &range) : QDialog(cell), cell_(cell), range_(range)
{
    setObjectName(QStringLiteral("Range3DSumDialog"));
    setWindowTitle(QStringLiteral("页间区域汇总"));
    const Workbook &book = *cell->workbook();
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("区域:"), new QLabel(formula::cellAddressText(range.col1, range.row1) + u':'
                                                     + formula::cellAddressText(range.col2, range.row2)));
    sheets = new QListWidget;
    sheets->setObjectName(QStringLiteral("sheets"));
    target = new QComboBox;
    target->setObjectName(QStringLiteral("target"));
    for (int s = 0; s < book.sheetCount(); ++s) {
        auto *item = new QListWidgetItem(book.sheet(s).label, sheets);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Every sheet but the shown one starts checked, and the shown one is the default target,
        // so by default all other sheets are summed into the current one.
        item->setCheckState(s == cell->GetCurSheet() ? Qt::Unchecked : Qt::Checked);
        target->addItem(book.sheet(s).label);
    }
    target->setCurrentIndex(cell->GetCurSheet());
    form->addRow(QStringLiteral("汇总这些表页:"), sheets);
    form->addRow(QStringLiteral("结果写入表页:"), target);
    auto *note = new QLabel(QStringLiteral("结果是公式，各页的数值改变后随之重算。"));
    form->addRow(note);
    form->addRow(okCancelButtons(this));
}

bool Range3DSumDialog::apply()
{
    QVector<int> list;
    for (int s = 0; s < sheets->count(); ++s) {
        // The target sheet is skipped even when it is checked, so the result never adds itself.
        if (sheets->item(s)->checkState() == Qt::Checked && s != target->currentIndex())
            list << s;
    }
    if (list.isEmpty()) {
        Messages::warning(this, QStringLiteral("请至少选择一个结果表页以外的表页。"));
        return false;
    }
    // The result of sumAcrossSheets is passed straight back; no message is shown here when it
    // fails.
    return sumAcrossSheets(*cell_->workbook(), range_, list, target->currentIndex());
}

} // namespace cellctrl
