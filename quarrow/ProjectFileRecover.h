#pragma once
// Backup restore: the dated copies of each project in "工程文件\备份\" ("{GUID}(yyyy-mm-dd;name)"
// with ".bak" written on opening, ".tmp" by the auto-backup timer), the five newest kept per
// project and kind (older ones deleted whenever the list is built), and the dialog
// "工程文件恢复" that picks one to put back onto the project of its name (RestoreBackup).
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// One backup file.
struct TFileInfo {
    QString Name;       // file name without extension
    QString FileName;   // file name with extension
    QDateTime LastWrite;
    QDateTime Created;
    QDateTime Date;     // shown and sorted by
    double SizeKB = 0;
    QString Path;       // full path
    int Rank = 0;       // position within its group, newest first, from 1
};

// The group a backup's pruning counts in: its GUID with its project name when the name begins
// with a GUID in braces; empty otherwise (all such files form one group).
QString BackupGroupKey(const QString &fileName);
// The project name inside a backup's name "{GUID}(date;name)": the text after the first ";"
// following the first "(", up to the last ")". Empty when there is none.
QString ProjectNameOfBackup(const QString &name);

// Every file "*<extension>" of `folder`, newest first.
QList<TFileInfo> ListBackups(const QString &folder, const QString &extension);
// Ranks the (sorted) list per group and deletes the files ranked beyond `keep`, taking them out of
// the list (a file that cannot be deleted leaves the list all the same).
void PruneBackups(QList<TFileInfo> &list, int keep = 5);
// ListBackups, then PruneBackups: what the dialog shows for a kind.
QList<TFileInfo> LoadBackupList(const QString &folder, const QString &extension);
// The entries whose name contains `filter` (case-sensitive); all for an empty filter.
bool BackupMatches(const TFileInfo &info, const QString &filter);

// Where a backup of project `projectName` goes back to: the project of that name where it lives
// below the projects folder `root` (in a category folder too), the one whose GUID is `guid`
// first, then the one in `root` itself; `root`/<name>.vdpk when there is none.
QString RestoreTargetFor(const QString &root, const QString &projectName, const QString &guid);
// The GUID a backup's file name begins with; empty when it begins with none.
QString GuidOfBackup(const QString &fileName);
// Reads `source` as a project; empty when it reads, else why it does not, in the words a user
// reads when a restore of it is refused.
QString BackupUnreadableReason(const QString &source);
// Puts the backup `source` back as `target`: the backup is read first and refused when it does
// not read as a project; a `target` that exists is kept first as a backup of its own in the
// backup folder, listed by the restore dialog ("{GUID}(date;name)恢复前-hhmmss.bak"), so that a
// wrong restore can be undone by another. Nothing is replaced unless all of that succeeded.
// False with the reason in `error`; `kept` gets the kept copy's path (empty when none was due).
bool RestoreBackup(const QString &source, const QString &target, QString *error, QString *kept = nullptr);

class TProjectFileRecoverForm : public QDialog
{
    Q_OBJECT
public:
    explicit TProjectFileRecoverForm(QWidget *parent = nullptr);

    // The kind box's extension (".bak" first, ".tmp").
    QString Extension() const;
    // Builds the list of the kind shown (pruning) and shows it all.
    void LoadBackupList();
    // Shows the entries matching the filter box's trimmed text.
    void ApplyFilter();
    // "恢复(&R)": checks the selection, the name and that the backup reads as a project, asks
    // (naming where it goes), closes with OK on Yes.
    void Restore();
    const QList<TFileInfo> &Entries() const { return m_entries; }

    QString SourceFile;
    QString TargetFile;
    QString ProjectName;

    QLabel *lblFolder = nullptr;
    QComboBox *cbxKind = nullptr;
    QTreeWidget *lvFiles = nullptr;
    QLineEdit *edtFilter = nullptr;
    QPushButton *btnFilter = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void showEntries(const QString &filter);

    QList<TFileInfo> m_entries;
};

// Runs the dialog: true on OK, with the backup to copy, its target and the project name.
bool RunProjectFileRecover(QWidget *owner, QString *sourceFile, QString *targetFile, QString *projectName);
