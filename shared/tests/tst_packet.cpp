/*
 * Tests the CBOR form of DataPacket, a table name with typed fields and rows of cells, and of
 * Delta, a list of insert, update and delete changes keyed by field names. Round-trip tests write
 * with toCbor and read back with fromCbor, then compare every cell's validity, type and value.
 * Refusal tests build a well-formed map with the helpers below and alter one key, so each case has
 * a single cause and must fail with a non-empty error text. Delta::checkAgainst is tested against
 * allTypes as the table schema, where ID is the key field.
 */
#include "DataPacket.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <gtest/gtest.h>

#include <cmath>

using namespace Packet;

namespace {

// One field of each of the five FieldType values: ID is the key field, Name carries size 255, and
// every other field has size 0 with both flags false.
QList<Field> allTypes()
{
    return {
        {"ID", FieldType::Int, 0, true, true},
        {"Ratio", FieldType::Float, 0, false, false},
        {"Name", FieldType::Text, 255, false, false},
        {"Desc", FieldType::Memo, 0, false, false},
        {"MarkingFile", FieldType::Blob, 0, false, false},
    };
}

// An array holding `inner` as its one element. Written out, since clang reads a braced list whose
// one element is an array as a copy of that array, not as an array around it.
QCborArray nested(const QCborArray &inner)
{
    QCborArray outer;
    outer.append(inner);
    return outer;
}

// A field entry with every key the reader takes, all set to valid values, so the field lambda can
// overwrite exactly one key to make it invalid.
QCborMap fieldMap(const QString &name, const QString &type)
{
    QCborMap f;
    f.insert(QStringLiteral("name"), name);
    f.insert(QStringLiteral("type"), type);
    f.insert(QStringLiteral("size"), 0);
    f.insert(QStringLiteral("key"), false);
    f.insert(QStringLiteral("autoinc"), false);
    return f;
}

// A well-formed packet with one field of `type` and one row holding `value`.
QCborMap onePacket(const QString &type, const QCborValue &value)
{
    QCborMap m;
    m.insert(QStringLiteral("fmt"), QStringLiteral("packet"));
    m.insert(QStringLiteral("v"), 1);
    m.insert(QStringLiteral("table"), QStringLiteral("T"));
    // The single field is named "F" and has no size and no flags.
    m.insert(QStringLiteral("fields"), QCborArray{fieldMap("F", type)});
    // "rows" is an array of rows and each row is an array with one cell per field, so one row of
    // one cell needs the explicit outer array.
    m.insert(QStringLiteral("rows"), nested(QCborArray{value}));
    return m;
}

// The delta counterpart of onePacket: "fmt" is "delta", version 1, table "T" and a "changes" array
// holding just `change`.
QCborMap oneDelta(const QCborMap &change)
{
    QCborMap m;
    m.insert(QStringLiteral("fmt"), QStringLiteral("delta"));
    m.insert(QStringLiteral("v"), 1);
    m.insert(QStringLiteral("table"), QStringLiteral("T"));
    m.insert(QStringLiteral("changes"), QCborArray{change});
    return m;
}

// "op" names the operation as text ("insert", "update" or "delete" below), while "key" and
// "values" map field names to cell values.
QCborMap change(const QString &op, const QCborMap &key, const QCborMap &values)
{
    QCborMap c;
    c.insert(QStringLiteral("op"), op);
    c.insert(QStringLiteral("key"), key);
    c.insert(QStringLiteral("values"), values);
    return c;
}

} // namespace

TEST(DataPacket, RoundTripKeepsEveryTypeAndTellsNullFromEmpty)
{
    DataPacket p;
    p.table = QStringLiteral("Stampery");
    p.fields = allTypes();
    // A NUL byte, a 0xff byte and CR LF, so the blob must survive bytes that are not valid text
    // and line ends that must not be changed.
    const QByteArray binary("\x00\xff\x01\r\n", 5);
    // Row 1 holds -(2^53 + 1), which no double can hold exactly, so the int field must travel as a
    // 64-bit integer; it also holds -0.0 and empty text and bytes. Row 2 is all null. Row 3 holds
    // the qint64 maximum, 1e300, a three-character text with an embedded NUL, and null-but-valid
    // QString and QByteArray values.
    p.rows = {
        {qint64(1), 2.5, QStringLiteral("印章"), QStringLiteral("备注\r\n第二行"), binary},
        {qint64(-9007199254740993LL), -0.0, QString(""), QString(""), QByteArray("")},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {std::numeric_limits<qint64>::max(), 1e300, QStringLiteral("a\0b").left(3), QString(), QByteArray()},
    };
    const auto back = DataPacket::fromCbor(p.toCbor());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->table, p.table);
    EXPECT_EQ(back->fields, p.fields);
    ASSERT_EQ(back->rows.size(), 4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 5; ++c) {
            const QVariant &want = p.rows[r][c];
            const QVariant &got = back->rows[r][c];
            // Validity is checked first so that a null cell (an invalid QVariant) is never taken
            // for an empty value; type and value are compared only where a value was written.
            EXPECT_EQ(got.isValid(), want.isValid()) << r << "," << c;
            if (want.isValid()) {
                // QVariant equality can call numbers of different types equal, so the type is
                // checked on its own to catch an integer that came back as a double.
                EXPECT_EQ(got.typeId(), want.typeId()) << r << "," << c;
                EXPECT_EQ(got, want) << r << "," << c;
            }
        }
    }
    // Empty text and empty bytes stay values, not nulls.
    EXPECT_TRUE(back->rows[1][2].isValid());
    EXPECT_TRUE(back->rows[1][4].isValid());
    // Row 2 was written all null, so the same text column reads back null.
    EXPECT_FALSE(back->rows[2][2].isValid());
}

TEST(DataPacket, WritingConvertsHostValuesToTheFieldTypes)
{
    // Hosts hand in plain ints, doubles for int fields, short rows: what we write must read back.
    DataPacket p;
    p.table = QStringLiteral("T");
    p.fields = allTypes();
    // Traced against allTypes: row 0 has four cells for five fields, so its blob is padded as
    // null. Its int 3 in Ratio reads back as 3.0, the UTF-8 bytes in Name as text, and the int 5
    // in Desc as the text "5". Row 1 turns true into 1, "1.5" into 1.5, 42 into "42" and the text
    // "x" in MarkingFile into bytes.
    p.rows = {
        {QVariant(int(7)), QVariant(int(3)), QVariant(QByteArray("utf8 文")), QVariant(int(5))},
        {QVariant(true), QVariant(QStringLiteral("1.5")), QVariant(42), QVariant(), QVariant(QStringLiteral("x"))},
        {QVariant(QStringLiteral("not a number"))},
        {QVariant(1e300), QVariant(), QVariant(), QVariant(), QVariant()},
        {QVariant(std::nan("")), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    QString error;
    // The error text is passed so that a refused read shows its reason in the assertion message.
    const auto back = DataPacket::fromCbor(p.toCbor(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->rows[0], (QVariantList{qint64(7), 3.0, QStringLiteral("utf8 文"), QStringLiteral("5"), QVariant()}));
    EXPECT_EQ(back->rows[1][0], QVariant(qint64(1)));
    EXPECT_EQ(back->rows[1][1], QVariant(1.5));
    EXPECT_EQ(back->rows[1][2], QVariant(QStringLiteral("42")));
    EXPECT_EQ(back->rows[1][4], QVariant(QByteArray("x")));
    EXPECT_FALSE(back->rows[2][0].isValid());   // unconvertible: null, never a made-up 0
    // The one-cell row comes back padded to the five fields.
    EXPECT_EQ(back->rows[2].size(), 5);
    // A double with no 64-bit integer in an int field is null too.
    EXPECT_FALSE(back->rows[3][0].isValid());
    // NaN has no integer value either, so the int cell is null.
    EXPECT_FALSE(back->rows[4][0].isValid());
}

TEST(DataPacket, FloatFieldTakesIntegersAndFieldDefaultsApply)
{
    // The cell is the CBOR integer 4 in a float field; it must read back as the double 4.0, not as
    // an integer.
    auto m = onePacket(QStringLiteral("float"), QCborValue(4));
    // "size", "key" and "autoinc" may be left out.
    QCborMap bare;
    bare.insert(QStringLiteral("name"), QStringLiteral("F"));
    bare.insert(QStringLiteral("type"), QStringLiteral("float"));
    // Replaces the full field entry with one that holds only name and type.
    m.insert(QStringLiteral("fields"), QCborArray{bare});
    const auto p = DataPacket::fromCbor(QCborValue(m).toCbor());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rows[0][0].typeId(), QMetaType::Double);
    EXPECT_EQ(p->rows[0][0].toDouble(), 4.0);
    EXPECT_EQ(p->fields[0], (Field{"F", FieldType::Float, 0, false, false}));
    // fieldIndex ignores case, so "f" finds "F" at index 0, and an unknown name gives -1.
    EXPECT_EQ(p->fieldIndex(QStringLiteral("f")), 0);
    EXPECT_EQ(p->fieldIndex(QStringLiteral("G")), -1);
}

TEST(DataPacket, RefusesMalformedInput)
{
    const QByteArray good = QCborValue(onePacket(QStringLiteral("int"), QCborValue(1))).toCbor();
    // The unaltered packet must be accepted, so every failure below comes from its one alteration.
    ASSERT_TRUE(DataPacket::fromCbor(good));

    // Adds or overwrites one top-level key of the good packet.
    auto with = [](const QString &key, const QCborValue &v) {
        QCborMap m = onePacket(QStringLiteral("int"), QCborValue(1));
        m.insert(key, v);
        return QCborValue(m).toCbor();
    };
    auto without = [](const QString &key) {
        QCborMap m = onePacket(QStringLiteral("int"), QCborValue(1));
        m.remove(key);
        return QCborValue(m).toCbor();
    };
    // A packet whose single cell holds `v` in a field of `type`.
    auto cell = [](const QString &type, const QCborValue &v) {
        return QCborValue(onePacket(type, v)).toCbor();
    };
    // Overwrites one key of the field entry and leaves the rest of the packet good.
    auto field = [](const QString &key, const QCborValue &v) {
        QCborMap f = fieldMap("F", "int");
        f.insert(key, v);
        QCborMap m = onePacket(QStringLiteral("int"), QCborValue(1));
        m.insert(QStringLiteral("fields"), QCborArray{f});
        return QCborValue(m).toCbor();
    };
    // "F" and "f" differ only in case, and the row fills both fields, so a duplicate name under
    // case-insensitive comparison is the only fault.
    QCborMap twoFields = onePacket(QStringLiteral("int"), QCborValue(1));
    twoFields.insert(QStringLiteral("fields"), QCborArray{fieldMap("F", "int"), fieldMap("f", "text")});
    twoFields.insert(QStringLiteral("rows"), nested(QCborArray{1, QStringLiteral("x")}));

    struct Case { const char *what; QByteArray bytes; };
    // Reading is stricter than writing: a row must have exactly one cell per field, and an int
    // cell refuses text, a fraction and a bool even though the writer converts such host values.
    // The float field accepts an integer but not text. The last three cases are raw bytes whose
    // headers claim more nesting or length than the input holds.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not cbor", QByteArray("\xff\xff\xff", 3)},
        {"truncated", good.left(good.size() - 1)},
        {"trailing bytes", good + QByteArray(1, '\0')},
        {"top level array", QCborValue(QCborArray{1, 2}).toCbor()},
        {"fmt delta", with("fmt", QStringLiteral("delta"))},
        {"fmt missing", without("fmt")},
        {"version 2", with("v", 2)},
        {"version text", with("v", QStringLiteral("1"))},
        {"table missing", without("table")},
        {"table number", with("table", 5)},
        {"fields not array", with("fields", QCborMap())},
        {"rows missing", without("rows")},
        {"row not array", with("rows", QCborArray{1})},
        {"row too short", with("rows", nested(QCborArray()))},
        {"row too long", with("rows", nested(QCborArray{1, 2}))},
        {"field not map", with("fields", QCborArray{QStringLiteral("F")})},
        {"field name empty", field("name", QString())},
        {"field name number", field("name", 3)},
        {"field type unknown", field("type", QStringLiteral("date"))},
        {"field type upper", field("type", QStringLiteral("INT"))},
        {"field size negative", field("size", -1)},
        {"field size text", field("size", QStringLiteral("5"))},
        {"field key not bool", field("key", 1)},
        {"field autoinc not bool", field("autoinc", QStringLiteral("true"))},
        {"duplicate field names", QCborValue(twoFields).toCbor()},
        {"int gets text", cell("int", QStringLiteral("1"))},
        {"int gets float", cell("int", 1.5)},
        {"int gets bool", cell("int", true)},
        {"float gets text", cell("float", QStringLiteral("1.5"))},
        {"text gets bytes", cell("text", QByteArray("x"))},
        {"memo gets integer", cell("memo", 1)},
        {"blob gets text", cell("blob", QStringLiteral("x"))},
        {"value is array", cell("blob", QCborArray{})},
        {"value is undefined", cell("text", QCborValue(QCborSimpleType::Undefined))},
        {"nesting 100000 deep", QByteArray(100000, '\x81') + QByteArray(1, '\0')},
        {"array claiming 2^64 items", QByteArray("\x9b\xff\xff\xff\xff\xff\xff\xff\xff\0", 10)},
        {"string claiming 2^32 bytes", QByteArray("\x7a\xff\xff\xff\xff" "abc", 8)},
    };
    for (const Case &c : cases) {
        QString error;
        // A refusal must both return an empty result and set the error text.
        EXPECT_FALSE(DataPacket::fromCbor(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

TEST(Delta, RoundTripKeepsOpsOrderAndValueTypes)
{
    Delta d;
    d.table = QStringLiteral("Patternkit");
    // One change of each op, in this order, with values of text, integer, bytes, empty text, null
    // and a fraction.
    d.changes = {
        {ChangeOp::Insert, {{"ItemID", qint64(12)}},
         {{"Name", QStringLiteral("新表")}, {"ItemID", qint64(12)}, {"FileObj", QByteArray("\0\1", 2)}}},
        {ChangeOp::Update, {{"ItemID", qint64(3)}},
         {{"SpellingCode", QString("")}, {"Password", QVariant()}, {"XType", 1.25}}},
        {ChangeOp::Delete, {{"ItemID", qint64(4)}}, {}},
    };
    const auto back = Delta::fromCbor(d.toCbor());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->table, d.table);
    ASSERT_EQ(back->changes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->changes[i].op, d.changes[i].op);
        EXPECT_EQ(back->changes[i].key, d.changes[i].key);
        // key and values are lists of name and value pairs, so both their order and their types
        // must survive.
        EXPECT_EQ(back->changes[i].values, d.changes[i].values) << i;
    }
    // The empty "SpellingCode" text stays a QString, and the null "Password" stays invalid.
    EXPECT_EQ(back->changes[1].values[0].second.typeId(), QMetaType::QString);
    EXPECT_FALSE(back->changes[1].values[1].second.isValid());
    // A packet is no delta and the other way round.
    EXPECT_FALSE(DataPacket::fromCbor(d.toCbor()));
    EXPECT_FALSE(Delta::fromCbor(DataPacket{}.toCbor()));
}

TEST(Delta, RefusesMalformedChanges)
{
    // "Name" and "NAME" are one field under case-insensitive comparison, so a values map holding
    // both names the same field twice.
    QCborMap twice;
    twice.insert(QStringLiteral("Name"), 1);
    twice.insert(QStringLiteral("NAME"), 2);
    QCborMap numericKey;
    // A CBOR map key that is an integer, not a field name.
    numericKey.insert(5, 1);
    QCborMap arrayValue;
    arrayValue.insert(QStringLiteral("Name"), QCborArray{1});
    QCborMap noOp = change("insert", {}, {});
    noOp.remove(QStringLiteral("op"));
    QCborMap deltaNoChanges = oneDelta(change("insert", {}, {}));
    deltaNoChanges.remove(QStringLiteral("changes"));

    struct Case { const char *what; QCborMap delta; };
    const Case cases[] = {
        {"unknown op", oneDelta(change("upsert", {}, {}))},
        {"op missing", oneDelta(noOp)},
        {"key not map", oneDelta([] { auto c = change("delete", {}, {}); c.insert(QStringLiteral("key"), QCborArray{}); return c; }())},
        {"same field twice", oneDelta(change("update", {}, twice))},
        {"key name not text", oneDelta(change("delete", numericKey, {}))},
        {"value is array", oneDelta(change("update", {}, arrayValue))},
        {"changes missing", deltaNoChanges},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(Delta::fromCbor(QCborValue(c.delta).toCbor(), &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // A change entry that is an integer rather than a map; only the result is checked here.
    QCborMap notChange = oneDelta({});
    notChange.insert(QStringLiteral("changes"), QCborArray{1});
    EXPECT_FALSE(Delta::fromCbor(QCborValue(notChange).toCbor()));
}

TEST(Delta, CheckAgainstSchemaGuardsNamesKeysAndTypes)
{
    // The five fields of allTypes act as the table's columns; only ID is a key field.
    const QList<Field> schema = allTypes();   // ID is the key
    struct Case { const char *what; Change change; bool ok; };
    // Field names match without regard to case, and an integer is accepted into the float Ratio.
    // Null values pass for any field. An insert needs no key, but an update or delete does, and
    // its key may name only key fields. A key value must fit its field's type, which bytes for the
    // int ID do not.
    const Case cases[] = {
        {"insert without key", {ChangeOp::Insert, {}, {{"Name", QStringLiteral("a")}}}, true},
        {"names case-insensitive", {ChangeOp::Update, {{"id", qint64(1)}}, {{"NAME", QStringLiteral("a")}, {"ratio", qint64(2)}}}, true},
        {"delete by key", {ChangeOp::Delete, {{"ID", qint64(1)}}, {}}, true},
        {"null values", {ChangeOp::Update, {{"ID", qint64(1)}}, {{"MarkingFile", QVariant()}}}, true},
        {"unknown value field", {ChangeOp::Update, {{"ID", qint64(1)}}, {{"Name; DROP TABLE x", QStringLiteral("a")}}}, false},
        {"unknown key field", {ChangeOp::Delete, {{"ID", qint64(1)}, {"RowID", qint64(1)}}, {}}, false},
        {"key on a non-key field", {ChangeOp::Delete, {{"ID", qint64(1)}, {"Name", QStringLiteral("a")}}, {}}, false},
        {"update without key", {ChangeOp::Update, {}, {{"Name", QStringLiteral("a")}}}, false},
        {"delete without key", {ChangeOp::Delete, {}, {}}, false},
        {"text into int field", {ChangeOp::Update, {{"ID", qint64(1)}}, {{"ID", QStringLiteral("2")}}}, false},
        {"text into blob field", {ChangeOp::Insert, {}, {{"MarkingFile", QStringLiteral("x")}}}, false},
        {"bytes as key value", {ChangeOp::Delete, {{"ID", QByteArray("1")}}, {}}, false},
    };
    for (const Case &c : cases) {
        Delta d;
        d.table = QStringLiteral("Stampery");
        // Each case follows a valid insert, so the check must look past the first change.
        d.changes = {{ChangeOp::Insert, {}, {}}, c.change};
        QString error;
        EXPECT_EQ(d.checkAgainst(schema, &error), c.ok) << c.what;
        // The error text is set exactly when the check refuses.
        EXPECT_EQ(error.isEmpty(), c.ok) << c.what << ": " << error.toStdString();
    }
    // A table without a key cannot take updates or deletes at all.
    QList<Field> keyless = schema;
    keyless[0].key = false;
    // A delete without a key, on a schema where no field is a key.
    Delta d{QStringLiteral("T"), {{ChangeOp::Delete, {}, {}}}};
    EXPECT_FALSE(d.checkAgainst(keyless));
}

TEST(DataPacket, FieldTypeNames)
{
    // Each type's name must map back to the same type.
    for (FieldType t : {FieldType::Int, FieldType::Float, FieldType::Text, FieldType::Memo, FieldType::Blob})
        EXPECT_EQ(fieldTypeFromName(fieldTypeName(t)), t);
    EXPECT_FALSE(fieldTypeFromName(QStringLiteral("integer")));
    EXPECT_FALSE(fieldTypeFromName(QString()));
}
