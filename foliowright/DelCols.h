#pragma once
// "删除列": deletes the columns 从 .. 到 of the current sheet.
#include <QDialog>

class QPushButton;
class TCell;
class TNumberEdit;

class TDelColsFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TDelColsFrm(TCell *cell, QWidget *parent = nullptr);
    void Confirm();

    TNumberEdit *Edit1 = nullptr;   // 从
    TNumberEdit *Edit2 = nullptr;   // 到
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TCell *m_cell;
};
