/*
 * Reads two number boxes and returns them as a 1-based range. When a check fails, it shows that
 * check's message and returns nothing.
 */
#include "LineRangeCheck.h"

#include "MessageService.h"
#include "NumberEdit.h"

namespace LineRangeCheck {

std::optional<QPair<int, int>> read(QWidget *parent, TNumberEdit *from, TNumberEdit *to, int last, const Texts &texts)
{
    // refuse always yields nullopt, so each check can return its result directly.
    auto refuse = [parent](const QString &text, TNumberEdit *box) {
        Messages::information(parent, text);
        box->setFocus();
        return std::nullopt;
    };
    const std::optional<int> first = from->value();
    if (!first)
        return refuse(texts.fromNotNumber, from);
    const std::optional<int> second = to->value();
    if (!second)
        return refuse(texts.toNotNumber, to);
    if (*second < *first)
        return refuse(texts.reversed, from);
    // With last 10: 0..5 blames the from box, and 3..12 blames the to box. 5..3 already stopped at
    // the reversed check.
    if (*first < 1 || *second > last)
        return refuse(texts.outOfRange.arg(last), *first < 1 ? from : to);
    return QPair<int, int>(*first, *second);
}

} // namespace LineRangeCheck
