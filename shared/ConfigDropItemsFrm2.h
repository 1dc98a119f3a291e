#pragma once
// The drop-down items dialog "下拉框属性": the items of a drop-down variable, one per line, and
// whether the cell also accepts typed text.
#include <QDialog>

class QCheckBox;
class QPlainTextEdit;

class TConfigDropItemsFrm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TConfigDropItemsFrm2(QWidget *parent = nullptr);

    QPlainTextEdit *mmoItems = nullptr;
    QCheckBox *chkAllowNew = nullptr;
};

// Shows the dialog on `items` (CR LF separated) and `allowNew` (a Boolean text, read leniently:
// an empty or unreadable one counts as True). OK: items := the memo's lines joined by CR LF,
// allowNew := "True" or "False", result true. Cancel: false, nothing changed.
bool EditDropItems(QString &items, QString &allowNew, QWidget *parent = nullptr);
