/*
 * Sets up a group-and-sum over the selected block of the shown sheet. The user chooses a key
 * column, the columns to sum, whether the first row is headings, and the top-left cell of the
 * result. apply gathers the chosen columns and their headings and groups the data rows with
 * classSum. It refuses a result table that would overlap the source block and then writes the
 * table with writeClassSum. Combo data and item data carry absolute column numbers, so the labels
 * play no part in which column is used.
 */
#include "RangeClassSumDialog.h"

#include "DialogButtons.h"
#include "FormulaParser.h"
#include "MessageService.h"
#include "TCell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace cellctrl {

RangeClassSumDialog::RangeClassSumDialog(TCell *cell, const CellRange &range)
    : QDialog(cell), cell_(cell), range_(range)
{
    setObjectName(QStringLiteral("RangeClassSumDialog"));
    setWindowTitle(QStringLiteral("区域分类汇总"));
    const Workbook &book = *cell->workbook();
    const int sheet = cell->GetCurSheet();
    // A first row of texts over numbers reads as headings.
    bool textHeads = range.row2 > range.row1;
    // One cell in the first row that parses as a number, such as 12, turns the guess off and ends
    // the loop. An empty cell does not parse, so it counts as text.
    for (int c = range.col1; c <= range.col2 && textHeads; ++c) {
        bool isNumber = false;
        book.displayText(c, range.row1, sheet).toDouble(&isNumber);
        textHeads = !isNumber;
    }
    auto *form = new QFormLayout(this);
    headingRow = new QCheckBox(QStringLiteral("首行是标题"));
    headingRow->setObjectName(QStringLiteral("headingRow"));
    headingRow->setChecked(textHeads);
    form->addRow(headingRow);
    keyColumn = new QComboBox;
    keyColumn->setObjectName(QStringLiteral("keyColumn"));
    sumColumns = new QListWidget;
    sumColumns->setObjectName(QStringLiteral("sumColumns"));
    for (int c = range.col1; c <= range.col2; ++c) {
        QString name = QStringLiteral("%1列").arg(formula::columnLetters(c));
        const QString head = book.displayText(c, range.row1, sheet).trimmed();
        // The heading is added only when the guess held, giving for example B列（金额）.
        if (textHeads && !head.isEmpty())
            name += QStringLiteral("（%1）").arg(head);
        keyColumn->addItem(name, c);
        auto *item = new QListWidgetItem(name, sumColumns);
        item->setData(Qt::UserRole, c);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The first column starts unchecked because it is also the default key.
        item->setCheckState(c == range.col1 ? Qt::Unchecked : Qt::Checked);
    }
    form->addRow(QStringLiteral("分类依据:"), keyColumn);
    form->addRow(QStringLiteral("汇总列:"), sumColumns);
    // The default result goes two columns right of the block, on its first row, when that column
    // is inside the sheet's column count. Otherwise it goes two rows below the block, at its first
    // column. For A1:C5 on a 10-column sheet that is E1.
    target = new QLineEdit(formula::cellAddressText(range.col2 + 2 < book.sheet(sheet).cols ? range.col2 + 2 : range.col1,
                                                    range.col2 + 2 < book.sheet(sheet).cols ? range.row1 : range.row2 + 2));
    target->setObjectName(QStringLiteral("target"));
    form->addRow(QStringLiteral("结果放到（左上角单元格）:"), target);
    form->addRow(okCancelButtons(this));
}

bool RangeClassSumDialog::apply()
{
    const Workbook &book = *cell_->workbook();
    const int sheet = cell_->GetCurSheet();
    const int keyCol = keyColumn->currentData().toInt();
    QVector<int> cols;
    // The key column's label heads the first result column, and each chosen column adds one
    // heading in list order.
    QStringList headings{keyColumn->currentText()};
    for (int i = 0; i < sumColumns->count(); ++i) {
        QListWidgetItem *item = sumColumns->item(i);
        // A checked column equal to the key is dropped, so the key is never summed.
        if (item->checkState() == Qt::Checked && item->data(Qt::UserRole).toInt() != keyCol) {
            cols << item->data(Qt::UserRole).toInt();
            headings << item->text();
        }
    }
    if (cols.isEmpty()) {
        Messages::warning(this, QStringLiteral("请至少选择一个汇总列。"));
        return false;
    }
    formula::CellAddress a;
    if (!formula::parseCellAddress(target->text().trimmed(), a)) {
        Messages::warning(this, QStringLiteral("“%1”不是单元格地址。").arg(target->text().trimmed()));
        return false;
    }
    CellRange data = range_;
    if (headingRow->isChecked())
        ++data.row1;
    // When the heading row was the block's only row, no data rows remain and no groups are
    // computed.
    const QVector<ClassSum> groups = data.row1 <= data.row2 ? classSum(book, sheet, data, keyCol, cols) : QVector<ClassSum>();
    // The result spans one column per heading and the group count plus two rows. For example, 3
    // headings and 4 groups placed at E1 give E1:G6.
    const CellRange out(a.col, a.row, a.col + int(headings.size()) - 1, a.row + int(groups.size()) + 1);
    if (out.intersects(range_)) {
        Messages::warning(this, QStringLiteral("结果不能放在汇总区域之内。"));
        return false;
    }
    // A false return is reported as the result running past the sheet's edge.
    if (!writeClassSum(*cell_->workbook(), sheet, a.col, a.row, headings, groups)) {
        Messages::warning(this, QStringLiteral("汇总结果超出表页。"));
        return false;
    }
    return true;
}

} // namespace cellctrl
