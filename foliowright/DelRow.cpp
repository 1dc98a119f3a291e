/*
 * Dialog that deletes a run of rows on the current sheet. Two number boxes give the first and last
 * row, and Confirm checks them through LineRangeCheck before calling RemoveRows.
 */
#include "DelRow.h"

#include "LineRangeCheck.h"
#include "MessageService.h"
#include "NumberEdit.h"
#include "TCell.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

TDelRowFrm::TDelRowFrm(TCell *cell, QWidget *parent) : QDialog(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("DelRowFrm"));
    setWindowTitle(QStringLiteral("删除行"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    edtFrom = new TNumberEdit(1, 1, 32767, this);
    edtFrom->setObjectName(QStringLiteral("edtFrom"));
    edtTo = new TNumberEdit(1, 1, 256, this);
    edtTo->setObjectName(QStringLiteral("edtTo"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("从(&F)"), edtFrom);
    form->addRow(QStringLiteral("到(&T)"), edtTo);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TDelRowFrm::Confirm);
}

void TDelRowFrm::Confirm()
{
    const LineRangeCheck::Texts texts{QStringLiteral("开始行不是合法的数值，请重新输入。"),
                                      QStringLiteral("结束行不是合法的数值，请重新输入。"),
                                      QStringLiteral("第一个数必须要小于第二个数！"),
                                      QStringLiteral("表页只有第 1 至第 %1 行，请重新输入。")};
    const int sheet = m_cell->GetCurSheet();
    // The highest row allowed is GetRows minus one, so a sheet that reports 21 rows accepts 1 to
    // 20.
    const auto range = LineRangeCheck::read(this, edtFrom, edtTo, m_cell->GetRows(sheet) - 1, texts);
    if (!range)
        return;
    // RemoveRows gets a start and a count: 从 2 到 4 removes 3 rows from row 2.
    m_cell->RemoveRows(range->first, range->second - range->first + 1, sheet);
    // Only reached after a passing range; any failed check keeps the dialog open.
    accept();
}
