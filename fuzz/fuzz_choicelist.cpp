// A choice list arrives as a cell's note or as a ".pklst" file: any text must either parse or be
// refused, and a list that parses must write back into a text that reads as the same items.
#include "ChoiceList.h"

#include "DelphiText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto doc = ChoiceList::parse(text);
    if (!doc || !doc->isList())
        return 0;
    QStringList expected;
    for (const QString &item : doc->items) {
        const QString trimmed = Delphi::trim(item);
        expected.append(trimmed.isEmpty() ? QStringLiteral("  ") : trimmed);
    }
    const auto again = ChoiceList::parse(ChoiceList::build(doc->items));
    if (!again || !again->isList() || again->items != expected)
        std::abort();
    return 0;
}
