/*
 * Column-width dialog: the shared line-size form, set to columns and titled 列宽.
 */
#include "ColWidth.h"

TColWidthfrm::TColWidthfrm(TCell *cell, QWidget *parent) : TLineSizeFrm(Lines::Cols, cell, parent)
{
    setObjectName(QStringLiteral("ColWidthfrm"));
    setWindowTitle(QStringLiteral("列宽"));
}
