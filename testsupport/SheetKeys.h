#pragma once
// Driving a sheet as its user does: a click on a cell, a shift-click to stretch the selection,
// keys to whatever widget holds the focus then (which must lie within that sheet), and a cell
// read back as the user sees it. For tests that link the cell control.
#include "CellView.h"
#include "TCell.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace sheetkeys {

// A click in a window makes it the active one, as it does on a desktop.
inline void clickCell(TCell &cell, int col, int row, Qt::KeyboardModifiers mods = {})
{
    cell.window()->activateWindow();
    if (!QTest::qWaitForWindowActive(cell.window()))
        ADD_FAILURE() << "the sheet's window does not become active";
    cellctrl::CellView *view = cell.view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->cellRect(col, row, true).center());
}

inline void selectCells(TCell &cell, int col1, int row1, int col2, int row2)
{
    clickCell(cell, col1, row1);
    clickCell(cell, col2, row2, Qt::ShiftModifier);
}

// The key goes where the user's focus is, not to a widget the test picks.
inline void pressKey(TCell &cell, Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !(focus == &cell || cell.isAncestorOf(focus))) {
        ADD_FAILURE() << "the focus is not in the sheet but on "
                      << (focus ? focus->metaObject()->className() : "nothing");
        return;
    }
    QTest::keyClick(focus, key, mods);
}

// "H5" -> (8, 5); (0, 0) for what is not an address of columns A..Z.
inline std::pair<int, int> cellOf(const char *address)
{
    const QString a = QString::fromLatin1(address);
    const int col = a.isEmpty() ? 0 : a[0].unicode() - 'A' + 1;
    const int row = a.mid(1).toInt();
    return col >= 1 && col <= 26 && row >= 1 ? std::pair{col, row} : std::pair{0, 0};
}

// A formula cell as "=formula [shown]", any other as its shown text.
inline QString shownCell(const TCell &cell, const char *address, int sheet = 0)
{
    const auto [col, row] = cellOf(address);
    const QString formula = cell.GetFormula(col, row, sheet);
    const QString shown = cell.GetCellText(col, row, sheet);
    return formula.isEmpty() ? shown : QStringLiteral("=%1 [%2]").arg(formula, shown);
}

// Text, or a formula when it starts with "=".
inline bool putCell(TCell &cell, const char *address, const QString &content, int sheet = 0)
{
    const auto [col, row] = cellOf(address);
    if (content.startsWith(u'='))
        return cell.SetFormula(col, row, sheet, content) == 1;
    return cell.SetCellText(col, row, sheet, content);
}

// Typing into a cell: a click on it, each key where the focus then is (the sheet, then its
// in-cell editor), and Enter. Keys of ASCII characters only.
inline void typeInto(TCell &cell, const char *address, const QString &text)
{
    const auto [col, row] = cellOf(address);
    clickCell(cell, col, row);
    for (const QChar ch : text) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !(focus == &cell || cell.isAncestorOf(focus))) {
            ADD_FAILURE() << "the focus left the sheet while typing";
            return;
        }
        QTest::keyClicks(focus, QString(ch));
    }
    pressKey(cell, Qt::Key_Return, Qt::NoModifier);
}

// One way to the clipboard commands and undo: the sheet's keys, a menu or a toolbar.
struct ClipboardPath {
    const char *name;
    std::function<void()> copy, cut, paste, undo;
};

// Formulas copied, cut and pasted as a user does it give the same sheet by every path: a copy's
// references shift from where it was copied, a cut block moves and what named its cells follows
// it; one undo takes the paste back, the next one the cut.
inline void checkFormulaClipboard(TCell &sheet, const ClipboardPath &path)
{
    SCOPED_TRACE(path.name);
    sheet.ResetContent();
    for (const auto &[at, content] : {std::pair{"A1", "1"}, {"B1", "2"}, {"A2", "10"}, {"B2", "20"}, {"C1", "=A1+B1"},
                                      {"G1", "3"}, {"H1", "=G1*2"}, {"J1", "=H1+G1"}})
        ASSERT_TRUE(putCell(sheet, at, QString::fromUtf8(content)));
    clickCell(sheet, 3, 1);
    path.copy();
    clickCell(sheet, 3, 2);
    path.paste();
    EXPECT_EQ(shownCell(sheet, "C2"), u"=A2+B2 [30]");

    selectCells(sheet, 7, 1, 8, 1);
    path.cut();
    clickCell(sheet, 7, 5);
    path.paste();
    EXPECT_EQ(shownCell(sheet, "H5"), u"=G5*2 [6]");
    EXPECT_EQ(shownCell(sheet, "J1"), u"=H5+G5 [9]");
    path.undo();
    EXPECT_EQ(shownCell(sheet, "H5"), QString());
    EXPECT_EQ(shownCell(sheet, "J1"), u"=H1+G1 [0]");
    path.undo();
    EXPECT_EQ(shownCell(sheet, "J1"), u"=H1+G1 [9]");
}

} // namespace sheetkeys
