/*
 * Maps line codes to their names and back: a fixed name table indexed by code - 1, a list ordering
 * the names for a line-style box, and a reverse lookup that scans every code.
 */
#include "LineStyles.h"

#include "CellTypes.h"

namespace {

// Index = line code - 1.
const char16_t *const kNames[cellctrl::LineCodeMax] = {
    u"无线", u"细线", u"中线", u"粗线", u"划线", u"点线", u"点划线", u"点点划线",
    u"粗划线", u"粗点线", u"粗点划线", u"粗点点划线"};

} // namespace

namespace cellctrl {

QString lineCodeName(int code)
{
    return code >= LineNone && code <= LineCodeMax ? QString::fromUtf16(kNames[code - 1]) : QString();
}

QStringList lineStyleBoxItems()
{
    QStringList items;
    for (int code = LineThin; code <= LineCodeMax; ++code)
        items << lineCodeName(code);
    // Code LineNone is appended after the drawn styles, as the box's last item.
    items << lineCodeName(LineNone);
    return items;
}

} // namespace cellctrl

int BorderStyleCode(const QString &text)
{
    for (int code = cellctrl::LineNone; code <= cellctrl::LineCodeMax; ++code)
        if (text == cellctrl::lineCodeName(code))
            return code;
    return 0;
}
