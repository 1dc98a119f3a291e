#pragma once
// "删除行": deletes the rows 从 .. 到 of the current sheet.
#include <QDialog>

class QPushButton;
class TCell;
class TNumberEdit;

class TDelRowFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TDelRowFrm(TCell *cell, QWidget *parent = nullptr);
    void Confirm();

    TNumberEdit *edtFrom = nullptr;
    TNumberEdit *edtTo = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TCell *m_cell;
};
