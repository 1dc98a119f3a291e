/*
 * Shows a read-only table of one block's values on every sheet. valuesAcrossSheets supplies one
 * list of shown values per sheet. Each table row is labelled with a sheet label and each column
 * with a cell address. The dialog only has a close button and writes nothing.
 */
#include "Range3DViewDialog.h"

#include "FormulaParser.h"
#include "RangeData.h"
#include "TCell.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace cellctrl {

Range3DViewDialog::Range3DViewDialog(TCell *cell, const CellRange &range) : QDialog(cell)
{
    setObjectName(QStringLiteral("Range3DViewDialog"));
    setWindowTitle(QStringLiteral("页间区域透视"));
    const Workbook &book = *cell->workbook();
    QVector<int> all;
    for (int s = 0; s < book.sheetCount(); ++s)
        all << s;
    const QVector<QStringList> values = valuesAcrossSheets(book, range, all);
    QStringList heads;
    // Headings go row by row, left to right, so B2:C3 gives B2, C2, B3, C3. Each sheet's values
    // are laid into columns in list order under these headings.
    for (int row = range.row1; row <= range.row2; ++row) {
        for (int col = range.col1; col <= range.col2; ++col)
            heads << formula::cellAddressText(col, row);
    }
    table = new QTableWidget(int(values.size()), int(heads.size()));
    table->setObjectName(QStringLiteral("table"));
    table->setHorizontalHeaderLabels(heads);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int s = 0; s < values.size(); ++s) {
        // Row s is labelled with sheet s, which holds because all lists every sheet index in
        // order.
        table->setVerticalHeaderItem(s, new QTableWidgetItem(book.sheet(s).label));
        for (int i = 0; i < values[s].size(); ++i)
            table->setItem(s, i, new QTableWidgetItem(values[s][i]));
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 360);
}

} // namespace cellctrl
