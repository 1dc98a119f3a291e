/*
 * Edits the current cell's hyperlink and text. The constructor fills both fields from the cell;
 * apply writes the link, then the text only where it changes.
 */
#include "HyperlinkDialog.h"

#include "DialogButtons.h"
#include "TCell.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace cellctrl {

HyperlinkDialog::HyperlinkDialog(TCell *cell) : QDialog(cell), cell_(cell)
{
    setObjectName(QStringLiteral("HyperlinkDialog"));
    setWindowTitle(QStringLiteral("超级链接"));
    const int sheet = cell->GetCurSheet(), col = cell->GetCurCol(), row = cell->GetCurRow();
    text = new QLineEdit(cell->GetCellText(col, row, sheet));
    address = new QLineEdit(cell->GetCellHyperlink(col, row, sheet));
    address->setPlaceholderText(QStringLiteral("http://"));
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("显示文字:"), text);
    form->addRow(QStringLiteral("链接地址:"), address);
    QDialogButtonBox *buttons = okCancelButtons(this);
    form->addRow(buttons);
    resize(420, sizeHint().height());
}

bool HyperlinkDialog::apply()
{
    const int sheet = cell_->GetCurSheet(), col = cell_->GetCurCol(), row = cell_->GetCurRow();
    const QString link = address->text().trimmed();
    // bulk lives until apply returns, spanning both writes.
    const CellBulkUpdate bulk(cell_);
    bool ok = cell_->SetCellHyperlink(col, row, sheet, link);
    QString shown = text->text();
    // An empty cell given only an address shows the address as its text.
    if (shown.isEmpty() && !link.isEmpty() && cell_->GetCellText(col, row, sheet).isEmpty())
        shown = link;
    if (!shown.isEmpty() && shown != cell_->GetCellText(col, row, sheet))
        ok = cell_->SetCellText(col, row, sheet, shown) && ok;
    return ok;
}

} // namespace cellctrl
