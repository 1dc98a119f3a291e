#pragma once
// "列宽": the width of every column of the selection.
#include "LineSizeFrm.h"

class TColWidthfrm : public TLineSizeFrm
{
    Q_OBJECT
public:
    explicit TColWidthfrm(TCell *cell, QWidget *parent = nullptr);
};
