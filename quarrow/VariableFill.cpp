/*
 * Fills the named cells of a spreadsheet from variable documents, and removes floating pictures.
 * ApplyVariables walks the sheet's names and writes matching variable contents. FillVariables
 * applies the system variable file first and then the project's own variables. FillVariableCells
 * and RemoveUnfixedPictures both run through onTable, which works on the live control only when it
 * holds the table, else on a hidden copy loaded from the stored text, and stores the text
 * afterwards if it changed. The missing-file notice is given once until
 * ForgetMissingVariablesFileNotice resets it.
 */
#include "VariableFill.h"

#include "CellUtils.h"
#include "DelphiText.h"
#include "EditorModel.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "TCell.h"

#include <QDir>
#include <QFileInfo>

namespace {

struct NamePlace {
    int col = 0, row = 0, sheet = 0;
};

// Kind 2 is a single cell. For kind 3 only the first column/row pair of the range is kept. Any
// other kind gives false, so the name is skipped.
bool placeOf(TCell *cell, const QString &name, int kind, NamePlace &p)
{
    if (kind == 2)
        return cell->GetNameCell(name, p.col, p.row, p.sheet);
    if (kind == 3) {
        int col2 = 0, row2 = 0;
        return cell->GetNameRange(name, p.col, p.row, col2, row2, p.sheet);
    }
    return false;
}

// The editing control holds table `tableId` as loaded from its stored text.
bool holdsTable(const EditorModel &model, int tableId)
{
    return model.ShownTableId() == tableId && !model.IsShownLoadFailed();
}

bool store(EditorModel &model, TCell *cell, int tableId, QWidget *owner)
{
    // An unmodified control has nothing to store and counts as success.
    if (cell->IsModified() != 1)
        return true;
    QString error;
    // On failure the modified flag is left set and false goes back to the caller.
    if (!model.StoreSheetText(tableId, CellToText(cell, true, true), &error)) {
        Messages::warning(owner, SheetNotSavedMessage(error));
        return false;
    }
    cell->SetModified(0);
    return true;
}

// Runs `work` on the control that holds the table, or on a hidden one loaded from the stored
// text, and stores what changed.
template <class Work>
bool onTable(EditorModel &model, TCell *cell, int tableId, QWidget *owner, Work work)
{
    // The live control is used only when it holds this table, so another table shown in it is
    // never touched.
    if (cell && holdsTable(model, tableId)) {
        work(cell);
        return store(model, cell, tableId, owner);
    }
    // The hidden control lives only for this call; its filled content survives only through store.
    TCell hidden;
    if (!LoadSheetText(&hidden, model.SheetText(tableId)))
        return true; // nothing readable to fill: the stored text stays as it is
    work(&hidden);
    return store(model, &hidden, tableId, owner);
}

} // namespace

void ApplyVariables(TCell *cell, const Variables::Document &variables, int runningNumber)
{
    if (!cell)
        return;
    const CellBulkUpdate bulk(cell);
    const QString dropDown = QString::fromUtf8(Variables::CellTypeDropDown);
    for (int i = 0; i < cell->GetNameCount(); ++i) {
        QString name;
        int kind = 0;
        if (!cell->GetNameInfo(i, name, kind))
            continue;
        NamePlace p;
        if (!placeOf(cell, name, kind, p))
            continue;
        // The auto-id cell gets the running number only when it is positive; otherwise the cell
        // keeps its text.
        if (name == QLatin1String(Variables::AutoIdName)) {
            if (runningNumber > 0)
                cell->SetCellText(p.col, p.row, p.sheet, Delphi::formatDigits(runningNumber, 3));
            continue;
        }
        // Names containing the date marker are never filled here.
        if (name.contains(QLatin1String(Variables::DateMarker)))
            continue;
        const Variables::Match match = Variables::findVariable(variables, name);
        if (match.index < 0)
            continue;
        const pugi::xml_node info = variables.item(match.index);
        // The drop-down is set up even for a blocked match; allowed input selects mode 2,
        // otherwise 0.
        if (Variables::attribute(info, "CellType") == dropDown)
            cell->SetDropCell(p.col, p.row, p.sheet, Variables::attribute(info, "DropItems"),
                              Variables::readAllowInput(Variables::attribute(info, "AllowInput")) ? 2 : 0);
        const QString content = Variables::attribute(info, "Content");
        // An empty content never clears a cell, and a blocked match keeps the cell's text.
        if (!match.blocked && !content.isEmpty())
            cell->SetCellText(p.col, p.row, p.sheet, content);
    }
}

namespace {
// Set once the missing system file has been reported, and cleared only by
// ForgetMissingVariablesFileNotice.
bool g_missingFileTold = false;
} // namespace

void ForgetMissingVariablesFileNotice()
{
    g_missingFileTold = false;
}

void FillVariables(TCell *cell, const QString &projectInfo, int runningNumber, QStringList *problems)
{
    const QString systemFile = ProgramPaths::programPath(QStringLiteral("系统数据\\工程信息.xml"));
    Variables::Document system;
    QString error;
    // A missing file is reported at most once, but a load error is appended on every call. In both
    // cases the project variables below are still applied.
    if (!QFileInfo::exists(systemFile)) {
        // The clerk learns it once; the project's own variables are filled all the same.
        if (problems && !g_missingFileTold) {
            g_missingFileTold = true;
            problems->append(QStringLiteral("变量表文件“%1”不存在，系统变量没有填充。").arg(QDir::toNativeSeparators(systemFile)));
        }
    } else if (system.loadFile(systemFile, &error))
        ApplyVariables(cell, system, runningNumber);
    else if (problems)
        problems->append(error);
    // Applied after the system variables, so a cell named in both documents ends with the
    // project's content.
    Variables::Document project;
    if (project.load(Variables::decodeProjectInfo(projectInfo), &error))
        ApplyVariables(cell, project, runningNumber);
    else if (problems)
        problems->append(QStringLiteral("工程信息无法读取：%1").arg(error));
}

int RemoveLoosePictures(TCell *cell)
{
    if (!cell)
        return 0;
    // Only the current sheet is cleared.
    const int sheet = cell->GetCurSheet();
    // Collected first: deleting while walking would lean on how the walk copes with it.
    QStringList loose;
    for (QString name = cell->GetFirstFloatImage(sheet); !name.isEmpty(); name = cell->GetNextFloatImage(sheet)) {
        // Pictures whose names contain "ZAD_" are kept.
        if (!name.contains(QLatin1String("ZAD_")))
            loose.append(name);
    }
    for (const QString &name : loose)
        cell->DeleteFloatImage(sheet, name);
    // The count is the number of names collected, not a count of confirmed deletions.
    return int(loose.size());
}

void ResetEditState(TCell *cell)
{
    if (!cell)
        return;
    cell->CellOp158();
    // With the flag cleared, store skips this control until it is changed again.
    cell->SetModified(0);
    cell->CellOp161(1);
}

bool FillVariableCells(EditorModel &model, TCell *cell, int tableId, int runningNumber, QWidget *owner)
{
    QStringList problems;
    const QString projectInfo = model.Project() ? model.Project()->GetProjectInfo() : QString();
    const bool stored = onTable(model, cell, tableId, owner,
                                [&](TCell *target) { FillVariables(target, projectInfo, runningNumber, &problems); });
    // All problems are shown in one warning after filling. They do not affect the result, which
    // reports only whether storing succeeded.
    if (!problems.isEmpty())
        Messages::warning(owner, problems.join(QLatin1Char('\n')) + QStringLiteral("\n其余变量已填充。"));
    return stored;
}

bool RemoveUnfixedPictures(EditorModel &model, TCell *cell, int tableId, QWidget *owner)
{
    // The number of removed pictures is dropped; only the store result is returned.
    return onTable(model, cell, tableId, owner, [](TCell *target) { RemoveLoosePictures(target); });
}
