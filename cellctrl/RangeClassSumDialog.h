#pragma once
// "区域分类汇总": the selected rows grouped by one column, the chosen columns summed per group,
// written as a small table at a cell the user names.
#include "RangeData.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class TCell;

namespace cellctrl {

class RangeClassSumDialog : public QDialog
{
    Q_OBJECT
public:
    RangeClassSumDialog(TCell *cell, const CellRange &range);
    bool apply();

    QComboBox *keyColumn = nullptr;
    QListWidget *sumColumns = nullptr;    // checkable, one per column of the block
    QCheckBox *headingRow = nullptr;      // the block's first row holds headings
    QLineEdit *target = nullptr;

private:
    TCell *cell_;
    CellRange range_;
};

} // namespace cellctrl
