#pragma once
// TCell: the spreadsheet surface as the editor, the designer and the headless helpers call it.
// Operation names and argument orders are the ones the calling units use: cells are
// (col, row, sheet), ranges (col1, row1, col2, row2[, sheet]); sheets are 0-based, rows and
// columns 1-based. Every argument is checked: a bad number makes the call fail harmlessly
// (false, -1, empty text or nothing).
//
// The model lives in a cellctrl::Workbook; the current sheet, current cell and selection live
// here so a view (or none) can drive them. A TCell works the same visible or hidden.
#include "CellTypes.h"
#include "Workbook.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

namespace cellctrl {
class CellView;
struct XlsxExportReport;
}

class TCell : public QWidget
{
    Q_OBJECT
public:
    explicit TCell(QWidget *parent = nullptr);
    ~TCell() override;

    cellctrl::Workbook *workbook() const { return book_; }

    // --- workbook as a whole
    // Fills buffer with the workbook bytes; returns the byte count (> 0). Leaves the modified
    // flag alone: taking a copy (for the designer, a quick copy, an export) is not a save.
    int SaveToBuffer(QByteArray &buffer);
    // Replaces the workbook only when the bytes load; on failure the workbook is unchanged,
    // false is returned and LastError() says why.
    bool LoadFromBuffer(const QByteArray &buffer);
    QString LastError() const { return lastError_; }
    void ResetContent();
    int IsModified() const;
    void SetModified(int flag);
    void CommitCellEdit();
    // Bulk-update bracket: 0 opens it (one undo step, no repaints), 1 closes it.
    void CellOp161(int flag);
    // Ends any in-cell edit and drops the undo history; called around loads.
    void CellOp158();
    // Refreshes after a load: current cell back to the top-left, view repainted.
    void CellOp174();
    // Repaint after line changes that no Invalidate follows.
    void CellOp164();
    // Prepares a preview control for a new load: ends editing and selects the first sheet.
    void CellOp267();
    void Invalidate();

    // Writes every sheet as an Excel workbook (xlsx content, whatever the name's extension):
    // values, formulas, formats, merges, sizes, floating pictures, tips as comments, drop-down
    // lists, page setup and the defined names Excel can hold. False when the file is not
    // written; `report` says why, and which names were left out.
    bool ExportExcelFile(const QString &fileName, cellctrl::XlsxExportReport *report = nullptr);

    // --- sheets
    int GetSheetCount() const;
    int GetCurSheet() const { return curSheet_; }
    bool SetCurSheet(int sheet);
    QString GetSheetLabel(int sheet) const;
    bool SetSheetLabel(int sheet, const QString &label);
    // Inserts blank sheets before `index` (GetSheetCount appends); the first of them becomes
    // the current sheet, so the current sheet + i addresses the i-th new one.
    bool InsertSheet(int index, int count);
    bool DropSheets(int index, int count);
    int GetCols(int sheet) const;
    int GetRows(int sheet) const;
    bool SetCols(int cols, int sheet);
    bool SetRows(int rows, int sheet);
    bool InsertRows(int row, int count, int sheet);
    bool RemoveRows(int row, int count, int sheet);
    bool InsertCols(int col, int count, int sheet);
    bool RemoveCols(int col, int count, int sheet);
    bool SetScale(int sheet, double scale);
    double GetScale(int sheet) const;
    bool ShowGridLine(int show, int sheet);
    int GetGridLineState(int sheet) const;
    // Sizes in unit 1 (pixels of 1/96 inch) or 0 (millimetres on paper and on screen at 100%);
    // SizeUnit in SheetUnits.h. -1 / false for a bad unit, line or size.
    int GetColWidth(int unit, int col, int sheet) const;
    bool SetColWidth(int unit, int width, int col, int sheet);
    int GetRowHeight(int unit, int row, int sheet) const;
    bool SetRowHeight(int unit, int height, int row, int sheet);
    bool ResizeCol(int unit, int width, int col, int sheet) { return SetColWidth(unit, width, col, sheet); }
    bool ResizeRow(int unit, int height, int row, int sheet) { return SetRowHeight(unit, height, row, sheet); }
    bool SetFixedCol(int col1, int col2);       // frozen columns of the current sheet; (0, -1) none
    bool SetFixedRow(int row1, int row2);
    bool SetRowPageBreak(int row, int state);
    bool SetColPageBreak(int col, int state);
    int GetRowPageBreak(int row) const;
    int GetColPageBreak(int col) const;
    // Unhiding shows the lines again; one sized to nothing gets the default size back.
    bool HideRow(int row1, int row2);
    bool UnhideRow(int row1, int row2);
    bool HideCol(int col1, int col2);
    bool UnhideCol(int col1, int col2);
    // Protects the sheet; an empty password protects without one.
    bool LockSheet(int sheet, const QString &password);
    bool UnlockSheet(int sheet, const QString &password);
    int IsSheetLocked(int sheet) const;
    // Makes the existing sheet `target` a copy of sheet `source` (cells, layout, merges,
    // pictures, print settings); the target keeps its label. Target first, as callers pass it.
    bool CopySheet(int target, int source);

    // --- cell content
    QString GetCellText(int col, int row, int sheet) const;
    bool SetCellText(int col, int row, int sheet, const QString &text);
    QString GetCellDisplayText(int col, int row, int sheet) const;
    double GetCellDouble(int col, int row, int sheet) const;
    bool SetCellDouble(int col, int row, int sheet, double value);
    QString GetFormula(int col, int row, int sheet) const;
    // Stores the formula (leading "=" optional): 1, or 0 when it cannot be read (the cell keeps
    // what it had). Its value is computed when the change ends, as every formula reading it.
    int SetFormula(int col, int row, int sheet, const QString &formula);
    bool SetFormulaResult(int col, int row, int sheet, const QString &value);
    // Computes every formula of the workbook again (values otherwise follow each change).
    void CalculateAll();
    // The address of a cell as formulas write it ("B7"); empty for a cell no sheet can have.
    QString GetCellAddress(int col, int row) const;
    QString GetCellNote(int col, int row, int sheet) const;
    bool SetCellNote(int col, int row, int sheet, const QString &note);
    QString GetCellTip(int col, int row, int sheet) const;
    bool SetCellTip(int col, int row, int sheet, const QString &tip);
    QString GetCellHyperlink(int col, int row, int sheet) const;
    bool SetCellHyperlink(int col, int row, int sheet, const QString &link);
    bool MarkCell(int col, int row, int sheet, const QString &text, int style, const QString &extra, int kind);
    bool UnmarkCell(int col, int row, int sheet);
    int IsCellMarked(int col, int row, int sheet) const;
    // On, a marked cell takes a click and Space as a button cell does (OnButtonCellClicked):
    // the designer's variable-cell mode, where a marked cell's button opens the variable picker.
    void SetMarkedCellButtons(bool on) { markedButtons_ = on; }
    bool MarkedCellButtons() const { return markedButtons_; }
    // Drop-down cell: items one per line (CR LF or LF), style 2 also takes typed text.
    bool SetDropCell(int col, int row, int sheet, const QString &items, int style);
    QString GetDropItems(int col, int row, int sheet) const;
    bool SetButtonCell(int col, int row, int sheet, const QString &caption);
    int GetCellKind(int col, int row, int sheet) const;
    bool ClearCell(int col, int row, int sheet, int code);

    // --- cell format
    int GetCellFont(int col, int row, int sheet) const;
    bool SetCellFont(int col, int row, int sheet, int fontIndex);
    int GetCellFontSize(int col, int row, int sheet) const;
    bool SetCellFontSize(int col, int row, int sheet, int size);
    int GetCellFontStyle(int col, int row, int sheet) const;
    bool SetCellFontStyle(int col, int row, int sheet, int style);
    int GetCellTextColor(int col, int row, int sheet) const;
    bool SetCellTextColor(int col, int row, int sheet, int colorIndex);
    int GetCellBackColor(int col, int row, int sheet) const;
    bool SetCellBackColor(int col, int row, int sheet, int colorIndex);
    int GetCellTextStyle(int col, int row, int sheet) const;
    bool SetCellTextStyle(int col, int row, int sheet, int style);
    int GetCellAlign(int col, int row, int sheet) const;
    bool SetCellAlign(int col, int row, int sheet, int align);
    int GetCellNumType(int col, int row, int sheet) const;
    bool SetCellNumType(int col, int row, int sheet, int type);
    int GetCellDigital(int col, int row, int sheet) const;
    bool SetCellDigital(int col, int row, int sheet, int decimals);
    int GetCellSeparator(int col, int row, int sheet) const;
    bool SetCellSeparator(int col, int row, int sheet, int separator);
    int GetCellDateStyle(int col, int row, int sheet) const;
    bool SetCellDateStyle(int col, int row, int sheet, int style);
    int GetCellTimeStyle(int col, int row, int sheet) const;
    bool SetCellTimeStyle(int col, int row, int sheet, int style);
    int GetCellInputMode(int col, int row, int sheet) const;
    bool SetCellInputMode(int col, int row, int sheet, int mode);
    int GetCellNoPrint(int col, int row, int sheet) const;
    bool SetCellNoPrint(int col, int row, int sheet, int flag);
    // Line code of one side (0 left, 1 top, 2 right, 3 bottom, 4/5 diagonals).
    int GetCellBorder(int col, int row, int sheet, int side) const;
    bool SetCellBorder(int col, int row, int sheet, int side, int lineCode, int colorIndex = -1);
    // Kinds as RangeLineKind; the current sheet. SetRangeBorder draws, ClearRangeBorder erases.
    bool SetRangeBorder(int col1, int row1, int col2, int row2, int kind, int lineCode, int colorIndex);
    bool ClearRangeBorder(int col1, int row1, int col2, int row2, int kind);
    // Background picture of a cell; image -1 removes it.
    bool SetCellImage(int col, int row, int sheet, int image, int style, int halign, int valign);
    int GetCellImage(int col, int row, int sheet) const;

    // --- palettes and pictures
    int FindFontIndex(const QString &name, int add);
    QString GetFontName(int index) const;
    int FindColorIndex(const QColor &color, int add);
    QColor GetColor(int index) const;
    int AddImage(const QString &file);          // index in the image list, -1 on failure
    int AddImageFromBuffer(const QByteArray &bytes);
    bool AddFloatImage(int col, int row, int sheet, const QString &name, int image);
    bool DeleteFloatImage(int sheet, const QString &name);
    // Walk of a sheet's floating pictures; an empty name ends it. Deleting the picture just
    // returned does not disturb the walk.
    QString GetFirstFloatImage(int sheet);
    QString GetNextFloatImage(int sheet);
    int GetFloatImageCount(int sheet) const;

    // --- merges
    // 1 and the range when the cell lies in a merged range; else 0 and the cell itself.
    int GetMergeRange(int col, int row, int &col1, int &row1, int &col2, int &row2) const;
    bool MergeCells(int col1, int row1, int col2, int row2);
    bool UnmergeCells(int col1, int row1, int col2, int row2);

    // --- defined names
    int GetNameCount() const;
    bool GetNameInfo(int index, QString &name, int &kind) const;
    bool GetNameCell(const QString &name, int &col, int &row, int &sheet) const;
    bool GetNameRange(const QString &name, int &col1, int &row1, int &col2, int &row2, int &sheet) const;
    QString GetCellName(int col, int row, int sheet) const;
    bool DefineName(const QString &name, int col, int row, int sheet);
    bool DefineNameRange(const QString &name, int col1, int row1, int col2, int row2, int sheet);
    int FindName(const QString &name) const;     // -1 when missing
    bool DeleteName(int index);

    // --- current cell and selection (the current sheet)
    int GetCurCol() const { return curCol_; }
    int GetCurRow() const { return curRow_; }
    bool MoveToCell(int col, int row);
    bool SelectRange(int col1, int row1, int col2, int row2);
    bool AddSelectRange(int col1, int row1, int col2, int row2);
    void UnselectAll();
    bool GetSelectRange(int &col1, int &row1, int &col2, int &row2) const;
    QVector<cellctrl::CellRange> selectedRanges() const { return selection_; }
    // 0 when a cell was given; walks every selected cell once, row by row, range by range.
    int GetFirstSelectedCell(int &col, int &row);
    int GetNextSelectedCell(int &col, int &row);
    // Clears the selected cells by ClearCode bits.
    bool ClearSelectedCells(int code);

    // --- refusing the user's changes
    // On, locked cells (input mode 5) refuse typing, F2, paste, cut, clearing and deleting
    // whether or not their sheet is protected; off (the default, the designer's), only on a
    // protected sheet. The main program's sheet turns it on.
    void SetLockedCellsReadOnly(int flag);
    int IsLockedCellsReadOnly() const { return lockedReadOnly_ ? 1 : 0; }
    // A reason refuses every change the user makes to the workbook (typing, paste, cut,
    // clearing, undo, resizing, the format painter) while selecting and copying still work;
    // empty ends the refusal. Calls the host makes itself (loads, SetCellText...) still work.
    void SetEditRefusal(const QString &reason);
    QString EditRefusal() const { return editRefusal_; }
    // Why the user may not change the range (the sheet's refusal, or LockedCellRefusal when a
    // locked cell lies in it), empty when the change may go ahead. The range walk costs what
    // the range's stored cells cost. Cutting, pasting, clearing and the view ask this.
    QString changeRefusal(const cellctrl::CellRange &range, int sheet) const;
    bool refusesChange(int col, int row, int sheet) const;
    bool refusesChange(const cellctrl::CellRange &range, int sheet) const;
    // Raises editRefused for a refused attempt; nothing for an empty reason.
    void reportRefusal(const QString &reason);
    static const QString LockedCellRefusal;
    // Why a cell's lock cannot change: its sheet is protected.
    static const QString ProtectedLockRefusal;
    // A host that keeps the workbook's bytes only up to a size (the main program's sheet text)
    // sets that size here, with the reason its save gives: the picture dialogs then refuse a
    // picture that would take the workbook past it, with that reason. 0 (the default): none.
    void SetWorkbookSizeLimit(qsizetype bytes, const QString &reason);
    // Why adding `picture` now would pass the limit; empty when it fits (or is there already).
    QString PictureRefusal(const QByteArray &picture) const;

    // --- clipboard and history
    bool CopyRange(int col1, int row1, int col2, int row2);
    bool CutRange(int col1, int row1, int col2, int row2);
    // mode 0 everything, 1 values only, 2 formulas, 3 formats; sizeFlag 0 asks for the copied
    // size to fit the target selection; blankFlag 0 skips blank source cells.
    bool Paste(int col, int row, int mode, int sizeFlag, int blankFlag);
    // Arms the format painter with the current cell's format; the next selection receives it.
    void FormatPainter();
    bool IsFormatPainterArmed() const { return painterArmed_; }
    bool ApplyFormatPainter(int col1, int row1, int col2, int row2);
    int CanUndo() const;
    int CanRedo() const;
    // An undo or redo that would lift a sheet's password protection asks for that password
    // first, as unprotecting does: `prompt` is given the sheet and a test of a typed password
    // and answers whether to go ahead. Without a prompt such a step is refused.
    using SheetPasswordPrompt = std::function<bool(int sheet, const std::function<bool(const QString &)> &matches)>;
    void SetSheetPasswordPrompt(SheetPasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }
    static const QString ProtectedHistoryRefusal;
    void Undo();
    void Redo();

    // --- view-facing state (the view sets and reads these)
    int IsCellEditing(int col, int row) const;
    void setEditingCell(int col, int row);      // (0, 0): not editing
    // Cell rectangle in client coordinates, from the sheet's sizes and the view's scroll offset.
    bool GetCellRect(int col, int row, int &left, int &top, int &right, int &bottom, bool merged, bool clip) const;
    void setScrollOffset(int x, int y) { scrollX_ = x; scrollY_ = y; }
    // A view that lays cells out itself answers GetCellRect through this.
    void setCellRectProvider(std::function<bool(int col, int row, bool merged, QRect &rect)> provider)
    { rectProvider_ = std::move(provider); }
    // Context menu protocol: OnMenuStart handlers add items; the view shows them.
    struct PopupItem { int id; QString caption; int flags; };
    void AddPopupMenuItem(int id, const QString &caption, int flags);
    QVector<PopupItem> takePopupMenuItems();

    // OnAllowEditCell, OnKeyDown2 and OnCommitCellEdit answer through their last argument,
    // which only a handler run inside the emit can set: a queued connection (a receiver in
    // another thread) would drop the answer and let the edit or key through. Connect them
    // through these, which always connect directly; another connection to them draws a warning.
    template <class Handler>
    QMetaObject::Connection connectAllowEditCell(const QObject *context, Handler &&handler)
    {
        const AnsweringConnect scope(this);
        return connect(this, &TCell::OnAllowEditCell, context, std::forward<Handler>(handler), Qt::DirectConnection);
    }
    template <class Handler>
    QMetaObject::Connection connectKeyDown2(const QObject *context, Handler &&handler)
    {
        const AnsweringConnect scope(this);
        return connect(this, &TCell::OnKeyDown2, context, std::forward<Handler>(handler), Qt::DirectConnection);
    }
    template <class Handler>
    QMetaObject::Connection connectCommitCellEdit(const QObject *context, Handler &&handler)
    {
        const AnsweringConnect scope(this);
        return connect(this, &TCell::OnCommitCellEdit, context, std::forward<Handler>(handler), Qt::DirectConnection);
    }
    // While OnAllowEditCell is answered: whether a typed key begins the edit (its text starts the
    // in-cell editor), rather than F2, a double click or a drop-down list.
    bool IsTypedEdit() const { return typedEdit_; }
    void setTypedEdit(bool typed) { typedEdit_ = typed; }
    // The answers to OnCommitCellEdit.
    enum CommitAnswer {
        CommitRefused = 0,   // the cell keeps its value; the handler has told the user why
        CommitWrite = 1,     // the view writes the text (as the handler may have changed it)
        CommitDone = 2       // the handler has written the cell itself
    };

Q_SIGNALS:
    void OnChangeCell(int col, int row, int sheet);
    void OnSelChanged(int col1, int row1, int col2, int row2);
    void OnSheetChanged(int sheet);
    void OnMouseLClick(int col, int row);
    void OnAllowEditCell(int col, int row, int &approve);
    void OnButtonCellClicked(int col, int row, int sheet);
    void OnMenuStart(int col, int row, int section);
    void OnMenuCommand(int col, int row, int id);
    void OnKeyDown2(int col, int row, int sheet, int key, int shift, int &approve);
    // An in-cell edit ends and its text is about to be written: `answer` (a CommitAnswer,
    // CommitWrite at first) says what becomes of it.
    void OnCommitCellEdit(int col, int row, int sheet, QString &text, int &answer);
    // Emitted when the view should repaint (Invalidate, CellOp164, undo...).
    void repaintRequested();
    // After an Undo or Redo that moved the history, asked for by a host's command or by the
    // view's own keys alike, and after CellOp158 dropped a history: a host re-reads what it
    // shows of the current cell and of the history.
    void historyMoved();
    // CommitCellEdit: a view with an open in-cell editor writes its text now (direct connection).
    void commitEditRequested();
    // CellOp158 and loads: a view drops its in-cell editor without writing.
    void cancelEditRequested();
    // A change the user tried was refused (see SetEditRefusal, SetLockedCellsReadOnly); the
    // host shows the reason, for instance in its status bar.
    void editRefused(const QString &reason);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    // Marks the connections made by connectAllowEditCell, connectKeyDown2 and connectCommitCellEdit.
    struct AnsweringConnect {
        explicit AnsweringConnect(TCell *c) : cell(c) { ++cell->answeringConnects_; }
        ~AnsweringConnect() { --cell->answeringConnects_; }
        TCell *cell;
    };
    int answeringConnects_ = 0;
    bool typedEdit_ = false;
    bool lockedReadOnly_ = false;
    bool markedButtons_ = false;
    QString editRefusal_;
    qsizetype sizeLimit_ = 0;
    QString sizeLimitReason_;
    bool lockedCell(int col, int row, int sheet) const;

    bool validCell(int col, int row, int sheet) const;
    cellctrl::Cell cellAt(int col, int row, int sheet) const;
    template <class T, class F> T readCell(int col, int row, int sheet, T fallback, F getter) const;
    bool setCell(int col, int row, int sheet, const std::function<void(cellctrl::Cell &)> &change);
    void clampCurrent();
    void showInsertedSheet(int index);
    // Shows another workbook: current cell back to the top-left of the first sheet, no history.
    void adoptWorkbook(cellctrl::WorkbookData data);
    // An import's result: shown and modified when it holds sheets, else the error is told.
    int adoptImport(cellctrl::WorkbookData data, const QString &error);
    void onBookChanged(const cellctrl::Damage &damage);
    // Draws again the charts that `damage` may have changed (all of them with `always`), so a
    // chart's picture shows what its block shows now.
    void redrawCharts(const cellctrl::Damage &damage, bool always = false);
    bool redrawingCharts_ = false;

    cellctrl::Workbook *book_;
    QString lastError_;
    int curSheet_ = 0;
    int curCol_ = 1, curRow_ = 1;
    QVector<cellctrl::CellRange> selection_;
    bool emptySelection_ = false;   // UnselectAll: the next AddSelectRange starts afresh
    int walkRange_ = 0, walkCol_ = 0, walkRow_ = 0;
    bool walkActive_ = false;
    int floatWalkSheet_ = -1, floatWalkPos_ = -1;
    QString floatWalkName_;
    int editCol_ = 0, editRow_ = 0;
    int scrollX_ = 0, scrollY_ = 0;
    bool painterArmed_ = false;
    cellctrl::CellFormat painterFormat_;
    QVector<PopupItem> popup_;
    bool bulkOpen_ = false;
    bool pageBreaksShown_ = false;
    std::function<bool(int, int, bool, QRect &)> rectProvider_;
    SheetPasswordPrompt passwordPrompt_;
    // Whether the next undo (or redo) may go ahead: the passwords of the protections it lifts.
    bool historyMoveAllowed(bool undo);

    // ==== View, printing and the control's dialogs (CellView.cpp, TCellView.cpp) ====
public:
    // The visible surface; created on first show or first call, never for a hidden control.
    cellctrl::CellView *view();
    // 1: a preview that refuses every change (editing, pasting, copying, resizing, deleting).
    void SetReadOnly(int flag);
    int IsReadOnly() const { return readOnly_ ? 1 : 0; }
    // Print flags kept with every sheet: borders, texts, pictures, backgrounds and colours.
    // Overlay printing passes 0, 1, 1, 0: only the texts and pictures land on the paper.
    bool SetPrintOptions(int lines, int texts, int pictures, int backgrounds);
    // Printer and copies hold for every later print of this control, across ResetContent and
    // loads, as a batch that sets them once before loading each table expects.
    bool SetPrinter(const QString &name);          // false when no such printer exists
    bool SetPrintCopies(int copies);               // 1 .. 9999
    // Sends print output to a PDF file instead of a printer; empty goes back to the printer.
    void SetPrintFile(const QString &pdfPath);
    // The name the prints go by: the print job's title, and the file "<name>.pdf" that the print
    // dialog proposes. Callers pass a name fit for a file (a table's); empty: "Quarrow".
    void SetPrintDocName(const QString &name);
    // dialog 1 asks with the print dialog first; sheet -1 prints every sheet. Pages printed,
    // 0 when cancelled, -1 on failure.
    int PrintSheet(int dialog, int sheet);
    // Between BeginPrintJob and EndPrintJob every PrintSheet without a dialog adds its pages to
    // one job on the printer (or PDF file) set when the job began: a batch of tables comes out
    // as one document instead of one per sheet. EndPrintJob gives the pages printed, -1 when
    // the job failed (nothing open: 0).
    void BeginPrintJob();
    int EndPrintJob();
    bool IsPrintJobOpen() const { return printJob_ != nullptr; }
    int PrintPreview(int mode, int sheet);
    // "页面设置" of the current sheet (or, when the user ticks it, of every sheet): paper,
    // orientation, margins, scale or pages to fit, centring, header and footer. Kept in the
    // workbook (an edit, one undo step) and used by printing, the preview and ExportPdf.
    // 1 changed, 0 cancelled or refused.
    int PagesetDialog();
    // The control's own dialogs; 1 when confirmed.
    int CellFormatDialog();
    int HyperlinkDialog();
    int InsertPictureDialog();
    int SpecialCharDialog();
    int SortDataSheetDialog();
    // "画线/抹线": lines of the selection in a chosen style and colour (refused up front on a
    // selection that refuses changes). "格式页排序": the sheets moved up and down. "表页管理":
    // sheets renamed, inserted, appended, deleted and moved. "表格背景图片": the current
    // sheet's background picture chosen or cleared. Each writes one undo step when confirmed.
    int DrawLineDialog();
    int SortFormatSheetDialog();
    int SheetManageDialog();
    int BackPictureDialog();

    // ==== Formula and data commands (TCellFormula.cpp). The dialogs answer 1 when the user
    // confirmed and the workbook changed (or, for the lists and queries, a cell was chosen).
    // "输入公式": the formula of a cell, checked before it is taken.
    int InputFormula(int col, int row);
    // "批量录入公式": one formula for every selected cell, written for the top-left one.
    int BatchFormulaDialog();
    // "填充公式序列": the top-left cell's formula filled over the selection.
    int FillFormulaSeries();
    // "定义单元显示公式" / "定义单元颜色公式": formulas that decide what the selected cells show
    // and in which colour.
    int ShowFormulaDialog();
    int ColorFormulaDialog();
    // "公式列表": every formula of the workbook; choosing one moves to its cell.
    int FormulaListDialog();
    // Sorts the range's columns by the values in row `keyRow`, or its rows by column `keyCol`;
    // ascending 1 or 0. The current sheet.
    bool SortRangeByRow(int ascending, int keyRow, int col1, int row1, int col2, int row2);
    bool SortRangeByCol(int ascending, int keyCol, int col1, int row1, int col2, int row2);
    int RangeSortDialog();
    int TransposeDialog();
    int RoundBalanceDialog();
    int RangeQueryDialog();
    int RangeEasySumDialog();
    int RangeClassSumDialog();
    int Range3DSumDialog();
    int Range3DViewDialog();
    int Range3DQueryDialog();
    int Sheet3DQueryDialog();
    // "图表向导": a chart of the selected numbers, placed on the sheet as a floating picture.
    int ChartGuide();
    // "添加变量": makes the selected cells a variable cell under a name.
    int AddVarDialog();

    // ==== Workbook files, imports and exports (TCellFiles.cpp). Commands that ask for a file
    // ask before replacing one; failures are told to the user and kept in LastError().
    // Writes the workbook as a workbook file (format 0, the only one; ".cll"): 1 written, 0 not.
    int SaveFile(const QString &file, int format);
    // Opens a workbook file in place of the shown workbook (unmodified, no undo history): 1
    // opened; 0 when it is missing or no workbook, the shown one staying as it was.
    int OpenFile(const QString &file);
    // Writes one sheet as a workbook of its own; an empty name asks for the file. 1 written.
    int SheetSaveAs(int sheet, const QString &file);
    // Inserts `count` sheets of a workbook file, from its sheet `first` on (fewer when it has
    // fewer), before sheet `at` / after the last sheet, as one undo step; the first of them
    // becomes current. A file that is missing or not a workbook is refused with a message.
    // Returns the sheets inserted.
    int InsertSheetsFromFile(const QString &file, int first, int count, int at);
    int AppendSheetsFromFile(const QString &file, int first, int count);
    // PDF through the print engine, with each sheet's page setup: `sheet` alone, or with -1 the
    // sheets first .. first + count - 1. False (LastError) when nothing was written.
    bool ExportPdf(const QString &file, int sheet, int first, int count);
    // Asks for a file and writes the workbook as Excel; 1 written, 0 cancelled or failed (told).
    int ExportExcelDialog();
    // Every sheet on one self-contained web page (pictures inside it): 1 written; 0 not, with
    // the reason in LastError() and no message (the caller asked for the file and tells).
    int ExportHtml(const QString &file);
    // Imports put a new workbook in place of the shown one, only when the whole file was read
    // (modified; the undo history starts afresh); a failure is told and changes nothing. 1 read,
    // 0 cancelled or failed. Text: CSV or tab-separated, GBK or UTF-8 told by the bytes; one
    // sheet named after the file. Excel: .xlsx and .ods with formats, .xls values only.
    int ImportTextDialog();
    int ImportExcelDialog();
    // The current sheet's shown texts: ".csv" comma-separated in UTF-8, ".txt" tab-separated in
    // GBK; a name typed without a suffix takes the chosen filter's, another suffix is written as
    // the filter chosen (tabs under "所有文件"). 1 written, 0 cancelled or failed (told).
    int ExportTextDialog();
    // The print preview of a sheet (-1 every sheet); `modal` is kept for callers and ignored,
    // the preview is always modal.
    int PrintPreviewEx(int mode, int sheet, bool modal) { Q_UNUSED(modal); return PrintPreview(mode, sheet); }

    // ==== Sheet view and fills (TCellLayout.cpp)
    // The view's bars of a sheet: sheet tabs, row numbers (side), column letters (top), the
    // horizontal and vertical scroll bars. 1 shown, 0 hidden; kept with the sheet.
    bool ShowSheetLabel(int show, int sheet);
    bool ShowSideLabel(int show, int sheet);
    bool ShowTopLabel(int show, int sheet);
    bool ShowHScroll(int show, int sheet);
    bool ShowVScroll(int show, int sheet);
    int GetSheetLabelState(int sheet) const;
    int GetSideLabelState(int sheet) const;
    int GetTopLabelState(int sheet) const;
    int GetHScrollState(int sheet) const;
    int GetVScrollState(int sheet) const;
    // Page breaks drawn on the view (the set ones and where pages end by the page setup); a
    // setting of the control, not of the workbook. Off at start.
    void ShowPageBreak(int show);
    int GetPageBreakState() const { return pageBreaksShown_ ? 1 : 0; }
    // Makes the cell of the sheet current and scrolls it into view; false for no such cell.
    bool GotoCell(int col, int row, int sheet);
    // FillCode: 1 down, 2 right, 4 up, 8 left (the selection's first row or column over the
    // rest), 16 repeat (its first cell into every cell); refused on cells that refuse changes.
    bool FillSelectedCells(int code);

    // ==== Outline groups and best fit (TCellOutline.cpp)
    // Outline groups of the current sheet. A group folds its rows (columns) away when it is
    // collapsed with the button the view draws beside it. Groups nest up to seven levels and
    // never cross; adding a crossing or too deep group is refused and told to the user.
    // Deleting takes one level off the span: the outermost groups wholly inside it, else the
    // innermost group holding it. Each call is one undo step; false when nothing changed
    // (LastError says why).
    bool AddRowCompage(int row1, int row2);
    bool DeleteRowCompage(int row1, int row2);
    bool AddColCompage(int col1, int col2);
    bool DeleteColCompage(int col1, int col2);
    // Removes every row and column group of the current sheet; their lines show again.
    bool DeleteAllCompage();
    // Collapses (1) or expands (0) the row / column group over exactly row1 .. row2. The
    // current cell moves off folded lines (to the next shown one) here and with the levels.
    bool SetRowCompageCollapsed(int row1, int row2, int collapsed);
    bool SetColCompageCollapsed(int col1, int col2, int collapsed);
    // The level buttons: groups of `level` and deeper collapse, the others expand.
    bool ShowRowCompageLevel(int level);
    bool ShowColCompageLevel(int level);
    // The height of a row / width of a column (pixels, unit 1) that shows its cells' texts in
    // their fonts: wrapped texts wrap in their column's width, cells of merged ranges are left
    // out. The default size for a row or column without texts, 0 for a line that is not there.
    int GetRowBestHeight(int row, int sheet) const;
    int GetColBestWidth(int col, int sheet) const;

    // ==== Find, replace and the fill dialogs (TCellEditDialogs.cpp); 1 when the workbook changed.
    // "查找" (mode 0) or "替换" (mode 1): text in the sheet or the workbook; locked cells of a
    // protected sheet keep theirs; 全部替换 is one undo step.
    int FindDialog(int mode);
    // "序列": a series over the selection (arithmetic, geometric, dates, automatic).
    int FillSeriesDialog();
    // "垂直填充": the selection carried onto the sheets the user ticks.
    int FillBetweenSheets();

protected:
    void showEvent(QShowEvent *event) override;

private:
    cellctrl::CellView *view_ = nullptr;
    bool readOnly_ = false;
    QString printFile_;
    QString printDocName_;
    // Printer and copies belong to the control, not to the workbook: a batch sets them once
    // and then loads one table after the other.
    QString printerName_;
    int printCopies_ = 0;     // 0: the copies stored with the sheet
    struct PrintJob;
    PrintJob *printJob_ = nullptr;
};

// The bulk-update bracket CellOp161(0) ... CellOp161(1) as a scope: every way out of a bulk
// change closes it, so the control never stays without repaints inside one endless undo step.
// The bracket is a switch, not a counter: a guard made inside another closes the outer
// bracket when it ends, as a second hand-written pair would.
class CellBulkUpdate
{
public:
    explicit CellBulkUpdate(TCell *cell) : cell_(cell)
    {
        if (cell_)
            cell_->CellOp161(0);
    }
    explicit CellBulkUpdate(TCell &cell) : CellBulkUpdate(&cell) {}
    ~CellBulkUpdate()
    {
        if (cell_)
            cell_->CellOp161(1);
    }
    Q_DISABLE_COPY_MOVE(CellBulkUpdate)

private:
    TCell *cell_;
};
