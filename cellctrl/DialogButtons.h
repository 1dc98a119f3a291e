#pragma once
// The 确定/取消 row of the control's small dialogs.
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace cellctrl {

// With `check`, 确定 closes the dialog only when it passes (it tells the user what is wrong).
inline QDialogButtonBox *okCancelButtons(QDialog *dialog, std::function<bool()> check = {})
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    if (check) {
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, check = std::move(check)] {
            if (check())
                dialog->accept();
        });
    } else {
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    }
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A column of command buttons beside a list, top-aligned. The buttons never take Return, which
// stays with 确定.
inline QVBoxLayout *buttonColumn(QDialog *dialog, std::initializer_list<std::pair<QString, std::function<void()>>> commands)
{
    auto *column = new QVBoxLayout;
    for (const auto &[caption, run] : commands) {
        auto *b = new QPushButton(caption);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, dialog, run);
        column->addWidget(b);
    }
    column->addStretch();
    return column;
}

} // namespace cellctrl
