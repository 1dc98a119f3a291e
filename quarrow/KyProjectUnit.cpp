#include "KyProjectUnit.h"

#include "AtomicFile.h"
#include "DelphiText.h"
#include "GbkText.h"
#include "GbkXml.h"
#include "Prefetch.h"
#include "ProgramPaths.h"
#include "SystemErrors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

const QByteArray kFile = QByteArrayLiteral("File");

// strToIntDef(value, 0) of an attribute value; plain decimal numbers, which is what the program
// writes, are read without building a QString.
int attributeInt(const char *value, qsizetype size)
{
    if (size == 0)
        return 0;   // an attribute the element does not have (most tables have no "dbid")
    const char *p = value;
    const char *end = value + size;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    int n = 0;
    int digits = 0;
    for (; p < end && *p >= '0' && *p <= '9' && digits < 9; ++p, ++digits)
        n = n * 10 + (*p - '0');
    if (digits > 0 && p == end)
        return negative ? -n : n;
    return Delphi::strToIntDef(QString::fromUtf8(value, size), 0);
}

int attributeInt(const QByteArray &value)
{
    return attributeInt(value.constData(), value.size());
}

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

QString libraryFolder()
{
    return ProgramPaths::programPath(QStringLiteral("系统数据"));
}

std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

// A string of the loaded tree, without a copy: the tree lives as long as anything refers to it.
QByteArray borrowed(const char *text)
{
    return QByteArray::fromRawData(text, qsizetype(std::strlen(text)));
}

// One attribute, UTF-8. Its value is that of the loaded tree until a change gives it one of its
// own; the loaded value's length is found when it is first needed (a project's sheet texts are
// not read again on opening). `plain` remembers for the writer whether the value can be written
// as it stands (-1 not known yet), and a value that cannot keeps its escaped and converted form.
// These caches may be filled by either thread: they only ever get the same answer. A save reads
// them for every table, so reading them must not write to memory: no reference counts.
struct Attr {
    QByteArray name;

    struct Loaded {};   // tag: the value is a string of the loaded tree

    Attr() = default;
    Attr(QByteArray n, QByteArray v) : name(std::move(n)), m_own(std::move(v)) {}
    Attr(Loaded, QByteArray n, const char *value) : name(std::move(n)), m_loaded(value) {}
    Attr(const Attr &other) : name(other.name), m_own(other.m_own), m_loaded(other.m_loaded)
    {
        copyCaches(other);
    }
    Attr &operator=(const Attr &other)
    {
        if (this == &other)
            return *this;
        name = other.name;
        m_own = other.m_own;
        m_loaded = other.m_loaded;
        copyCaches(other);
        return *this;
    }

    std::string_view view() const
    {
        if (!m_loaded)
            return {m_own.constData(), size_t(m_own.size())};
        qsizetype size = m_loadedSize.load(std::memory_order_relaxed);
        if (size < 0) {
            size = qsizetype(std::strlen(m_loaded));
            m_loadedSize.store(size, std::memory_order_relaxed);
        }
        return {m_loaded, size_t(size)};
    }
    // Without a copy; the loaded tree lives as long as the document that holds this attribute.
    QByteArray value() const
    {
        const std::string_view v = view();
        return m_loaded ? QByteArray::fromRawData(v.data(), qsizetype(v.size())) : m_own;
    }
    void set(const QByteArray &value)
    {
        m_own = value;
        m_loaded = nullptr;
        m_loadedSize.store(-1, std::memory_order_relaxed);
        plain.store(-1, std::memory_order_relaxed);
        m_escapedState.store(NotEscaped, std::memory_order_relaxed);
        m_escaped = QByteArray();
    }

    // Writes the attribute: a plain value as it stands, any other in the escaped and converted
    // form made at its first write (names such as the tables' are GBK: converted once, not at
    // every save).
    void write(GbkXml::Stream &stream) const
    {
        const std::string_view nameView(name.constData(), size_t(name.size()));
        if (plain.load(std::memory_order_relaxed) != 0) {
            stream.attribute(nameView, view(), &plain);
            // Found not plain just now: written escaped already; the next write takes the cache.
            if (plain.load(std::memory_order_relaxed) == 0)
                keepEscaped(GbkXml::escapeAttribute(view()));
            return;
        }
        if (m_escapedState.load(std::memory_order_acquire) == Escaped) {
            stream.escapedAttribute(nameView, m_escaped);
            return;
        }
        const QByteArray escaped = GbkXml::escapeAttribute(view());
        stream.escapedAttribute(nameView, escaped);
        keepEscaped(escaped);
    }

    // Asks what a write of this attribute reads into the processor's cache.
    void prefetch() const
    {
        prefetchForRead(name.constData());
        if (m_escapedState.load(std::memory_order_relaxed) == Escaped)
            prefetchForRead(m_escaped.constData());
    }

private:
    enum : signed char { NotEscaped, Escaping, Escaped };

    // The first thread to get here keeps the escaped form; another one meanwhile writes its own.
    void keepEscaped(const QByteArray &escaped) const
    {
        signed char expected = NotEscaped;
        if (!m_escapedState.compare_exchange_strong(expected, Escaping, std::memory_order_acquire))
            return;
        m_escaped = escaped;
        m_escapedState.store(Escaped, std::memory_order_release);
    }
    void copyCaches(const Attr &other)
    {
        m_loadedSize.store(other.m_loadedSize.load(std::memory_order_relaxed), std::memory_order_relaxed);
        plain.store(other.plain.load(std::memory_order_relaxed), std::memory_order_relaxed);
        const bool escaped = other.m_escapedState.load(std::memory_order_acquire) == Escaped;
        m_escaped = escaped ? other.m_escaped : QByteArray();
        m_escapedState.store(escaped ? Escaped : NotEscaped, std::memory_order_relaxed);
    }

    QByteArray m_own;
    const char *m_loaded = nullptr;
    mutable std::atomic<qsizetype> m_loadedSize{-1};
    mutable QByteArray m_escaped;   // set once, before m_escapedState says Escaped
    mutable std::atomic<signed char> m_escapedState{NotEscaped};

public:
    mutable std::atomic<signed char> plain{-1};
};
using Attrs = QList<Attr>;

const Attr *findAttr(const Attrs &attrs, std::string_view name)
{
    for (const Attr &a : attrs)
        if (view(a.name) == name)
            return &a;
    return nullptr;
}

// Sets the first attribute of that name, or appends one (new attributes go last: the order of
// first appearance).
void setAttr(Attrs &attrs, std::string_view name, const QByteArray &value)
{
    for (Attr &a : attrs) {
        if (view(a.name) == name) {
            a.set(value);
            return;
        }
    }
    attrs.append(Attr(QByteArray(name.data(), qsizetype(name.size())), value));
}

// The attributes of a loaded element, in place in a list sized once.
void loadAttrs(const pugi::xml_node &node, Attrs &attrs)
{
    qsizetype count = 0;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        ++count;
    attrs.reserve(count);
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        attrs.emplaceBack(Attr::Loaded{}, borrowed(a.name()), a.value());
}

QByteArray attrValue(const Attrs &attrs, std::string_view name)
{
    const Attr *a = findAttr(attrs, name);
    return a ? a->value() : QByteArray();
}

// An element's bytes as its first write made them, kept for the writes after it (the element
// never changes). Either thread may make it; the first one keeps it. A copy of the element, made
// to be changed, starts without one.
class WrittenForm
{
public:
    WrittenForm() = default;
    ~WrittenForm() { delete m_form.load(std::memory_order_relaxed); }
    WrittenForm(const WrittenForm &) {}
    WrittenForm &operator=(const WrittenForm &)
    {
        delete m_form.exchange(nullptr, std::memory_order_relaxed);
        return *this;
    }

    const GbkXml::Stream::Recorded *get() const { return m_form.load(std::memory_order_acquire); }
    void keep(GbkXml::Stream::Recorded form) const
    {
        auto made = std::make_unique<const GbkXml::Stream::Recorded>(std::move(form));
        const GbkXml::Stream::Recorded *expected = nullptr;
        if (m_form.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
            made.release();
    }

private:
    // Kept apart from the entry, which a project holds for every table all the time.
    mutable std::atomic<const GbkXml::Stream::Recorded *> m_form{nullptr};
};

// One child of the root element. Never changed once made (a change makes a new one), so that a
// snapshot shares it with the document.
struct Entry {
    WrittenForm written;     // an element without children, as written; first, read the most
    pugi::xml_node loaded;   // the node as loaded: an element's children are written from it,
                             // any other node is written as it is; null for elements made later
    bool element = true;
    QByteArray name;
    Attrs attrs;
    // A `File` element's numbers, read once.
    bool isFile = false;
    int id = 0;
    int parentId = 0;
    int libraryId = 0;

    void readNumbers()
    {
        isFile = element && name == kFile;
        if (!isFile)
            return;
        id = attributeInt(attrValue(attrs, "ID"));
        parentId = attributeInt(attrValue(attrs, "ParentID"));
        libraryId = attributeInt(attrValue(attrs, "dbid"));
    }

    TTableRecord record() const
    {
        TTableRecord rec;
        rec.Id = id;
        rec.Name = QString::fromUtf8(attrValue(attrs, "Name"));
        rec.ParentId = parentId;
        rec.CreateDate = QString::fromUtf8(attrValue(attrs, "CreateDate"));
        rec.LibraryId = libraryId;
        return rec;
    }
};
using EntryPtr = std::shared_ptr<const Entry>;

// The root's children in order, kept in chunks that are shared, never changed, between copies:
// a change after a copy (the snapshot of a queued write) copies the entry it replaces, one chunk
// of pointers and the short list of chunks, whatever the size of the project.
class EntryList
{
public:
    static constexpr int ChunkSize = 256;
    using Chunk = QList<EntryPtr>;

    bool isEmpty() const { return m_size == 0; }
    int size() const { return m_size; }

    const EntryPtr &at(int i) const
    {
        const int c = chunkOf(i);
        return (*m_chunks[c])[i - m_starts[c]];
    }

    void replace(int i, EntryPtr entry)
    {
        const int c = chunkOf(i);
        auto copy = std::make_shared<Chunk>(*m_chunks[c]);
        (*copy)[i - m_starts[c]] = std::move(entry);
        m_chunks[c] = std::move(copy);
    }

    // Replaces the content, in whole chunks (a loaded file).
    void assign(const QList<EntryPtr> &entries)
    {
        m_chunks.clear();
        m_starts.clear();
        m_size = int(entries.size());
        for (int start = 0; start < m_size; start += ChunkSize) {
            m_starts.append(start);
            m_chunks.append(std::make_shared<Chunk>(entries.mid(start, ChunkSize)));
        }
    }

    void append(EntryPtr entry)
    {
        if (m_chunks.isEmpty() || m_chunks.last()->size() >= ChunkSize) {
            m_starts.append(m_size);
            m_chunks.append(std::make_shared<Chunk>());
        }
        auto copy = std::make_shared<Chunk>(*m_chunks.last());
        copy->append(std::move(entry));
        m_chunks.last() = std::move(copy);
        ++m_size;
    }

    void removeAt(int i)
    {
        const int c = chunkOf(i);
        auto copy = std::make_shared<Chunk>(*m_chunks[c]);
        copy->removeAt(i - m_starts[c]);
        if (copy->isEmpty())
            m_chunks.removeAt(c);
        else
            m_chunks[c] = std::move(copy);
        --m_size;
        restart();
    }

    void swapItemsAt(int i, int j)
    {
        EntryPtr first = at(i);
        replace(i, at(j));
        replace(j, std::move(first));
    }

    template <class Predicate>
    void removeIf(Predicate doomed)
    {
        EntryList kept;
        for (const EntryPtr &entry : *this)
            if (!doomed(entry))
                kept.append(entry);
        *this = std::move(kept);
    }

    class const_iterator
    {
    public:
        const_iterator(const QList<std::shared_ptr<const Chunk>> *chunks, int chunk, int at)
            : m_chunks(chunks), m_chunk(chunk), m_at(at)
        {
        }
        const EntryPtr &operator*() const { return (*(*m_chunks)[m_chunk])[m_at]; }
        const_iterator &operator++()
        {
            if (++m_at >= (*m_chunks)[m_chunk]->size()) {
                ++m_chunk;
                m_at = 0;
            }
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_chunk == other.m_chunk && m_at == other.m_at; }
        // For the standard algorithms.
        using iterator_category = std::forward_iterator_tag;
        using value_type = EntryPtr;
        using difference_type = std::ptrdiff_t;
        using pointer = const EntryPtr *;
        using reference = const EntryPtr &;
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }

    private:
        const QList<std::shared_ptr<const Chunk>> *m_chunks;
        int m_chunk;
        int m_at;
    };
    const_iterator begin() const { return {&m_chunks, 0, 0}; }
    const_iterator end() const { return {&m_chunks, int(m_chunks.size()), 0}; }

private:
    int chunkOf(int i) const
    {
        const auto it = std::upper_bound(m_starts.cbegin(), m_starts.cend(), i);
        return int(it - m_starts.cbegin()) - 1;
    }

    void restart()
    {
        m_starts.clear();
        int start = 0;
        for (const auto &chunk : m_chunks) {
            m_starts.append(start);
            start += int(chunk->size());
        }
    }

    QList<std::shared_ptr<const Chunk>> m_chunks;
    QList<int> m_starts;   // position of each chunk's first entry
    int m_size = 0;
};

// The document as a write needs it. Copying one shares everything (see EntryList), so a snapshot
// costs the same for any size of project.
struct Document {
    std::shared_ptr<const pugi::xml_document> loaded;   // keeps the loaded strings alive
    QList<pugi::xml_node> before;   // document-level nodes before the root element (as loaded)
    QList<pugi::xml_node> after;
    QByteArray rootName;            // empty: no document
    Attrs rootAttrs;
    bool rootHasText = false;       // the root holds text: its children are written inline
    EntryList entries;
};

// Asks into the cache what writing an entry reads next: its written form, or before its first
// write its list of attributes.
void prefetchParts(const Entry &entry)
{
    if (const GbkXml::Stream::Recorded *form = entry.written.get())
        prefetchRange(form, sizeof(*form));
    else
        prefetchRange(entry.attrs.constData(), size_t(entry.attrs.size()) * sizeof(Attr));
}

// And what those point to: the written bytes, or the names and values of the attributes.
void prefetchNames(const Entry &entry)
{
    if (const GbkXml::Stream::Recorded *form = entry.written.get()) {
        prefetchRange(form->text.constData(), size_t(form->text.size()));
        return;
    }
    for (const Attr &a : entry.attrs)
        a.prefetch();
}

// Writes a document as GbkXml::save writes the same tree.
bool writeDocument(const Document &doc, GbkXml::Stream &stream)
{
    for (const pugi::xml_node &node : doc.before)
        stream.node(node, 0);
    if (!doc.rootName.isEmpty()) {
        stream.startTag(view(doc.rootName), 0);
        for (const Attr &a : doc.rootAttrs)
            a.write(stream);
        if (doc.entries.isEmpty()) {
            stream.empty();
        } else {
            stream.content(doc.rootHasText);
            // A table's entry, the bytes it was written as (or, before its first write, its
            // attributes and their names and short values, in its lines of the loaded file) lie
            // kilobytes apart, each where the one before it points: they are asked into the cache
            // in steps, tables ahead of the one being written, so that no step waits for memory.
            constexpr int EntriesAhead = 12, PartsAhead = 8, NamesAhead = 4;
            EntryList::const_iterator entryAhead = doc.entries.begin(), partsAhead = entryAhead,
                                      namesAhead = entryAhead;
            for (int i = 0; i < EntriesAhead && entryAhead != doc.entries.end(); ++i, ++entryAhead)
                prefetchRange((*entryAhead).get(), sizeof(Entry));
            for (int i = 0; i < PartsAhead && partsAhead != doc.entries.end(); ++i, ++partsAhead)
                prefetchParts(**partsAhead);
            for (int i = 0; i < NamesAhead && namesAhead != doc.entries.end(); ++i, ++namesAhead)
                prefetchNames(**namesAhead);
            for (const EntryPtr &entry : doc.entries) {
                if (entryAhead != doc.entries.end()) {
                    prefetchRange((*entryAhead).get(), sizeof(Entry));
                    ++entryAhead;
                }
                if (partsAhead != doc.entries.end()) {
                    prefetchParts(**partsAhead);
                    ++partsAhead;
                }
                if (namesAhead != doc.entries.end()) {
                    prefetchNames(**namesAhead);
                    ++namesAhead;
                }
                if (const GbkXml::Stream::Recorded *form = entry->written.get(); form && stream.canReplay(*form)) {
                    stream.replay(*form);
                    continue;
                }
                if (!entry->element) {
                    stream.node(entry->loaded, 1);
                    continue;
                }
                const pugi::xml_node first = entry->loaded.first_child();
                if (!first) {
                    const bool recording = stream.startRecording();
                    stream.startTag(view(entry->name), 1);
                    for (const Attr &a : entry->attrs)
                        a.write(stream);
                    stream.empty();
                    if (recording)
                        entry->written.keep(stream.stopRecording());
                    continue;
                }
                stream.startTag(view(entry->name), 1);
                for (const Attr &a : entry->attrs)
                    a.write(stream);
                bool hasText = false;
                for (pugi::xml_node c = first; c; c = c.next_sibling())
                    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                        hasText = true;
                stream.content(hasText);
                for (pugi::xml_node c = first; c; c = c.next_sibling())
                    stream.node(c, 2);
                stream.endTag(view(entry->name), 1);
            }
            stream.endTag(view(doc.rootName), 0);
        }
    }
    for (const pugi::xml_node &node : doc.after)
        stream.node(node, 0);
    return stream.finish();
}

bool writeDocumentFile(const Document &doc, const QString &path, QString *error)
{
    return AtomicFile::write(path, [&doc](QIODevice &device) {
        // The sheet texts go to the file from the document itself, not copied together first.
        GbkXml::Stream stream(true, nullptr);
        stream.gatherInto([&device](const std::string_view *pieces, size_t count) {
            return AtomicFile::writePieces(device, pieces, count);
        });
        return writeDocument(doc, stream);
    }, error);
}

// The writes of one project, as the writer thread reports them.
struct WriteChannel {
    mutable std::mutex mutex;
    std::condition_variable settled;
    quint64 requested = 0;    // the last change queued for writing
    quint64 done = 0;         // the last change whose write has ended, well or not
    quint64 written = 0;      // the last change whose write is on disk
    quint64 failedAt = 0;     // the change whose write failed last; 0: none outstanding
    QString failure;
};

// Every write of projects and backups goes through one thread, one after another in the order
// asked: of two writes of the same file the later one always wins. A project write still waiting
// is replaced by a newer one of the same project and file (each write holds the whole document).
class ProjectWriter
{
public:
    static ProjectWriter &instance()
    {
        static ProjectWriter writer;
        return writer;
    }

    // Writes the copy to the file it is given; false and a reason on failure.
    using Writer = std::function<bool(const QString &file, QString *error)>;

    std::shared_future<TKyProject::BackupResult> backup(const QString &file, Writer writer)
    {
        std::packaged_task<TKyProject::BackupResult()> task([file, writer = std::move(writer)]() mutable {
            TKyProject::BackupResult result{file, {}};
            if (!writer(file, &result.error) && result.error.isEmpty())
                result.error = QStringLiteral("write failed");
            // What the writer holds (an open file, a snapshot) goes before the waiter wakes.
            writer = nullptr;
            return result;
        });
        std::shared_future<TKyProject::BackupResult> future = task.get_future().share();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Job job;
            job.backup = std::move(task);
            m_queue.push_back(std::move(job));
        }
        m_wake.notify_one();
        return future;
    }

    void save(const std::shared_ptr<WriteChannel> &channel, quint64 change, const QString &path, Document doc)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (Job &job : m_queue) {
                if (job.channel == channel && job.path == path) {
                    job.change = change;
                    job.doc = std::move(doc);
                    return;
                }
            }
            Job job;
            job.channel = channel;
            job.change = change;
            job.path = path;
            job.doc = std::move(doc);
            m_queue.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    // Waits until everything queued so far has been written.
    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const quint64 target = m_enqueued();
        if (target > m_finished)
            liftLocked();
        m_idle.wait(lock, [&] { return m_finished >= target; });
    }

    // While an opening holds them, backups wait (the copy of a large file would compete with the
    // window the user waits for), at most kHoldLimit; anyone who waits for a write lifts the hold.
    void hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_holds++ == 0)
            m_heldSince = std::chrono::steady_clock::now();
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_holds > 0)
                --m_holds;
        }
        m_wake.notify_one();
    }
    void lift()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        liftLocked();
    }

private:
    struct Job {
        std::shared_ptr<WriteChannel> channel;   // a project write; else a backup
        quint64 change = 0;
        QString path;
        Document doc;
        std::packaged_task<TKyProject::BackupResult()> backup;
    };

    ProjectWriter() : m_thread([this] { run(); }) {}

    // At exit the queue is written out before the thread ends.
    ~ProjectWriter()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    quint64 m_enqueued() const { return m_finished + m_queue.size() + (m_busy ? 1 : 0); }

    static constexpr std::chrono::seconds kHoldLimit{2};

    void liftLocked()
    {
        if (m_holds == 0)
            return;
        m_holds = 0;
        m_wake.notify_one();
    }

    // Whether the first job may start, waiting while it is a held backup (at exit the queue is
    // written out regardless); false when the queue is empty.
    bool mayStart(std::unique_lock<std::mutex> &lock)
    {
        for (;;) {
            if (m_queue.empty())
                return false;
            if (m_holds == 0 || m_stop || m_queue.front().channel)
                return true;
            if (m_wake.wait_until(lock, m_heldSince + kHoldLimit) == std::cv_status::timeout)
                m_holds = 0;
        }
    }

    void run()
    {
#if defined(Q_OS_LINUX)
        // Writes wait behind the window's thread: a user switching tables must not feel them.
        const id_t self = id_t(syscall(SYS_gettid));
        errno = 0;
        const int now = getpriority(PRIO_PROCESS, self);
        if (errno == 0)
            setpriority(PRIO_PROCESS, self, std::min(now + 5, 19));
#endif
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                while (!mayStart(lock)) {
                    if (m_stop)
                        return;
                    m_wake.wait(lock);
                }
                job = std::move(m_queue.front());
                m_queue.pop_front();
                m_busy = true;
            }
            if (job.channel)
                write(job);
            else
                job.backup();
            job = Job();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_busy = false;
                ++m_finished;
            }
            m_idle.notify_all();
        }
    }

    static void write(Job &job)
    {
        QString error;
        const bool ok = writeDocumentFile(job.doc, job.path, &error);
        job.doc = Document();
        WriteChannel &channel = *job.channel;
        {
            std::lock_guard<std::mutex> lock(channel.mutex);
            channel.done = std::max(channel.done, job.change);
            if (ok) {
                channel.written = std::max(channel.written, job.change);
                if (job.change >= channel.failedAt) {
                    channel.failedAt = 0;
                    channel.failure.clear();
                }
            } else {
                channel.failedAt = job.change;
                channel.failure = QStringLiteral("不能保存工程文件“%1”：%2").arg(QDir::toNativeSeparators(job.path), error);
            }
        }
        channel.settled.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    quint64 m_finished = 0;
    bool m_busy = false;
    bool m_stop = false;
    int m_holds = 0;
    std::chrono::steady_clock::time_point m_heldSince;
    std::thread m_thread;
};

// The project file as it was when it was loaded: kept open, so that the opening's backup can be
// copied from it later, on the writer thread. A save of ours replaces the file and leaves this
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

// The document, its index and its writes.
struct TKyProject::State {
    Document doc;
    QHash<int, int> index;      // table id -> position in doc.entries of the first `File` with it
    bool indexFresh = false;
    std::shared_ptr<WriteChannel> channel = std::make_shared<WriteChannel>();
    WriteMode mode = WriteMode::Wait;
    mutable pugi::xml_document mirror;   // GetRootNode's copy
    mutable bool mirrorFresh = false;

    void changed()
    {
        mirrorFresh = false;
    }

    void rebuildIndex()
    {
        index.clear();
        index.reserve(doc.entries.size());
        int i = 0;
        for (const EntryPtr &entry : doc.entries) {
            if (entry->isFile && !index.contains(entry->id))
                index.insert(entry->id, i);
            ++i;
        }
        indexFresh = true;
    }

    const Entry *file(int position) const { return position < 0 ? nullptr : doc.entries.at(position).get(); }

    // Replaces the entry at `position` by a changed copy.
    template <class Change>
    void change(int position, Change &&apply)
    {
        auto copy = std::make_shared<Entry>(*doc.entries.at(position));
        apply(*copy);
        copy->readNumbers();
        doc.entries.replace(position, std::move(copy));
        changed();
    }
};

TKyProject::TKyProject() : d(std::make_unique<State>()) {}

TKyProject::~TKyProject()
{
    WaitForWrites();
    WaitForBackup();
}

bool TKyProject::WaitForBackup()
{
    if (!m_pendingBackup.valid())
        return true;
    if (!BackupFinished())
        ProjectWriter::instance().lift();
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
    d->doc = Document();
    d->index.clear();
    d->indexFresh = false;
    d->changed();
}

pugi::xml_node TKyProject::GetRootNode() const
{
    if (!d->mirrorFresh) {
        pugi::xml_document &mirror = d->mirror;
        mirror.reset();
        const Document &doc = d->doc;
        for (const pugi::xml_node &node : doc.before)
            mirror.append_copy(node);
        if (!doc.rootName.isEmpty()) {
            pugi::xml_node root = mirror.append_child(doc.rootName.constData());
            for (const Attr &a : doc.rootAttrs)
                root.append_attribute(a.name.constData()).set_value(a.view().data(), a.view().size());
            for (const EntryPtr &entry : doc.entries) {
                if (!entry->element) {
                    root.append_copy(entry->loaded);
                    continue;
                }
                pugi::xml_node node = root.append_child(entry->name.constData());
                for (const Attr &a : entry->attrs)
                    node.append_attribute(a.name.constData()).set_value(a.view().data(), a.view().size());
                for (pugi::xml_node c = entry->loaded.first_child(); c; c = c.next_sibling())
                    node.append_copy(c);
            }
        }
        for (const pugi::xml_node &node : doc.after)
            mirror.append_copy(node);
        d->mirrorFresh = true;
    }
    return d->mirror.document_element();
}

int TKyProject::findFile(int id) const
{
    if (!d->indexFresh)
        d->rebuildIndex();
    return d->index.value(id, -1);
}

QString TKyProject::rootAttribute(const char *name) const
{
    return QString::fromUtf8(attrValue(d->doc.rootAttrs, name));
}

void TKyProject::setRootAttribute(const char *name, const QString &value)
{
    if (d->doc.rootName.isEmpty())
        return;
    setAttr(d->doc.rootAttrs, name, utf8(value));
    d->changed();
}

QString TKyProject::ChangeRefusal() const
{
    if (m_readOnly)
        return QStringLiteral("工程文件只为查看而打开，不能保存修改。");
    if (m_loaded && !d->doc.rootName.isEmpty())
        return {};
    // Writing now would put an empty document over a file we could not read.
    return QStringLiteral("工程文件未能正确打开，不能保存修改。");
}

bool TKyProject::canChange()
{
    const QString refusal = ChangeRefusal();
    if (refusal.isEmpty())
        return true;
    m_lastError = refusal;
    return false;
}

bool TKyProject::save(const QString &path)
{
    WriteChannel &channel = *d->channel;
    quint64 change;
    {
        std::lock_guard<std::mutex> lock(channel.mutex);
        change = ++channel.requested;
    }
    ProjectWriter::instance().save(d->channel, change, path, d->doc);
    if (d->mode == WriteMode::Background)
        return true;
    ProjectWriter::instance().lift();
    std::unique_lock<std::mutex> lock(channel.mutex);
    channel.settled.wait(lock, [&] { return channel.done >= change; });
    if (channel.written >= change)
        return true;
    // The caller hears of this failure now; it is no longer one to tell later.
    m_lastError = channel.failure;
    if (channel.failedAt <= change) {
        channel.failedAt = 0;
        channel.failure.clear();
    }
    return false;
}

void TKyProject::SetWriteMode(WriteMode mode)
{
    d->mode = mode;
}

TKyProject::WriteMode TKyProject::GetWriteMode() const
{
    return d->mode;
}

bool TKyProject::WaitForWrites()
{
    WriteChannel &channel = *d->channel;
    if (HasPendingWrites())
        ProjectWriter::instance().lift();
    std::unique_lock<std::mutex> lock(channel.mutex);
    channel.settled.wait(lock, [&] { return channel.done >= channel.requested; });
    if (channel.failedAt == 0)
        return true;
    m_lastError = channel.failure;
    return false;
}

bool TKyProject::HasPendingWrites() const
{
    const WriteChannel &channel = *d->channel;
    std::lock_guard<std::mutex> lock(channel.mutex);
    return channel.done < channel.requested;
}

QString TKyProject::WriteFailure() const
{
    const WriteChannel &channel = *d->channel;
    std::lock_guard<std::mutex> lock(channel.mutex);
    return channel.failedAt ? channel.failure : QString();
}

void TKyProject::DismissWriteFailure()
{
    WriteChannel &channel = *d->channel;
    std::lock_guard<std::mutex> lock(channel.mutex);
    channel.failedAt = 0;
    channel.failure.clear();
}

quint64 TKyProject::ChangeNumber() const
{
    const WriteChannel &channel = *d->channel;
    std::lock_guard<std::mutex> lock(channel.mutex);
    return channel.requested;
}

quint64 TKyProject::WrittenChangeNumber() const
{
    const WriteChannel &channel = *d->channel;
    std::lock_guard<std::mutex> lock(channel.mutex);
    return channel.written;
}

void TKyProject::WaitForAllWrites()
{
    ProjectWriter::instance().drain();
}

std::shared_ptr<void> TKyProject::HoldBackups()
{
    ProjectWriter::instance().hold();
    return std::shared_ptr<void>(nullptr, [](void *) { ProjectWriter::instance().release(); });
}

bool TKyProject::Inspect(const QString &path)
{
    return load(path, LoadKind::Inspect);
}

bool TKyProject::LoadProject(const QString &path)
{
    return load(path, LoadKind::Open);
}

bool TKyProject::load(const QString &path, LoadKind kind)
{
    const bool forChanges = kind != LoadKind::Inspect;
    // What this process has queued for writing (this project's or another's) is read as written.
    ProjectWriter::instance().drain();
    WaitForWrites();
    WaitForBackup();
    m_lastError.clear();
    m_lastBackupFile.clear();
    m_projectName.clear();
    m_loaded = false;
    m_readOnly = !forChanges;
    resetDocument();

    auto loaded = std::make_shared<LoadedFile>();
    loaded->file = std::make_unique<QFile>(path);
    QFile &file = *loaded->file;
    QString error;
    GbkXml::ReadInfo read;
    auto tree = std::make_shared<pugi::xml_document>();
    bool parsed = false;
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        parsed = GbkXml::loadOpenFile(*tree, file, &read, &error);
    else
        error = SystemErrors::of(file);
    loaded->size = read.size;
    loaded->sum = read.sum;
    const pugi::xml_node root = tree->document_element();
    if (!parsed || !root) {
        m_lastError = QStringLiteral("工程文件“%1”无法读取：%2").arg(QDir::toNativeSeparators(path), error);
        return false;
    }

    // The tables become records whose strings are those of the loaded tree: nothing is copied.
    Document &doc = d->doc;
    doc.loaded = tree;
    bool seenRoot = false;
    for (pugi::xml_node node = tree->first_child(); node; node = node.next_sibling()) {
        if (node == root)
            seenRoot = true;
        else
            (seenRoot ? doc.after : doc.before).append(node);
    }
    doc.rootName = borrowed(root.name());
    loadAttrs(root, doc.rootAttrs);
    QList<EntryPtr> entries;
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        auto entry = std::make_shared<Entry>();
        entry->loaded = node;
        entry->element = node.type() == pugi::node_element;
        if (entry->element) {
            entry->name = borrowed(node.name());
            loadAttrs(node, entry->attrs);
            entry->readNumbers();
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            doc.rootHasText = true;
        }
        entries.append(std::move(entry));
    }
    doc.entries.assign(entries);
    d->changed();
    m_projectName = QFileInfo(path).completeBaseName();
    if (!forChanges)
        return true;
    m_loaded = true;
    if (kind == LoadKind::Create)
        return true;

    // A file edited by hand or merged from elsewhere may carry ids above its counter; raising it
    // keeps new tables from taking an id that is already there.
    bool changed = false;
    int largest = 0;
    for (const EntryPtr &entry : doc.entries)
        if (entry->isFile)
            largest = std::max(largest, entry->id);
    if (attributeInt(attrValue(doc.rootAttrs, "IdentityBase")) < largest) {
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
    auto entry = std::make_shared<Entry>();
    entry->name = kFile;
    entry->attrs = {Attr("ID", QByteArray::number(rec.Id)), Attr("Name", utf8(rec.Name)),
                    Attr("ParentID", QByteArray::number(rec.ParentId)), Attr("FileObj", utf8(sheetText)),
                    Attr("CreateDate", created.toString(QStringLiteral("yyyy-MM-dd")).toUtf8())};
    if (libraryId != 0)
        entry->attrs.append(Attr("dbid", QByteArray::number(libraryId)));
    entry->readNumbers();
    if (d->indexFresh && !d->index.contains(entry->id))
        d->index.insert(entry->id, int(d->doc.entries.size()));
    d->doc.entries.append(std::move(entry));
    d->changed();
    setRootAttribute("IdentityBase", QString::number(nextBase));
    return save(path);
}

int TKyProject::GetNextFileId() const
{
    return attributeInt(attrValue(d->doc.rootAttrs, "IdentityBase")) + 1;
}

bool TKyProject::RenameFileNode(const QString &path, int id, const QString &newName)
{
    if (!canChange())
        return false;
    const int position = findFile(id);
    if (position < 0)
        return true;
    d->change(position, [&](Entry &e) { setAttr(e.attrs, "Name", utf8(newName)); });
    return save(path);
}

bool TKyProject::DeleteFileNode(const QString &path, int id)
{
    if (!canChange())
        return false;
    const int position = findFile(id);
    if (position < 0)
        return true;
    d->doc.entries.removeAt(position);
    d->indexFresh = false;
    d->changed();
    return save(path);
}

bool TKyProject::SwapFileNodes(const QString &path, int firstId, int secondId)
{
    if (!canChange())
        return false;
    const int first = findFile(firstId);
    if (first < 0)
        return true;
    int second = -1;
    for (int i = first + 1; i < d->doc.entries.size() && second < 0; ++i) {
        const Entry &e = *d->doc.entries.at(i);
        if (e.isFile && e.id == secondId)
            second = i;
    }
    if (second < 0)
        return true;
    d->doc.entries.swapItemsAt(first, second);
    d->indexFresh = false;
    d->changed();
    return save(path);
}

bool TKyProject::SetFileObj(const QString &path, int id, const QString &sheetText)
{
    if (!canChange())
        return false;
    if (id != -1 && !sheetText.isEmpty()) {
        const int position = findFile(id);
        if (position >= 0)
            d->change(position, [&](Entry &e) { setAttr(e.attrs, "FileObj", utf8(sheetText)); });
    }
    return save(path);
}

QString TKyProject::GetFileObj(int id) const
{
    return QString::fromUtf8(GetSheetText(id));
}

QString TKyProject::GetFileNodeName(int id) const
{
    const Entry *e = d->file(findFile(id));
    return e ? QString::fromUtf8(attrValue(e->attrs, "Name")) : QString();
}

int TKyProject::GetParentId(int id) const
{
    const Entry *e = d->file(findFile(id));
    if (!e)
        return -1;
    int parent = 0;
    // A damaged ParentID means "no template": the caller then finds no example to show.
    if (!Delphi::tryStrToInt(QString::fromUtf8(attrValue(e->attrs, "ParentID")), &parent))
        return -1;
    return parent;
}

void TKyProject::ListChildFiles(int libraryId, int parentId, QList<TTableRecord> &list) const
{
    list.clear();
    for (const EntryPtr &e : d->doc.entries)
        if (e->isFile && e->parentId == parentId && e->libraryId == libraryId)
            list.append(e->record());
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
    for (const EntryPtr &e : d->doc.entries)
        if (e->isFile)
            list.append(e->record());
    return list;
}

QList<TTableRecord> TKyProject::TablesOfLibrary(int libraryId) const
{
    QList<TTableRecord> list;
    for (const EntryPtr &e : d->doc.entries)
        if (e->isFile && e->libraryId == libraryId)
            list.append(e->record());
    return list;
}

std::optional<TTableRecord> TKyProject::Table(int id) const
{
    if (const Entry *e = d->file(findFile(id)))
        return e->record();
    return std::nullopt;
}

bool TKyProject::HasTable(int id) const
{
    return findFile(id) >= 0;
}

int TKyProject::TableCount() const
{
    return int(std::count_if(d->doc.entries.begin(), d->doc.entries.end(),
                             [](const EntryPtr &e) { return e->isFile; }));
}

QByteArray TKyProject::GetSheetText(int id) const
{
    const Entry *e = d->file(findFile(id));
    if (!e)
        return {};
    // A copy: the loaded text belongs to the document, which the caller may outlive.
    const QByteArray text = attrValue(e->attrs, "FileObj");
    return QByteArray(text.constData(), text.size());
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

QString TKyProject::RootAttributeNamedBy(const QString &projectPath, const char *name)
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
    const pugi::xml_attribute stored = doc.document_element().attribute(name);
    return stored ? QString::fromUtf8(stored.value()) : QString();
}

QString TKyProject::LibraryFileNamedBy(const QString &projectPath)
{
    const QString stored = RootAttributeNamedBy(projectPath, "Patternkit");
    return stored.isEmpty() ? QString() : ResolveLibraryFile(stored);
}

QString TKyProject::GuidNamedBy(const QString &projectPath)
{
    const QString guid = RootAttributeNamedBy(projectPath, "GUID");
    return Delphi::isGuidText(guid) ? guid : QString();
}

QByteArray TKyProject::NewProjectFileBytes(const QString &libraryPath, const QString &projectInfo)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("CustomFiles");
    root.append_attribute("Patternkit").set_value(GbkXml::utf8(libraryPath).constData());
    root.append_attribute("IdentityBase").set_value("0");
    root.append_attribute("ProjectInfo").set_value(GbkXml::utf8(projectInfo).constData());
    return GbkXml::save(doc, true);
}

bool TKyProject::CreateProject(const QString &path, const QString &libraryPath, const QString &projectInfo)
{
    // Nothing of this process may still be on its way to that file when it is replaced.
    ProjectWriter::instance().drain();
    QString error;
    if (!AtomicFile::write(path, NewProjectFileBytes(libraryPath, projectInfo), &error)) {
        resetDocument();
        m_loaded = false;
        m_projectName.clear();
        m_lastError = QStringLiteral("工程文件“%1”无法写入：%2").arg(QDir::toNativeSeparators(path), error);
        return false;
    }
    return load(path, LoadKind::Create);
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
    d->doc.entries.removeIf([libraryId](const EntryPtr &e) { return e->isFile && e->libraryId == libraryId; });
    d->indexFresh = false;
    d->changed();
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

bool TKyProject::BecomeCopy(const QString &path)
{
    if (!canChange())
        return false;
    // Backups are named by GUID and project name: with the original's, the copy's backups would
    // replace the original's and a restore of them would go onto the original.
    const QString guid = Delphi::newGuidText();
    if (guid.isEmpty()) {
        m_lastError = QStringLiteral("无法为工程副本生成新的标识。");
        return false;
    }
    SetProjectGuid(guid);
    m_projectName = QFileInfo(path).completeBaseName();
    return save(path) && WaitForWrites();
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
    if (!writer) {
        // The document as it is now, written out on the writer thread.
        writer = [doc = d->doc](const QString &target, QString *error) { return writeDocumentFile(doc, target, error); };
    }
    m_pendingBackup = ProjectWriter::instance().backup(file, std::move(writer));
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

void TKyWorkSpace::AdoptProject(std::unique_ptr<TKyProject> project)
{
    if (!project)
        return;
    delete m_project;
    m_project = project.release();
}
