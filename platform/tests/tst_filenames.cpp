// File names made from names the user gave: cut to the 255 bytes one name may have here, at a
// character boundary, and still apart when two long names begin alike.
#include "AtomicFile.h"
#include "FileNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FileNames, FitCutsAtACharacterAndKeepsNamesApart)
{
    const QString copy = QStringLiteral("-副本");
    QString grown = QStringLiteral("基础表");
    for (int i = 0; i < 190; ++i)
        grown += copy;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        QString prefix, name, extension;
    };
    const Case cases[] = {
        {QStringLiteral("3)"), grown, QStringLiteral(".xlsx")},
        {QStringLiteral("199)"), grown + QStringLiteral("甲"), QStringLiteral(".xlsx")},
        {{}, QString(200, QLatin1Char('a')) + emoji.repeated(30), QStringLiteral(".pdf")},
        {{}, QStringLiteral("a").repeated(300), QStringLiteral(".xlsx")},
        {{}, QStringLiteral("表").repeated(84), QStringLiteral(".xlsx")},   // 252 + 5 bytes
    };
    // A name of the longest length is written too (the file written aside takes a shorter name).
    QStringList made{QString(250, QLatin1Char('a')) + QStringLiteral(".xlsx")};
    for (const Case &c : cases) {
        const QString fitted = FileNames::fit(c.prefix, c.name, c.extension);
        SCOPED_TRACE(fitted.toStdString());
        EXPECT_LE(QFile::encodeName(fitted).size(), 255);
        EXPECT_GT(QFile::encodeName(fitted).size(), 240);
        EXPECT_TRUE(fitted.startsWith(c.prefix));
        EXPECT_TRUE(fitted.endsWith(c.extension));
        // What is kept of the name is its beginning, whole characters only.
        const QString kept = fitted.mid(c.prefix.size(), fitted.size() - c.prefix.size() - c.extension.size() - 7);
        EXPECT_TRUE(c.name.startsWith(kept));
        EXPECT_FALSE(kept.back().isHighSurrogate());
        EXPECT_EQ(fitted.mid(fitted.size() - c.extension.size() - 7, 1), QStringLiteral("~"));
        made << fitted;
    }
    // Two names alike in their first 255 bytes still give two names.
    EXPECT_NE(FileNames::fit({}, grown, {}), FileNames::fit({}, grown + QStringLiteral("甲"), {}));
    EXPECT_EQ(FileNames::fit({}, grown, {}), FileNames::fit({}, grown, {}));
    // A name that fits stays as it is.
    EXPECT_EQ(FileNames::fit(QStringLiteral("1)"), QStringLiteral("基础表"), QStringLiteral(".xlsx")),
              QStringLiteral("1)基础表.xlsx"));
    EXPECT_EQ(FileNames::fit({}, QStringLiteral("表").repeated(83), QStringLiteral(".xlsx")),
              QStringLiteral("表").repeated(83) + QStringLiteral(".xlsx"));

    // And the file system takes every one of them.
    QTemporaryDir dir;
    for (const QString &name : std::as_const(made)) {
        QString error;
        EXPECT_TRUE(AtomicFile::write(dir.filePath(name), "x", &error)) << error.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), made.size());
}
