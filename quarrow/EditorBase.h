#pragma once
// What the main window needs of a project editor window: the editor is an MDI child, and every
// project command of the main window acts on the active one through this interface. The editor's
// closeEvent runs CloseQuery (closing the window or the program both come through it); the main
// window's actions (frmMain->NewFile, ...) serve the editor's tree context menu as well.
#include <QWidget>

class TMainStatusBar;

class TEditorBase : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    enum ViewModes { TemplateView = 0, SequenceView = 1, TimeView = 2 };

    // Opens the project; false only when the window should not stay (the editor has said why).
    virtual bool OpenProjectFile(const QString &path) = 0;
    virtual QString ProjectPath() const = 0;
    // The project file was copied under a new name: later changes go to `path`.
    virtual void SetProjectPath(const QString &path) = 0;
    // The project file was copied to `path` (a save-as) and the window edits the copy from now
    // on, as a project of its own: its backups name the copy. False with the reason in `error`
    // when the copy's identity could not be written (later changes still go to `path`).
    virtual bool BecomeCopy(const QString &path, QString *error)
    {
        Q_UNUSED(error);
        SetProjectPath(path);
        return true;
    }
    virtual void SetStatusBar(TMainStatusBar *statusBar) = 0;

    virtual int ViewMode() const = 0;
    virtual void SetViewMode(int mode) = 0;
    virtual void RefreshView() = 0;

    // State for the enabling of the main window's actions.
    virtual bool IsTableSelected() const = 0;
    virtual bool IsTableOrTemplateSelected() const = 0;
    virtual bool CanSaveTable() const = 0;

    // Saves the shown table and stops the timers; false keeps the window open.
    virtual bool CloseQuery() = 0;
    // The program is asked to end (a termination signal): saves the shown table and finishes the
    // project's writes without asking anything; a project that cannot be written leaves its
    // content in a backup copy. False when something could not be kept.
    virtual bool SaveWithoutAsking() = 0;

    // Project commands of the main window.
    virtual void NewFile() = 0;
    virtual void QuickCopyTable() = 0;
    virtual void EditTable() = 0;
    virtual void SaveCurrentTable() = 0;
    virtual void RenameTable() = 0;
    virtual void DeleteTable() = 0;
    virtual void LocateNode() = 0;
    virtual void PrintAllData() = 0;
    virtual void PrintUserData() = 0;
    virtual void PrintTemplates() = 0;
    virtual void PreviewAllData() = 0;
    virtual void PreviewUserData() = 0;
    virtual void ShowProjectInfo() = 0;
};
