#pragma once
// "插入表页": sheets before the current one.
#include "SheetPagesFrm.h"

class TSheetInsertfrm : public TSheetPagesFrm
{
    Q_OBJECT
public:
    explicit TSheetInsertfrm(TCell *cell, QWidget *parent = nullptr);
};
