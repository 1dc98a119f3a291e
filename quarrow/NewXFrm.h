#pragma once
// "新建表格": the name of a new table in the template view, its source (the template's workbook,
// its example or a blank table) and whether its variable cells are filled.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TfrmNewX : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewX(QWidget *parent = nullptr);

    // 1 template, 2 example, 3 blank table.
    int Option() const;
    void SetOption(int option);
    void done(int result) override;

    QLineEdit *edtName = nullptr;
    QRadioButton *rbTemplate = nullptr, *rbExample = nullptr, *rbBlank = nullptr;
    QCheckBox *chkAutoFill = nullptr;
    QPushButton *btnOK = nullptr;
};

// In: the proposed name and the preselected option (1, 2 or 3; anything else keeps option 1).
// OK: name := trimmed name, option and autoFill set, true. Cancel: false, nothing changed.
bool AskNewTable(QString &name, int &option, bool &autoFill, QWidget *parent = nullptr);
