/*
 * The shared size form, set to rows and titled 行高.
 */
#include "RowHeight.h"

TRowHeightfrm::TRowHeightfrm(TCell *cell, QWidget *parent) : TLineSizeFrm(Lines::Rows, cell, parent)
{
    setObjectName(QStringLiteral("RowHeightfrm"));
    setWindowTitle(QStringLiteral("行高"));
}
