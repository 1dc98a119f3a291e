/*
 * Index arithmetic for list dialogs, plus one message box when a move is asked of several rows.
 */
#include "RowCommands.h"

#include "MessageService.h"

#include <algorithm>

namespace RowCommands {

QList<int> deletionOrder(const QList<int> &selected, int count)
{
    QList<int> rows;
    for (int row : selected) {
        if (row >= 0 && row < count && !rows.contains(row))
            rows.append(row);
    }
    // Rows go bottom first, so removing one never shifts the index of a row still to be removed.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    return rows;
}

int rowAfterDeletion(const QList<int> &deleted, int remaining)
{
    if (remaining <= 0 || deleted.isEmpty())
        return -1;
    // Example: deleting rows 7 and 6 from eight leaves six, and min(6, 5) selects row 5, the new
    // last row.
    return std::min(*std::min_element(deleted.begin(), deleted.end()), remaining - 1);
}

int moveTarget(int current, bool up, int count)
{
    const int target = up ? current - 1 : current + 1;
    if (current < 0 || current >= count || target < 0 || target >= count)
        return -1;
    return target;
}

bool singleRowForMove(QWidget *parent, int selectedCount)
{
    if (selectedCount <= 1)
        return true;
    Messages::ask(parent, QStringLiteral("移动的行数只针对单行，请重新选择。"), QStringLiteral("提示"),
                  Messages::Icon::Information, Messages::Ok);
    return false;
}

} // namespace RowCommands
