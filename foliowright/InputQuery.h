#pragma once
// The one-line input box of the designer's commands (a title, a prompt, "确定" and "取消"),
// run through the message service's dialog seam under the object name "InputQuery".
#include <QString>

class QWidget;

// Asks for a line of text; `value` is what the box starts with and, after OK, what was typed.
// False when cancelled.
bool InputQuery(QWidget *parent, const QString &title, const QString &prompt, QString &value);
