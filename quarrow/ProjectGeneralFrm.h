#pragma once
// "工程概况设置": the project's own variables (the project file's `ProjectInfo`), with the "填充"
// box that switches automatic filling per variable.
#include "ProjectVariables.h"

#include <QDialog>

class TLxGrid;
class TVariableGrid;
class TfrmEditor;

class TfrmProjectGeneral : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmProjectGeneral(QWidget *parent = nullptr);

    // Fills the grid from the project's Base64 text (empty: no variables). False with a reason
    // when the decoded text is no XML.
    bool LoadProjectInfo(const QString &projectInfo, QString *error = nullptr);
    // The Base64 text OK gives: the rows as PROJECT variables, then the entries the dialog does
    // not show, every attribute it does not edit kept.
    QString ResultText() const;

    void NewVariable(bool dropDown);
    void DeleteVariable();
    void MoveVariable(int direction);

    TLxGrid *LxGrid1 = nullptr;
    TVariableGrid *page = nullptr;

private:
    Variables::Document m_doc;
};

// Shows the dialog on `projectInfo`. OK: projectInfo := the new Base64 text, true. Cancel: false.
// A text that does not decode to variables XML: false, the reason in *error, no dialog shown.
bool EditProjectGeneral(QString &projectInfo, QWidget *parent = nullptr, QString *error = nullptr);

// The editor's "工程信息(&I)..." command: runs the dialog on the open project's text and stores the
// result in the project file.
void ShowProjectInformation(TfrmEditor *editor);
