/*
 * Renders a workbook as text, one fact per line, so that two loads can be compared as plain
 * strings. dumpWorkbook writes the workbook-wide tables (fonts, colours, images, names) first. It
 * then writes each sheet's layout, print settings, merges and floating pictures, and then each
 * stored cell, using dumpFormat for the cell's format. Indices into the font and colour tables are
 * resolved to their values, so two workbooks whose tables are ordered differently show which
 * values their cells use.
 */
#pragma once
// A canonical text of everything a workbook holds, written through the model's value types only,
// so loads of the same bytes by different versions of the reader can be compared line by line.
#include "Workbook.h"

#include <QCryptographicHash>
#include <QStringList>

namespace sample {

inline QString dumpFormat(const cellctrl::CellFormat &f, const cellctrl::WorkbookData &d)
{
    // An index inside the table prints the font name or colour; any other index, such as -1,
    // prints as the bare number, so a bad index shows up in the text instead of being read out of
    // range.
    auto font = [&](int i) { return i >= 0 && i < d.fonts.size() ? d.fonts[i] : QString::number(i); };
    auto color = [&](int i) {
        // Only the low 24 bits are kept and zero-padded to six hex digits, so alpha never shows:
        // 0xFF001234 prints as #001234.
        return i >= 0 && i < d.colors.size() ? QStringLiteral("#%1").arg(d.colors[i] & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                             : QString::number(i);
    };
    QStringList borders;
    for (int s = 0; s < cellctrl::BorderSideCount; ++s)
        borders << QStringLiteral("%1/%2").arg(f.border[s]).arg(color(f.borderColor[s]));
    return QStringLiteral("font=%1 size=%2 style=%3 fg=%4 bg=%5 align=%6 text=%7 num=%8 dec=%9 sep=%10 "
                          "date=%11 time=%12 input=%13 noprint=%14 borders=%15")
        .arg(font(f.font)).arg(f.fontSize).arg(f.fontStyle).arg(color(f.textColor)).arg(color(f.backColor))
        .arg(f.align).arg(f.textStyle).arg(f.numType).arg(f.decimals).arg(f.separator).arg(f.dateStyle)
        .arg(f.timeStyle).arg(f.inputMode).arg(f.noPrint).arg(borders.join(u','));
}

inline QString dumpWorkbook(const cellctrl::Workbook &book)
{
    using namespace cellctrl;
    const WorkbookData &d = book.data();
    QStringList out;
    out << QStringLiteral("fonts: %1").arg(d.fonts.join(u'|'));
    QStringList colors;
    for (QRgb c : d.colors)
        colors << QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    out << QStringLiteral("colors: %1").arg(colors.join(u' '));
    // An image prints as its size and SHA-1, so a change in its bytes shows without writing the
    // bytes out.
    for (const QByteArray &img : d.images)
        out << QStringLiteral("image: %1 bytes %2").arg(img.size())
                   .arg(QString::fromLatin1(QCryptographicHash::hash(img, QCryptographicHash::Sha1).toHex()));
    out << QStringLiteral("sheet labels shown: %1").arg(d.showSheetLabel);
    for (const DefinedName &n : d.names)
        out << QStringLiteral("name: %1 kind %2 sheet %3 %4,%5-%6,%7").arg(n.name).arg(n.kind).arg(n.sheet)
                   .arg(n.range.col1).arg(n.range.row1).arg(n.range.col2).arg(n.range.row2);
    // The numbers are sorted as strings, so the output does not depend on the container's order;
    // {9, 10, 2} prints as 10,2,9.
    auto ints = [](auto list) {
        QStringList s;
        for (int v : list)
            s << QString::number(v);
        s.sort();
        return s.join(u',');
    };
    // QMap iterates in key order, so widths and heights always print sorted by index.
    auto intMap = [](const QMap<int, int> &m) {
        QStringList s;
        for (auto it = m.begin(); it != m.end(); ++it)
            s << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
        return s.join(u',');
    };
    auto groups = [](const QVector<OutlineGroup> &g) {
        QStringList s;
        for (const OutlineGroup &x : g)
            s << QStringLiteral("%1-%2/%3/%4").arg(x.first).arg(x.last).arg(x.level).arg(x.collapsed);
        return s.join(u',');
    };
    for (int si = 0; si < book.sheetCount(); ++si) {
        const Sheet &s = book.sheet(si);
        out << QStringLiteral("sheet %1 \"%2\" %3x%4").arg(si).arg(s.label).arg(s.cols).arg(s.rows);
        out << QStringLiteral("  widths %1 heights %2").arg(intMap(s.colWidths), intMap(s.rowHeights));
        out << QStringLiteral("  hidden cols %1 rows %2 frozen %3,%4").arg(ints(s.hiddenCols), ints(s.hiddenRows))
                   .arg(s.frozenCols).arg(s.frozenRows);
        out << QStringLiteral("  groups rows %1 cols %2 breaks rows %3 cols %4")
                   .arg(groups(s.rowGroups), groups(s.colGroups), ints(s.rowBreaks), ints(s.colBreaks));
        out << QStringLiteral("  protect %1 password %2 zoom %3 grid %4 labels %5,%6 back %7")
                   .arg(s.protect).arg(QString::fromLatin1(s.passwordHash.toHex())).arg(s.zoom).arg(s.showGrid)
                   .arg(s.showTopLabel).arg(s.showSideLabel).arg(s.backImage);
        const PrintSettings &p = s.print;
        // The four print options are printed back to back with no separator between them.
        out << QStringLiteral("  print %1 %2 margins %3,%4,%5,%6 scale %7 fit %8,%9 centre %10,%11 options %12%13%14%15 "
                              "copies %16 header \"%17\" footer \"%18\" printer \"%19\"")
                   .arg(p.orientation).arg(p.paper).arg(p.marginLeft).arg(p.marginTop).arg(p.marginRight)
                   .arg(p.marginBottom).arg(p.scalePercent).arg(p.fitWidth).arg(p.fitHeight).arg(p.hcenter)
                   .arg(p.vcenter).arg(p.options[0]).arg(p.options[1]).arg(p.options[2]).arg(p.options[3])
                   .arg(p.copies).arg(p.header, p.footer, p.printer);
        for (const CellRange &m : s.merges)
            out << QStringLiteral("  merge %1,%2-%3,%4").arg(m.col1).arg(m.row1).arg(m.col2).arg(m.row2);
        for (const FloatImage &f : s.floatImages)
            out << QStringLiteral("  picture \"%1\" image %2 at %3,%4 +%5,%6 size %7x%8").arg(f.name).arg(f.image)
                       .arg(f.col).arg(f.row).arg(f.dx).arg(f.dy).arg(f.width).arg(f.height);
        // The cells are walked row by row, left to right, and only positions that hasCell reports
        // get lines, so empty cells add nothing.
        for (int row = 1; row < s.rows; ++row) {
            for (int col = 1; col < s.cols; ++col) {
                if (!book.hasCell(col, row, si))
                    continue;
                const Cell c = book.cell(col, row, si);
                out << QStringLiteral("  cell %1,%2 text \"%3\" formula \"%4\" number %5").arg(col).arg(row)
                           .arg(c.text, c.formula, c.number ? QString::number(*c.number, 'g', 17) : QStringLiteral("-"));
                out << QStringLiteral("    %1").arg(dumpFormat(c.format, d));
                // Each optional line appears only when its data differs from the default, so a
                // plain cell takes exactly two lines.
                if (!c.note.isEmpty() || !c.tip.isEmpty() || !c.hyperlink.isEmpty())
                    out << QStringLiteral("    note \"%1\" tip \"%2\" link \"%3\"").arg(c.note, c.tip, c.hyperlink);
                if (c.mark.isSet() || !c.mark.extra.isEmpty() || c.mark.style)
                    out << QStringLiteral("    mark \"%1\" %2 \"%3\" %4").arg(c.mark.text).arg(c.mark.style)
                               .arg(c.mark.extra).arg(c.mark.kind);
                // A negative image index counts as no cell picture.
                if (c.image.image >= 0)
                    out << QStringLiteral("    image %1 %2 %3 %4").arg(c.image.image).arg(c.image.style)
                               .arg(c.image.halign).arg(c.image.valign);
                if (c.kind != KindNormal || !c.dropItems.isEmpty() || !c.buttonText.isEmpty())
                    out << QStringLiteral("    kind %1 items \"%2\" style %3 button \"%4\"").arg(c.kind)
                               .arg(c.dropItems.join(u'|')).arg(c.dropStyle).arg(c.buttonText);
            }
        }
    }
    // The closing newline makes every line, the last one included, end the same way for
    // line-by-line comparison.
    return out.join(u'\n') + u'\n';
}

} // namespace sample
