// GBK documents are parsed as they stand and only their values decoded afterwards. Where a GBK
// trail byte could be read as markup, or decoded and raw text would mix, the result must still be
// what decoding the whole text first gives.
#include "GbkText.h"
#include "GbkXml.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";

QString gbk(const char *bytes)
{
    return Gbk::decode(QByteArray(bytes));
}

} // namespace

TEST(GbkXmlGbkValues, TrailBytesNeverActAsMarkup)
{
    struct Case {
        const char *what;
        QByteArray body;
        QString name;  // of the root element
        QString value; // its attribute `attr`, or its text when it has none
        QString attr = QStringLiteral("v");
    };
    const QString trailBracket = gbk("\xE9\x5D"); // a GBK character whose trail byte is "]"
    const Case cases[] = {
        {"plain", "<a v=\"\xD6\xD0\xCE\xC4\"/>", "a", QStringLiteral("中文")},
        {"GBK after long ASCII stretches", "<a v=\"abcdefg\xD6\xD0 abcdefgh\xCE\xC4\"/>", "a",
         QStringLiteral("abcdefg中 abcdefgh文")},
        {"only high byte eighth", "<a v=\"abcdefg\xE9\x46\"/>", "a", QStringLiteral("abcdefg镕")},
        {"escape beside GBK", "<a v=\"x&amp;\xD6\xD0&lt;\"/>", "a", QStringLiteral("x&中<")},
        {"trail byte in the ASCII range", "<a v=\"\xE9\x46" "F\"/>", "a", gbk("\xE9\x46") + "F"},
        {"four-byte sequence", "<a v=\"\x95\x32\x82\x36\"/>", "a", QString::fromUtf8("\xF0\xA0\x80\x80")},
        {"cut lead byte before the quote", "<a v=\"\xD6\"/>", "a", QString(QChar(0xFFFD))},
        {"character reference beside GBK", "<a v=\"&#x4E2D;\xD6\xD0\"/>", "a", QStringLiteral("中中")},
        {"GBK element name", "<\xD6\xD0 v=\"1\"/>", QStringLiteral("中"), QStringLiteral("1")},
        {"trail byte ']' before ']>' in CDATA", "<a><![CDATA[\xE9\x5D]>x]]></a>", "a", trailBracket + "]>x"},
        {"GBK text", "<a>\xCE\xC4</a>", "a", QStringLiteral("文")},
        {"GBK text after a comment", "<a><!--\xD6\xD0-->\xCE\xC4</a>", "a", QStringLiteral("文")},
        {"GBK attribute name", "<a \xD6\xD0=\"1\"/>", "a", QStringLiteral("1"), QStringLiteral("中")},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        QString error;
        ASSERT_TRUE(GbkXml::load(doc, kDecl + c.body, &error)) << c.what << ": " << qPrintable(error);
        const pugi::xml_node root = doc.document_element();
        EXPECT_EQ(GbkXml::str(root.name()), c.name) << c.what;
        const QByteArray attr = GbkXml::utf8(c.attr);
        const QString value = root.first_attribute() ? GbkXml::str(root.attribute(attr.constData()).value())
                                                     : GbkXml::str(root.text().get());
        EXPECT_EQ(value, c.value) << c.what;
    }
}

TEST(GbkXmlGbkValues, SavingConvertsEveryStretchOfOtherCharacters)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("a");
    root.append_attribute("v") = GbkXml::utf8(QStringLiteral("abcdefg中 abcdefgh文€")).constData();
    root.text() = GbkXml::utf8(QStringLiteral("0123456789abcdef镕")).constData();
    const QByteArray bytes = GbkXml::save(doc, false);
    EXPECT_TRUE(bytes.contains("v=\"abcdefg\xD6\xD0 abcdefgh\xCE\xC4\x80\">0123456789abcdef\xE9\x46</a>"))
        << bytes.toHex().constData();
}

namespace {

// Every node with its depth, name, value and attributes.
QString dump(const pugi::xml_document &doc)
{
    QString out;
    std::function<void(pugi::xml_node, int)> walk = [&](pugi::xml_node node, int depth) {
        out += QStringLiteral("%1:%2<%3>%4").arg(depth).arg(int(node.type())).arg(GbkXml::str(node.name()),
                                                                                  GbkXml::str(node.value()));
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            out += QStringLiteral(" %1=[%2]").arg(GbkXml::str(a.name()), GbkXml::str(a.value()));
        out += QLatin1Char('\n');
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            walk(c, depth + 1);
    };
    walk(doc, 0);
    return out;
}

} // namespace

// The in-place route reads entities itself, after the parse: every value must come out as the
// parser's own reading of the whole text gives it, odd input included.
TEST(GbkXmlGbkValues, EntitiesReadAsTheParserReadsThem)
{
    const QByteArray values[] = {
        "&amp;", "&apos;&gt;&lt;&quot;", "a&amp;b", "&&amp;", "&am&amp;", "&amppos;", "&ampos;", "&am",
        "&", "x&", "&foo;", "&lt", "&quo;", "&qu&quot;", "&gt&gt;", "\xD6\xD0&amp;\xCE\xC4", "&amp;\xD6\xD0",
        "\xD6&amp;", "&lt;\xE9\x5D&gt;", "&amp;amp;", "\r\n&amp;\r\n",
    };
    for (const QByteArray &value : values) {
        for (const bool inText : {false, true}) {
            const QByteArray body = inText ? "<a x=\"1\">" + value + "</a>" : "<a v=\"" + value + "\" w=\"&lt;\"/>";
            const QByteArray bytes = kDecl + "<r>" + body + "<b v=\"plain\"/></r>";
            pugi::xml_document inPlace, whole;
            ASSERT_EQ(GbkXml::detail::loadInPlace(inPlace, bytes), GbkXml::detail::FastResult::Loaded)
                << value.constData();
            ASSERT_TRUE(GbkXml::detail::loadDecoded(whole, bytes)) << value.constData();
            EXPECT_EQ(dump(inPlace), dump(whole)) << value.toHex().constData() << (inText ? " in text" : " in an attribute");
        }
    }
    // The common case, spelled out.
    pugi::xml_document doc;
    ASSERT_TRUE(GbkXml::load(doc, kDecl + "<a v=\"A&amp;B \xD6\xD0&quot;\"/>"));
    EXPECT_EQ(GbkXml::str(doc.document_element().attribute("v").value()), QStringLiteral("A&B 中\""));
}

// A file is read in pieces of 256 KiB and looked over as each arrives: whatever straddles the
// cut between two pieces (a GBK character, a character reference, "<!") must be seen as in the
// whole text.
TEST(GbkXmlGbkValues, FilesReadInPiecesGiveTheTreeOfTheWholeText)
{
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide scan" : "SSE2 scan");
    GbkXml::detail::useWideScan(wide);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.xml"));
    constexpr int piece = 256 * 1024;
    const QByteArray straddlers[] = {"\xD6\xD0", "&#20013;", "<!--x-->", "&amp;", "\xE9\x5D", "\x95\x32\x82\x36"};
    for (const QByteArray &straddler : straddlers) {
        for (int shift = 0; shift < straddler.size() + 1; ++shift) {
            // A long ASCII value up to just before the cut, then the straddler across it.
            QByteArray bytes = kDecl + "<r a=\"";
            bytes += QByteArray(piece - bytes.size() - shift, 'Q');
            const bool markup = straddler.startsWith("<!");
            bytes += markup ? QByteArray("\"><t>") : QByteArray();
            bytes += straddler;
            bytes += markup ? QByteArray("</t></r>") : QByteArray("\" b=\"\xCE\xC4\"/>");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
            pugi::xml_document fromFile, whole;
            QString error;
            ASSERT_TRUE(GbkXml::loadFile(fromFile, path, &error)) << qPrintable(error);
            ASSERT_TRUE(GbkXml::detail::loadDecoded(whole, bytes, &error)) << qPrintable(error);
            EXPECT_EQ(dump(fromFile), dump(whole)) << straddler.toHex().constData() << " shift " << shift;
        }
    }
  }
    GbkXml::detail::useWideScan(true);
}

// The opening's backup copy is checked against the sum of the bytes the reader parsed, which the
// reader takes while looking over each piece (in blocks, in groups of blocks, byte by byte where
// markup or GBK text is). Whatever the layout, it must be the sum of the file's bytes.
TEST(GbkXmlGbkValues, TheSumTakenWhileReadingIsThatOfTheFilesBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sum.xml"));
    // Elements with long plain values and GBK names of every length, so that marks and stretches
    // of high bytes fall on every position of a block, a group and a piece.
    auto document = [](int elements, int valueLength) {
        QByteArray bytes = kDecl + "<r>";
        quint32 seed = 7;
        for (int n = 0; n < elements; ++n) {
            seed = seed * 1103515245u + 12345u;
            bytes += "<e v=\"" + QByteArray(int(seed >> 8) % valueLength + 1, 'Q') + "\" n=\"";
            for (int k = 0; k < n % 70 + 1; ++k)
                bytes += "\xD6\xD0";
            bytes += "\"/>\r\n";
        }
        return bytes + "</r>";
    };
    const QByteArray files[] = {document(1, 1), document(3, 20), document(200, 90), document(300, 3000),
                                document(40, 40000)};
    for (const bool wide : {true, false}) {
        GbkXml::detail::useWideScan(wide);
        for (const QByteArray &bytes : files) {
            SCOPED_TRACE(std::string(wide ? "wide scan, " : "SSE2 scan, ") + std::to_string(bytes.size()) + " bytes");
            pugi::xml_document doc;
            ASSERT_EQ(GbkXml::detail::loadInPlace(doc, bytes), GbkXml::detail::FastResult::Loaded);
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
            out.close();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            GbkXml::ReadInfo info;
            ASSERT_TRUE(GbkXml::loadOpenFile(doc, file, &info));
            GbkXml::ContentSum expected;
            expected.add(bytes.constData(), size_t(bytes.size()));
            EXPECT_EQ(info.size, bytes.size());
            EXPECT_TRUE(info.sum == expected);
        }
    }
    GbkXml::detail::useWideScan(true);
}
