// The designer window's menus, toolbars, status bar and cell context menu. Commands that have no
// body yet tell the user so; 保存, 返回, 撤消 and 重做 work.
#include "CellDesigner.h"
#include "CommandRefusal.h"

#include "LineStyles.h"

#include "MessageService.h"
#include "SelectedCustomDateFrm.h"
#include "TCell.h"
#include "ThemeIcons.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Turns a u"" literal into a QString. Every Chinese caption in this file passes through it, so the
// text reaches Qt as UTF-16 and never goes through a narrow-string codec.
QString S(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// The caption of a control without its accelerator and ellipsis ("插入表页(&I)..." -> "插入表页").
QString plainCaption(QString caption)
{
    // A one-character accelerator in parentheses is removed first, so "插入表页(&I)..." loses "(&I)"
    // whole. If the ampersand went first, "(I)" would stay behind.
    caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    // An accelerator without parentheses leaves only its ampersand, which goes here: "&Save" gives
    // "Save".
    caption.remove(QLatin1Char('&'));
    // The ellipsis goes wherever it stands. trimmed() strips only the ends, so "清除内容(&C)     Del"
    // keeps its inner spaces and becomes "清除内容     Del".
    caption.remove(QStringLiteral("..."));
    return caption.trimmed();
}

// Where a context-menu id leads: a command of the action list, a menu item or a toolbar button.
struct PopupDef {
    // Cell1MenuStart compares this with the section the control reports and adds only the rows of
    // that section.
    int section;
    // Passed to AddPopupMenuItem and reported back to Cell1MenuCommand. The ids in the table are
    // all distinct (1000 to 1049, plus 8000), so the first match by id is the only one.
    int id;
    const char16_t *caption;   // nullptr: a separator
    // Passed unchanged to AddPopupMenuItem. The table sets 1 on two separators only. The generated
    // sheet list uses 8 for the current sheet.
    int flags;
    // Resolved by Cell1MenuCommand. A leading "#" names a case handled there by hand. Any other
    // name is tried as a command, then as any QAction by object name, then as a tool button.
    // Separators have nullptr here and are never acted on.
    const char *target;
};

// Sections: 1 cell, 2 row header, 3 column header, 5 sheet tabs; 6 (sheet list) is built from
// the sheets. Captions of 8000 and 1049 depend on the cell and the sheet.
const PopupDef kPopup[] = {
    {1, 1000, u"剪切(&T)", 0, "EditCut"},
    {1, 1001, u"复制(&C)", 0, "EditCopy"},
    {1, 1002, u"粘贴(&P)", 0, "EditPaste"},
    {1, 1003, u"选择性粘贴(&S)...", 0, "EditSpecialPaste"},
    {1, 1004, nullptr, 0, nullptr},
    {1, 1005, u"输入公式(&I)", 0, "FormulaInput"},
    {1, 8000, u"", 0, "mnuInsertTip"},
    {1, 1006, u"格式刷(&M)", 0, "#FormatPainter"},
    {1, 1007, nullptr, 0, nullptr},
    {1, 1008, u"清除内容(&C)     Del", 0, "EditClearContent"},
    {1, 1009, u"清除公式(&L)", 0, "EditClearFormula"},
    {1, 1010, u"清除全部(&A)", 0, "EditClearAll"},
    {1, 1011, nullptr, 0, nullptr},
    {1, 1012, u"单元格格式(&C)...", 0, "FormatCell"},
    {1, 1013, u"超级链接(&H)...", 0, "mnuEditHyperlink"},
    {2, 1014, u"剪切(&T)", 0, "EditCut"},
    {2, 1015, u"复制(&C)", 0, "EditCopy"},
    {2, 1016, u"粘贴(&P)", 0, "EditPaste"},
    {2, 1017, u"选择性粘贴(&S)...", 0, "EditSpecialPaste"},
    {2, 1018, nullptr, 1, nullptr},
    {2, 1019, u"插入表行(&I)", 0, "TB_FormatRowInsertRow"},
    {2, 1020, u"删除表行(&D)", 0, "TB_FormatRowDelRow"},
    {2, 1021, u"追加表行(&A)", 0, "TB_FormatRowAppendRow"},
    {2, 1022, nullptr, 0, nullptr},
    {2, 1023, u"行高(&H)...", 0, "mnuFormatRowHeight"},
    {2, 1024, u"最适合行高(&B)", 0, "mnuFormatRowBestHeight"},
    {2, 1025, u"隐藏(&N)", 0, "mnuFormatRowHidden"},
    {2, 1026, u"取消隐藏(&U)", 0, "mnuFormatRowUnhidden"},
    {3, 1027, u"剪切(&T)", 0, "EditCut"},
    {3, 1028, u"复制(&C)", 0, "EditCopy"},
    {3, 1029, u"粘贴(&P)", 0, "EditPaste"},
    {3, 1030, u"选择性粘贴(&S)...", 0, "EditSpecialPaste"},
    {3, 1031, nullptr, 1, nullptr},
    {3, 1032, u"插入表列(&I)", 0, "TB_FormatColInsertCol"},
    {3, 1033, u"删除表列(&D)", 0, "TB_FormatColDelCol"},
    {3, 1034, u"追加表列(&A)", 0, "TB_FormatColAppendCol"},
    {3, 1035, nullptr, 0, nullptr},
    {3, 1036, u"列宽(&W)", 0, "mnuFormatColWidth"},
    {3, 1037, u"最适合列宽(&W)", 0, "mnuFormatRowBestWidth"},
    {3, 1038, u"隐藏(&N)", 0, "mnuFormatColHidden"},
    {3, 1039, u"取消隐藏(&U)", 0, "mnuFormatColUnhidden"},
    {5, 1040, u"插入表页(&I)...", 0, "mnuSheetInsert"},
    {5, 1041, u"删除表页(&D)", 0, "#DropSheet"},
    {5, 1042, u"追加表页(&A)...", 0, "mnuSheetAppend"},
    {5, 1043, nullptr, 0, nullptr},
    {5, 1044, u"重命名(&R)...", 0, "mnuSheetRename"},
    {5, 1045, u"表页排序(&S)...", 0, "mnuSheetStyleSheetSort"},
    {5, 1046, nullptr, 0, nullptr},
    {5, 1047, u"表尺寸(&F)...", 0, "mnuFormatSheetSize"},
    {5, 1048, u"表页另存为(&O)...", 0, "mnuFileSaveSheet"},
    {5, 1049, u"", 0, "mnuSheetProtect"},
};

// Sheet i of section 6 gets the id 1050 + i, so the third sheet is 1052. Cell1MenuCommand tests
// this range before the fixed table and subtracts the base to get the index back.
constexpr int kSheetListBase = 1050;

// The freedesktop icon of each toolbar button ("quarrow-...": the programs' own pictures); the
// caption stays its tooltip. No two commands share a picture.
struct ButtonIcon {
    // Object name of a tool button, as BuildToolBars gives it.
    const char *button;
    // Icon name handed to SetButtonIcon.
    const char *icon;
};
// Applied by object name at the very end of BuildToolBars. An entry whose button is not found
// there is skipped.
const ButtonIcon kButtonIcons[] = {
    // ToolBar1
    {"ToolButton1", "go-previous"}, {"ToolButton2", "document-save"}, {"ToolButton5", "document-print"},
    {"ToolButton13", "document-print-preview"}, {"ToolButton6", "edit-cut"}, {"ToolButton7", "edit-copy"},
    {"spdbtnPaste", "edit-paste"}, {"ToolButton9", "gnumeric-brush"}, {"TB_Undo", "edit-undo"},
    {"TB_Redo", "edit-redo"}, {"ToolButton22", "view-sort-ascending"}, {"ToolButton24", "view-sort-descending"},
    {"ToolButton18", "quarrow-sum-rows"}, {"ToolButton19", "quarrow-sum-columns"}, {"ToolButton20", "quarrow-sum-both"},
    {"ToolButton21", "insert-math-expression"}, {"ToolButton26", "office-chart-bar"}, {"ToolButton17", "edit-find"},
    {"spdbtnGridBack", "view-grid"}, {"TB_VScrollPage", "quarrow-page-break-vertical"},
    {"TB_HScrollPage", "quarrow-page-break-horizontal"}, {"TB_ViewPage", "quarrow-page-breaks-show"},
    // ToolBar2
    {"TB_FormatColInsertCol", "edit-table-insert-column-left"}, {"TB_FormatColAppendCol", "edit-table-insert-column-right"},
    {"TB_FormatColDelCol", "edit-table-delete-column"}, {"TB_FormatRowInsertRow", "edit-table-insert-row-above"},
    {"TB_FormatRowAppendRow", "edit-table-insert-row-below"}, {"TB_FormatRowDelRow", "edit-table-delete-row"},
    {"ToolButton36", "quarrow-sheet-size"}, {"ToolButton38", "edit-table-cell-merge"},
    {"ToolButton39", "edit-table-cell-split"}, {"ToolButton40", "object-rows"}, {"ToolButton41", "object-columns"},
    {"ToolButton27", "window-pin"}, {"ToolButton59", "quarrow-cell-from-previous-sheet"},
    {"ToolButton60", "quarrow-cell-from-next-sheet"},
    {"ToolButton44", "object-locked"}, {"ToolButton45", "object-unlocked"}, {"spdbtnDate", "view-calendar-day"},
    {"spdbtnTime", "clock"}, {"ToolButton49", "insert-image"}, {"ToolButton47", "insert-link"},
    {"btn2", "quarrow-seal"}, {"spdbtnFill", "quarrow-fill-repeat"}, {"ToolButton52", "format-list-ordered"},
    // ToolBar3
    {"TB_FontStyleBold", "format-text-bold"}, {"TB_FontStyleItalic", "format-text-italic"},
    {"TB_FontStyleUnderline", "format-text-underline"}, {"spdbtnBackColor", "format-fill-color"},
    {"spdbtnTextColor", "format-text-color"}, {"btnRGBColorAnalyze", "color-picker"}, {"TB_TextStyle", "text-wrap"},
    {"TB_FontAlignLeft", "format-justify-left"}, {"TB_FontAlignBet1", "format-justify-center"},
    {"TB_FontAlignRight", "format-justify-right"}, {"TB_FontAligntop", "format-align-vertical-top"},
    {"TB_FontAlignBet2", "format-align-vertical-center"}, {"TB_FontAlignbottom", "format-align-vertical-bottom"},
    {"spdbtnDrawLine", "format-border-set-all"}, {"spdbtnClearGrid", "draw-eraser"},
    {"spdbtnNumType", "format-number-percent"}, {"spdbtnSeparator", "gnumeric-format-thousand-separator"},
    {"ToolButton8", "format-text-symbol"},
    // tlbVarCell
    {"tbtnDataExistingVarHint", "edit-select"}, {"tbtnSelectedRangeChangeToVarCell", "tag-new"},
    {"tbtnAutoChangeToVarCell", "quarrow-mark-by-color"}, {"tbtnCellSetVar", "code-variable"},
    {"tbtnVarCellColorScheme", "color-management"}, {"tbtnCancelAllVarCells", "tag-delete"},
    {"ToolButton11", "edit-clear-all"}, {"tbtnAutoIdentVar", "tools-wizard"}, {"tbtnClearSpace", "edit-clear"},
    {"ToolButton28", "resource-calendar-insert"}, {"ToolButton30", "quarrow-calendar-remove"}, {"tbtnVarOther", "overflow-menu"},
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Building blocks

QAction *TCellDesignerFrm::makeCommand(const char *name, const QString &caption, const QString &hint,
                                       bool checkable)
{
    // Every command is parented to m_actionList. That is how BuildUi's last loop finds the
    // commands that were never wired. An empty caption falls back to the hint, so toolbar-only
    // commands made with QString() still have text.
    auto *action = new QAction(caption.isEmpty() ? hint : caption, m_actionList);
    // This name is the key that wire() and the cmd() helper pass to command(). Linked items and
    // buttons copy it into their "command" property.
    action->setObjectName(QLatin1String(name));
    // With no hint, the tooltip is the caption cleaned by plainCaption: "另存为(&A)..." gives "另存为".
    // linkButton later shows this tooltip as the button text when it is given no hint of its own.
    action->setToolTip(hint.isEmpty() ? plainCaption(caption) : hint);
    // The status tip is the hint alone and stays empty when no hint is given.
    action->setStatusTip(hint);
    // Checkability is fixed here. Linked menu items copy it once in linkItem; buttons are made
    // checkable separately on the button.
    action->setCheckable(checkable);
    return action;
}

// Runs the dialog through Messages::execDialog. Returns true only for QDialog::Accepted; any other
// result, rejection included, gives false.
bool TCellDesignerFrm::runDialog(QDialog &dialog)
{
    return Messages::execDialog(&dialog) == QDialog::Accepted;
}

// The combo-box counterpart of wire(). Boxes are bound through m_refusal, not through commands, so
// this refreshes the undo/redo and formatting state itself after the body runs.
void TCellDesignerFrm::runBoxCommand(const std::function<void()> &body)
{
    body();
    // The refresh follows the body, so UpdateFormatState rewrites m_fontName and m_fontSize from
    // the current cell after the change has been applied.
    UpdateUndoRedoState();
    UpdateFormatState();
}

// Connects a command to its body and marks it "wired". BuildUi's last loop checks that mark. A
// command must therefore be wired before that loop runs, or it also gets the not-available
// handler.
void TCellDesignerFrm::wire(const char *commandName, std::function<void()> body)
{
    // The name must be one that makeCommand gave in BuildMenus or BuildToolBars. Both run in
    // BuildUi before its first wire call.
    QAction *action = command(QLatin1String(commandName));
    Q_ASSERT(action);
    action->setProperty("wired", true);
    // The body is moved into the lambda, so the std::function lives as long as the connection
    // does.
    connect(action, &QAction::triggered, this, [this, body = std::move(body)] {
        body();
        // Undo/redo is re-read after each command because any command may have added a history
        // step or removed one.
        UpdateUndoRedoState();
        // The toolbar shows what the current cell has after every command, not what was clicked.
        UpdateFormatState();
    });
}

// Makes a menu item that mirrors a command. It copies the text (unless a caption is given),
// checkability, checked and enabled state now, and follows later changes through QAction::changed.
// Its trigger is routed by m_refusal.
QAction *TCellDesignerFrm::linkItem(QMenu *menu, const char *name, QAction *command, const QString &caption)
{
    QAction *item = menu->addAction(caption.isEmpty() ? command->text() : caption);
    item->setObjectName(QLatin1String(name));
    // Records the object name of the command this item stands for.
    item->setProperty("command", command->objectName());
    item->setCheckable(command->isCheckable());
    item->setChecked(command->isChecked());
    item->setEnabled(command->isEnabled());
    // Hands the item and its command to m_refusal, which decides what a trigger of the item does.
    m_refusal->bindItem(item, command);
    // The item is the context, so the connection ends when the item is destroyed. Only enabled and
    // checked follow the command. Text set on the command later does not reach the item, which is
    // why UpdateFormatState renames the item "mnuInsertTip" directly.
    connect(command, &QAction::changed, item, [item, command] {
        item->setEnabled(command->isEnabled());
        item->setChecked(command->isChecked());
    });
    return item;
}

QAction *TCellDesignerFrm::deadItem(QMenu *menu, const char *name, const QString &caption)
{
    // A menu item without a command: shown, but disabled.
    QAction *item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    item->setEnabled(false);
    return item;
}

// The name is optional. BuildMenus names the two separators of the data menu, "N34" and "mniN26",
// around the variable-cell items.
QAction *TCellDesignerFrm::separator(QMenu *menu, const char *name)
{
    QAction *item = menu->addSeparator();
    if (name)
        item->setObjectName(QLatin1String(name));
    return item;
}

// The toolbar counterpart of linkItem. The button text equals its tooltip (the hint, or else the
// command's tooltip) until an icon is set. The button is enabled as the command is, and a click
// goes through m_refusal->bindButton to command->trigger().
QToolButton *TCellDesignerFrm::linkButton(QToolBar *bar, const char *name, QAction *command,
                                          const QString &hint)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QLatin1String(name));
    const QString tip = hint.isEmpty() ? command->toolTip() : hint;
    button->setText(tip);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setProperty("command", command->objectName());
    // Only the enabled state follows the command. The checked state of checkable buttons is set on
    // the buttons themselves, by the user and by UpdateFormatState.
    button->setEnabled(command->isEnabled());
    m_refusal->bindButton(button, [command] { command->trigger(); });
    connect(command, &QAction::changed, button, [button, command] { button->setEnabled(command->isEnabled()); });
    bar->addWidget(button);
    return button;
}

// A button with no command behind it. bindButton routes its click to notAvailable with the hint,
// so the user is told that this tool has nothing to run.
QToolButton *TCellDesignerFrm::pendingButton(QToolBar *bar, const char *name, const QString &hint,
                                             bool checkable)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QLatin1String(name));
    button->setText(hint);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    m_refusal->bindButton(button, [this, hint] { notAvailable(hint); });
    bar->addWidget(button);
    return button;
}

// MenuButtonPopup splits the button: the main part triggers the command and the arrow opens the
// menu. BuildUi wires BarFill, BarDate, BarTime, BarDrawLine and BarClearGrid to RunDefaultItem of
// their menus, so for those five the main part runs the menu's default item.
QToolButton *TCellDesignerFrm::dropButton(QToolBar *bar, const char *name, QAction *command, QMenu *menu)
{
    QToolButton *button = linkButton(bar, name, command);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    return button;
}

// The popup is parented to the window, so BuildUi's findChild can reach it by name, e.g. "pmFill"
// in runDefault.
QMenu *TCellDesignerFrm::makePopup(const char *name)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

// ---------------------------------------------------------------------------------------------
// The window

void TCellDesignerFrm::BuildUi()
{
    // Must exist before BuildMenus and BuildToolBars, since makeCommand parents each command to
    // it. The loop at the end of BuildUi lists its direct children.
    m_actionList = new QObject(this);
    m_actionList->setObjectName(QStringLiteral("ActionList1"));
    // Made before any menu or toolbar, since linkItem, linkButton, pendingButton and the combo
    // boxes all bind through it.
    m_refusal = new CommandRefusal(this);

    // The control exists before any Connect call below, and those calls use m_cell.
    m_cell = new TCell(this);
    m_cell->setObjectName(QStringLiteral("Cell1"));
    // The surface is made now, not on the first show: a view made inside that show stays hidden.
    m_cell->view();

    auto *menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MainMenu1"));
    // A plain widget. BuildToolBars gives it a vertical layout that stacks the toolbars one per
    // row.
    auto *coolBar = new QWidget(this);
    coolBar->setObjectName(QStringLiteral("CoolBar1"));

    // Menus come first: BuildToolBars reuses commands that BuildMenus made, e.g. "FileBack",
    // "EditCut" and "EditSpecialChar", through command(). It also makes the popups that runDefault
    // looks up below.
    BuildMenus(menuBar);
    BuildToolBars(coolBar);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    // The status label takes stretch 1, so it fills the bar. The size grip is off because the bar
    // sits in a layout, not at a window corner.
    m_statusLabel = new QLabel(S(u"提示: 单击“后退”按钮，返回到主窗体。"), m_statusBar);
    m_statusBar->addWidget(m_statusLabel, 1);

    // setMenuBar puts the menu bar above everything else. The cell takes stretch 1, so all extra
    // height goes to the sheet, not to the toolbars or the status bar.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(coolBar);
    layout->addWidget(m_cell, 1);
    layout->addWidget(m_statusBar);

    // Only these commands are wired here directly. Each Connect call below wires its own group of
    // commands.
    wire("FileSave", [this] { FileSave(); });
    wire("FileBack", [this] { FileBack(); });
    // The second refresh stands in for the idle update of the two actions.
    wire("EditUndo", [this] {
        UpdateUndoRedoState();
        m_cell->Undo();
        UpdateUndoRedoState();
    });
    wire("EditRedo", [this] {
        UpdateUndoRedoState();
        m_cell->Redo();
        UpdateUndoRedoState();
    });
    // The popup is looked up by object name now, so it must already have been made by
    // BuildToolBars. The drop button of each of these five commands then runs the default item of
    // its menu: for "pmFill" that is PMenu_FillRepeat, for "pmDate" PMenu_Date1.
    auto runDefault = [this](const char *commandName, const char *menuName) {
        QMenu *menu = findChild<QMenu *>(QLatin1String(menuName));
        wire(commandName, [this, menu] { RunDefaultItem(menu); });
    };
    runDefault("BarFill", "pmFill");
    runDefault("BarDate", "pmDate");
    runDefault("BarTime", "pmTime");
    runDefault("BarDrawLine", "pmDrawGridLine");
    runDefault("BarClearGrid", "pmClearGridLine");
    // These calls must all come before the fallback loop below, which only skips commands already
    // marked "wired".
    ConnectVarCellCommands();
    ConnectFormulaCommands();
    ConnectEditCommands();
    ConnectFileCommands();
    ConnectFormatCommands();
    ConnectSheetCommands();
    ConnectRowCommands();
    ConnectViewCommands();

    // Every other command of the list still has to come.
    const auto commands = m_actionList->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly);
    // FindDirectChildrenOnly keeps to the commands themselves. Each command still unmarked is
    // connected to notAvailable with its own text, so it tells the user by name that it is not
    // available.
    for (QAction *action : commands) {
        if (!action->property("wired").toBool())
            connect(action, &QAction::triggered, this, [this, action] { notAvailable(action->text()); });
    }

    // The Cell control's events.
    m_cell->connectAllowEditCell(this, [this](int col, int row, int &approve) {
        UpdateUndoRedoState();
        // The calendar takes the edit of a date cell, unless a typed key begins it.
        if (PickCellDate(m_cell, col, row))
            approve = 0;
    });
    // A date typed into a date cell is read as a date, or refused with a message.
    m_cell->connectCommitCellEdit(this, [this](int col, int row, int sheet, QString &text, int &answer) {
        // The answer goes back to the control through the reference. What its values mean is
        // decided by CommitCellDate.
        answer = CommitCellDate(m_cell, col, row, sheet, text);
    });
    // The click position is not needed, since UpdateFormatState reads the current cell itself.
    connect(m_cell, &TCell::OnMouseLClick, this, [this](int, int) { UpdateFormatState(); });
    connect(m_cell, &TCell::OnSheetChanged, this, [this](int) {
        UpdateUndoRedoState();
        UpdateFormatState();
        // The protect item speaks of the sheet shown, so its Tag never opens the wrong dialog.
        UpdateProtectMenu();
    });
    // Keyboard moves refresh the toolbar too: a style button left from another cell would write
    // its stale state into the cell the next command reaches.
    connect(m_cell, &TCell::OnSelChanged, this, [this](int, int, int, int) {
        UpdateUndoRedoState();
        UpdateFormatState();
    });
    // A changed cell only touches history, so just undo/redo is re-read here.
    connect(m_cell, &TCell::OnChangeCell, this, [this](int, int, int) { UpdateUndoRedoState(); });
    // The sheet's own paste, cut and delete keys change cells without a cell event: the
    // workbook's report of every finished change keeps the two commands right.
    connect(m_cell->workbook(), &cellctrl::Workbook::changed, this, [this] { UpdateUndoRedoState(); });
    // The sheet's own undo and redo keys reach the control without a command of ours: the bar,
    // the two actions and the protect item are re-read after every step, however it was asked.
    connect(m_cell, &TCell::historyMoved, this, [this] {
        UpdateUndoRedoState();
        UpdateFormatState();
        UpdateProtectMenu();
    });
    // The two halves of the context menu: Cell1MenuStart adds the items of a section, and
    // Cell1MenuCommand acts on the id picked.
    connect(m_cell, &TCell::OnMenuStart, this, &TCellDesignerFrm::Cell1MenuStart);
    connect(m_cell, &TCell::OnMenuCommand, this, &TCellDesignerFrm::Cell1MenuCommand);
    connect(m_cell, &TCell::OnButtonCellClicked, this, &TCellDesignerFrm::Cell1ButtonCellClicked);
}

// Each item is a command from makeCommand linked by linkItem. Commands and items carry different
// object names, e.g. command "C1Click" behind item "C1". The kPopup targets use either kind of
// name.
void TCellDesignerFrm::BuildMenus(QMenuBar *bar)
{
    // --- 文件(&F)
    QMenu *file = bar->addMenu(S(u"文件(&F)"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // The shortcut sits on the menu item, not on the command.
    linkItem(file, "miFileSave", makeCommand("FileSave", S(u"保存(&S)"), S(u"保存")))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    linkItem(file, "A4", makeCommand("A4Click", S(u"另存为(&A)...")));
    linkItem(file, "mnuFileSaveSheet", makeCommand("mnuFileSaveSheetClick", S(u"表页另存为(&H)...")));
    separator(file);
    QMenu *read = file->addMenu(S(u"读入文件(&I)"));
    read->setObjectName(QStringLiteral("I1"));
    linkItem(read, "N11", makeCommand("N11Click", S(u"文本文件(&T)...")));
    linkItem(read, "ExcelE1", makeCommand("ExcelE1Click", S(u"Excel文件(&E)...")));
    QMenu *write = file->addMenu(S(u"输出文件(&E)"));
    write->setObjectName(QStringLiteral("E3"));
    linkItem(write, "T5", makeCommand("T5Click", S(u"文本文件(&T)...")));
    linkItem(write, "HTMLH1", makeCommand("HTMLH1Click", S(u"HTML文件(&H)...")));
    linkItem(write, "ExcelE2", makeCommand("ExcelE2Click", S(u"Excel文件(&E)...")));
    linkItem(write, "PDFP1", makeCommand("PDFP1Click", S(u"PDF文件(&P)...")));
    separator(file);
    linkItem(file, "miFilePageSetting", makeCommand("FilePageSetting", S(u"页面设置(&U)...")));
    linkItem(file, "miFilePrintPreview", makeCommand("FilePrintPreview", S(u"打印预览(&V)..."), S(u"打印预览")));
    linkItem(file, "miFilePrint", makeCommand("FilePrintWithDlg", S(u"打印(&P)...")))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // This command has no menu item. The print button of ToolBar1 looks it up by this name.
    makeCommand("FilePrintWithoutDlg", S(u"打印(&P)"), S(u"打印"));
    separator(file);
    // Alt+F4 leads to FileBack, which BuildUi wires to FileBack().
    linkItem(file, "miFileExit", makeCommand("FileBack", S(u"返回(&B)")))
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    // --- 编辑(&E)
    QMenu *edit = bar->addMenu(S(u"编辑(&E)"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    linkItem(edit, "mnuEditUndo", makeCommand("EditUndo", S(u"撤消(&U)"), S(u"撤消")))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    linkItem(edit, "mnuEditRedo", makeCommand("EditRedo", S(u"重做(&R)"), S(u"重做")))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    separator(edit);
    linkItem(edit, "mnuEditCut", makeCommand("EditCut", S(u"剪切(&T)"), S(u"剪切")));
    linkItem(edit, "mnuEditCopy", makeCommand("EditCopy", S(u"复制(&C)"), S(u"复制")));
    linkItem(edit, "mnuEditPaste", makeCommand("EditPaste", S(u"粘贴(&P)"), S(u"粘贴")));
    linkItem(edit, "mnuEditPasteSpecial", makeCommand("EditSpecialPaste", S(u"选择性粘贴(&S)...")));
    separator(edit);
    linkItem(edit, "F1", makeCommand("EditFind", S(u"查找(&F)..."), S(u"查找")));
    linkItem(edit, "H1", makeCommand("EditReplace", S(u"替换(&H)...")));
    linkItem(edit, "G1", makeCommand("EditGoto", S(u"定位(&G)...")));
    separator(edit);
    linkItem(edit, "A1", makeCommand("EditSelectAll", S(u"全选(&A)")));
    QMenu *clear = edit->addMenu(S(u"清除(&R)"));
    clear->setObjectName(QStringLiteral("R2"));
    linkItem(clear, "mnuEditClearContent", makeCommand("EditClearContent", S(u"清除内容(&C)")));
    linkItem(clear, "mnuEditClearFormula", makeCommand("EditClearFormula", S(u"清除公式(&L)")))
        ->setVisible(false);    // reached from the cell context menu only
    linkItem(clear, "H2", makeCommand("EditClearHyperlink", S(u"清除超级链接(&H)")));
    linkItem(clear, "F2", makeCommand("EditClearFormat", S(u"清除格式(&F)")));
    linkItem(clear, "mnuEditClearAll", makeCommand("EditClearAll", S(u"清除全部(&A)")));
    QMenu *fill = edit->addMenu(S(u"填充(&F)"));
    fill->setObjectName(QStringLiteral("EditFill"));
    linkItem(fill, "D1", makeCommand("EditFillDown", S(u"向下填充(&D)")));
    linkItem(fill, "R3", makeCommand("EditFillRight", S(u"向右填充(&R)")));
    linkItem(fill, "U2", makeCommand("EditFillUp", S(u"向上填充(&U)")));
    linkItem(fill, "L2", makeCommand("EditFillLeft", S(u"向左填充(&L)")));
    separator(fill);
    linkItem(fill, "P2", makeCommand("EditFileRepeat", S(u"重复填充(&P)")));
    linkItem(fill, "S2", makeCommand("S2Click", S(u"序列填充(&S)")));
    linkItem(edit, "W1", makeCommand("EditFillBetweenSheet", S(u"垂直填充(&W)")));
    linkItem(edit, "Y1", makeCommand("EditSpecialChar", S(u"插入特殊符号(&Y)..."), S(u"特殊字符")));
    linkItem(edit, "mnuEditHyperlink", makeCommand("EditHyperlink", S(u"超级链接(&K)...")));

    // --- 视图(&V)
    QMenu *view = bar->addMenu(S(u"视图(&V)"));
    view->setObjectName(QStringLiteral("mnuView"));
    linkItem(view, "T6", makeCommand("T6Click", S(u"工具栏(&T)")));
    linkItem(view, "B1", makeCommand("ViewGridPic", S(u"表格背景图片(&B)...")));
    separator(view);
    // Checkable but starting unchecked, unlike the five switches below.
    linkItem(view, "miFreeze", makeCommand("ViewFreeze", S(u"不滚动行列(&F)"), QString(), true));
    // Each row pairs a menu item name with its command name and caption.
    struct Switch { const char *item; const char *command; const char16_t *caption; };
    static const Switch kSwitches[] = {
        {"miSheetLabel", "ViewSheetLabel", u"页签(&S)"},
        {"miRowLabel", "ViewRowLabel", u"行标(&R)"},
        {"miColLabel", "ViewColLabel", u"列标(&C)"},
        {"miHScroll", "ViewHScroll", u"水平滚动条(&H)"},
        {"miVScroll", "ViewVScroll", u"垂直滚动条(&V)"},
    };
    // Each switch command is checked before linking. linkItem copies that state, so the item shows
    // checked from the start, and later changes follow through QAction::changed.
    for (const Switch &s : kSwitches) {
        QAction *cmd = makeCommand(s.command, S(s.caption), QString(), true);
        cmd->setChecked(true);
        linkItem(view, s.item, cmd);
    }

    // --- 格式(&F)
    QMenu *format = bar->addMenu(S(u"格式(&F)"));
    format->setObjectName(QStringLiteral("mnuFormat"));
    linkItem(format, "mnuFormatCell", makeCommand("FormatCell", S(u"设置单元格格式(&C)...")));
    linkItem(format, "mnuFormatSheetSize", makeCommand("FormatSheetSize", S(u"表页尺寸(&S)...")));
    separator(format);
    QMenu *rows = format->addMenu(S(u"表行(&H)"));
    rows->setObjectName(QStringLiteral("R4"));
    linkItem(rows, "I3", makeCommand("I3Click", S(u"插入表行(&I)...")));
    linkItem(rows, "D2", makeCommand("D2Click", S(u"删除表行(&D)...")));
    linkItem(rows, "A6", makeCommand("A6Click", S(u"追加表行(&A)...")));
    separator(rows);
    linkItem(rows, "mnuFormatRowHeight", makeCommand("mnuFormatRowHeightClickClick", S(u"行高(&H)...")));
    linkItem(rows, "mnuFormatRowBestHeight", makeCommand("mnuFormatRowBestHeightClickClick", S(u"最适合行高(&H)")));
    separator(rows);
    linkItem(rows, "mnuFormatRowHidden", makeCommand("mnuFormatRowHiddenClickClick", S(u"隐藏(&N)")));
    linkItem(rows, "mnuFormatRowUnhidden", makeCommand("mnuFormatRowUnhiddenClickClick", S(u"取消隐藏(&U)")));
    QMenu *cols = format->addMenu(S(u"表列(&L)"));
    cols->setObjectName(QStringLiteral("L3"));
    linkItem(cols, "I4", makeCommand("I4Click", S(u"插入表列(&I)...")));
    linkItem(cols, "D6", makeCommand("D6Click", S(u"删除表列(&D)...")));
    linkItem(cols, "A7", makeCommand("A7Click", S(u"追加表列(&A)...")));
    separator(cols);
    linkItem(cols, "mnuFormatColWidth", makeCommand("mnuFormatColWidthClickClick", S(u"列宽(&W)")));
    // This column command carries a Row name. Context-menu entry 1037 targets the item name
    // "mnuFormatRowBestWidth". No command has that name, so Cell1MenuCommand reaches the item
    // through findChild and triggers it only while it is enabled.
    linkItem(cols, "mnuFormatRowBestWidth", makeCommand("mnuFormatRowBestWidthClick", S(u"最合适列宽(&W)")));
    separator(cols);
    linkItem(cols, "mnuFormatColHidden", makeCommand("mnuFormatColHiddenClickClick", S(u"隐藏(&N)")));
    linkItem(cols, "mnuFormatColUnhidden", makeCommand("mnuFormatColUnhiddenClickClick", S(u"取消隐藏(&U)")));
    separator(format);
    // UpdateFormatState finds this item by its name "mnuInsertTip" and switches it between 插入注释
    // and 编辑注释 according to the current cell's tip. Context-menu entry 8000 targets the same item.
    linkItem(format, "mnuInsertTip", makeCommand("mnuInsertTipClick", S(u"插入注释(&N)...")));
    linkItem(format, "D3", makeCommand("FormatLine", S(u"画线/抹线(&D)...")));
    linkItem(format, "P3", makeCommand("FormatInsertPic", S(u"插入图片(&P)...")));
    linkItem(format, "L4", makeCommand("FormatDelPic", S(u"删除背景图片(&L)...")));
    separator(format);
    linkItem(format, "M1", makeCommand("FormatMerge", S(u"设置组合(&M)")));
    linkItem(format, "U4", makeCommand("FormatUnMerge", S(u"取消组合(&U)")));
    separator(format);
    linkItem(format, "A8", makeCommand("A8Click", S(u"添加行分显示(&A)")));
    linkItem(format, "B6", makeCommand("B6Click", S(u"删除行分级显示(&B)")));
    linkItem(format, "C6", makeCommand("C6Click", S(u"添加列分级显示(&C)")));
    linkItem(format, "D7", makeCommand("D7Click", S(u"删除列分级显示(&D)")));
    linkItem(format, "R10", makeCommand("R10Click", S(u"删除全部分级显示(&R)")));

    // --- 公式(&M)
    QMenu *formula = bar->addMenu(S(u"公式(&M)"));
    formula->setObjectName(QStringLiteral("mnuFormula"));
    linkItem(formula, "mnuFormulaInput", makeCommand("FormulaInput", S(u"输入公式(&I)"), S(u"输入公式")));
    linkItem(formula, "B2", makeCommand("FormulaBatchInput", S(u"批量录入公式(&B)...")));
    linkItem(formula, "S4", makeCommand("FormulaFillSerial", S(u"填充公式序列(&S)")));
    separator(formula);
    linkItem(formula, "D4", makeCommand("FormulaShow", S(u"定义单元显示公式(&D)...")));
    linkItem(formula, "E2", makeCommand("FormulaColor", S(u"定义单元颜色公式(&E)...")));
    separator(formula);
    linkItem(formula, "L5", makeCommand("FormulaList", S(u"公式列表(&L)...")));
    linkItem(formula, "A5", makeCommand("FormulaAuditing", S(u"审核公式(&A)")));
    linkItem(formula, "C4", makeCommand("FormulaCalculateAll", S(u"重算全表(&C)")));

    // --- 数据(&D); the items from N34 on are the variable-cell tools.
    m_menuData = bar->addMenu(S(u"数据(&D)"));
    m_menuData->setObjectName(QStringLiteral("mnuData"));
    QMenu *data = m_menuData;
    linkItem(data, "R5", makeCommand("DataRotate", S(u"数据转置(&R)...")));
    linkItem(data, "B3", makeCommand("DataBlance", S(u"舍位平衡(&B)...")));
    linkItem(data, "S5", makeCommand("DataRangeSort", S(u"区域排序(&S)...")));
    linkItem(data, "Q1", makeCommand("DataRangeQuery", S(u"区域查询(&Q)...")));
    separator(data);
    linkItem(data, "T2", makeCommand("DataRange3DEasySum", S(u"简单区域汇总(&T)...")));
    linkItem(data, "Y2", makeCommand("DataRangeClassSum", S(u"区域分类汇总(&Y)...")));
    linkItem(data, "R6", makeCommand("DataRange3DSum", S(u"页间区域汇总(&R)...")));
    linkItem(data, "V2", makeCommand("DataRange3DView", S(u"页间区域透视(&V)...")));
    linkItem(data, "Q2", makeCommand("DataRange3DQuery", S(u"页间区域查询(&Q)...")));
    linkItem(data, "Q3", makeCommand("DataSheet3DQuery", S(u"表间区域查询(&Q)...")));
    separator(data);
    linkItem(data, "C5", makeCommand("DataWzdChart", S(u"图表向导(&C)..."), S(u"图表向导")));
    // A named separator that marks where the variable-cell items begin.
    separator(data, "N34");
    linkItem(data, "N35", makeCommand("N35Click", S(u"添加变量(&J)...")));
    linkItem(data, "mniDataExistingVarHint",
             makeCommand("actDataExistingVarHint", S(u"标识含变量单元格(&H)")));
    linkItem(data, "mniSelectedRangeChangeToVarCell",
             makeCommand("actSelectedRangeChangeToVarCell", S(u"选区标记为变量格(&O)")));
    linkItem(data, "mniAutoChangeToVarCell",
             makeCommand("actAutoChangeToVarCell", S(u"默认标记为变量格(&Z)")));
    linkItem(data, "mniCellSetVar", makeCommand("actCellSetVar", S(u"单元格设置变量(&L)...")));
    linkItem(data, "mniVarCellColorScheme",
             makeCommand("actVarCellColorScheme", S(u"变量格背景色的颜色方案(&Y)...")));
    separator(data, "mniN26");
    linkItem(data, "mniCancelAllVarCells", makeCommand("actCancelAllVarCells", S(u"撤销所有的变量格(&X)")));

    // --- 表页(&S)
    QMenu *sheet = bar->addMenu(S(u"表页(&S)"));
    sheet->setObjectName(QStringLiteral("mnuSheet"));
    linkItem(sheet, "mnuSheetRename", makeCommand("mnuSheetRenameClickClick", S(u"设置页签(&P)...")));
    // The one item with no command. It is a plain action whose "tag" property starts at 0.
    // mnuSheetProtectClick re-reads the tag through UpdateProtectMenu and opens the unlock dialog
    // when the tag is 1, the protect dialog otherwise.
    m_mnuSheetProtect = sheet->addAction(S(u"表页保护(&P)..."));
    m_mnuSheetProtect->setObjectName(QStringLiteral("mnuSheetProtect"));
    m_mnuSheetProtect->setProperty("tag", 0);
    // Because it is not in m_actionList, the fallback loop never touches it. It refreshes
    // undo/redo and the formatting state itself, as wire() does for commands.
    connect(m_mnuSheetProtect, &QAction::triggered, this, [this] {
        mnuSheetProtectClick();
        UpdateUndoRedoState();
        UpdateFormatState();
    });
    separator(sheet);
    linkItem(sheet, "mnuSheetInsert", makeCommand("mnuSheetInsertClick", S(u"插入表页(&I)...")));
    linkItem(sheet, "D8", makeCommand("D8Click", S(u"删除表页(&D)...")));
    // C1Click is wired by ConnectSheetCommands to DeleteCurrentSheet, which refuses to delete the
    // only sheet.
    linkItem(sheet, "C1", makeCommand("C1Click", S(u"删除当前表页(&C)")));
    linkItem(sheet, "mnuSheetAppend", makeCommand("mnuSheetAppendClick", S(u"追加表页(&A)...")));
    separator(sheet);
    linkItem(sheet, "mnuSheetStyleSheetSort", makeCommand("mnuSheetStyleSheetSortClick", S(u"格式页排序(&S)...")));
    linkItem(sheet, "mnuSheetDataSheetSort",
             makeCommand("mnuSheetDataSheetSortClickClick", S(u"数据页排序(&U)...")));
    linkItem(sheet, "M4", makeCommand("M4Click", S(u"表页管理(&M)...")));

    // --- 帮助(&H): the item keeps its own caption, not its action's.
    QMenu *help = bar->addMenu(S(u"帮助(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    // The third argument overrides only the item's caption. The command keeps "关于 Cell设计器(&A)...",
    // and that is the text the fallback handler would show.
    linkItem(help, "N22", makeCommand("HelpAbout", S(u"关于 Cell设计器(&A)...")), S(u"关于表单设计器(&A)..."));
}

// Stacks four QToolBars in the cool bar in the order they are made. Many buttons reuse menu
// commands through cmd(); others make toolbar-only commands. Icons are applied by object name at
// the end.
void TCellDesignerFrm::BuildToolBars(QWidget *coolBar)
{
    auto *bands = new QVBoxLayout(coolBar);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    // Bars are fixed in place and added to the cool bar's vertical layout, one row each.
    auto makeBar = [&](const char *name) {
        auto *bar = new QToolBar(coolBar);
        bar->setObjectName(QLatin1String(name));
        bar->setMovable(false);
        bands->addWidget(bar);
        return bar;
    };
    // Looks up a command that BuildMenus made. The name must match makeCommand exactly.
    auto cmd = [this](const char *name) { return command(QLatin1String(name)); };

    // --- ToolBar1: file, clipboard, undo, sort, sums, formula, chart, find and view switches.
    m_toolBar1 = makeBar("ToolBar1");
    QToolBar *t1 = m_toolBar1;
    linkButton(t1, "ToolButton1", cmd("FileBack"), S(u"返回"));
    t1->addSeparator();
    linkButton(t1, "ToolButton2", cmd("FileSave"));
    // The print button uses the no-dialog command, while the File menu item uses FilePrintWithDlg.
    linkButton(t1, "ToolButton5", cmd("FilePrintWithoutDlg"));
    linkButton(t1, "ToolButton13", cmd("FilePrintPreview"));
    t1->addSeparator();
    linkButton(t1, "ToolButton6", cmd("EditCut"));
    linkButton(t1, "ToolButton7", cmd("EditCopy"));
    // pmPaste's default is the paste item. The main part of spdbtnPaste triggers EditPaste
    // directly, because EditPaste is not routed through RunDefaultItem.
    QMenu *pmPaste = makePopup("pmPaste");
    QAction *pasteItem = linkItem(pmPaste, "PMenu_Paste", cmd("EditPaste"));
    linkItem(pmPaste, "PMenu_PasteSpecial", cmd("EditSpecialPaste"));
    pmPaste->setDefaultAction(pasteItem);
    dropButton(t1, "spdbtnPaste", cmd("EditPaste"), pmPaste);
    // A toolbar-only command. Its caption and hint are both "格式刷", so the tooltip is the hint.
    linkButton(t1, "ToolButton9", makeCommand("FormatFormatBush", S(u"格式刷"), S(u"格式刷")));
    t1->addSeparator();
    linkButton(t1, "TB_Undo", cmd("EditUndo"));
    linkButton(t1, "TB_Redo", cmd("EditRedo"));
    t1->addSeparator();
    linkButton(t1, "ToolButton22", makeCommand("BarAsc", S(u"升序排序(&A)"), S(u"升序排序")));
    linkButton(t1, "ToolButton24", makeCommand("BarDesc", S(u"降序排序(&D)"), S(u"降序排序")));
    t1->addSeparator();
    linkButton(t1, "ToolButton18", makeCommand("DataSumRow", S(u"横向求和(&R)"), S(u"横向求和")));
    linkButton(t1, "ToolButton19", makeCommand("DataSumCol", S(u"纵向求和(&C)"), S(u"纵向求和")));
    linkButton(t1, "ToolButton20", makeCommand("DataSumDouble", S(u"双向求和(&D)"), S(u"双向求和")));
    t1->addSeparator();
    linkButton(t1, "ToolButton21", cmd("FormulaInput"));
    t1->addSeparator();
    linkButton(t1, "ToolButton26", cmd("DataWzdChart"));
    t1->addSeparator();
    linkButton(t1, "ToolButton17", cmd("EditFind"));
    // The zoom choices are plain text. A committed choice goes through m_refusal->bindBox to
    // runBoxCommand and ApplyZoom.
    auto *zoom = new QComboBox(t1);
    zoom->setObjectName(QStringLiteral("ComboBox1"));
    zoom->setToolTip(S(u"显示比例"));
    zoom->addItems({QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("120%"),
                    QStringLiteral("110%"), QStringLiteral("100%"), QStringLiteral("90%"),
                    QStringLiteral("80%"), QStringLiteral("70%"), QStringLiteral("50%"),
                    QStringLiteral("30%"), QStringLiteral("20%"), QStringLiteral("15%"),
                    QStringLiteral("10%"), QStringLiteral("5%"), QStringLiteral("3%"), QStringLiteral("1%")});
    // Starts at 100%, one of the listed items.
    zoom->setCurrentText(QStringLiteral("100%"));
    m_refusal->bindBox(zoom, [this] { runBoxCommand([this] { ApplyZoom(); }); });
    t1->addWidget(zoom);
    // setCheckable is set on the returned button, not on its command, so the button toggles by
    // itself. UpdateFormatState then overwrites its checked state from the sheet's grid-line
    // state.
    linkButton(t1, "spdbtnGridBack", makeCommand("BarGridBack", S(u"背景网格线(&G)"), S(u"背景网格线")))
        ->setCheckable(true);
    // An empty caption makes makeCommand use the hint as the command's text, so this command reads
    // "垂直分页线".
    linkButton(t1, "TB_VScrollPage", makeCommand("TB_VScrollPageClick", QString(), S(u"垂直分页线")))
        ->setCheckable(true);
    linkButton(t1, "TB_HScrollPage", makeCommand("TB_HScrollPageClick", QString(), S(u"水平分页线")))
        ->setCheckable(true);
    linkButton(t1, "TB_ViewPage", makeCommand("TB_ViewPageClick", QString(), S(u"显示/隐藏分页符")))
        ->setCheckable(true);

    // --- ToolBar2: rows and columns, merges, freeze, sheet references, locks, stamps, pictures.
    m_toolBar2 = makeBar("ToolBar2");
    QToolBar *t2 = m_toolBar2;
    // The row and column buttons get toolbar-only commands. Context menus 2 and 3 reach these
    // buttons by their object names, e.g. "TB_FormatColInsertCol".
    linkButton(t2, "TB_FormatColInsertCol", makeCommand("BarInsertCol", QString(), S(u"插入列")));
    linkButton(t2, "TB_FormatColAppendCol", makeCommand("BarAppendCol", QString(), S(u"追加列")));
    linkButton(t2, "TB_FormatColDelCol", makeCommand("BarDelCol", QString(), S(u"删除列")));
    t2->addSeparator();
    linkButton(t2, "TB_FormatRowInsertRow", makeCommand("BarInsertRow", QString(), S(u"插入行")));
    linkButton(t2, "TB_FormatRowAppendRow", makeCommand("BarAppendRow", QString(), S(u"追加行")));
    linkButton(t2, "TB_FormatRowDelRow", makeCommand("BarDelRow", QString(), S(u"删除行")));
    t2->addSeparator();
    linkButton(t2, "ToolButton36", makeCommand("BarFormatSheetSize", QString(), S(u"设置表格大小")));
    t2->addSeparator();
    linkButton(t2, "ToolButton38", makeCommand("BarMerge", QString(), S(u"组合单元格")));
    linkButton(t2, "ToolButton39", makeCommand("BarUnmerge", QString(), S(u"取消组合单元")));
    linkButton(t2, "ToolButton40", makeCommand("BarMergeCol", QString(), S(u"行组合")));
    linkButton(t2, "ToolButton41", makeCommand("BarMergeRow", QString(), S(u"列组合")));
    t2->addSeparator();
    linkButton(t2, "ToolButton27", makeCommand("BarViewFreeze", QString(), S(u"设置不滚动行列")))
        ->setCheckable(true);
    t2->addSeparator();
    linkButton(t2, "ToolButton59", makeCommand("ToolButton59Click", QString(), S(u"等于上一页的本单元格")));
    linkButton(t2, "ToolButton60", makeCommand("ToolButton60Click", QString(), S(u"等于下一页的本单元格")));
    t2->addSeparator();
    linkButton(t2, "ToolButton44", makeCommand("BarLock", QString(), S(u"加锁")));
    linkButton(t2, "ToolButton45", makeCommand("BarUnlock", QString(), S(u"解锁")));
    t2->addSeparator();
    // Date and time stamps: the first item of each menu is its default.
    static const char16_t *const kDates[] = {
        u"1997-3-4 ", u"1997-03-04 13:30:12 ", u"1997-3-4 1:30 PM ", u"1997-3-4 13:30", u"97-3-4 ",
        u"3-4-97", u"03-04-97 ", u"3-4", u"一九九七年三月四日 ", u"一九九七年三月", u"三月四日 ",
        u"1997年3月4日", u"1997年3月 ", u"3月4日", u"星期二 ", u"二 ", u"4-Mar", u"4-Mar-97 ",
        u"04-Mar-97 ", u"Mar-97", u"March-97 "};
    // Used only as menu text. StampDateTime receives the 1-based position of the item, so
    // reordering these lists changes which number each entry passes.
    static const char16_t *const kTimes[] = {
        u"13:30 ", u"1:30 PM", u"13:30:00 ", u"1:30:00 PM", u"13时30分 ", u"13时30分00秒",
        u"下午1时30分 ", u"下午1时30分00秒", u"十三时三十分 ", u"下午一时三十分 "};
    QMenu *pmDate = makePopup("pmDate");
    // k is incremented before use, so the first item is named PMenu_Date1 and passes 1. Each
    // lambda captures the value k has at that moment.
    int k = 0;
    for (const char16_t *caption : kDates) {
        const QByteArray name = "PMenu_Date" + QByteArray::number(++k);
        QAction *item = pmDate->addAction(S(caption));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, [this, k] { StampDateTime(true, k); });
        // The first item becomes the default that BarDate runs through RunDefaultItem.
        if (k == 1)
            pmDate->setDefaultAction(item);
    }
    QMenu *pmTime = makePopup("pmTime");
    // k restarts, so the time items are numbered from 1 on their own.
    k = 0;
    for (const char16_t *caption : kTimes) {
        const QByteArray name = "PMenu_Time" + QByteArray::number(++k);
        QAction *item = pmTime->addAction(S(caption));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, [this, k] { StampDateTime(false, k); });
        if (k == 1)
            pmTime->setDefaultAction(item);
    }
    // The main part triggers BarDate, which BuildUi wires to RunDefaultItem(pmDate). The default
    // item is PMenu_Date1, so it calls StampDateTime(true, 1).
    dropButton(t2, "spdbtnDate", makeCommand("BarDate", QString(), S(u"日期")), pmDate);
    dropButton(t2, "spdbtnTime", makeCommand("BarTime", QString(), S(u"时间")), pmTime);
    linkButton(t2, "ToolButton49", makeCommand("BarInsertPic", QString(), S(u"插入图片")));
    linkButton(t2, "ToolButton47", makeCommand("ToolButton47Click", QString(), S(u"超级链接")));
    // The hint replaces the command's tooltip, so the button text reads "插入签章" rather than the
    // cleaned caption.
    linkButton(t2, "btn2", makeCommand("actStamperyManager", S(u"插入签章(&Q)...")), S(u"插入签章"));
    t2->addSeparator();
    QMenu *pmFill = makePopup("pmFill");
    // The repeat item is both the first item and the default, so BarFill's main part runs
    // EditFileRepeat.
    pmFill->setDefaultAction(linkItem(pmFill, "PMenu_FillRepeat", cmd("EditFileRepeat"), S(u"重复填充")));
    separator(pmFill);
    linkItem(pmFill, "PMenu_FillDown", cmd("EditFillDown"), S(u"向下填充"));
    linkItem(pmFill, "PMenu_FillRight", cmd("EditFillRight"), S(u"向右填充"));
    linkItem(pmFill, "PMenu_FillUp", cmd("EditFillUp"), S(u"向上填充"));
    linkItem(pmFill, "PMenu_FillLift", cmd("EditFillLeft"), S(u"向左填充"));
    dropButton(t2, "spdbtnFill", makeCommand("BarFill", QString(), S(u"重复填充")), pmFill);
    linkButton(t2, "ToolButton52", makeCommand("BarFillSerialDlg", QString(), S(u"序列填充")));

    // --- ToolBar3: cell formatting.
    m_toolBar3 = makeBar("ToolBar3");
    QToolBar *t3 = m_toolBar3;
    // At most 12 names show at once, and the box is sized for at least 10 characters.
    m_fontName = new QComboBox(t3);
    m_fontName->setObjectName(QStringLiteral("Combo_FontName"));
    m_fontName->setToolTip(S(u"字体"));
    m_fontName->setMaxVisibleItems(12);
    m_fontName->setMinimumContentsLength(10);
    // A font name may be typed as well as picked; it applies when committed.
    m_fontName->setEditable(true);
    // A typed name is never added to the list. The box keeps its single item and just shows the
    // text that the user or UpdateFormatState puts there.
    m_fontName->setInsertPolicy(QComboBox::NoInsert);
    // The only item. UpdateFormatState shows it when the cell reports font -1.
    m_fontName->addItem(S(u"宋体"));
    // A committed name runs ApplyFontName through runBoxCommand, which then reads the toolbar back
    // from the cell.
    m_refusal->bindBox(m_fontName, [this] { runBoxCommand([this] { ApplyFontName(); }); });
    t3->addWidget(m_fontName);
    m_fontSize = new QComboBox(t3);
    m_fontSize->setObjectName(QStringLiteral("Combo_Fontsize"));
    m_fontSize->setToolTip(S(u"字号"));
    m_fontSize->setEditable(true);
    m_fontSize->setInsertPolicy(QComboBox::NoInsert);
    m_fontSize->addItems({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                          QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
                          QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"),
                          QStringLiteral("22"), QStringLiteral("24"), QStringLiteral("26"), QStringLiteral("28"),
                          QStringLiteral("30"), QStringLiteral("36"), QStringLiteral("42"), QStringLiteral("48"),
                          QStringLiteral("72"), QStringLiteral("100"), QStringLiteral("150"), QStringLiteral("300"),
                          QStringLiteral("500"), QStringLiteral("800"), QStringLiteral("1200"), QStringLiteral("2000")});
    // Starts at 10, the same text that UpdateFormatState shows when the cell reports size 0.
    m_fontSize->setCurrentText(QStringLiteral("10"));
    m_refusal->bindBox(m_fontSize, [this] { runBoxCommand([this] { ApplyFontSize(); }); });
    t3->addWidget(m_fontSize);
    t3->addSeparator();
    // Checkable on the button only. UpdateFormatState sets bold, italic and underline from the
    // cell's style bits.
    linkButton(t3, "TB_FontStyleBold", makeCommand("BarFontStyleBold", S(u"粗体(&B)"), S(u"粗体")))->setCheckable(true);
    linkButton(t3, "TB_FontStyleItalic", makeCommand("BarFontStyleItalic", S(u"斜体(&I)"), S(u"斜体")))->setCheckable(true);
    linkButton(t3, "TB_FontStyleUnderline", makeCommand("BarFontStyleUnderline", S(u"下划线(&U)"), S(u"下划线")))
        ->setCheckable(true);
    t3->addSeparator();
    linkButton(t3, "spdbtnBackColor", makeCommand("BarBackColor", S(u"背景色(&B)"), S(u"背景色")));
    linkButton(t3, "spdbtnTextColor", makeCommand("BarTextColor", S(u"前景色(&F)"), S(u"前景色")));
    linkButton(t3, "btnRGBColorAnalyze", makeCommand("actRGBColorAnalyze", S(u"单元格背景色组成(&A)...")),
               S(u"单元格背景色组成"));
    t3->addSeparator();
    linkButton(t3, "TB_TextStyle", makeCommand("BarTextStyle", S(u"拆行显示(&T)"), S(u"拆行显示")))->setCheckable(true);
    t3->addSeparator();
    linkButton(t3, "TB_FontAlignLeft", makeCommand("BarFontAlignLeft", S(u"居左(&L)"), S(u"居左")))->setCheckable(true);
    linkButton(t3, "TB_FontAlignBet1", makeCommand("BarFontAlignBet1", S(u"水平居中(&C)"), S(u"水平居中")))
        ->setCheckable(true);
    linkButton(t3, "TB_FontAlignRight", makeCommand("BarFontAlignRight", S(u"居右(&R)"), S(u"居右")))->setCheckable(true);
    t3->addSeparator();
    linkButton(t3, "TB_FontAligntop", makeCommand("TB_FontAligntopClick", QString(), S(u"居上")))->setCheckable(true);
    linkButton(t3, "TB_FontAlignBet2", makeCommand("TB_FontAlignBet2Click", QString(), S(u"垂直居中")))
        ->setCheckable(true);
    linkButton(t3, "TB_FontAlignbottom", makeCommand("TB_FontAlignbottomClick", QString(), S(u"居下")))
        ->setCheckable(true);
    // Filled from cellctrl::lineStyleBoxItems, with the first entry selected. No command or
    // binding is attached to this box here.
    auto *lineStyle = new QComboBox(t3);
    lineStyle->setObjectName(QStringLiteral("cboBorderWidthType"));
    lineStyle->addItems(cellctrl::lineStyleBoxItems());
    lineStyle->setCurrentIndex(0);
    t3->addSeparator();
    t3->addWidget(lineStyle);
    // A row with a null item stands for a separator in the menu.
    struct Line { const char *item; const char *command; const char16_t *caption; };
    // Here the command numbers follow the menu order, 0 to 7.
    static const Line kDraw[] = {
        {"W2", "BarDrawGridLine0", u"画网格线(&W)"}, {"K2", "BarDrawGridLine1", u"画框线(&K)"}, {nullptr, nullptr, nullptr},
        {"T3", "BarDrawGridLine2", u"画单元格上线(&T)"}, {"B4", "BarDrawGridLine3", u"画单元格下线(&B)"},
        {"L6", "BarDrawGridLine4", u"画单元格左线(&L)"}, {"R7", "BarDrawGridLine5", u"画单元格右线(&R)"},
        {nullptr, nullptr, nullptr},
        {"X1", "BarDrawGridLine6", u"画正斜线(&X)"}, {"F4", "BarDrawGridLine7", u"画反斜线(&F)"}};
    // Here the numbers do not follow the order: the left and right items use BarClearGridLine2 and
    // 3, while top and bottom use 4 and 5.
    static const Line kClear[] = {
        {"W3", "BarClearGridLine0", u"抹网格线(&W)"}, {"K3", "BarClearGridLine1", u"抹框线(&K)"}, {nullptr, nullptr, nullptr},
        {"T4", "BarClearGridLine4", u"抹单元格上线(&T)"}, {"B5", "BarClearGridLine5", u"抹单元格下线(&B)"},
        {"K4", "BarClearGridLine2", u"抹单元格左线(&L)"}, {"R8", "BarClearGridLine3", u"抹单元格右线(&R)"},
        {nullptr, nullptr, nullptr},
        {"X2", "BarClearGridLine6", u"抹正斜线(&X)"}, {"F5", "BarClearGridLine7", u"抹反斜线(&F)"}};
    // A generic lambda, so it takes either array. Since separators are skipped before the default
    // check, the first real item becomes the default: W2 for drawing, W3 for clearing.
    auto lineMenu = [this](const char *name, const auto &lines) {
        QMenu *menu = makePopup(name);
        for (const Line &line : lines) {
            if (!line.item) {
                separator(menu);
                continue;
            }
            QAction *item = linkItem(menu, line.item, makeCommand(line.command, S(line.caption)));
            if (!menu->defaultAction())
                menu->setDefaultAction(item);
        }
        return menu;
    };
    QMenu *pmDraw = lineMenu("pmDrawGridLine", kDraw);
    QMenu *pmClear = lineMenu("pmClearGridLine", kClear);
    // setText after dropButton overrides the tooltip text that linkButton set. The button reads
    // "画线", while its tooltip keeps the longer hint.
    dropButton(t3, "spdbtnDrawLine", makeCommand("BarDrawLine", S(u"画线(&D)"), S(u"画线(默认是画网格线)")), pmDraw)
        ->setText(S(u"画线"));
    dropButton(t3, "spdbtnClearGrid", makeCommand("BarClearGrid", S(u"抹线(&C)"), S(u"抹线(默认是抹网格线)")), pmClear)
        ->setText(S(u"抹线"));
    t3->addSeparator();
    linkButton(t3, "spdbtnNumType", makeCommand("BarNumType", S(u"百分号(&N)"), S(u"百分号")))->setCheckable(true);
    linkButton(t3, "spdbtnSeparator", makeCommand("BarSeparator", S(u"千分位(&S)"), S(u"千分位")))->setCheckable(true);
    t3->addSeparator();
    linkButton(t3, "ToolButton8", cmd("EditSpecialChar"));

    // --- tlbVarCell: the variable-cell tools, shown only in variable-cell mode.
    m_tlbVarCell = makeBar("tlbVarCell");
    QToolBar *tv = m_tlbVarCell;
    linkButton(tv, "tbtnDataExistingVarHint", cmd("actDataExistingVarHint"));
    linkButton(tv, "tbtnSelectedRangeChangeToVarCell", cmd("actSelectedRangeChangeToVarCell"));
    linkButton(tv, "tbtnAutoChangeToVarCell", cmd("actAutoChangeToVarCell"));
    linkButton(tv, "tbtnCellSetVar", cmd("actCellSetVar"));
    linkButton(tv, "tbtnVarCellColorScheme", cmd("actVarCellColorScheme"));
    linkButton(tv, "tbtnCancelAllVarCells", cmd("actCancelAllVarCells"));
    linkButton(tv, "ToolButton11", makeCommand("ToolButton11Click", QString(), S(u"清除所有的变量")));
    linkButton(tv, "tbtnAutoIdentVar", makeCommand("actAutoIdentVar", S(u"自动标记变量")));
    linkButton(tv, "tbtnClearSpace",
               makeCommand("actClearSpace", S(u"删除换行空格"), S(u"清除选中单元格中的换行及空格")),
               S(u"删除换行空格"));
    linkButton(tv, "ToolButton28", makeCommand("ToolButton28Click", QString(), S(u"设置为日期型")));
    linkButton(tv, "ToolButton30", makeCommand("ToolButton30Click", QString(), S(u"取消日期型")));
    // The popup of the "#其他#" button, holding its two commands.
    QMenu *pmOther = makePopup("pmVarOther");
    linkItem(pmOther, "N26", makeCommand("N26Click", S(u"设置为自动编号变量")));
    linkItem(pmOther, "N28", makeCommand("N28Click", S(u"取消自动编号变量")));
    // A bare button, not made by linkButton: it has no command of its own. InstantPopup opens
    // pmOther on any click, without a split main part.
    auto *other = new QToolButton(tv);
    other->setObjectName(QStringLiteral("tbtnVarOther"));
    other->setText(S(u"#其他#"));
    other->setAutoRaise(true);
    other->setMenu(pmOther);
    other->setPopupMode(QToolButton::InstantPopup);
    tv->addWidget(other);
    tv->setVisible(false);

    // Runs last, so every named button already exists. findChild searches the whole window, and a
    // name with no button is skipped.
    for (const ButtonIcon &entry : kButtonIcons)
        if (auto *button = findChild<QToolButton *>(QLatin1String(entry.button)))
            SetButtonIcon(button, QLatin1String(entry.icon));
}

// ---------------------------------------------------------------------------------------------
// The formatting toolbar read back from the current cell

void TCellDesignerFrm::UpdateFormatState()
{
    // The position is read once, and every control below is set from it. A value a control cannot
    // show leaves that control as it was.
    const int col = m_cell->GetCurCol();
    const int row = m_cell->GetCurRow();
    const int sheet = m_cell->GetCurSheet();
    auto button = [this](const char *name) { return findChild<QToolButton *>(QLatin1String(name)); };
    // Only 0 and 1 count as off and on. Any other state, or a missing button, leaves the button
    // unchanged.
    auto setUpDown = [](QToolButton *b, int state) {
        if (b && (state == 0 || state == 1))
            b->setChecked(state == 1);
    };
    setUpDown(button("spdbtnGridBack"), m_cell->GetGridLineState(sheet));
    // The vertical page-break button follows the current column, and the horizontal one follows
    // the current row.
    setUpDown(button("TB_VScrollPage"), m_cell->GetColPageBreak(col));
    setUpDown(button("TB_HScrollPage"), m_cell->GetRowPageBreak(row));
    setUpDown(button("TB_ViewPage"), m_cell->GetPageBreakState());

    // findChild finds the menu item, whose name is "mnuInsertTip", not its command
    // "mnuInsertTipClick". Only the item's caption changes.
    if (QAction *tip = findChild<QAction *>(QStringLiteral("mnuInsertTip")))
        tip->setText(m_cell->GetCellTip(col, row, sheet).isEmpty() ? S(u"插入注释(&N)...") : S(u"编辑注释(&N)..."));

    // -1 shows 宋体, the box's single item. Other negative values leave the box alone. Zero and
    // above are turned into a name by GetFontName.
    const int font = m_cell->GetCellFont(col, row, sheet);
    if (font == -1)
        m_fontName->setCurrentText(S(u"宋体"));
    else if (font >= 0)
        m_fontName->setCurrentText(m_cell->GetFontName(font));
    const int size = m_cell->GetCellFontSize(col, row, sheet);
    // A size of 0 shows "10", the box's starting value. Any other size is shown as its number.
    m_fontSize->setCurrentText(size != 0 ? QString::number(size) : QStringLiteral("10"));

    const int style = m_cell->GetCellFontStyle(col, row, sheet);
    // The style is used only when it is an even value from 0 to 14, i.e. made of bits 2, 4 and 8
    // alone. For example, 6 checks bold and italic and clears underline, while 3 or 16 leaves all
    // three buttons unchanged.
    if (style >= 0 && style <= 14 && style % 2 == 0) {
        button("TB_FontStyleBold")->setChecked(style & 2);
        button("TB_FontStyleItalic")->setChecked(style & 4);
        button("TB_FontStyleUnderline")->setChecked(style & 8);
    }
    const int align = m_cell->GetCellAlign(col, row, sheet);
    // horz is the low three bits and vert the next three. Bits above 0x3F must be clear for
    // oneEach to hold.
    const int horz = align & 7, vert = align & 0x38;
    // oneEach holds when each part has at most one bit set. Align 9 (1|8) checks 居左 and 居上 and
    // clears the other four buttons; align 3 has two horizontal bits and leaves all six buttons
    // unchanged.
    const bool oneEach = (align & ~0x3F) == 0 && (horz == 0 || horz == 1 || horz == 2 || horz == 4)
                         && (vert == 0 || vert == 8 || vert == 16 || vert == 32);
    if (oneEach) {
        button("TB_FontAlignLeft")->setChecked(align & 1);
        button("TB_FontAlignRight")->setChecked(align & 2);
        // Bit 4 is the centre button, although it comes after the right button here.
        button("TB_FontAlignBet1")->setChecked(align & 4);
        button("TB_FontAligntop")->setChecked(align & 8);
        button("TB_FontAlignbottom")->setChecked(align & 16);
        button("TB_FontAlignBet2")->setChecked(align & 32);
    }
    const int textStyle = m_cell->GetCellTextStyle(col, row, sheet);
    // Only 0 and 2 are shown: 2 checks the wrap button, 0 clears it, and other values leave it as
    // it was.
    if (textStyle == 0 || textStyle == 2)
        button("TB_TextStyle")->setChecked(textStyle == 2);
    const int numType = m_cell->GetCellNumType(col, row, sheet);
    // Unlike the checks above, these two are always set. The separator button is checked only when
    // numType is 1 and the separator is 2; the percent button only when numType is 5.
    button("spdbtnSeparator")->setChecked(numType == 1 && m_cell->GetCellSeparator(col, row, sheet) == 2);
    button("spdbtnNumType")->setChecked(numType == 5);
    // The view marks are refreshed last, after every button above.
    UpdateViewMarks();
}

// ---------------------------------------------------------------------------------------------
// The cell context menu

void TCellDesignerFrm::Cell1MenuStart(int col, int row, int section)
{
    // Adds the table's rows for the asked section in table order; separators go in with an empty
    // caption. No table row has section 6, so that menu holds only the sheet list built below.
    for (const PopupDef &def : kPopup) {
        if (def.section != section)
            continue;
        // A null caption (a separator) becomes an empty string.
        QString caption = def.caption ? S(def.caption) : QString();
        // These two captions are decided now. Entry 8000 follows the current cell's tip. Entry
        // 1049 shows the unlock caption when IsSheetLocked is above 0 and the protect caption
        // otherwise. Both read the current cell and sheet, not the col and row arguments.
        if (def.id == 8000)
            caption = m_cell->GetCellTip(m_cell->GetCurCol(), m_cell->GetCurRow(), m_cell->GetCurSheet()).isEmpty()
                          ? S(u"插入注释(&N)...") : S(u"编辑注释(&N)...");
        else if (def.id == 1049)
            caption = m_cell->IsSheetLocked(m_cell->GetCurSheet()) > 0 ? S(u"表页解锁(&L)...") : S(u"表页保护(&L)...");
        // The flags go through unchanged.
        m_cell->AddPopupMenuItem(def.id, caption, def.flags);
    }
    // Sheet i gets the id 1050 + i and its label as caption. Only the current sheet gets flag 8.
    // With three sheets and the second one current, the ids are 1050, 1051 and 1052 with flags 0,
    // 8 and 0.
    if (section == 6) {
        for (int i = 0; i < m_cell->GetSheetCount(); ++i)
            m_cell->AddPopupMenuItem(kSheetListBase + i, m_cell->GetSheetLabel(i),
                                     i == m_cell->GetCurSheet() ? 8 : 0);
    }
    // The position arguments are not used, since the captions depend on the current cell.
    Q_UNUSED(col);
    Q_UNUSED(row);
}

// Sheet ids are tested first: an id in [1050, 1050 + sheet count) selects that sheet. With three
// sheets, 1052 selects index 2; with two, 1052 falls through to the table and matches nothing.
void TCellDesignerFrm::Cell1MenuCommand(int, int, int id)
{
    if (id >= kSheetListBase && id < kSheetListBase + m_cell->GetSheetCount()) {
        m_cell->SetCurSheet(id - kSheetListBase);
        return;
    }
    // Separators have no target and are skipped. Since the ids are distinct, the first match is
    // acted on and the method returns.
    for (const PopupDef &def : kPopup) {
        if (def.id != id || !def.target)
            continue;
        const QString target = QLatin1String(def.target);
        // The format painter is called on the control directly, with no command and no refresh
        // afterwards.
        if (target == QLatin1String("#FormatPainter")) {
            m_cell->FormatPainter();
        } else if (target == QLatin1String("#DropSheet")) {
            DeleteCurrentSheet();
            UpdateUndoRedoState();
            UpdateFormatState();
        } else if (QAction *cmd = command(target)) {
            cmd->trigger();
        } else if (QAction *item = findChild<QAction *>(target)) {
            if (item->isEnabled())
                item->trigger();
        } else if (QToolButton *button = findChild<QToolButton *>(target)) {
            button->click();
        }
        // Return after the first match whether or not any branch found something, so an unresolved
        // target does nothing.
        return;
    }
}
