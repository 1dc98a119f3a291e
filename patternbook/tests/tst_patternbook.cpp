// The template store through its real exports, on library files made here with SqliteDb.
#include "Patternbook.h"

#include "ClientTable.h"
#include "DataPacket.h"
#include "SqliteDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using Packet::ChangeOp;

namespace {

// Schema of a version 1.0 template table, with no `XType` column. `ItemID` is INTEGER PRIMARY KEY
// AUTOINCREMENT, so a row inserted without an `ItemID` gets one more than the largest id the table
// has ever held, even after that row was deleted.
const char *kTemplateTable =
    "CREATE TABLE Patternkit (iPartIndex INTEGER, ItemID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "PrepOrdNum VARCHAR(50), BreakChar VARCHAR(50), Name VARCHAR(255), TypeID INTEGER, "
    "P_ItemID INTEGER, FileObj BLOB, FileObjX BLOB, SpellingCode VARCHAR(255), Password VARCHAR(50))";
// Part-data schema with no primary key. It matches partDataFields, where `ItemID` is a plain
// integer; `IsRoot` marks the row whose `P_ItemID` the part-data export reports as the root.
const char *kPartTable =
    "CREATE TABLE PartData (iPartIndex INTEGER, ItemID INTEGER, Name VARCHAR(255), TypeID INTEGER, "
    "P_ItemID INTEGER, FileObj BLOB, FileObjX BLOB, IsRoot INTEGER, SpellingCode VARCHAR(255), "
    "PrepOrdNum VARCHAR(50), BreakChar VARCHAR(50), Password VARCHAR(50))";

// Result of one export call. The defaults -2 and -99 lie outside the statuses the tests expect (0,
// 1, -1) and outside the root values used, so an export that never writes them shows up as a
// mismatch.
struct Packed {
    int status = -2;
    std::optional<Packet::DataPacket> packet;
    int root = -99;
};

// Reads the template packet through either of the two template exports. The packet stays empty
// when the export hands back no buffer; any buffer it does hand back is decoded and then released
// with PatternbookFree.
Packed template_(const QString &path, bool viaGetMoban = false)
{
    unsigned char *data = nullptr;
    size_t size = 0;
    // Held in a named variable so the pointer passed below refers to bytes that outlive the call.
    const QByteArray utf8 = path.toUtf8();
    Packed r;
    r.status = viaGetMoban ? getMoban(utf8.constData(), &data, &size)
                           : GetPatternkitDat(utf8.constData(), &data, &size);
    if (data) {
        // QByteArray copies the size bytes out of the export's buffer, so freeing that buffer on
        // the next line leaves the decoded packet intact.
        r.packet = Packet::DataPacket::fromCbor(QByteArray(reinterpret_cast<char *>(data), qsizetype(size)));
        PatternbookFree(data);
    }
    return r;
}

Packed partData(const QString &path)
{
    unsigned char *data = nullptr;
    size_t size = 0;
    Packed r;
    // The toUtf8 temporary lives until the end of the full expression, so its pointer stays valid
    // through the call; the export writes the root parent into r.root.
    r.status = getSmdb(path.toUtf8().constData(), &r.root, &data, &size);
    if (data) {
        r.packet = Packet::DataPacket::fromCbor(QByteArray(reinterpret_cast<char *>(data), qsizetype(size)));
        PatternbookFree(data);
    }
    return r;
}

// Encodes a delta that names its target table. The update exports refuse a delta whose table is
// not the one they serve, as the PartData delta sent to the template export shows further down.
QByteArray deltaBytes(const QString &table, const QList<Packet::Change> &changes)
{
    Packet::Delta d;
    d.table = table;
    d.changes = changes;
    return d.toCbor();
}

// Returns the export's raw answer: the number of changes that failed, or -1 when nothing could be
// applied.
int update(const QString &path, const QByteArray &delta, bool partData = false)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(delta.constData());
    return partData ? updSmdb2(path.toUtf8().constData(), bytes, size_t(delta.size()))
                    : updMoban(path.toUtf8().constData(), bytes, size_t(delta.size()));
}

// Builds one change: key pairs pick the row for Update and Delete, and value pairs are the columns
// written.
Packet::Change change(ChangeOp op, QList<QPair<QString, QVariant>> key, QList<QPair<QString, QVariant>> values)
{
    Packet::Change c;
    c.op = op;
    c.key = std::move(key);
    c.values = std::move(values);
    return c;
}

// Each test gets a fresh QTemporaryDir, which is deleted with all its files when the fixture is
// destroyed.
class PatternbookTest : public ::testing::Test
{
protected:
    // A library file like the ones shipped: version 1.0, no XType yet, a few template rows.
    QString makeLibrary(const QString &name, const QVariant &version = QStringLiteral("1.0"),
                        bool withPartData = true)
    {
        // The test creates the file itself with ReadWriteCreate; the store's own open only ever
        // asks for ReadOnly or ReadWrite.
        const QString path = m_dir.filePath(name);
        SqliteDb db;
        EXPECT_TRUE(db.open(path, SqliteDb::OpenMode::ReadWriteCreate));
        EXPECT_TRUE(db.exec(QStringLiteral("CREATE TABLE DVer (Version TEXT)")));
        // The version is bound as a parameter, so a null QVariant stores SQL NULL rather than an
        // empty string.
        EXPECT_TRUE(db.exec(QStringLiteral("INSERT INTO DVer (Version) VALUES (?)"), {version}));
        EXPECT_TRUE(db.exec(QString::fromLatin1(kTemplateTable)));
        if (withPartData) {
            EXPECT_TRUE(db.exec(QString::fromLatin1(kPartTable)));
        }
        return path;
    }

    // iPartIndex is set equal to the id. Because the helper returns void, ASSERT_* can be used
    // here, and a failure ends only the helper, not the calling test.
    void addTemplate(const QString &path, qint64 id, const QString &name, qint64 parent, int type,
                     const QVariant &fileObj = QVariant())
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(path, SqliteDb::OpenMode::ReadWrite));
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO Patternkit (iPartIndex, ItemID, Name, TypeID, P_ItemID, "
                                           "FileObj, SpellingCode) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                            {id, id, name, type, parent, fileObj, QStringLiteral("JYP")}))
            << db.errorText().toStdString();
    }

    static QString version(const QString &path)
    {
        SqliteDb db;
        EXPECT_TRUE(db.open(path, SqliteDb::OpenMode::ReadOnly));
        // value_or yields an empty string when the query fails, so a missing DVer reads like a
        // blank version.
        return db.scalar(QStringLiteral("SELECT Version FROM DVer")).value_or(QVariant()).toString();
    }

    static bool hasXType(const QString &path, const QString &table)
    {
        SqliteDb db;
        EXPECT_TRUE(db.open(path, SqliteDb::OpenMode::ReadOnly));
        // A case-sensitive check on the spelling the store writes, whereas upgradeSchema itself
        // looks for the column case-insensitively.
        return db.columns(table).value_or(QStringList()).contains(QStringLiteral("XType"));
    }

    static QVariant cell(const Packet::DataPacket &p, int row, const QString &field)
    {
        // Looks the column up by name, so the assertions do not depend on field positions.
        return p.rows.at(row).at(p.fieldIndex(field));
    }

    QTemporaryDir m_dir;
};

TEST_F(PatternbookTest, UpgradeAddsXTypeToBothTablesOnceAndOnlyForOldVersions)
{
    struct Case { QVariant stored; bool upgrades; };
    // Versions are compared as UTF-8 bytes against "1.0". "0.9" is smaller at its first byte. ""
    // and NULL (an empty string) sort before it. "1.0.1" starts with "1.0" and is longer, so it is
    // larger. In "10" the second byte '0' is above '.'. So only the first four cases upgrade.
    const Case cases[] = {
        {QStringLiteral("1.0"), true},
        {QStringLiteral("0.9"), true},
        {QStringLiteral(""), true},
        {QVariant(), true},                   // a NULL version counts as empty
        {QStringLiteral("1.1"), false},
        {QStringLiteral("1.0.1"), false},     // byte-wise: longer than "1.0"
        {QStringLiteral("10"), false},        // '0' sorts after '.'
    };
    int n = 0;
    for (const auto &c : cases) {
        // Names v0.dbx, v1.dbx, and so on keep each case on its own file, so an upgrade in one
        // case cannot carry into the next.
        const QString path = makeLibrary(QStringLiteral("v%1.dbx").arg(n++), c.stored);
        addTemplate(path, 1, QStringLiteral("检验批质量验收记录"), -1, 4);
        const std::string label = c.stored.toString().toStdString();
        // A plain read is expected to upgrade an old file before it returns, so the schema checks
        // right after it already see the result.
        const Packed first = template_(path);
        ASSERT_EQ(first.status, 0) << label;
        EXPECT_EQ(hasXType(path, "Patternkit"), c.upgrades) << label;
        EXPECT_EQ(hasXType(path, "PartData"), c.upgrades) << label;
        EXPECT_EQ(version(path), c.upgrades ? QStringLiteral("1.1") : c.stored.toString()) << label;
        // XType travels in every packet, null where the file has no such column or value.
        ASSERT_TRUE(first.packet);
        // Even after an upgrade the cell is null: ALTER TABLE ADD COLUMN leaves existing rows with
        // NULL in the new column.
        EXPECT_FALSE(cell(*first.packet, 0, "XType").isValid());

        // A second open leaves an upgraded file exactly as it was.
        const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        EXPECT_EQ(template_(path).status, 0);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << label;
    }
}

TEST_F(PatternbookTest, UpgradeStampsTheVersionOnlyWhenBothColumnsExist)
{
    // The template table already has XType: its statement is skipped, the version still moves on.
    const QString has = makeLibrary(QStringLiteral("has.dbx"));
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(has, SqliteDb::OpenMode::ReadWrite));
        // Only the template table gets the column in advance. upgradeSchema therefore skips its
        // ALTER and adds the column to PartData alone; both columns then exist, so the version is
        // stamped.
        ASSERT_TRUE(db.exec(QStringLiteral("ALTER TABLE Patternkit ADD COLUMN XType INTEGER")));
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO Patternkit (ItemID, Name, XType) VALUES (5, 'x', 0)")));
    }
    const Packed p = template_(has);
    ASSERT_EQ(p.status, 0);
    // The preset value 0 comes back as a 64-bit integer, unlike the null in a freshly added
    // column.
    EXPECT_EQ(cell(*p.packet, 0, "XType"), QVariant(qint64(0)));
    EXPECT_EQ(version(has), QStringLiteral("1.1"));
    EXPECT_TRUE(hasXType(has, "PartData"));

    // Without a PartData table one column can never be added: the version stays, the template
    // table still gets its column and is read.
    const QString noPart = makeLibrary(QStringLiteral("nopart.dbx"), QStringLiteral("1.0"), false);
    addTemplate(noPart, 3, QStringLiteral("施工日志"), -1, 4);
    // The PartData ALTER fails because that table is absent, so upgradeSchema returns before its
    // UPDATE. The read path commits the transaction anyway, which keeps the Patternkit column
    // while DVer stays "1.0".
    const Packed q = template_(noPart);
    ASSERT_EQ(q.status, 0);
    EXPECT_EQ(q.packet->rows.size(), 1);
    EXPECT_EQ(version(noPart), QStringLiteral("1.0"));
    EXPECT_TRUE(hasXType(noPart, "Patternkit"));
}

TEST_F(PatternbookTest, APacketCarriesEveryFieldInOrderWithNullsApart)
{
    const QString path = makeLibrary(QStringLiteral("lib.dbx"));
    // The sheet bytes, including CR LF, are stored as a BLOB; row 1 stores an empty BLOB, not
    // NULL.
    addTemplate(path, 0, QStringLiteral("空白表"), -1, 4, QByteArray("eJwDAAAAAAE=\r\n"));
    addTemplate(path, 1, QStringLiteral("土建工程"), -1, 2, QByteArray(""));
    {
        // Sheet text kept as TEXT by another tool still arrives as bytes.
        SqliteDb db;
        ASSERT_TRUE(db.open(path, SqliteDb::OpenMode::ReadWrite));
        // TypeID '4' is text, but the INTEGER column converts it to 4 on insert. FileObj has BLOB
        // affinity, which converts nothing, so 'eJw=' stays TEXT in the file.
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO Patternkit (ItemID, Name, TypeID, P_ItemID, FileObj, iPartIndex) "
                                           "VALUES (2, '隐蔽工程验收记录', '4', 1, 'eJw=', 1)")));
    }
    // Both template exports are expected to deliver the same packet.
    for (bool viaGetMoban : {false, true}) {
        const Packed p = template_(path, viaGetMoban);
        ASSERT_EQ(p.status, 0);
        ASSERT_TRUE(p.packet);
        const auto &pk = *p.packet;
        EXPECT_EQ(pk.table, QStringLiteral("Patternkit"));
        QStringList names;
        for (const auto &f : pk.fields)
            names << f.name;
        EXPECT_EQ(names, (QStringList{"iPartIndex", "ItemID", "PrepOrdNum", "BreakChar", "Name", "TypeID", "P_ItemID",
                                      "FileObj", "FileObjX", "SpellingCode", "Password", "XType"}));
        const auto &key = pk.fields.at(1);
        // ItemID is the only field that patternkitFields declares with the key and autoinc flags.
        EXPECT_TRUE(key.key && key.autoinc);
        // The size comes from the field list (Name, 255), not from the VARCHAR declared in the
        // file.
        EXPECT_EQ(pk.fields.at(4).size, 255);
        EXPECT_EQ(pk.fields.at(7).type, Packet::FieldType::Blob);
        ASSERT_EQ(pk.rows.size(), 3);
        EXPECT_EQ(cell(pk, 0, "ItemID"), QVariant(qint64(0)));
        EXPECT_EQ(cell(pk, 0, "P_ItemID"), QVariant(qint64(-1)));
        EXPECT_EQ(cell(pk, 0, "FileObj"), QVariant(QByteArray("eJwDAAAAAAE=\r\n")));
        EXPECT_EQ(cell(pk, 0, "Name"), QVariant(QStringLiteral("空白表")));
        EXPECT_FALSE(cell(pk, 0, "FileObjX").isValid());
        EXPECT_FALSE(cell(pk, 0, "Password").isValid());
        EXPECT_EQ(cell(pk, 1, "FileObj"), QVariant(QByteArray("")));   // empty, not null
        EXPECT_EQ(cell(pk, 2, "TypeID"), QVariant(qint64(4)));
        EXPECT_EQ(cell(pk, 2, "FileObj"), QVariant(QByteArray("eJw=")));
    }
}

TEST_F(PatternbookTest, RealValuesInIntegerColumnsBecomeIntegersOnlyWhenTheyFit)
{
    const QString path = makeLibrary(QStringLiteral("reals.dbx"));
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(path, SqliteDb::OpenMode::ReadWrite));
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO Patternkit (ItemID, Name, TypeID, P_ItemID, iPartIndex) "
                                           "VALUES (1, 'a', 4.9, 1e300, -2.5)")));
    }
    const Packed p = template_(path);
    ASSERT_EQ(p.status, 0);
    ASSERT_TRUE(p.packet);
    EXPECT_EQ(cell(*p.packet, 0, "TypeID"), QVariant(qint64(4)));
    EXPECT_EQ(cell(*p.packet, 0, "iPartIndex"), QVariant(qint64(-2)));
    EXPECT_FALSE(cell(*p.packet, 0, "P_ItemID").isValid());   // no 64-bit integer holds it
}

TEST_F(PatternbookTest, MissingBrokenAndForeignFilesAnswerWithoutCreatingAnything)
{
    const QString missing = m_dir.filePath(QStringLiteral("不存在.dbx"));
    // A directory with a library-like name. fileExists rejects it because QFileInfo::isFile is
    // false for a folder.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.dbx")));
    const QString folder = m_dir.filePath(QStringLiteral("folder.dbx"));

    QFile junk(m_dir.filePath(QStringLiteral("junk.dbx")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 2048 bytes that are not an SQLite database, so opening or the first query fails.
    junk.write(QByteArray(2048, 'z'));
    junk.close();

    // Has both data tables but no DVer. Every template call stops at requireStoredTable, while the
    // part-data calls never look at DVer.
    const QString noVersion = m_dir.filePath(QStringLiteral("nover.dbx"));
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(noVersion, SqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.exec(QString::fromLatin1(kTemplateTable)));
        ASSERT_TRUE(db.exec(QString::fromLatin1(kPartTable)));
    }
    // DVer says "1.1", but there is no Patternkit table and no PartData table.
    const QString noTable = m_dir.filePath(QStringLiteral("notable.dbx"));
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(noTable, SqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.exec(QStringLiteral("CREATE TABLE DVer (Version TEXT); INSERT INTO DVer VALUES ('1.1')")));
    }

    const QByteArray delta = deltaBytes(QStringLiteral("Patternkit"),
        {change(ChangeOp::Insert, {}, {{"Name", QStringLiteral("x")}})});
    const QByteArray partDelta = deltaBytes(QStringLiteral("PartData"),
        {change(ChangeOp::Insert, {}, {{"Name", QStringLiteral("x")}})});

    // packet is the template exports' status, where 1 means the file is missing. nextKey and both
    // updates report every failure as -1. The part-data export also reports a missing file as -1.
    struct Case { QString path; int packet; int nextKey; int parts; };
    const Case cases[] = {
        {missing, 1, -1, -1},
        {folder, 1, -1, -1},
        {QString(), 1, -1, -1},
        {junk.fileName(), -1, -1, -1},
        {noVersion, -1, -1, 0},      // the part data does not need DVer
        {noTable, -1, -1, -1},
    };
    for (const auto &c : cases) {
        const std::string label = c.path.toStdString();
        EXPECT_EQ(template_(c.path).status, c.packet) << label;
        EXPECT_EQ(template_(c.path, true).status, c.packet) << label;
        EXPECT_EQ(getMNextKey(c.path.toUtf8().constData()), c.nextKey) << label;
        EXPECT_EQ(update(c.path, delta), -1) << label;
        const Packed parts = partData(c.path);
        EXPECT_EQ(parts.status, c.parts) << label;
        EXPECT_EQ(parts.packet.has_value(), c.parts == 0) << label;
        // Only on nover.dbx does the part-data insert apply, with no failed change.
        EXPECT_EQ(update(c.path, partDelta, true), c.parts == 0 ? 0 : -1) << label;
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    // The three files are junk, nover and notable; the folder does not count, since it is not a
    // file.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 3);   // no journal or stray file

    // Null out-pointers are refused, not written through.
    EXPECT_EQ(GetPatternkitDat(noTable.toUtf8().constData(), nullptr, nullptr), -1);
    int root = 7;
    EXPECT_EQ(getSmdb(noVersion.toUtf8().constData(), &root, nullptr, nullptr), -1);
}

TEST_F(PatternbookTest, NextKeyIsLargestItemIdPlusOne)
{
    const QString path = makeLibrary(QStringLiteral("keys.dbx"));
    // On an empty table Max(ItemID) is NULL, and Coalesce turns NULL+1 into 1.
    EXPECT_EQ(getMNextKey(path.toUtf8().constData()), 1);
    EXPECT_EQ(version(path), QStringLiteral("1.1"));   // every template connection upgrades
    for (qint64 id : {1, 2, 7})
        addTemplate(path, id, QStringLiteral("表%1").arg(id), -1, 4);
    // With ids 1, 2 and 7 the key is Max + 1 = 8; gaps are not filled.
    EXPECT_EQ(getMNextKey(path.toUtf8().constData()), 8);
}

TEST_F(PatternbookTest, DeltaChangesStandAloneAndFailuresAreCounted)
{
    const QString path = makeLibrary(QStringLiteral("edit.dbx"));
    addTemplate(path, 1, QStringLiteral("施工日志"), -1, 4);
    addTemplate(path, 2, QStringLiteral("技术交底记录"), -1, 4);
    addTemplate(path, 3, QStringLiteral("旁站记录"), -1, 4);

    // Seven changes, each applied on its own. The update of 1, the delete of 3 and the insert
    // succeed. The delete of 42, the update of 43, the update naming a column outside the field
    // list and the keyless update fail, so 4 is expected.
    const QByteArray delta = deltaBytes(QStringLiteral("Patternkit"), {
        change(ChangeOp::Update, {{"ItemID", qint64(1)}}, {{"Name", QStringLiteral("施工日志（新）")},
                                                          {"FileObjX", QByteArray("eJw=")}}),
        change(ChangeOp::Delete, {{"ItemID", qint64(42)}}, {}),                    // gone meanwhile
        change(ChangeOp::Update, {{"ItemID", qint64(43)}}, {{"Name", QStringLiteral("x")}}),  // gone
        change(ChangeOp::Update, {{"ItemID", qint64(2)}}, {{"Name\" = 'y' --", QStringLiteral("x")}}),
        change(ChangeOp::Update, {}, {{"Name", QStringLiteral("全部")}}),          // no key: never all rows
        change(ChangeOp::Delete, {{"ItemID", qint64(3)}}, {}),
        change(ChangeOp::Insert, {}, {{"Name", QStringLiteral("见证取样记录")}, {"P_ItemID", qint64(-1)},
                                      {"TypeID", qint64(4)}, {"XType", QVariant()}}),
    });
    EXPECT_EQ(update(path, delta), 4);

    const Packed p = template_(path);
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(p.packet->rows.size(), 3);
    EXPECT_EQ(cell(*p.packet, 0, "Name"), QVariant(QStringLiteral("施工日志（新）")));
    EXPECT_EQ(cell(*p.packet, 0, "FileObjX"), QVariant(QByteArray("eJw=")));
    // Row 2 keeps its name, so the change with the odd column name failed without touching it.
    EXPECT_EQ(cell(*p.packet, 1, "Name"), QVariant(QStringLiteral("技术交底记录")));
    EXPECT_EQ(cell(*p.packet, 2, "Name"), QVariant(QStringLiteral("见证取样记录")));
    // The file once held id 3, and AUTOINCREMENT does not reuse it after the delete, so the insert
    // gets 4 and the next key is 5.
    EXPECT_EQ(cell(*p.packet, 2, "ItemID"), QVariant(qint64(4)));   // given by the file
    EXPECT_EQ(getMNextKey(path.toUtf8().constData()), 5);

    // Bytes that are no delta, or a delta for another table, apply nothing.
    EXPECT_EQ(update(path, QByteArray("not cbor")), -1);
    EXPECT_EQ(update(path, QByteArray()), -1);
    // parseDelta checks the table named in the delta, so a PartData delta is refused here and the
    // row count below stays 3.
    EXPECT_EQ(update(path, deltaBytes(QStringLiteral("PartData"), {change(ChangeOp::Delete, {{"ItemID", qint64(1)}}, {})})), -1);
    EXPECT_EQ(template_(path).packet->rows.size(), 3);
}

TEST_F(PatternbookTest, EditsOfTheHostTableComeBackThroughTheDelta)
{
    const QString path = makeLibrary(QStringLiteral("host.dbx"));
    addTemplate(path, 1, QStringLiteral("施工管理资料"), -1, 2);
    addTemplate(path, 2, QStringLiteral("施工日志"), 1, 4);
    addTemplate(path, 3, QStringLiteral("技术交底记录"), 1, 4);

    // Loads the current packet into a client table and edits it as a host would. The delta the
    // table records is then sent back.
    ClientTable table(*template_(path).packet);
    table.setIndexFieldNames(QStringLiteral("P_ItemID; iPartIndex"));
    const int diary = table.locate({{"ItemID", qint64(2)}});
    ASSERT_GE(diary, 0);
    ASSERT_TRUE(table.setValue(diary, "Name", QStringLiteral("施工日志（土建）")));
    // XType can be set because the read at the start of this test already upgraded the file and
    // added the column.
    ASSERT_TRUE(table.setValue(diary, "XType", qint64(0)));
    ASSERT_TRUE(table.removeRow(table.locate({{"ItemID", qint64(3)}})));
    ASSERT_GE(table.appendRow({{"iPartIndex", qint64(3)}, {"Name", QStringLiteral("图纸会审记录")}, {"TypeID", qint64(4)},
                               {"P_ItemID", qint64(1)}, {"FileObj", QByteArray("eJw=\r\n")}}), 0);
    // Zero failed changes: the rename, the delete of 3 and the appended row all apply.
    ASSERT_EQ(update(path, table.delta().toCbor()), 0);

    const Packed after = template_(path);
    ASSERT_EQ(after.status, 0);
    ClientTable reread(*after.packet);
    EXPECT_EQ(reread.rowCount(), 3);
    EXPECT_EQ(reread.value(reread.locate({{"ItemID", qint64(2)}}), "Name"), QVariant(QStringLiteral("施工日志（土建）")));
    EXPECT_EQ(reread.locate({{"ItemID", qint64(3)}}), -1);
    const int added = reread.locate({{"Name", QStringLiteral("图纸会审记录")}});
    ASSERT_GE(added, 0);
    // The appended row carried no ItemID, so the file assigned 4, after ids 1 to 3.
    EXPECT_EQ(reread.value(added, "ItemID"), QVariant(qint64(4)));
    EXPECT_EQ(reread.value(added, "FileObj"), QVariant(QByteArray("eJw=\r\n")));
}

TEST_F(PatternbookTest, PartDataGivesItsRootAndOnlyInsertsFindTheirWay)
{
    const QString path = makeLibrary(QStringLiteral("parts.dbx"));
    const QByteArray inserts = deltaBytes(QStringLiteral("PartData"), {
        change(ChangeOp::Insert, {}, {{"ItemID", qint64(10)}, {"Name", QStringLiteral("分部工程")}, {"IsRoot", qint64(0)},
                                      {"P_ItemID", qint64(3)}}),
    });
    // Inserts need no key. UpdatePartData applies the delta in its own transaction and never
    // touches DVer.
    ASSERT_EQ(update(path, inserts, true), 0);
    const Packed noRoot = partData(path);
    ASSERT_EQ(noRoot.status, 0);
    // No row has IsRoot = 1, so the root query yields no value; coerce then gives an invalid
    // variant, and the root becomes 0.
    EXPECT_EQ(noRoot.root, 0);
    ASSERT_TRUE(noRoot.packet);
    EXPECT_EQ(noRoot.packet->rows.size(), 1);
    // The part-data connection never upgrades.
    EXPECT_EQ(version(path), QStringLiteral("1.0"));

    // The two inserts succeed. The delete and the update cannot find a row in a keyless table, so
    // 2 fail.
    ASSERT_EQ(update(path, deltaBytes(QStringLiteral("PartData"), {
        change(ChangeOp::Insert, {}, {{"ItemID", qint64(11)}, {"IsRoot", qint64(1)}, {"P_ItemID", qint64(77)}}),
        change(ChangeOp::Insert, {}, {{"ItemID", qint64(12)}, {"IsRoot", qint64(1)}, {"P_ItemID", qint64(88)}}),
        // The table has no key: an update or delete cannot find its row.
        change(ChangeOp::Delete, {{"ItemID", qint64(10)}}, {}),
        change(ChangeOp::Update, {}, {{"Name", QStringLiteral("x")}}),
    }), true), 2);

    template_(path);   // upgrade: PartData gets XType, its packet still does not carry it
    ASSERT_TRUE(hasXType(path, "PartData"));
    const Packed p = partData(path);
    ASSERT_EQ(p.status, 0);
    // Two rows have IsRoot = 1; the first one inserted, with P_ItemID 77, is expected rather than
    // 88.
    EXPECT_EQ(p.root, 77);
    ASSERT_EQ(p.packet->rows.size(), 3);
    QStringList names;
    for (const auto &f : p.packet->fields)
        names << f.name;
    // The list follows partDataFields and has no XType, even though the column now exists in the
    // file.
    EXPECT_EQ(names, (QStringList{"iPartIndex", "ItemID", "Name", "TypeID", "P_ItemID", "FileObj", "FileObjX",
                                  "IsRoot", "SpellingCode", "PrepOrdNum", "BreakChar", "Password"}));
    for (const auto &f : p.packet->fields)
        EXPECT_FALSE(f.key);
    EXPECT_EQ(cell(*p.packet, 0, "Name"), QVariant(QStringLiteral("分部工程")));
}

TEST_F(PatternbookTest, AFileHeldByAWriterIsStillReadButNotUpgraded)
{
    const QString path = makeLibrary(QStringLiteral("held.dbx"));
    addTemplate(path, 1, QStringLiteral("检验批质量验收记录"), -1, 4);
    SqliteDb writer;
    ASSERT_TRUE(writer.open(path, SqliteDb::OpenMode::ReadWrite));
    // The writer holds a write transaction, which still lets other connections read.
    ASSERT_TRUE(writer.begin(true));

    QElapsedTimer timer;
    timer.start();
    // The read's upgrade transaction waits for the lock, up to BusyTimeoutMs (3000 ms), then gives
    // up. The rows are still read, without the upgrade.
    const Packed p = template_(path);
    EXPECT_GE(timer.elapsed(), 1000);   // it waited for the lock before giving up the upgrade
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(p.packet->rows.size(), 1);
    EXPECT_FALSE(cell(*p.packet, 0, "XType").isValid());
    // The update's openTemplate cannot take the write lock, so nothing is applied.
    EXPECT_EQ(update(path, deltaBytes(QStringLiteral("Patternkit"), {change(ChangeOp::Delete, {{"ItemID", qint64(1)}}, {})})), -1);

    // An exclusive lock keeps even readers out: an error, not an empty table.
    ASSERT_TRUE(writer.rollback());
    ASSERT_TRUE(writer.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    EXPECT_EQ(template_(path).status, -1);
    writer.rollback();

    EXPECT_EQ(version(path), QStringLiteral("1.0"));
    // With the lock released, the next read upgrades the file.
    EXPECT_EQ(template_(path).status, 0);
    EXPECT_EQ(version(path), QStringLiteral("1.1"));
}

TEST_F(PatternbookTest, AReadOnlyFileIsReadWithoutUpgrade)
{
    // File permission bits do not restrict root, so the file would stay writable.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const QString path = makeLibrary(QStringLiteral("ro.dbx"));
    addTemplate(path, 1, QStringLiteral("施工日志"), -1, 4);
    // Owner and group may read, no one may write. SQLite then opens the ReadWrite request
    // read-only.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    const Packed p = template_(path);
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.packet->rows.size(), 1);
    EXPECT_FALSE(cell(*p.packet, 0, "XType").isValid());
    EXPECT_EQ(version(path), QStringLiteral("1.0"));
    // NextKey needs no write: the largest id 1, plus 1.
    EXPECT_EQ(getMNextKey(path.toUtf8().constData()), 2);
    // Both updates stop at the isReadOnly checks, in openTemplate and in UpdatePartData.
    EXPECT_EQ(update(path, deltaBytes(QStringLiteral("Patternkit"), {change(ChangeOp::Delete, {{"ItemID", qint64(1)}}, {})})), -1);
    EXPECT_EQ(update(path, deltaBytes(QStringLiteral("PartData"), {change(ChangeOp::Insert, {}, {{"Name", QStringLiteral("x")}})}), true), -1);
    EXPECT_EQ(partData(path).status, 0);
}

} // namespace

// Files that bring their own queries or absurd sizes: every export fails with -1 instead of
// hanging or filling the memory, and a library at the row bound is still read whole.
TEST_F(PatternbookTest, HostileLibrariesFailInsteadOfHanging)
{
    // Every hostile file starts at version 1.1, so no upgrade is attempted. PartData exists only
    // where the SQL appends kPartTable.
    auto library = [&](const QString &name, const QString &sql) {
        const QString path = makeLibrary(name, QStringLiteral("1.1"), false);
        SqliteDb db;
        EXPECT_TRUE(db.open(path, SqliteDb::OpenMode::ReadWrite));
        EXPECT_TRUE(db.exec(sql)) << db.errorText().toStdString();
        return path;
    };
    // A recursive CTE with no stop condition; any query that runs it to the end goes on until a
    // limit stops it.
    const QString endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ");
    // Inserts n rows, with ItemID 1 to n and P_ItemID -1, generated inside SQLite.
    auto rows = [](int n) {
        return QStringLiteral("INSERT INTO Patternkit (ItemID, P_ItemID) WITH RECURSIVE c(x) AS "
                              "(SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) SELECT x, -1 FROM c;").arg(n);
    };
    const QString parts = QString::fromLatin1(kPartTable);
    struct Case { const char *what; QString path; int packet; int nextKey; int parts; };
    // A view or virtual table named Patternkit fails every template call, but the empty stored
    // PartData reads as 0. A DVer view is refused by requireStoredTable before it is queried. A
    // PartData view is refused while the template side works and NextKey gives 1.
    const Case cases[] = {
        {"template table is an endless view",
         library(QStringLiteral("view.dbx"),
                 QStringLiteral("DROP TABLE Patternkit; CREATE VIEW Patternkit AS ") + endless
                     + QStringLiteral("SELECT x AS ItemID, x AS iPartIndex, -1 AS P_ItemID, 'n' AS Name FROM c;") + parts),
         -1, -1, 0},
        {"version table is an endless view",
         library(QStringLiteral("dver.dbx"),
                 QStringLiteral("DROP TABLE DVer; CREATE VIEW DVer AS ") + endless
                     + QStringLiteral("SELECT max(x) AS Version FROM c;") + parts),
         -1, -1, 0},
        {"part data is an endless view",
         library(QStringLiteral("parts.dbx"),
                 QStringLiteral("CREATE VIEW PartData AS ") + endless
                     + QStringLiteral("SELECT x AS ItemID, 1 AS IsRoot, x AS P_ItemID FROM c ORDER BY x DESC")),
         0, 1, -1},
        {"template table is a virtual table",
         library(QStringLiteral("virtual.dbx"),
                 QStringLiteral("DROP TABLE Patternkit; CREATE VIRTUAL TABLE Patternkit USING fts5(Name);") + parts),
         -1, -1, 0},
        {"more rows than any library has", library(QStringLiteral("rows.dbx"), rows(200001) + parts), -1, 200002, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(template_(c.path).status, c.packet);
        EXPECT_EQ(template_(c.path, true).status, c.packet);
        EXPECT_EQ(getMNextKey(c.path.toUtf8().constData()), c.nextKey);
        EXPECT_EQ(partData(c.path).status, c.parts);
    }

    // At the bound the whole table still comes.
    const Packed full = template_(library(QStringLiteral("full.dbx"), rows(200000)));
    EXPECT_EQ(full.status, 0);
    ASSERT_TRUE(full.packet.has_value());
    EXPECT_EQ(full.packet->rows.size(), 200000);
}

// The object form keeps its file name between calls and answers as the exports do, except that
// a missing file is an error like any other; the part-data calls take their own file name.
TEST_F(PatternbookTest, PatternkitObjectWorksOnItsFileNameAndLivesByItsReferences)
{
    const QString path = makeLibrary(QStringLiteral("对象.dbx"));
    addTemplate(path, 4, QStringLiteral("施工日志"), -1, 4);
    const QString other = makeLibrary(QStringLiteral("other.dbx"));

    // The object starts with an empty file name; the AddRef and Release counts at the end show it
    // holds one reference.
    IPatternkit *kit = CreatePatternkitRW();
    ASSERT_NE(kit, nullptr);
    const IPatternkitVtbl &f = *kit->lpVtbl;
    auto fileName = [&] {
        // The name comes back as an allocated UTF-8 string, which the caller frees with
        // PatternbookFree.
        char *name = f.GetFileName(kit);
        const QString text = QString::fromUtf8(name);
        PatternbookFree(name);
        return text;
    };
    EXPECT_EQ(fileName(), QString());
    unsigned char *data = nullptr;
    size_t size = 0;
    // With an empty name the file is treated as missing, which the object form reports as -1; data
    // stays null.
    EXPECT_EQ(f.GetData(kit, &data, &size), -1);      // no file name yet
    EXPECT_EQ(data, nullptr);

    f.SetFileName(kit, path.toUtf8().constData());
    EXPECT_EQ(fileName(), path);
    ASSERT_EQ(f.GetData(kit, &data, &size), 0);
    const auto packet = Packet::DataPacket::fromCbor(QByteArray(reinterpret_cast<char *>(data), qsizetype(size)));
    PatternbookFree(data);
    ASSERT_TRUE(packet);
    // The object's packet must be byte-for-byte the one the export delivers.
    EXPECT_EQ(packet->toCbor(), template_(path).packet->toCbor());
    // The only row is ItemID 4, so the next key is 5.
    EXPECT_EQ(f.NextKey(kit), 5);

    const QByteArray rename = deltaBytes(QStringLiteral("Patternkit"), {
        change(ChangeOp::Update, {{"ItemID", qint64(4)}}, {{"Name", QStringLiteral("施工日志（一）")}}),
        change(ChangeOp::Delete, {{"ItemID", qint64(99)}}, {}),
    });
    // The rename applies, but the delete of 99 finds no row: one failure.
    EXPECT_EQ(f.UpdateData(kit, reinterpret_cast<const unsigned char *>(rename.constData()), size_t(rename.size())), 1);
    EXPECT_EQ(cell(*template_(path).packet, 0, "Name"), QVariant(QStringLiteral("施工日志（一）")));

    // Part data goes to the file named in the call, not to the object's file.
    const QByteArray root = deltaBytes(QStringLiteral("PartData"), {
        change(ChangeOp::Insert, {}, {{"ItemID", qint64(1)}, {"IsRoot", qint64(1)}, {"P_ItemID", qint64(42)}}),
    });
    EXPECT_EQ(f.UpdatePartData(kit, other.toUtf8().constData(), 7,
                               reinterpret_cast<const unsigned char *>(root.constData()), size_t(root.size())), 0);
    int rootParent = -5;
    // The root row written just before gives P_ItemID 42 from other.dbx.
    ASSERT_EQ(f.GetPartData(kit, other.toUtf8().constData(), &rootParent, &data, &size), 0);
    PatternbookFree(data);
    EXPECT_EQ(rootParent, 42);
    // The object's own file keeps an empty PartData.
    EXPECT_EQ(partData(path).packet->rows.size(), 0);
    EXPECT_EQ(f.GetPartData(kit, m_dir.filePath("none.dbx").toUtf8().constData(), &rootParent, &data, &size), -1);
    // A failed call is expected to reset rootParent from 42 to 0.
    EXPECT_EQ(rootParent, 0);

    f.SetFileName(kit, m_dir.filePath(QStringLiteral("不存在.dbx")).toUtf8().constData());
    EXPECT_EQ(f.GetData(kit, &data, &size), -1);
    EXPECT_EQ(f.NextKey(kit), -1);

    // The count goes from 1 to 2. Each Release lowers it, and at 0 the object is freed.
    EXPECT_EQ(f.AddRef(kit), 2u);
    EXPECT_EQ(f.Release(kit), 1u);
    EXPECT_EQ(f.Release(kit), 0u);   // freed here; the sanitizer build sees a leak or a double free
}
