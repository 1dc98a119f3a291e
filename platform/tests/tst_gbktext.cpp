#include "FileBytes.h"
#include "GbkText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

using testfiles::readAll;
using testfiles::writeRaw;

} // namespace

// Exact bytes both ways: GB2312, GBK-only characters, characters outside GBK (four-byte GB18030),
// and the euro sign that code page 936 keeps at 0x80.
TEST(GbkText, EncodesAndDecodesExactBytes)
{
    struct Case { QString text; QByteArray bytes; };
    const Case cases[] = {
        {QStringLiteral("abc 1=2"), QByteArray("abc 1=2")},
        {QStringLiteral("中"), hex("d6d0")},
        {QStringLiteral("中文"), hex("d6d0cec4")},
        {QStringLiteral("镕"), hex("e946")},  // GBK, not GB2312; trail byte in the ASCII range
        {QStringLiteral("堃"), hex("88d2")},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), hex("9439fc36")}, // emoji
        {QString::fromUtf8("\xF0\xA0\x80\x80"), hex("95328236")}, // CJK Ext-B U+20000
        {QString(QChar(0x20AC)), hex("80")},
        {QStringLiteral("a€中b"), hex("6180d6d062")},
        {QStringLiteral("€諥"), hex("80d641")},            // 0x80 stands alone; d6 41 is one character
        {QStringLiteral("abcdefg中 abcdefgh镕"), QByteArray("abcdefg") + hex("d6d0") + " abcdefgh" + hex("e946")},
        {QString(QChar(0xFEFF)), hex("84319533")},              // not dropped as a byte order mark
        {QStringLiteral("Appl") + QChar(0xFEFF) + QStringLiteral("tion"), QByteArray("Appl") + hex("84319533") + "tion"},
        {QString(), QByteArray()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Gbk::encode(c.text).toHex(), c.bytes.toHex()) << qPrintable(c.text);
        EXPECT_EQ(Gbk::decode(c.bytes), c.text) << c.bytes.toHex().constData();
    }
}

TEST(GbkText, DamagedBytesBecomeReplacementAndDecodingGoesOn)
{
    const QChar bad(0xFFFD);
    struct Case { QByteArray bytes; QString text; };
    const Case cases[] = {
        {hex("61ff62"), QStringLiteral("a") + bad + QStringLiteral("b")},
        {hex("d6"), QString(bad)},                          // cut after a lead byte
        {hex("d6d0d6"), QStringLiteral("中") + bad},
        {hex("8130"), QString(bad) + QStringLiteral("0")},  // cut four-byte sequence
        {hex("610062"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
        {hex("ffd641"), QString(bad) + QStringLiteral("諥")}, // 0xff stands alone
    };
    for (const Case &c : cases)
        EXPECT_EQ(Gbk::decode(c.bytes), c.text) << c.bytes.toHex().constData();

    // Every byte value in every position: no crash, no endless loop, text after it survives.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString decoded = Gbk::decode(all + "tail");
    EXPECT_TRUE(decoded.endsWith(QStringLiteral("tail")));
}

TEST(GbkText, LoneSurrogateStillEncodes)
{
    const QString text = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y");
    const QByteArray bytes = Gbk::encode(text);
    EXPECT_TRUE(bytes.startsWith('x'));
    EXPECT_TRUE(bytes.endsWith('y'));
    EXPECT_GT(bytes.size(), 2);
}

TEST(GbkText, ReadLinesSplitsLikeTStringList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case { QByteArray bytes; QStringList lines; };
    const Case cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}},
        {"", {}},
        {hex("d6d0cec40d0a61"), {QStringLiteral("中文"), "a"}},
    };
    const QString path = dir.filePath("lines.txt");
    for (const Case &c : cases) {
        writeRaw(path, c.bytes);
        bool ok = false;
        EXPECT_EQ(Gbk::readLines(path, &ok), c.lines) << c.bytes.toHex().constData();
        EXPECT_TRUE(ok);
    }
    bool ok = true;
    EXPECT_TRUE(Gbk::readLines(dir.filePath("missing.txt"), &ok).isEmpty());
    EXPECT_FALSE(ok);
    Gbk::readFile(dir.filePath("missing.txt"), &ok);
    EXPECT_FALSE(ok);
}

TEST(GbkText, WriteLinesEndsEveryLineWithCrLfInGbk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    ASSERT_TRUE(Gbk::writeLines(path, {QStringLiteral("中"), QString(), QStringLiteral("b")}));
    EXPECT_EQ(readAll(path).toHex(), hex("d6d00d0a0d0a620d0a").toHex());
    ASSERT_TRUE(Gbk::writeLines(path, {}));
    EXPECT_EQ(readAll(path), QByteArray());

    ASSERT_TRUE(Gbk::writeFile(path, QStringLiteral("文")));
    bool ok = false;
    EXPECT_EQ(Gbk::readFile(path, &ok), QStringLiteral("文"));
    EXPECT_TRUE(ok);
}

TEST(GbkText, WriteIntoMissingFolderFailsAndCreatesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nope/out.txt");
    QString error;
    EXPECT_FALSE(Gbk::writeLines(path, {"a"}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("nope")));
}

// Characters outside GBK: which texts a GBK reader reads whole, the same text in GB18030
// throughout (no single byte 0x80, which a GB18030 reader refuses), and the XML form, where such
// characters become character references and everything else keeps its GBK bytes.
TEST(GbkText, CharactersOutsideGbk)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // U+1F600
    const QString extB = QString::fromUtf8("\xF0\xA0\x80\x80");    // U+20000
    const QString euro(QChar(0x20AC));
    const QString userDefined(QChar(0xE000));                      // the private font's area
    struct Case {
        QString text;
        bool gbk;
        QByteArray gb18030;
        QByteArray xml;
    };
    const Case cases[] = {
        {QString(), true, {}, {}},
        {QStringLiteral("a&b"), true, "a&b", "a&b"},
        {QStringLiteral("中镕") + euro, true, hex("d6d0e946a2e3"), hex("d6d0e94680")},
        {userDefined, true, hex("aaa1"), hex("aaa1")},
        {QStringLiteral("表") + emoji, false, hex("b1ed9439fc36"), hex("b1ed") + "&#x1F600;"},
        {extB + euro + QStringLiteral("x"), false, hex("95328236a2e378"), "&#x20000;" + hex("80") + "x"},
        {QString(QChar(0xFEFF)), false, hex("84319533"), "&#xFEFF;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Gbk::hasGbkCodes(c.text), c.gbk);
        EXPECT_EQ(Gbk::encodeGb18030(c.text).toHex(), c.gb18030.toHex());
        EXPECT_EQ(Gbk::encodeXmlText(c.text), c.xml);
        EXPECT_EQ(Gbk::decode(Gbk::encodeGb18030(c.text)), c.text);
    }
}
