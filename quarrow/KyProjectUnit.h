#pragma once
// The project model: one ".vdpk" file (GBK XML, root `CustomFiles`, one `File` element per table)
// held in memory, queried by the editor and rewritten as a whole after every change.
//
// Every change is written to the path the caller gives (the model does not remember where it was
// loaded from, so a save-as simply passes the new path). Writes go through an atomic replace: a
// crash or a full disk mid-write leaves the previous file whole.
//
// The tables are kept as records beside the loaded tree, each sheet text a shared byte array, so
// that a change costs no copy of the document: each write takes a snapshot of the records and is
// made on a writer thread, one after another in the order asked, a write still waiting being
// replaced by a newer one of the same file. In the default mode each change waits for its write
// (a change returns false when it was refused or its write failed, LastError() says why); in the
// background mode (the editor's, for the table being left) a change returns once it is queued,
// and a failed write is told by WriteFailure() until a later write succeeds. Either way a failed write keeps the change in
// memory, so the next successful write carries it. A model whose file did not load refuses every
// change and every backup: the document it holds is empty and would otherwise overwrite the
// user's file.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <pugixml.hpp>

#include <memory>

#include <functional>
#include <future>
#include <optional>

// Node kinds (TNodeRec::Kind).
enum TNodeKind {
    nkTimeRoot = 1,     // root of the time view
    nkCategory = 2,     // library category
    nkAttachment = 3,   // attached-table entry of a template
    nkTemplate = 4,     // template
    nkTable = 5,        // user table: one `File` of the project
    nkMonth = 6         // month group of the time view
};

// The record on every node of the project trees: kind, id, shown name, parent id.
// A user table is kind 5 with its `File` ID and its template's item id as parent.
struct TNodeRec {
    int Kind = 0;
    int Id = 0;
    QString Name;
    int ParentId = 0;
};

// One table of the project: one `File` element, read through its attributes. Integer attributes
// that are missing or not numbers read as 0.
struct TTableRecord {
    int Id = 0;
    QString Name;
    int ParentId = 0;       // `ParentID`: the template's item id in the table's library
    QString CreateDate;     // as stored, "yyyy-mm-dd" when written by this program
    int LibraryId = 0;      // `dbid`: 0 the project's own library, N borrowed library N
    // CreateDate read as "yyyy-mm-dd" (one- or two-digit month and day); invalid when it does not
    // read as a date.
    QDate Created() const;
    // The tree record of the table: kind 5, its id, name and template id.
    TNodeRec NodeRec() const { return TNodeRec{5, Id, Name, ParentId}; }
};

class TKyProject
{
public:
    struct BackupResult {
        QString file;
        QString error; // empty on success
    };

    // When a change returns: after its write (Wait, the default) or once it is queued (Background).
    enum class WriteMode { Wait, Background };

    TKyProject();
    // Waits for the project's queued writes and its backup.
    ~TKyProject();
    TKyProject(const TKyProject &) = delete;
    TKyProject &operator=(const TKyProject &) = delete;

    // Loads the project file and writes its ".bak" copy. On failure (missing, unreadable, not XML)
    // the model is empty, the project name stays empty, no backup is written and false is returned.
    // The ".bak" is written in the background so that opening a large project does not wait for
    // it; WaitForBackup(), the next backup and the destructor wait for it.
    bool LoadProject(const QString &path);
    // Reads a project file only to look at it: no backup, no GUID, and every change is refused.
    // Like LoadProject, it first waits for the writes this process has queued, so it reads them.
    bool Inspect(const QString &path);
    bool IsLoaded() const { return m_loaded; }
    // Why every change would be refused now (opened only to look at it, or its file did not
    // load); empty while changes can be saved. A command asks before it shows its dialog.
    QString ChangeRefusal() const;
    // File name without folder and extension; empty until a load succeeded.
    QString ProjectName() const { return m_projectName; }
    QString LastError() const { return m_lastError; }

    // Tables. Lookups take the first `File` whose ID equals `id`.
    bool AddFileNode(const QString &path, const TNodeRec &rec, int libraryId, const QDate &created,
                     const QString &sheetText);
    int GetNextFileId() const;
    bool RenameFileNode(const QString &path, int id, const QString &newName);
    bool DeleteFileNode(const QString &path, int id);
    // Exchanges two tables; `firstId` must be the earlier one, else nothing changes.
    bool SwapFileNodes(const QString &path, int firstId, int secondId);
    // Sets the sheet text when id != -1 and the text is not empty; writes the file in every case.
    bool SetFileObj(const QString &path, int id, const QString &sheetText);
    QString GetFileObj(int id) const;
    QString GetFileNodeName(int id) const;
    // The table's template id; -1 when there is no such table or its ParentID is not a number.
    int GetParentId(int id) const;
    // The tables filed under `parentId` in library `libraryId`, in file order.
    void ListChildFiles(int libraryId, int parentId, QList<TTableRecord> &list) const;
    QList<TTableRecord> ListChildFiles(int libraryId, int parentId) const;

    // Typed questions about the tables, for callers that would otherwise walk the XML.
    // Every table, in file order.
    QList<TTableRecord> Tables() const;
    // The tables of one library, in file order.
    QList<TTableRecord> TablesOfLibrary(int libraryId) const;
    // The first table with this id; nothing when there is none.
    std::optional<TTableRecord> Table(int id) const;
    bool HasTable(int id) const;
    int TableCount() const;
    // The table's sheet text as bytes (sheet text is ASCII); empty when there is no such table.
    QByteArray GetSheetText(int id) const;

    // The root element, for callers that walk the elements themselves (null before a load): a
    // copy of the document made on request, for reading.
    pugi::xml_node GetRootNode() const;

    // Writes.
    void SetWriteMode(WriteMode mode);
    WriteMode GetWriteMode() const;
    // Waits until every write of this project asked for so far is done; false (and LastError)
    // when the last of them failed.
    bool WaitForWrites();
    bool HasPendingWrites() const;
    // Why a write failed, while no later write of the project has succeeded; empty otherwise.
    QString WriteFailure() const;
    // Forgets a failure (the change stays in memory and goes with the next write).
    void DismissWriteFailure();
    // Numbers of the changes: the one made last, and the last one whose write is on disk.
    quint64 ChangeNumber() const;
    quint64 WrittenChangeNumber() const;
    // Waits for the queued writes and backups of every project (program exit, tests).
    static void WaitForAllWrites();
    // While the returned token lives (at most two seconds) backups wait, so that an opening's
    // copy does not compete with the window being shown; waiting for any write or backup lets
    // them go at once.
    static std::shared_ptr<void> HoldBackups();

    // Libraries. The library list is "0=<own library>" followed by "|" and `BorrowedDBs`.
    QString GetLibrarySpec() const;
    // Absolute path of the project's own library under "系统数据"; the folder "系统数据/" itself
    // when there is none or its stored path leads outside that folder.
    QString GetLibraryFile() const;
    // The same resolution for any stored library path (an entry of GetLibrarySpec).
    static QString ResolveLibraryFile(const QString &storedRelative);
    // The own library's stored path (`Patternkit`) and the borrowed libraries (`BorrowedDBs`).
    QString Patternkit() const;
    QString BorrowedDbs() const;
    // The library file the project file at `projectPath` names, resolved as GetLibraryFile does,
    // read from the root element's start tag alone (the file is not loaded); empty when that tag
    // does not tell.
    static QString LibraryFileNamedBy(const QString &projectPath);
    // The GUID in the root element's start tag of the file at `projectPath` (read as
    // LibraryFileNamedBy reads); empty when there is none in the braced form.
    static QString GuidNamedBy(const QString &projectPath);
    // The bytes of a new project file: no tables yet, its own library stored as `libraryPath`,
    // `projectInfo` the encoded project variables.
    static QByteArray NewProjectFileBytes(const QString &libraryPath, const QString &projectInfo);
    // Writes a new project file (as NewProjectFileBytes) at `path` and opens it for changes, like
    // LoadProject but without a GUID or a backup: a project built by a program (the bundled sample)
    // gets its own GUID when a user first opens it, not one shared by every copy.
    bool CreateProject(const QString &path, const QString &libraryPath, const QString &projectInfo);
    bool AddBorrowedLibrary(const QString &path, const QString &entry);
    // Replaces `BorrowedDBs` and removes every table of library `libraryId`, without asking.
    bool SetBorrowedLibraries(const QString &path, const QString &borrowedDbs, int libraryId);

    // Project variables (Base64 of a variables document).
    QString GetProjectInfo() const;
    bool SetProjectInfo(const QString &path, const QString &value);

    // Identity and backups.
    QString GetProjectGuid(bool create) const;
    void SetProjectGuid(const QString &guid); // in memory only; written with the next save
    // Writes the document to the backup folder as MakeBackupFileName(GUID, name, extension);
    // the extension is ".bak" (on opening) or ".tmp" (auto-backup). Never writes the project file.
    bool SaveBackupCopy(const QString &extension);
    // "<GUID>(<yyyy-mm-dd>;<project name>)<extension>", dated today unless a day is given.
    static QString MakeBackupFileName(const QString &guid, const QString &projectName,
                                      const QString &extension, const QDate &day = QDate::currentDate());
    // <program folder>/工程文件/备份/, created when missing.
    static QString GetBackupFolder();
    // The project was copied to `path` (a save-as) and is edited there from now on: it takes an
    // identity of its own, a new GUID and the copy's name, so that its backups name the copy and
    // never replace the original's; the copy is written with it. False (LastError) when the copy
    // could not be written; the new identity then goes with the next write.
    bool BecomeCopy(const QString &path);
    // Waits for the opening's backup; false (and LastError) when it could not be written.
    bool WaitForBackup();
    // True when no backup is on its way (WaitForBackup then answers at once).
    bool BackupFinished() const;
    // Where the last backup went (empty before one succeeded); waits for a pending one.
    QString LastBackupFile()
    {
        WaitForBackup();
        return m_lastBackupFile;
    }

private:
    struct State;
    static QString RootAttributeNamedBy(const QString &projectPath, const char *name);
    int findFile(int id) const;
    QString rootAttribute(const char *name) const;
    void setRootAttribute(const char *name, const QString &value);
    bool canChange();
    bool save(const QString &path);
    // Writes the document as a file to the path it is given (on the writer thread); false and a
    // reason on failure.
    using BackupWriter = std::function<bool(const QString &file, QString *error)>;
    // Writes the backup of the document; `writer`, when given, writes it instead of a
    // serialisation of the document as it is now.
    bool writeBackup(const QString &extension, BackupWriter writer, bool background);
    void resetDocument();
    enum class LoadKind { Inspect, Open, Create };
    bool load(const QString &path, LoadKind kind);

    std::unique_ptr<State> d;
    QString m_projectName;
    QString m_lastError;
    QString m_lastBackupFile;
    std::shared_future<BackupResult> m_pendingBackup;
    bool m_loaded = false;
    bool m_readOnly = false;
};

// Settings of a workspace: a plain list of strings.
class TWorkSpaceOptions
{
public:
    QStringList &Strings() { return m_strings; }
    const QStringList &Strings() const { return m_strings; }

private:
    QStringList m_strings;
};

// The generic workspace of an editor window; owns its options.
class TWorkSpace
{
public:
    TWorkSpace();
    virtual ~TWorkSpace();
    TWorkSpace(const TWorkSpace &) = delete;
    TWorkSpace &operator=(const TWorkSpace &) = delete;

    TWorkSpace *GetWorkSpace() { return this; }
    TWorkSpaceOptions *Options() const { return m_options; }

private:
    TWorkSpaceOptions *m_options;
};

// The workspace of one project editor: owns the project and forwards the calls made on opening.
class TKyWorkSpace : public TWorkSpace
{
public:
    TKyWorkSpace();
    ~TKyWorkSpace() override;

    bool LoadProject(const QString &path) { return m_project->LoadProject(path); }
    QString GetLibrarySpec() const { return m_project->GetLibrarySpec(); }
    QString GetLibraryFile() const { return m_project->GetLibraryFile(); }
    TKyProject *GetProject() const { return m_project; }
    // Takes over a project loaded elsewhere (on another thread, while the editor was being made);
    // the project held so far goes.
    void AdoptProject(std::unique_ptr<TKyProject> project);

private:
    TKyProject *m_project;
};
