#pragma once
// Palette indexes of cells carried from one workbook into another. A cell names its font,
// colours and background picture by index into its workbook's palettes; the same index means
// something else (or nothing) in another workbook, so pasted cells are rewritten by value.
#include "Workbook.h"

#include <QHash>

namespace cellctrl {

// The palettes a copied block's indexes point into, kept by value so they outlive the source.
struct PaletteSnapshot {
    QStringList fonts;
    QVector<QRgb> colors;
    QVector<QByteArray> images;

    static PaletteSnapshot of(const Workbook &book);
    // true when every entry still sits at the same index of the book's palettes, so the
    // indexes mean the same there (palettes only grow; a load replaces them)
    bool isPrefixOf(const Workbook &book) const;
};

// Rewrites indexes from a snapshot's palettes into a target workbook's, adding the fonts,
// colours and pictures the target lacks. Each source entry is looked up once per object, so one
// object per paste adds a picture once however often the block repeats. Indexes the snapshot
// does not hold become -1 (the default), as does a picture the target refuses.
class PaletteRemap
{
public:
    PaletteRemap(PaletteSnapshot from, Workbook &to);

    void apply(CellFormat &format);
    // The format and the cell's background picture.
    void apply(Cell &cell);
    // A picture of the image list (floating and sheet pictures).
    int image(int index);

private:
    int font(int index);
    int color(int index);

    PaletteSnapshot from_;
    Workbook &to_;
    QHash<int, int> fonts_, colors_, images_;
};

} // namespace cellctrl
