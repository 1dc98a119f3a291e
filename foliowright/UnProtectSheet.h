#pragma once
// "口令": unprotects the current sheet with its password; or asks for the password of a
// protection that an undo or redo would lift.
#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class TCellDesignerFrm;

class TUnProtectSheetFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TUnProtectSheetFrm(TCellDesignerFrm *designer);
    // Asks only: 确定 closes when `matches` takes the entry; the caller lifts the protection.
    TUnProtectSheetFrm(TCellDesignerFrm *designer, const QString &sheetLabel, std::function<bool(const QString &)> matches);
    void Confirm();

    QLineEdit *MaskEdit1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TCellDesignerFrm *m_designer;
    std::function<bool(const QString &)> m_matches;
};
