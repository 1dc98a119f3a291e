/*
 * Fills a read-only, single-selection table with one row per formula that visitFormulas reports.
 * On apply it moves the control to the chosen row's cell. Each row's first item carries sheet,
 * column and row as a three-item list, so apply never parses the shown address.
 */
#include "FormulaListDialog.h"

#include "DialogButtons.h"
#include "FormulaParser.h"
#include "TCell.h"
#include "WorkbookFormulas.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace cellctrl {

FormulaListDialog::FormulaListDialog(TCell *cell) : QDialog(cell), cell_(cell)
{
    setObjectName(QStringLiteral("FormulaListDialog"));
    setWindowTitle(QStringLiteral("公式列表"));
    table = new QTableWidget(0, 4);
    table->setObjectName(QStringLiteral("table"));
    table->setHorizontalHeaderLabels({QStringLiteral("表页"), QStringLiteral("单元格"), QStringLiteral("公式"),
                                      QStringLiteral("值")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    Workbook *book = cell->workbook();
    book->formulas().visitFormulas([&](int sheet, int col, int row, const QString &f) {
        const int r = table->rowCount();
        table->insertRow(r);
        auto *first = new QTableWidgetItem(book->sheet(sheet).label);
        first->setData(Qt::UserRole, QList<QVariant>{sheet, col, row});
        table->setItem(r, 0, first);
        table->setItem(r, 1, new QTableWidgetItem(formula::cellAddressText(col, row)));
        table->setItem(r, 2, new QTableWidgetItem(u'=' + f));
        table->setItem(r, 3, new QTableWidgetItem(book->displayText(col, row, sheet)));
    });
    // Selecting row 0 gives apply a current row when 转到 is pressed at once.
    if (table->rowCount() > 0)
        table->selectRow(0);
    // A double click accepts the dialog the same way 转到 does.
    connect(table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(table->rowCount() > 0
                                     ? QStringLiteral("共%1个公式。双击一行转到它的单元格。").arg(table->rowCount())
                                     : QStringLiteral("表格中没有公式。")));
    layout->addWidget(table, 1);
    QDialogButtonBox *buttons = okCancelButtons(this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("转到"));
    layout->addWidget(buttons);
    resize(640, 420);
}

bool FormulaListDialog::apply()
{
    const int r = table->currentRow();
    if (r < 0)
        return false;
    const QList<QVariant> at = table->item(r, 0)->data(Qt::UserRole).toList();
    // Guards against a first item that lacks the three-value list.
    if (at.size() != 3)
        return false;
    // The sheet is switched first so that MoveToCell lands on the chosen sheet.
    cell_->SetCurSheet(at[0].toInt());
    cell_->MoveToCell(at[1].toInt(), at[2].toInt());
    return true;
}

} // namespace cellctrl
