/*
 * Builds the new-table dialog and the helper that runs it. The dialog offers a name field, three
 * mutually exclusive sources mapped to 1, 2 and 3, and an auto-fill check box. OK is enabled only
 * while the field has text, and done() refuses an accepted close when that text is only
 * whitespace. AskNewTable seeds the name and option, shows the dialog and writes its outputs only
 * on accept.
 */
#include "NewXFrm.h"

#include "DelphiText.h"
#include "MessageService.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmNewX::TfrmNewX(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNewX"));
    setWindowTitle(QStringLiteral("新建表格"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("请输入名称:"), this));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    nameRow->addWidget(edtName, 1);
    layout->addLayout(nameRow);

    auto *options = new QGroupBox(QStringLiteral("选项"), this);
    // The three radio buttons share this group box, so checking one unchecks the others.
    auto *optionRow = new QHBoxLayout(options);
    rbTemplate = new QRadioButton(QStringLiteral("以模板文件作为模板"), options);
    rbExample = new QRadioButton(QStringLiteral("以范例文件作为模板"), options);
    rbBlank = new QRadioButton(QStringLiteral("空白表格"), options);
    rbTemplate->setChecked(true);
    optionRow->addWidget(rbTemplate);
    optionRow->addWidget(rbExample);
    optionRow->addWidget(rbBlank);
    layout->addWidget(options);

    auto *bottom = new QHBoxLayout;
    chkAutoFill = new QCheckBox(QStringLiteral("自动填充变量"), this);
    chkAutoFill->setChecked(true);
    bottom->addWidget(chkAutoFill);
    bottom->addStretch();
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // As default button, OK is also pressed by Enter, but only while the name is non-empty.
    btnOK->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    bottom->addWidget(btnOK);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtName, &QLineEdit::textChanged, this, [this](const QString &text) { btnOK->setEnabled(!text.isEmpty()); });
    // OK starts disabled; setting the text in AskNewTable fires textChanged and enables it for a
    // non-empty proposal.
    btnOK->setEnabled(false);
    setFixedSize(415, 160);
}

int TfrmNewX::Option() const
{
    // Template is the fallback: 1 is returned whenever neither of the other two buttons is
    // checked.
    return rbExample->isChecked() ? 2 : rbBlank->isChecked() ? 3 : 1;
}

void TfrmNewX::SetOption(int option)
{
    // Any other value leaves the current check as it is, which after construction is the template
    // option.
    if (option == 1)
        rbTemplate->setChecked(true);
    else if (option == 2)
        rbExample->setChecked(true);
    else if (option == 3)
        rbBlank->setChecked(true);
}

void TfrmNewX::done(int result)
{
    // Every accept path, OK or Enter, passes through here; whitespace-only names keep the dialog
    // open with focus on the field.
    if (result == QDialog::Accepted && Delphi::trim(edtName->text()).isEmpty()) {
        Messages::information(this, QStringLiteral("文件名称不能为空。"));
        edtName->setFocus();
        return;
    }
    QDialog::done(result);
}

bool AskNewTable(QString &name, int &option, bool &autoFill, QWidget *parent)
{
    TfrmNewX dialog(parent);
    dialog.edtName->setText(name);
    // Selecting the proposed name lets typing replace it at once.
    dialog.edtName->selectAll();
    dialog.SetOption(option);
    if (Messages::execDialog(&dialog) != QDialog::Accepted)
        return false;
    // The name returned is the trimmed text, which done() guarantees is not empty.
    name = Delphi::trim(dialog.edtName->text());
    option = dialog.Option();
    autoFill = dialog.chkAutoFill->isChecked();
    return true;
}
