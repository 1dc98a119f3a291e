#pragma once
// The names of the line codes as the line-style boxes of the editor, the designer and the
// format dialog show them. Stored templates carry the codes, so a name must always give the
// same code.
#include <QString>
#include <QStringList>

namespace cellctrl {

// The name of line code 1 ("无线") .. 12 ("粗点点划线"); empty for any other number.
QString lineCodeName(int code);
// The items of a line-style box in their order: the drawn styles "细线" .. "粗点点划线" first,
// "无线" last.
QStringList lineStyleBoxItems();

} // namespace cellctrl

// The line code of a name of the line-style box; 0 for any other text.
int BorderStyleCode(const QString &text);
