/*
 * Dialog that deletes a run of sheets, numbered from 1. Confirm checks the two numbers against the
 * sheet count through LineRangeCheck, refuses any range that would leave no sheet, and then drops
 * the rest with DropSheets. A red label warns what deleting a format page takes with it.
 */
#include "DelSheet.h"

#include "LineRangeCheck.h"
#include "MessageService.h"
#include "NumberEdit.h"
#include "TCell.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDelSheetfrm::TDelSheetfrm(TCell *cell, QWidget *parent) : QDialog(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("DelSheetfrm"));
    setWindowTitle(QStringLiteral("删除表页"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Edit1 = new TNumberEdit(1, 1, 100, this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new TNumberEdit(1, 1, 100, this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("从"), Edit1);
    form->addRow(QStringLiteral("到"), Edit2);
    auto *warning = new QLabel(QStringLiteral("注意：删除格式页时会删除属于该格式页的所有数据。"), this);
    warning->setStyleSheet(QStringLiteral("color: red;"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("删除表页"), this));
    layout->addLayout(form);
    layout->addWidget(warning);
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TDelSheetfrm::Confirm);
}

void TDelSheetfrm::Confirm()
{
    const LineRangeCheck::Texts texts{QStringLiteral("开始表页不是合法的数值，请重新输入。"),
                                      QStringLiteral("结束表页不是合法的数值，请重新输入。"),
                                      QStringLiteral("第一个树不能大于第二个数。"),
                                      QStringLiteral("表格只有第 1 至第 %1 页，请重新输入。")};
    const int count = m_cell->GetSheetCount();
    // Unlike the row and column dialogs, the limit is the sheet count itself, because sheets run
    // from 1 to count.
    const auto range = LineRangeCheck::read(this, Edit1, Edit2, count, texts);
    if (!range)
        return;
    const int dropped = range->second - range->first + 1;
    // With 3 sheets, 从 1 到 3 gives dropped 3 and is refused. 从 2 到 3 gives dropped 2 and goes
    // ahead.
    if (dropped >= count) {
        // A workbook without a sheet cannot be shown, saved or handed back.
        Messages::information(this, QStringLiteral("不能删除全部表页，至少要保留一张表页。"));
        Edit1->setFocus();
        return;
    }
    // The 1-based first number is lowered by one for DropSheets: 从 2 到 4 becomes DropSheets(1, 3).
    m_cell->DropSheets(range->first - 1, dropped);
    accept();
}
