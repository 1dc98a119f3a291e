#pragma once
// "页间区域透视": the selected block's values on every sheet side by side, one row per sheet.
#include "Workbook.h"

#include <QDialog>

class QTableWidget;
class TCell;

namespace cellctrl {

class Range3DViewDialog : public QDialog
{
    Q_OBJECT
public:
    Range3DViewDialog(TCell *cell, const CellRange &range);

    QTableWidget *table = nullptr;
};

} // namespace cellctrl
