#pragma once
// The row-height and column-width dialogs share their form: a size in the unit chosen
// ("毫米" unit 0, "象素" unit 1, shown at first), applied to every row or column of the
// selection rectangle.
#include <QDialog>

class QComboBox;
class QPushButton;
class TCell;
class TNumberEdit;

class TLineSizeFrm : public QDialog
{
    Q_OBJECT
public:
    enum class Lines { Rows, Cols };
    TLineSizeFrm(Lines lines, TCell *cell, QWidget *parent);

    // The unit code of the list: 0 毫米, 1 象素.
    int Unit() const;
    void Confirm();

    TNumberEdit *Edit1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    Lines m_lines;
    TCell *m_cell;
};
