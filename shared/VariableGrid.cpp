/*
 * Wraps a TLxGrid as an editable table of variable rows. The constructor declares the captioned
 * columns plus a hidden AllowInput column and installs edit, validation and double-click hooks on
 * the grid. append and rowAt map a Variables::Row to and from one grid row; the AllowInput value
 * is read and written at cell column ColCount() and the origin at ColCount()+1. The row commands
 * act on the grid's current or selected rows. The static helpers first build the shared QActions,
 * then lay them out as a command bar and a context menu, and connectCommands wires their triggers
 * to callbacks the caller supplies.
 */
#include "VariableGrid.h"

#include "ConfigDropItemsFrm2.h"
#include "DelphiText.h"
#include "LxGrid.h"
#include "MessageService.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace {

// The kind cell is compared against this value to tell drop-down rows from normal ones. Items
// editing and the items dialog are allowed only on rows where it matches.
const QString dropDownKind() { return QString::fromUtf8(Variables::CellTypeDropDown); }

} // namespace

TVariableGrid::TVariableGrid(TLxGrid *grid, const QStringList &captions, const QList<int> &widths, bool fillColumn,
                             const Texts &texts, QObject *parent)
    : QObject(parent), m_grid(grid), m_fill(fillColumn), m_texts(texts)
{
    // Columns are added in caption order, so caption i becomes column i, which the Column enum
    // values rely on.
    TLxSetting &s = *grid->LxSetting();
    // The kind column is never edited in place: a header click must not make it editable.
    s.ClickToChangeEditCol = false;
    s.SetAutoRowHeight(true);
    for (int i = 0; i < captions.size(); ++i) {
        // A missing width falls back to 80. For example, three widths for five captions give
        // columns 3 and 4 a width of 80.
        TXColumn *c = s.XColums().Add(captions[i], widths.value(i, 80));
        c->WordWrap = true;
        if (i == ColKind || i == ColFill)
            c->Alignment = LxTypes::taCenter;
        if (i == ColFill)
            c->Editor = LxTypes::edDataCheckBox;
    }
    // This column sits after all the captioned ones and is kept out of view.
    s.XColums().Add(QStringLiteral("AllowInput"))->SetVisible(false);
    s.SetActive(true);
    // The grid starts with its header rows only, so it has no data rows.
    grid->SetRowCount(grid->HeaderRowCount());

    // The grid passes in its own verdict in `can`. Kind cells are always refused, items cells keep
    // that verdict only on drop-down rows, and every other column passes it through unchanged.
    grid->OnCanEditCell = [this](int col, int row, bool &can) {
        if (col == ColKind)
            can = false;
        else if (col == ColItems)
            can = can && m_grid->Cells(ColKind, row) == dropDownKind();
    };
    // Every edited value is trimmed, and names are checked further in validate.
    grid->OnCellValidate = [this](int col, int row, QString &value, bool &valid) { validate(col, row, value, valid); };
    // Kind cells can't be edited in place, so a double click is the way to open the items dialog.
    // editDropItems then limits the dialog to drop-down rows.
    grid->OnDblClickCell = [this](int col, int row) {
        if (col == ColKind)
            editDropItems(row);
    };
}

// The index comes from the grid's current column count on each call; it isn't stored.
int TVariableGrid::allowInputCol() const
{
    return m_grid->ColCount();
}

int TVariableGrid::originCol() const
{
    // The origin cell lies one column after the AllowInput cell. An origin of -1 in a Row maps to
    // an empty cell here.
    return m_grid->ColCount() + 1;
}

void TVariableGrid::clear()
{
    // Every data row is dropped by shrinking the grid to its header rows.
    m_grid->SetRowCount(m_grid->HeaderRowCount());
}

// Returns the new row's index. The fill cell is written only when the grid was built with
// fillColumn: autoFill values that autoFillOff accepts become unchecked, and any other value
// becomes checked.
int TVariableGrid::append(const Variables::Row &v)
{
    const int r = m_grid->AddRow();
    m_grid->SetCells(ColName, r, v.name);
    m_grid->SetCells(ColContent, r, v.content);
    m_grid->SetCells(ColKind, r, v.cellType);
    m_grid->SetCells(ColItems, r, v.dropItems);
    if (m_fill)
        m_grid->SetCells(ColFill, r, Variables::autoFillOff(v.autoFill) ? m_grid->CheckFalse : m_grid->CheckTrue);
    m_grid->SetCells(allowInputCol(), r, v.allowInput);
    // A negative origin is stored as an empty cell, which rowAt reads back as -1.
    m_grid->SetCells(originCol(), r, v.origin >= 0 ? QString::number(v.origin) : QString());
    return r;
}

void TVariableGrid::load(const QList<Variables::Row> &rows)
{
    clear();
    for (const Variables::Row &r : rows)
        append(r);
    // The first data row is at HeaderRowCount(). An empty list leaves nothing selected.
    if (dataRows() > 0)
        selectAndFocus(m_grid->HeaderRowCount());
    fitRows();
}

// Works as the inverse of append. autoFill is set only in fill grids, normalised from the check
// state to "True" or "False"; other grids leave the Row default.
Variables::Row TVariableGrid::rowAt(int row) const
{
    Variables::Row v;
    v.name = m_grid->Cells(ColName, row);
    v.content = m_grid->Cells(ColContent, row);
    v.cellType = m_grid->Cells(ColKind, row);
    v.dropItems = m_grid->Cells(ColItems, row);
    v.allowInput = m_grid->Cells(allowInputCol(), row);
    if (m_fill)
        v.autoFill = m_grid->Cells(ColFill, row) == m_grid->CheckTrue ? QStringLiteral("True") : QStringLiteral("False");
    bool ok = false;
    // A cell that toInt can't parse yields -1. For example, "" gives -1 and "7" gives 7.
    const int origin = m_grid->Cells(originCol(), row).toInt(&ok);
    v.origin = ok ? origin : -1;
    return v;
}

QList<Variables::Row> TVariableGrid::rows() const
{
    QList<Variables::Row> list;
    // Data rows run from HeaderRowCount() to RowCount()-1, in grid order.
    for (int r = m_grid->HeaderRowCount(); r < m_grid->RowCount(); ++r)
        list.append(rowAt(r));
    return list;
}

QStringList TVariableGrid::names() const
{
    QStringList list;
    for (int r = m_grid->HeaderRowCount(); r < m_grid->RowCount(); ++r)
        list.append(m_grid->Cells(ColName, r));
    return list;
}

int TVariableGrid::dataRows() const
{
    return m_grid->DataRowCount();
}

void TVariableGrid::selectAndFocus(int row)
{
    m_grid->ClearRowSelect();
    m_grid->SelectRow(row);
    m_grid->FocusCell(ColName, row);
}

void TVariableGrid::fitRows()
{
    m_grid->AutoSizeRows();
}

void TVariableGrid::validate(int col, int row, QString &value, bool &valid)
{
    // Values of every column are trimmed before they are stored, and only the name column is
    // checked beyond that.
    value = Delphi::trim(value);
    if (col != ColName)
        return;
    // An empty name is refused with a message and `valid` set to false. In every other case
    // `valid` keeps the value the grid passed in.
    if (value.isEmpty()) {
        Messages::information(m_grid, m_texts.emptyName);
        valid = false;
        return;
    }
    // Names are compared through upper case against otherNames() (when it is set) plus every other
    // row of this grid. The edited row itself is skipped, so keeping the same name passes. For
    // example, renaming row 3 to "abc" while row 5 holds "ABC" is refused.
    const QString key = Delphi::upperCase(value);
    QStringList others = otherNames ? otherNames() : QStringList();
    for (int r = m_grid->HeaderRowCount(); r < m_grid->RowCount(); ++r) {
        if (r != row)
            others.append(m_grid->Cells(ColName, r));
    }
    for (const QString &name : others) {
        if (Delphi::upperCase(name) == key) {
            Messages::information(m_grid, m_texts.duplicateName);
            valid = false;
            return;
        }
    }
}

// An empty name from nextDefaultName means no default name is left. The method then shows a
// message and returns false without adding a row.
bool TVariableGrid::newVariable(bool dropDown, const QStringList &allNames)
{
    const QString name = Variables::nextDefaultName(allNames);
    if (name.isEmpty()) {
        Messages::information(m_grid, QStringLiteral("系统提供默认的变量名已经用完！"));
        return false;
    }
    Variables::Row v;
    v.name = name;
    // A new row gets only a name, a kind and automatic fill off; the other fields keep the Row
    // defaults.
    v.cellType = dropDown ? dropDownKind() : QString::fromUtf8(Variables::CellTypeNormal);
    v.autoFill = QStringLiteral("False");
    const int r = append(v);
    // Only the new row is resized, not the whole grid.
    m_grid->AutoSizeRow(r);
    selectAndFocus(r);
    return true;
}

void TVariableGrid::deleteRows(bool selectedRows)
{
    // With no data rows nothing happens and no question is asked.
    if (dataRows() == 0)
        return;
    QList<int> doomed;
    // The rows to delete are either all selected rows or only the current row. The current row
    // counts only when it lies below the headers.
    if (selectedRows)
        doomed = m_grid->SelectedRows();
    else if (m_grid->Row() >= m_grid->HeaderRowCount())
        doomed = {m_grid->Row()};
    if (doomed.isEmpty())
        return;
    // Only an explicit Yes goes on; No is the default button.
    if (Messages::ask(m_grid, QStringLiteral("确定要删除选中的项目吗？"), QStringLiteral("确认"), Messages::Icon::Question,
                      Messages::Yes | Messages::No, Messages::No) != Messages::Yes)
        return;
    // Entries are removed from the back of the list forward. With ascending indices, each removal
    // leaves the indices still pending in place.
    const int first = doomed.first();
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        m_grid->RemoveRows(*it, 1);
    // Selects the row that moved into the first removed place, or the last row when the removal
    // reached the end. For example, with one header row and data rows 1 to 5, removing rows 4 and
    // 5 gives min(4, 3) = 3.
    if (dataRows() > 0)
        selectAndFocus(std::min(first, m_grid->RowCount() - 1));
}

void TVariableGrid::moveRow(int direction, bool strictSelection)
{
    if (dataRows() == 0)
        return;
    // Strict mode needs exactly one selected row. Without it, the current row moves whatever the
    // selection is.
    if (strictSelection) {
        const int selected = m_grid->SelectedRowCount();
        if (selected == 0)
            return;
        if (selected > 1) {
            Messages::information(m_grid, QStringLiteral("移动的行数只针对单行，请重新选择。"));
            return;
        }
    }
    const int row = m_grid->Row();
    // direction is -1 for up and +1 for down, as connectCommands passes it. A move that would
    // reach the header rows or go past the last row does nothing.
    const int target = row + direction;
    if (row < m_grid->HeaderRowCount() || target < m_grid->HeaderRowCount() || target >= m_grid->RowCount())
        return;
    // Rows are refitted after the swap because their heights follow their content.
    m_grid->SwapRows(row, target);
    fitRows();
    selectAndFocus(target);
}

void TVariableGrid::editDropItems(int row)
{
    // Only data rows of the drop-down kind open the dialog.
    if (row < m_grid->HeaderRowCount() || row >= m_grid->RowCount() || m_grid->Cells(ColKind, row) != dropDownKind())
        return;
    QString items = m_grid->Cells(ColItems, row);
    QString allow = m_grid->Cells(allowInputCol(), row);
    // An empty AllowInput is handed to the dialog as "TRUE".
    if (allow.isEmpty())
        allow = QStringLiteral("TRUE");
    // Only when the dialog returns true are the edited items and allow values written back and the
    // row resized.
    if (!EditDropItems(items, allow, m_grid->window()))
        return;
    m_grid->SetCells(ColItems, row, items);
    m_grid->SetCells(allowInputCol(), row, allow);
    m_grid->AutoSizeRow(row);
}

// The actions are parented to owner, which owns them, and their icons come from owner's style.
TVariableGrid::Commands TVariableGrid::createCommands(QWidget *owner)
{
    Commands c;
    QStyle *style = owner->style();
    // Each action gets the fixed object name passed in, so findChild can find it by that name.
    auto make = [&](const char *name, const QString &text, QStyle::StandardPixmap icon) {
        auto *a = new QAction(style->standardIcon(icon), text, owner);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    c.newNormal = make("actNewNormal", QStringLiteral("新建普通项目(&N)"), QStyle::SP_FileIcon);
    c.newDropDown = make("actNewDropDown", QStringLiteral("新建下拉框项目(&L)"), QStyle::SP_FileDialogListView);
    c.remove = make("actDelete", QStringLiteral("删除项目(&D)"), QStyle::SP_TrashIcon);
    c.convert = make("actConvert", QStringLiteral("转化(&C)"), QStyle::SP_BrowserReload);
    c.up = make("actMoveUp", QStringLiteral("上移(&S)"), QStyle::SP_ArrowUp);
    c.down = make("actMoveDown", QStringLiteral("下移(&X)"), QStyle::SP_ArrowDown);
    return c;
}

// The buttons are connected to the actions' trigger and are not bound to the actions, so each
// button copies the action's icon once when it is made.
QWidget *TVariableGrid::commandBar(QWidget *parent, const Commands &c)
{
    auto *bar = new QWidget(parent);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *newMenu = new QMenu(bar);
    newMenu->addAction(c.newNormal);
    newMenu->addAction(c.newDropDown);
    // The normal entry is the menu's default, and a click on the button's main part triggers the
    // same action.
    newMenu->setDefaultAction(c.newNormal);
    auto *btnNew = new QToolButton(bar);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    btnNew->setIcon(c.newNormal->icon());
    btnNew->setToolTip(QStringLiteral("新建项目"));
    btnNew->setMenu(newMenu);
    btnNew->setPopupMode(QToolButton::MenuButtonPopup);
    btnNew->setAutoRaise(true);
    QObject::connect(btnNew, &QToolButton::clicked, c.newNormal, &QAction::trigger);
    layout->addWidget(btnNew);
    auto button = [&](QAction *a, const QString &hint) {
        // A null action gets no button, so convert may be left out.
        if (!a)
            return;
        auto *b = new QToolButton(bar);
        b->setIcon(a->icon());
        b->setToolTip(hint);
        b->setAutoRaise(true);
        QObject::connect(b, &QToolButton::clicked, a, &QAction::trigger);
        layout->addWidget(b);
    };
    button(c.remove, QStringLiteral("删除项目"));
    button(c.convert, QStringLiteral("转化"));
    button(c.up, QStringLiteral("上移"));
    button(c.down, QStringLiteral("下移"));
    layout->addStretch();
    return bar;
}

QMenu *TVariableGrid::contextMenu(QWidget *parent, const Commands &c)
{
    auto *menu = new QMenu(parent);
    QMenu *sub = menu->addMenu(QStringLiteral("新建项目(&N)"));
    sub->addAction(c.newNormal);
    sub->addAction(c.newDropDown);
    menu->addAction(c.remove);
    menu->addSeparator();
    // The convert entry and its separator appear only when the action exists.
    if (c.convert) {
        menu->addAction(c.convert);
        menu->addSeparator();
    }
    menu->addAction(c.up);
    menu->addAction(c.down);
    return menu;
}

void TVariableGrid::attachContextMenu(QMenu *menu, TLxGrid *grid)
{
    // For a scroll area the requested position is in viewport coordinates, so it is mapped through
    // viewport() to place the menu at the cursor.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, menu,
                     [grid, menu](const QPoint &pos) { menu->popup(grid->viewport()->mapToGlobal(pos)); });
}

void TVariableGrid::connectCommands(QObject *context, const Commands &c, const std::function<void(bool)> &newVariable,
                                    const std::function<void()> &remove, const std::function<void()> &convert,
                                    const std::function<void(int)> &move)
{
    // The callbacks are copied into the lambdas. context bounds the connections' lifetime: they
    // end when context is destroyed.
    QObject::connect(c.newNormal, &QAction::triggered, context, [newVariable] { newVariable(false); });
    QObject::connect(c.newDropDown, &QAction::triggered, context, [newVariable] { newVariable(true); });
    QObject::connect(c.remove, &QAction::triggered, context, [remove] { remove(); });
    // Convert is connected only when both the action and a non-empty callback exist.
    if (c.convert && convert)
        QObject::connect(c.convert, &QAction::triggered, context, [convert] { convert(); });
    // Up passes -1 and down passes +1, which moveRow adds to the current row.
    QObject::connect(c.up, &QAction::triggered, context, [move] { move(-1); });
    QObject::connect(c.down, &QAction::triggered, context, [move] { move(1); });
}

// The returned layout has no parent, so the caller must add it to the dialog. The note label takes
// the stretch, which pushes both buttons to the right.
QHBoxLayout *TVariableGrid::noteAndButtons(QDialog *dialog, const QString &note)
{
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(note, dialog), 1);
    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return bottom;
}
