/*
 * Checks IniFile against raw files written byte for byte. Reads are case-insensitive and trimmed
 * on section and key names; the first duplicate key or section wins; a value loses one pair of
 * matching outer quotes. Writes go through the same object, which re-reads what it wrote, and must
 * change only the touched line. Names or values that would not parse back are refused, with
 * errorString() set. IniFile::parse is tested on its own, keeping repeated sections apart.
 */
#include "FileBytes.h"
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Only turns hex into raw bytes; the name says the bytes are meant as GBK text.
QByteArray gbk(const char *hexBytes) { return QByteArray::fromHex(hexBytes); }

using testfiles::readAll;
using testfiles::writeRaw;

// Each test gets its own temporary folder, so every file written under path() starts fresh and is
// removed afterwards.
class IniFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("Update.ini"); }
};

// "升级调度" in GBK, for a section name that only exists as bytes in the file.
const QByteArray kDispatch = gbk("c9fdbcb6b5f7b6c8");

} // namespace

TEST_F(IniFileTest, ReadsWithWindowsProfileRules)
{
    // Lines are trimmed before the key is split at the first '='. The line before any section
    // belongs to no section. The section name at the end exists only as GBK bytes.
    writeRaw(path(),
             "; leading comment\r\n"
             "orphan=ignored\r\n"
             "[Config]\r\n"
             "  ProductVer =  1.2.3.4  \r\n"
             "RemoteSite=\"http://a b/\"\r\n"
             "Single=' x '\r\n"
             "Mismatched=\"abc'\r\n"
             "Inner=a \"b\" c\r\n"
             "Twice=\"\"x\"\"\r\n"
             ";ProductName=commented\r\n"
             "productver=second wins never\r\n"
             "NoValue\r\n"
             "Empty=\r\n"
             "Eq=a=b\r\n"
             "[ui]\r\n"
             "UpType=$1F\r\n"
             "UpMode=0x10\r\n"
             "Neg=-3\r\n"
             "Bad=12abc\r\n"
             "Flag=2\r\n"
             "Zero=0\r\n"
             "Word=true\r\n"
             "[" + kDispatch + "]\r\n"
             "URL=" + gbk("d6d0cec4") + "\r\n");
    const IniFile ini(path());
    struct Case { const char *section; const char *key; QString expected; };
    // The cases show several rules. Only a pair of the same quote is stripped, so Mismatched keeps
    // both of its quotes. A line without '=' is a key with no value, which reads as the default.
    // Eq keeps everything after the first '='. The orphan key cannot be reached even with an empty
    // section name. Padded section and key names still match.
    const Case cases[] = {
        {"Config", "ProductVer", "1.2.3.4"},
        {"CONFIG", "productVER", "1.2.3.4"},        // first of duplicate keys
        {"Config", "RemoteSite", "http://a b/"},
        {"Config", "Single", " x "},                // quotes stripped after trimming, inside kept
        {"Config", "Mismatched", "\"abc'"},
        {"Config", "Inner", "a \"b\" c"},
        {"Config", "Twice", "\"x\""},               // one pair only
        {"Config", "ProductName", "<def>"},         // comment is no key
        {"Config", "NoValue", "<def>"},
        {"Config", "Empty", ""},
        {"Config", "Eq", "a=b"},
        {"Config", "Missing", "<def>"},
        {"Nope", "ProductVer", "<def>"},
        {"", "orphan", "<def>"},
        {" Config ", " ProductVer ", "1.2.3.4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "<def>"), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ini.readString(QStringLiteral("升级调度"), "URL"), QStringLiteral("中文"));

    // A $ prefix and a 0x prefix both read as hex: $1F gives 31 and 0x10 gives 16. Trailing
    // letters, as in 12abc, make the whole value fall back to the default.
    EXPECT_EQ(ini.readInteger("UI", "UpType", 7), 31);
    EXPECT_EQ(ini.readInteger("UI", "UpMode", 7), 16);
    EXPECT_EQ(ini.readInteger("UI", "Neg", 7), -3);
    EXPECT_EQ(ini.readInteger("UI", "Bad", 7), 7);
    EXPECT_EQ(ini.readInteger("UI", "Missing", 7), 7);
    // Any nonzero number reads as true and 0 as false. A word such as true is not a number, so the
    // default is returned, whichever it is.
    EXPECT_TRUE(ini.readBool("UI", "Flag", false));
    EXPECT_FALSE(ini.readBool("UI", "Zero", true));
    EXPECT_TRUE(ini.readBool("UI", "Word", true));     // not a number: the default
    EXPECT_FALSE(ini.readBool("UI", "Word", false));

    // Names keep the spelling they have in the file and come in file order. The commented key and
    // the second productver are not in the list, but NoValue is, and valueExists reports it even
    // though readString gives the default.
    EXPECT_EQ(ini.sections(), (QStringList{"Config", "ui", QStringLiteral("升级调度")}));
    EXPECT_EQ(ini.keys("config"), (QStringList{"ProductVer", "RemoteSite", "Single", "Mismatched", "Inner",
                                               "Twice", "NoValue", "Empty", "Eq"}));
    EXPECT_TRUE(ini.sectionExists("UI"));
    EXPECT_FALSE(ini.sectionExists("Proxy"));
    EXPECT_TRUE(ini.valueExists("Config", "novalue"));
    EXPECT_FALSE(ini.valueExists("Config", "ProductName"));
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty)
{
    const IniFile ini(dir.filePath("none.ini"));
    EXPECT_EQ(ini.readString("Config", "ProductVer", "d"), QStringLiteral("d"));
    EXPECT_EQ(ini.readInteger("LaunchFlag", "Update", 1), 1);
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_TRUE(ini.keys("Config").isEmpty());
}

TEST_F(IniFileTest, DuplicateSectionsReadAsOneFirstWins)
{
    // [a] repeats [A] in another case: its new key z joins A, while its x=3 is hidden by the
    // earlier x=1.
    writeRaw(path(), "[A]\nx=1\n[B]\ny=2\n[a]\nx=3\nz=4\n");
    const IniFile ini(path());
    EXPECT_EQ(ini.readString("A", "x"), QStringLiteral("1"));
    EXPECT_EQ(ini.readString("A", "z"), QStringLiteral("4"));
    EXPECT_EQ(ini.sections(), (QStringList{"A", "B"}));
    EXPECT_EQ(ini.keys("A"), (QStringList{"x", "z"}));
}

// A write touches one line; comments, blank lines, spacing, order, GBK bytes and line ends of
// every other line stay byte for byte.
TEST_F(IniFileTest, WritesChangeOneLineAndKeepTheRest)
{
    const QByteArray head = "; settings\r\n\r\n[Config]\r\n";
    const QByteArray tail = "  Spaced  =  keep  \r\n; note " + gbk("d6d0") + "\r\n\r\n[UI]\r\nUpType=0\r\n";
    writeRaw(path(), head + "ProductVer=1.0\r\n" + tail);
    IniFile ini(path());

    // The existing line keeps the key's spelling from the file (ProductVer) though the call spells
    // it in capitals. Only the value changes.
    ASSERT_TRUE(ini.writeString("config", "PRODUCTVER", "2.0")) << qPrintable(ini.errorString());
    EXPECT_EQ(readAll(path()), head + "ProductVer=2.0\r\n" + tail);

    // New key: after the section's last non-blank line, before the blank line.
    ASSERT_TRUE(ini.writeInteger("Config", "New", -5));
    EXPECT_EQ(readAll(path()), head + "ProductVer=2.0\r\n" + "  Spaced  =  keep  \r\n; note " + gbk("d6d0")
                                   + "\r\nNew=-5\r\n\r\n[UI]\r\nUpType=0\r\n");

    // New section at the end; GBK names and values.
    ASSERT_TRUE(ini.writeString(QStringLiteral("升级调度"), "URL", QStringLiteral("中")));
    ASSERT_TRUE(ini.writeBool("LaunchFlag", "Update", true));
    EXPECT_TRUE(readAll(path()).endsWith("[UI]\r\nUpType=0\r\n[" + kDispatch + "]\r\nURL=" + gbk("d6d0")
                                         + "\r\n[LaunchFlag]\r\nUpdate=1\r\n"));
    EXPECT_EQ(ini.readString(QStringLiteral("升级调度"), "url"), QStringLiteral("中"));
    EXPECT_TRUE(ini.readBool("LaunchFlag", "Update"));
    // The padded line is left as written, yet it reads back trimmed.
    EXPECT_EQ(ini.readString("Config", "Spaced"), QStringLiteral("keep"));
}

TEST_F(IniFileTest, WritesKeepAnLfOnlyFileLfAndMendAMissingFinalLineEnd)
{
    // The file has only LF line ends and no final newline. The write adds the missing LF to x=1
    // and ends the new line with LF as well.
    writeRaw(path(), "[A]\nx=1");
    IniFile ini(path());
    ASSERT_TRUE(ini.writeString("A", "y", "2"));
    EXPECT_EQ(readAll(path()), QByteArray("[A]\nx=1\ny=2\n"));

    const QString fresh = dir.filePath("fresh.ini");
    // A file that does not exist yet is created with CRLF line ends. Backslashes in the value are
    // written without any escaping.
    IniFile created(fresh);
    ASSERT_TRUE(created.writeString("Config", "RHost", "\\\\srv\\share"));
    EXPECT_EQ(readAll(fresh), QByteArray("[Config]\r\nRHost=\\\\srv\\share\r\n"));
    // An empty value is still written as a key line, so it counts as existing.
    ASSERT_TRUE(created.writeString("Config", "Empty", ""));
    EXPECT_TRUE(created.valueExists("Config", "Empty"));
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection)
{
    // A deleteKey removes both x lines. eraseSection matches [B] and [b] alike and takes each
    // header together with its lines, the comment included. The blank line after A's keys stays.
    writeRaw(path(), "[A]\r\nx=1\r\ny=2\r\nx=3\r\n\r\n[B]\r\n; b\r\nz=1\r\n[C]\r\nw=1\r\n[b]\r\nq=1\r\n");
    IniFile ini(path());
    ASSERT_TRUE(ini.deleteKey("a", "X"));
    EXPECT_FALSE(ini.valueExists("A", "x")); // every copy went
    ASSERT_TRUE(ini.eraseSection("B"));
    EXPECT_EQ(readAll(path()), QByteArray("[A]\r\ny=2\r\n\r\n[C]\r\nw=1\r\n"));

    // Nothing to do: true, file untouched; a missing file is not created.
    ASSERT_TRUE(ini.deleteKey("A", "none"));
    ASSERT_TRUE(ini.eraseSection("none"));
    EXPECT_EQ(readAll(path()), QByteArray("[A]\r\ny=2\r\n\r\n[C]\r\nw=1\r\n"));
    // Deleting from a missing file reports success but creates no file.
    IniFile missing(dir.filePath("none.ini"));
    EXPECT_TRUE(missing.deleteKey("A", "x"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.ini")));
}

TEST_F(IniFileTest, WriteIntoMissingFolderFailsAndCreatesNothing)
{
    // Parent folders are not created; the failed write leaves no folder behind.
    IniFile ini(dir.filePath("Update/Config/Update.ini"));
    EXPECT_FALSE(ini.writeString("Config", "UpdateHintWebSite", "x"));
    EXPECT_FALSE(ini.errorString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Update")));
}

// Names or values that would not read back as written (and could plant other keys) are refused.
TEST_F(IniFileTest, RefusesWritesThatWouldCorruptTheFile)
{
    writeRaw(path(), "[A]\r\nx=1\r\n");
    IniFile ini(path());
    struct Case { const char *section; const char *key; const char *value; };
    // The cases are refused for these reasons. A line break in the value would start new lines. An
    // '=' in the key, an empty key, or a key starting with [ or ; would parse differently. A
    // section name with a line break or ], or an empty one, would not come back as the same
    // header.
    const Case cases[] = {
        {"A", "x", "1\r\n[Proxy]\r\nSetType=1"},
        {"A", "x", "a\nb"},
        {"A", "k=v", "1"},
        {"A", "", "1"},
        {"A", "[B]", "1"},
        {"A", ";c", "1"},
        {"A\r\nB", "x", "1"},
        {"A]", "x", "1"},
        {"", "x", "1"},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(ini.writeString(c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_FALSE(ini.errorString().isEmpty());
    }
    EXPECT_EQ(readAll(path()), QByteArray("[A]\r\nx=1\r\n"));
}

TEST(IniFileParse, GivesSectionsAndEntriesInFileOrder)
{
    // A lone CR also ends a line. x=0 comes before any section and is dropped. Unlike lookups,
    // parse keeps the repeated S1 as a third section. A bare flag line gets hasValue false, and
    // k's value loses its spaces.
    const auto sections = IniFile::parse(QStringLiteral("x=0\r[S1]\nk = v \r\nflag\n[S2]\r\n[S1]\nk=again"));
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].name, QStringLiteral("S1"));
    ASSERT_EQ(sections[0].entries.size(), 2);
    EXPECT_EQ(sections[0].entries[0].key, QStringLiteral("k"));
    EXPECT_EQ(sections[0].entries[0].value, QStringLiteral("v"));
    EXPECT_FALSE(sections[0].entries[1].hasValue);
    EXPECT_TRUE(sections[1].entries.isEmpty());
    EXPECT_EQ(sections[2].entries[0].value, QStringLiteral("again"));
}
