// Saving large documents: values are scanned many bytes at a time and files are written in pieces
// as they are produced. The bytes must not depend on where a special or non-ASCII character
// falls, nor on where the pieces are cut.
#include "AtomicFile.h"
#include "GbkText.h"
#include "GbkXml.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// The attribute as it must appear: escaped as a whole, then converted as a whole.
QByteArray expectedAttribute(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"))
        .replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return Gbk::encode(v);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(GbkXmlStream, SpecialAndChineseCharactersAnywhereInALongValue)
{
    const QString base = QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0");
    const QStringList inserts = {QStringLiteral("&"), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("\""),
                                 QStringLiteral("'"), QStringLiteral("中"), QStringLiteral("检验批"),
                                 QStringLiteral("€"), QStringLiteral("\r\n"), QStringLiteral("a中&b")};
    // Positions around the 16-byte steps of the scan, the start and the end of the value.
    const QList<int> positions = {0, 1, 14, 15, 16, 17, 31, 32, 33, 47, 48, int(base.size()) - 1, int(base.size())};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString &insert : inserts) {
        for (int at : positions) {
            QString value = base;
            value.insert(at, insert);
            if (at > 20)
                value.insert(3, insert);   // a second one earlier in the value
            pugi::xml_document doc;
            doc.append_child("R").append_attribute("V") = GbkXml::utf8(value).constData();
            const QByteArray expected = QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<R V=\"")
                + expectedAttribute(value) + "\"/>";
            EXPECT_EQ(GbkXml::save(doc, false), expected) << insert.toStdString() << " at " << at;
            const QString path = dir.filePath(QStringLiteral("v.xml"));
            ASSERT_TRUE(GbkXml::saveFile(doc, path, false));
            EXPECT_EQ(readAll(path), expected) << insert.toStdString() << " at " << at;
        }
    }
}

TEST(GbkXmlStream, TextAndCdataKeepTheirOwnRules)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("R");
    root.append_child(pugi::node_pcdata).set_value("0123456789abcde\"'&<>中0123456789abcdef");
    root.append_child(pugi::node_cdata).set_value("0123456789abcdef&<中]]>x");
    const QByteArray expected = QByteArray("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<R>0123456789abcde\"'&amp;&lt;&gt;")
        + Gbk::encode(QStringLiteral("中")) + "0123456789abcdef<![CDATA[0123456789abcdef&<" + Gbk::encode(QStringLiteral("中"))
        + "]]]]><![CDATA[>x]]></R>\r\n";
    EXPECT_EQ(GbkXml::save(doc, true), expected);
}

// A project of several MiB: the file holds exactly the bytes save() gives, however it is cut.
TEST(GbkXmlStream, LargeFileMatchesTheInMemoryText)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("CustomFiles");
    root.append_attribute("IdentityBase") = "3000";
    QByteArray sheet;
    for (int i = 0; i < 180; ++i)
        sheet += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVph\r\n";
    for (int id = 1; id <= 600; ++id) {
        pugi::xml_node file = root.append_child("File");
        file.append_attribute("ID") = id;
        file.append_attribute("Name") = GbkXml::utf8(QStringLiteral("施工记录&%1").arg(id)).constData();
        file.append_attribute("FileObj") = (sheet + QByteArray::number(id)).constData();
    }
    const QByteArray inMemory = GbkXml::save(doc, true);
    ASSERT_GT(inMemory.size(), 3 << 20);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("工程.vdpk"));
    QString error;
    ASSERT_TRUE(GbkXml::saveFile(doc, path, true, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), inMemory);
    ASSERT_TRUE(GbkXml::saveFile(doc, path, false, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), GbkXml::save(doc, false));
}

// A stream that hands its pieces over together writes the same bytes; the caller's long plain
// values reach the sink as they are (not copied), and no call brings more pieces than one
// gathering system call takes.
TEST(GbkXmlStream, GatheredPiecesMakeTheSameBytes)
{
    QByteArray sheet;
    for (int i = 0; i < 12; ++i)
        sheet += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVph\r\n";
    std::vector<QByteArray> values;
    for (int id = 1; id <= 1500; ++id) {
        // Long plain values, short ones, and long ones that need escaping.
        values.push_back(id % 5 == 0 ? QByteArray("a&b<c") + sheet : id % 3 == 0 ? QByteArray::number(id) : sheet + QByteArray::number(id));
    }
    std::vector<std::atomic<signed char>> plain(values.size());
    const auto produce = [&](GbkXml::Stream &stream) {
        stream.startTag("CustomFiles", 0);
        stream.attribute("IdentityBase", "1500");
        stream.content(false);
        for (size_t i = 0; i < values.size(); ++i) {
            stream.startTag("File", 1);
            stream.attribute("ID", QByteArray::number(int(i)).toStdString());
            stream.attribute("FileObj", std::string_view(values[i].constData(), size_t(values[i].size())), &plain[i]);
            stream.empty();
        }
        stream.endTag("CustomFiles", 0);
        return stream.finish();
    };
    for (auto &p : plain)
        p = -1;
    QByteArray copied;
    GbkXml::Stream one(true, [&](const char *data, size_t size) { copied.append(data, qsizetype(size)); return true; });
    ASSERT_TRUE(produce(one));

    QByteArray gathered;
    size_t uncopied = 0, mostPieces = 0, calls = 0;
    GbkXml::Stream many(true, nullptr);
    many.gatherInto([&](const std::string_view *pieces, size_t count) {
        mostPieces = std::max(mostPieces, count);
        ++calls;
        for (size_t i = 0; i < count; ++i) {
            for (const QByteArray &v : values)
                if (pieces[i].data() == v.constData())
                    ++uncopied;
            gathered.append(pieces[i].data(), qsizetype(pieces[i].size()));
        }
        return true;
    });
    ASSERT_TRUE(produce(many));
    EXPECT_EQ(gathered, copied);
    EXPECT_EQ(uncopied, size_t(1500 - 500 - 300 + 100));   // neither short nor escaped
    EXPECT_LE(mostPieces, size_t(1024));
    EXPECT_GT(calls, size_t(1));
}

// A write that fails part way leaves the previous file whole and no temporary file behind.
TEST(GbkXmlStream, FailedProducerLeavesTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    ASSERT_TRUE(AtomicFile::write(path, QByteArray("old")));
    QString error;
    EXPECT_FALSE(AtomicFile::write(path, [](QIODevice &device) {
        device.write(QByteArray(3 << 20, 'x'));
        return false;
    }, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.xml")});

    ASSERT_TRUE(AtomicFile::write(path, [](QIODevice &device) { return device.write("new", 3) == 3; }, &error));
    EXPECT_EQ(readAll(path), QByteArray("new"));
}
