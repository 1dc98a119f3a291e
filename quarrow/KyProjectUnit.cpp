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
#include <QSaveFile>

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

// SSE2 is part of every x86-64 processor; other targets take the portable loops.
#if defined(__SSE2__) || defined(_M_X64)
#define KY_HAVE_SSE2 1
#include <emmintrin.h>
#endif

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


// --- reading a project file --------------------------------------------------------------------
//
// A project file is GBK under a GB2312 declaration and consists mostly of Base64 sheet text. It is
// parsed in the very buffer it was read into, which the document then owns, and only the values
// that hold GBK are decoded afterwards. This is the same tree GbkXml::load builds on its GBK route
// (no byte of a GBK sequence is one of the characters that give XML its structure); files outside
// that route (another encoding, character references, "<!" markup, names holding GBK, bad XML)
// are read again and go through GbkXml::load.

constexpr unsigned kParseFlags = pugi::parse_cdata | pugi::parse_escapes; // as GbkXml: CR LF kept

bool declaresGbk(std::string_view text)
{
    const std::string_view head = text.substr(0, 1024);
    if (!head.starts_with("<?xml"))
        return false;
    const size_t end = head.find("?>");
    if (end == head.npos)
        return false;
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(head.data(), qsizetype(end)));
    if (!m.hasMatch())
        return false;
    static const QStringList gbk = {QStringLiteral("gb2312"), QStringLiteral("gbk"), QStringLiteral("gb18030"),
                                    QStringLiteral("cp936"), QStringLiteral("ms936"), QStringLiteral("windows-936"),
                                    QStringLiteral("x-gbk"), QStringLiteral("euc-cn"), QStringLiteral("csgb2312")};
    return gbk.contains(m.captured(1).toLower());
}

// A running sum over 16-byte blocks (two 64-bit lanes) and the sum of those sums: a change of
// any bytes, or of their order, alters it (barring a chance of about 2^-64). It ties the
// opening's backup, read again later, to the bytes that were parsed.
struct ContentSum {
    quint64 a[2] = {0, 0};
    quint64 b[2] = {0, 0};

    // Goes on from a multiple of 16 bytes; a last short block is padded with zeros.
    void add(const char *data, size_t size)
    {
        size_t i = 0;
#if defined(KY_HAVE_SSE2)
        __m128i sumA = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
        __m128i sumB = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
        for (; i + 16 <= size; i += 16) {
            sumA = _mm_add_epi64(sumA, _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i)));
            sumB = _mm_add_epi64(sumB, sumA);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(a), sumA);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(b), sumB);
#endif
        for (; i < size; i += 16) {
            quint64 lane[2] = {0, 0};
            std::memcpy(lane, data + i, std::min<size_t>(16, size - i));
            a[0] += lane[0];
            a[1] += lane[1];
            b[0] += a[0];
            b[1] += a[1];
        }
    }
    bool operator==(const ContentSum &) const = default;
};

// A stretch of bytes above 0x7F in the file: [begin, end).
using HighRun = std::pair<size_t, size_t>;

// Looks over the file while it is read, each piece right after it arrived (while it is still in
// the cache): false at a character reference or "<!" markup (those take the general route);
// otherwise notes the stretches of bytes above 0x7F and sums the content. Sheet texts make up
// nearly all of a project file and hold none of them, so 64 bytes are looked at together and
// only a block with a hit goes byte by byte.
class RawScanner
{
public:
    RawScanner(const char *data, std::vector<HighRun> *runs, ContentSum *sum)
        : m_data(data), m_runs(runs), m_sum(sum)
    {
    }

    // The bytes up to `available` have been read; the last block waits, as its last byte may
    // need the next one.
    bool feed(size_t available) { return scan(available, false); }
    // All `size` bytes have been read.
    bool finish(size_t size) { return scan(size, true); }

private:
    static constexpr size_t None = std::numeric_limits<size_t>::max();

    bool bytewise(size_t from, size_t to, size_t size)
    {
        for (size_t j = from; j < to; ++j) {
            const unsigned char c = static_cast<unsigned char>(m_data[j]);
            if (c >= 0x80) {
                if (m_runStart == None)
                    m_runStart = j;
                continue;
            }
            if (m_runStart != None) {
                m_runs->emplace_back(m_runStart, j);
                m_runStart = None;
            }
            if ((c == '&' || c == '<') && j + 1 < size && m_data[j + 1] == (c == '&' ? '#' : '!'))
                return false;
        }
        return true;
    }

    bool scan(size_t available, bool last)
    {
        size_t i = m_done;
        // Whole blocks; before the end one byte beyond the block must be there.
        const auto more = [&] { return last ? i + 64 <= available : i + 64 < available; };
#if defined(KY_HAVE_SSE2)
        const __m128i amp = _mm_set1_epi8('&');
        const __m128i lt = _mm_set1_epi8('<');
        __m128i sumA = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_sum->a));
        __m128i sumB = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_sum->b));
        bool ok = true;
        for (; more(); i += 64) {
            __m128i marks = _mm_setzero_si128();
            for (size_t k = 0; k < 64; k += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_data + i + k));
                marks = _mm_or_si128(marks, _mm_or_si128(v, _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt))));
                sumA = _mm_add_epi64(sumA, v);
                sumB = _mm_add_epi64(sumB, sumA);
            }
            if ((_mm_movemask_epi8(marks) != 0 || m_runStart != None) && !bytewise(i, i + 64, available)) {
                ok = false;
                break;
            }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(m_sum->a), sumA);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(m_sum->b), sumB);
        if (!ok)
            return false;
#else
        constexpr quint64 ones = 0x0101010101010101ULL;
        constexpr quint64 highs = 0x8080808080808080ULL;
        // High bit set in each byte of v that equals c (exact as a whole: non-zero iff one does).
        const auto equalBytes = [](quint64 v, unsigned char c) {
            const quint64 x = v ^ (ones * c);
            return (x - ones) & ~x & highs;
        };
        for (; more(); i += 64) {
            quint64 marks = 0;
            for (size_t k = 0; k < 64; k += 8) {
                quint64 v;
                std::memcpy(&v, m_data + i + k, 8);
                marks |= (v & highs) | equalBytes(v, '&') | equalBytes(v, '<');
            }
            m_sum->add(m_data + i, 64);
            if ((marks || m_runStart != None) && !bytewise(i, i + 64, available))
                return false;
        }
#endif
        m_done = i;
        if (!last)
            return true;
        m_sum->add(m_data + i, available - i);
        if (!bytewise(i, available, available))
            return false;
        if (m_runStart != None)
            m_runs->emplace_back(m_runStart, available);
        m_done = available;
        return true;
    }

    const char *m_data;
    std::vector<HighRun> *m_runs;
    ContentSum *m_sum;
    size_t m_done = 0;
    size_t m_runStart = None;
};

bool hasHighByte(const char *text)
{
    for (; *text; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80)
            return true;
    }
    return false;
}

// Decodes the GBK values of a tree parsed in place from `data`; false when a name holds GBK.
// After an in-place parse every non-empty name and value lies inside the buffer, and its bytes
// come before the next one's start; so only a text in whose stretch of the file scanRaw noted a
// byte above 0x7F needs a closer look, and the sheet texts are not read again.
bool decodeGbkValues(pugi::xml_document &doc, const char *data, size_t size, const std::vector<HighRun> &runs)
{
    if (runs.empty())
        return true;
    struct Spot {
        const char *text;
        pugi::xml_node node;
        pugi::xml_attribute attribute;
        bool isName;
    };
    std::vector<Spot> inside;   // non-empty texts in the buffer
    std::vector<Spot> outside;  // anything else (none after a plain in-place parse)
    inside.reserve(size_t(4096));
    const auto add = [&](const char *text, pugi::xml_node node, pugi::xml_attribute attribute, bool isName) {
        if (!*text)
            return;
        (text >= data && text < data + size ? inside : outside).push_back({text, node, attribute, isName});
    };
    const std::function<void(pugi::xml_node)> collect = [&](pugi::xml_node node) {
        add(node.name(), node, {}, true);
        add(node.value(), node, {}, false);
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            add(a.name(), node, a, true);
            add(a.value(), node, a, false);
        }
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            collect(c);
    };
    collect(doc);
    const auto byPlace = [](const Spot &x, const Spot &y) { return x.text < y.text; };
    if (!std::is_sorted(inside.begin(), inside.end(), byPlace))
        std::stable_sort(inside.begin(), inside.end(), byPlace);

    const auto decode = [](Spot &spot) {
        if (spot.isName)
            return false;
        const QByteArray decoded = Gbk::decodeToUtf8(QByteArray(spot.text));
        if (spot.attribute)
            spot.attribute.set_value(decoded.constData());
        else
            spot.node.set_value(decoded.constData());
        return true;
    };
    // Texts and stretches are both in file order: one walk over the two.
    size_t run = 0;
    for (size_t k = 0; k < inside.size(); ++k) {
        const size_t begin = size_t(inside[k].text - data);
        const size_t end = k + 1 < inside.size() ? size_t(inside[k + 1].text - data) : size;
        while (run < runs.size() && runs[run].second <= begin)
            ++run;
        if (run == runs.size())
            break;
        if (runs[run].first < end && hasHighByte(inside[k].text) && !decode(inside[k]))
            return false;
    }
    for (Spot &spot : outside) {
        if (hasHighByte(spot.text) && !decode(spot))
            return false;
    }
    return true;
}

// Reads `size` bytes of the open file into memory the document takes over and parses them there.
// False when the file is not one for this route; the document is then empty.
bool loadInPlace(pugi::xml_document &doc, QFile &file, qint64 size, ContentSum *sum)
{
    if (size <= 0 || quint64(size) >= std::numeric_limits<size_t>::max())
        return false;
    auto *buffer = static_cast<char *>(pugi::get_memory_allocation_function()(size_t(size)));
    if (!buffer)
        return false;
    std::vector<HighRun> runs;
    RawScanner scanner(buffer, &runs, sum);
    constexpr qint64 piece = 256 * 1024;
    bool ok = true;
    for (qint64 got = 0; ok && got < size;) {
        const qint64 n = file.read(buffer + got, std::min(piece, size - got));
        ok = n > 0 && (got > 0 || declaresGbk(std::string_view(buffer, size_t(n)))) && scanner.feed(size_t(got + n));
        got += n;
    }
    if (!ok || !scanner.finish(size_t(size))) {
        pugi::get_memory_deallocation_function()(buffer);
        return false;
    }
    // The document owns the buffer from here on, whether the parse succeeds or not.
    if (!doc.load_buffer_inplace_own(buffer, size_t(size), kParseFlags, pugi::encoding_utf8)
        || !doc.document_element() || !decodeGbkValues(doc, buffer, size_t(size), runs)) {
        doc.reset();
        return false;
    }
    return true;
}

// The project file as it was when it was loaded: kept open, so that the opening's backup can be
// copied from it later, on the backup thread. A save of ours replaces the file and leaves this
// handle on the loaded one; a rewrite in place is caught by the size and the content sum.
struct LoadedFile {
    std::unique_ptr<QFile> file;
    qint64 size = -1;
    ContentSum sum;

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
        ContentSum read;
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
    // when it holds the bytes that were parsed.
    bool copyTo(const QString &target, QString *error)
    {
        if (sameAsCopy(target)) {
            file->close();
            return true;
        }
        constexpr qint64 piece = Piece;
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("无法写入文件 %1：%2").arg(target, out.errorString());
            return false;
        }
        std::vector<char> buffer(size_t(piece), '\0');
        ContentSum copied;
        qint64 total = 0;
        bool ok = file->seek(0);
        while (ok && total <= size) {
            const qint64 filled = readPiece(*file, buffer.data());
            ok = filled >= 0;
            if (!ok || filled == 0)
                break;
            copied.add(buffer.data(), size_t(filled));
            total += filled;
            if (out.write(buffer.data(), filled) != filled) {
                *error = QStringLiteral("无法写入文件 %1：%2").arg(target, out.errorString());
                out.cancelWriting();
                return false;
            }
            if (filled < piece)
                break;
        }
        file->close();
        if (!ok || total != size || !(copied == sum)) {
            *error = QStringLiteral("工程文件在打开后被改动");
            out.cancelWriting();
            return false;
        }
        if (!out.commit()) {
            *error = QStringLiteral("无法保存文件 %1：%2").arg(target, out.errorString());
            return false;
        }
        return true;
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

    auto loaded = std::make_shared<LoadedFile>();
    loaded->file = std::make_unique<QFile>(path);
    QFile &file = *loaded->file;
    QString error;
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        loaded->size = file.size();
        if (!loadInPlace(m_doc, file, loaded->size, &loaded->sum)) {
            QByteArray bytes;
            if (file.seek(0))
                bytes = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                error = file.errorString();
            } else {
                loaded->size = bytes.size();
                loaded->sum = {};
                loaded->sum.add(bytes.constData(), size_t(bytes.size()));
                GbkXml::load(m_doc, bytes, &error);
            }
        }
    } else {
        error = file.errorString();
    }
    if (!error.isEmpty() || !GetRootNode()) {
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
