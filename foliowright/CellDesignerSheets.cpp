// The designer's 表页(&S) commands: renaming, protecting, inserting, deleting, appending, sorting
// and managing the sheets of the workbook.
#include "CellDesigner.h"

#include "CellTypes.h"
#include "DelSheet.h"
#include "DelphiText.h"
#include "InputQuery.h"
#include "MessageService.h"
#include "ProtectSheet.h"
#include "SheetApp.h"
#include "SheetInsert.h"
#include "TCell.h"
#include "UnProtectSheet.h"

#include <QAction>

QString SheetLabelProblem(const TCell *cell, int sheet, const QString &label)
{
    if (label.isEmpty())
        return QStringLiteral("页签不可以为空，请输入。");
    if (label.size() > cellctrl::MaxLabelLength)
        return QStringLiteral("页签太长，最多%1个字符，请重新输入。").arg(cellctrl::MaxLabelLength);
    // Formulas name sheets by their labels: two sheets of one name could not be told apart.
    for (int other = 0; other < cell->GetSheetCount(); ++other) {
        if (other != sheet && Delphi::sameText(cell->GetSheetLabel(other), label))
            return QStringLiteral("已有名为“%1”的表页，请输入其他页签。").arg(label);
    }
    return QString();
}

void TCellDesignerFrm::ConnectSheetCommands()
{
    wire("mnuSheetRenameClickClick", [this] { RenameSheet(); });
    wire("C1Click", [this] { DeleteCurrentSheet(); });
    wire("mnuSheetDataSheetSortClickClick", [this] { m_cell->SortDataSheetDialog(); });
    // Moving, inserting or deleting sheets may put another sheet where the current one stood:
    // the protect item speaks of the sheet shown afterwards.
    wire("mnuSheetStyleSheetSortClick", [this] {
        m_cell->SortFormatSheetDialog();
        UpdateProtectMenu();
    });
    wire("M4Click", [this] {
        m_cell->SheetManageDialog();
        UpdateProtectMenu();
    });
    wire("D8Click", [this] { runSheetDialog<TDelSheetfrm>(); });
    wire("mnuSheetInsertClick", [this] { runSheetDialog<TSheetInsertfrm>(); });
    wire("mnuSheetAppendClick", [this] { runSheetDialog<TSheetAppfrm>(); });
    // Undoing a protection, or redoing an unprotection, asks for the password as 表页解锁 does.
    m_cell->SetSheetPasswordPrompt([this](int sheet, const std::function<bool(const QString &)> &matches) {
        TUnProtectSheetFrm dialog(this, m_cell->GetSheetLabel(sheet), matches);
        return runDialog(dialog);
    });
}

void TCellDesignerFrm::mnuSheetProtectClick()
{
    // The Tag is read from the sheet shown now, so a Tag left from another sheet can never
    // offer to unlock a sheet that is not locked, or the other way round.
    UpdateProtectMenu();
    if (SheetProtectTag() == 1) {
        TUnProtectSheetFrm dialog(this);
        runDialog(dialog);
    } else {
        TProtectSheetfrm dialog(this);
        runDialog(dialog);
    }
}

void TCellDesignerFrm::RenameSheet()
{
    // The box starts empty; the answer is taken as typed.
    QString label;
    if (!InputQuery(this, QStringLiteral("设置页签"), QStringLiteral("设置当前页签：     "), label)) {
        Refuse();
        return;
    }
    const int sheet = m_cell->GetCurSheet();
    const QString problem = SheetLabelProblem(m_cell, sheet, label);
    if (!problem.isEmpty()) {
        Messages::information(this, problem);
        Refuse();
        return;
    }
    m_cell->SetSheetLabel(sheet, label);
}

void TCellDesignerFrm::DeleteCurrentSheet()
{
    if (m_cell->GetSheetCount() <= 1) {
        Messages::information(this, QStringLiteral("工作簿至少要有一个表页，不能删除最后一个表页。"));
        Refuse();
        return;
    }
    m_cell->DropSheets(m_cell->GetCurSheet(), 1);
}
