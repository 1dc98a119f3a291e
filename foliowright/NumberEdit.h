#pragma once
// The designer dialogs' entry boxes: a plain text box with up and down arrows. The arrows keep
// to a range; what the user types is not limited, so every dialog reads the text and checks it
// before it uses the number.
#include <QWidget>

#include <optional>

class QLineEdit;
class QToolButton;

class TNumberEdit : public QWidget
{
    Q_OBJECT
public:
    TNumberEdit(int value, int minimum, int maximum, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setValue(int value);
    // The typed text as an integer (blanks around allowed); nothing when it is none.
    std::optional<int> value() const;
    QLineEdit *lineEdit() const { return m_edit; }
    void stepBy(int steps);

private:
    QLineEdit *m_edit;
    QToolButton *m_up;
    QToolButton *m_down;
    int m_min;
    int m_max;
};

// Shorthands for the two buttons most of these dialogs end with.
class QDialog;
class QPushButton;
class QHBoxLayout;
QHBoxLayout *okCancelButtons(QDialog *dialog, QPushButton **ok, QPushButton **cancel);
