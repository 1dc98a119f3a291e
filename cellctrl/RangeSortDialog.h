#pragma once
// "区域排序": sorts the selected block by up to three keys, its rows by columns or its columns
// by rows.
#include "Workbook.h"

#include <QDialog>

class QComboBox;
class TCell;

namespace cellctrl {

class RangeSortDialog : public QDialog
{
    Q_OBJECT
public:
    RangeSortDialog(TCell *cell, const CellRange &range);
    // Sorts; false when the block cannot be sorted (the user has been told why).
    bool apply();
    // The key lists offer the block's columns (rows sorted) or its rows (columns sorted).
    void fillKeys();

    QComboBox *direction = nullptr;      // 0 sort the rows, 1 sort the columns
    QComboBox *keys[3] = {};
    QComboBox *orders[3] = {};           // 0 ascending, 1 descending

private:
    TCell *cell_;
    CellRange range_;
};

} // namespace cellctrl
