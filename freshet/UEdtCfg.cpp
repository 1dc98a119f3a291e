/*
 * Shows the update-source dialog: network download from a site address or copying from a LAN share
 * folder. A button group gives the two radio buttons ids 0 and 1, the same values Confirm stores
 * as UpType, and setKind enables only the fields of the chosen kind. The proxy button opens
 * TfrmProxySet on the same configuration. ReportSettingsNotSaved is shared with that proxy dialog.
 */
#include "UEdtCfg.h"

#include "AppConfigUnit.h"
#include "DelphiText.h"
#include "FileDialogs.h"
#include "MessageService.h"
#include "ProxySetFrm.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrmEdtCfg::TfrmEdtCfg(TAppConfig *config, QWidget *parent) : QDialog(parent), m_config(config)
{
    setObjectName(QStringLiteral("frmEdtCfg"));
    setWindowTitle(QStringLiteral("升级参数设置"));
    auto *group = new QGroupBox(QStringLiteral("升级类型"), this);
    rbNetwork = new QRadioButton(QStringLiteral("网络升级"), group);
    rbLan = new QRadioButton(QStringLiteral("局域网升级"), group);
    m_kind = new QButtonGroup(this);
    m_kind->addButton(rbNetwork, 0);
    m_kind->addButton(rbLan, 1);
    auto *kinds = new QHBoxLayout(group);
    kinds->addWidget(rbNetwork);
    kinds->addWidget(rbLan);
    edt_RemoteSite = new QLineEdit(this);
    edt_RemoteSite->setObjectName(QStringLiteral("edt_RemoteSite"));
    edtHost = new QLineEdit(this);
    edtHost->setObjectName(QStringLiteral("edtHost"));
    btnBrowseHost = new QToolButton(this);
    btnBrowseHost->setText(QStringLiteral("..."));
    auto *hostRow = new QHBoxLayout;
    hostRow->addWidget(edtHost);
    hostRow->addWidget(btnBrowseHost);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("网络下载地址："), edt_RemoteSite);
    form->addRow(QStringLiteral("局域网共享路径："), hostRow);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    // Enter anywhere in the dialog clicks OK.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btn_SerSet = new QPushButton(QStringLiteral("代理设置"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btn_SerSet);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Width is fixed at 460 and height comes from the layout, then the size is locked.
    resize(460, sizeHint().height());
    setFixedSize(size());

    // The id of the clicked button, 0 or 1, goes straight to setKind.
    connect(m_kind, &QButtonGroup::idClicked, this, &TfrmEdtCfg::setKind);
    connect(btnOk, &QPushButton::clicked, this, &TfrmEdtCfg::Confirm);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_SerSet, &QPushButton::clicked, this, [this] {
        // The proxy dialog lives on the stack and writes through the same config object, so its
        // settings land in the same file.
        TfrmProxySet proxy(m_config, this);
        Messages::execDialog(&proxy);
    });
    connect(btnBrowseHost, &QToolButton::clicked, this, [this] {
        QFileDialog browse(this, QStringLiteral("Select Directory"), edtHost->text());
        browse.setObjectName(QStringLiteral("dlgSelectDirectory"));
        browse.setFileMode(QFileDialog::Directory);
        browse.setOption(QFileDialog::ShowDirsOnly);
        // The path is set only when the user accepted and actually chose something; it is shown
        // with the platform's separators.
        if (FileDialogs::exec(browse, QStringLiteral("UpdateShare"), FileDialogs::Start::AsSet) == QDialog::Accepted
            && !browse.selectedFiles().isEmpty())
            edtHost->setText(QDir::toNativeSeparators(browse.selectedFiles().constFirst()));
    });

    edt_RemoteSite->setText(m_config->RemoteSite());
    edtHost->setText(m_config->RHost());
    // Any UpType other than 1 is shown as network update.
    const int kind = m_config->UpType() == 1 ? 1 : 0;
    m_kind->button(kind)->setChecked(true);
    // setChecked emits no idClicked, so the enabled state is applied here.
    setKind(kind);
}

void TfrmEdtCfg::setKind(int index)
{
    edt_RemoteSite->setEnabled(index == 0);
    btn_SerSet->setEnabled(index == 0);
    edtHost->setEnabled(index == 1);
    btnBrowseHost->setEnabled(index == 1);
}

void TfrmEdtCfg::Confirm()
{
    bool stored = true;
    if (rbNetwork->isChecked()) {
        // The text is trimmed only to test for emptiness; the untrimmed text is stored.
        if (!Delphi::trim(edt_RemoteSite->text()).isEmpty()) {
            // SetUpType runs first; if it fails, the address is not written.
            stored = m_config->SetUpType(0) && m_config->SetRemoteSite(edt_RemoteSite->text());
        } else {
            // After this message stored is still true, so no save error is reported and the dialog
            // still closes.
            Messages::ask(this, QStringLiteral("请输入网络下载地址!"), QStringLiteral("提示"), Messages::Icon::Information,
                          Messages::Ok);
        }
    } else {
        if (!Delphi::trim(edtHost->text()).isEmpty()) {
            stored = m_config->SetUpType(1) && m_config->SetRHost(edtHost->text());
        } else {
            Messages::ask(this, QStringLiteral("请输入局域网共享路径!"), QStringLiteral("提示"), Messages::Icon::Information,
                          Messages::Ok);
        }
    }
    // What the user entered is not dropped without a word.
    if (!stored)
        ReportSettingsNotSaved(this, m_config);
    // The dialog is accepted in every case, including after a missing-entry message.
    accept();
}

void ReportSettingsNotSaved(QWidget *parent, const TAppConfig *config)
{
    // The message names the settings file and the config's error text.
    Messages::ask(parent, QStringLiteral("升级设置无法保存：%1\n%2").arg(config->fileName(), config->ErrorString()),
                  QStringLiteral("提示"), Messages::Icon::Warning, Messages::Ok);
}
