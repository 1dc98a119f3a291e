/*
 * Dialog that turns the selected cell or range into a variable cell. The constructor shows the
 * range's address and a name field filled with the name the top-left cell already has. apply()
 * checks that name, asks before taking over a name defined on other cells, defines the name on the
 * cell or range, and notes the top-left cell as a variable cell.
 */
#include "AddVarDialog.h"

#include "DialogButtons.h"
#include "FormulaParser.h"
#include "MessageService.h"
#include "TCell.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace cellctrl {

AddVarDialog::AddVarDialog(TCell *cell, const CellRange &range) : QDialog(cell), cell_(cell), range_(range)
{
    setObjectName(QStringLiteral("AddVarDialog"));
    setWindowTitle(QStringLiteral("添加变量"));
    auto *form = new QFormLayout(this);
    QString where = formula::cellAddressText(range.col1, range.row1);
    // A range shows both corners joined by a colon; a single cell shows one address.
    if (!range.isSingleCell())
        where += u':' + formula::cellAddressText(range.col2, range.row2);
    form->addRow(QStringLiteral("单元格:"), new QLabel(where));
    name = new QLineEdit(cell->GetCellName(range.col1, range.row1, cell->GetCurSheet()));
    name->setObjectName(QStringLiteral("name"));
    name->setMaxLength(MaxNameLength);
    form->addRow(QStringLiteral("变量名称:"), name);
    form->addRow(okCancelButtons(this));
}

bool AddVarDialog::apply()
{
    const QString n = name->text().trimmed();
    const int sheet = cell_->GetCurSheet();
    if (n.isEmpty()) {
        Messages::warning(this, QStringLiteral("请输入变量名称。"));
        return false;
    }
    // A name already on other cells moves only when the user says so.
    const int existing = cell_->workbook()->findName(n);
    if (existing >= 0) {
        const DefinedName &d = cell_->workbook()->data().names[existing];
        // The same sheet and the same normalized range means the name is defined here again in
        // place, so there is no prompt.
        if (!(d.sheet == sheet && d.range == range_.normalized())) {
            const QString at = cell_->GetSheetLabel(d.sheet) + u'!' + formula::cellAddressText(d.range.col1, d.range.row1);
            if (!Messages::confirm(this, QStringLiteral("变量“%1”已定义在%2，要改为当前单元格吗？").arg(n, at)))
                return false;
        }
    }
    // Held until apply returns, so defining the name and setting the note happen under one bulk
    // update.
    const CellBulkUpdate bulk(cell_);
    const bool ok = range_.isSingleCell() ? cell_->DefineName(n, range_.col1, range_.row1, sheet)
                                          : cell_->DefineNameRange(n, range_.col1, range_.row1, range_.col2, range_.row2, sheet);
    // When the definition fails, the note is left unset.
    if (!ok)
        return false;
    cell_->SetCellNote(range_.col1, range_.row1, sheet, QStringLiteral("变量格"));
    return true;
}

} // namespace cellctrl
