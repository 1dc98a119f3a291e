/*
 * Shows a QInputDialog prefilled with value and copies the text back only when the user accepts.
 */
#include "InputQuery.h"

#include "MessageService.h"

#include <QInputDialog>

bool InputQuery(QWidget *parent, const QString &title, const QString &prompt, QString &value)
{
    QInputDialog query(parent);
    query.setObjectName(QStringLiteral("InputQuery"));
    query.setWindowTitle(title);
    query.setLabelText(prompt);
    query.setTextValue(value);
    // Not left to Qt's translations, which a deployment may lack.
    query.setOkButtonText(QStringLiteral("确定"));
    query.setCancelButtonText(QStringLiteral("取消"));
    // On cancel, value keeps what the caller passed in.
    if (Messages::execDialog(&query) != QDialog::Accepted)
        return false;
    value = query.textValue();
    return true;
}
