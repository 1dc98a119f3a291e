#include "SheetApp.h"

// The shared sheet form in append mode, titled 追加表页.
TSheetAppfrm::TSheetAppfrm(TCell *cell, QWidget *parent) : TSheetPagesFrm(Place::Append, cell, parent)
{
    setObjectName(QStringLiteral("SheetAppfrm"));
    setWindowTitle(QStringLiteral("追加表页"));
}
