#pragma once
// The right half of the project editor: the sheet surface on which the selected table is filled
// in, the example preview, both formatting toolbars, the Cell context menu, the keys, choice
// cells, the saving of the shown table and the auto-backup timer.
//
// The pane knows nothing of the trees; it asks the editor window through IEditorHost, and stores
// sheets through the editor's model, which decides whether a save may go into a table.
//
// Object names for tests and for the editor: rbMB, rbFL, ComboBox1 (zoom), actCustomChar,
// cboBorderWidthType, Combo_FontName, Combo_Fontsize, TB_Undo, TB_Redo, tmAutoBack, and the
// actions actCut, actCopy, actPaste, actFormatPainter, actDrawLine, actLock, actUnlock, actSeal,
// actHyperlink, actInsertPicture, actDeleteBackground, actSpecialChar, actExportExcel,
// actBold, actItalic, actUnderline, actBackColor, actTextColor, actWrap, actAlignLeft,
// actAlignCenter, actAlignRight, actAlignTop, actAlignMiddle, actAlignBottom, and the line menu's
// actLineAll, actLineOuter, actLineTop, actLineBottom, actLineLeft, actLineRight,
// actLineDiagDown, actLineDiagUp, actLineNone. The colour dialog is named "ColorDialog", the
// sheet-label query "SheetLabelQuery" (both run through Messages::execDialog).
#include "CellUtils.h"
#include "LineStyles.h"     // BorderStyleCode

#include <QByteArray>
#include <QString>
#include <QWidget>

class EditorModel;
class QRadioButton;
class TCell;

// What the pane needs of the editor window that holds it.
class IEditorHost
{
public:
    virtual ~IEditorHost() = default;
    virtual bool IsUserTableSelected() const = 0;   // a user table is selected in the current view
    virtual int SelectedTableId() const = 0;        // id of the focused/selected table node, -1 none
    virtual EditorModel *Model() const = 0;         // the open project and its one sheet writer
    virtual void EditTable() = 0;                   // the edit-table command
    virtual void FocusTree() = 0;                   // Left key in column 1
    virtual void ReselectCurrentNode() = 0;         // rbMB/rbFL click: run the selection handling again
    virtual QWidget *OwnerWindow() const = 0;       // owner of dialogs
};


// Auto-backup interval in seconds from the settings file "AppConfig.xml" at `appConfigPath`:
// 600 unless an `appSettings` entry "自动备份时间间隔" holds a positive whole number (the last
// such entry wins). A missing or unreadable file gives 600.
int ReadAutoBackupInterval(const QString &appConfigPath);
// The same for the program folder's "系统数据/AppConfig.xml".
int AutoBackupIntervalSeconds();

class TEditorSheetPane : public QWidget
{
    Q_OBJECT
public:
    enum Page { PenPage, DemoPage, InfoPage, MoreXPage };

    explicit TEditorSheetPane(IEditorHost *host, QWidget *parent = nullptr);
    ~TEditorSheetPane() override;

    TCell *CellForMoban() const;
    TCell *clDemo() const;
    TCell *clPrinter() const;
    QRadioButton *rbMB() const;
    QRadioButton *rbFL() const;

    void ShowPage(Page page);
    Page CurrentPage() const;
    // Id of the node selected last.
    int NotebookTag() const;
    void SetNotebookTag(int id);

    bool IsExampleMode() const;                     // rbFL checked
    // Checks rbFL (on) or rbMB without running their click handling.
    void SetExampleMode(bool on);
    // Enables rbFL (a template with an example is shown).
    void SetExampleAvailable(bool available);

    // Loading. LoadUserTable loads table `tableId`'s stored text into the editing control and
    // remembers that the control holds that table: a later save goes only into it. A text that
    // does not load tells the user and marks the table as never to be saved over.
    // LoadTemplateSheet loads a template's or example's text (format = its XType) into the
    // editing control (example false) or the example control; the editing control then holds
    // no table. Both leave the page and the toolbars to the caller.
    SheetLoadResult LoadUserTable(int tableId);
    SheetLoadResult LoadTemplateSheet(const QByteArray &text, int format, bool example);
    // The table the editing control holds: its id, -1 for none, -2 when the caller loaded the
    // control itself (then saves go to the id they name).
    int ShownTableId() const;

    // The editing control's sheet text did not load: the shown table must never be saved over.
    // Set by LoadUserTable; callers that load the control themselves set it here.
    void SetLoadFailed(bool failed);
    bool IsLoadFailed() const;

    // Saves the shown user table when modified and waits until it is on disk; true when saved or
    // there was nothing to save. False when the save was refused or failed: the edits stay in the
    // control, saveFailed is emitted and the user is told with a warning.
    bool SaveCurrentTable();
    // The same without the warning (for a close query that asks its own question); the reason
    // goes to `reason`, saveFailed is still emitted.
    bool TrySaveCurrentTable(QString *reason = nullptr);
    bool CanSaveTable() const;
    // Saves the editing control into table `tableId` when modified (the table being left): the
    // sheet goes into the project at once and is written in the background; a refusal is
    // reported as by SaveCurrentTable, a failed write by the model (EditorModel::WriteFailure).
    bool SaveNodeIfModified(int tableId);
    QString LastSaveError() const;

    void EnableFormatToolbars(bool on);
    bool FormatToolbarsEnabled() const;
    void UpdateUndoRedoState();
    void UpdateFormatState();

    // (Re)starts the timer with the interval read again from the settings, so that a changed
    // interval takes effect at the next activation.
    void StartAutoBackup();                         // on activation with a selected node
    void StopAutoBackup();                          // the close query
    bool IsAutoBackupRunning() const;
    int AutoBackupIntervalMs() const;

    // Why the editing control refuses the user's changes now (a template, a table that did not
    // load), empty while it takes them. The example control always refuses them.
    QString EditRefusal() const;

Q_SIGNALS:
    void saveFailed(const QString &reason);
    // The user tried to change a sheet that cannot keep the change; the window shows why.
    void editRefused(const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Private;
    Private *d;

    bool saveInto(int tableId, QString *reason, bool waitForDisk);
    bool reportedSave(bool ok, const QString &reason);
    void buildTopBar();
    void buildToolbars();
    void connectCells();
    template <class F> void forEachTargetCell(F &&change, bool repaint = true);
    void syncZoomBox();
    void applyFontName();
    void applyFontSize();
    void applyFontStyle();
    void applyColor(bool background);
    void applyHorizontalAlign();
    void applyVerticalAlign();
    void drawLines(int which);
    void onModeClicked(bool example);
    void onMenuStart(int col, int row, int section);
    void onMenuCommand(int col, int row, int id);
    void onKeyDown(TCell *cell, int col, int row, int key, int &approve);
    void onButtonCell(int col, int row, int sheet);
    void onAutoBackupTick();
};
