#pragma once
// The only way into a project: the new-project dialog, the open dialog, the start page and
// opening a project file in an editor window of the main window.
#include <QString>

class QWidget;

class TAppManage
{
public:
    // Opens `path` in a new editor window, or activates the window that already shows it, so
    // that one project never has two writers. A missing file: "文件 %s 不存在！" and false.
    bool OpenProject(const QString &path);
    // The new-project dialog; with `openFlag` the new project is opened.
    void CreateProject(bool openFlag);
    // The open dialog "打开工程文件" in the projects folder; true when a file was picked.
    bool OpenProjectWithDialog();
    // The start page, modally.
    void ShowProjectList();

    // True when an editor window has `path` open. Commands that would replace or remove that
    // file refuse, with ReportProjectOpen, since the editor would go on writing its own copy.
    bool IsProjectOpen(const QString &path) const;
    static void ReportProjectOpen(QWidget *parent, const QString &path);
};

// Created on first use; freed by ReleaseAppManage at the end of the run.
TAppManage *GetAppManage();
void ReleaseAppManage();
