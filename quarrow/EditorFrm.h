#pragma once
// The project editor: an MDI child that edits one open project. The left half shows the project
// as a tree in one of three views (by template, in sequence, by month) under the shown template
// library; the right half is the sheet surface (TEditorSheetPane).
#include "ClientTable.h"
#include "EditorBase.h"
#include "EditorSheetPane.h"
#include "KyProjectUnit.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TKyWorkSpace;

// One entry of the library box: the project's own library (id 0) or a borrowed one.
struct TTempletFile {
    int Id = 0;
    QString LibraryFile;   // relative to "系统数据", stored (backslash) form
    QString DisplayName;   // file name without folder and extension
    void SetLibraryFile(const QString &path);
};

class TfrmEditor : public TEditorBase, public IEditorHost
{
    Q_OBJECT
public:
    explicit TfrmEditor(QWidget *owner = nullptr);
    ~TfrmEditor() override;

    // --- the main window's view of the editor
    bool OpenProjectFile(const QString &path) override;
    QString ProjectPath() const override { return m_projectPath; }
    void SetProjectPath(const QString &path) override;
    void SetStatusBar(TMainStatusBar *statusBar) override { m_statusBar = statusBar; }
    int ViewMode() const override { return m_viewMode; }
    void SetViewMode(int mode) override { m_viewMode = mode; }
    void RefreshView() override;
    bool IsTableSelected() const override { return IsUserTableSelected(); }
    bool IsTableOrTemplateSelected() const override;
    bool CanSaveTable() const override;
    bool CloseQuery() override;
    void NewFile() override;
    void QuickCopyTable() override;
    void EditTable() override;
    void SaveCurrentTable() override;
    void RenameTable() override;
    void DeleteTable() override;
    void LocateNode() override;
    void PrintAllData() override;
    void PrintUserData() override;
    void PrintTemplates() override;
    void PreviewAllData() override;
    void PreviewUserData() override;
    void ShowProjectInfo() override;

    // --- what the sheet pane asks
    bool IsUserTableSelected() const override;
    int SelectedTableId() const override;
    TKyProject *Project() const override;
    void FocusTree() override;
    void ReselectCurrentNode() override;
    QWidget *OwnerWindow() const override;

    // --- table commands and views
    void MoveTableUp();
    void MoveTableDown();
    // The month group of `date` in the time view, inserted in text order when missing.
    QTreeWidgetItem *FindOrAddMonthNode(const QDate &date);
    // The filter of the template view: rebuilds with the templates matching `key` (an empty key
    // cancels the filter); CancelFilter rebuilds the whole library.
    void FilterTree(const QString &key);
    void CancelFilter();
    // The library box: one entry per library of the project, the own one first.
    void FillLibraryCombo();
    // Shows the library of combo entry `index`; false when its file is missing.
    bool SwitchLibrary(int index);
    // Activation of the window: status bar texts and the auto-backup timer.
    void FormActivate();

    // The selected node of the current view (the list's focused node in the sequence view).
    QTreeWidgetItem *CurrentNode() const;
    // Selects (focuses) a node of the current view and runs the selection handling.
    void SelectNode(QTreeWidgetItem *node);
    int ShownDbId() const { return m_shownDbId; }
    const ClientTable &LibraryTable() const { return m_cdsMoban; }
    QList<TTempletFile> LibraryEntries() const { return m_libraries; }
    TKyWorkSpace *WorkSpace() const { return m_workSpace.get(); }
    TEditorSheetPane *SheetPane() const { return m_pane; }

    // The designer launcher; tests replace it.
    using DesignFunction = std::function<bool(QWidget *owner, const QString &title, QByteArray &sheetText,
                                              int format, unsigned flags)>;
    static void SetDesignFunction(DesignFunction design);

    // Left half.
    QLabel *lblCurViewMode = nullptr;
    QToolButton *btnTemplateView = nullptr, *btnSequenceView = nullptr, *btnTimeView = nullptr;
    QComboBox *cboAllRefTempletFiles = nullptr;
    QToolButton *btnBorrow = nullptr, *SpeedButton4 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QToolButton *btnFilter = nullptr, *SpeedButton6 = nullptr;
    QAction *actMoveUp = nullptr, *actMoveDown = nullptr;
    QStackedWidget *pgViews = nullptr;   // pages "DefaultView" and "RealView"
    QTreeWidget *tvMoban = nullptr;      // template and time view
    QTreeWidget *tlRealView = nullptr;   // sequence view: name, attachment mark "附"
    QMenu *PopupMenu1 = nullptr;
    QAction *miBatchExportExcel = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct LibraryRecord {
        int row = -1;   // row of m_cdsMoban
        int itemId = 0;
        int parentId = 0;
        int typeId = 0;
        QString name;
        QString spellingCode;
    };

    void buildLeftPane(QWidget *left);
    void buildPopupMenu();
    // The library as read from its file; built without touching the window, so that it can be
    // read on another thread.
    struct LoadedLibrary {
        ClientTable table;
        QList<LibraryRecord> records;
        QHash<int, QList<int>> childrenOf;
        QHash<int, int> recordOfItem;
    };
    static LoadedLibrary readLibrary(const QString &path);
    void installLibrary(LoadedLibrary &&library);
    void loadLibrary(const QString &path);
    void indexProjectFiles();
    QTreeWidget *currentTree() const;

    // View building.
    void buildTemplateLevel(int parentId, QTreeWidgetItem *parentNode, const QString *filterKey);
    void buildSequenceLevel(int parentId, QTreeWidgetItem *parentNode);
    void buildMonthView(QTreeWidgetItem *staging);
    void attachStaged(QTreeWidget *tree, QTreeWidgetItem *staging);
    void pruneEmptyNodes();
    void nameFirstNode(QTreeWidget *tree);
    QList<TTableRecord> tablesOf(int templateId) const;

    // Selection.
    void onTreeCurrentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void onListCurrentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    // treeView: the node is in tvMoban; fromTree: its own selection event (not a reload).
    void handleSelection(QTreeWidgetItem *node, bool treeView, bool fromTree);
    bool saveLeftTable(QTreeWidget *tree, QTreeWidgetItem *previous);
    // Saves the shown table before the tree is rebuilt or the window closes; on a failed save
    // asks whether to retry, discard the edits or cancel. False: cancelled.
    bool saveShownTable();
    void showStatus(const QString &panel0, const QString &panel1);
    void setViewLabel();
    void updateMoveActions();
    void informMove(const QString &text);

    const LibraryRecord *libraryRecord(int itemId) const;

    std::unique_ptr<TKyWorkSpace> m_workSpace;
    TEditorSheetPane *m_pane = nullptr;
    QSplitter *m_splitter = nullptr;
    TMainStatusBar *m_statusBar = nullptr;
    QString m_projectPath;
    int m_viewMode = TemplateView;
    int m_builtViewMode = TemplateView;
    int m_shownDbId = 0;
    ClientTable m_cdsMoban;
    QList<LibraryRecord> m_records;                 // in index order ("P_ItemID; iPartIndex")
    QHash<int, QList<int>> m_childrenOf;            // parent id -> indexes into m_records
    QHash<int, int> m_recordOfItem;                 // item id -> first index into m_records
    QHash<int, QList<TTableRecord>> m_tablesOf;    // template id -> tables of the shown library
    QSet<int> m_expanded;                           // item ids whose children a build has placed
    QList<TTempletFile> m_libraries;
    bool m_building = false;
    bool m_tablesIndexed = false;   // m_tablesOf is fresh for the next RefreshView
    bool m_activationHooked = false;
    bool m_splitSet = false;                        // the splitter got its first split
};
