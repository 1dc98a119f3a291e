#include "KyProjectUnit.h"

#include "AtomicFile.h"
#include "DelphiText.h"
#include "GbkXml.h"
#include "ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const char *const kFile = "File";

// Integer attributes read as 0 when missing or not a number.
int readInt(const pugi::xml_attribute &attr)
{
    return Delphi::strToIntDef(QString::fromUtf8(attr.value()), 0);
}

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

QString libraryFolder()
{
    return ProgramPaths::programPath(QStringLiteral("系统数据"));
}

// Backups are written one after another on one background thread, in the order they were asked
// for, so that of two copies with the same name the later one always wins.
class BackupWriter
{
public:
    static BackupWriter &instance()
    {
        static BackupWriter writer;
        return writer;
    }

    std::shared_future<TKyProject::BackupResult> enqueue(const QString &file, const QByteArray &data)
    {
        std::packaged_task<TKyProject::BackupResult()> task([file, data] {
            TKyProject::BackupResult result{file, {}};
            if (!AtomicFile::write(file, data, &result.error) && result.error.isEmpty())
                result.error = QStringLiteral("write failed");
            return result;
        });
        std::shared_future<TKyProject::BackupResult> future = task.get_future().share();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(task));
        }
        m_wake.notify_one();
        return future;
    }

private:
    BackupWriter()
        : m_thread([this] { run(); })
    {
    }

    // At exit the queue is written out before the thread ends.
    ~BackupWriter()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void run()
    {
        for (;;) {
            std::packaged_task<TKyProject::BackupResult()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                task = std::move(m_queue.front());
                m_queue.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<TKyProject::BackupResult()>> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

TKyProject::TKyProject() = default;

TKyProject::~TKyProject()
{
    WaitForBackup();
}

bool TKyProject::WaitForBackup()
{
    if (!m_pendingBackup.valid())
        return true;
    const BackupResult result = m_pendingBackup.get();
    m_pendingBackup = {};
    if (!result.error.isEmpty()) {
        m_lastError = QStringLiteral("不能写入备份文件“%1”：%2").arg(QDir::toNativeSeparators(result.file), result.error);
        return false;
    }
    m_lastBackupFile = result.file;
    return true;
}

void TKyProject::resetDocument()
{
    m_doc.reset();
}

pugi::xml_node TKyProject::GetRootNode() const
{
    return m_doc.document_element();
}

pugi::xml_node TKyProject::findFile(int id) const
{
    for (pugi::xml_node node : GetRootNode().children(kFile)) {
        if (readInt(node.attribute("ID")) == id)
            return node;
    }
    return {};
}

QString TKyProject::rootAttribute(const char *name) const
{
    return QString::fromUtf8(GetRootNode().attribute(name).value());
}

void TKyProject::setRootAttribute(const char *name, const QString &value)
{
    pugi::xml_node root = GetRootNode();
    if (!root)
        return;
    pugi::xml_attribute attr = root.attribute(name);
    if (!attr)
        attr = root.append_attribute(name); // new attributes go last: order of first appearance
    attr.set_value(utf8(value).constData());
}

bool TKyProject::canChange()
{
    if (m_loaded && GetRootNode())
        return true;
    // Writing now would put an empty document over a file we could not read.
    m_lastError = QStringLiteral("工程文件未能正确打开，不能保存修改。");
    return false;
}

bool TKyProject::save(const QString &path)
{
    QString error;
    if (GbkXml::saveFile(m_doc, path, true, &error))
        return true;
    m_lastError = QStringLiteral("不能保存工程文件“%1”：%2").arg(QDir::toNativeSeparators(path), error);
    return false;
}

bool TKyProject::LoadProject(const QString &path)
{
    WaitForBackup();
    m_lastError.clear();
    m_lastBackupFile.clear();
    m_projectName.clear();
    m_loaded = false;
    resetDocument();

    QFile file(path);
    QByteArray bytes;
    QString error;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            error = file.errorString();
    } else {
        error = file.errorString();
    }
    if (!error.isEmpty() || !GbkXml::load(m_doc, bytes, &error) || !GetRootNode()) {
        resetDocument();
        m_lastError = QStringLiteral("工程文件“%1”无法读取：%2").arg(QDir::toNativeSeparators(path), error);
        return false;
    }
    m_loaded = true;
    m_projectName = QFileInfo(path).completeBaseName();

    // A file edited by hand or merged from elsewhere may carry ids above its counter; raising it
    // keeps new tables from taking an id that is already there.
    bool changed = false;
    int largest = 0;
    for (pugi::xml_node node : GetRootNode().children(kFile))
        largest = std::max(largest, readInt(node.attribute("ID")));
    if (readInt(GetRootNode().attribute("IdentityBase")) < largest) {
        setRootAttribute("IdentityBase", QString::number(largest));
        changed = true;
    }
    // Without a usable GUID the backup gives the document a new one; otherwise the document is
    // the file, and the file's own bytes are the backup (no second serialisation of a large file).
    if (!Delphi::isGuidText(GetProjectGuid(false)))
        changed = true;

    // The backup is a convenience: failing to write it does not fail the opening.
    writeBackup(QStringLiteral(".bak"), changed ? QByteArray() : bytes, true);
    return true;
}

bool TKyProject::AddFileNode(const QString &path, const TNodeRec &rec, int libraryId,
                             const QDate &created, const QString &sheetText)
{
    if (!canChange())
        return false;
    const int nextBase = GetNextFileId();
    pugi::xml_node node = GetRootNode().append_child(kFile);
    node.append_attribute("ID").set_value(rec.Id);
    node.append_attribute("Name").set_value(utf8(rec.Name).constData());
    node.append_attribute("ParentID").set_value(rec.ParentId);
    node.append_attribute("FileObj").set_value(utf8(sheetText).constData());
    node.append_attribute("CreateDate").set_value(utf8(created.toString(QStringLiteral("yyyy-MM-dd"))).constData());
    if (libraryId != 0)
        node.append_attribute("dbid").set_value(libraryId);
    setRootAttribute("IdentityBase", QString::number(nextBase));
    return save(path);
}

int TKyProject::GetNextFileId() const
{
    return readInt(GetRootNode().attribute("IdentityBase")) + 1;
}

bool TKyProject::RenameFileNode(const QString &path, int id, const QString &newName)
{
    if (!canChange())
        return false;
    pugi::xml_node node = findFile(id);
    if (!node)
        return true;
    pugi::xml_attribute attr = node.attribute("Name");
    if (!attr)
        attr = node.append_attribute("Name");
    attr.set_value(utf8(newName).constData());
    return save(path);
}

bool TKyProject::DeleteFileNode(const QString &path, int id)
{
    if (!canChange())
        return false;
    pugi::xml_node node = findFile(id);
    if (!node)
        return true;
    GetRootNode().remove_child(node);
    return save(path);
}

bool TKyProject::SwapFileNodes(const QString &path, int firstId, int secondId)
{
    if (!canChange())
        return false;
    pugi::xml_node first = findFile(firstId);
    if (!first)
        return true;
    pugi::xml_node second;
    for (pugi::xml_node node = first.next_sibling(kFile); node; node = node.next_sibling(kFile)) {
        if (readInt(node.attribute("ID")) == secondId) {
            second = node;
            break;
        }
    }
    if (!second)
        return true;

    pugi::xml_node root = GetRootNode();
    const pugi::xml_node afterSecond = second.next_sibling();
    root.insert_move_before(second, first);
    if (afterSecond)
        root.insert_move_before(first, afterSecond);
    else
        root.append_move(first);
    return save(path);
}

bool TKyProject::SetFileObj(const QString &path, int id, const QString &sheetText)
{
    if (!canChange())
        return false;
    if (id != -1 && !sheetText.isEmpty()) {
        if (pugi::xml_node node = findFile(id)) {
            pugi::xml_attribute attr = node.attribute("FileObj");
            if (!attr)
                attr = node.append_attribute("FileObj");
            attr.set_value(utf8(sheetText).constData());
        }
    }
    return save(path);
}

QString TKyProject::GetFileObj(int id) const
{
    return QString::fromUtf8(findFile(id).attribute("FileObj").value());
}

QString TKyProject::GetFileNodeName(int id) const
{
    return QString::fromUtf8(findFile(id).attribute("Name").value());
}

int TKyProject::GetParentId(int id) const
{
    const pugi::xml_node node = findFile(id);
    if (!node)
        return -1;
    int parent = 0;
    // A damaged ParentID means "no template": the caller then finds no example to show.
    if (!Delphi::tryStrToInt(QString::fromUtf8(node.attribute("ParentID").value()), &parent))
        return -1;
    return parent;
}

void TKyProject::ListChildFiles(int libraryId, int parentId, QList<TFileNodeInfo> &list) const
{
    list.clear();
    for (pugi::xml_node node : GetRootNode().children(kFile)) {
        if (readInt(node.attribute("ParentID")) != parentId || readInt(node.attribute("dbid")) != libraryId)
            continue;
        TFileNodeInfo info;
        info.Id = readInt(node.attribute("ID"));
        info.Name = QString::fromUtf8(node.attribute("Name").value());
        info.ParentId = parentId;
        info.CreateDate = QString::fromUtf8(node.attribute("CreateDate").value());
        list.append(info);
    }
}

QList<TFileNodeInfo> TKyProject::ListChildFiles(int libraryId, int parentId) const
{
    QList<TFileNodeInfo> list;
    ListChildFiles(libraryId, parentId, list);
    return list;
}

QString TKyProject::GetLibrarySpec() const
{
    QString spec = QStringLiteral("0=") + rootAttribute("Patternkit");
    const QString borrowed = rootAttribute("BorrowedDBs");
    if (!borrowed.isEmpty())
        spec += QLatin1Char('|') + borrowed;
    return spec;
}

QString TKyProject::ResolveLibraryFile(const QString &storedRelative)
{
    const QString base = libraryFolder();
    // Paths come from the project file: one that leads outside the folder is taken as no library.
    if (const auto resolved = ProgramPaths::confine(base, storedRelative))
        return *resolved;
    return base + QLatin1Char('/');
}

QString TKyProject::GetLibraryFile() const
{
    return ResolveLibraryFile(rootAttribute("Patternkit"));
}

bool TKyProject::AddBorrowedLibrary(const QString &path, const QString &entry)
{
    if (!canChange())
        return false;
    const QString borrowed = rootAttribute("BorrowedDBs");
    setRootAttribute("BorrowedDBs", borrowed.isEmpty() ? entry : borrowed + QLatin1Char('|') + entry);
    return save(path);
}

bool TKyProject::SetBorrowedLibraries(const QString &path, const QString &borrowedDbs, int libraryId)
{
    if (!canChange())
        return false;
    setRootAttribute("BorrowedDBs", borrowedDbs);
    pugi::xml_node root = GetRootNode();
    std::vector<pugi::xml_node> doomed;
    for (pugi::xml_node node : root.children(kFile)) {
        if (readInt(node.attribute("dbid")) == libraryId)
            doomed.push_back(node);
    }
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        root.remove_child(*it);
    return save(path);
}

QString TKyProject::GetProjectInfo() const
{
    return rootAttribute("ProjectInfo");
}

bool TKyProject::SetProjectInfo(const QString &path, const QString &value)
{
    if (!canChange())
        return false;
    setRootAttribute("ProjectInfo", value);
    return save(path);
}

QString TKyProject::GetProjectGuid(bool create) const
{
    const QString guid = rootAttribute("GUID");
    if (guid.isEmpty() && create)
        return Delphi::newGuidText();
    return guid;
}

void TKyProject::SetProjectGuid(const QString &guid)
{
    if (!guid.isEmpty())
        setRootAttribute("GUID", guid);
}

QString TKyProject::MakeBackupFileName(const QString &guid, const QString &projectName,
                                       const QString &extension, const QDate &day)
{
    return QStringLiteral("%1(%2;%3)%4")
        .arg(guid, day.toString(QStringLiteral("yyyy-MM-dd")), projectName, extension);
}

QString TKyProject::GetBackupFolder()
{
    const QString folder = ProgramPaths::programPath(QStringLiteral("工程文件\\备份"));
    QDir().mkpath(folder);
    return folder + QLatin1Char('/');
}

bool TKyProject::SaveBackupCopy(const QString &extension)
{
    return writeBackup(extension, {}, false);
}

bool TKyProject::writeBackup(const QString &extension, const QByteArray &documentBytes, bool background)
{
    WaitForBackup();
    if (!canChange())
        return false;
    QString guid = GetProjectGuid(true);
    if (guid.isEmpty())
        return false;
    // The GUID becomes part of a file name: anything but the braced hex form is replaced.
    if (!Delphi::isGuidText(guid))
        guid = Delphi::newGuidText();
    SetProjectGuid(guid);

    const QString file = GetBackupFolder() + MakeBackupFileName(guid, m_projectName, extension);
    m_pendingBackup = BackupWriter::instance().enqueue(file, documentBytes.isEmpty() ? GbkXml::save(m_doc) : documentBytes);
    return background || WaitForBackup();
}

TWorkSpace::TWorkSpace()
    : m_options(new TWorkSpaceOptions)
{
}

TWorkSpace::~TWorkSpace()
{
    delete m_options;
}

TKyWorkSpace::TKyWorkSpace()
    : m_project(new TKyProject)
{
}

TKyWorkSpace::~TKyWorkSpace()
{
    delete m_project;
}
