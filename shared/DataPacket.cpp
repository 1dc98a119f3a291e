/*
 * Reads and writes two CBOR formats: a packet, holding a table's fields and rows, and a delta,
 * holding insert, update and delete changes keyed by field name. Both share an envelope map of
 * "fmt", "v" and "table", and the writers emit definite-length maps and arrays. Reading runs in
 * stages: a size cap, a streaming pass that counts items and nesting, a full parse that must use
 * every byte, the envelope check, and then each field and row against its field type. Deltas are
 * parsed without a schema, and checkAgainst later matches their names, value types and keys
 * against a table's fields.
 */
#include "DataPacket.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QSet>

#include <limits>

namespace Packet {

namespace {

// Written as "v", and reading requires exactly this value.
constexpr int FormatVersion = 1;
// Packets carry whole template libraries with their sheet blobs, so the cap is generous; it only
// keeps a hostile or truncated buffer from asking for absurd amounts of memory.
constexpr qsizetype MaxPacketBytes = qsizetype(1) << 30;
// These caps apply to the fields array and to every name (table, field, delta key), counted in
// UTF-16 code units.
constexpr int MaxFields = 4096;
constexpr int MaxNameLength = 1024;
// Small items blow up in memory (a one-byte null becomes a parsed element and a QVariant), so
// the number of items is capped too, and so is nesting: our formats are at most five deep.
constexpr qint64 MaxItems = qint64(1) << 24;
// MaxItems is 2^24 = 16,777,216 items, counting every key, value and container.
constexpr int MaxDepth = 8;

// Always returns false, so callers can return fail(...) directly. error may be null.
bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// In-memory value -> CBOR, by what the QVariant holds. Hosts may hand us plain ints or bools.
void writeValue(QCborStreamWriter &w, const QVariant &v)
{
    if (!v.isValid()) {
        w.append(nullptr);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        w.append(v.toString());
        return;
    case QMetaType::QByteArray:
        w.append(v.toByteArray());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        w.append(v.toDouble());
        return;
    // Booleans and all signed or small integer types are written as CBOR integers, so a bool comes
    // back from plainValue as qint64 0 or 1.
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        w.append(v.toLongLong());
        return;
    // Unsigned 64-bit values keep their full range as CBOR unsigned integers.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        w.append(quint64(v.toULongLong()));
        return;
    // Any other type is written as its string form.
    default:
        w.append(v.toString());
        return;
    }
}

// A value written under a known field type: converted to what the field holds, so that every
// packet we write is one that fromCbor accepts. A value that cannot be converted becomes null.
void writeTypedValue(QCborStreamWriter &w, FieldType type, const QVariant &v)
{
    if (!v.isValid()) {
        w.append(nullptr);
        return;
    }
    bool ok = true;
    switch (type) {
    case FieldType::Int: {
        // A double beyond the 64-bit range (or NaN) has no integer: converting it is undefined.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            // This is the same negated range test as coerce, so NaN, which fails every comparison,
            // also becomes null.
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) {
                w.append(nullptr);
                return;
            }
        }
        // Other values, such as text, ints and in-range doubles, go through QVariant's conversion.
        // Text like "abc" sets ok false and is written as null.
        const qint64 n = v.toLongLong(&ok);
        if (ok)
            w.append(n);
        else
            w.append(nullptr);
        return;
    }
    case FieldType::Float: {
        const double d = v.toDouble(&ok);
        if (ok)
            w.append(d);
        else
            w.append(nullptr);
        return;
    }
    case FieldType::Text:
    case FieldType::Memo:
        // Bytes given to a text field are decoded as UTF-8, so the item written is a CBOR text
        // string, the only form typedValue accepts for text.
        w.append(v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray())
                                                     : v.toString());
        return;
    case FieldType::Blob:
        // Always a byte string, the only form typedValue accepts for a blob.
        w.append(v.toByteArray());
        return;
    }
}

void writeString(QCborStreamWriter &w, const char *key, const QString &value)
{
    w.append(QLatin1StringView(key));
    w.append(value);
}

// CBOR value -> in-memory value, unchecked against any field (deltas without a schema).
std::optional<QVariant> plainValue(const QCborValue &v)
{
    // Booleans, maps, arrays, tags and undefined fall through to nullopt.
    if (v.isNull())
        return QVariant();
    if (v.isInteger())
        return QVariant(qint64(v.toInteger()));
    if (v.isDouble())
        return QVariant(v.toDouble());
    if (v.isString())
        return QVariant(v.toString());
    if (v.isByteArray())
        return QVariant(v.toByteArray());
    return std::nullopt;
}

// CBOR value -> in-memory value for a field of `type`; nullopt when the field cannot hold it.
std::optional<QVariant> typedValue(const QCborValue &v, FieldType type)
{
    // Null fits any field type.
    if (v.isNull())
        return QVariant();
    switch (type) {
    case FieldType::Int:
        // Int takes only CBOR integers: a double such as 3.0 is refused, not truncated.
        if (v.isInteger())
            return QVariant(qint64(v.toInteger()));
        break;
    case FieldType::Float:
        // Float also accepts integers, widened to double, so 7 in a float field becomes 7.0.
        if (v.isDouble())
            return QVariant(v.toDouble());
        if (v.isInteger())
            return QVariant(double(v.toInteger()));
        break;
    case FieldType::Text:
    case FieldType::Memo:
        if (v.isString())
            return QVariant(v.toString());
        break;
    case FieldType::Blob:
        if (v.isByteArray())
            return QVariant(v.toByteArray());
        break;
    }
    return std::nullopt;
}

// A cheap streaming pass before anything is built: counts items and nesting.
bool withinLimits(const QByteArray &bytes, QString *error)
{
    QCborStreamReader r(bytes);
    qint64 items = 0;
    int depth = 0;
    // A scalar root is passed over in one step. A container is entered, and the loop runs until
    // depth is back to 0. Example: {"a":[1,2]} counts 5 items (map, "a", array, 1, 2) and reaches
    // depth 2.
    do {
        if (r.lastError() != QCborError::NoError)
            return fail(error, QStringLiteral("not valid CBOR: %1").arg(r.lastError().toString()));
        // The current container has ended: leave it and go up one level.
        if (depth > 0 && !r.hasNext()) {
            if (!r.leaveContainer())
                return fail(error, QStringLiteral("not valid CBOR: %1").arg(r.lastError().toString()));
            --depth;
            continue;
        }
        if (++items > MaxItems)
            return fail(error, QStringLiteral("too many items"));
        if (r.isArray() || r.isMap()) {
            if (++depth > MaxDepth)
                return fail(error, QStringLiteral("nested too deeply"));
            // The container's contents are counted on later passes; only entering a container
            // raises the depth.
            if (!r.enterContainer())
                return fail(error, QStringLiteral("not valid CBOR: %1").arg(r.lastError().toString()));
        } else if (!r.next()) {
            return fail(error, QStringLiteral("not valid CBOR: %1").arg(r.lastError().toString()));
        }
    } while (depth > 0);
    // Only the first item is walked; bytes after it are caught by readEnvelope's offset check.
    return true;
}

// Parses exactly one CBOR item covering all of `bytes` and checks the envelope.
std::optional<QCborMap> readEnvelope(const QByteArray &bytes, const char *fmt, QString *error)
{
    // Checks run cheapest first, so a huge or deeply nested buffer is refused before QCborValue
    // builds anything.
    if (bytes.isEmpty()) {
        fail(error, QStringLiteral("empty data"));
        return std::nullopt;
    }
    if (bytes.size() > MaxPacketBytes) {
        fail(error, QStringLiteral("data too large (%1 bytes)").arg(bytes.size()));
        return std::nullopt;
    }
    if (!withinLimits(bytes, error))
        return std::nullopt;
    // A fresh reader from the start, separate from the one withinLimits used.
    QCborStreamReader reader(bytes);
    const QCborValue root = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError) {
        fail(error, QStringLiteral("not valid CBOR: %1").arg(reader.lastError().toString()));
        return std::nullopt;
    }
    // The parsed item must end exactly at the end of the buffer, so two packets back to back, or
    // trailing bytes, are refused.
    if (reader.currentOffset() != bytes.size()) {
        fail(error, QStringLiteral("unexpected data after offset %1").arg(reader.currentOffset()));
        return std::nullopt;
    }
    if (!root.isMap()) {
        fail(error, QStringLiteral("top level is not a map"));
        return std::nullopt;
    }
    const QCborMap map = root.toMap();
    const QCborValue f = map.value(QLatin1StringView("fmt"));
    // "fmt" tells the two formats apart, so a delta handed to DataPacket::fromCbor is refused
    // here.
    if (!f.isString() || f.toString() != QLatin1StringView(fmt)) {
        fail(error, QStringLiteral("\"fmt\" is not \"%1\"").arg(QLatin1StringView(fmt)));
        return std::nullopt;
    }
    const QCborValue v = map.value(QLatin1StringView("v"));
    if (!v.isInteger() || v.toInteger() != FormatVersion) {
        fail(error, QStringLiteral("unsupported version"));
        return std::nullopt;
    }
    const QCborValue table = map.value(QLatin1StringView("table"));
    // The table name may be empty, but it must be text no longer than MaxNameLength.
    if (!table.isString() || table.toString().size() > MaxNameLength) {
        fail(error, QStringLiteral("\"table\" missing or not a name"));
        return std::nullopt;
    }
    return map;
}

bool readField(const QCborValue &value, Field *field, QString *error)
{
    if (!value.isMap())
        return fail(error, QStringLiteral("field is not a map"));
    const QCborMap m = value.toMap();
    const QCborValue name = m.value(QLatin1StringView("name"));
    if (!name.isString() || name.toString().isEmpty() || name.toString().size() > MaxNameLength)
        return fail(error, QStringLiteral("field without a valid name"));
    field->name = name.toString();
    // Type names must match exactly in lower case: "int" is known, "Int" is not.
    const std::optional<FieldType> type = fieldTypeFromName(m.value(QLatin1StringView("type")).toString());
    if (!m.value(QLatin1StringView("type")).isString() || !type)
        return fail(error, QStringLiteral("field \"%1\" has an unknown type").arg(field->name));
    field->type = *type;

    const QCborValue size = m.value(QLatin1StringView("size"));
    // An absent size means 0. A negative size, or one above INT_MAX, is refused rather than
    // clamped.
    if (size.isUndefined())
        field->size = 0;
    else if (size.isInteger() && size.toInteger() >= 0 && size.toInteger() <= std::numeric_limits<int>::max())
        field->size = int(size.toInteger());
    else
        return fail(error, QStringLiteral("field \"%1\" has an invalid size").arg(field->name));

    // key and autoinc default to false when absent and must be real booleans when present; 0 and 1
    // are refused.
    for (const auto &[key, target] : {std::pair{"key", &field->key}, std::pair{"autoinc", &field->autoinc}}) {
        const QCborValue b = m.value(QLatin1StringView(key));
        if (b.isUndefined())
            *target = false;
        else if (b.isBool())
            *target = b.toBool();
        else
            return fail(error, QStringLiteral("field \"%1\": \"%2\" is not a boolean")
                                   .arg(field->name, QLatin1StringView(key)));
    }
    return true;
}

void writeNamedValues(QCborStreamWriter &w, const QList<QPair<QString, QVariant>> &values)
{
    // Written with a definite count. Names are not checked for duplicates here, but
    // readNamedValues refuses two names that differ only in case.
    w.startMap(values.size());
    for (const auto &[name, value] : values) {
        w.append(name);
        writeValue(w, value);
    }
    w.endMap();
}

bool readNamedValues(const QCborValue &value, const char *what, QList<QPair<QString, QVariant>> *out,
                     QString *error)
{
    // An absent map reads as no entries and leaves out untouched.
    if (value.isUndefined())
        return true;
    if (!value.isMap())
        return fail(error, QStringLiteral("\"%1\" is not a map").arg(QLatin1StringView(what)));
    QSet<QString> seen;
    const QCborMap m = value.toMap();
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
        const QCborValue k = it.key();
        if (!k.isString() || k.toString().isEmpty() || k.toString().size() > MaxNameLength)
            return fail(error, QStringLiteral("\"%1\" has a key that is not a field name").arg(QLatin1StringView(what)));
        const QString name = k.toString();
        // Two entries for one field would set or match a column twice with different values.
        if (seen.contains(name.toCaseFolded()))
            return fail(error, QStringLiteral("field \"%1\" appears twice in \"%2\"").arg(name, QLatin1StringView(what)));
        seen.insert(name.toCaseFolded());
        // Values are read without a schema, and a boolean or nested value fails here.
        const std::optional<QVariant> v = plainValue(it.value());
        if (!v)
            return fail(error, QStringLiteral("field \"%1\" has a value of an unsupported type").arg(name));
        out->append({name, *v});
    }
    return true;
}

bool valueFits(const QVariant &v, FieldType type)
{
    // Null fits every field. Besides the types plainValue produces, this also takes host-side ints
    // and bools, so a Float field accepts integers but an Int field refuses doubles.
    if (!v.isValid())
        return true;
    switch (type) {
    case FieldType::Int:
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int
               || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::Bool;
    case FieldType::Float:
        return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float
               || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int
               || v.typeId() == QMetaType::UInt;
    case FieldType::Text:
    case FieldType::Memo:
        return v.typeId() == QMetaType::QString;
    case FieldType::Blob:
        return v.typeId() == QMetaType::QByteArray;
    }
    return false;
}

const char *opName(ChangeOp op)
{
    switch (op) {
    case ChangeOp::Insert: return "insert";
    case ChangeOp::Update: return "update";
    case ChangeOp::Delete: return "delete";
    }
    // Fallback for a ChangeOp outside the three cases.
    return "update";
}

} // namespace

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Int: return QStringLiteral("int");
    case FieldType::Float: return QStringLiteral("float");
    case FieldType::Text: return QStringLiteral("text");
    case FieldType::Memo: return QStringLiteral("memo");
    case FieldType::Blob: return QStringLiteral("blob");
    }
    // Fallback for a value outside the enum.
    return QStringLiteral("text");
}

std::optional<FieldType> fieldTypeFromName(const QString &name)
{
    // Compares against fieldTypeName for each of the five types, so the two functions agree. The
    // match is exact and case-sensitive.
    for (FieldType t : {FieldType::Int, FieldType::Float, FieldType::Text, FieldType::Memo, FieldType::Blob}) {
        if (name == fieldTypeName(t))
            return t;
    }
    return std::nullopt;
}

int DataPacket::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i) {
        // Case-insensitive like the duplicate check in fromCbor but, unlike
        // ClientTable::fieldIndex, the name is not trimmed.
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QByteArray DataPacket::toCbor() const
{
    QByteArray out;
    QCborStreamWriter w(&out);
    // Five entries: fmt, v, table, fields and rows, with each field a map of its own five entries.
    // These counts must match what is written for the definite-length containers to be valid.
    w.startMap(5);
    writeString(w, "fmt", QStringLiteral("packet"));
    w.append(QLatin1StringView("v"));
    w.append(qint64(FormatVersion));
    writeString(w, "table", table);
    w.append(QLatin1StringView("fields"));
    w.startArray(fields.size());
    for (const Field &f : fields) {
        w.startMap(5);
        writeString(w, "name", f.name);
        writeString(w, "type", fieldTypeName(f.type));
        w.append(QLatin1StringView("size"));
        w.append(qint64(f.size));
        w.append(QLatin1StringView("key"));
        w.append(f.key);
        w.append(QLatin1StringView("autoinc"));
        w.append(f.autoinc);
        w.endMap();
    }
    w.endArray();
    w.append(QLatin1StringView("rows"));
    w.startArray(rows.size());
    for (const QVariantList &row : rows) {
        // Always exactly one value per field: a short row is padded with nulls.
        w.startArray(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            writeTypedValue(w, fields.at(i).type, i < row.size() ? row.at(i) : QVariant());
        w.endArray();
    }
    w.endArray();
    w.endMap();
    return out;
}

std::optional<DataPacket> DataPacket::fromCbor(const QByteArray &bytes, QString *error)
{
    const std::optional<QCborMap> map = readEnvelope(bytes, "packet", error);
    if (!map)
        return std::nullopt;
    DataPacket packet;
    packet.table = map->value(QLatin1StringView("table")).toString();

    const QCborValue fields = map->value(QLatin1StringView("fields"));
    if (!fields.isArray()) {
        fail(error, QStringLiteral("\"fields\" is not an array"));
        return std::nullopt;
    }
    const QCborArray fieldArray = fields.toArray();
    // The array is already parsed; this cap limits how many Field objects are built from it.
    if (fieldArray.size() > MaxFields) {
        fail(error, QStringLiteral("too many fields"));
        return std::nullopt;
    }
    QSet<QString> names;
    for (const QCborValue &fv : fieldArray) {
        Field f;
        if (!readField(fv, &f, error))
            return std::nullopt;
        // Names are compared case-folded to match the case-insensitive lookups, so "ID" and "id"
        // cannot both appear.
        if (names.contains(f.name.toCaseFolded())) {
            fail(error, QStringLiteral("field \"%1\" appears twice").arg(f.name));
            return std::nullopt;
        }
        names.insert(f.name.toCaseFolded());
        packet.fields.append(f);
    }

    const QCborValue rows = map->value(QLatin1StringView("rows"));
    if (!rows.isArray()) {
        fail(error, QStringLiteral("\"rows\" is not an array"));
        return std::nullopt;
    }
    const QCborArray rowArray = rows.toArray();
    // There is no separate row cap, since the item count in withinLimits already bounds the rows.
    packet.rows.reserve(rowArray.size());
    for (qsizetype r = 0; r < rowArray.size(); ++r) {
        const QCborValue rv = rowArray.at(r);
        if (!rv.isArray()) {
            fail(error, QStringLiteral("row %1 is not an array").arg(r));
            return std::nullopt;
        }
        const QCborArray cells = rv.toArray();
        // A row must hold exactly one value per field. toCbor pads short rows, but this reader
        // never does.
        if (cells.size() != packet.fields.size()) {
            fail(error, QStringLiteral("row %1 has %2 values for %3 fields")
                            .arg(r).arg(cells.size()).arg(packet.fields.size()));
            return std::nullopt;
        }
        QVariantList row;
        row.reserve(cells.size());
        for (qsizetype c = 0; c < cells.size(); ++c) {
            // Each value is checked against its column's type, and the first that cannot be held
            // rejects the whole packet.
            const std::optional<QVariant> v = typedValue(cells.at(c), packet.fields.at(c).type);
            if (!v) {
                fail(error, QStringLiteral("row %1: field \"%2\" cannot hold that value")
                                .arg(r).arg(packet.fields.at(c).name));
                return std::nullopt;
            }
            row.append(*v);
        }
        packet.rows.append(row);
    }
    // Reading is all or nothing: any error returns nullopt with error set, never a partial packet.
    return packet;
}

QByteArray Delta::toCbor() const
{
    QByteArray out;
    QCborStreamWriter w(&out);
    w.startMap(4);
    writeString(w, "fmt", QStringLiteral("delta"));
    w.append(QLatin1StringView("v"));
    w.append(qint64(FormatVersion));
    writeString(w, "table", table);
    w.append(QLatin1StringView("changes"));
    w.startArray(changes.size());
    for (const Change &c : changes) {
        // Three entries each: op, key and values, with the last two written even when empty.
        w.startMap(3);
        w.append(QLatin1StringView("op"));
        w.append(QLatin1StringView(opName(c.op)));
        w.append(QLatin1StringView("key"));
        writeNamedValues(w, c.key);
        w.append(QLatin1StringView("values"));
        writeNamedValues(w, c.values);
        w.endMap();
    }
    w.endArray();
    w.endMap();
    return out;
}

std::optional<Delta> Delta::fromCbor(const QByteArray &bytes, QString *error)
{
    const std::optional<QCborMap> map = readEnvelope(bytes, "delta", error);
    if (!map)
        return std::nullopt;
    Delta delta;
    delta.table = map->value(QLatin1StringView("table")).toString();
    const QCborValue changes = map->value(QLatin1StringView("changes"));
    if (!changes.isArray()) {
        fail(error, QStringLiteral("\"changes\" is not an array"));
        return std::nullopt;
    }
    const QCborArray changeArray = changes.toArray();
    for (qsizetype i = 0; i < changeArray.size(); ++i) {
        const QCborValue cv = changeArray.at(i);
        if (!cv.isMap()) {
            fail(error, QStringLiteral("change %1 is not a map").arg(i));
            return std::nullopt;
        }
        const QCborMap m = cv.toMap();
        Change change;
        // A missing or non-text op reads as an empty string and is refused as unknown.
        const QString op = m.value(QLatin1StringView("op")).toString();
        if (op == QLatin1StringView("insert"))
            change.op = ChangeOp::Insert;
        else if (op == QLatin1StringView("update"))
            change.op = ChangeOp::Update;
        else if (op == QLatin1StringView("delete"))
            change.op = ChangeOp::Delete;
        else {
            fail(error, QStringLiteral("change %1 has an unknown \"op\"").arg(i));
            return std::nullopt;
        }
        // Errors from the named-value readers go into a local reason and are reported with the
        // change's index.
        QString reason;
        if (!readNamedValues(m.value(QLatin1StringView("key")), "key", &change.key, &reason)
            || !readNamedValues(m.value(QLatin1StringView("values")), "values", &change.values, &reason)) {
            fail(error, QStringLiteral("change %1: %2").arg(i).arg(reason));
            return std::nullopt;
        }
        delta.changes.append(change);
    }
    return delta;
}

bool Delta::checkAgainst(const QList<Field> &schema, QString *error) const
{
    // Fields are matched by name without case, and the first match wins.
    auto find = [&schema](const QString &name) -> const Field * {
        for (const Field &f : schema) {
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        }
        return nullptr;
    };
    QList<const Field *> keyFields;
    for (const Field &f : schema) {
        if (f.key)
            keyFields.append(&f);
    }
    for (int i = 0; i < changes.size(); ++i) {
        const Change &c = changes.at(i);
        // Key entries must name a key field of the schema and hold a value its type fits; null
        // fits any type.
        for (const auto &[name, value] : c.key) {
            const Field *f = find(name);
            if (!f)
                return fail(error, QStringLiteral("change %1: unknown key field \"%2\"").arg(i).arg(name));
            if (!f->key)
                return fail(error, QStringLiteral("change %1: \"%2\" is not a key field").arg(i).arg(name));
            if (!valueFits(value, f->type))
                return fail(error, QStringLiteral("change %1: key \"%2\" has a value of the wrong type").arg(i).arg(name));
        }
        // Value entries may name any field, key or not.
        for (const auto &[name, value] : c.values) {
            const Field *f = find(name);
            if (!f)
                return fail(error, QStringLiteral("change %1: unknown field \"%2\"").arg(i).arg(name));
            if (!valueFits(value, f->type))
                return fail(error, QStringLiteral("change %1: \"%2\" has a value of the wrong type").arg(i).arg(name));
        }
        // An insert needs no complete key.
        if (c.op == ChangeOp::Insert)
            continue;
        // Updates and deletes find their row by key alone: a missing key part would widen the
        // match to rows the change was never meant for.
        if (keyFields.isEmpty())
            return fail(error, QStringLiteral("change %1: the table has no key to find the row by").arg(i));
        // Example: with key fields A and B, a delete whose key lists only A fails with key field
        // "B" missing, while one listing b and a in any order passes.
        for (const Field *kf : keyFields) {
            bool present = false;
            for (const auto &kv : c.key) {
                if (kv.first.compare(kf->name, Qt::CaseInsensitive) == 0)
                    present = true;
            }
            if (!present)
                return fail(error, QStringLiteral("change %1: key field \"%2\" missing").arg(i).arg(kf->name));
        }
    }
    // Passing checks only the delta's shape against the schema; no rows are consulted.
    return true;
}

} // namespace Packet
