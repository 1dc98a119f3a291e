#include "Patternkit.h"

#include "SqliteDb.h"

#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <limits>

using Packet::Field;
using Packet::FieldType;

namespace {

const QString kPatternkit = QStringLiteral("Patternkit");
const QString kPartData = QStringLiteral("PartData");
const QString kXType = QStringLiteral("XType");

Field field(const char *name, FieldType type, int size = 0, bool key = false, bool autoinc = false)
{
    Field f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    f.key = key;
    f.autoinc = autoinc;
    return f;
}

// "the file is missing" is a plain existence test; a folder is not a library file.
bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Turns what SQLite holds into a value the packet field can carry: files written by other
// tools may keep numbers as text or sheet text as TEXT instead of BLOB.
QVariant coerce(const QVariant &value, FieldType type)
{
    if (!value.isValid())
        return {};
    const int id = value.typeId();
    switch (type) {
    case FieldType::Int:
        if (id == QMetaType::LongLong)
            return value;
        if (id == QMetaType::Double) {
            // Only doubles that a 64-bit integer holds convert; anything else would be undefined.
            const double d = std::trunc(value.toDouble());
            const bool fits = std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
            return fits ? QVariant(qint64(d)) : QVariant();
        }
        if (id == QMetaType::QString) {
            bool ok = false;
            const qint64 n = value.toString().trimmed().toLongLong(&ok);
            return ok ? QVariant(n) : QVariant();
        }
        return {};
    case FieldType::Float:
        if (id == QMetaType::Double)
            return value;
        if (id == QMetaType::LongLong)
            return QVariant(value.toDouble());
        if (id == QMetaType::QString) {
            bool ok = false;
            const double d = value.toString().trimmed().toDouble(&ok);
            return ok ? QVariant(d) : QVariant();
        }
        return {};
    case FieldType::Text:
    case FieldType::Memo:
        if (id == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(value.toByteArray()));
        return QVariant(value.toString());
    case FieldType::Blob:
        if (id == QMetaType::QByteArray)
            return value;
        return QVariant(value.toString().toUtf8());
    }
    return {};
}

// Reads every row of `table` in the given field order. Fields the file lacks travel as null;
// only names from the fixed field list ever reach the SQL text.
bool readTable(SqliteDb &db, const QString &table, const QList<Field> &fields,
               Packet::DataPacket *packet, QString *error)
{
    const auto present = db.columns(table);
    if (!present) {
        *error = db.errorText();
        return false;
    }
    if (present->isEmpty()) {
        *error = QStringLiteral("no table %1").arg(table);
        return false;
    }
    QSet<QString> have;
    for (const QString &name : *present)
        have.insert(name.toLower());

    QStringList selected;
    QList<int> sourceColumn;   // per field: column of the SELECT, or -1 for null
    for (const Field &f : fields) {
        if (have.contains(f.name.toLower())) {
            sourceColumn.append(int(selected.size()));
            selected.append(SqliteDb::quoteIdentifier(f.name));
        } else {
            sourceColumn.append(-1);
        }
    }
    packet->table = table;
    packet->fields = fields;
    packet->rows.clear();
    // A table without any of the known columns still has rows; count them with a constant.
    const QString sql = QStringLiteral("SELECT %1 FROM %2")
                            .arg(selected.isEmpty() ? QStringLiteral("1") : selected.join(QLatin1String(", ")),
                                 SqliteDb::quoteIdentifier(table));
    SqliteStatement statement = db.prepare(sql);
    if (!statement.isValid()) {
        *error = db.errorText();
        return false;
    }
    for (;;) {
        const auto step = statement.step();
        if (step == SqliteStatement::Step::Done)
            return true;
        if (step == SqliteStatement::Step::Error) {
            *error = db.errorText();
            packet->rows.clear();
            return false;
        }
        QVariantList row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row.append(sourceColumn[i] < 0 ? QVariant() : coerce(statement.value(sourceColumn[i]), fields[i].type));
        packet->rows.append(row);
    }
}

const Field *findField(const QList<Field> &fields, const QString &name)
{
    for (const Field &f : fields) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

// Builds and runs the statement of one change, where-key-only. False when the change is refused
// or touches no row (the row was deleted or its key changed meanwhile).
bool applyChange(SqliteDb &db, const QString &table, const QList<Field> &fields,
                 const Packet::Change &change)
{
    // Names are checked per change, so that one bad change fails alone.
    Packet::Delta single;
    single.table = table;
    single.changes.append(change);
    if (!single.checkAgainst(fields))
        return false;

    QStringList assignments;
    QStringList columns;
    QVariantList params;
    for (const auto &[name, value] : change.values) {
        const Field *f = findField(fields, name);
        if (!f)
            return false;
        columns.append(SqliteDb::quoteIdentifier(f->name));
        params.append(value);
    }
    QStringList where;
    QVariantList keyParams;
    for (const auto &[name, value] : change.key) {
        const Field *f = findField(fields, name);
        if (!f)
            return false;
        where.append(SqliteDb::quoteIdentifier(f->name) + QLatin1String(" IS ?"));
        keyParams.append(value);
    }
    const QString quotedTable = SqliteDb::quoteIdentifier(table);

    switch (change.op) {
    case Packet::ChangeOp::Insert: {
        QString sql;
        if (columns.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable);
        } else {
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks.append(QStringLiteral("?"));
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quotedTable, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
        }
        return db.exec(sql, params);
    }
    case Packet::ChangeOp::Update: {
        // Without a key the statement would reach every row: refused.
        if (where.isEmpty())
            return false;
        if (columns.isEmpty())
            return true;   // nothing changed
        for (const QString &c : columns)
            assignments.append(c + QLatin1String(" = ?"));
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                .arg(quotedTable, assignments.join(QLatin1String(", ")),
                                     where.join(QLatin1String(" AND ")));
        return db.exec(sql, params + keyParams) && db.changes() > 0;
    }
    case Packet::ChangeOp::Delete: {
        if (where.isEmpty())
            return false;
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2")
                                .arg(quotedTable, where.join(QLatin1String(" AND ")));
        return db.exec(sql, keyParams) && db.changes() > 0;
    }
    }
    return false;
}

std::optional<Packet::Delta> parseDelta(const QByteArray &bytes, const QString &table, QString *error)
{
    auto delta = Packet::Delta::fromCbor(bytes, error);
    if (!delta)
        return std::nullopt;
    if (!delta->table.isEmpty() && delta->table.compare(table, Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("the delta is for table %1, not %2").arg(delta->table, table);
        return std::nullopt;
    }
    return delta;
}

// Applies every change to `table` inside the caller's open transaction; each change stands
// alone. The number that failed, or nullopt when the table is not there at all.
std::optional<int> applyDelta(SqliteDb &db, const QString &table, const QList<Field> &fields,
                              const Packet::Delta &delta, QString *error)
{
    if (!db.tableExists(table)) {
        *error = QStringLiteral("no table %1").arg(table);
        return std::nullopt;
    }
    int failed = 0;
    for (const Packet::Change &change : delta.changes) {
        if (!applyChange(db, table, fields, change))
            ++failed;
    }
    return failed;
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

TPatternkit::Status TPatternkit::openTemplate(SqliteDb &db, bool forWriting)
{
    m_error.clear();
    if (!fileExists(m_fileName)) {
        m_error = QStringLiteral("file not found: %1").arg(m_fileName);
        return Status::Missing;
    }
    // Read-write opens a read-only file read-only; only the upgrade needs to write.
    if (!db.open(m_fileName, SqliteDb::OpenMode::ReadWrite, BusyTimeoutMs)) {
        m_error = db.errorText();
        return Status::Error;
    }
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
    return readTable(db, kPatternkit, patternkitFields(), packet, &m_error) ? Status::Ok : Status::Error;
}

std::optional<int> TPatternkit::UpdateData(const QByteArray &bytes)
{
    m_error.clear();
    const auto delta = parseDelta(bytes, kPatternkit, &m_error);
    if (!delta)
        return std::nullopt;
    SqliteDb db;
    if (openTemplate(db, true) != Status::Ok)
        return std::nullopt;
    const auto failed = applyDelta(db, kPatternkit, patternkitFields(), *delta, &m_error);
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
    if (openTemplate(db, false) != Status::Ok)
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
    if (!db.open(fileName, SqliteDb::OpenMode::ReadOnly, BusyTimeoutMs)) {
        m_error = db.errorText();
        return false;
    }
    const auto root = db.scalar(QStringLiteral("SELECT P_ItemID FROM PartData WHERE IsRoot = 1 LIMIT 1"));
    if (!root) {
        m_error = db.errorText();
        return false;
    }
    const QVariant rootValue = coerce(*root, FieldType::Int);
    const qint64 rootId = rootValue.isValid() ? rootValue.toLongLong() : 0;
    if (!readTable(db, kPartData, partDataFields(), packet, &m_error))
        return false;
    *rootParentId = (rootId >= std::numeric_limits<int>::min() && rootId <= std::numeric_limits<int>::max())
                        ? int(rootId) : 0;
    return true;
}

std::optional<int> TPatternkit::UpdatePartData(const QString &fileName, const QByteArray &bytes)
{
    m_error.clear();
    const auto delta = parseDelta(bytes, kPartData, &m_error);
    if (!delta)
        return std::nullopt;
    if (!fileExists(fileName)) {
        m_error = QStringLiteral("file not found: %1").arg(fileName);
        return std::nullopt;
    }
    SqliteDb db;
    if (!db.open(fileName, SqliteDb::OpenMode::ReadWrite, BusyTimeoutMs)) {
        m_error = db.errorText();
        return std::nullopt;
    }
    if (db.isReadOnly()) {
        m_error = QStringLiteral("the file is read-only: %1").arg(fileName);
        return std::nullopt;
    }
    SqliteTransaction transaction(db, true);
    if (!transaction.isActive()) {
        m_error = db.errorText();
        return std::nullopt;
    }
    const auto failed = applyDelta(db, kPartData, partDataFields(), *delta, &m_error);
    if (!failed || !transaction.commit()) {
        if (m_error.isEmpty())
            m_error = db.errorText();
        return std::nullopt;
    }
    return failed;
}
