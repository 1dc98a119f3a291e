#pragma once
// The variable picker "选取变量": a variable name for the current cell, picked from the
// variables file (system variables and project variables on two pages) or typed by hand.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TCell;
class TLxGrid;

class TVarPickFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TVarPickFrm(QWidget *parent = nullptr);

    // The workbook whose names are looked at ("是否使用", the overwrite question).
    void AttachCell(TCell *cell) { m_cell = cell; }
    // Fills both grids from the variables file; a missing file leaves them empty, an unreadable
    // one too, after a message.
    void LoadVariables(const QString &fileName);
    // The name the cell has now (empty: none).
    void SetVarName(const QString &name);
    // After OK: the chosen name.
    QString VarName() const { return m_chosen; }

    // 确定 (also a double click on a data row).
    void Confirm();
    // "变量列表": the variables table on the file, which is rewritten on OK.
    void EditVariableList();
    // The grid of the page shown on 列表选取.
    TLxGrid *ShownGrid() const;

    QLineEdit *edtCurName = nullptr;
    QLabel *lblNoVar = nullptr;
    QTabWidget *pgc1 = nullptr;
    QTabWidget *pgc2 = nullptr;
    TLxGrid *LxGrid1 = nullptr;     // 系统变量
    TLxGrid *LxGrid2 = nullptr;     // 工程概况信息
    QLineEdit *edt1 = nullptr;
    QPushButton *btn1 = nullptr;
    QPushButton *btn5 = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TLxGrid *makeGrid(const char *name);
    void FillGrids(const QByteArray &xml);
    void UpdateOkState();

    TCell *m_cell = nullptr;
    QString m_fileName;
    QString m_oldName;
    QString m_chosen;
};
