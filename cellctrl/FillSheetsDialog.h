#pragma once
// "垂直填充": the selected block (values and formats) carried into the same cells of the
// sheets ticked here. 确定 refuses, with the dialog left open, when no sheet is ticked, when a
// ticked sheet is smaller than the block or has locked cells there while protected.
#include "Workbook.h"

#include <QDialog>

class QListWidget;
class TCell;

namespace cellctrl {

class FillSheetsDialog : public QDialog
{
    Q_OBJECT
public:
    FillSheetsDialog(TCell *cell, const CellRange &block);

    QVector<int> chosenSheets() const;
    void choose(const QVector<int> &sheets);
    bool apply();
    int filled() const { return filled_; }

    QListWidget *sheets = nullptr;   // every sheet but the current one; item data: the sheet index

private:
    TCell *cell_;
    CellRange block_;
    int filled_ = 0;
};

} // namespace cellctrl
