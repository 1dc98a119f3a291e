#pragma once
// "口令": unprotects the current sheet with its password.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TCellDesignerFrm;

class TUnProtectSheetFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TUnProtectSheetFrm(TCellDesignerFrm *designer);
    void Confirm();

    QLineEdit *MaskEdit1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TCellDesignerFrm *m_designer;
};
