/*
 * Copies sheets from another workbook's data into a Workbook through its public editing calls, all
 * in one bulk step so the insertion undoes as one. Labels are settled first. Blank sheets are then
 * inserted and given each source sheet's settings and pictures. Cells are written once every new
 * label exists, and sheet-scoped names come last. sheetAsWorkbook goes the other way, cutting one
 * sheet out of a copy of the data.
 */
#include "SheetTransfer.h"

#include "FormulaRewrite.h"
#include "PaletteRemap.h"

#include <QSet>

#include <algorithm>

namespace cellctrl {

QString freeSheetLabel(const QString &wanted, const QStringList &used)
{
    QSet<QString> keys;
    for (const QString &u : used)
        keys.insert(nameKey(u));
    // The base is cut short to leave eight characters for the suffix, and an empty wanted label
    // starts at Sheet(2). If Data and DATA(2) are both used, Data gives Data(3).
    const QString base = wanted.isEmpty() ? QStringLiteral("Sheet") : wanted.left(MaxLabelLength - 8);
    if (!wanted.isEmpty() && !keys.contains(nameKey(wanted)))
        return wanted;
    for (int n = 2;; ++n) {
        const QString label = QStringLiteral("%1(%2)").arg(base).arg(n);
        if (!keys.contains(nameKey(label)))
            return label;
    }
}

int insertSheetsFrom(Workbook &target, const WorkbookData &source, int first, int count, int at, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return 0;
    };
    if (first < 0 || first >= source.sheets.size())
        return fail(QStringLiteral("文件中没有第%1页。").arg(first + 1));
    // The count is clipped to the sheets that exist: asking for 5 sheets from sheet 2 of 4 inserts
    // 2.
    count = std::min<int>(count, int(source.sheets.size()) - first);
    if (count < 1 || at < 0 || at > target.sheetCount())
        return fail(QStringLiteral("插入的页数或位置不对。"));
    if (target.sheetCount() + count > MaxSheets)
        return fail(QStringLiteral("表页太多，不能再插入。"));
    // The cell limit counts every cell the target stores now plus every cell to be copied.
    qint64 cells = 0;
    for (const Sheet &s : target.data().sheets)
        cells += s.cells.count();
    for (int i = 0; i < count; ++i)
        cells += source.sheets[first + i].cells.count();
    if (cells > MaxStoredCells)
        return fail(QStringLiteral("单元格太多，不能再插入。"));

    // Labels first: the new sheets must not take a label the workbook or an earlier new sheet has.
    QStringList used;
    for (const Sheet &s : target.data().sheets)
        used << s.label;
    QStringList labels;
    QVector<QPair<QString, QString>> renamed;
    // Each chosen label joins `used`, so two source sheets with the same label get distinct ones.
    // Changed labels are kept in `renamed` for rewriting formulas.
    for (int i = 0; i < count; ++i) {
        const QString wanted = source.sheets[first + i].label;
        const QString label = freeSheetLabel(wanted, used);
        used << label;
        labels << label;
        if (label != wanted)
            renamed.append({wanted, label});
    }

    target.beginBulk();
    if (!target.insertSheets(at, count)) {
        target.endBulk();
        return fail(QStringLiteral("不能插入表页。"));
    }
    PaletteRemap remap({source.fonts, source.colors, source.images}, target);
    for (int i = 0; i < count; ++i) {
        const Sheet &from = source.sheets[first + i];
        const int sheet = at + i;
        target.modifySheet(sheet, [&](Sheet &s) {
            const QString inserted = s.label;
            // The whole sheet is copied except its cells. The cells are written later through
            // modifyCell, so they are recorded in the step and checked against limits.
            s = from;
            s.cells = CellStore();
            s.label = inserted;   // renamed below, so that the workbook's formulas see the change
            s.backImage = remap.image(from.backImage);
            s.floatImages.clear();
            // A floating picture whose image cannot be mapped into the target gets a negative
            // index and is dropped.
            for (FloatImage p : from.floatImages) {
                p.image = remap.image(p.image);
                if (p.image >= 0)
                    s.floatImages.append(p);
            }
        }, Damage::Structure | Damage::Pictures);
        target.setSheetLabel(sheet, labels[i]);
    }
    // The cells come once every new sheet has its label: their formulas may name one another.
    for (int i = 0; i < count; ++i) {
        const Sheet &from = source.sheets[first + i];
        const int sheet = at + i;
        for (const CellStore::Row row : from.cells.rows()) {
            for (const CellSlot &slot : row.cells) {
                Cell c = cellFromSlot(from.cells, slot, source.styles);
                remap.apply(c);
                // Every rename is applied to each formula, so a reference to a copied sheet
                // follows that sheet's new label.
                for (const auto &[old, now] : std::as_const(renamed)) {
                    if (!c.formula.isEmpty())
                        c.formula = formula::adjustForSheetRename(c.formula, old, now);
                }
                target.modifyCell(slot.col, row.row, sheet, [&](Cell &x) { x = c; });
            }
        }
    }
    for (const DefinedName &n : source.names) {
        // Only names on the copied sheets are brought over, and only when the target has no name
        // with the same key. Each name's sheet index moves from its source position to its target
        // position.
        if (n.sheet >= first && n.sheet < first + count && target.findName(n.name) < 0)
            target.defineName(n.name, at + n.sheet - first, n.range);
    }
    target.endBulk();
    return count;
}

WorkbookData sheetAsWorkbook(const WorkbookData &data, int sheet)
{
    WorkbookData out = data;
    // An out-of-range sheet returns the whole data unchanged.
    if (sheet < 0 || sheet >= data.sheets.size())
        return out;
    out.sheets = {data.sheets[sheet]};
    out.names.clear();
    // Names on the kept sheet are pointed at sheet 0; all other names are dropped.
    for (DefinedName n : data.names) {
        if (n.sheet == sheet) {
            n.sheet = 0;
            out.names.append(n);
        }
    }
    return out;
}

} // namespace cellctrl
