/*
 * Dialog that deletes a run of columns on the current sheet. Two number boxes give the first and
 * last column, and Confirm checks them through LineRangeCheck before calling RemoveCols.
 */
#include "DelCols.h"

#include "LineRangeCheck.h"
#include "NumberEdit.h"
#include "TCell.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

TDelColsFrm::TDelColsFrm(TCell *cell, QWidget *parent) : QDialog(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("DelColsFrm"));
    setWindowTitle(QStringLiteral("删除列"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Edit1 = new TNumberEdit(1, 0, 100, this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new TNumberEdit(1, 0, 100, this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("从"), Edit1);
    form->addRow(QStringLiteral("到"), Edit2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TDelColsFrm::Confirm);
}

void TDelColsFrm::Confirm()
{
    const LineRangeCheck::Texts texts{QStringLiteral("开始列不是合法的数值，请重新输入。"),
                                      QStringLiteral("结束列不是合法的数值，请重新输入。"),
                                      QStringLiteral("第一个数必须要小于等于第二个数，请重新输入。"),
                                      QStringLiteral("表页只有第 1 至第 %1 列，请重新输入。")};
    const int sheet = m_cell->GetCurSheet();
    // The highest column allowed is GetCols minus one, so a sheet that reports 11 columns accepts
    // 1 to 10.
    const auto range = LineRangeCheck::read(this, Edit1, Edit2, m_cell->GetCols(sheet) - 1, texts);
    if (!range)
        return;
    // RemoveCols gets a start and a count: 从 3 到 5 removes 5 - 3 + 1 = 3 columns from column 3.
    m_cell->RemoveCols(range->first, range->second - range->first + 1, sheet);
    // A refused range returns above and leaves the dialog open, with the focus on the box
    // concerned.
    accept();
}
