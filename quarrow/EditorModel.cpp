#include "EditorModel.h"

#include "DelphiText.h"
#include "ProgramPaths.h"

#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// The threads that read projects and libraries for openings stay: making a thread for each
// opening and waiting for its end cost a good part of a millisecond each on a virtual machine,
// at the start of the reading and again after it, while the user waits.
QThreadPool &readers()
{
    struct Readers : QThreadPool {
        Readers()
        {
            setMaxThreadCount(4);
            setExpiryTimeout(-1);
        }
    };
    static Readers pool;
    return pool;
}

template <typename Work>
auto readInBackground(Work work) -> std::future<decltype(work())>
{
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto result = task->get_future();
    readers().start([task] { (*task)(); });
    return result;
}

} // namespace

void TTempletFile::SetLibraryFile(const QString &path)
{
    LibraryFile = path;
    DisplayName = QFileInfo(ProgramPaths::fromStored(path)).completeBaseName();
}

EditorModel::EditorModel() : m_workSpace(std::make_unique<TKyWorkSpace>()) {}

EditorModel::~EditorModel() = default;

TKyProject *EditorModel::Project() const
{
    return m_workSpace->GetProject();
}

QString EditorModel::ProjectName() const
{
    return QFileInfo(m_projectPath).completeBaseName();
}

// A project and its library being read on worker threads. The project's worker also indexes the
// tables an opening shows first (those of the project's own library) and, when the library is the
// one the project names, makes the template view with its nodes: the window's thread, busy making
// and painting the window meanwhile, does none of that once the reading is done.
struct EditorModel::Reading {
    struct Loaded {
        std::unique_ptr<TKyProject> project;
        TableIndex index;
        std::optional<OpeningView> view;
    };
    // The library the project's first tag names, read (when it is there) while the project loads:
    // by a worker of its own, or by the project's worker if that one needs it first.
    struct Guess {
        QString file;
        std::optional<TemplateLibrary> library;
    };
    class Library
    {
    public:
        explicit Library(const QString &projectPath) : m_projectPath(projectPath) {}
        // Reads it unless that is done or under way (then waits for it).
        Guess &get()
        {
            std::call_once(m_read, [this] {
                m_guess.file = TKyProject::LibraryFileNamedBy(m_projectPath);
                if (!m_guess.file.isEmpty() && QFileInfo(m_guess.file).isFile())
                    m_guess.library = TemplateLibrary::read(m_guess.file);
            });
            return m_guess;
        }

    private:
        const QString m_projectPath;
        std::once_flag m_read;
        Guess m_guess;
    };
    QString path;
    std::future<Loaded> project;
    std::shared_ptr<Library> library;
    std::shared_ptr<void> backupHold;
};

// The reading Preload started, waiting for the editor that opens its path (the UI thread's).
std::shared_ptr<EditorModel::Reading> &EditorModel::preloaded()
{
    static std::shared_ptr<Reading> reading;
    return reading;
}

EditorModel::Reading EditorModel::startReading(const QString &path)
{
    Reading reading;
    reading.path = path;
    reading.backupHold = TKyProject::HoldBackups();
    // The library is started from the project's first tag while the project loads, and used
    // once the loaded project confirms that name; that tag is read there too, not on the
    // window's thread.
    reading.library = std::make_shared<Reading::Library>(path);
    reading.project = readInBackground([path, library = reading.library] {
        Reading::Loaded loaded{std::make_unique<TKyProject>(), {}, std::nullopt};
        loaded.project->LoadProject(path);
        loaded.index = indexTables(*loaded.project, 0);
        const Reading::Guess &guess = library->get();
        if (loaded.project->IsLoaded() && guess.library && guess.file == loaded.project->GetLibraryFile()) {
            TViewTree view = BuildTemplateView(*guess.library, loaded.index.byTemplate,
                                               QFileInfo(path).completeBaseName(), nullptr);
            TViewItems items = MakeViewItems(view);
            loaded.view = OpeningView{std::move(view), std::move(items)};
        }
        return loaded;
    });
    readers().start([library = reading.library] { library->get(); });
    return reading;
}

void EditorModel::Preload(const QString &path)
{
    preloaded() = std::make_shared<Reading>(startReading(path));
}

void EditorModel::BeginOpen(const QString &path)
{
    std::shared_ptr<Reading> &waiting = preloaded();
    if (waiting && waiting->path == path)
        m_reading = std::move(waiting);
    else
        m_reading = std::make_shared<Reading>(startReading(path));
    waiting.reset();
}

EditorModel::OpenResult EditorModel::OpenProject(const QString &path)
{
    if (!m_reading || m_reading->path != path)
        BeginOpen(path);
    const std::shared_ptr<Reading> reading = std::exchange(m_reading, nullptr);
    m_projectPath = path;
    m_shownDbId = 0;
    m_shownTableId = -2;
    m_shownLoadFailed = false;
    OpenResult result;
    Reading::Loaded loaded = reading->project.get();
    m_backupHold = std::move(reading->backupHold);
    m_workSpace->AdoptProject(std::move(loaded.project));
    result.ProjectLoaded = Project()->IsLoaded();
    if (!result.ProjectLoaded)
        result.ProjectError = Project()->LastError();
    ReadLibraryList();
    result.LibraryFile = m_workSpace->GetLibraryFile();
    result.LibraryFound = QFileInfo(result.LibraryFile).isFile();
    // Read by now (the project's worker needed it); the view made from it came with the project.
    Reading::Guess &guess = reading->library->get();
    const bool guessed = guess.library && guess.file == result.LibraryFile;
    if (result.LibraryFound) {
        m_library = guessed ? std::move(*guess.library) : TemplateLibrary::read(result.LibraryFile);
        result.LibraryError = m_library.error();
    } else {
        m_library = {};
    }
    // Indexed on the worker for the library shown first (m_shownDbId is 0 here), and the view
    // made there from the library now shown.
    m_tables = std::move(loaded.index.tables);
    m_byTemplate = std::move(loaded.index.byTemplate);
    m_tablesFresh = result.LibraryFound;
    m_openingView.reset();
    if (result.LibraryFound && guessed)
        m_openingView = std::move(loaded.view);
    return result;
}

bool EditorModel::LoadProject(const QString &path)
{
    m_projectPath = path;
    m_shownDbId = 0;
    m_tablesFresh = false;
    const bool loaded = m_workSpace->LoadProject(path);
    ReadLibraryList();
    return loaded;
}

void EditorModel::ReadLibraryList()
{
    m_libraries.clear();
    const QStringList entries = Project()->GetLibrarySpec().split(QLatin1Char('|'));
    for (const QString &entry : entries) {
        const int eq = int(entry.indexOf(QLatin1Char('=')));
        int id = 0;
        // An entry without a numeric id names no library a table could belong to; a borrowed
        // entry without a file, with an id below 1 or with an id already listed would mix its
        // tables with another library's.
        if (eq < 0 || !Delphi::tryStrToInt(entry.left(eq), &id))
            continue;
        if (!m_libraries.isEmpty() &&
            (id < 1 || entry.mid(eq + 1).isEmpty() ||
             std::any_of(m_libraries.cbegin(), m_libraries.cend(), [id](const TTempletFile &f) { return f.Id == id; })))
            continue;
        TTempletFile file;
        file.Id = id;
        file.SetLibraryFile(entry.mid(eq + 1));
        m_libraries.append(file);
    }
}

int EditorModel::ShownLibraryIndex() const
{
    for (int i = 0; i < m_libraries.size(); ++i)
        if (m_libraries[i].Id == m_shownDbId)
            return i;
    return -1;
}

QString EditorModel::LibraryFileOf(int index) const
{
    if (index < 0 || index >= m_libraries.size())
        return {};
    return TKyProject::ResolveLibraryFile(m_libraries[index].LibraryFile);
}

bool EditorModel::LibraryAvailable(int index) const
{
    const QString file = LibraryFileOf(index);
    return !file.isEmpty() && QFileInfo(file).isFile();
}

bool EditorModel::ShowLibrary(int index)
{
    if (!LibraryAvailable(index))
        return false;
    m_shownDbId = m_libraries[index].Id;
    m_library = TemplateLibrary::read(LibraryFileOf(index));
    m_tablesFresh = false;
    return true;
}

TTemplateSheets EditorModel::ExampleOfTable(int tableId) const
{
    return m_library.sheets(Project()->GetParentId(tableId));
}

EditorModel::TableIndex EditorModel::indexTables(const TKyProject &project, int libraryId)
{
    TableIndex index;
    index.tables = project.TablesOfLibrary(libraryId);
    for (const TTableRecord &table : std::as_const(index.tables))
        index.byTemplate[table.ParentId].append(table);
    return index;
}

void EditorModel::IndexTables()
{
    TableIndex index = indexTables(*Project(), m_shownDbId);
    m_tables = std::move(index.tables);
    m_byTemplate = std::move(index.byTemplate);
}

TViewTree EditorModel::BuildView(int viewMode, const QString *filterKey)
{
    // Tables indexed by the opening are used once; any later build reads the project again (and
    // the view the opening made is then out of date).
    m_openingView.reset();
    if (!std::exchange(m_tablesFresh, false))
        IndexTables();
    switch (viewMode) {
    case vmTemplate:
        return BuildTemplateView(m_library, m_byTemplate, ProjectName(), filterKey);
    case vmSequence:
        return BuildSequenceView(m_library, m_byTemplate, ProjectName());
    case vmTime:
        return BuildMonthView(m_tables, ProjectName());
    default:
        return {};
    }
}

bool EditorModel::TakeOpeningView(int viewMode, TViewTree *view, TViewItems *items)
{
    std::optional<OpeningView> opening = std::exchange(m_openingView, std::nullopt);
    if (!opening || viewMode != vmTemplate || !m_tablesFresh)
        return false;
    m_tablesFresh = false;
    *view = std::move(opening->view);
    *items = std::move(opening->items);
    return true;
}

void EditorModel::SetShownSheet(int tableId, bool loadFailed)
{
    m_shownTableId = tableId;
    m_shownLoadFailed = loadFailed;
}

QString EditorModel::SaveRefusal(int tableId) const
{
    if (m_shownLoadFailed)
        return QStringLiteral("表格原有内容未能读出，保存会覆盖原有内容。");
    if (m_shownTableId != -2 && m_shownTableId != tableId)
        return QStringLiteral("编辑中的内容不属于所选表格。");
    if (tableId < 0 || !Project()->HasTable(tableId))
        return QStringLiteral("工程中找不到该表格。");
    return {};
}

bool EditorModel::StoreSheetText(int tableId, const QByteArray &sheetText, QString *error, bool inBackground)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (tableId < 0 || !Project()->HasTable(tableId))
        return fail(QStringLiteral("工程中找不到该表格。"));
    if (sheetText.isEmpty())
        return fail(QStringLiteral("表格内容无法转换。"));
    TKyProject *project = Project();
    if (inBackground)
        project->SetWriteMode(TKyProject::WriteMode::Background);
    const bool stored = project->SetFileObj(m_projectPath, tableId, QString::fromLatin1(sheetText));
    project->SetWriteMode(TKyProject::WriteMode::Wait);
    if (!stored) {
        const QString reason = project->LastError();
        return fail(reason.isEmpty() ? QStringLiteral("工程文件无法写入。") : reason);
    }
    if (inBackground)
        m_unsaved.insert(tableId, project->ChangeNumber());
    return true;
}

bool EditorModel::IsTableUnsaved(int tableId) const
{
    const auto it = m_unsaved.constFind(tableId);
    return it != m_unsaved.constEnd() && *it > Project()->WrittenChangeNumber();
}

QString EditorModel::WriteFailure() const
{
    const QString background = Project()->WriteFailure();
    if (!background.isEmpty())
        return background;
    // A failed rewrite stays to be told until a later write succeeds.
    if (m_rewriteFailedAt != 0 && Project()->WrittenChangeNumber() < m_rewriteFailedAt)
        return m_rewriteFailure;
    return {};
}

QStringList EditorModel::UnsavedTableNames() const
{
    QList<int> ids;
    for (auto it = m_unsaved.constBegin(); it != m_unsaved.constEnd(); ++it)
        if (IsTableUnsaved(it.key()))
            ids.append(it.key());
    std::sort(ids.begin(), ids.end());
    QStringList names;
    for (int id : ids)
        names.append(Project()->GetFileNodeName(id));
    return names;
}

bool EditorModel::FinishWrites()
{
    const bool ok = Project()->WaitForWrites();
    if (ok)
        m_unsaved.clear();
    return ok;
}

bool EditorModel::RewriteProject(QString *error)
{
    TKyProject *project = Project();
    const bool ok = project->SetFileObj(m_projectPath, -1, QString());
    if (ok) {
        m_unsaved.clear();
        m_rewriteFailedAt = 0;
        return true;
    }
    m_rewriteFailure = project->LastError();
    m_rewriteFailedAt = project->ChangeNumber();
    if (error)
        *error = m_rewriteFailure;
    return false;
}

void EditorModel::DismissWriteFailure()
{
    Project()->DismissWriteFailure();
    m_rewriteFailedAt = 0;
    m_unsaved.clear();
}

QByteArray EditorModel::SheetText(int tableId) const
{
    return Project()->GetSheetText(tableId);
}

bool EditorModel::RenameTable(int id, const QString &name)
{
    m_tablesFresh = false;
    return Project()->RenameFileNode(m_projectPath, id, name);
}

bool EditorModel::DeleteTable(int id)
{
    m_tablesFresh = false;
    return Project()->DeleteFileNode(m_projectPath, id);
}

bool EditorModel::SwapTables(int firstId, int secondId)
{
    m_tablesFresh = false;
    return Project()->SwapFileNodes(m_projectPath, firstId, secondId);
}

bool EditorModel::AddTable(const TNodeRec &rec, const QDate &created, const QByteArray &sheetText)
{
    m_tablesFresh = false;
    return Project()->AddFileNode(m_projectPath, rec, m_shownDbId, created, QString::fromLatin1(sheetText));
}

int EditorModel::NextTableId() const
{
    return Project()->GetNextFileId();
}

QString EditorModel::LastError() const
{
    return Project()->LastError();
}

bool EditorModel::IsLoaded() const
{
    return Project()->IsLoaded();
}

bool EditorModel::BecomeCopy(const QString &path)
{
    m_projectPath = path;
    // A project that did not load has no identity to give its copy: the copy is its file's bytes.
    return !Project()->IsLoaded() || Project()->BecomeCopy(path);
}

bool EditorModel::SaveBackupCopy(const QString &extension)
{
    return Project()->SaveBackupCopy(extension);
}

bool EditorModel::BackupFinished() const
{
    return Project()->BackupFinished();
}

QString EditorModel::TakeBackupFailure()
{
    return Project()->WaitForBackup() ? QString() : Project()->LastError();
}

QString EditorModel::AutoBackup()
{
    if (Project()->SaveBackupCopy(QStringLiteral(".tmp"))) {
        m_autoBackupFailing = false;
        return {};
    }
    // A project that did not load has nothing to copy: that is no fault to tell.
    if (!Project()->IsLoaded() || std::exchange(m_autoBackupFailing, true))
        return {};
    const QString error = Project()->LastError();
    return error.isEmpty() ? QStringLiteral("工程的自动备份没有写成。") : error;
}
