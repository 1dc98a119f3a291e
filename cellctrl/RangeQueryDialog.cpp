/*
 * Finds cells whose values meet a user condition, in one of three scopes, and lets the user jump
 * to a hit. find builds the sheet list and the optional block from scope_ and runs queryCells. It
 * stores the hits and mirrors them, row for row, in the results list. apply reads the current row
 * as an index into hits, so the list and hits must stay in step. Double-clicking a result accepts
 * the dialog, just as the 转到 button does.
 */
#include "RangeQueryDialog.h"

#include "DialogButtons.h"
#include "FormulaParser.h"
#include "TCell.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace cellctrl {

RangeQueryDialog::RangeQueryDialog(TCell *cell, const CellRange &range, Scope scope)
    : QDialog(cell), cell_(cell), range_(range), scope_(scope)
{
    setObjectName(QStringLiteral("RangeQueryDialog"));
    // The captions are indexed by the Scope value, so they follow the enum order ThisBlock,
    // BlockOnEverySheet, EverySheet.
    static const char16_t *const kCaptions[] = {u"区域查询", u"页间区域查询", u"表间区域查询"};
    setWindowTitle(QString::fromUtf16(kCaptions[scope]));
    const QString block = formula::cellAddressText(range.col1, range.row1) + u':'
                          + formula::cellAddressText(range.col2, range.row2);
    QString where;
    switch (scope) {
    case ThisBlock: where = QStringLiteral("在本页的%1中查找").arg(block); break;
    case BlockOnEverySheet: where = QStringLiteral("在每一页的%1中查找").arg(block); break;
    case EverySheet: where = QStringLiteral("在所有表页中查找"); break;
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(where));
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("单元格的值")));
    op = new QComboBox;
    op->setObjectName(QStringLiteral("op"));
    // find casts the combo index to QueryCondition::Op, so these names must come in that enum's
    // order.
    op->addItems(QueryCondition::opNames());
    line->addWidget(op);
    text = new QLineEdit;
    text->setObjectName(QStringLiteral("text"));
    line->addWidget(text, 1);
    auto *findButton = new QPushButton(QStringLiteral("查找(&F)"));
    findButton->setObjectName(QStringLiteral("find"));
    line->addWidget(findButton);
    layout->addLayout(line);
    results = new QListWidget;
    results->setObjectName(QStringLiteral("results"));
    layout->addWidget(results, 1);
    count = new QLabel;
    layout->addWidget(count);
    QDialogButtonBox *buttons = okCancelButtons(this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("转到"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("关闭"));
    layout->addWidget(buttons);
    connect(findButton, &QPushButton::clicked, this, &RangeQueryDialog::find);
    connect(text, &QLineEdit::returnPressed, this, &RangeQueryDialog::find);
    connect(results, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // As the default button, find rather than 转到 runs when Return is pressed elsewhere in the
    // dialog.
    findButton->setDefault(true);
    resize(520, 400);
}

void RangeQueryDialog::find()
{
    const Workbook &book = *cell_->workbook();
    QVector<int> sheets;
    // Only ThisBlock limits the search to the shown sheet; the other two scopes list every sheet.
    if (scope_ == ThisBlock) {
        sheets << cell_->GetCurSheet();
    } else {
        for (int s = 0; s < book.sheetCount(); ++s)
            sheets << s;
    }
    QueryCondition c;
    c.op = QueryCondition::Op(op->currentIndex());
    c.text = text->text();
    // EverySheet passes no block, so whole sheets are searched; the other two scopes pass the
    // selected block.
    hits = queryCells(book, sheets, scope_ == EverySheet ? std::nullopt : std::optional<CellRange>(range_), c);
    results->clear();
    for (const QueryHit &h : std::as_const(hits))
        results->addItem(QStringLiteral("%1  %2  %3").arg(book.sheet(h.sheet).label,
                                                         formula::cellAddressText(h.col, h.row), h.shown));
    // Selecting the first hit lets 转到 work at once, without a click.
    if (!hits.isEmpty())
        results->setCurrentRow(0);
    count->setText(hits.isEmpty() ? QStringLiteral("没有找到符合条件的单元格。")
                                  : QStringLiteral("找到%1个单元格。").arg(hits.size()));
}

bool RangeQueryDialog::apply()
{
    const int r = results->currentRow();
    // With no selection the row is -1, and the size check keeps the index inside hits.
    if (r < 0 || r >= hits.size())
        return false;
    // The sheet is switched first, so the column and row are taken on the hit's own sheet.
    cell_->SetCurSheet(hits[r].sheet);
    cell_->MoveToCell(hits[r].col, hits[r].row);
    return true;
}

} // namespace cellctrl
