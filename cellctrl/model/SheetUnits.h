#pragma once
// Units of row heights and column widths. The workbook keeps sizes in sheet pixels of 1/96
// inch: the screen shows them one to one at 100% and the print engine prints them at that size
// whatever the printer's resolution, so a millimetre is the same 96 / 25.4 pixels on both.
#include <cmath>

namespace cellctrl {

enum SizeUnit { UnitMillimetre = 0, UnitPixel = 1 };

inline constexpr double PixelsPerMillimetre = 96.0 / 25.4;
inline constexpr int MaxLineSize = 10000;   // pixels, a row's height or a column's width

inline bool validSizeUnit(int unit) { return unit == UnitMillimetre || unit == UnitPixel; }

// Pixels of a size given in `unit`, rounded; -1 for a negative size, a bad unit or more than a
// line may measure.
inline int unitToPixels(double size, int unit)
{
    if (!validSizeUnit(unit) || !std::isfinite(size) || size < 0)
        return -1;
    const double px = unit == UnitPixel ? size : size * PixelsPerMillimetre;
    return px > MaxLineSize ? -1 : int(std::lround(px));
}

inline int pixelsToUnit(int pixels, int unit)
{
    return unit == UnitPixel ? pixels : int(std::lround(pixels / PixelsPerMillimetre));
}

} // namespace cellctrl
