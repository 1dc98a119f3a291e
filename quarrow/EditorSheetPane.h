#pragma once
// The right half of the project editor: the sheet surface on which the selected table is filled
// in, the example preview, both formatting toolbars, the Cell context menu, the keys, choice
// cells, the saving of the shown table and the auto-backup timer.
//
// The pane knows nothing of the trees; it asks the editor window through IEditorHost.
#include <QString>
#include <QWidget>

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QMenu;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TCell;
class TKyProject;

// What the pane needs of the editor window that holds it.
class IEditorHost
{
public:
    virtual ~IEditorHost() = default;
    virtual bool IsUserTableSelected() const = 0;   // a user table is selected in the current view
    virtual int SelectedTableId() const = 0;        // id of the focused/selected table node, -1 none
    virtual TKyProject *Project() const = 0;        // the open project
    virtual QString ProjectPath() const = 0;        // where saves of the project go
    virtual void EditTable() = 0;                   // the edit-table command
    virtual void FocusTree() = 0;                   // Left key in column 1
    virtual void ReselectCurrentNode() = 0;         // rbMB/rbFL click: run the selection handling again
    virtual QWidget *OwnerWindow() const = 0;       // owner of dialogs
};

// Line code of a line-style text of the line-style box; 0 for any other text.
int BorderStyleCode(const QString &text);

// Auto-backup interval in seconds from the settings file "AppConfig.xml" at `appConfigPath`:
// 600 unless an `appSettings` entry "自动备份时间间隔" holds a positive whole number.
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

    void ShowPage(Page page);
    Page CurrentPage() const;
    // Id of the node selected last.
    int NotebookTag() const;
    void SetNotebookTag(int id);

    bool IsExampleMode() const;                     // rbFL checked
    void SetExampleMode(bool on);

    // The editing control's sheet text did not load: the shown table must never be saved over.
    void SetLoadFailed(bool failed);
    bool IsLoadFailed() const;

    // Saves the shown user table when modified; true when saved or there was nothing to save,
    // false (and saveFailed) when the save was refused or failed: the edits stay in the control.
    bool SaveCurrentTable();
    bool CanSaveTable() const;
    // Saves the editing control into table `tableId` when modified (the sequence view's focus
    // change); same result as SaveCurrentTable.
    bool SaveNodeIfModified(int tableId);

    void EnableFormatToolbars(bool on);
    bool FormatToolbarsEnabled() const;
    void UpdateUndoRedoState();
    void UpdateFormatState();

    void StartAutoBackup();                         // on activation with a selected node
    void StopAutoBackup();                          // the close query
    bool IsAutoBackupRunning() const;
    int AutoBackupIntervalMs() const;

Q_SIGNALS:
    void saveFailed(const QString &reason);

private:
    struct Private;
    Private *d;
};
