/*
 * Reads and edits INI files on disk. Each read decodes the whole file from GBK, splits it into
 * sections and entries with parse() and searches them by case-insensitive name, with no state kept
 * between calls. Each write loads the file as raw byte lines into a Document, finds its target
 * lines through classify(), then changes, inserts or removes only those lines and hands the joined
 * bytes to AtomicFile::write. Untouched lines keep their bytes and line ends. Section and key
 * names are trimmed before any lookup.
 */
#include "IniFile.h"

#include "AtomicFile.h"
#include "DelphiText.h"
#include "GbkText.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Other covers blank lines, comments and lines whose name trims to empty.
enum class Kind { Other, Section, Key };

// One line's classification, shared by parse() for reads and by Document for writes.
struct Parsed {
    Kind kind = Kind::Other;
    QString name;   // section name or key
    QString value;  // trimmed, quotes stripped
    bool hasValue = false;
};

// Strips one matching pair only: "\"a\"" gives a, while "'a\"" and a lone quote stay as they are.
QString unquote(const QString &v)
{
    if (v.size() >= 2) {
        const QChar q = v.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && v.back() == q)
            return v.mid(1, v.size() - 2);
    }
    return v;
}

// A "[" line is a section up to its last "]", so "[a]b]" names a]b and "[]" is a section with an
// empty name. A "[" line with no "]" falls through and reads as a key. Otherwise the first "="
// splits, so "a=b=c" gives key a and value b=c; a line without "=" is a key with no value.
Parsed classify(const QString &line)
{
    Parsed p;
    const QString t = Delphi::trim(line);
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return p;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            p.kind = Kind::Section;
            p.name = Delphi::trim(t.mid(1, close - 1));
            return p;
        }
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0) {
        p.name = t;
    } else {
        p.name = Delphi::trimRight(t.left(eq));
        p.value = unquote(Delphi::trim(t.mid(eq + 1)));
        p.hasValue = true;
    }
    if (!p.name.isEmpty())
        p.kind = Kind::Key;
    return p;
}

// The file as lines of raw bytes, so that a write can change one line and keep the others byte
// for byte. GBK never uses CR or LF inside a character, so splitting the bytes is safe.
struct Document {
    // lines, endings and parsed are parallel lists: index i of each describes the same line, and
    // insert and remove keep them in step.
    QList<QByteArray> lines;
    // Each ending is "\r\n", "\n" or "\r" as found, or empty for a last line without a break.
    QList<QByteArray> endings;
    QList<Parsed> parsed;
    // Used only for inserted lines. An empty or missing file keeps CR LF.
    QByteArray newline = QByteArrayLiteral("\r\n");

    // Appends to the lists, so it expects an empty document.
    void load(const QByteArray &bytes)
    {
        if (!bytes.contains("\r\n") && bytes.contains('\n'))
            newline = QByteArrayLiteral("\n");
        const qsizetype n = bytes.size();
        qsizetype start = 0;
        // CR followed by LF is one ending, while a lone CR or LF ends a line by itself: "a\r\rb"
        // gives a, an empty line and b. Setting i to end - 1 lets ++i resume at the next line's
        // first byte.
        for (qsizetype i = 0; i < n; ++i) {
            const char ch = bytes.at(i);
            if (ch != '\r' && ch != '\n')
                continue;
            qsizetype end = i + 1;
            if (ch == '\r' && end < n && bytes.at(end) == '\n')
                ++end;
            lines.append(bytes.mid(start, i - start));
            endings.append(bytes.mid(i, end - i));
            start = end;
            i = end - 1;
        }
        // Bytes after the last break become a line with an empty ending; a final break adds no
        // empty line.
        if (start < n) {
            lines.append(bytes.mid(start));
            endings.append(QByteArray());
        }
        // Each line is decoded only to classify it; lines keeps the original bytes.
        for (const QByteArray &line : std::as_const(lines))
            parsed.append(classify(Gbk::decode(line)));
    }

    // An unchanged document gives back exactly the bytes it loaded.
    QByteArray bytes() const
    {
        QByteArray out;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            out += lines.at(i);
            out += endings.at(i);
        }
        return out;
    }

    // at may be 0 to lines.size(); the new line always gets the document's newline.
    void insert(qsizetype at, const QString &text)
    {
        // The line before the new one may be the file's last line, without a line end.
        if (at > 0 && endings.at(at - 1).isEmpty())
            endings[at - 1] = newline;
        lines.insert(at, Gbk::encode(text));
        endings.insert(at, newline);
        parsed.insert(at, classify(text));
    }

    void remove(qsizetype from, qsizetype count)
    {
        lines.remove(from, count);
        endings.remove(from, count);
        parsed.remove(from, count);
    }

    // End (exclusive) of the section whose header is at `header`.
    qsizetype sectionEnd(qsizetype header) const
    {
        qsizetype i = header + 1;
        while (i < parsed.size() && parsed.at(i).kind != Kind::Section)
            ++i;
        return i;
    }

    // A file may repeat a section; every header whose name matches without case is listed, in file
    // order.
    QList<qsizetype> sectionHeaders(const QString &section) const
    {
        QList<qsizetype> found;
        for (qsizetype i = 0; i < parsed.size(); ++i)
            if (parsed.at(i).kind == Kind::Section && Delphi::sameText(parsed.at(i).name, section))
                found.append(i);
        return found;
    }

    // Lines holding `key` in every section called `section`, in file order.
    QList<qsizetype> keyLines(const QString &section, const QString &key) const
    {
        QList<qsizetype> found;
        for (qsizetype h : sectionHeaders(section)) {
            const qsizetype end = sectionEnd(h);
            for (qsizetype i = h + 1; i < end; ++i)
                if (parsed.at(i).kind == Kind::Key && Delphi::sameText(parsed.at(i).name, key))
                    found.append(i);
        }
        return found;
    }
};

// A missing file counts as ok with no bytes, so reads see no sections and writes start from an
// empty document. ok is false only when an existing file cannot be opened or read.
QByteArray readBytes(const QString &path, bool *exists, bool *ok)
{
    *exists = QFileInfo::exists(path);
    *ok = true;
    if (!*exists)
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    const QByteArray bytes = f.readAll();
    *ok = f.error() == QFileDevice::NoError;
    return bytes;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

// The file's lines for a change; a missing file is an empty one. False with `error` when it
// exists but cannot be read: writing then would lose its other keys.
bool loadDocument(const QString &path, Document &doc, QString *error)
{
    bool exists = false;
    bool ok = false;
    const QByteArray bytes = readBytes(path, &exists, &ok);
    if (!ok) {
        *error = QStringLiteral("无法读取文件 %1。").arg(path);
        return false;
    }
    doc.load(bytes);
    return true;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path) {}

// Splits on CR LF, CR or LF as Document::load does, but on decoded characters. Key lines before
// the first header are dropped because no section holds them. Repeated sections stay separate.
QList<IniFile::Section> IniFile::parse(const QString &text)
{
    QList<Section> sections;
    const qsizetype n = text.size();
    qsizetype start = 0;
    auto take = [&](const QString &line) {
        const Parsed p = classify(line);
        if (p.kind == Kind::Section)
            sections.append(Section{p.name, {}});
        else if (p.kind == Kind::Key && !sections.isEmpty())
            sections.last().entries.append(Entry{p.name, p.value, p.hasValue});
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch != QLatin1Char('\r') && ch != QLatin1Char('\n'))
            continue;
        take(text.mid(start, i - start));
        // Skips the LF of a CR LF pair so that it does not end a second, empty line.
        if (ch == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        take(text.mid(start));
    return sections;
}

namespace {

// Read failures are ignored here: an unreadable file reads as an empty one, so every reader
// returns its default.
QList<IniFile::Section> readSections(const QString &path)
{
    bool exists = false;
    bool ok = false;
    const QByteArray bytes = readBytes(path, &exists, &ok);
    return IniFile::parse(Gbk::decode(bytes));
}

// Searches every same-named section in order and returns the first matching key. The pointer
// points into `sections`, so callers use it only while that list lives.
const IniFile::Entry *findEntry(const QList<IniFile::Section> &sections, const QString &section,
                                const QString &key)
{
    const QString s = Delphi::trim(section);
    const QString k = Delphi::trim(key);
    for (const IniFile::Section &sec : sections) {
        if (!Delphi::sameText(sec.name, s))
            continue;
        for (const IniFile::Entry &e : sec.entries)
            if (Delphi::sameText(e.key, k))
                return &e;
    }
    return nullptr;
}

} // namespace

// A key line without "=" counts as missing here and gives def, although valueExists reports it.
QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const QList<Section> sections = readSections(m_path);
    const Entry *e = findEntry(sections, section, key);
    return (e && e->hasValue) ? e->value : def;
}

// A missing key reads as the empty string, which goes to Delphi::strToIntDef along with def.
int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    return Delphi::strToIntDef(readString(section, key), def);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Passing def as 1 or 0 makes a missing value return def itself; any non-zero integer, such as
    // "-1", reads true.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

// Section and key names compare without case; the first spelling in the file is the one listed.
static void appendOnce(QStringList &names, const QString &name)
{
    for (const QString &n : std::as_const(names))
        if (Delphi::sameText(n, name))
            return;
    names.append(name);
}

// Repeated sections are listed once, under their first spelling.
QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section &sec : readSections(m_path))
        appendOnce(names, sec.name);
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    const QString s = Delphi::trim(section);
    QStringList names;
    // Keys of all same-named sections are merged.
    for (const Section &sec : readSections(m_path)) {
        if (!Delphi::sameText(sec.name, s))
            continue;
        for (const Entry &e : sec.entries)
            appendOnce(names, e.key);
    }
    return names;
}

bool IniFile::sectionExists(const QString &section) const
{
    const QString s = Delphi::trim(section);
    for (const Section &sec : readSections(m_path))
        if (Delphi::sameText(sec.name, s))
            return true;
    return false;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findEntry(readSections(m_path), section, key) != nullptr;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    m_error.clear();
    const QString s = Delphi::trim(section);
    const QString k = Delphi::trim(key);
    // A line break, or a "=" in a key, would write lines that read back as other keys.
    if (s.isEmpty() || s.contains(QLatin1Char(']')) || hasLineBreak(s)) {
        m_error = QStringLiteral("无效的节名：%1").arg(section);
        return false;
    }
    // A key starting with "[" could read back as a section header, and one starting with ";" as a
    // comment.
    if (k.isEmpty() || k.contains(QLatin1Char('=')) || k.startsWith(QLatin1Char('['))
        || k.startsWith(QLatin1Char(';')) || hasLineBreak(k)) {
        m_error = QStringLiteral("无效的键名：%1").arg(key);
        return false;
    }
    if (hasLineBreak(value)) {
        m_error = QStringLiteral("键 %1 的值不能包含换行。").arg(key);
        return false;
    }

    Document doc;
    // A failed read stops here, before anything is written.
    if (!loadDocument(m_path, doc, &m_error))
        return false;

    const QList<qsizetype> found = doc.keyLines(s, k);
    if (!found.isEmpty()) {
        // Only the first copy of a duplicated key changes; readers also take the first, so they
        // see the new value. The line is rebuilt from the name as spelt in the file, so its
        // indentation, quotes and spaces around "=" are dropped: ' Name = "x"' written with y
        // becomes 'Name=y'.
        const qsizetype at = found.first();
        const QByteArray line = Gbk::encode(doc.parsed.at(at).name + QLatin1Char('=') + value);
        // When the bytes would not change, nothing is written and the file stays as it is.
        if (line == doc.lines.at(at))
            return true;
        doc.lines[at] = line;
        doc.parsed[at] = classify(Gbk::decode(line));
    } else {
        const QList<qsizetype> headers = doc.sectionHeaders(s);
        if (!headers.isEmpty()) {
            // After the section's last key or comment, so blank lines stay before the next section.
            const qsizetype h = headers.first();
            // Starts after the header and moves past each non-blank line of the section. For
            // example, with a header at 0, a key at 1, a blank line at 2 and the next header at 3,
            // at becomes 2.
            qsizetype at = h + 1;
            for (qsizetype i = h + 1; i < doc.sectionEnd(h); ++i)
                if (!Delphi::trim(Gbk::decode(doc.lines.at(i))).isEmpty())
                    at = i + 1;
            doc.insert(at, k + QLatin1Char('=') + value);
        } else {
            // A new section goes at the end of the file. insert gives the old last line an ending
            // if it had none.
            doc.insert(doc.lines.size(), QLatin1Char('[') + s + QLatin1Char(']'));
            doc.insert(doc.lines.size(), k + QLatin1Char('=') + value);
        }
    }
    return AtomicFile::write(m_path, doc.bytes(), &m_error);
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::eraseSection(const QString &section)
{
    m_error.clear();
    Document doc;
    if (!loadDocument(m_path, doc, &m_error))
        return false;
    // A missing section returns true without writing.
    const QList<qsizetype> headers = doc.sectionHeaders(Delphi::trim(section));
    if (headers.isEmpty())
        return true;
    // Each same-named section goes, with its comments and blank lines up to the next header. The
    // loop works backwards so that removing a later section leaves the indexes of earlier ones
    // valid.
    for (qsizetype i = headers.size() - 1; i >= 0; --i) {
        const qsizetype h = headers.at(i);
        doc.remove(h, doc.sectionEnd(h) - h);
    }
    return AtomicFile::write(m_path, doc.bytes(), &m_error);
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    m_error.clear();
    Document doc;
    if (!loadDocument(m_path, doc, &m_error))
        return false;
    const QList<qsizetype> found = doc.keyLines(Delphi::trim(section), Delphi::trim(key));
    if (found.isEmpty())
        return true;
    // Backwards for the same reason: each index in found stays valid while the later lines go.
    for (qsizetype i = found.size() - 1; i >= 0; --i)
        doc.remove(found.at(i), 1);
    return AtomicFile::write(m_path, doc.bytes(), &m_error);
}
