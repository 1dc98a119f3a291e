#pragma once
// "舍位平衡": the selected numbers divided by a unit and rounded, each row (or column) still
// adding up to its rounded total.
#include "Workbook.h"

#include <QDialog>

class QComboBox;
class QSpinBox;
class TCell;

namespace cellctrl {

class RoundBalanceDialog : public QDialog
{
    Q_OBJECT
public:
    RoundBalanceDialog(TCell *cell, const CellRange &range);
    bool apply();

    QComboBox *unit = nullptr;        // editable: the divisor
    QSpinBox *decimals = nullptr;
    QComboBox *direction = nullptr;   // 0 balance rows, 1 balance columns

private:
    TCell *cell_;
    CellRange range_;
};

} // namespace cellctrl
