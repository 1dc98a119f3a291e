/*
 * Builds each fixture in a throwaway TCell and hands it back as sheet text through GetSheetText on
 * sheet 0; loadInto goes the other way through LoadSheetText.
 */
#include "SheetFixtures.h"

#include "CellUtils.h"
#include "TCell.h"

QByteArray varCellSheet(bool markAndTip)
{
    TCell cell;
    // Inserting at the current sheet count appends one sheet after the existing one.
    cell.InsertSheet(cell.GetSheetCount(), 1);
    cell.SetCellText(1, 1, 0, QStringLiteral("工程名称"));
    cell.SetCellNote(2, 1, 0, QStringLiteral("变量格"));
    cell.DefineName(QStringLiteral("工程名称"), 2, 1, 0);
    if (markAndTip) {
        cell.SetCellTip(2, 1, 0, QStringLiteral("定义变量：工程名称"));
        cell.MarkCell(2, 1, 0, QStringLiteral("ab"), 0, QString(), 3);
    }
    cell.SetCellTip(3, 1, 0, QStringLiteral("自己的注释"));
    // C1's own comment stays in both variants.
    return GetSheetText(&cell, 0);
}

QByteArray plainSheet(bool locked)
{
    TCell cell;
    cell.SetCellText(1, 1, 0, QStringLiteral("甲"));
    if (locked)
        cell.LockSheet(0, QString());
    return GetSheetText(&cell, 0);
}

bool loadInto(TCell &cell, const QByteArray &text)
{
    return LoadSheetText(&cell, text, 0);
}
