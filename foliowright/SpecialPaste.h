#pragma once
// "选择性粘贴": what of the copied cells to paste at the current cell.
#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;
class TCell;

class TSpecialPasteFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TSpecialPasteFrm(TCell *cell, QWidget *parent = nullptr);

    // 确定: Paste with the chosen mode at the current cell; "请选择要粘贴的方式！" without one.
    void Confirm();

    QListWidget *lstbxType = nullptr;    // 全部, 单元公式, 文本和数值, 单元格式: Paste modes 0..3
    QCheckBox *cbxSkipBlank = nullptr;
    QCheckBox *cbxSameSize = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TCell *m_cell;
};
