// The designer's variable-cell commands (数据 menu and the toolbar tlbVarCell), the cell-button
// click (variable picker and choice lists) and the seal command. The rules are in VarCells.
#include "CellDesigner.h"

#include "AutoIdentVarFrm.h"
#include "ChoiceCell.h"
#include "Global.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "RGBColorAnalyze.h"
#include "SealPicture.h"
#include "StamperyManager.h"
#include "TCell.h"
#include "VarCells.h"
#include "VarPick.h"

#include <QApplication>
#include <QCheckBox>

void TCellDesignerFrm::ConnectVarCellCommands()
{
    // Each change is one undo step with one repaint.
    auto bulk = [this](std::function<void(TCell *)> change) {
        // The guard lives until change returns, so everything one command does to the cells falls
        // inside the same grouping.
        return [this, change = std::move(change)] {
            const CellBulkUpdate guard(m_cell);
            change(m_cell);
        };
    };
    wire("actDataExistingVarHint", [this] {
        // SelectNamedCells reports how many named cells it found; the repaint below runs in both
        // cases so the selection it left is shown.
        if (VarCells::SelectNamedCells(m_cell) == 0)
            Messages::information(this, QStringLiteral("表格内未设置任何变量。"));
        m_cell->Invalidate();
    });
    wire("actSelectedRangeChangeToVarCell", bulk(&VarCells::MarkSelection));
    // The colour is read at each click, so a scheme edited through actVarCellColorScheme applies
    // on the next run.
    wire("actAutoChangeToVarCell", bulk([](TCell *cell) { VarCells::MarkSheetByColor(cell, Global::ReadVarCellColor()); }));
    wire("actCellSetVar", [this] { CellSetVar(m_cell->GetCurCol(), m_cell->GetCurRow(), m_cell->GetCurSheet()); });
    wire("actVarCellColorScheme", [this] { Global::EditVarCellColorScheme(this); });
    wire("actCancelAllVarCells", bulk(&VarCells::CancelAllVarCells));
    wire("ToolButton11Click", [this] {
        if (!Messages::confirm(this, QStringLiteral("确定把所有的表格中的变量都清除掉吗？")))
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        {
            const CellBulkUpdate guard(m_cell);
            VarCells::ClearAllNames(m_cell);
        }
        QApplication::restoreOverrideCursor();
        Messages::information(this, QStringLiteral("清除完毕。"));
    });
    wire("actAutoIdentVar", [this] { RunAutoIdentVar(m_cell, this); });
    wire("actClearSpace", bulk([](TCell *cell) { VarCells::StripSelection(cell); }));
    wire("ToolButton28Click", [this] {
        bool complete = true;
        {
            const CellBulkUpdate guard(m_cell);
            complete = VarCells::SetDateVars(m_cell);
        }
        // False means the numbered date names 1 to MaxNumberedName are all in use, so some
        // selected cells were left without a date variable.
        if (!complete)
            Messages::warning(this, QStringLiteral("日期变量的名称“[DATE][1]”至“[DATE][%1]”已经全部使用，不能再设置日期型。")
                                        .arg(VarCells::MaxNumberedName));
    });
    wire("ToolButton30Click", bulk(&VarCells::CancelDateVars));
    wire("N26Click", bulk(&VarCells::SetAutoId));
    wire("N28Click", bulk(&VarCells::CancelAutoId));
    wire("actRGBColorAnalyze", [this] { RunRGBColorAnalyze(m_cell, this); });
    wire("actStamperyManager", [this] { StamperyManagerExecute(); });
}

void TCellDesignerFrm::CellSetVar(int col, int row, int sheet)
{
    // The old name is read first so the picker starts on it and SetCellVariable knows which name
    // to replace.
    const QString oldName = m_cell->GetCellName(col, row, sheet);
    TVarPickFrm picker(this);
    picker.AttachCell(m_cell);
    picker.LoadVariables(ProgramPaths::programPath(QStringLiteral("系统数据\\工程信息.xml")));
    picker.SetVarName(oldName);
    // Cancelling returns before the guard is made, so no change or undo step is recorded.
    if (Messages::execDialog(&picker) != QDialog::Accepted)
        return;
    const CellBulkUpdate guard(m_cell);
    VarCells::SetCellVariable(m_cell, col, row, sheet, oldName, picker.VarName());
    // The cell is one of the designer's variable cells now, so the conversions on return take
    // its comment away with its other marks.
    if (m_varCellMode)
        VarCells::MakeVarCell(m_cell, col, row, sheet);
}

void TCellDesignerFrm::Cell1ButtonCellClicked(int col, int row, int sheet)
{
    if (VarCells::IsVarCell(m_cell, col, row, sheet))
        CellSetVar(col, row, sheet);
    // The choice-list handler runs for every clicked button cell, including one just handled by
    // the variable picker.
    RunChoiceCell(m_cell, col, row, sheet, this);
    // Either handler may have changed the cells, so the undo and redo state is refreshed after
    // both.
    UpdateUndoRedoState();
}

void TCellDesignerFrm::StamperyManagerExecute()
{
    TfrmStamperyManager picker(this);
    if (m_fixedSeal)
        picker.CheckBox1->setVisible(true);
    if (Messages::execDialog(&picker) != QDialog::Accepted)
        return;
    const SealRecord seal = picker.ChosenSeal();
    QString name = seal.name;
    // The checkbox only counts in fixed-seal mode, where it was made visible; otherwise the seal's
    // own name is used.
    if (m_fixedSeal && picker.CheckBox1->isChecked()) {
        name = VarCells::MakeSealObjectName(m_cell, seal.name);
        // An empty name means every numbered object name for this seal is taken, so nothing is
        // inserted.
        if (name.isEmpty()) {
            Messages::warning(this, QStringLiteral("本表页固定印章“%1”的名称已经用完（%2 个），不能再插入。")
                                        .arg(seal.name)
                                        .arg(VarCells::MaxNumberedName));
            return;
        }
    }
    InsertSealPicture(m_cell, seal, name, this);
}
