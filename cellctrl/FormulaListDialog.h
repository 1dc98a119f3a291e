#pragma once
// "公式列表": every formula of the workbook with its value; choosing one moves to its cell.
#include <QDialog>

class QTableWidget;
class TCell;

namespace cellctrl {

class FormulaListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FormulaListDialog(TCell *cell);
    // Moves to the cell of the chosen row; false when none is chosen.
    bool apply();

    QTableWidget *table = nullptr;

private:
    TCell *cell_;
};

} // namespace cellctrl
