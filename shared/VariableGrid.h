#pragma once
// One grid of variables as the variables table and the project information dialog show it:
// columns name, content, kind, drop-down items (and the "填充" check box of the project dialog),
// with the variable's AllowInput and the element it came from kept as hidden per-row values.
// The row commands (new, delete, move, drop-down items) and the edit rules live here, so both
// dialogs share them and tests can run them without showing a window.
#include "ProjectVariables.h"

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QDialog;
class QHBoxLayout;
class QMenu;
class QToolButton;
class QWidget;
class TLxGrid;

class TVariableGrid : public QObject
{
    Q_OBJECT
public:
    enum Column { ColName = 0, ColContent = 1, ColKind = 2, ColItems = 3, ColFill = 4 };

    struct Texts {
        QString emptyName;     // refused empty name
        QString duplicateName; // refused duplicate name
    };

    // Declares the grid's columns: captions and widths of the four (five with fillColumn) columns.
    TVariableGrid(TLxGrid *grid, const QStringList &captions, const QList<int> &widths, bool fillColumn,
                  const Texts &texts, QObject *parent = nullptr);

    TLxGrid *grid() const { return m_grid; }
    bool hasFillColumn() const { return m_fill; }
    int allowInputCol() const;
    int originCol() const;

    // Names a new or renamed variable must also differ from (the other page's names).
    std::function<QStringList()> otherNames;

    void clear();
    int append(const Variables::Row &row);
    // Empties the grid, appends the rows, selects and focuses row 1, fits every row.
    void load(const QList<Variables::Row> &rows);
    Variables::Row rowAt(int row) const;
    QList<Variables::Row> rows() const;
    QStringList names() const;
    int dataRows() const;
    void selectAndFocus(int row);

    // The commands. newVariable names the row "变量n" after allNames (this grid's and others').
    bool newVariable(bool dropDown, const QStringList &allNames);
    // Removes the selected rows (selectedRows) or the current row after the question; then the
    // row now at the first removed place (or the last row) is selected and focused.
    void deleteRows(bool selectedRows);
    // Exchanges the current row with its neighbour. strictSelection: nothing without a selected
    // row and a message with more than one (the down move of the project dialog ignores them).
    void moveRow(int direction, bool strictSelection);
    // The double click on a kind cell of a drop-down row: the drop-down items dialog.
    void editDropItems(int row);

    void fitRows();

    // The command bar (picture buttons with hints) and the context menu over the given actions
    // (convert may be null). "新建项目" drops down the two new-variable entries, the normal one default.
    struct Commands {
        QAction *newNormal = nullptr, *newDropDown = nullptr, *remove = nullptr, *convert = nullptr,
                *up = nullptr, *down = nullptr;
    };
    static Commands createCommands(QWidget *owner);
    static QWidget *commandBar(QWidget *parent, const Commands &c);
    static QMenu *contextMenu(QWidget *parent, const Commands &c);
    static void attachContextMenu(QMenu *menu, TLxGrid *grid);
    // The commands' triggers: newVariable(dropDown), remove(), convert() (may be empty), move(direction).
    static void connectCommands(QObject *context, const Commands &c, const std::function<void(bool)> &newVariable,
                                const std::function<void()> &remove, const std::function<void()> &convert,
                                const std::function<void(int)> &move);
    // The dialog's last line: a note, "确定(&O)" (default) and "取消(&C)".
    static QHBoxLayout *noteAndButtons(QDialog *dialog, const QString &note);

private:
    void validate(int col, int row, QString &value, bool &valid);
    TLxGrid *m_grid;
    bool m_fill;
    Texts m_texts;
};
