/*
 * Recognises choice cells and runs a list dialog on the list kept in the cell's note. The dialog
 * is either the libChoicery call or a function installed with SetChoiceDialog. RunChoiceCell
 * checks the cell, reads its note, hands it to the dialog in use, then writes the chosen text and
 * any changed list back under one CellBulkUpdate.
 */
#include "ChoiceCell.h"

#include "CellTypes.h"
#include "Choicery.h"
#include "TCell.h"

namespace {

int libraryDialog(QWidget *owner, const QString &listIn, QString &listOut, bool &hasListOut, QString &chosen)
{
    char *out = nullptr;
    char *picked = nullptr;
    const QByteArray in = listIn.toUtf8();
    const int result = InsertCustomItem(owner, in.constData(), &out, &picked);
    // hasListOut follows only whether the library returned a list, so an empty returned list still
    // replaces the note.
    hasListOut = out != nullptr;
    if (out)
        listOut = QString::fromUtf8(out);
    if (picked)
        chosen = QString::fromUtf8(picked);
    // Both strings are passed to ChoiceryFree after copying, whether or not the library set them.
    ChoiceryFree(out);
    ChoiceryFree(picked);
    return result;
}

ChoiceDialog &dialogInUse()
{
    // Empty until SetChoiceDialog installs a function; an empty std::function tests false, so
    // RunChoiceCell falls back to libraryDialog.
    static ChoiceDialog dialog;
    return dialog;
}

} // namespace

bool IsChoiceCell(const TCell *cell, int col, int row, int sheet)
{
    if (cell->GetCellDisplayText(col, row, sheet) != QStringLiteral("选"))
        return false;
    const int numType = cell->GetCellNumType(col, row, sheet);
    return numType == cellctrl::NumGeneral || numType == cellctrl::NumText;
}

bool RunChoiceCell(TCell *cell, int col, int row, int sheet, QWidget *owner)
{
    if (!IsChoiceCell(cell, col, row, sheet))
        return false;
    const QString note = cell->GetCellNote(col, row, sheet);
    QString listOut, chosen;
    bool hasListOut = false;
    const ChoiceDialog &dialog = dialogInUse();
    const int result = dialog ? dialog(owner, note, listOut, hasListOut, chosen)
                              : libraryDialog(owner, note, listOut, hasListOut, chosen);
    const CellBulkUpdate bulk(cell);
    if (result == 1)
        cell->SetCellText(col, row, sheet, chosen);
    // An unchanged returned list causes no note write.
    if (hasListOut && listOut != note)
        cell->SetCellNote(col, row, sheet, listOut);
    return true;
}

void SetChoiceDialog(ChoiceDialog dialog)
{
    dialogInUse() = std::move(dialog);
}
