/*
 * Builds the modal busy dialog. Each of its three buttons calls Choose with its own answer, which
 * stores it and accepts for 1 or 2 or rejects for 0. AskServerBusy runs the dialog through
 * Messages::execDialog and turns any result other than accepted into 0, so closing the window
 * counts as cancelling.
 */
#include "DoBusySectionFrm.h"

#include "MessageService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmBusySection::TfrmBusySection(QWidget *parent) : QDialog(parent)
{
    // The object name identifies the dialog; Messages dialog handlers are registered by name.
    setObjectName(QStringLiteral("frmBusySection"));
    setWindowTitle(QStringLiteral("提示"));
    auto *text = new QLabel(QStringLiteral("服务器繁忙!由于更新的人比较，请在空闲时进行更新\n或直接下载安装包安装！"), this);
    text->setObjectName(QStringLiteral("lblBusy"));
    text->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    btnDownload = new QPushButton(QStringLiteral("直接下载安装包"), this);
    btnRetry = new QPushButton(QStringLiteral("我想再试试"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDownload);
    buttons->addWidget(btnRetry);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
    // The dialog keeps the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnDownload, &QPushButton::clicked, this, [this] { Choose(1); });
    connect(btnRetry, &QPushButton::clicked, this, [this] { Choose(2); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Choose(0); });
}

void TfrmBusySection::Choose(int answer)
{
    m_answer = answer;
    if (answer == 1 || answer == 2)
        accept();
    else
        reject();
}

quint8 AskServerBusy(QWidget *parent)
{
    TfrmBusySection dialog(parent);
    const int result = Messages::execDialog(&dialog);
    // The dialog lives on the stack, so Answer is read before it is destroyed.
    return result == QDialog::Accepted ? quint8(dialog.Answer()) : 0;
}
