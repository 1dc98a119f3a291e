/*
 * TStampery reads and writes the `Stampery` table of a SQLite file, by default the program
 * folder's SystemData.db. Every public call opens its own SqliteDb through open(), which reports a
 * missing file as Missing rather than letting SQLite create it and refuses a writable request that
 * came back read-only. The work itself goes to PacketTable helpers. m_error is cleared on each
 * call and holds the reason for the last failure. NextKey and NextSort share nextValue, which
 * turns the result of one SQL query into a positive int or -1.
 */
#include "StamperyStore.h"

#include "PacketTable.h"
#include "ProgramPaths.h"
#include "SqliteDb.h"

#include <QFileInfo>
#include <limits>

using Packet::FieldType;
using PacketTable::field;

namespace {

// One table name is used for reading, parsing deltas and applying them, so a delta is checked
// against the same table that is read.
const QString kStampery = QStringLiteral("Stampery");

} // namespace

TStampery::TStampery(const QString &databasePath)
    : m_path(databasePath.isEmpty() ? defaultDatabasePath() : databasePath)
{
}

QString TStampery::defaultDatabasePath()
{
    return ProgramPaths::programPath(QStringLiteral("系统数据\\SystemData.db"));
}

QList<Packet::Field> TStampery::stamperyFields()
{
    // The order here is the column order of every packet; the `true` on ID marks it as the key
    // field, which the tests read as fields[0].key.
    return {
        field("ID", FieldType::Int, 0, true),
        field("Name", FieldType::Text, 255),
        field("SubordinateUnit", FieldType::Text, 255),
        field("Desc", FieldType::Memo),
        field("MarkingFile", FieldType::Blob),
        field("MoreX", FieldType::Text, 255),
        field("SortX", FieldType::Int),
    };
}

TStampery::Status TStampery::open(SqliteDb &db, bool forWriting)
{
    m_error.clear();
    // SQLite would create a missing file on a read-write open: test first, and never create.
    if (!QFileInfo(m_path).isFile()) {
        m_error = QStringLiteral("file not found: %1").arg(m_path);
        return Status::Missing;
    }
    if (!db.open(m_path, forWriting ? SqliteDb::OpenMode::ReadWrite : SqliteDb::OpenMode::ReadOnly,
                 BusyTimeoutMs)) {
        m_error = db.errorText();
        return Status::Error;
    }
    // A file can open yet still be read-only. Failing here turns that into one up-front nullopt
    // instead of a failure on every change.
    if (forWriting && db.isReadOnly()) {
        m_error = QStringLiteral("the database is read-only: %1").arg(m_path);
        return Status::Error;
    }
    return Status::Ok;
}

TStampery::Status TStampery::GetData(Packet::DataPacket *packet)
{
    SqliteDb db;
    const Status status = open(db, false);
    if (status != Status::Ok)
        return status;
    // The last argument orders rows by ID, so a packet's rows come out in key order whatever order
    // they were inserted in.
    return PacketTable::read(db, kStampery, stamperyFields(), packet, &m_error, QStringLiteral("ID"))
               ? Status::Ok : Status::Error;
}

std::optional<int> TStampery::UpdateData(const QByteArray &bytes)
{
    m_error.clear();
    // The delta is parsed before the database is opened, so bytes that are not a valid delta never
    // touch the file.
    const auto delta = PacketTable::parseDelta(bytes, kStampery, &m_error);
    if (!delta)
        return std::nullopt;
    SqliteDb db;
    if (open(db, true) != Status::Ok)
        return std::nullopt;
    return PacketTable::applyDeltaInTransaction(db, kStampery, stamperyFields(), *delta, &m_error);
}

int TStampery::nextValue(const QString &sql)
{
    SqliteDb db;
    if (open(db, false) != Status::Ok)
        return -1;
    const auto value = db.scalar(sql);
    // A missing or invalid result counts as an error, and db.errorText() explains it.
    if (!value || !value->isValid()) {
        m_error = db.errorText();
        return -1;
    }
    const QVariant number = PacketTable::coerce(*value, FieldType::Int);
    const qint64 n = number.isValid() ? number.toLongLong() : -1;
    // Coalesce gives at least 1 on an empty table. This check still rejects results outside int: a
    // largest ID of 2147483647 gives 2147483648, so the call returns -1.
    if (n < 1 || n > std::numeric_limits<int>::max()) {
        m_error = QStringLiteral("next number out of range");
        return -1;
    }
    return int(n);
}

int TStampery::NextKey()
{
    // Holes are not reused: IDs 1, 2 and 7 give 8.
    return nextValue(QStringLiteral("SELECT Coalesce(Max(ID)+1, 1) AS NewKey FROM Stampery"));
}

int TStampery::NextSort()
{
    return nextValue(QStringLiteral("SELECT Coalesce(Max(SortX)+1, 1) AS NewSort FROM Stampery"));
}
