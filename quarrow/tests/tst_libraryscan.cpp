// The library scan: "AppConfig.xml" orders the libraries found under "系统数据".
#include "AppConfig.h"
#include "GbkText.h"
#include "LibraryScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct LibraryScanTest : ::testing::Test {
    QTemporaryDir dir;
    void touch(const QString &relative, const QByteArray &data = "x")
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void config(const QString &templates)
    {
        touch(QStringLiteral("AppConfig.xml"),
              Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><configuration><appSettings/>"
                                         "<x><APPTEMPLATES>%1</APPTEMPLATES></x><appTemplates><add name=\"C\" ord=\"0\"/>"
                                         "</appTemplates></configuration>")
                              .arg(templates)));
    }
    QStringList names(const QList<TExtendInfo> &list)
    {
        QStringList n;
        for (const auto &i : list)
            n.append(i.Name);
        return n;
    }
    QList<TExtendInfo> offered()
    {
        TLibraryScan scan;
        QString error;
        EXPECT_TRUE(ScanLibraryFiles(scan, &error, dir.path())) << qPrintable(error);
        return scan.offered();
    }
};

TEST_F(LibraryScanTest, AppTemplatesOrderTheLibraries)
{
    for (const char *f : {"A.dbx", "B.DBX", "C.dbx", "notes.txt", "D.dbx.bak"})
        touch(QString::fromLatin1(f));
    // The first appTemplates element at any depth counts, whatever its letter case.
    config(QStringLiteral("<add name=\"A\" ord=\"1\"/><add name=\"B\" ord=\"0\"/>"));
    EXPECT_EQ(names(offered()), (QStringList{"B", "A", "C"}));

    // An ord outside the slots hides the library; a later library in the same slot replaces it;
    // an entry without a file leaves its slot empty; "ord" that is no number counts as 0.
    config(QStringLiteral("<add name=\"A\" ord=\"5\"/><add name=\"B\" ord=\"x\"/><add name=\"Z\" ord=\"1\"/>"));
    TLibraryScan scan;
    ASSERT_TRUE(ScanLibraryFiles(scan, nullptr, dir.path()));
    ASSERT_EQ(scan.slots.size(), 3);
    EXPECT_EQ(scan.slots[0]->Name, QStringLiteral("B"));
    EXPECT_FALSE(scan.slots[1]);
    EXPECT_FALSE(scan.slots[2]);
    EXPECT_EQ(names(scan.offered()), (QStringList{"B", "C"}));
}

TEST_F(LibraryScanTest, SubFoldersGiveBackslashPaths)
{
    touch(QStringLiteral("甲/名称.dbx"));
    touch(QStringLiteral("甲/乙/深.dbx"));
    touch(QStringLiteral(".hidden/h.dbx"));
    touch(QStringLiteral("顶.dbx"));
    const QList<TExtendInfo> list = offered(); // no AppConfig.xml: everything in the order found
    EXPECT_EQ(list, (QList<TExtendInfo>{{"深", "甲\\乙\\深.dbx"}, {"名称", "甲\\名称.dbx"}, {"顶", "顶.dbx"}}));
}

TEST_F(LibraryScanTest, DamagedSettingsFileIsReported)
{
    touch(QStringLiteral("A.dbx"));
    touch(QStringLiteral("AppConfig.xml"), "<configuration><appTemplates>");
    TLibraryScan scan;
    QString error;
    EXPECT_FALSE(ScanLibraryFiles(scan, &error, dir.path()));
    EXPECT_TRUE(error.contains(QStringLiteral("AppConfig.xml")));
}

} // namespace
