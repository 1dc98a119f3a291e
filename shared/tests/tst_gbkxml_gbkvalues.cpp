// GBK documents are parsed as they stand and only their values decoded afterwards. Where a GBK
// trail byte could be read as markup, or decoded and raw text would mix, the result must still be
// what decoding the whole text first gives.
#include "GbkText.h"
#include "GbkXml.h"

#include <gtest/gtest.h>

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
