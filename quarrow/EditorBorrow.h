#pragma once
// Borrowed template libraries of a project editor: "引用其他模板库" borrows a library through the
// dialog TfrmBorrow and shows it; "删除引用的模板库" drops the library selected in the library box
// with every table of it, after naming how many tables go.
#include <QList>
#include <QString>

class TfrmEditor;
class TKyProject;
struct TTempletFile;

// The id of a newly borrowed library: above every id of the library list and every `dbid` the
// project's tables carry, so it never takes over the tables of another library.
int NextLibraryId(const QList<TTempletFile> &libraries, const TKyProject &project);
// The `BorrowedDBs` text of the list without entry `removed`: "%d=%s" of each remaining borrowed
// entry (all but the first), joined by "|".
QString BorrowedDbsWithout(const QList<TTempletFile> &libraries, int removed);

void BorrowLibrary(TfrmEditor *editor);
void DropBorrowedLibrary(TfrmEditor *editor);
