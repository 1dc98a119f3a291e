/*
 * Pastes the copied cells at the current cell in one of four ways. The list's row number is the
 * mode passed to Paste, and the two check boxes give Paste its two flags. Both 确定 and a
 * double-click on a list item run Confirm.
 */
#include "SpecialPaste.h"

#include "MessageService.h"
#include "NumberEdit.h"
#include "TCell.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSpecialPasteFrm::TSpecialPasteFrm(TCell *cell, QWidget *parent) : QDialog(parent), m_cell(cell)
{
    setObjectName(QStringLiteral("SpecialPasteFrm"));
    setWindowTitle(QStringLiteral("选择性粘贴"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *group = new QGroupBox(QStringLiteral("方式(&A)"), this);
    lstbxType = new QListWidget(group);
    lstbxType->setObjectName(QStringLiteral("lstbxType"));
    lstbxType->addItems({QStringLiteral("全部"), QStringLiteral("单元公式"), QStringLiteral("文本和数值"),
                         QStringLiteral("单元格式")});
    // Row 0, 全部, is preselected so 确定 works at once.
    lstbxType->setCurrentRow(0);
    lstbxType->setMaximumHeight(90);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(lstbxType);
    cbxSkipBlank = new QCheckBox(QStringLiteral("跳过空单元"), this);
    cbxSkipBlank->setObjectName(QStringLiteral("cbxSkipBlank"));
    cbxSameSize = new QCheckBox(QStringLiteral("等大小粘帖"), this);
    cbxSameSize->setObjectName(QStringLiteral("cbxSameSize"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(cbxSkipBlank);
    layout->addWidget(cbxSameSize);
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TSpecialPasteFrm::Confirm);
    connect(lstbxType, &QListWidget::itemDoubleClicked, this, &TSpecialPasteFrm::Confirm);
}

void TSpecialPasteFrm::Confirm()
{
    // A current item that is not selected counts as no choice and gives -1, as does having no
    // current item.
    const int mode = lstbxType->currentItem() && lstbxType->currentItem()->isSelected() ? lstbxType->currentRow() : -1;
    if (mode < 0) {
        Messages::error(this, QStringLiteral("请选择要粘贴的方式！"));
        return;
    }
    // The flags are inverted: a checked box passes 0 and an unchecked one passes 1.
    m_cell->Paste(m_cell->GetCurCol(), m_cell->GetCurRow(), mode, cbxSameSize->isChecked() ? 0 : 1,
                  cbxSkipBlank->isChecked() ? 0 : 1);
    accept();
}
