#pragma once
// "添加变量": the selected cells become a variable cell: a defined name on them and the note
// "变量格" the editor's variable filling looks for.
#include "Workbook.h"

#include <QDialog>

class QLineEdit;
class TCell;

namespace cellctrl {

class AddVarDialog : public QDialog
{
    Q_OBJECT
public:
    AddVarDialog(TCell *cell, const CellRange &range);
    bool apply();

    QLineEdit *name = nullptr;

private:
    TCell *cell_;
    CellRange range_;
};

} // namespace cellctrl
