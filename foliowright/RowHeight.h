#pragma once
// "行高": the height of every row of the selection.
#include "LineSizeFrm.h"

class TRowHeightfrm : public TLineSizeFrm
{
    Q_OBJECT
public:
    explicit TRowHeightfrm(TCell *cell, QWidget *parent = nullptr);
};
