#include "SheetInsert.h"

// The shared sheet form in insert mode, titled 插入表页, placing sheets before the current one.
TSheetInsertfrm::TSheetInsertfrm(TCell *cell, QWidget *parent) : TSheetPagesFrm(Place::Insert, cell, parent)
{
    setObjectName(QStringLiteral("SheetInsertfrm"));
    setWindowTitle(QStringLiteral("插入表页"));
}
