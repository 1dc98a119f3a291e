/*
 * Builds the drop-down items dialog and runs it. EditDropItems fills the memo and check box from
 * the caller's strings, shows the dialog through Messages::execDialog and, on OK, writes the
 * edited values back. The dialog itself only lays out its widgets and connects OK and Cancel to
 * accept and reject.
 */
#include "ConfigDropItemsFrm2.h"

#include "MessageService.h"
#include "ProjectVariables.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TConfigDropItemsFrm2::TConfigDropItemsFrm2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfigDropItemsFrm2"));
    setWindowTitle(QStringLiteral("下拉框属性"));
    // Removes the title-bar help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("下拉数据:"), this));
    mmoItems = new QPlainTextEdit(this);
    mmoItems->setObjectName(QStringLiteral("mmoItems"));
    layout->addWidget(mmoItems, 1);
    auto *bottom = new QHBoxLayout;
    chkAllowNew = new QCheckBox(QStringLiteral("允许输入新项目(&N)"), this);
    chkAllowNew->setObjectName(QStringLiteral("chkAllowNew"));
    bottom->addWidget(chkAllowNew);
    bottom->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 300);
    // Fixes the dialog at its initial 320 by 300 size, so it cannot be resized.
    setFixedSize(size());
}

bool EditDropItems(QString &items, QString &allowNew, QWidget *parent)
{
    TConfigDropItemsFrm2 dialog(parent);
    // CR LF breaks become plain LF for the editor, while a lone CR is left as it is.
    dialog.mmoItems->setPlainText(QString(items).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    dialog.chkAllowNew->setChecked(Variables::readAllowInput(allowNew));
    if (Messages::execDialog(&dialog) != QDialog::Accepted)
        return false;
    // On OK the LF breaks become CR LF again, so items that used only CR LF come back with the
    // same line breaks.
    items = dialog.mmoItems->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The result is always one of these two spellings, whatever text the caller passed in.
    allowNew = dialog.chkAllowNew->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    return true;
}
