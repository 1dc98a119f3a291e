#pragma once
// "简单区域汇总": count, sum, average, largest and smallest of the selected numbers, and, when
// asked, a Sum formula of the block written into a cell.
#include "RangeData.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class TCell;

namespace cellctrl {

class RangeEasySumDialog : public QDialog
{
    Q_OBJECT
public:
    RangeEasySumDialog(TCell *cell, const CellRange &range);
    bool apply();

    RangeStats stats;
    QLabel *summary = nullptr;
    QCheckBox *writeSum = nullptr;
    QLineEdit *target = nullptr;

private:
    TCell *cell_;
    CellRange range_;
};

} // namespace cellctrl
