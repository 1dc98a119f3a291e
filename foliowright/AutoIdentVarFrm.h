#pragma once
// The review of automatic identification ("自动标记变量"): one row per proposal with its sheet,
// place, label and value; the user ticks the proposals to take and may change their variable
// names. 确定 turns the ticked proposals into variable cells.
#include "AutoIdentUnit.h"

#include <QDialog>

class QPushButton;
class TCell;
class TLxGrid;

class TfrmAutoIdentVar : public QDialog
{
    Q_OBJECT
public:
    // Grid columns.
    enum Column { colNo, colSheet, colAddress, colLabel, colValue, colAccepted, colVarName, colIndex };

    TfrmAutoIdentVar(const TAutoIdentManage &manager, QWidget *parent = nullptr);

    void AttachCell(TCell *cell) { m_cell = cell; }
    TAIdentList &Idents() { return m_idents; }
    // Scans the attached workbook and fills the grid.
    void Identify();
    // 确定: ends a pending edit, applies the accepted proposals, closes with OK.
    void Confirm();

    TLxGrid *grdData = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void FillGrid();
    TAIdent *IdentOfRow(int row);

    const TAutoIdentManage &m_manager;
    TCell *m_cell = nullptr;
    TAIdentList m_idents;
};

// The command 自动标记变量: scan, review, apply. True when the review ended with 确定.
bool RunAutoIdentVar(TCell *cell, QWidget *parent);
