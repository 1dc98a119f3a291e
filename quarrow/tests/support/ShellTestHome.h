#pragma once
// A program folder of its own for each test of the shell: QUARROW_HOME points at a temporary
// folder, message boxes are scripted and the per-run singletons start afresh.
#include "AppManage.h"
#include "MessageService.h"
#include "ProjectNavigationClass.h"
#include "SqliteDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("QUARROW_HOME", m_home.path().toUtf8());
        qputenv("QUARROW_SPLASH_PAUSES", "0");
        // The per-user Windows folder and the registry stand-in stay inside the test's folder.
        qputenv("QUARROW_WINDOWS_DIR", (m_home.path() + QStringLiteral("/Windows")).toUtf8());
        qputenv("QUARROW_REGISTRY_FILE", (m_home.path() + QStringLiteral("/Registry.ini")).toUtf8());
        ReleaseNavigationSettings();
        ReleaseAppManage();
        Messages::beginScript();
        Messages::clearRecords();
    }

    void TearDown() override
    {
        ReleaseNavigationSettings();
        ReleaseAppManage();
        Messages::endScript();
        qunsetenv("QUARROW_HOME");
        qunsetenv("QUARROW_WINDOWS_DIR");
        qunsetenv("QUARROW_REGISTRY_FILE");
    }

    QString home() const { return m_home.path(); }
    QString at(const QString &relative) const { return m_home.path() + QLatin1Char('/') + relative; }
    QString projects() const { return at(QStringLiteral("工程文件")); }

    // A project that names the library "系统数据/shell.dbx", written beside it on first use, so
    // that an editor opening it finds its library.
    static QByteArray defaultProject() { return "<CustomFiles Patternkit=\"shell.dbx\"/>"; }

    // Creates a file (and its folders) below the program folder; returns its full path.
    QString put(const QString &relative, const QByteArray &data = defaultProject())
    {
        if (data == defaultProject())
            putLibrary();
        const QString path = at(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.write(data);
        return path;
    }

    // An empty template library: the tables the editor reads, without rows.
    void putLibrary()
    {
        const QString path = at(QStringLiteral("系统数据/shell.dbx"));
        if (QFileInfo::exists(path))
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        SqliteDb db;
        ASSERT_TRUE(db.open(path, SqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.exec(QStringLiteral(
            "CREATE TABLE DVer (Version VARCHAR(10)); INSERT INTO DVer (Version) VALUES ('1.1');"
            "CREATE TABLE Patternkit (iPartIndex INTEGER, ItemID INTEGER PRIMARY KEY, PrepOrdNum VARCHAR(50), "
            "BreakChar VARCHAR(50), Name VARCHAR(255), TypeID INTEGER, P_ItemID INTEGER, FileObj BLOB, "
            "FileObjX BLOB, SpellingCode VARCHAR(255), Password VARCHAR(50), XType INTEGER);")));
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QStringList texts()
    {
        QStringList result;
        for (const Messages::Record &record : Messages::records())
            result.append(record.text);
        return result;
    }

private:
    QTemporaryDir m_home;
};
