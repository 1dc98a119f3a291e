// Errors the system reports are told in Chinese: by code, from the system's own words, and in
// the messages of the file writes that every save goes through.
#include "AtomicFile.h"
#include "SystemErrors.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <gtest/gtest.h>

TEST(SystemErrors, CodesAndTheSystemsWordsBecomeChinese)
{
    struct Case {
        int code;
        QString text;
    };
    const Case cases[] = {
        {ENAMETOOLONG, QStringLiteral("文件名太长")},   {ENOSPC, QStringLiteral("磁盘空间不足")},
        {EACCES, QStringLiteral("没有访问权限")},       {EROFS, QStringLiteral("磁盘是只读的，不能写入")},
        {ENOENT, QStringLiteral("文件或文件夹不存在")}, {EDQUOT, QStringLiteral("磁盘配额已用完")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SystemErrors::text(c.code), c.text);
        EXPECT_EQ(SystemErrors::translate(qt_error_string(c.code)), c.text) << qt_error_string(c.code).toStdString();
    }
    EXPECT_EQ(SystemErrors::text(100000), QStringLiteral("系统错误（代码 100000）"));
    EXPECT_EQ(SystemErrors::translate(QStringLiteral("execve: ") + qt_error_string(ENOENT)), QStringLiteral("文件或文件夹不存在"));
    // Words that are no system error's stay as they are.
    EXPECT_EQ(SystemErrors::translate(QStringLiteral("格式不对")), QStringLiteral("格式不对"));

    QFile missing(QStringLiteral("/nonexistent-folder/x"));
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_EQ(SystemErrors::of(missing), QStringLiteral("文件或文件夹不存在"));
}

TEST(SystemErrors, FailedSavesSayWhyInChinese)
{
    QTemporaryDir dir;
    const QString tooLong = dir.filePath(QStringLiteral("表").repeated(86) + QStringLiteral(".xlsx"));   // 263 bytes
    QString error;
    EXPECT_FALSE(AtomicFile::write(tooLong, "x", &error));
    EXPECT_TRUE(error.endsWith(QStringLiteral("：文件名太长。"))) << error.toStdString();
    // Past the file's own path nothing is in the system's English.
    EXPECT_FALSE(error.mid(error.indexOf(QStringLiteral(".xlsx")) + 5).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
        << error.toStdString();

    const QString source = dir.filePath(QStringLiteral("a"));
    ASSERT_TRUE(QFile(source).open(QIODevice::WriteOnly));
    EXPECT_FALSE(AtomicFile::copy(source, tooLong, &error));
    EXPECT_TRUE(error.endsWith(QStringLiteral("：文件名太长。"))) << error.toStdString();
}
