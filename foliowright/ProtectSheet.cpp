/*
 * Protects the current sheet. Confirm requires both password boxes to hold the same text, which
 * may be empty. It then locks the sheet through the designer's cell control and, when LockSheet
 * reports success, switches the designer's protection state and menu text to unlock.
 */
#include "ProtectSheet.h"

#include "CellDesigner.h"
#include "MessageService.h"
#include "NumberEdit.h"
#include "TCell.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TProtectSheetfrm::TProtectSheetfrm(TCellDesignerFrm *designer) : QDialog(designer), m_designer(designer)
{
    setObjectName(QStringLiteral("ProtectSheetfrm"));
    setWindowTitle(QStringLiteral("表页保护"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *group = new QGroupBox(QStringLiteral("设置密码(可选)"), this);
    MaskEdit1 = new QLineEdit(group);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit2 = new QLineEdit(group);
    MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
    for (QLineEdit *e : {MaskEdit1, MaskEdit2})
        e->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("密码："), MaskEdit1);
    form->addRow(QStringLiteral("重复密码："), MaskEdit2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("表页被保护后，表页将被禁止修改"), this));
    layout->addWidget(group);
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TProtectSheetfrm::Confirm);
}

void TProtectSheetfrm::Confirm()
{
    // Compared exactly, so blanks count; on a mismatch the dialog stays open with focus on the
    // first box.
    if (MaskEdit1->text() != MaskEdit2->text()) {
        Messages::information(this, QStringLiteral("两次输入的密码不一致，请重输。"));
        MaskEdit1->setFocus();
        return;
    }
    TCell *cell = m_designer->Cell1();
    if (cell->LockSheet(cell->GetCurSheet(), MaskEdit1->text()))
        m_designer->SetSheetProtectState(1, QStringLiteral("表页解锁(&L)..."));
    // Reached whether or not LockSheet succeeded; only the designer's state depends on its result.
    accept();
}
