#pragma once
// Entry points of features that other units provide: the project editor, the new-project dialog,
// the backup restore dialog, the private font registration, the updater launcher and the
// variables table. Their current bodies live in PendingFeatures.cpp; each unit that implements
// one removes its body there.
#include <QByteArray>
#include <QString>

class QWidget;
class TEditorBase;

// The editor window for one project, created with the main window as owner.
TEditorBase *CreateEditorWindow(QWidget *owner);

// The new-project dialog: true and the full path of the written file on OK.
bool NewProjectDialog(QString *path);

// The backup restore dialog: true on OK, with the backup to copy, its target and the project name.
bool RunProjectFileRecover(QWidget *owner, QString *sourceFile, QString *targetFile, QString *projectName);

// Private font registration.
bool IsFontRegistrationSkipped();
class TVlCustomFontManage
{
public:
    bool RegisterEudcFont();
};
TVlCustomFontManage *CustomFontManager();

// Updater launcher.
void CheckUpdateSilent();
void CheckUpdateInteractive();

// The variables table on the text of the variables file: true with the new text on OK.
bool RunSystemVarsEditor(QWidget *owner, QByteArray *xml);
