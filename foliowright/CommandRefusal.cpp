#include "CommandRefusal.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include <utility>

namespace {
// The text a box showed when the user began to change it.
constexpr const char *kShownBefore = "shownBeforeUser";
// The box's last command refused.
constexpr const char *kRefused = "refusedLast";
}

CommandRefusal::CommandRefusal(QObject *parent)
    : QObject(parent)
{
}

bool CommandRefusal::run(const std::function<void()> &command)
{
    const bool outer = std::exchange(m_refused, false);
    command();
    const bool refused = m_refused;
    m_refused = outer;
    return !refused;
}

void CommandRefusal::bindButton(QToolButton *button, std::function<void()> command)
{
    connect(button, &QToolButton::clicked, this, [this, button, command = std::move(command)](bool checked) {
        // A checkable button has changed its state before it reports the click.
        if (run(command) || !button->isCheckable())
            return;
        const QSignalBlocker blocker(button);
        button->setChecked(!checked);
    });
}

void CommandRefusal::bindItem(QAction *item, QAction *command)
{
    connect(item, &QAction::triggered, this, [this, item, command] {
        const bool before = command->isChecked();
        if (run([command] { command->trigger(); }) || !command->isCheckable())
            return;
        command->setChecked(before);
        item->setChecked(before);
    });
}

void CommandRefusal::bindBox(QComboBox *box, std::function<void()> command)
{
    remember(box);
    box->installEventFilter(this);
    if (box->lineEdit())
        box->lineEdit()->installEventFilter(this);
    auto runFromBox = [this, box, command = std::move(command)] {
        // Putting the text back makes the box report it once more (Enter also ends the edit):
        // that echo asks for nothing the sheet does not already have.
        const QString before = box->property(kShownBefore).toString();
        if (box->property(kRefused).toBool() && box->currentText() == before)
            return;
        const bool done = run(command);
        box->setProperty(kRefused, !done);
        if (done) {
            remember(box);
            return;
        }
        const QSignalBlocker blocker(box);
        box->setCurrentText(before);
    };
    connect(box, &QComboBox::activated, this, runFromBox);
    if (box->lineEdit()) {
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, runFromBox);
        // Leaving the box commits a typed text as Enter does; after Enter (which ends the edit
        // as well) the text is what the box shows now, and nothing runs twice.
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [box, runFromBox] {
            if (box->currentText() != box->property(kShownBefore).toString())
                runFromBox();
        });
    }
}

void CommandRefusal::remember(QComboBox *box)
{
    box->setProperty(kShownBefore, box->currentText());
}

bool CommandRefusal::eventFilter(QObject *watched, QEvent *event)
{
    // Every way a user starts to change a box: a press that opens its list, the wheel, a key on a
    // list box, or the focus entering an editable one (whose keys then all belong to one change,
    // completions included). An editable box takes the focus for its text field.
    const QEvent::Type type = event->type();
    if (auto *box = qobject_cast<QComboBox *>(watched)) {
        if (type == QEvent::MouseButtonPress || type == QEvent::Wheel
            || (type == QEvent::KeyPress && !box->isEditable()) || (type == QEvent::FocusIn && box->isEditable()))
            remember(box);
    } else if (type == QEvent::FocusIn || type == QEvent::MouseButtonPress) {
        if (auto *box = qobject_cast<QComboBox *>(watched->parent()); box && box->lineEdit() == watched)
            remember(box);
    }
    return QObject::eventFilter(watched, event);
}
