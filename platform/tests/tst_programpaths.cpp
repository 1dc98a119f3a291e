/*
 * Checks ProgramPaths under a temporary folder, steering it with environment variables that
 * EnvGuard sets and restores. Stored paths with backslashes become slash paths under the program
 * folder. confine() joins a relative path to a base and refuses any result outside the base,
 * including through symbolic links. isInside() compares two paths after resolving links on both
 * sides.
 */
#include "ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sets an environment variable for one scope and puts the old value back.
class EnvGuard
{
public:
    // A null value means unset. m_had and m_old let the destructor tell an unset variable from one
    // set to an empty value.
    EnvGuard(const char *name, const QByteArray &value) : m_name(name)
    {
        m_had = qEnvironmentVariableIsSet(name);
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had = false;
    QByteArray m_old;
};

} // namespace

TEST(ProgramPaths, ProgramFolderFromEnvironmentOrExecutable)
{
    QTemporaryDir dir;
    {
        // The trailing slash is cleaned away. programPath turns backslashes into slashes, and an
        // empty argument gives the folder itself.
        EnvGuard home("QUARROW_HOME", QFile::encodeName(dir.path() + "/"));
        EXPECT_EQ(ProgramPaths::programFolder(), QDir::cleanPath(dir.path()));
        EXPECT_EQ(ProgramPaths::programPath(QStringLiteral("系统数据\\AppConfig.xml")),
                  dir.path() + QStringLiteral("/系统数据/AppConfig.xml"));
        EXPECT_EQ(ProgramPaths::programPath(QString()), dir.path());
    }
    // Once QUARROW_HOME is unset, the folder of the running executable is used.
    EnvGuard home("QUARROW_HOME", QByteArray());
    EXPECT_EQ(ProgramPaths::programFolder(), QCoreApplication::applicationDirPath());
}

TEST(ProgramPaths, WindowsFolderIsPerUserAndCreatedOnDemand)
{
    QTemporaryDir dir;
    {
        // With no override, the folder is Quarrow/Windows under XDG_DATA_HOME, and asking for it
        // creates it.
        EnvGuard over("QUARROW_WINDOWS_DIR", QByteArray());
        EnvGuard xdg("XDG_DATA_HOME", QFile::encodeName(dir.filePath("xdg")));
        const QString folder = ProgramPaths::windowsFolder();
        EXPECT_EQ(folder, dir.filePath("xdg/Quarrow/Windows"));
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    // An override is used as given and is also created on demand.
    EnvGuard over("QUARROW_WINDOWS_DIR", QFile::encodeName(dir.filePath("win")));
    EXPECT_EQ(ProgramPaths::windowsFolder(), dir.filePath("win"));
    EXPECT_TRUE(QFileInfo(dir.filePath("win")).isDir());
}

TEST(ProgramPaths, StoredFormConversion)
{
    EXPECT_EQ(ProgramPaths::fromStored(QStringLiteral("甲\\名称.dbx")), QStringLiteral("甲/名称.dbx"));
    EXPECT_EQ(ProgramPaths::toStored(QStringLiteral("甲/名称.dbx")), QStringLiteral("甲\\名称.dbx"));
}

TEST(ProgramPaths, ConfineAcceptsPathsThatStayInside)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    ASSERT_TRUE(QDir().mkpath(base + "/sub/deeper"));
    ASSERT_TRUE(QFile::link(base + "/sub/deeper", base + "/inner"));  // link that stays inside
    struct Case { QString rel; QString expected; };
    // Backslashes count as separators. ".." that stays inside and doubled or trailing separators
    // are cleaned up. A link whose target lies inside is accepted, but the result keeps the link's
    // name. Parts that do not exist are fine. "..foo" is an ordinary name.
    const Case cases[] = {
        {QStringLiteral("系统数据\\甲\\名称.dbx"), base + QStringLiteral("/系统数据/甲/名称.dbx")},
        {"sub/file.txt", base + "/sub/file.txt"},
        {"sub\\..\\file.txt", base + "/file.txt"},
        {"./a//b/", base + "/a/b"},
        {"inner/x.txt", base + "/inner/x.txt"},
        {"new/folder/x", base + "/new/folder/x"},
        {"..foo", base + "/..foo"},
    };
    for (const Case &c : cases) {
        const auto got = ProgramPaths::confine(base, c.rel);
        ASSERT_TRUE(got.has_value()) << qPrintable(c.rel);
        EXPECT_EQ(*got, c.expected);
    }
}

TEST(ProgramPaths, ConfineRefusesEscapes)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("base");
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(base + "/sub"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, base + "/out"));                       // absolute link out
    ASSERT_TRUE(QFile::link("../../outside", base + "/sub/rel"));           // relative link out
    ASSERT_TRUE(QFile::link(outside + "/not-yet", base + "/dangling"));     // dangling link out
    ASSERT_TRUE(QFile::link(base + "/loop2", base + "/loop1"));
    ASSERT_TRUE(QFile::link(base + "/loop1", base + "/loop2"));
    // Refused as well: an empty path, or one that resolves to the base itself ("." and "sub/..").
    // Also absolute paths in either slash style, drive letters with or without a separator, and
    // UNC paths. So are links leading out, by absolute or relative target, a dangling target
    // outside, and a link loop.
    const char *cases[] = {
        "",
        "..",
        "../outside/x",
        "sub/../../outside",
        "..\\outside\\x",
        "/etc/passwd",
        "\\etc\\passwd",
        "C:\\Windows\\x",
        "c:x",
        "\\\\server\\share\\x",
        "//server/share",
        ".",
        "sub/..",
        "out/x.txt",
        "out",
        "sub/rel/x",
        "dangling",
        "loop1/x",
    };
    for (const char *rel : cases)
        EXPECT_FALSE(ProgramPaths::confine(base, QString::fromUtf8(rel)).has_value()) << rel;
    // An embedded NUL character makes the path refused.
    EXPECT_FALSE(ProgramPaths::confine(base, QStringLiteral("a") + QChar(0) + "b").has_value());
}

TEST(ProgramPaths, IsInsideResolvesLinksOfBothSides)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("real");
    ASSERT_TRUE(QDir().mkpath(real + "/a"));
    ASSERT_TRUE(QFile::link(real, dir.filePath("alias")));
    // The link is resolved on whichever side it appears. A path equal to the base counts as
    // inside. A sibling whose name merely begins with the base's name does not, and neither does
    // an empty base.
    EXPECT_TRUE(ProgramPaths::isInside(dir.filePath("alias"), real + "/a/file"));
    EXPECT_TRUE(ProgramPaths::isInside(real, dir.filePath("alias/a")));
    EXPECT_TRUE(ProgramPaths::isInside(real, real));
    EXPECT_FALSE(ProgramPaths::isInside(real, dir.filePath("realm/x"))); // prefix of a name only
    EXPECT_FALSE(ProgramPaths::isInside(real + "/a", real));
    EXPECT_FALSE(ProgramPaths::isInside(QString(), real));
}
