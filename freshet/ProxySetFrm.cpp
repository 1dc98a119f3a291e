/*
 * Builds the proxy dialog, fills it from the configuration and writes the proxy settings back on
 * OK. The two radio buttons switch the server and login groups on or off through setProxyEnabled.
 * OK runs Validate, then store, then accept, so a failed check keeps the dialog open and nothing
 * is written. eventFilter is installed on the four line edits: it moves focus on Enter and keeps
 * non-digits out of the port field.
 */
#include "ProxySetFrm.h"

#include "AppConfigUnit.h"
#include "DelphiText.h"
#include "MessageService.h"
#include "UEdtCfg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Section for every proxy key; store writes UpMode under the "UI" section instead.
const QString kProxy = QStringLiteral("Proxy");
}

TfrmProxySet::TfrmProxySet(TAppConfig *config, QWidget *parent) : QDialog(parent), m_config(config)
{
    setObjectName(QStringLiteral("frmProxySet"));
    setWindowTitle(QStringLiteral("代理设置"));
    rbDirect = new QRadioButton(QStringLiteral("采用直接连接方式，不使用代理服务器"), this);
    rbProxy = new QRadioButton(QStringLiteral("使用下面自定义的代理服务器设置:"), this);
    grpServer = new QGroupBox(QStringLiteral("Http代理服务器设置"), this);
    edtProxyServer = new QLineEdit(grpServer);
    edtProxyServer->setObjectName(QStringLiteral("edtProxyServer"));
    edtProxyPort = new QLineEdit(grpServer);
    edtProxyPort->setObjectName(QStringLiteral("edtProxyPort"));
    auto *serverForm = new QFormLayout(grpServer);
    serverForm->addRow(QStringLiteral("服务器地址:"), edtProxyServer);
    serverForm->addRow(QStringLiteral("代理端口:"), edtProxyPort);
    grpUser = new QGroupBox(QStringLiteral("用户验证(当代理服务器需要时填写):"), this);
    edtProxyUser = new QLineEdit(grpUser);
    edtProxyUser->setObjectName(QStringLiteral("edtProxyUser"));
    edtProxyPwd = new QLineEdit(grpUser);
    edtProxyPwd->setObjectName(QStringLiteral("edtProxyPwd"));
    edtProxyPwd->setEchoMode(QLineEdit::Password);
    auto *userForm = new QFormLayout(grpUser);
    userForm->addRow(QStringLiteral("用户名:"), edtProxyUser);
    userForm->addRow(QStringLiteral("用户密码:"), edtProxyPwd);
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    // No button takes Enter as the default button; eventFilter handles Enter in the edits instead.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rbDirect);
    layout->addWidget(rbProxy);
    layout->addWidget(grpServer);
    layout->addWidget(grpUser);
    layout->addLayout(buttons);
    // The dialog takes the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (QLineEdit *edit : {edtProxyServer, edtProxyPort, edtProxyUser, edtProxyPwd})
        edit->installEventFilter(this);
    // clicked fires only on user action, not on the setChecked call below, so the constructor
    // applies the initial state itself.
    connect(rbDirect, &QRadioButton::clicked, this, [this] { setProxyEnabled(false); });
    connect(rbProxy, &QRadioButton::clicked, this, [this] { setProxyEnabled(true); });
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (Validate()) {
            store();
            accept();
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // What the file holds now.
    const bool useProxy = m_config->ProxySetType() == 1;
    edtProxyServer->setText(m_config->ProxyServer());
    const int port = m_config->ProxyPort();
    // A stored port of 0 or below shows an empty field rather than "0".
    edtProxyPort->setText(port > 0 ? QString::number(port) : QString());
    edtProxyUser->setText(m_config->ProxyUser());
    edtProxyPwd->setText(m_config->ProxyPassword());
    (useProxy ? rbProxy : rbDirect)->setChecked(true);
    // setChecked emits no clicked signal, so the groups are enabled or disabled here to match the
    // loaded choice.
    setProxyEnabled(useProxy);
}

// Disabled fields take the button-face colour, enabled ones the window colour.
void TfrmProxySet::setProxyEnabled(bool enabled)
{
    grpServer->setEnabled(enabled);
    grpUser->setEnabled(enabled);
    for (QLineEdit *edit : {edtProxyServer, edtProxyPort, edtProxyUser, edtProxyPwd}) {
        QPalette p = edit->palette();
        // The dialog's own palette supplies the colour, so the edit's Base becomes the dialog's
        // Base or Button colour.
        p.setColor(QPalette::Base, palette().color(enabled ? QPalette::Base : QPalette::Button));
        edit->setPalette(p);
    }
}

bool TfrmProxySet::Validate()
{
    // A direct connection needs no entries, so it always passes.
    if (rbDirect->isChecked())
        return true;
    struct Check { QLineEdit *edit; QString message; };
    int port = 0;
    bool portOk = false;
    // Parsed once, before the table, so the range check below can use it; text with any non-digit
    // makes toInt fail and portOk false.
    port = Delphi::trim(edtProxyPort->text()).toInt(&portOk);
    // All messages are computed up front, but only the first non-empty one is shown. An empty port
    // gives both the second and third messages, and only "请输入代理端口!" appears. For "70000" the first
    // two are empty and the range message fires.
    const Check checks[] = {
        {edtProxyServer, Delphi::trim(edtProxyServer->text()).isEmpty() ? QStringLiteral("请输入服务器地址!") : QString()},
        {edtProxyPort, Delphi::trim(edtProxyPort->text()).isEmpty() ? QStringLiteral("请输入代理端口!") : QString()},
        {edtProxyPort, !portOk || port <= 0 || port > 65535 ? QStringLiteral("端口输入有误!") : QString()},
    };
    for (const Check &c : checks) {
        if (c.message.isEmpty())
            continue;
        // After the message, focus goes to the field that failed so the user can correct it
        // directly.
        Messages::ask(this, c.message, QStringLiteral("提示"), Messages::Icon::Information, Messages::Ok);
        c.edit->setFocus();
        return false;
    }
    return true;
}

// The proxy takes effect only in network mode with [UI] UpMode = 1, so choosing one sets it.
void TfrmProxySet::store()
{
    // The writes are chained with &&, so the first failed write stops the rest; SetType and UpMode
    // come last and are written only when the proxy values were.
    bool stored = true;
    if (rbDirect->isChecked()) {
        // Only the mode is written; any server, port and login stay in the file as they were.
        stored = m_config->WriteInteger(kProxy, QStringLiteral("SetType"), 0);
    } else {
        // Server and port are trimmed before writing; user name and password are written as typed,
        // and the password only in scrambled form.
        stored = m_config->WriteString(kProxy, QStringLiteral("ProxyServer"), Delphi::trim(edtProxyServer->text()))
                 && m_config->WriteInteger(kProxy, QStringLiteral("ProxyPort"), Delphi::trim(edtProxyPort->text()).toInt())
                 && m_config->WriteString(kProxy, QStringLiteral("ProxyUser"), edtProxyUser->text())
                 && m_config->WriteString(kProxy, QStringLiteral("ProxyPassword"), TAppConfig::ScramblePassword(edtProxyPwd->text()))
                 && m_config->WriteInteger(kProxy, QStringLiteral("SetType"), 1)
                 && m_config->WriteInteger(QStringLiteral("UI"), QStringLiteral("UpMode"), 1);
    }
    // A single report covers any failed write, whichever branch ran.
    if (!stored)
        ReportSettingsNotSaved(this, m_config);
}

// Enter walks server -> port -> user -> password -> OK; the port takes digits only (moving and
// deleting keys work as everywhere).
bool TfrmProxySet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Both the main Return key and the keypad Enter are handled.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (watched == edtProxyServer)
            edtProxyPort->setFocus();
        else if (watched == edtProxyPort)
            edtProxyUser->setFocus();
        else if (watched == edtProxyUser)
            edtProxyPwd->setFocus();
        else if (watched == edtProxyPwd)
            btnOk->click();
        // Enter is consumed, so neither the edit nor the dialog acts on it.
        return true;
    }
    if (watched == edtProxyPort) {
        const QString text = key->text();
        // Only printable text other than a single digit from 0 to 9 is refused. Keys with empty
        // text, such as arrows, Backspace and Delete, and control characters pass through.
        if (!text.isEmpty() && text.at(0).isPrint() && !(text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))) {
            return true; // refused
        }
    }
    return QDialog::eventFilter(watched, event);
}
