/*
 * Puts a seal on the sheet in two steps: the seal's bytes are first added to the control's images,
 * then placed as the named floating picture at the current cell. The position is checked before
 * any picture of that name is deleted.
 */
#include "SealPicture.h"

#include "MessageService.h"
#include "TCell.h"

bool InsertSealPicture(TCell *cell, const SealRecord &seal, const QString &pictureName, QWidget *messageParent)
{
    if (!cell)
        return false;
    const int sheet = cell->GetCurSheet();
    const int col = cell->GetCurCol();
    const int row = cell->GetCurRow();
    const int image = cell->AddImageFromBuffer(seal.picture);
    // Checked before the old picture goes, so that a failure changes nothing on the sheet.
    if (image < 0 || col < 1 || row < 1 || col >= cell->GetCols(sheet) || row >= cell->GetRows(sheet)) {
        Messages::error(messageParent, image < 0 ? QStringLiteral("无法读取签章“%1”的图片。").arg(seal.name)
                                                 : QStringLiteral("签章无法放到当前单元格。"));
        return false;
    }
    cell->DeleteFloatImage(sheet, pictureName);
    if (!cell->AddFloatImage(col, row, sheet, pictureName, image)) {
        Messages::error(messageParent, QStringLiteral("签章无法放到当前单元格。"));
        return false;
    }
    return true;
}
