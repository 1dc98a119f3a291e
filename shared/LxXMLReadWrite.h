#pragma once
// The widget library's own small XML reader, for the serializer of column models (LxXmlSerializer.h).
//
// TLxXMLReader scans a stream tag by tag through a 4096-byte buffer and builds a tree of
// TLxXMLItem: each item keeps its tag name and the raw text of its attributes. Text between tags
// and comments are skipped. It knows elements, attributes as one raw text, self-closing tags,
// comments and the declaration, nothing else; the bytes are GBK text. Elements nest at most
// MaxDepth levels, so a hostile file cannot exhaust the stack.
//
// XmlEscape writes line feed, carriage return, '"', '&', '<' and '>' as decimal character
// references; XmlUnescape reads every such reference back with its whole code point (and
// "&quot;"). XmlUnescape(XmlEscape(s)) == s for every text; a reference that is not well formed
// stays text.
#include <QList>
#include <QString>

#include <stdexcept>

class QIODevice;

// "Invalid file format": the reader's one failure.
class TInvalidXMLException : public std::runtime_error
{
public:
    TInvalidXMLException() : std::runtime_error("Invalid file format") {}
    explicit TInvalidXMLException(const char *what) : std::runtime_error(what) {}
};

class TLxXMLItem
{
public:
    TLxXMLItem() = default;
    // Frees the children and leaves the parent's child list.
    ~TLxXMLItem();
    TLxXMLItem(const TLxXMLItem &) = delete;
    TLxXMLItem &operator=(const TLxXMLItem &) = delete;

    QString TagName;
    QString Attributes;      // the start tag after its first space, unparsed
    bool Loaded = true;      // false for a lazy item whose children were dropped
    bool Lazy = false;       // carried the lazy marker while the reader did not load such subtrees
    qint64 LazyPosition = 0; // stream position before a lazy element's start tag

    // Takes `item` (out of another parent's list first).
    void AddChild(TLxXMLItem *item);
    TLxXMLItem *Child(int index) const { return m_children.value(index); }
    int ChildCount() const { return int(m_children.size()); }
    TLxXMLItem *Parent() const { return m_parent; }
    // Frees every child; a lazy item becomes not loaded.
    void ClearChildren();

private:
    TLxXMLItem *m_parent = nullptr;
    QList<TLxXMLItem *> m_children;
};

class TLxXMLReader
{
public:
    static constexpr int MaxDepth = 256;

    // Reads from the stream's current position to the size it has now; the stream stays the
    // caller's.
    explicit TLxXMLReader(QIODevice *stream);
    // Puts the stream just after the last character used, whatever was read ahead.
    ~TLxXMLReader();
    TLxXMLReader(const TLxXMLReader &) = delete;
    TLxXMLReader &operator=(const TLxXMLReader &) = delete;

    // The next tag: its name, and the text after the name's first space. Both empty at the end
    // of the stream. Throws TInvalidXMLException for a "<" inside a tag or a stream ending in one.
    void ReadTag(QString &tag, QString &attributes);
    // One tag, which must be the declaration ("?xml").
    void ReadHeader();
    // One element with its descendants into `item`. True when the tag read ended an element (or
    // the stream): the caller's element is complete.
    bool ReadItem(TLxXMLItem *item, bool loadAll);

private:
    bool nextByte(char &ch);
    bool readItem(TLxXMLItem *item, bool loadAll, int depth);

    QIODevice *m_stream;
    char m_buffer[4096];
    qint64 m_index = 0;
    qint64 m_count = 0;
    qint64 m_position = 0;
    qint64 m_size = 0;
    QString m_lastTag;
};

QString XmlEscape(const QString &text);
QString XmlUnescape(const QString &text);
