/*
 * Implements the project entry points on top of the main window: opening a file either brings
 * forward the editor that already shows it or builds a new editor window, and both the new-project
 * and open dialogs finish in OpenProject. A single TAppManage lives in a file-level unique_ptr,
 * made on the first GetAppManage call and destroyed by ReleaseAppManage.
 */
#include "AppManage.h"

#include "EditorBase.h"
#include "EditorModel.h"
#include "FileDialogs.h"
#include "MainFrm.h"
#include "MessageService.h"
#include "NewProjectFrm.h"
#include "PendingFeatures.h"
#include "ProgramPaths.h"
#include "ProjectNavigationFrm.h"

#include <QFileDialog>
#include <QFileInfo>
#include <memory>

bool TAppManage::OpenProject(const QString &path)
{
    // The existence check comes before the main-window check, so a missing file is reported even
    // when frmMain is null and the message has no parent.
    if (!QFileInfo(path).isFile()) {
        Messages::ask(frmMain, QStringLiteral("文件 %1 不存在！").arg(path), QStringLiteral("提示"),
                      Messages::Icon::Information, Messages::Ok);
        return false;
    }
    if (!frmMain)
        return false;
    // Reusing the open editor keeps one project from being written by two editor windows.
    if (TEditorBase *open = frmMain->FindEditor(path)) {
        frmMain->ActivateEditor(open);
        return true;
    }
    // The project is read on worker threads while its window is made, shown and painted (the
    // editor paints itself when it starts opening); the tree fills when the reading is done.
    EditorModel::Preload(path);
    TEditorBase *editor = CreateEditorWindow(frmMain);
    editor->SetStatusBar(frmMain->StatusBar1);
    frmMain->AddEditor(editor);
    frmMain->ShowEditorMaximized(editor);
    // On failure the editor is taken out of the main window again; UpdateActions runs only after a
    // successful open.
    if (!editor->OpenProjectFile(path)) {
        frmMain->RemoveEditor(editor);
        return false;
    }
    frmMain->UpdateActions();
    return true;
}

void TAppManage::CreateProject(bool openFlag)
{
    QString path;
    // OpenProject runs only when the dialog returned true and openFlag is set; its result is
    // dropped.
    if (NewProjectDialog(&path, frmMain) && openFlag)
        OpenProject(path);
}

bool TAppManage::OpenProjectWithDialog()
{
    QFileDialog dialog(frmMain, QStringLiteral("打开工程文件"), ProgramPaths::programPath(QStringLiteral("工程文件")),
                       QStringLiteral("工程文件(*.vdpk)"));
    dialog.setObjectName(QStringLiteral("dlgOpenProject"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (FileDialogs::exec(dialog, QStringLiteral("vdpk")) != QDialog::Accepted)
        return false;
    const QString path = dialog.selectedFiles().value(0);
    // An accepted dialog with no selection gives an empty string from value(0) and counts as
    // nothing picked.
    if (path.isEmpty())
        return false;
    // The result is true once a file was picked, even if OpenProject then fails.
    OpenProject(path);
    return true;
}

void TAppManage::ShowProjectList()
{
    ShowProjectNavigation();
}

bool TAppManage::IsProjectOpen(const QString &path) const
{
    // Always false while there is no main window.
    return frmMain && frmMain->FindEditor(path);
}

void TAppManage::ReportProjectOpen(QWidget *parent, const QString &path)
{
    Messages::ask(parent, QStringLiteral("工程已打开，请先关闭该工程：%1").arg(path), QStringLiteral("提示"),
                  Messages::Icon::Information, Messages::Ok);
}

namespace {
std::unique_ptr<TAppManage> g_appManage;
}

TAppManage *GetAppManage()
{
    if (!g_appManage)
        g_appManage = std::make_unique<TAppManage>();
    return g_appManage.get();
}

void ReleaseAppManage()
{
    g_appManage.reset();
}
