#pragma once
// "插入表行": how many rows the insert command inserts.
#include <QDialog>

#include <optional>

class QPushButton;
class TNumberEdit;

class TInsertColRowfrm : public QDialog
{
    Q_OBJECT
public:
    explicit TInsertColRowfrm(QWidget *parent = nullptr);
    // 确定: closes with OK when 行数 is a whole number of at least 1.
    void Confirm();
    // The count read on OK.
    int Count() const { return m_count; }

    TNumberEdit *Edit1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    int m_count = 0;
};

// The dialog as the command runs it: the count, or nothing when cancelled.
std::optional<int> AskInsertRowCount(QWidget *parent);
