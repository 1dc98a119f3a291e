#pragma once
// The designer's about box "关于表单设计器".
#include <QDialog>

class QLabel;
class QPushButton;

class TAbout2Frm : public QDialog
{
    Q_OBJECT
public:
    explicit TAbout2Frm(QWidget *parent = nullptr);

    QList<QLabel *> Lines;      // the four lines of text, top to bottom
    QPushButton *btnOK = nullptr;
};
