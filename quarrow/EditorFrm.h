#pragma once
// The project editor: an MDI child that edits one open project. The left half shows the project
// as a tree in one of three views (by template, in sequence, by month) under the shown template
// library; the right half is the sheet surface (TEditorSheetPane).
//
// A view over EditorModel: the model owns the project, the libraries, the view builds with their
// rules and every change of the project; this window turns built views into its tree controls,
// keeps them in step with the changes and asks the user what the model cannot decide.
#include "EditorBase.h"
#include "EditorModel.h"
#include "EditorSheetPane.h"

#include <QDate>
#include <QList>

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

class TfrmEditor : public TEditorBase, public IEditorHost
{
    Q_OBJECT
public:
    explicit TfrmEditor(QWidget *owner = nullptr);
    ~TfrmEditor() override;

    // --- the main window's view of the editor
    bool OpenProjectFile(const QString &path) override;
    QString ProjectPath() const override { return m_model->ProjectPath(); }
    void SetProjectPath(const QString &path) override;
    bool BecomeCopy(const QString &path, QString *error) override;
    void SetStatusBar(TMainStatusBar *statusBar) override { m_statusBar = statusBar; }
    TMainStatusBar *StatusBar() const { return m_statusBar; }
    int ViewMode() const override { return m_viewMode; }
    void SetViewMode(int mode) override { m_viewMode = mode; }
    void RefreshView() override;
    bool IsTableSelected() const override { return IsUserTableSelected(); }
    bool IsTableOrTemplateSelected() const override;
    bool CanSaveTable() const override;
    bool CloseQuery() override;
    bool SaveWithoutAsking() override;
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
    EditorModel *Model() const override { return m_model.get(); }
    void FocusTree() override;
    void ReselectCurrentNode() override;
    QWidget *OwnerWindow() const override;

    // --- table commands and views
    void MoveTableUp();
    void MoveTableDown();
    // The month group of `date` in the time view, inserted in text order when missing.
    QTreeWidgetItem *FindOrAddMonthNode(const QDate &date);
    // Places the node of a table just added to the project in the current view: template view
    // among `templateNode`'s children (before its first attached-table entry, or last), sequence
    // view before the template's hidden row, time view under today's month group. Null when the
    // view has no place for it.
    QTreeWidgetItem *AddNewTableNode(const TNodeRec &rec, QTreeWidgetItem *templateNode);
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
    // The tree control of the view on screen (the sequence view's list, else tvMoban).
    QTreeWidget *CurrentTree() const;
    // Selects (focuses) a node of the current view and runs the selection handling.
    void SelectNode(QTreeWidgetItem *node);
    int ShownDbId() const { return m_model->ShownDbId(); }
    const ClientTable &LibraryTable() const { return m_model->Library().table(); }
    QList<TTempletFile> LibraryEntries() const { return m_model->Libraries(); }
    TKyWorkSpace *WorkSpace() const { return m_model->WorkSpace(); }
    TKyProject *Project() const { return m_model->Project(); }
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

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setFirstSplit();
    void buildLeftPane(QWidget *left);
    void buildPopupMenu();
    // Puts the library box back on the library shown.
    void restoreLibraryBox();
    // Shown in the main window's area and its active window there.
    bool isActiveSubWindow() const;
    // Puts a built view into a tree control (cleared first) and selects its first node.
    void showView(QTreeWidget *tree, const TViewTree &view, TViewItems items, bool expandAll);

    // Selection.
    void onTreeCurrentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void onListCurrentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    // treeView: the node is in tvMoban; fromTree: its own selection event (not a reload).
    void handleSelection(QTreeWidgetItem *node, bool treeView, bool fromTree);
    bool saveLeftTable(QTreeWidget *tree, QTreeWidgetItem *previous);
    // Saves the shown table before the tree is rebuilt or the window closes; on a failed save
    // asks whether to retry, discard the edits or cancel. False: cancelled.
    bool saveShownTable();
    // A background write of the project failed since the last step: asks whether to write it
    // again, let the changes go for now (they stay in memory for the next write) or cancel the
    // step. False: cancelled.
    bool settleWriteFailure();
    // The question after a failed save; false for Cancel (the answer is in m_lastAnswer).
    bool askAfterFailedSave(const QString &name, const QString &reason);
    // The pane could not save the table being left: asks whether to give its edits up.
    bool giveUpEdits(const QString &name);
    void showStatus(const QString &panel0, const QString &panel1);
    void setViewLabel();
    void updateMoveActions();
    void moveTable(bool down);

    std::unique_ptr<EditorModel> m_model;
    TEditorSheetPane *m_pane = nullptr;
    QSplitter *m_splitter = nullptr;
    TMainStatusBar *m_statusBar = nullptr;
    int m_viewMode = TemplateView;
    int m_builtViewMode = TemplateView;
    bool m_building = false;
    int m_lastAnswer = 0;
    bool m_activationHooked = false;
    bool m_splitSet = false;                        // the splitter got its first split
};
