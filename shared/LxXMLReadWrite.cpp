/*
 * Builds a tree of TLxXMLItem from a buffered byte stream and converts text to and from character
 * references. Each item owns its children through raw pointers, and its destructor deletes them.
 * TLxXMLReader pulls bytes through nextByte, which tracks m_position as bytes parsed rather than
 * bytes read. ReadTag splits each tag into a name and raw attribute text, and readItem recurses
 * through child elements until it reaches an end tag, which must match. The reader's destructor
 * seeks the stream back to m_position, so a later reader starts where this one stopped.
 */
#include "LxXMLReadWrite.h"

#include "GbkText.h"

#include <QIODevice>

#include <memory>

// --- TLxXMLItem -----------------------------------------------------------------------------------

TLxXMLItem::~TLxXMLItem()
{
    // ClearChildren nulls each child's m_parent before deleting it, so the children's destructors
    // never edit this list while it is being emptied.
    ClearChildren();
    if (m_parent)
        m_parent->m_children.removeOne(this);
}

void TLxXMLItem::AddChild(TLxXMLItem *item)
{
    if (!item || item == this)
        return;
    // A child that is moved from another parent leaves that list first, so no item ever has two
    // owners.
    if (item->m_parent)
        item->m_parent->m_children.removeOne(item);
    item->m_parent = this;
    m_children.append(item);
}

void TLxXMLItem::ClearChildren()
{
    // Moving the list out means nothing in the loop can change the list being iterated.
    const QList<TLxXMLItem *> children = std::move(m_children);
    m_children.clear();
    for (TLxXMLItem *child : children) {
        child->m_parent = nullptr;
        delete child;
    }
    // Only lazy items track Loaded, so clearing an ordinary item leaves Loaded true.
    if (Lazy)
        Loaded = false;
}

// --- TLxXMLReader ---------------------------------------------------------------------------------

TLxXMLReader::TLxXMLReader(QIODevice *stream) : m_stream(stream)
{
    m_position = stream->pos();
    // The size is a snapshot: bytes appended after construction are never read.
    m_size = stream->size();
}

TLxXMLReader::~TLxXMLReader()
{
    // A sequential device cannot seek, so any bytes it buffered but did not parse are lost.
    if (!m_stream->isSequential())
        m_stream->seek(m_position);
}

bool TLxXMLReader::nextByte(char &ch)
{
    if (m_position >= m_size)
        return false;
    if (m_index >= m_count) {
        // An empty or failed read ends the stream for this reader, just as reaching m_size does.
        m_count = m_stream->read(m_buffer, sizeof m_buffer);
        m_index = 0;
        if (m_count <= 0) {
            m_count = 0;
            return false;
        }
    }
    ch = m_buffer[m_index++];
    ++m_position;
    return true;
}

void TLxXMLReader::ReadTag(QString &tag, QString &attributes)
{
    // Outside skips text up to '<', and Inside collects bytes up to '>'. When the first three
    // collected bytes are "!--", Comment waits for "--" and then '>', then returns to Outside so
    // the loop goes on to the next tag.
    enum { Outside, Inside, Comment } state = Outside;
    attributes.clear();
    tag.clear();
    QByteArray text;
    int dashes = 0;
    bool ended = false;
    char ch = 0;
    while (!ended && nextByte(ch)) {
        switch (state) {
        case Outside:
            if (ch == '<')
                state = Inside;
            break;
        case Inside:
            if (ch == '>') {
                ended = true;
                break;
            }
            if (ch == '<')
                throw TInvalidXMLException();
            text.append(ch);
            if (text.size() == 3 && text.startsWith("!--")) {
                text.clear();
                state = Comment;
                dashes = 0;
            }
            break;
        case Comment:
            if (dashes >= 2) {
                if (ch == '>')
                    state = Outside;
                dashes = 0;
            } else if (ch == '-') {
                ++dashes;
            } else {
                dashes = 0;
            }
            break;
        }
    }
    // At end of stream, both strings stay empty unless the stream stopped inside an unfinished
    // tag.
    if (!ended) {
        if (state == Inside)
            throw TInvalidXMLException();
        return;
    }
    // One trailing space is dropped, so "<a >" gives the name "a" with empty attributes.
    if (text.endsWith(' '))
        text.chop(1);
    // Only the space separates the name; the bytes of a GBK character never hold one.
    const qsizetype space = text.indexOf(' ');
    if (space >= 0) {
        attributes = Gbk::decode(text.mid(space + 1));
        text.truncate(space);
    }
    tag = Gbk::decode(text);
}

void TLxXMLReader::ReadHeader()
{
    QString tag, attributes;
    ReadTag(tag, attributes);
    if (!tag.startsWith(QLatin1String("?xml")))
        throw TInvalidXMLException();
}

bool TLxXMLReader::ReadItem(TLxXMLItem *item, bool loadAll)
{
    return readItem(item, loadAll, 0);
}

// Returns true for an end tag or the end of the stream, which ends the caller's child loop.
// Returns false when `item` is a complete element.
bool TLxXMLReader::readItem(TLxXMLItem *item, bool loadAll, int depth)
{
    const qint64 start = m_position;
    ReadTag(item->TagName, item->Attributes);
    m_lastTag = item->TagName;
    // An end tag stays in m_lastTag so that the caller can match it against its own name.
    if (item->TagName.isEmpty() || item->TagName.startsWith(QLatin1Char('/')))
        return true;
    // "<br/>" gives the name "br/". "<a x=\"1\"/>" gives attributes ending in '/'. Either way the
    // element has no children.
    if (item->TagName.endsWith(QLatin1Char('/'))) {
        item->TagName.chop(1);
        return false;
    }
    if (item->Attributes.endsWith(QLatin1Char('/'))) {
        item->Attributes.chop(1);
        return false;
    }
    if (depth >= MaxDepth)
        throw TInvalidXMLException("Invalid file format: elements nested too deeply");
    // The probe item that read the end tag is freed by its unique_ptr when the loop breaks.
    for (;;) {
        auto child = std::make_unique<TLxXMLItem>();
        if (readItem(child.get(), loadAll, depth + 1))
            break;
        item->AddChild(child.release());
    }
    // A stream that ends before the closing tag still gives the element as read.
    if (!m_lastTag.isEmpty() &&
        m_lastTag.compare(QLatin1Char('/') + item->TagName, Qt::CaseInsensitive) != 0)
        throw TInvalidXMLException();
    // The marker is matched with its leading space, case-insensitively, and its 7 characters are
    // always removed. The subtree has already been parsed, so the stream is past it. Without
    // loadAll, the children are dropped and only the position is kept.
    const qsizetype marker = item->Attributes.indexOf(QLatin1String(" ld=\"0\""), 0, Qt::CaseInsensitive);
    if (marker >= 0) {
        item->Attributes.remove(marker, 7);
        if (!loadAll) {
            item->Lazy = true;
            item->ClearChildren();
            // `start` was taken before ReadTag, so any text before the '<' lies after it.
            item->LazyPosition = start;
            item->Loaded = false;
        }
    }
    return false;
}

// --- character references -------------------------------------------------------------------------

QString XmlEscape(const QString &text)
{
    QString out;
    // Each escaped character grows to four or five characters; '<' becomes "&#60;" and a line feed
    // becomes "&#10;".
    out.reserve(text.size() + 16);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '\n':
        case '\r':
        case '"':
        case '&':
        case '<':
        case '>':
            // Every '&' too: a text that holds "&#60;" or "&quot;" must read back as itself.
            out += QLatin1String("&#") + QString::number(ch.unicode()) + QLatin1Char(';');
            break;
        default:
            out += ch;
        }
    }
    return out;
}

QString XmlUnescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = text[i];
        if (ch != QLatin1Char('&')) {
            out += ch;
            ++i;
            continue;
        }
        // Only "&quot;" and decimal references are decoded. Hex references and other named
        // entities stay literal.
        if (QStringView(text).mid(i, 6) == QLatin1String("&quot;")) {
            out += QLatin1Char('"');
            i += 6;
            continue;
        }
        if (i + 1 < n && text[i + 1] == QLatin1Char('#')) {
            qsizetype j = i + 2;
            char32_t code = 0;
            bool inRange = true;
            while (j < n && text[j].unicode() >= '0' && text[j].unicode() <= '9') {
                code = code * 10 + (text[j].unicode() - '0');
                if (code > 0x10FFFF)
                    inRange = false, code = 0x110000; // stays out of range, never overflows
                ++j;
            }
            // A reference needs at least one digit, a closing ';', and a value from 1 to 0x10FFFF
            // that is not a surrogate. "&#0;" and "&#55296;" stay text, while "&#128512;" becomes
            // a surrogate pair.
            const bool wellFormed = j > i + 2 && j < n && text[j] == QLatin1Char(';') && inRange && code > 0 &&
                                    !(code >= 0xD800 && code <= 0xDFFF);
            if (wellFormed) {
                out += QString::fromUcs4(&code, 1);
                i = j + 1;
                continue;
            }
        }
        // A reference that is not well formed stays as it was written.
        out += ch;
        ++i;
    }
    return out;
}
