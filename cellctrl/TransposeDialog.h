#pragma once
// "数据转置": the selected block turned over (rows become columns) to a cell the user names.
#include "Workbook.h"

#include <QDialog>

class QLineEdit;
class TCell;

namespace cellctrl {

class TransposeDialog : public QDialog
{
    Q_OBJECT
public:
    TransposeDialog(TCell *cell, const CellRange &range);
    bool apply();

    QLineEdit *target = nullptr;      // the top-left cell of the result ("B2")

private:
    TCell *cell_;
    CellRange range_;
};

} // namespace cellctrl
