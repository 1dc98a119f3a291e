/*
 * A line edit with two auto-repeating arrow buttons. Their clicks go through stepBy, which reads
 * the text, adds the step and clamps the result to the range given at construction.
 * okCancelButtons builds the 确定/取消 row the dialogs end with.
 */
#include "NumberEdit.h"

#include "DelphiText.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TNumberEdit::TNumberEdit(int value, int minimum, int maximum, QWidget *parent)
    : QWidget(parent), m_min(minimum), m_max(maximum)
{
    m_edit = new QLineEdit(QString::number(value), this);
    m_edit->setMaximumWidth(90);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
    }
    auto *arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_edit);
    layout->addLayout(arrows);
    layout->addStretch(1);
    // Lets callers focus the whole widget, as the dialogs do after a refused value, and put the
    // cursor in the text box.
    setFocusProxy(m_edit);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

QString TNumberEdit::text() const
{
    return m_edit->text();
}

void TNumberEdit::setText(const QString &text)
{
    m_edit->setText(text);
}

void TNumberEdit::setValue(int value)
{
    m_edit->setText(QString::number(value));
}

std::optional<int> TNumberEdit::value() const
{
    int n = 0;
    // Blanks around the number are trimmed first; empty or non-numeric text gives nothing.
    if (!Delphi::tryStrToInt(Delphi::trim(m_edit->text()), &n))
        return std::nullopt;
    return n;
}

void TNumberEdit::stepBy(int steps)
{
    // Unreadable text starts from the minimum, and a typed value outside the range is pulled back
    // in: with range 1..100, "abc" plus 1 gives 2, and 150 plus 1 gives 100.
    const int current = value().value_or(m_min);
    setValue(std::clamp(current + steps, m_min, m_max));
}

QHBoxLayout *okCancelButtons(QDialog *dialog, QPushButton **ok, QPushButton **cancel)
{
    *ok = new QPushButton(QStringLiteral("确定"), dialog);
    (*ok)->setObjectName(QStringLiteral("btnOK"));
    (*ok)->setDefault(true);
    *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    (*cancel)->setObjectName(QStringLiteral("btnCancel"));
    // Only 取消 is wired here; each caller connects 确定 to its own Confirm, and 确定 is the default
    // button, so Enter triggers it.
    QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *row = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge.
    row->addStretch(1);
    row->addWidget(*ok);
    row->addWidget(*cancel);
    return row;
}
