#pragma once
// The check the delete dialogs make before they use their two numbers: both integers, the
// first not above the second, both within the lines the sheet has. The first failing check
// shows its text and puts the focus into the box concerned.
#include <QPair>
#include <QString>

#include <optional>

class QWidget;
class TNumberEdit;

namespace LineRangeCheck {

struct Texts {
    QString fromNotNumber;
    QString toNotNumber;
    QString reversed;
    QString outOfRange;     // %1: the last line
};

// The range [from, to] (1-based) when it passes; `last` is the highest line that may go.
std::optional<QPair<int, int>> read(QWidget *parent, TNumberEdit *from, TNumberEdit *to, int last, const Texts &texts);

} // namespace LineRangeCheck
