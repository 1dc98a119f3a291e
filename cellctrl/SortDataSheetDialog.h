#pragma once
// "表页排序": puts the sheets of the workbook in a new order.
#include <QDialog>

class QListWidget;
class TCell;

namespace cellctrl {

class Workbook;

// Reorders the sheets so that new position i holds the sheet that was at order[i]; defined
// names follow their sheets. One undo step. False when `order` is not a permutation.
bool reorderSheets(Workbook *book, const QList<int> &order);

class SortDataSheetDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SortDataSheetDialog(TCell *cell);
    bool apply();

    QListWidget *list = nullptr;     // each item's data is the sheet's index before sorting
    void moveCurrent(int delta);
    void sortByName();

private:
    TCell *cell_;
};

} // namespace cellctrl
