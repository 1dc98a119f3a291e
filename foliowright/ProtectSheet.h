#pragma once
// "表页保护": protects the current sheet, with an optional password given twice.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TCellDesignerFrm;

class TProtectSheetfrm : public QDialog
{
    Q_OBJECT
public:
    explicit TProtectSheetfrm(TCellDesignerFrm *designer);
    void Confirm();

    QLineEdit *MaskEdit1 = nullptr;     // 密码
    QLineEdit *MaskEdit2 = nullptr;     // 重复密码
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TCellDesignerFrm *m_designer;
};
