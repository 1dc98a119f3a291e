#pragma once
// "设置表页尺寸": the number of rows and columns of the current sheet.
#include <QDialog>

class QPushButton;
class TCell;
class TNumberEdit;

// Whether cells at or beyond row `rows` / column `cols` (the header counted, as GetRows and
// GetCols count) hold anything a smaller sheet would lose: text, a number, a formula, a note,
// a comment, a picture; floating pictures anchored there count too. Formats alone do not.
bool SheetHasContentBeyond(const TCell *cell, int sheet, int cols, int rows);

class TSetSheetSizeFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TSetSheetSizeFrm(TCell *cell, QWidget *parent = nullptr);

    // 确定: both numbers checked; a size that cuts off content asks first.
    void Confirm();

    TNumberEdit *edtRows = nullptr;
    TNumberEdit *edtCols = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TCell *m_cell;
};
