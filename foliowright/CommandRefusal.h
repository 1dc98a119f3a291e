#pragma once
// A control of the designer runs its command through here. When the command refuses (it says it
// is not available, or finds nothing it may do), the control goes back to how it was before the
// user touched it: a toggle button is not left pressed over a sheet that did not change, and a box
// does not show a zoom or a font the sheet does not have.
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QToolButton;

class CommandRefusal : public QObject
{
    Q_OBJECT
public:
    explicit CommandRefusal(QObject *parent = nullptr);

    // Said by the command that is running: it did nothing.
    void refuse() { m_refused = true; }
    // Runs a command; false when it refused.
    bool run(const std::function<void()> &command);

    // A click of the button runs the command; a checkable button refused gets its state back.
    void bindButton(QToolButton *button, std::function<void()> command);
    // Triggering the item runs the command; a refused checkable command and its item get their
    // check mark back.
    void bindItem(QAction *item, QAction *command);
    // Picking an entry (an editable box also on Enter, or when the focus leaves it with a text
    // other than it showed) runs the command; refused, the box shows again the text it showed
    // when the user began.
    void bindBox(QComboBox *box, std::function<void()> command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void remember(QComboBox *box);

    bool m_refused = false;
};
