// Deeply nested documents: a hostile file must be refused with a reason, never crash the reader,
// and a deep tree built in memory must save without running out of stack or blowing up in size.
#include "GbkText.h"
#include "GbkXml.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";

// `levels` nested elements; `gbk` puts a Chinese value on the innermost one.
QByteArray nested(int levels, bool gbk, bool withDeclaration = true)
{
    QByteArray bytes = withDeclaration ? kDecl : QByteArray();
    bytes.reserve(bytes.size() + levels * 8 + 64);
    for (int i = 0; i < levels; ++i)
        bytes += "<a>";
    bytes += gbk ? "<b v=\"\xD6\xD0\"/>" : "<b v=\"x\"/>";
    for (int i = 0; i < levels; ++i)
        bytes += "</a>";
    return bytes;
}

// A chain of `levels` elements below the document, built in memory.
void buildChain(pugi::xml_document &doc, int levels)
{
    pugi::xml_node node = doc.append_child("root");
    for (int i = 0; i < levels; ++i)
        node = node.append_child("n");
    node.append_attribute("v") = "x";
}

} // namespace

TEST(GbkXmlDepth, DeepDocumentsAreRefusedWithAReasonOnEveryRoute)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"GBK values (parsed in place)", nested(120000, true)},
        {"plain ASCII", nested(120000, false)},
        {"character reference (whole-text route)", nested(120000, false).replace("v=\"x\"", "v=\"&#20013;\"")},
        {"no declaration, UTF-8", nested(120000, false, false)},
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        QString error;
        EXPECT_FALSE(GbkXml::load(doc, c.bytes, &error)) << c.what;
        EXPECT_FALSE(doc.document_element()) << c.what;
        EXPECT_TRUE(error.contains(QString::number(GbkXml::MaxDepth))) << c.what << ": " << qPrintable(error);

        const QString path = dir.filePath(QStringLiteral("deep.xml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        error.clear();
        EXPECT_FALSE(GbkXml::loadFile(doc, path, &error)) << c.what;
        EXPECT_TRUE(error.contains(QString::number(GbkXml::MaxDepth))) << c.what << ": " << qPrintable(error);
    }
}

TEST(GbkXmlDepth, NestingUpToTheLimitLoadsAndSavesBackTheSameTree)
{
    for (bool gbk : {false, true}) {
        // The innermost element <b> stands at the limit.
        const QByteArray bytes = nested(GbkXml::MaxDepth - 1, gbk);
        pugi::xml_document doc;
        QString error;
        ASSERT_TRUE(GbkXml::load(doc, bytes, &error)) << qPrintable(error);
        pugi::xml_node node = doc.document_element();
        int depth = 1;
        while (node.first_child()) {
            node = node.first_child();
            ++depth;
        }
        EXPECT_EQ(depth, GbkXml::MaxDepth);
        EXPECT_EQ(GbkXml::str(node.attribute("v").value()), gbk ? QStringLiteral("中") : QStringLiteral("x"));
        pugi::xml_document again;
        ASSERT_TRUE(GbkXml::load(again, GbkXml::save(doc, true), &error)) << qPrintable(error);
        EXPECT_EQ(GbkXml::save(again, false), GbkXml::save(doc, false));

        pugi::xml_document tooDeep;
        EXPECT_FALSE(GbkXml::load(tooDeep, nested(GbkXml::MaxDepth, gbk)));
    }
}

TEST(GbkXmlDepth, DeepTreesInMemorySaveWithoutRecursionAndInLinearSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("deep.xml"));
    QString error;
    {
        pugi::xml_document doc;
        buildChain(doc, 300000);
        const QByteArray compact = GbkXml::save(doc, false);
        EXPECT_TRUE(compact.contains("<n><n v=\"x\"/></n></n>"));
        EXPECT_TRUE(compact.endsWith("</n></n></root>"));
        EXPECT_LT(compact.size(), 300000 * 12);
        ASSERT_TRUE(GbkXml::saveFile(doc, path, false, &error)) << qPrintable(error);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), compact);
    }
    // Indentation would make a pretty file quadratic in the depth; it stops growing instead.
    pugi::xml_document doc;
    buildChain(doc, 30000);
    const QByteArray pretty = GbkXml::save(doc, true);
    EXPECT_LT(pretty.size(), 30000 * 2 * 80);
    ASSERT_TRUE(GbkXml::saveFile(doc, path, true, &error)) << qPrintable(error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), pretty);
    // The first levels are indented as always.
    EXPECT_TRUE(pretty.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root>\r\n  <n>\r\n    <n>\r\n"));
}
