// The designer's 公式(&M) and 数据(&D) commands and the toolbar buttons that compute: the sum
// buttons, the sort buttons and the buttons that make cells equal to the same cell of the
// previous or next sheet. The menu commands open the Cell control's dialogs.
#include "CellDesigner.h"

#include "MessageService.h"
#include "TCell.h"
#include "VarCells.h"
#include "WorkbookFormulas.h"

#include <QAction>

namespace {

const QString kNoBlock = QStringLiteral("请选择一个矩形区域！");

// Every command of the two menus and of the computing buttons, with what it runs.
struct FormulaCommand {
    const char *name;
    void (*run)(TCellDesignerFrm *frm);
};

const FormulaCommand kCommands[] = {
    {"FormulaInput", [](TCellDesignerFrm *f) { f->FormulaInput(); }},
    {"FormulaBatchInput", [](TCellDesignerFrm *f) { f->Cell1()->BatchFormulaDialog(); }},
    {"FormulaFillSerial", [](TCellDesignerFrm *f) { f->Cell1()->FillFormulaSeries(); }},
    {"FormulaShow", [](TCellDesignerFrm *f) { f->Cell1()->ShowFormulaDialog(); }},
    {"FormulaColor", [](TCellDesignerFrm *f) { f->Cell1()->ColorFormulaDialog(); }},
    {"FormulaList", [](TCellDesignerFrm *f) { f->Cell1()->FormulaListDialog(); }},
    {"FormulaAuditing", [](TCellDesignerFrm *f) { f->FormulaAuditing(); }},
    {"FormulaCalculateAll", [](TCellDesignerFrm *f) { f->FormulaCalculateAll(); }},
    {"DataRotate", [](TCellDesignerFrm *f) { f->Cell1()->TransposeDialog(); }},
    {"DataBlance", [](TCellDesignerFrm *f) { f->Cell1()->RoundBalanceDialog(); }},
    {"DataRangeSort", [](TCellDesignerFrm *f) { f->Cell1()->RangeSortDialog(); }},
    {"DataRangeQuery", [](TCellDesignerFrm *f) { f->Cell1()->RangeQueryDialog(); }},
    {"DataRange3DEasySum", [](TCellDesignerFrm *f) { f->Cell1()->RangeEasySumDialog(); }},
    {"DataRangeClassSum", [](TCellDesignerFrm *f) { f->Cell1()->RangeClassSumDialog(); }},
    {"DataRange3DSum", [](TCellDesignerFrm *f) { f->Cell1()->Range3DSumDialog(); }},
    {"DataRange3DView", [](TCellDesignerFrm *f) { f->Cell1()->Range3DViewDialog(); }},
    {"DataRange3DQuery", [](TCellDesignerFrm *f) { f->Cell1()->Range3DQueryDialog(); }},
    {"DataSheet3DQuery", [](TCellDesignerFrm *f) { f->Cell1()->Sheet3DQueryDialog(); }},
    {"DataWzdChart", [](TCellDesignerFrm *f) { f->Cell1()->ChartGuide(); }},
    {"N35Click", [](TCellDesignerFrm *f) { f->N35Click(); }},
    {"DataSumRow", [](TCellDesignerFrm *f) { f->DataSumRow(); }},
    {"DataSumCol", [](TCellDesignerFrm *f) { f->DataSumCol(); }},
    {"DataSumDouble", [](TCellDesignerFrm *f) { f->DataSumDouble(); }},
    {"BarAsc", [](TCellDesignerFrm *f) { f->BarAsc(); }},
    {"BarDesc", [](TCellDesignerFrm *f) { f->BarDesc(); }},
    {"ToolButton59Click", [](TCellDesignerFrm *f) { f->ToolButton59Click(); }},
    {"ToolButton60Click", [](TCellDesignerFrm *f) { f->ToolButton60Click(); }},
};

// "Sum(" + reference of a + ":" + reference of b + ")"
QString sumFormula(TCell *cell, int colA, int rowA, int colB, int rowB)
{
    return QStringLiteral("Sum(") + cell->GetCellAddress(colA, rowA) + u':' + cell->GetCellAddress(colB, rowB)
        + u')';
}

// The block's sums: each row's into its last column (`rows`), each column's into its last row
// (`cols`); with both the corner, written last, totals the block. False, writing nothing, when
// the block has no room for them.
bool writeSums(TCell *cell, int col1, int row1, int col2, int row2, bool rows, bool cols)
{
    if ((rows && col1 == col2) || (cols && row1 == row2))
        return false;
    const int sheet = cell->GetCurSheet();
    if (rows)
        for (int r = row1; r <= row2; ++r)
            cell->SetFormula(col2, r, sheet, sumFormula(cell, col1, r, col2 - 1, r));
    if (cols)
        for (int c = col1; c <= col2; ++c)
            cell->SetFormula(c, row2, sheet, sumFormula(cell, c, row1, c, row2 - 1));
    if (rows && cols)
        cell->SetFormula(col2, row2, sheet, sumFormula(cell, col1, row1, col2 - 1, row2 - 1));
    cell->Invalidate();
    return true;
}

} // namespace

bool TCellDesignerFrm::IsFormulaCommand(const QString &name)
{
    for (const FormulaCommand &c : kCommands) {
        if (name == QLatin1String(c.name))
            return true;
    }
    return false;
}

void TCellDesignerFrm::ConnectFormulaCommands()
{
    for (const FormulaCommand &c : kCommands) {
        QAction *action = command(QLatin1String(c.name));
        if (!action)
            continue;
        wire(c.name, [this, run = c.run] { run(this); });
        // The action list's categories; the other commands are click handlers.
        const QString name = action->objectName();
        if (name.startsWith(QLatin1String("Formula")))
            action->setProperty("category", QStringLiteral("Formula"));
        else if (name.startsWith(QLatin1String("Data")))
            action->setProperty("category", QStringLiteral("Data"));
        else if (name == QLatin1String("BarAsc") || name == QLatin1String("BarDesc"))
            action->setProperty("category", QStringLiteral("Bar"));
    }
}

bool TCellDesignerFrm::SelectedBlock(int &col1, int &row1, int &col2, int &row2)
{
    m_cell->CommitCellEdit();
    return m_cell->GetSelectRange(col1, row1, col2, row2);
}

void TCellDesignerFrm::FormulaInput()
{
    m_cell->InputFormula(m_cell->GetCurCol(), m_cell->GetCurRow());
}

void TCellDesignerFrm::FormulaAuditing()
{
    m_cell->CalculateAll();
    // Only a workbook whose formulas all give a value is reported correct.
    const auto problems = m_cell->workbook()->formulas().engine().problems();
    if (problems.empty()) {
        Messages::information(this, QStringLiteral("审核全表正确！"));
        return;
    }
    QStringList lines;
    const int shown = std::min<int>(int(problems.size()), 20);
    for (int i = 0; i < shown; ++i) {
        const auto &p = problems[size_t(i)];
        QString line = m_cell->GetSheetLabel(p.sheet) + u'!' + m_cell->GetCellAddress(p.col, p.row) + QStringLiteral("：")
                       + p.value.display();
        if (!p.message.isEmpty())
            line += QStringLiteral("（%1）").arg(p.message);
        lines << line;
    }
    if (int(problems.size()) > shown)
        lines << QStringLiteral("……共%1个单元格。").arg(problems.size());
    Messages::warning(this, QStringLiteral("以下单元格的公式计算出错：\n") + lines.join(u'\n'));
}

void TCellDesignerFrm::FormulaCalculateAll()
{
    m_cell->CalculateAll();
    Messages::information(this, QStringLiteral("表格中的全部公式计算完毕。"));
}

void TCellDesignerFrm::DataSumRow()
{
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    SelectedBlock(col1, row1, col2, row2);
    if (!writeSums(m_cell, col1, row1, col2, row2, true, false))
        Messages::information(this, kNoBlock);
}

void TCellDesignerFrm::DataSumCol()
{
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    SelectedBlock(col1, row1, col2, row2);
    if (!writeSums(m_cell, col1, row1, col2, row2, false, true))
        Messages::information(this, kNoBlock);
}

void TCellDesignerFrm::DataSumDouble()
{
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    SelectedBlock(col1, row1, col2, row2);
    if (!writeSums(m_cell, col1, row1, col2, row2, true, true))
        Messages::information(this, kNoBlock);
}

void TCellDesignerFrm::SortSelection(int ascending)
{
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    SelectedBlock(col1, row1, col2, row2);
    if (row1 == row2 && col1 != col2)
        m_cell->SortRangeByRow(ascending, row1, col1, row1, col2, row2);
    else if (col1 == col2 && row1 != row2)
        m_cell->SortRangeByCol(ascending, col1, col1, row1, col2, row2);
    else if (row1 != row2 && col1 != col2)
        m_cell->RangeSortDialog();
    // a single cell: nothing to sort
}

void TCellDesignerFrm::BarAsc()
{
    SortSelection(1);
}

void TCellDesignerFrm::BarDesc()
{
    SortSelection(0);
}

void TCellDesignerFrm::SameCellOfSheet(int dsheet)
{
    int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    SelectedBlock(col1, row1, col2, row2);
    const QString f = QStringLiteral("OffsetCell(CurCell(), 0, 0, %1)").arg(dsheet);
    const int sheet = m_cell->GetCurSheet();
    // Columns outer, rows inner; merged ranges are not looked at.
    for (int c = col1; c <= col2; ++c) {
        for (int r = row1; r <= row2; ++r) {
            if (m_cell->SetFormula(c, r, sheet, f) == 1)
                m_cell->Invalidate();
        }
    }
}

void TCellDesignerFrm::ToolButton59Click()
{
    SameCellOfSheet(-1);
}

void TCellDesignerFrm::ToolButton60Click()
{
    SameCellOfSheet(1);
}

void TCellDesignerFrm::N35Click()
{
    int col = 0, row = 0, col2 = 0, row2 = 0;
    SelectedBlock(col, row, col2, row2);
    const int sheet = m_cell->GetCurSheet();
    // A name the dialog moves here from another cell leaves that cell as the other commands do.
    const QList<VarCells::NamePlace> before = VarCells::NamePlaces(m_cell);
    if (m_cell->AddVarDialog() != 1)
        return;
    VarCells::ReleaseMovedNames(m_cell, before, col, row, sheet);
    // Shown as the variable-cell mode shows every variable cell.
    VarCells::Mark(m_cell, col, row, sheet);
    ShowVarNames();
}
