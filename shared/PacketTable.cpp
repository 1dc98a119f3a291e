/*
 * Moves rows between a SQLite table and packet structures. read selects the listed fields into a
 * DataPacket and converts each value to its field type with coerce. applyDelta turns each change
 * of a Delta into one parameterized INSERT, UPDATE or DELETE; parseDelta decodes a CBOR delta and
 * checks its table, and applyDeltaInTransaction runs applyDelta inside one transaction and commits
 * once after all changes. bytesFrom, clearOut and handOut pass bytes across a pointer-and-size
 * interface, and handOut allocates with malloc. Field names are matched ignoring case, and the
 * field list, not the table, decides a packet's columns.
 */
#include "PacketTable.h"

#include "SqliteDb.h"

#include <QSet>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

using Packet::Field;
using Packet::FieldType;

namespace PacketTable {

namespace {

// A linear search ignoring case; the first field with the name wins, and the pointer returned
// points into fields.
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
    // checkAgainst tests this one change against the fields; a refusal counts as one failed
    // change.
    if (!single.checkAgainst(fields))
        return false;

    QStringList columns;
    QVariantList params;
    // Columns and parameters are built in the same order, so the i-th ? binds the i-th value.
    for (const auto &[name, value] : change.values) {
        const Field *f = findField(fields, name);
        if (!f)
            return false;
        // The field's own spelling is quoted, not the change's, so "NAME" in a change becomes the
        // field "Name".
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
            // A change without values inserts a row of column defaults.
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable);
        } else {
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks.append(QStringLiteral("?"));
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quotedTable, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
        }
        // An insert succeeds as soon as the statement runs; no row count is checked.
        return db.exec(sql, params);
    }
    case Packet::ChangeOp::Update: {
        // Without a key the statement would reach every row: refused.
        if (where.isEmpty())
            return false;
        if (columns.isEmpty())
            return true;   // nothing changed
        QStringList assignments;
        for (const QString &c : columns)
            assignments.append(c + QLatin1String(" = ?"));
        const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                .arg(quotedTable, assignments.join(QLatin1String(", ")),
                                     where.join(QLatin1String(" AND ")));
        // Values bind before key parameters, matching SET before WHERE; a statement that touches
        // zero rows counts as failed.
        return db.exec(sql, params + keyParams) && db.changes() > 0;
    }
    case Packet::ChangeOp::Delete: {
        if (where.isEmpty())
            return false;
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2")
                                .arg(quotedTable, where.join(QLatin1String(" AND ")));
        // As with an update, a delete that removes no row counts as failed.
        return db.exec(sql, keyParams) && db.changes() > 0;
    }
    }
    // Reached only for an op value outside the three cases.
    return false;
}

} // namespace

QVariant coerce(const QVariant &value, FieldType type)
{
    // An invalid, null value stays null for every type.
    if (!value.isValid())
        return {};
    const int id = value.typeId();
    switch (type) {
    case FieldType::Int:
        // Only LongLong, Double and QString convert to Int; any other kind, such as a plain int or
        // a bool, gives null.
        if (id == QMetaType::LongLong)
            return value;
        if (id == QMetaType::Double) {
            // Only doubles that a 64-bit integer holds convert; anything else would be undefined.
            const double d = std::trunc(value.toDouble());
            // The bounds are ±2^63 as doubles, and the upper bound is exclusive because 2^63
            // exceeds qint64. So 3.9 truncates to 3, while 1e19 and NaN give null.
            const bool fits = std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
            return fits ? QVariant(qint64(d)) : QVariant();
        }
        if (id == QMetaType::QString) {
            bool ok = false;
            // Surrounding whitespace is trimmed, so " 42 " gives 42 and "4.2" gives null.
            const qint64 n = value.toString().trimmed().toLongLong(&ok);
            return ok ? QVariant(n) : QVariant();
        }
        return {};
    case FieldType::Float:
        if (id == QMetaType::Double)
            return value;
        // A 64-bit integer widens to double and can lose precision above 2^53.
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
        // Bytes are taken as UTF-8 text; anything else goes through QVariant::toString.
        if (id == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(value.toByteArray()));
        return QVariant(value.toString());
    case FieldType::Blob:
        if (id == QMetaType::QByteArray)
            return value;
        // Any other value is stored as the UTF-8 bytes of its text.
        return QVariant(value.toString().toUtf8());
    }
    return {};
}

bool read(SqliteDb &db, const QString &table, const QList<Field> &fields, Packet::DataPacket *packet,
          QString *error, const QString &orderBy, const ReadLimits &limits)
{
    // Emptied first, so that every failure path leaves no rows.
    packet->rows.clear();
    if (!db.isStoredTable(table)) {
        *error = db.errorText().isEmpty() ? QStringLiteral("no table %1").arg(table) : db.errorText();
        return false;
    }
    const auto present = db.columns(table);
    if (!present) {
        *error = db.errorText();
        return false;
    }
    // A table with no columns is reported as missing.
    if (present->isEmpty()) {
        *error = QStringLiteral("no table %1").arg(table);
        return false;
    }
    QSet<QString> have;
    for (const QString &name : *present)
        have.insert(name.toLower());

    QStringList selected;
    QList<int> sourceColumn;   // per field: column of the SELECT, or -1 for null
    // Fields the table lacks still get a slot, filled with null in every row. For fields Id, Name,
    // Note over a table with Id and Note, sourceColumn is 0, -1, 1.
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
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(selected.isEmpty() ? QStringLiteral("1") : selected.join(QLatin1String(", ")),
                           SqliteDb::quoteIdentifier(table));
    // An empty or unknown orderBy, or one naming a field the table lacks, leaves the rows in
    // SQLite's order.
    const Field *order = orderBy.isEmpty() ? nullptr : findField(fields, orderBy);
    if (order && have.contains(order->name.toLower()))
        sql += QLatin1String(" ORDER BY ") + SqliteDb::quoteIdentifier(order->name);
    SqliteStatement statement = db.prepare(sql);
    if (!statement.isValid()) {
        *error = db.errorText();
        return false;
    }
    qint64 bytes = 0;
    for (;;) {
        const auto step = statement.step();
        if (step == SqliteStatement::Step::Done)
            return true;
        if (step == SqliteStatement::Step::Error) {
            *error = db.errorText();
            packet->rows.clear();
            return false;
        }
        // Checked before each new row is built, so a table with exactly maxRows rows succeeds and
        // one more row fails; 0 means no limit.
        if (limits.maxRows > 0 && packet->rows.size() >= limits.maxRows) {
            *error = QStringLiteral("table %1 has more than %2 rows").arg(table).arg(limits.maxRows);
            packet->rows.clear();
            return false;
        }
        QVariantList row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            QVariant value = sourceColumn[i] < 0 ? QVariant() : coerce(statement.value(sourceColumn[i]), fields[i].type);
            // The size is an estimate: bytes count by length and strings at two bytes per UTF-16
            // unit, while numbers and nulls count nothing.
            if (value.typeId() == QMetaType::QByteArray)
                bytes += value.toByteArray().size();
            else if (value.typeId() == QMetaType::QString)
                bytes += value.toString().size() * 2;
            row.append(std::move(value));
        }
        // The total runs across rows, so the limit covers the whole result; 0 turns it off. A
        // failure clears the rows read so far.
        if (limits.maxBytes > 0 && bytes > limits.maxBytes) {
            *error = QStringLiteral("table %1 holds more than %2 bytes").arg(table).arg(limits.maxBytes);
            packet->rows.clear();
            return false;
        }
        packet->rows.append(row);
    }
}

std::optional<Packet::Delta> parseDelta(const QByteArray &bytes, const QString &table, QString *error)
{
    auto delta = Packet::Delta::fromCbor(bytes, error);
    if (!delta)
        return std::nullopt;
    // A delta with an empty table name is accepted for any table; otherwise the names must match,
    // ignoring case.
    if (!delta->table.isEmpty() && delta->table.compare(table, Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("the delta is for table %1, not %2").arg(delta->table, table);
        return std::nullopt;
    }
    return delta;
}

std::optional<int> applyDelta(SqliteDb &db, const QString &table, const QList<Field> &fields,
                              const Packet::Delta &delta, QString *error)
{
    // Only a missing table gives no count; otherwise the result is the number of failed changes,
    // so 0 means every change applied.
    if (!db.tableExists(table)) {
        *error = QStringLiteral("no table %1").arg(table);
        return std::nullopt;
    }
    int failed = 0;
    // Changes run in order, and one failure does not stop the later ones.
    for (const Packet::Change &change : delta.changes) {
        if (!applyChange(db, table, fields, change))
            ++failed;
    }
    return failed;
}

std::optional<int> applyDeltaInTransaction(SqliteDb &db, const QString &table, const QList<Field> &fields,
                                           const Packet::Delta &delta, QString *error)
{
    SqliteTransaction transaction(db, true);
    // No change runs unless the transaction is active.
    if (!transaction.isActive()) {
        *error = db.errorText();
        return std::nullopt;
    }
    const auto failed = applyDelta(db, table, fields, delta, error);
    if (!failed || !transaction.commit()) {
        // error keeps applyDelta's message when it set one, and otherwise takes the database's
        // error text.
        if (error->isEmpty())
            *error = db.errorText();
        return std::nullopt;
    }
    return failed;
}

QByteArray bytesFrom(const unsigned char *data, size_t size)
{
    // Null data, a zero size, or a size beyond qsizetype gives an empty array; otherwise the bytes
    // are copied.
    if (!data || size == 0 || size > size_t(std::numeric_limits<qsizetype>::max()))
        return {};
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

void clearOut(unsigned char **out, size_t *size)
{
    // Either pointer may be null, and a null one is skipped.
    if (out)
        *out = nullptr;
    if (size)
        *size = 0;
}

bool handOut(const Packet::DataPacket &packet, unsigned char **out, size_t *size)
{
    const QByteArray bytes = packet.toCbor();
    // One zero byte is added after the data but not counted in size. The buffer comes from malloc,
    // so it must be released with free.
    auto *buffer = static_cast<unsigned char *>(std::malloc(size_t(bytes.size()) + 1));
    // On allocation failure, out and size are left untouched.
    if (!buffer)
        return false;
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = 0;
    *out = buffer;
    *size = size_t(bytes.size());
    return true;
}

Field field(const char *name, FieldType type, int size, bool key, bool autoinc)
{
    // The Field members not set here keep their default values.
    Field f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    f.key = key;
    f.autoinc = autoinc;
    return f;
}

} // namespace PacketTable
