/*
 * Carries the font, colour and picture indexes of copied cells into another workbook. A snapshot
 * copies the source palettes by value. A remap built from a snapshot and a target looks each index
 * up in the snapshot and asks the target for the matching entry. It memoises each answer per index
 * in its own hash, so repeated entries reuse one target index when apply runs on formats and
 * cells.
 */
#include "PaletteRemap.h"

#include <algorithm>

namespace cellctrl {

PaletteSnapshot PaletteSnapshot::of(const Workbook &book)
{
    return {book.data().fonts, book.data().colors, book.data().images};
}

bool PaletteSnapshot::isPrefixOf(const Workbook &book) const
{
    const WorkbookData &d = book.data();
    // Sizes are checked before each std::equal so it never reads past the end of the book's
    // palette.
    return fonts.size() <= d.fonts.size() && std::equal(fonts.cbegin(), fonts.cend(), d.fonts.cbegin())
        && colors.size() <= d.colors.size() && std::equal(colors.cbegin(), colors.cend(), d.colors.cbegin())
        && images.size() <= d.images.size() && std::equal(images.cbegin(), images.cend(), d.images.cbegin());
}

PaletteRemap::PaletteRemap(PaletteSnapshot from, Workbook &to) : from_(std::move(from)), to_(to) {}

int PaletteRemap::font(int index)
{
    // Negative indexes, the -1 default included, pass through unchanged.
    if (index < 0)
        return index;
    auto it = fonts_.constFind(index);
    if (it == fonts_.cend())
        it = fonts_.insert(index, to_.findFontIndex(from_.fonts.value(index), true));
    return *it;
}

int PaletteRemap::color(int index)
{
    if (index < 0)
        return index;
    auto it = colors_.constFind(index);
    if (it == colors_.cend()) {
        const int target = index < from_.colors.size()
            ? to_.findColorIndex(QColor::fromRgb(from_.colors[index]), true) : -1;
        it = colors_.insert(index, target);
    }
    return *it;
}

int PaletteRemap::image(int index)
{
    if (index < 0)
        return index;
    auto it = images_.constFind(index);
    if (it == images_.cend())
        it = images_.insert(index, to_.addImage(from_.images.value(index)));
    return *it;
}

void PaletteRemap::apply(CellFormat &format)
{
    format.font = font(format.font);
    format.textColor = color(format.textColor);
    format.backColor = color(format.backColor);
    for (int &b : format.borderColor)
        b = color(b);
}

void PaletteRemap::apply(Cell &cell)
{
    apply(cell.format);
    cell.image.image = image(cell.image.image);
}

} // namespace cellctrl
