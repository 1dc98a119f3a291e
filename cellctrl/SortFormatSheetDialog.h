#pragma once
// "格式页排序": the user puts the sheets of the workbook in a new order by moving them up and
// down; confirming writes the order as one undo step.
#include "SheetPlan.h"

#include <QDialog>

class QListWidget;
class TCell;

namespace cellctrl {

class SortFormatSheetDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SortFormatSheetDialog(TCell *cell);
    // Writes the order; the sheet shown before stays shown. False when the order is unchanged
    // or the workbook refused it.
    bool apply();

    QListWidget *list = nullptr;      // the plan's labels, in the planned order
    SheetPlan plan;
    // Moves the selected sheet by delta places, or to the first / last place.
    void moveSelected(int delta);
    void moveSelectedTo(int to);

private:
    TCell *cell_;
    void showPlan(int select);
};

} // namespace cellctrl
