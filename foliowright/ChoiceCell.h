#pragma once
// Choice cells: a button cell showing "选" keeps its choice list in its note. A click runs the
// private choice-list dialog of libChoicery on that list; the chosen text goes into the cell
// only when one was chosen, and the list as the dialog left it always goes back into the note.
#include <QString>

#include <functional>

class QWidget;
class TCell;

// True when the cell shows "选" and its number format is general or text.
bool IsChoiceCell(const TCell *cell, int col, int row, int sheet);

// Runs the dialog for a choice cell; false (nothing done) for any other cell.
bool RunChoiceCell(TCell *cell, int col, int row, int sheet, QWidget *owner);

// The dialog as the cell sees it: 1 chosen, 0 not, -1 the list was unreadable (the library
// told the user). `listOut` is what to store back; `hasListOut` false means keep the note.
using ChoiceDialog = std::function<int(QWidget *owner, const QString &listIn, QString &listOut,
                                       bool &hasListOut, QString &chosen)>;
// Test seam: replaces libChoicery's dialog; an empty function restores it.
void SetChoiceDialog(ChoiceDialog dialog);
