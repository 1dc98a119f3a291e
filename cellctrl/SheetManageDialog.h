#pragma once
// "表页管理": the workbook's sheets in a list, where the user renames, inserts, appends, deletes
// and moves them. Nothing is written until the dialog is confirmed; then every change at once,
// as one undo step.
#include "SheetPlan.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class TCell;

namespace cellctrl {

class SheetManageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SheetManageDialog(TCell *cell);
    // Writes the plan; the sheet shown before stays shown when it is kept, else the one now at
    // its place. False when nothing changed or the workbook refused it.
    bool apply();

    QListWidget *list = nullptr;       // the plan's labels; a new sheet is marked "（新）"
    QLineEdit *labelEdit = nullptr;    // the selected sheet's label, set by 重命名
    SheetPlan plan;

    // The buttons' commands on the selected sheet; a refusal is told with a message.
    void renameSelected();
    void insertBeforeSelected();
    void append();
    void deleteSelected();
    void moveSelected(int delta);
    // A label typed but not yet taken with 重命名 is taken now; a refused one keeps the dialog
    // open, so what the user typed is never dropped unseen.
    void accept() override;

private:
    TCell *cell_;
    void showPlan(int select);
    bool told(const QString &problem);
};

} // namespace cellctrl
