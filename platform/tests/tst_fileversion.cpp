/*
 * Checks FileVersion: own() and read() of the running executable must both give the build's
 * QUARROW_VERSION. read() must find a well-formed version mark anywhere in a file's bytes, or else
 * give 0.0.0.0. compare() must order versions number by number.
 */
#include "FileBytes.h"
#include "FileVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testfiles::writeRaw;

} // namespace

TEST(FileVersion, OwnBinaryCarriesItsVersion)
{
    EXPECT_EQ(FileVersion::own(), QStringLiteral(QUARROW_VERSION));
    EXPECT_EQ(FileVersion::read(QCoreApplication::applicationFilePath()), QStringLiteral(QUARROW_VERSION));
}

TEST(FileVersion, ReadFindsTheMarkAnywhereAndOnlyAWellFormedOne)
{
    QTemporaryDir dir;
    const QByteArray mark("QUARROW-FILE-VERSION:");
    struct Case { QByteArray bytes; const char *version; };
    const Case cases[] = {
        {"junk" + mark + "2.3.4.5" + '\0' + "tail", "2.3.4.5"},
        {mark + '\0' + "x" + mark + "1.2" + '\0', "1.2"},          // a bare mark is skipped
        {mark + "1.2.x" + '\0', "0.0.0.0"},
        {mark + "1..2" + '\0', "0.0.0.0"},
        {mark + "1.2.3", "0.0.0.0"},                              // no NUL: cut off
        {QByteArray(), "0.0.0.0"},
        {"plain text", "0.0.0.0"},
        {QByteArray(1 << 20, 'a').left((1 << 20) - 10) + mark + "9.8.7.6" + '\0', "9.8.7.6"}, // across chunks
    };
    const QString path = dir.filePath("bin");
    for (const Case &c : cases) {
        writeRaw(path, c.bytes);
        EXPECT_EQ(FileVersion::read(path), QLatin1String(c.version)) << c.bytes.left(60).constData();
    }
    EXPECT_EQ(FileVersion::read(dir.filePath("missing")), QStringLiteral("0.0.0.0"));
}

TEST(FileVersion, CompareIsNumericPartByPart)
{
    struct Case { const char *a; const char *b; int result; };
    const Case cases[] = {
        {"1.0.0.10", "1.0.0.9", 1}, {"1.2", "1.2.0.0", 0}, {"1.2", "1.2.0.1", -1},
        {"2.0", "10.0", -1},        {"0.0.0.0", "", 0},    {"1.0.0.1", "1.0.0.1", 0},
        {"1.x", "1.0", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FileVersion::compare(QLatin1String(c.a), QLatin1String(c.b)), c.result) << c.a << " " << c.b;
        EXPECT_EQ(FileVersion::compare(QLatin1String(c.b), QLatin1String(c.a)), -c.result) << c.b << " " << c.a;
    }
}
