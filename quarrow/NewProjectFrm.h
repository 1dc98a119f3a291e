#pragma once
// The new-project dialog "新建项目": pick a template library, name the project, choose its folder;
// OK writes the first version of the project file.
#include "LibraryScan.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// A project name usable as a file name here and on Windows: IsValidFileName, no control
// characters, and "<name>.vdpk" within the 255 bytes a Linux file name may have.
bool IsValidProjectFileName(const QString &name);

// The bytes of a new project file: declaration, then `CustomFiles` with `Patternkit`,
// `IdentityBase` "0" and `ProjectInfo` (the PROJECT variables of `variablesFile` as Base64 with
// line breaks; a missing or unreadable file gives the empty variables text).
QByteArray NewProjectFileBytes(const QString &libraryPath, const QString &variablesFile);

class TNewProjectFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TNewProjectFrm(QWidget *parent = nullptr);

    // Fills the library list from the scan; false with the reader's reason when "AppConfig.xml"
    // cannot be read.
    bool LoadLibraries(QString *error = nullptr);
    QString Folder() const { return m_folder; }
    void SetFolder(const QString &folder);
    QString ResultPath() const { return m_path; }
    const QList<TExtendInfo> &Libraries() const { return m_libraries; }

    // "确定(&O)": checks the name, asks before overwriting, writes the file; closes on success.
    void btnOKClick();

    QLabel *lblFolder = nullptr;
    QPushButton *btnSelectFolder = nullptr;
    QListWidget *lvTemplates = nullptr;
    QLabel *pnlSelected = nullptr;
    QLineEdit *edtName = nullptr;
    QPushButton *btnOK = nullptr;

private:
    void selectionChanged();
    void chooseFolder();
    void setIconView(bool icons);

    QString m_folder;
    QString m_path;
    QList<TExtendInfo> m_libraries;
};

// Runs the dialog. True with the full path of the written file on OK; false and an empty path
// otherwise (an unreadable "AppConfig.xml" is reported and the dialog does not open).
bool NewProjectDialog(QString *path, QWidget *parent = nullptr);
