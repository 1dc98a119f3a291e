#pragma once
// "定位": goes to a cell given by its place ("C3") and, when there are several, its sheet
// (counted from 1).
#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;
class TCell;

// "C3" -> (3, 3); letters in either case, then a row number. Nothing for anything else.
std::optional<QPoint> ParseCellPlace(const QString &text);

class TLocatefrm : public QDialog
{
    Q_OBJECT
public:
    explicit TLocatefrm(TCell *cell, QWidget *parent = nullptr);
    void Confirm();

    QLineEdit *edtCell = nullptr;
    QLineEdit *edtSheet = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TCell *m_cell;
};
