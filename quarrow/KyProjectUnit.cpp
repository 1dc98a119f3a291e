#include "KyProjectUnit.h"

#include "AtomicFile.h"
#include "DelphiText.h"
#include "GbkText.h"
#include "GbkXml.h"
#include "ProgramPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace {

const char *const kFile = "File";

// strToIntDef(value, 0) of an attribute value; plain decimal numbers, which is what the program
// writes, are read without building a QString.
int attributeInt(const char *value)
{
    const char *p = value;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int n = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9' && digits < 9; ++p, ++digits)
        n = n * 10 + (*p - '0');
    if (digits > 0 && !*p)
        return negative ? -n : n;
    return Delphi::strToIntDef(QString::fromUtf8(value), 0);
}

// Integer attributes read as 0 when missing or not a number.
int readInt(const pugi::xml_attribute &attr)
{
    return attributeInt(attr.value());
}

// The attributes of a `File` element in one walk; the first of a repeated name counts, as with
// attribute().
struct FileAttributes {
    const char *id = "";
    const char *name = "";
    const char *parentId = "";
    const char *created = "";
    const char *dbid = "";

    explicit FileAttributes(const pugi::xml_node &node)
    {
        unsigned seen = 0;
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const char *n = a.name();
            auto take = [&](const char *wanted, unsigned bit, const char *&into) {
                if ((seen & bit) || std::strcmp(n, wanted) != 0)
                    return false;
                seen |= bit;
                into = a.value();
                return true;
            };
            take("ID", 1, id) || take("Name", 2, name) || take("ParentID", 4, parentId)
                || take("CreateDate", 8, created) || take("dbid", 16, dbid);
        }
    }

    TTableRecord record() const
    {
        TTableRecord rec;
        rec.Id = attributeInt(id);
        rec.Name = QString::fromUtf8(name);
        rec.ParentId = attributeInt(parentId);
        rec.CreateDate = QString::fromUtf8(created);
        rec.LibraryId = attributeInt(dbid);
        return rec;
    }
};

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
class BackupThread
{
public:
    static BackupThread &instance()
    {
        static BackupThread thread;
        return thread;
    }

    // Writes the copy to the file it is given; false and a reason on failure.
    using Writer = std::function<bool(const QString &file, QString *error)>;

    std::shared_future<TKyProject::BackupResult> enqueue(const QString &file, const QByteArray &data)
    {
        return enqueue(file, [data](const QString &target, QString *error) {
            return AtomicFile::write(target, data, error);
        });
    }

    std::shared_future<TKyProject::BackupResult> enqueue(const QString &file, Writer writer)
    {
        std::packaged_task<TKyProject::BackupResult()> task([file, writer = std::move(writer)]() mutable {
            TKyProject::BackupResult result{file, {}};
            if (!writer(file, &result.error) && result.error.isEmpty())
                result.error = QStringLiteral("write failed");
            // What the writer holds (an open file, a large buffer) goes before the waiter wakes.
            writer = nullptr;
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
    BackupThread()
        : m_thread([this] { run(); })
    {
    }

    // At exit the queue is written out before the thread ends.
    ~BackupThread()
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


// The project file as it was when it was loaded: kept open, so that the opening's backup can be
// copied from it later, on the backup thread. A save of ours replaces the file and leaves this
// handle on the loaded one; a rewrite in place is caught by the size and the content sum.
struct LoadedFile {
    std::unique_ptr<QFile> file;
    qint64 size = -1;
    GbkXml::ContentSum sum;

    static constexpr qint64 Piece = 256 * 1024;   // a multiple of the sum's block

    // Fills `buffer` with up to Piece bytes; -1 on a read error.
    static qint64 readPiece(QFile &from, char *buffer)
    {
        qint64 filled = 0;
        while (filled < Piece) {
            const qint64 n = from.read(buffer + filled, Piece - filled);
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            filled += n;
        }
        return filled;
    }

    // A project opened again on the same day mostly finds its copy as it would write it. Then
    // only the copy's time is brought forward, as a rewrite would, and the disk is spared.
    bool sameAsCopy(const QString &target)
    {
        QFile copy(target);
        if (copy.size() != size || !copy.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !file->seek(0))
            return false;
        std::vector<char> mine(static_cast<size_t>(Piece));
        std::vector<char> theirs(static_cast<size_t>(Piece));
        GbkXml::ContentSum read;
        qint64 total = 0;
        for (;;) {
            const qint64 n = readPiece(*file, mine.data());
            if (n < 0 || readPiece(copy, theirs.data()) != n || std::memcmp(mine.data(), theirs.data(), size_t(n)) != 0)
                return false;
            read.add(mine.data(), size_t(n));
            total += n;
            if (n < Piece)
                break;
        }
        return total == size && read == sum
            && copy.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    }

    // Copies the file to `target` through a temporary file, in pieces, and keeps the copy only
    // when it holds the bytes that were parsed (and the disk took all of them).
    bool copyTo(const QString &target, QString *error)
    {
        if (sameAsCopy(target)) {
            file->close();
            return true;
        }
        bool changed = false;
        const bool written = AtomicFile::write(target, [&](QIODevice &out) {
            std::vector<char> buffer(size_t(Piece), '\0');
            GbkXml::ContentSum copied;
            qint64 total = 0;
            bool ok = file->seek(0);
            while (ok && total <= size) {
                const qint64 filled = readPiece(*file, buffer.data());
                ok = filled >= 0;
                if (!ok || filled == 0)
                    break;
                copied.add(buffer.data(), size_t(filled));
                total += filled;
                if (out.write(buffer.data(), filled) != filled)
                    return false;
                if (filled < Piece)
                    break;
            }
            changed = !ok || total != size || !(copied == sum);
            return !changed;
        }, error);
        file->close();
        if (changed)
            *error = QStringLiteral("工程文件在打开后被改动");
        return written;
    }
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

bool TKyProject::BackupFinished() const
{
    return !m_pendingBackup.valid() || m_pendingBackup.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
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
    if (m_readOnly) {
        m_lastError = QStringLiteral("工程文件只为查看而打开，不能保存修改。");
        return false;
    }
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

bool TKyProject::Inspect(const QString &path)
{
    WaitForBackup();
    m_lastError.clear();
    m_lastBackupFile.clear();
    m_projectName.clear();
    m_loaded = false;
    m_readOnly = true;
    resetDocument();
    QString error;
    if (!GbkXml::loadFile(m_doc, path, &error)) {
        m_lastError = QStringLiteral("工程文件“%1”无法读取：%2").arg(QDir::toNativeSeparators(path), error);
        return false;
    }
    m_projectName = QFileInfo(path).completeBaseName();
    return true;
}

bool TKyProject::LoadProject(const QString &path)
{
    WaitForBackup();
    m_lastError.clear();
    m_lastBackupFile.clear();
    m_projectName.clear();
    m_loaded = false;
    m_readOnly = false;
    resetDocument();

    auto loaded = std::make_shared<LoadedFile>();
    loaded->file = std::make_unique<QFile>(path);
    QFile &file = *loaded->file;
    QString error;
    GbkXml::ReadInfo read;
    bool parsed = false;
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        parsed = GbkXml::loadOpenFile(m_doc, file, &read, &error);
    else
        error = file.errorString();
    loaded->size = read.size;
    loaded->sum = read.sum;
    if (!parsed || !GetRootNode()) {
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
    if (changed) {
        file.close();
        writeBackup(QStringLiteral(".bak"), {}, true);
    } else {
        writeBackup(QStringLiteral(".bak"), [loaded](const QString &target, QString *error) {
            return loaded->copyTo(target, error);
        }, true);
    }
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

void TKyProject::ListChildFiles(int libraryId, int parentId, QList<TTableRecord> &list) const
{
    list.clear();
    for (pugi::xml_node node : GetRootNode().children(kFile)) {
        const FileAttributes attributes(node);
        if (attributeInt(attributes.parentId) == parentId && attributeInt(attributes.dbid) == libraryId)
            list.append(attributes.record());
    }
}

QList<TTableRecord> TKyProject::ListChildFiles(int libraryId, int parentId) const
{
    QList<TTableRecord> list;
    ListChildFiles(libraryId, parentId, list);
    return list;
}

QList<TTableRecord> TKyProject::Tables() const
{
    QList<TTableRecord> list;
    for (pugi::xml_node node : GetRootNode().children(kFile))
        list.append(FileAttributes(node).record());
    return list;
}

QList<TTableRecord> TKyProject::TablesOfLibrary(int libraryId) const
{
    QList<TTableRecord> list;
    for (pugi::xml_node node : GetRootNode().children(kFile)) {
        const FileAttributes attributes(node);
        if (attributeInt(attributes.dbid) == libraryId)
            list.append(attributes.record());
    }
    return list;
}

std::optional<TTableRecord> TKyProject::Table(int id) const
{
    if (const pugi::xml_node node = findFile(id))
        return FileAttributes(node).record();
    return std::nullopt;
}

bool TKyProject::HasTable(int id) const
{
    return bool(findFile(id));
}

int TKyProject::TableCount() const
{
    int count = 0;
    for (pugi::xml_node node : GetRootNode().children(kFile)) {
        Q_UNUSED(node);
        ++count;
    }
    return count;
}

QByteArray TKyProject::GetSheetText(int id) const
{
    return QByteArray(findFile(id).attribute("FileObj").value());
}

QDate TTableRecord::Created() const
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch match = pattern.match(CreateDate);
    if (!match.hasMatch())
        return {};
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

QString TKyProject::GetLibrarySpec() const
{
    QString text = QStringLiteral("0=") + rootAttribute("Patternkit");
    const QString borrowed = rootAttribute("BorrowedDBs");
    if (!borrowed.isEmpty())
        text += QLatin1Char('|') + borrowed;
    return text;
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

QString TKyProject::Patternkit() const
{
    return rootAttribute("Patternkit");
}

QString TKyProject::BorrowedDbs() const
{
    return rootAttribute("BorrowedDBs");
}

QString TKyProject::LibraryFileNamedBy(const QString &projectPath)
{
    // Only the root element's start tag is read: everything up to its ">" closed as an empty
    // element. Any surprise (markup before it, a ">" inside a value) only costs the answer.
    QFile file(projectPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(64 * 1024);
    qsizetype open = head.indexOf('<');
    while (open >= 0 && open + 1 < head.size() && head.at(open + 1) == '?')
        open = head.indexOf('<', open + 1);
    if (open < 0 || open + 1 >= head.size() || head.at(open + 1) == '!')
        return {};
    const qsizetype close = head.indexOf('>', open);
    if (close < 0)
        return {};
    QByteArray tag = head.left(close);
    if (!tag.endsWith('/'))
        tag += '/';
    tag += '>';
    pugi::xml_document doc;
    if (!GbkXml::load(doc, tag))
        return {};
    const pugi::xml_attribute stored = doc.document_element().attribute("Patternkit");
    if (!stored)
        return {};
    return ResolveLibraryFile(QString::fromUtf8(stored.value()));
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

bool TKyProject::writeBackup(const QString &extension, BackupWriter writer, bool background)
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
    if (writer)
        m_pendingBackup = BackupThread::instance().enqueue(file, std::move(writer));
    else
        m_pendingBackup = BackupThread::instance().enqueue(file, GbkXml::save(m_doc));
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
