#pragma once
// "页间区域汇总": the selected block of the chosen sheets added up, cell by cell, into the same
// block of a target sheet, as formulas that follow later changes.
#include "Workbook.h"

#include <QDialog>

class QComboBox;
class QListWidget;
class TCell;

namespace cellctrl {

class Range3DSumDialog : public QDialog
{
    Q_OBJECT
public:
    Range3DSumDialog(TCell *cell, const CellRange &range);
    bool apply();

    QListWidget *sheets = nullptr;    // checkable, one per sheet
    QComboBox *target = nullptr;

private:
    TCell *cell_;
    CellRange range_;
};

} // namespace cellctrl
