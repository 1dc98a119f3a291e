// The settings file "AppConfig.xml": one reader and writer for the library order, the auto-backup
// interval and the designer's colour entries.
#include "AppConfig.h"
#include "GbkText.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Prefixes the body with a GB2312 XML declaration and CR LF, appends CR LF, and encodes the whole
// text with Gbk::encode. The byte-for-byte save checks compare against exactly these bytes.
QByteArray gbkFile(const QString &body)
{
    return Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n") + body + QStringLiteral("\r\n"));
}

const QString kKey = QStringLiteral("自动备份时间间隔");

// Each case loads the bytes, then reads every value of kKey and the template order as "name=ord".
// A template whose ord is missing or not a number shows 0. A key with a trailing space does not
// match. An entry without a value gives a null string. An empty first appSettings hides a later
// one that holds the key.
TEST(AppConfigFile, FindsItsElementsAndEntriesAsEveryReaderExpects)
{
    // Expected results per case, compared as string lists so that order and count both matter.
    const struct {
        const char *what;
        QByteArray bytes;
        QStringList values;      // of kKey, in file order
        QStringList templates;   // "name=ord"
    } cases[] = {
        {"plain", gbkFile(QStringLiteral("<configuration><appSettings><add key=\"自动备份时间间隔\" value=\"300\"/>"
                                         "</appSettings><appTemplates><add name=\"甲\" ord=\"1\"/>"
                                         "<add name=\"乙\" ord=\"0\"/></appTemplates></configuration>")),
         {QStringLiteral("300")}, {QStringLiteral("甲=1"), QStringLiteral("乙=0")}},
        {"any depth, any letter case, any child tag",
         gbkFile(QStringLiteral("<r><a><b><APPSETTINGS><item key=\"自动备份时间间隔\" value=\"45\"/></APPSETTINGS></b>"
                                "</a><AppTemplates><x name=\"丙\"/></AppTemplates></r>")),
         {QStringLiteral("45")}, {QStringLiteral("丙=0")}},
        {"every entry of the key, in order; keys compare exactly",
         gbkFile(QStringLiteral("<c><appSettings><add key=\"自动备份时间间隔\" value=\"300\"/><add key=\"其他\" value=\"1\"/>"
                                "<add key=\"自动备份时间间隔 \" value=\"2\"/><add key=\"自动备份时间间隔\"/>"
                                "<add key=\"自动备份时间间隔\" value=\"0\"/></appSettings></c>")),
         {QStringLiteral("300"), QString(), QStringLiteral("0")}, {}},
        {"only the first element of a name counts",
         gbkFile(QStringLiteral("<c><appSettings/><appSettings><add key=\"自动备份时间间隔\" value=\"77\"/></appSettings>"
                                "<appTemplates><add name=\"甲\" ord=\"x\"/></appTemplates><appTemplates><add name=\"乙\"/>"
                                "</appTemplates></c>")),
         {}, {QStringLiteral("甲=0")}},
        {"UTF-8 with a BOM",
         QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><c><appSettings>")
             + QStringLiteral("<add key=\"自动备份时间间隔\" value=\"120\"/>").toUtf8() + "</appSettings></c>",
         {QStringLiteral("120")}, {}},
        {"no such elements", gbkFile(QStringLiteral("<c><!-- 空 --></c>")), {}, {}},
    };
    for (const auto &c : cases) {
        AppConfig::Document doc;
        // ASSERT leaves the whole test on the first case that fails to load, with its description.
        ASSERT_TRUE(doc.load(c.bytes)) << c.what;
        EXPECT_EQ(doc.settings(kKey), c.values) << c.what;
        QStringList templates;
        for (const AppConfig::TemplateOrder &t : doc.templateOrder())
            templates << QStringLiteral("%1=%2").arg(t.name).arg(t.ord);
        EXPECT_EQ(templates, c.templates) << c.what;
        // Saved without a change, the file comes back byte for byte.
        EXPECT_EQ(doc.save(), c.bytes) << c.what;
    }
}

// setSetting changes only the first entry with the key, so the second "颜色" entry keeps its value.
// A missing key is appended after the last entry with that entry's indentation and line end. Each
// saved result must load again and yield the new value.
TEST(AppConfigFile, WritesAnEntryInTheFilesOwnEncodingAndKeepsTheRest)
{
    const struct {
        const char *what;
        QByteArray bytes;
        QByteArray expected;
    } cases[] = {
        {"GBK: the first entry is changed, comments and layout stay",
         gbkFile(QStringLiteral("<!-- 设置 -->\r\n<c>\r\n  <appSettings>\r\n    <add key=\"颜色\" value=\"旧\"/>\r\n"
                                "    <add key=\"颜色\" value=\"第二\"/>\r\n  </appSettings>\r\n</c>")),
         gbkFile(QStringLiteral("<!-- 设置 -->\r\n<c>\r\n  <appSettings>\r\n    <add key=\"颜色\" value=\"新\"/>\r\n"
                                "    <add key=\"颜色\" value=\"第二\"/>\r\n  </appSettings>\r\n</c>"))},
        {"UTF-8: a missing entry is added after the last, indented as it is",
         QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<c>\n\t<appSettings>\n\t\t<add key=\"别的\" value=\"1\"/>"
                        "\n\t</appSettings>\n</c>\n").toUtf8(),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<c>\n\t<appSettings>\n\t\t<add key=\"别的\" value=\"1\"/>"
                        "\n\t\t<add key=\"颜色\" value=\"新\"/>\n\t</appSettings>\n</c>\n").toUtf8()},
    };
    for (const auto &c : cases) {
        AppConfig::Document doc;
        ASSERT_TRUE(doc.load(c.bytes)) << c.what;
        EXPECT_TRUE(doc.setSetting(QStringLiteral("颜色"), QStringLiteral("新"))) << c.what;
        EXPECT_EQ(doc.save(), c.expected) << c.what;
        AppConfig::Document again;
        // A second document loads the saved bytes to prove the written text is readable in its own
        // encoding.
        ASSERT_TRUE(again.load(doc.save())) << c.what;
        EXPECT_EQ(again.settings(QStringLiteral("颜色")).value(0), QStringLiteral("新")) << c.what;
    }

    // Without an appSettings element nothing is added and the file stays as it is.
    const QByteArray bare = gbkFile(QStringLiteral("<c><appTemplates/></c>"));
    AppConfig::Document doc;
    ASSERT_TRUE(doc.load(bare));
    // With no appSettings element to hold an entry, setSetting reports false and the saved bytes
    // equal the input.
    EXPECT_FALSE(doc.setSetting(QStringLiteral("颜色"), QStringLiteral("新")));
    EXPECT_EQ(doc.save(), bare);
}

// A file that does not exist reads as success with no settings. Three files do not read: an
// unclosed element, zero bytes, and a declaration with only a comment and no root. Read returns
// false for each, with an error that names the path and adds a reason. ReadSettings gives an empty
// list for each.
TEST(AppConfigFile, MissingAndBrokenFiles)
{
    // The temporary directory starts empty, so the path names no file until the loop writes one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("AppConfig.xml"));
    QString error;
    AppConfig::Document doc;
    EXPECT_TRUE(AppConfig::Read(path, &doc, &error)) << "a missing file is no error";
    EXPECT_TRUE(doc.settings(kKey).isEmpty());

    for (const QByteArray &bytes : {QByteArray("<configuration><appSettings>"), QByteArray(""),
                                    QByteArray("<?xml version=\"1.0\"?><!-- nothing -->")}) {
        QFile file(path);
        // Truncate makes each case replace the previous case's bytes rather than extend them.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        AppConfig::Document broken;
        error.clear();
        EXPECT_FALSE(AppConfig::Read(path, &broken, &error)) << bytes.constData();
        EXPECT_TRUE(error.startsWith(QStringLiteral("无法读取“%1”：").arg(path))) << error.toStdString();
        // The error must be longer than the prefix alone, so some reason text follows it.
        EXPECT_GT(error.size(), QStringLiteral("无法读取“%1”：").arg(path).size()) << "with the reason";
        EXPECT_TRUE(AppConfig::ReadSettings(path, kKey).isEmpty());
    }
}

} // namespace
