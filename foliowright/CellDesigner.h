#pragma once
// The sheet designer window: a modal frame around the Cell control Cell1 with the designer's
// menus and toolbars. It is created by the export for one request, loaded with the caller's sheet
// text, shown modally and freed before the export returns.
#include <QByteArray>
#include <QDialog>
#include <QRect>
#include <QVector>
#include <QString>

#include <functional>

class QAction;
class QRect;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QToolButton;
class CommandRefusal;
class TCell;
enum class SheetLoadResult;

class TCellDesignerFrm : public QDialog
{
    Q_OBJECT
public:
    // The bits of the export's flags argument.
    enum Flag : unsigned {
        VarCellMode = 1,        // variable-cell tools shown, variable cells marked after loading
        RemoveVarMarks = 2,     // on a saved return: RemoveVarCells
        HideVarMarks = 4,       // on a saved return, only without RemoveVarMarks: HideVarCells
        FixedSeals = 8          // only without VarCellMode: the seal command offers fixed seals
    };

    explicit TCellDesignerFrm(QWidget *owner = nullptr);
    ~TCellDesignerFrm() override;

    TCell *Cell1() const { return m_cell; }

    // --- state kept beside the components
    bool IsSaved() const { return m_saved; }
    void SetSaved(bool saved) { m_saved = saved; }
    bool IsVarCellMode() const { return m_varCellMode; }
    // Shows or hides the variable-cell items of the menu 数据(&D) and the toolbar tlbVarCell.
    void SetVarCellMode(bool on);
    bool FixedSealOption() const { return m_fixedSeal; }
    void SetFixedSealOption(bool on) { m_fixedSeal = on; }
    int FormatSelector() const { return m_format; }
    void SetFormatSelector(int format) { m_format = format; }
    QString Title() const { return m_title; }
    // The title is the window caption and the name in the close question.
    void SetTitle(const QString &title);

    // --- the workbook as sheet text, through the format selector
    QByteArray GetWorkbookText();
    bool SetWorkbookText(const QByteArray &text, SheetLoadResult *result = nullptr);

    // --- variable cells: the marks the designer adds to cells whose note is "变量格"
    void ShowVarCells();
    void ShowVarNames();
    void RemoveVarCells();
    void HideVarCells();

    // --- variable-cell commands (CellDesignerVarCells.cpp)
    // 单元格设置变量 on a cell: the variable picker, then the chosen name bound to the cell.
    void CellSetVar(int col, int row, int sheet);
    // The Cell control's OnButtonCellClicked: the picker on a variable cell, the choice list
    // on a choice cell ("选").
    void Cell1ButtonCellClicked(int col, int row, int sheet);
    // 插入签章: the seal picker, then the seal at the current cell.
    void StamperyManagerExecute();

    // --- edit commands (CellDesignerEdit.cpp)
    // Item k (1-based) of the date or time drop-down: the moment of the command in every cell
    // of the selection rectangle, in that style.
    void StampDateTime(bool date, int k);
    // The selection rectangle of the current sheet (GetSelectRange).
    QRect SelectionRect() const;

    // --- file commands (CellDesignerFile.cpp)
    void FileSaveAs();          // 另存为(&A)...
    void ImportExcel();         // 读入文件 -> Excel文件(&E)...
    void ExportPdfFile();       // 输出文件 -> PDF文件(&P)...
    void ExportHtmlFile();      // 输出文件 -> HTML文件(&H)...

    // --- the protect item of the menu 表页(&S): its Tag says which dialog it opens
    // (0 protect, 1 unprotect).
    QAction *mnuSheetProtect() const { return m_mnuSheetProtect; }
    int SheetProtectTag() const;
    void SetSheetProtectState(int tag, const QString &caption);
    // Caption and Tag from IsSheetLocked of the current sheet.
    void UpdateProtectMenu();

    // --- frame commands
    void FileSave();            // 保存(&S): commit the cell edit, set the saved flag
    // Whether the workbook can be handed back as sheet text; when not, the author is told why.
    bool CanHandBack();
    void FileBack();            // 返回(&B): close through the close question
    // The close question; true when the window may close.
    bool FormCloseQuery();

    void UpdateUndoRedoState();
    void UpdateFormatState();

    // --- formula and data commands (CellDesignerFormula.cpp)
    void FormulaInput();
    void FormulaAuditing();         // recalculates, then lists the cells whose value is an error
    void FormulaCalculateAll();
    void DataSumRow();              // 横向求和: totals of the columns to the left in the last column
    void DataSumCol();              // 纵向求和: totals of the rows above in the last row
    void DataSumDouble();
    void BarAsc();
    void BarDesc();
    void ToolButton59Click();       // 等于上一页的本单元格
    void ToolButton60Click();       // 等于下一页的本单元格
    void N35Click();                // 添加变量

    // --- cell formatting (CellDesignerFormat.cpp). Each acts on the selected cells of the
    // current sheet as one undo step and reads the toolbar's pressed states.
    void ApplyFontName();           // the font box's text, when it is committed
    void ApplyFontSize();           // the size box's text; a size is kept to what the surface draws
    void ApplyFontStyle();          // bold, italic and underline written together
    void ApplyColor(bool background);
    void ApplyTextStyle();
    void ApplyHorzAlign(QToolButton *pressed);   // after the user pressed or released `pressed`
    void ApplyVertAlign(int bit);   // 8 top, 32 centre, 16 bottom
    void DrawGridLine(int item);    // the items of the line menu, 0 画网格线 .. 7 画反斜线
    void ClearGridLine(int kind);   // the erasing items by their range line kind 0 .. 7
    void ApplyNumType();            // 百分号
    void ApplySeparator();          // 千分位
    void ApplyInputMode(int mode);  // 5 locked, 1 editable

    // --- rows, columns and layout (CellDesignerRows.cpp)
    // 插入/追加 rows or columns as many as the selection has; the selection follows.
    void InsertLines(bool rows, bool append);
    // 追加表行, 插入表列, 追加表列: the count asked for in an input box and checked.
    void InsertCountedLines(bool rows, bool append);
    // Merges each block (col1, row1, col2, row2); when that would drop values besides each
    // block's top-left one, asks first, and drops them in the merge's undo step.
    void MergeBlocks(const QVector<QRect> &blocks);
    void tooManyLines(bool rows, int count);
    // A dialog of the designer that acts on Cell1 itself (made on Cell1 and this window), run
    // modally; false when cancelled.
    template <class Dialog> bool runSheetDialog()
    {
        Dialog dialog(m_cell, this);
        return runDialog(dialog);
    }
    bool runDialog(QDialog &dialog);
    // 不滚动行列: unfreezes a frozen sheet, else freezes the rows above and the columns left of
    // the current cell.
    void ToggleFreeze();
    // 最适合行高 / 最合适列宽 over the selected rows or columns.
    void FitLines(bool rows);
    bool IsSheetFrozen() const;

    // --- view (CellDesignerView.cpp)
    // The zoom box's entry for the current sheet.
    void ApplyZoom();
    // The marks of the 视图 menu, the freeze button and the zoom box from the sheet shown.
    void UpdateViewMarks();
    // 插入注释 / 编辑注释: the comment of the current cell in the comment dialog.
    void mnuInsertTipClick();

    // --- sheet commands (CellDesignerSheets.cpp)
    // 删除当前表页 and the sheet tabs' 删除表页: the current sheet goes at once; the last sheet of
    // the workbook is refused with a message.
    void DeleteCurrentSheet();
    // 设置页签: the label asked for in a box that starts empty, checked before it is set.
    void RenameSheet();
    // The protect item: the protect dialog for an unprotected sheet, the unprotect dialog for a
    // protected one.
    void mnuSheetProtectClick();

    // A command of the action list ActionList1 by its name ("FileSave", "EditUndo", ...).
    QAction *command(const QString &name) const;

    // The status bar's text.
    QString StatusText() const;

    // Runs the default item of a drop-down button's menu; "Error!" when it has none.
    void RunDefaultItem(QMenu *menu);

    // Said by a command that did nothing (not available, or refused): the control the user
    // worked goes back to how it was.
    void Refuse();

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // CellDesignerUi.cpp: menus, toolbars and the context menu.
    void BuildUi();
    void BuildMenus(QMenuBar *bar);
    void BuildToolBars(QWidget *coolBar);
    QAction *makeCommand(const char *name, const QString &caption, const QString &hint = {},
                         bool checkable = false);
    QAction *linkItem(QMenu *menu, const char *name, QAction *command, const QString &caption = {});
    QAction *deadItem(QMenu *menu, const char *name, const QString &caption);
    QAction *separator(QMenu *menu, const char *name = nullptr);
    QToolButton *linkButton(QToolBar *bar, const char *name, QAction *command, const QString &hint = {});
    QToolButton *pendingButton(QToolBar *bar, const char *name, const QString &hint,
                               bool checkable = false);
    QToolButton *dropButton(QToolBar *bar, const char *name, QAction *command, QMenu *menu);
    QMenu *makePopup(const char *name);
    void notAvailable(const QString &caption);
    static bool IsFormulaCommand(const QString &name);
    void ConnectFormulaCommands();
    void SortSelection(int ascending);
    void SameCellOfSheet(int dsheet);
    bool SelectedBlock(int &col1, int &row1, int &col2, int &row2);
    // Connects a command of the action list to its body; commands left unconnected say they
    // are not available.
    void wire(const char *commandName, std::function<void()> body);
    // A box's command (font, size, zoom) followed by the same refresh as a wired command.
    void runBoxCommand(const std::function<void()> &body);
    void ConnectVarCellCommands();
    // CellDesignerEdit.cpp: the 编辑 menu and the editing buttons.
    void ConnectEditCommands();
    // CellDesignerFile.cpp: the 文件 menu.
    void ConnectFileCommands();
    QToolButton *Button(const char *name) const;
    void ConnectFormatCommands();
    void ConnectSheetCommands();
    void ConnectRowCommands();
    void ConnectViewCommands();
    void Cell1MenuStart(int col, int row, int section);
    void Cell1MenuCommand(int col, int row, int id);
    void FormShow();

    TCell *m_cell = nullptr;
    QObject *m_actionList = nullptr;
    CommandRefusal *m_refusal = nullptr;
    QToolBar *m_toolBar1 = nullptr;
    QToolBar *m_toolBar2 = nullptr;
    QToolBar *m_toolBar3 = nullptr;
    QToolBar *m_tlbVarCell = nullptr;
    QMenu *m_menuData = nullptr;
    QAction *m_mnuSheetProtect = nullptr;
    QComboBox *m_fontName = nullptr;
    QComboBox *m_fontSize = nullptr;
    QLabel *m_statusLabel = nullptr;
    QStatusBar *m_statusBar = nullptr;

    bool m_saved = false;
    bool m_varCellMode = false;
    bool m_fixedSeal = false;
    bool m_shownOnce = false;
    int m_format = 0;
    QString m_title;
};

// Why `label` cannot name sheet `sheet` of the workbook (empty, too long, or the label of another
// sheet, letter case aside); empty when it can.
QString SheetLabelProblem(const TCell *cell, int sheet, const QString &label);

// The one designer window while the export runs (the dialogs reach Cell1 through it).
TCellDesignerFrm *CellDesignerFrm();

// The export's work in Qt terms. Opens the designer on `data` (sheet text) and returns true with
// the edited sheet text in `data` only when the user saved and the text is not empty. A text that
// does not load is reported and not opened, so an edit can never be saved over a table the
// designer could not read; `data` is then left as it was.
bool DesignFolio(QWidget *owner, const QString &title, QByteArray &data, int format, unsigned flags);
