/*
 * Comment editor: a plain-text box above OK and Cancel. OK accepts without any check, so the
 * caller fills Memo1 before showing the dialog and reads it after.
 */
#include "InsertTip.h"

#include "NumberEdit.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TInsertTipFrm::TInsertTipFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InsertTipFrm"));
    setWindowTitle(QStringLiteral("注释"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setMinimumSize(320, 140);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    // Any text, empty included, closes the dialog with OK.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}
