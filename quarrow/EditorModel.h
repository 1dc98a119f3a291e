#pragma once
// What one project editor works on, without its widgets: the open project (through its
// workspace), the project file's path, the libraries of the project and the one shown, the index
// of the shown library's tables, the views built from them, the sheets shown on selection, and
// every change the editor makes to the project.
//
// It is the single writer of sheet text into the project: the shown table's save, the designer's
// result, the variable filling and the clean-up of a new table all store through
// StoreSheetText(), which refuses what would overwrite a table with the wrong content.
//
// Messages are the caller's: operations answer with results and reasons, never with boxes.
#include "EditorLibrary.h"
#include "EditorSupport.h"
#include "EditorViews.h"
#include "KyProjectUnit.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One entry of the library box: the project's own library (id 0) or a borrowed one.
struct TTempletFile {
    int Id = 0;
    QString LibraryFile;   // relative to "系统数据", stored (backslash) form
    QString DisplayName;   // file name without folder and extension
    void SetLibraryFile(const QString &path);
};

class EditorModel
{
public:
    EditorModel();
    ~EditorModel();
    EditorModel(const EditorModel &) = delete;
    EditorModel &operator=(const EditorModel &) = delete;

    TKyWorkSpace *WorkSpace() const { return m_workSpace.get(); }
    TKyProject *Project() const;

    // Where every change of the project is written; a save-as moves it (SetProjectPath).
    QString ProjectPath() const { return m_projectPath; }
    void SetProjectPath(const QString &path) { m_projectPath = path; }
    // The project file was copied to `path` (a save-as): the copy is edited from now on, with an
    // identity of its own (TKyProject::BecomeCopy). False (LastError) when that could not be
    // written to the copy; later changes go to `path` all the same.
    bool BecomeCopy(const QString &path);
    // The project file's name without folder and extension: the caption of each view's first node.
    QString ProjectName() const;

    // --- opening
    struct OpenResult {
        bool ProjectLoaded = false;
        QString ProjectError;    // why the project file did not load
        bool LibraryFound = false;
        QString LibraryFile;     // the own library's full path
        QString LibraryError;    // why the library that was found could not be read
    };
    // Loads the project at `path`, reads its library list and, when the own library's file exists,
    // that library (started on a worker thread from the project's first tag while the project
    // loads) and the index of its tables. ShownDbId becomes 0.
    OpenResult OpenProject(const QString &path);
    // Starts reading the project at `path` and the library its first tag names on worker
    // threads; OpenProject(path) takes what they read. Preload does the same before the editor
    // exists (the main window's open command, while it makes the window); the next model that
    // opens that path takes it.
    void BeginOpen(const QString &path);
    static void Preload(const QString &path);
    // Only the project (no library): for callers that show a single table.
    bool LoadProject(const QString &path);

    // --- libraries
    // The entries of GetLibrarySpec, the own library first; read again by ReadLibraryList (after
    // the project's library list changed).
    const QList<TTempletFile> &Libraries() const { return m_libraries; }
    void ReadLibraryList();
    // Position of the shown library in Libraries(); -1 when it is not there.
    int ShownLibraryIndex() const;
    int ShownDbId() const { return m_shownDbId; }
    // Full path of entry `index`; empty for a bad index.
    QString LibraryFileOf(int index) const;
    // True when entry `index` names an existing file.
    bool LibraryAvailable(int index) const;
    // Reads library `index` and shows it (its tables are indexed afresh); false, with nothing
    // changed, for a bad index or a missing file.
    bool ShowLibrary(int index);
    // The shown library (cdsMoban and its records).
    const TemplateLibrary &Library() const { return m_library; }
    // The template's sheets in the shown library.
    TTemplateSheets TemplateSheets(int itemId) const { return m_library.sheets(itemId); }
    // The example shown for a table in example mode: its template's sheets (not found when the
    // table has no readable template).
    TTemplateSheets ExampleOfTable(int tableId) const;

    // --- tables of the shown library
    // Reads the shown library's tables from the project again.
    void IndexTables();
    QList<TTableRecord> TablesOf(int templateId) const { return m_byTemplate.value(templateId); }
    const QList<TTableRecord> &ShownTables() const { return m_tables; }

    // --- views
    // Builds a view of the shown library (TEditorViewMode); the template view takes an optional
    // filter key. The tables are indexed afresh, except on the first build after opening.
    TViewTree BuildView(int viewMode, const QString *filterKey = nullptr);
    // The template view an opening made on its reading thread with its nodes, once: true when
    // `viewMode` is the template view and nothing was built since the opening (view and nodes
    // are then as BuildView and MakeViewItems would make them).
    bool TakeOpeningView(int viewMode, TViewTree *view, TViewItems *items);

    // --- the sheet in the editing control
    // Which table the editing control holds: its id, -1 for none (a template or an example),
    // -2 when a caller loaded it itself (saves then go to the id they name); and whether the
    // table's stored text failed to load (it must then never be saved over).
    void SetShownSheet(int tableId, bool loadFailed);
    int ShownTableId() const { return m_shownTableId; }
    void SetShownLoadFailed(bool failed) { m_shownLoadFailed = failed; }
    bool IsShownLoadFailed() const { return m_shownLoadFailed; }
    // Why the editing control's content must not be saved into table `tableId`; empty when it may.
    QString SaveRefusal(int tableId) const;
    // The single writer of sheet text: stores `sheetText` as table `tableId`'s content and rewrites
    // the project file. False with a reason for a missing table, an empty text or a failed write
    // (the change then stays in the loaded project for the next save). `inBackground` (the table
    // being left): returns once the write is queued; a failure is told by WriteFailure().
    bool StoreSheetText(int tableId, const QByteArray &sheetText, QString *error = nullptr, bool inBackground = false);
    // The stored sheet text of a table.
    QByteArray SheetText(int tableId) const;

    // --- background writes: the sheet of the table being left is written in the background, so a
    // switch never waits for the whole file (every other change waits for its write). That table
    // stays unsaved until the write carrying its sheet is on disk. A failed background write is
    // told by WriteFailure() until a later write succeeds, the user lets it go, or it is written
    // again.
    bool IsTableUnsaved(int tableId) const;
    QString WriteFailure() const;
    // The names of the tables whose sheets are not on disk yet, in id order.
    QStringList UnsavedTableNames() const;
    // Waits for every queued write; false when the last one failed.
    bool FinishWrites();
    // Writes the whole project again now and waits; false with a reason when that fails too.
    bool RewriteProject(QString *error = nullptr);
    // Lets a failure go: the changes stay in memory and go with the next write.
    void DismissWriteFailure();

    // --- changes of the project (each rewrites the project file; false and LastError() on
    // failure, the change then staying in the loaded project unless it did not load)
    bool RenameTable(int id, const QString &name);
    bool DeleteTable(int id);
    bool SwapTables(int firstId, int secondId);
    // Adds table `rec` (its id should be NextTableId()) to the shown library, created `created`.
    bool AddTable(const TNodeRec &rec, const QDate &created, const QByteArray &sheetText);
    int NextTableId() const;
    QString LastError() const;
    // The project loaded: failed writes keep their change in it.
    bool IsLoaded() const;
    // The auto-backup's copy (".tmp") of the project as it is in memory.
    bool SaveBackupCopy(const QString &extension);
    // The opening's copy is written in the background: finished, and why it failed (empty when
    // it was written or none was due). TakeBackupFailure waits for a copy still on its way.
    bool BackupFinished() const;
    QString TakeBackupFailure();
    // The opening's copy waits (TKyProject::HoldBackups) from the start of the reading until
    // this is called, once the window has shown what was read.
    void ReleaseBackupHold() { m_backupHold.reset(); }
    // Writes the auto-backup's copy. Answers why it failed only for the first failure after a
    // copy that succeeded, so that a lasting fault (a full disk) is told once, not every time.
    QString AutoBackup();

private:
    struct Reading;
    struct TableIndex {
        QList<TTableRecord> tables;
        QHash<int, QList<TTableRecord>> byTemplate;
    };
    struct OpeningView {
        TViewTree view;
        TViewItems items;
    };
    static TableIndex indexTables(const TKyProject &project, int libraryId);
    static Reading startReading(const QString &path);
    static std::shared_ptr<Reading> &preloaded();

    std::unique_ptr<TKyWorkSpace> m_workSpace;
    std::shared_ptr<Reading> m_reading;
    std::optional<OpeningView> m_openingView;   // made by the opening's reading, not taken yet
    QString m_projectPath;
    QList<TTempletFile> m_libraries;
    int m_shownDbId = 0;
    TemplateLibrary m_library;
    QList<TTableRecord> m_tables;                   // the shown library's, in file order
    QHash<int, QList<TTableRecord>> m_byTemplate;   // template id -> its tables, in file order
    bool m_tablesFresh = false;                     // indexed by the opening, for the first build
    std::shared_ptr<void> m_backupHold;
    int m_shownTableId = -2;
    bool m_shownLoadFailed = false;
    bool m_autoBackupFailing = false;
    QHash<int, quint64> m_unsaved;                  // table id -> the change that carries its sheet
    quint64 m_rewriteFailedAt = 0;                  // the change whose rewrite failed
    QString m_rewriteFailure;
};
