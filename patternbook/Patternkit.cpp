#include "Patternkit.h"

#include "PacketTable.h"
#include "SqliteDb.h"

#include <QFileInfo>
#include <limits>

using Packet::Field;
using Packet::FieldType;

namespace {

const QString kPatternkit = QStringLiteral("Patternkit");
const QString kPartData = QStringLiteral("PartData");
const QString kXType = QStringLiteral("XType");

using PacketTable::field;

// "the file is missing" is a plain existence test; a folder is not a library file.
bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

QList<Field> TPatternkit::patternkitFields()
{
    return {
        field("iPartIndex", FieldType::Int),
        field("ItemID", FieldType::Int, 0, true, true),
        field("PrepOrdNum", FieldType::Text, 50),
        field("BreakChar", FieldType::Text, 50),
        field("Name", FieldType::Text, 255),
        field("TypeID", FieldType::Int),
        field("P_ItemID", FieldType::Int),
        field("FileObj", FieldType::Blob),
        field("FileObjX", FieldType::Blob),
        field("SpellingCode", FieldType::Text, 255),
        field("Password", FieldType::Text, 50),
        field("XType", FieldType::Int),
    };
}

QList<Field> TPatternkit::partDataFields()
{
    // `ItemID` is a plain integer here: the table has no key, so only inserts can find their way.
    return {
        field("iPartIndex", FieldType::Int),
        field("ItemID", FieldType::Int),
        field("Name", FieldType::Text, 255),
        field("TypeID", FieldType::Int),
        field("P_ItemID", FieldType::Int),
        field("FileObj", FieldType::Blob),
        field("FileObjX", FieldType::Blob),
        field("IsRoot", FieldType::Int),
        field("SpellingCode", FieldType::Text, 255),
        field("PrepOrdNum", FieldType::Text, 50),
        field("BreakChar", FieldType::Text, 50),
        field("Password", FieldType::Text, 50),
    };
}

bool TPatternkit::open(SqliteDb &db, const QString &fileName, bool readOnly)
{
    db.setWorkLimit(m_limits.workSteps);
    db.setValueSizeLimit(m_limits.maxValueBytes);
    // Read-write opens a read-only file read-only.
    if (!db.open(fileName, readOnly ? SqliteDb::OpenMode::ReadOnly : SqliteDb::OpenMode::ReadWrite, BusyTimeoutMs)) {
        m_error = db.errorText();
        return false;
    }
    return true;
}

// The statements of this store read only tables stored in the file, never a view of that name.
bool TPatternkit::requireStoredTable(SqliteDb &db, const QString &table)
{
    if (db.isStoredTable(table))
        return true;
    m_error = db.errorText().isEmpty() ? QStringLiteral("no table %1").arg(table) : db.errorText();
    return false;
}

PacketTable::ReadLimits TPatternkit::readLimits() const
{
    PacketTable::ReadLimits limits;
    limits.maxRows = m_limits.maxRows;
    limits.maxBytes = m_limits.maxBytes;
    return limits;
}

TPatternkit::Status TPatternkit::openTemplate(SqliteDb &db, bool forWriting)
{
    m_error.clear();
    if (!fileExists(m_fileName)) {
        m_error = QStringLiteral("file not found: %1").arg(m_fileName);
        return Status::Missing;
    }
    // Only the upgrade needs to write.
    if (!open(db, m_fileName, false))
        return Status::Error;
    // SQLite opens a file it may not write read-only; no change could land there.
    if (forWriting && db.isReadOnly()) {
        m_error = QStringLiteral("the file is read-only: %1").arg(m_fileName);
        return Status::Error;
    }
    // A writer takes the write lock first, so that the upgrade and its changes wait only once.
    if (forWriting && !db.begin(true)) {
        m_error = db.errorText();
        return Status::Error;
    }
    if (!requireStoredTable(db, QStringLiteral("DVer")))
        return Status::Error;
    const auto version = db.scalar(QStringLiteral("SELECT \"Version\" FROM DVer LIMIT 1"));
    if (!version) {
        m_error = db.errorText();
        return Status::Error;
    }
    // Byte-wise, so an empty or missing version counts as old.
    if (version->toString().toUtf8() <= QByteArrayLiteral("1.0")) {
        if (forWriting) {
            upgradeSchema(db);
        } else {
            // A file that cannot be written (read-only, locked) stays as it is and is still
            // read; its rows then carry a null `XType`.
            SqliteTransaction transaction(db, true);
            if (transaction.isActive()) {
                upgradeSchema(db);
                transaction.commit();
            }
        }
    }
    return Status::Ok;
}

// Adds the `XType` columns and marks the file "1.1" only when both columns are really there;
// runs inside the caller's transaction, so the version and the columns land together.
bool TPatternkit::upgradeSchema(SqliteDb &db)
{
    auto hasXType = [&db](const QString &table) {
        const auto columns = db.columns(table);
        return columns && columns->contains(kXType, Qt::CaseInsensitive);
    };
    for (const QString &table : {kPartData, kPatternkit}) {
        if (!hasXType(table))
            db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN XType INTEGER").arg(SqliteDb::quoteIdentifier(table)));
    }
    if (!hasXType(kPartData) || !hasXType(kPatternkit))
        return false;   // keep the column that could be added; the version stays
    return db.exec(QStringLiteral("UPDATE DVer SET \"Version\" = '1.1'"));
}

TPatternkit::Status TPatternkit::GetData(Packet::DataPacket *packet)
{
    SqliteDb db;
    const Status status = openTemplate(db, false);
    if (status != Status::Ok)
        return status;
    return PacketTable::read(db, kPatternkit, patternkitFields(), packet, &m_error, {}, readLimits())
               ? Status::Ok : Status::Error;
}

std::optional<int> TPatternkit::UpdateData(const QByteArray &bytes)
{
    m_error.clear();
    const auto delta = PacketTable::parseDelta(bytes, kPatternkit, &m_error);
    if (!delta)
        return std::nullopt;
    SqliteDb db;
    if (openTemplate(db, true) != Status::Ok)
        return std::nullopt;
    const auto failed = PacketTable::applyDelta(db, kPatternkit, patternkitFields(), *delta, &m_error);
    if (!failed || !db.commit()) {
        if (m_error.isEmpty())
            m_error = db.errorText();
        db.rollback();
        return std::nullopt;
    }
    return failed;
}

int TPatternkit::NextKey()
{
    SqliteDb db;
    if (openTemplate(db, false) != Status::Ok || !requireStoredTable(db, kPatternkit))
        return -1;
    const auto key = db.scalar(QStringLiteral("SELECT Coalesce(Max(ItemID)+1, 1) AS NewKey FROM Patternkit"));
    if (!key || !key->isValid()) {
        m_error = db.errorText();
        return -1;
    }
    const qint64 value = key->toLongLong();
    if (value < 1 || value > std::numeric_limits<int>::max()) {
        m_error = QStringLiteral("next key out of range");
        return -1;
    }
    return int(value);
}

bool TPatternkit::GetPartData(const QString &fileName, int *rootParentId, Packet::DataPacket *packet)
{
    m_error.clear();
    if (!fileExists(fileName)) {
        m_error = QStringLiteral("file not found: %1").arg(fileName);
        return false;
    }
    // Part data is only read here: no upgrade, and a read-only file is fine.
    SqliteDb db;
    if (!open(db, fileName, true) || !requireStoredTable(db, kPartData))
        return false;
    const auto root = db.scalar(QStringLiteral("SELECT P_ItemID FROM PartData WHERE IsRoot = 1 LIMIT 1"));
    if (!root) {
        m_error = db.errorText();
        return false;
    }
    const QVariant rootValue = PacketTable::coerce(*root, FieldType::Int);
    const qint64 rootId = rootValue.isValid() ? rootValue.toLongLong() : 0;
    if (!PacketTable::read(db, kPartData, partDataFields(), packet, &m_error, {}, readLimits()))
        return false;
    *rootParentId = (rootId >= std::numeric_limits<int>::min() && rootId <= std::numeric_limits<int>::max())
                        ? int(rootId) : 0;
    return true;
}

std::optional<int> TPatternkit::UpdatePartData(const QString &fileName, const QByteArray &bytes)
{
    m_error.clear();
    const auto delta = PacketTable::parseDelta(bytes, kPartData, &m_error);
    if (!delta)
        return std::nullopt;
    if (!fileExists(fileName)) {
        m_error = QStringLiteral("file not found: %1").arg(fileName);
        return std::nullopt;
    }
    SqliteDb db;
    if (!open(db, fileName, false))
        return std::nullopt;
    if (db.isReadOnly()) {
        m_error = QStringLiteral("the file is read-only: %1").arg(fileName);
        return std::nullopt;
    }
    return PacketTable::applyDeltaInTransaction(db, kPartData, partDataFields(), *delta, &m_error);
}
