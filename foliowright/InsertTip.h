#pragma once
// "注释": the text of a cell's comment; the caller fills Memo1 and reads it on OK.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TInsertTipFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TInsertTipFrm(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
