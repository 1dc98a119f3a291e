#pragma once
// The main window: an MDI frame whose menus, toolbar and shortcuts carry every command; each open
// project is one editor window, and each project command acts on the active one.
#include <QMainWindow>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolButton;
class TEditorBase;
class TMainStatusBar;

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    QMdiArea *mdiArea() const { return m_mdi; }

    // Editor windows.
    TEditorBase *ActiveEditor() const;
    QList<TEditorBase *> Editors() const;
    TEditorBase *FindEditor(const QString &path) const;
    void AddEditor(TEditorBase *editor);
    void RemoveEditor(TEditorBase *editor);
    void ShowEditorMaximized(TEditorBase *editor);
    void ActivateEditor(TEditorBase *editor);

    // The first activation: opens the project named on the command line, or shows the start page.
    void FormActivate(const QStringList &arguments);
    // Every argument with one blank in front, joined, then trimmed.
    static QString CommandLineProjectPath(const QStringList &arguments);

    // The updater is about to replace the program's files: each editor saves its shown table (or
    // asks) as on closing; true when all agreed, and the program may end without its close question.
    bool CloseForUpdate();
    // The program is asked to end by a termination signal: every editor saves what it can without
    // asking anything; false when something could not be kept.
    bool SaveForTermination();

    // Enabling of the actions (also run while the application is idle).
    void UpdateActions();
    void ShowVersion();
    // Runs the default item of a toolbar drop-down; without one reports "没有指定的默认项。".
    bool RunDefaultItem(QMenu *menu);

    TMainStatusBar *StatusBar1 = nullptr;

    QAction *actNewProject, *O1, *N3, *N4, *P1, *actShowProjectList, *SaveAsANewProject,
        *CloseCurProject, *miExit, *actExitSys, *actProjectInfo, *NewFile, *actCopyAndPaste,
        *actEditFile, *MobanSave, *MobanRename, *MobanDeleteNode, *MobanLocateNode, *actPrintAllData,
        *actPrintUserData, *T3, *actPreviewAllData, *actPreviewUserData, *actDifferView,
        *actTempletView, *actSequenceView, *actMonthGroupView, *actEditSystemVars, *actUpdate,
        *actCascade, *actTileHorizontal, *actTileVertical, *actMinimizeAll, *actArrangeIcons, *H2,
        *D3, *A1, *actMoveUp, *actMoveDown;
    QMenu *pmOpenProject, *pmPrint, *pmPreview, *pmViews, *mnuWindow;
    QToolButton *btnOpenProject, *btnPrint, *btnPreview, *btnViews;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void editorsChanged();
    void fillWindowMenu();
    void setView(int mode);
    void tileWindows(Qt::Orientation orientation);
    void arrangeIcons();

    void SaveAsANewProjectExecute();
    void actDifferViewExecute();
    void actEditSystemVarsExecute();
    void H2Click();
    void D3Click();
    void A1Click();

    QMdiArea *m_mdi = nullptr;
    QTimer *m_idle = nullptr;
    bool m_activated = false;
};

// The main window of the run (null before it exists and after it is gone).
extern TfrmMain *frmMain;
