#pragma once
// The row rules the list dialogs share (the seal manager, the choice lists): which rows a delete
// takes and in what order, where the selection goes afterwards, and where a move goes.
#include <QList>

class QWidget;

namespace RowCommands {

// The distinct selected rows that exist (0 .. count-1), bottom first: the order to delete them in.
QList<int> deletionOrder(const QList<int> &selected, int count);
// The row to select after deleting `deleted` (as deletionOrder gave them) from a list that now
// has `remaining` rows: where the topmost deleted row stood, else the last row; -1 when empty.
int rowAfterDeletion(const QList<int> &deleted, int remaining);
// Where a move of `current` up or down goes; -1 when it cannot move (the first row up, the last
// row down, no such row).
int moveTarget(int current, bool up, int count);
// Moves take one row: with more than one selected, "移动的行数只针对单行，请重新选择。" and false.
bool singleRowForMove(QWidget *parent, int selectedCount);

} // namespace RowCommands
