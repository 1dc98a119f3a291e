/*
 * Borrows a template library for the project and drops a borrowed one, working on the editor's
 * model and library box. BorrowLibrary runs the TfrmBorrow dialog, gives the chosen library a
 * fresh id from NextLibraryId and writes it into the project as "id=path". DropBorrowedLibrary
 * asks first, naming how many tables go, then writes the borrowed list again without the entry and
 * passes the dropped id, so the project removes that library's tables too. After the write, both
 * read the library list again, refill the box and show an entry through showLibraryEntry. If the
 * write fails they keep going while the model is still loaded, and stop once it is not.
 */
#include "EditorBorrow.h"

#include "BorrowFrm.h"
#include "EditorFrm.h"
#include "EditorSheetPane.h"
#include "EditorSupport.h"
#include "MessageService.h"
#include "TCell.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QString kConfirm = QStringLiteral("确认");

// The box's signals are blocked while its index moves, so the box's own change handler does not
// switch as well. SwitchLibrary then runs once, with its availability check and its save of the
// shown table.
void showLibraryEntry(TfrmEditor *editor, int index)
{
    {
        const QSignalBlocker blocker(editor->cboAllRefTempletFiles);
        editor->cboAllRefTempletFiles->setCurrentIndex(index);
    }
    editor->SwitchLibrary(index);
}

void reportProjectError(TfrmEditor *editor)
{
    const QString error = editor->Model()->LastError();
    Messages::warning(editor, error.isEmpty() ? QStringLiteral("工程文件保存失败。") : error);
}

} // namespace

// The highest id seen plus one. For example, libraries with ids 0 and 3 and a table with LibraryId
// 5 give 6; empty lists give 1.
int NextLibraryId(const QList<TTempletFile> &libraries, const TKyProject &project)
{
    int top = 0;
    for (const TTempletFile &library : libraries)
        top = std::max(top, library.Id);
    for (const TTableRecord &table : project.Tables())
        top = std::max(top, table.LibraryId);
    return top + 1;
}

QString BorrowedDbsWithout(const QList<TTempletFile> &libraries, int removed)
{
    QStringList entries;
    // Index 0 is the project's own library and never goes into the text. For example, entries with
    // ids 0, 2 and 4 and `removed` = 1 give "4=" plus the last entry's file.
    for (int i = 1; i < libraries.size(); ++i)
        if (i != removed)
            entries << QStringLiteral("%1=%2").arg(libraries[i].Id).arg(libraries[i].LibraryFile);
    return entries.join(QLatin1Char('|'));
}

void BorrowLibrary(TfrmEditor *editor)
{
    EditorModel *model = editor->Model();
    TfrmBorrow dialog(editor);
    QString error;
    if (!dialog.LoadLibraries(&error)) {
        Messages::warning(editor, error);
        return;
    }
    dialog.MarkBorrowed(model->Libraries());
    if (Messages::execDialog(&dialog) != QDialog::Accepted)
        return;
    const TExtendInfo chosen = dialog.Chosen();
    const int id = NextLibraryId(model->Libraries(), *model->Project());
    WaitCursor wait;
    // The new entry is "id=path", with the id above every id in use.
    if (!model->Project()->AddBorrowedLibrary(model->ProjectPath(), QStringLiteral("%1=%2").arg(id).arg(chosen.Path))) {
        reportProjectError(editor);
        // A failed write is reported. Only a model that is no longer loaded ends the command here;
        // a loaded one is refreshed as after a success.
        if (!model->IsLoaded())
            return;
    }
    model->ReadLibraryList();
    editor->FillLibraryCombo();
    // The box moves to the last entry of the reread list, where the newly borrowed library is
    // expected to be.
    showLibraryEntry(editor, int(model->Libraries().size()) - 1);
}

void DropBorrowedLibrary(TfrmEditor *editor)
{
    EditorModel *model = editor->Model();
    const int index = editor->cboAllRefTempletFiles->currentIndex();
    // Index 0 is the own library and -1 is an empty box; neither can be dropped.
    if (index <= 0 || index >= model->Libraries().size()) {
        Messages::ask(editor, QStringLiteral("默认引用的模板库不能删除。"), kConfirm, Messages::Icon::Information,
                      Messages::Ok);
        return;
    }
    const TTempletFile dropped = model->Libraries().at(index);
    // The count shown to the user comes from the dropped library's own id.
    const qsizetype tables = model->Project()->TablesOfLibrary(dropped.Id).size();
    const Messages::Button answer = Messages::ask(
        editor,
        QStringLiteral("删除引用的模板库“%1”，将同时从工程中删除属于该模板库的 %2 个表格，删除后不能恢复。\r\n\r\n确定要删除吗？")
            .arg(dropped.DisplayName)
            .arg(tables),
        kConfirm, Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No);
    if (answer != Messages::Yes)
        return;
    WaitCursor wait;
    // The tables go by the dropped library's own id, whichever library the tree shows.
    const bool saved = model->Project()->SetBorrowedLibraries(model->ProjectPath(),
                                                              BorrowedDbsWithout(model->Libraries(), index), dropped.Id);
    if (!saved) {
        reportProjectError(editor);
        if (!model->IsLoaded())
            return;
    }
    // The sheet may hold a table that is gone now: its edits have nowhere to go.
    if (editor->IsUserTableSelected() && !model->Project()->HasTable(editor->SelectedTableId()))
        editor->SheetPane()->CellForMoban()->SetModified(0);
    model->ReadLibraryList();
    editor->FillLibraryCombo();
    // Shows the entry that took the dropped one's place, or the new last entry. For example,
    // dropping index 2 of 3 entries shows index 1.
    showLibraryEntry(editor, std::min(index, int(model->Libraries().size()) - 1));
    // New tables must never go to the dropped library: without another one to show, the own.
    if (model->ShownLibraryIndex() < 0)
        showLibraryEntry(editor, 0);
}
