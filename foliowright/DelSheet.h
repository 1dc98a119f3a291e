#pragma once
// "删除表页": deletes the sheets 从 .. 到 (counted from 1).
#include <QDialog>

class QPushButton;
class TCell;
class TNumberEdit;

class TDelSheetfrm : public QDialog
{
    Q_OBJECT
public:
    explicit TDelSheetfrm(TCell *cell, QWidget *parent = nullptr);
    void Confirm();

    TNumberEdit *Edit1 = nullptr;   // 从
    TNumberEdit *Edit2 = nullptr;   // 到
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TCell *m_cell;
};
