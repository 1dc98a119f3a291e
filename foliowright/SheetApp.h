#pragma once
// "追加表页": sheets after the last one.
#include "SheetPagesFrm.h"

class TSheetAppfrm : public TSheetPagesFrm
{
    Q_OBJECT
public:
    explicit TSheetAppfrm(TCell *cell, QWidget *parent = nullptr);
};
