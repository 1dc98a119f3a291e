/*
 * Asks how many rows to insert. Confirm refuses a non-number, a count below 1 or one too large,
 * and stores the count before accepting. AskInsertRowCount runs the dialog and returns that count,
 * or nothing when cancelled.
 */
#include "InsertColRow.h"

#include "CellTypes.h"
#include "MessageService.h"
#include "NumberEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TInsertColRowfrm::TInsertColRowfrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InsertColRowfrm"));
    setWindowTitle(QStringLiteral("插入表行"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Edit1 = new TNumberEdit(1, 1, 100, this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("插入行"), this));
    row->addWidget(Edit1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(okCancelButtons(this, &btnOK, &btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TInsertColRowfrm::Confirm);
}

void TInsertColRowfrm::Confirm()
{
    const std::optional<int> count = Edit1->value();
    QString refusal;
    // The checks run in order. MaxRows itself is refused, so the largest count accepted is MaxRows
    // - 1.
    if (!count)
        refusal = QStringLiteral("输入的行数不是合法的数值，请重新输入。");
    else if (*count < 1)
        refusal = QStringLiteral("输入的行数必须大于 0，请重新输入。");
    else if (*count >= cellctrl::MaxRows)
        refusal = QStringLiteral("输入的行数太大，请重新输入。");
    if (!refusal.isEmpty()) {
        Messages::information(this, refusal);
        Edit1->setFocus();
        return;
    }
    // m_count changes only on an accepted count; Count gives 0 if read before that.
    m_count = *count;
    accept();
}

std::optional<int> AskInsertRowCount(QWidget *parent)
{
    TInsertColRowfrm frm(parent);
    if (Messages::execDialog(&frm) != QDialog::Accepted)
        return std::nullopt;
    // frm is a local, so the count is read here, before it is destroyed.
    return frm.Count();
}
