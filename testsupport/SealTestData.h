#pragma once
// Seal databases and seal pictures for the tests of the seal store and of what uses it.
#include "SqliteDb.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace SealTestData {

// A small PNG picture of one colour.
inline QByteArray pngBytes(const QColor &colour, int size = 8)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A new SystemData.db at `path` (its folder made) with the empty seal table as shipped.
inline bool createSealDatabase(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    SqliteDb db;
    return db.open(path, SqliteDb::OpenMode::ReadWriteCreate)
           && db.exec(QStringLiteral("CREATE TABLE Stampery (ID INTEGER PRIMARY KEY, Name VARCHAR(255), "
                                     "SubordinateUnit VARCHAR(255), \"Desc\" TEXT, MarkingFile BLOB, "
                                     "MoreX VARCHAR(255), SortX INTEGER)"));
}

// A new SystemData.db at `path` holding one seal with a red PNG picture, stored as ".png".
inline bool createSealDatabaseWithSeal(const QString &path, int id, const QString &name)
{
    if (!createSealDatabase(path))
        return false;
    SqliteDb db;
    return db.open(path, SqliteDb::OpenMode::ReadWrite)
           && db.exec(QStringLiteral("INSERT INTO Stampery VALUES (?, ?, NULL, NULL, ?, '.png', 1)"),
                      {id, name, pngBytes(Qt::red, 16)});
}

} // namespace SealTestData
