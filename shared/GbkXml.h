#pragma once
// XML documents exchanged with Windows installs: GBK bytes with the declaration
// <?xml version="1.0" encoding="GB2312"?>. Loading converts to UTF-8 for pugixml; saving writes
// GB18030 bytes with that declaration. Attribute order is kept, and CR LF inside attribute values
// (the Base64 of sheet text) is read back unchanged and written raw, as those files have it.
//
// The one reader of such files. A GBK document is parsed in the buffer it was read into and only
// the values holding GBK or entities are decoded afterwards (project files are mostly Base64 and would
// otherwise pass through the converter as a whole); documents that route cannot read exactly
// (character references, "<!" markup, names holding GBK) are decoded as a whole and then parsed.
// Both routes give the same tree; a fuzz target holds them to it.
#include <QByteArray>
#include <QString>
#include <QVarLengthArray>
#include <pugixml.hpp>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

class QFile;

namespace GbkXml {

// Deepest element nesting a document may have. Real files nest two or three levels; a deeper
// document is refused on loading, so nothing that walks a loaded tree meets a hostile depth.
inline constexpr int MaxDepth = 256;

// A running sum over 16-byte blocks (two 64-bit lanes) and the sum of those sums: a change of any
// bytes, or of their order, alters it (barring a chance of about 2^-64). Ties a copy of a file
// made later to the bytes that were parsed.
struct ContentSum {
    quint64 a[2] = {0, 0};
    quint64 b[2] = {0, 0};

    // Goes on from a multiple of 16 bytes; a last short block is padded with zeros.
    void add(const char *data, size_t size);
    bool operator==(const ContentSum &) const = default;
};

// What loadOpenFile read: the file's size and the sum of its bytes.
struct ReadInfo {
    qint64 size = -1;
    ContentSum sum;
};

// Parses `bytes`. The declared encoding decides: GB2312/GBK/GB18030 (or none, with bytes that are
// not valid UTF-8) are decoded from GBK; UTF-8 (also by BOM, as UTF-16 by BOM) is taken as is.
// False with a reason on bad XML, a document without a root element or one nested deeper than
// MaxDepth; `doc` is then empty.
// Comments and processing instructions are dropped; character data keeps its CR LF.
bool load(pugi::xml_document &doc, const QByteArray &bytes, QString *error = nullptr);
bool loadFile(pugi::xml_document &doc, const QString &path, QString *error = nullptr);
// Reads the open `file` from its start, in pieces, into memory the document takes over, and parses
// it there; `info` gets the size and sum of the bytes parsed. The file stays open. The reason for
// a failure does not name the file (loadFile's does).
bool loadOpenFile(pugi::xml_document &doc, QFile &file, ReadInfo *info, QString *error = nullptr);

// What the reader found wrong, in words a user reads: the status in Chinese and where it is,
// as line and column (both from 1, the column in characters) of `text`, the UTF-8 text that was
// parsed, at the reader's offset. Every reason load() gives for bad XML is made here.
QString statusText(pugi::xml_parse_status status);
QString parseError(const pugi::xml_parse_result &result, const char *text, size_t size);

// How a document's bytes were written, told apart as load() does.
enum class Encoding { Utf8, Gbk, Utf16LE, Utf16BE };
struct Text {
    QByteArray utf8;                      // the document as UTF-8, without its BOM
    Encoding encoding = Encoding::Utf8;
    bool bom = false;
};
// load()'s reading of `bytes` without the parse, for a file written back as it came (a settings
// file the user keeps by hand: comments, layout and encoding stay). Stray bytes in a UTF-8
// document stay as they are, for such a caller writes them back unchanged (load refuses them).
Text decode(const QByteArray &bytes);
// And back: `utf8` in `encoding`, with the BOM of that encoding when `bom`.
QByteArray encode(const QByteArray &utf8, Encoding encoding, bool bom);

// Serialises with the GB2312 declaration; indent with two blanks and CR LF line ends when
// `pretty`, else one line after the declaration. Elements holding text are written inline so
// that their text stays exactly as it is. Attribute values escape & < > " and ', nothing else.
// Indentation stops growing after a few dozen levels, so a deep tree made in memory stays linear
// in size. Trees of any depth are written without recursion.
QByteArray save(const pugi::xml_document &doc, bool pretty = true);
// Atomic write of save(doc).
bool saveFile(const pugi::xml_document &doc, const QString &path, bool pretty = true,
              QString *error = nullptr);

// Writes a document piece by piece as save() writes it, for callers that keep their tree in a
// shape of their own (the project model, whose sheet texts live outside pugixml). Names and
// values are UTF-8. Without a sink everything collects in take(); with one, pieces of about a
// MiB go to it as they are made, and a long attribute value that needs no escaping or
// conversion goes to it as it stands, without a copy.
class Stream
{
public:
    using Sink = std::function<bool(const char *data, size_t size)>;
    // Starts with the declaration.
    Stream(bool pretty, Sink sink);
    ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // Hands the document over in lists of pieces instead of one copied piece at a time: values
    // given with `plain` (the caller's stored values) that can be written as they stand go in
    // the lists as they are, not copied. Such values must stay alive until finish(). For a
    // stream made without a sink.
    using GatherSink = std::function<bool(const std::string_view *pieces, size_t count)>;
    void gatherInto(GatherSink sink);

    void reserve(size_t size);
    // An element of the caller's tree at `depth` (0 for the root element): startTag, then
    // attribute() for each attribute, then empty() when it has no children, else content(),
    // its children and endTag(). `hasText`: the element holds text, so nothing inside it gets
    // indented. `plain`, when given, caches across writes whether the value can be written as
    // it stands (-1 not known yet, 0 no, 1 yes).
    void startTag(std::string_view name, int depth);
    void attribute(std::string_view name, std::string_view value, std::atomic<signed char> *plain = nullptr);
    // An attribute whose value was escaped and converted before (escapeAttribute).
    void escapedAttribute(std::string_view name, const QByteArray &escaped);
    void empty();
    void content(bool hasText);
    void endTag(std::string_view name, int depth);
    void text(std::string_view value);
    void cdata(std::string_view value);
    // A node of a pugixml tree with everything below it (for the document: its children).
    void node(const pugi::xml_node &node, int depth);
    // A stretch of output kept to be written again as it stands, so that an element that never
    // changes is converted and escaped once, not at every write: its bytes, and where in them the
    // values go that were handed to the gathering sink as they stand (they must stay alive as
    // long as the recording). A recording is only made in a gathering stream, and replayed only
    // where the output around it is laid out as where it was made (canReplay).
    struct Recorded {
        struct Value {
            qsizetype at;
            std::string_view value;
        };
        QByteArray text;
        QVarLengthArray<Value, 1> values;
        int layout = -1;
    };
    // False when this stream cannot record; nothing is recorded then.
    bool startRecording();
    Recorded stopRecording();
    bool canReplay(const Recorded &recorded) const;
    void replay(const Recorded &recorded);
    // Ends the document; false when the sink failed at any point.
    bool finish();
    // What collected without a sink.
    QByteArray take();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// An attribute value as the writer puts it in the file: & < > " ' escaped, converted to GBK. For
// callers that write the same value again and again.
QByteArray escapeAttribute(std::string_view utf8);

// UTF-8 <-> QString for pugixml values.
inline QString str(const char *utf8) { return QString::fromUtf8(utf8); }
inline QByteArray utf8(const QString &s) { return s.toUtf8(); }

// The two routes on their own, for the differential fuzz target and the tests.
namespace detail {
enum class FastResult { Loaded, NotForThisRoute, Refused };
// The in-place route for GBK bytes (the declaration is not looked at). NotForThisRoute leaves the
// document empty; Refused (too deep) gives the reason.
FastResult loadInPlace(pugi::xml_document &doc, const QByteArray &bytes, QString *error = nullptr);
// Decodes the whole text from GBK, then parses.
bool loadDecoded(pugi::xml_document &doc, const QByteArray &bytes, QString *error = nullptr);
// The in-place route looks over a file's bulk with AVX2 where the processor has it; off, it
// takes the SSE2 loop every x86-64 processor has (for tests of both).
void useWideScan(bool on);
} // namespace detail

} // namespace GbkXml
