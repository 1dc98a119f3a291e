#pragma once
// The insert-sheets and append-sheets dialogs share their form: a count and where the new
// sheets' content comes from (blank, a copy of the current sheet, or a workbook file).
#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class TCell;
class TNumberEdit;

class TSheetPagesFrm : public QDialog
{
    Q_OBJECT
public:
    enum class Place { Insert, Append };
    TSheetPagesFrm(Place place, TCell *cell, QWidget *parent);

    void Confirm();
    // "...": an open dialog for the file box.
    void Browse();

    TNumberEdit *Edit1 = nullptr;       // 插入页数 / 追加页数
    QRadioButton *rbBlank = nullptr;    // 空页
    QRadioButton *rbTemplate = nullptr; // 以当前页为模板
    QRadioButton *rbFile = nullptr;     // 来自文件
    QLineEdit *Edit2 = nullptr;         // the file
    QPushButton *btnBrowse = nullptr;   // "..."
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void UpdateFileBox();

    Place m_place;
    TCell *m_cell;
};
