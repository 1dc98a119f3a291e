/*
 * Tests SqliteDb, a wrapper over one SQLite connection, and PacketTable::read, which copies a
 * stored table into a DataPacket. Every test gets a fresh temporary directory from the fixture.
 * makeDatabase creates table t, an integer key id and an untyped column v, through a connection
 * local to the helper, and the test then opens its own connection to the file. The checks cover
 * open modes, how values keep their types, how errors are reported, transactions and busy waits,
 * and the bounds that stop work or values that a database file brings with it.
 */
#include "PacketTable.h"
#include "SqliteDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// QTemporaryDir removes its directory and everything in it when the fixture is destroyed, so no
// test sees another's files.
class SqliteDbTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A database with one table, made through the wrapper itself.
    QString makeDatabase(const QString &name = QStringLiteral("t.db"))
    {
        SqliteDb db;
        const QString file = path(name);
        EXPECT_TRUE(db.open(file, SqliteDb::OpenMode::ReadWriteCreate)) << db.errorText().toStdString();
        // v has no declared type, so SQLite keeps each value in its own storage class; the
        // round-trip test relies on this.
        EXPECT_TRUE(db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v)")));
        return file;
    }

    QTemporaryDir m_dir;
};

TEST_F(SqliteDbTest, OnlyTheCreateModeMakesAMissingFile)
{
    // Neither mode may create the file; a failed open leaves the connection closed with an error
    // text.
    for (auto mode : {SqliteDb::OpenMode::ReadOnly, SqliteDb::OpenMode::ReadWrite}) {
        SqliteDb db;
        EXPECT_FALSE(db.open(path("missing.db"), mode));
        EXPECT_FALSE(db.isOpen());
        EXPECT_FALSE(db.errorText().isEmpty());
        EXPECT_FALSE(QFile::exists(path("missing.db")));
    }
    SqliteDb db;
    // An empty path is refused even in the create mode.
    EXPECT_FALSE(db.open(QString(), SqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(db.open(path("new.db"), SqliteDb::OpenMode::ReadWriteCreate));
    EXPECT_TRUE(db.exec(QStringLiteral("CREATE TABLE x (a)")));
    EXPECT_TRUE(QFile::exists(path("new.db")));
}

// ":memory:" and "file:" URIs have special meanings in SQLite; the wrapper must open both as plain
// relative file names.
TEST_F(SqliteDbTest, NamesThatLookLikeUrisOrMemoryStayFileNames)
{
    const QString old = QDir::currentPath();
    // Relative names resolve against the current directory, so it is moved into the temporary
    // directory for the duration of the block.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(QStringLiteral(":memory:"), SqliteDb::OpenMode::ReadWriteCreate));
        EXPECT_TRUE(db.exec(QStringLiteral("CREATE TABLE x (a)")));
        SqliteDb uri;
        ASSERT_TRUE(uri.open(QStringLiteral("file:x.db?mode=memory"), SqliteDb::OpenMode::ReadWriteCreate));
        EXPECT_TRUE(uri.exec(QStringLiteral("CREATE TABLE x (a)")));
    }
    // The current directory is restored before any check that could return early.
    QDir::setCurrent(old);
    // Files with these exact names show that neither open made an in-memory database.
    EXPECT_TRUE(QFile::exists(m_dir.path() + QStringLiteral("/:memory:")));
    EXPECT_TRUE(QFile::exists(m_dir.path() + QStringLiteral("/file:x.db?mode=memory")));
}

TEST_F(SqliteDbTest, ValuesRoundTripWithTheirTypes)
{
    const QString file = makeDatabase();
    SqliteDb db;
    ASSERT_TRUE(db.open(file, SqliteDb::OpenMode::ReadWrite));

    struct Case { QVariant in; QVariant out; };
    const QByteArray binary("a\0b\xff", 4);
    // Each value is bound as a parameter and read back by its row id. SQLite has no bool and
    // stores int as a 64-bit integer, so -7 and true come back as qint64 -7 and 1. A null QString
    // or QByteArray is stored as an empty value, not as NULL. The quoted SQL text is stored
    // verbatim because it is bound, not spliced into the statement.
    const Case cases[] = {
        {QVariant(), QVariant()},
        {QVariant(qint64(1) << 40), QVariant(qint64(1) << 40)},
        {QVariant(-7), QVariant(qint64(-7))},
        {QVariant(true), QVariant(qint64(1))},
        {QVariant(2.5), QVariant(2.5)},
        {QVariant(QStringLiteral("工程名称 'x'; DROP TABLE t; --")), QVariant(QStringLiteral("工程名称 'x'; DROP TABLE t; --"))},
        {QVariant(QString()), QVariant(QString(""))},           // empty text, not NULL
        {QVariant(QByteArray()), QVariant(QByteArray(""))},     // empty blob, not NULL
        {QVariant(binary), QVariant(binary)},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {c.in})) << db.errorText().toStdString();
        const auto got = db.scalar(QStringLiteral("SELECT v FROM t WHERE id = ?"), {db.lastInsertRowId()});
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->isValid(), c.out.isValid()) << c.in.toString().toStdString();
        EXPECT_EQ(got->typeId(), c.out.typeId()) << c.in.toString().toStdString();
        EXPECT_EQ(*got, c.out) << c.in.toString().toStdString();
    }
    // SQLite table names ignore case, so "T" finds t.
    EXPECT_TRUE(db.tableExists(QStringLiteral("T")));
}

TEST_F(SqliteDbTest, StatementsReportErrorsInsteadOfRunning)
{
    const QString file = makeDatabase();
    SqliteDb db;
    ASSERT_TRUE(db.open(file, SqliteDb::OpenMode::ReadWrite));

    EXPECT_FALSE(db.prepare(QStringLiteral("SELEKT 1")).isValid());
    EXPECT_FALSE(db.errorText().isEmpty());
    // An error gives an empty optional; compare the missing row below, which gives an optional
    // holding an invalid value.
    EXPECT_FALSE(db.scalar(QStringLiteral("SELECT nope FROM t")).has_value());
    // Too few or too many values for the parameters.
    EXPECT_FALSE(db.exec(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {1}));
    EXPECT_FALSE(db.exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {1, 2}));
    // A constraint failure fails its statement only.
    EXPECT_TRUE(db.exec(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {1, 1}));
    // The duplicate id 1 fails, yet the count of 1 shows the earlier insert stands.
    EXPECT_FALSE(db.exec(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"), {1, 2}));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t"))->toInt(), 1);
    // A missing scalar row is an invalid value, not an error.
    const auto none = db.scalar(QStringLiteral("SELECT v FROM t WHERE id = 99"));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->isValid());
}

TEST_F(SqliteDbTest, ReadOnlyRefusesWritesAndAFileThatIsNoDatabaseFailsAtFirstUse)
{
    const QString file = makeDatabase();
    SqliteDb ro;
    ASSERT_TRUE(ro.open(file, SqliteDb::OpenMode::ReadOnly));
    EXPECT_TRUE(ro.isReadOnly());
    EXPECT_FALSE(ro.exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {1}));

    QFile junk(path("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    SqliteDb db;
    // Opening 4096 bytes that are no database succeeds, because SQLite reads the file only when it
    // is first used; the first query then fails and sets the error.
    ASSERT_TRUE(db.open(junk.fileName(), SqliteDb::OpenMode::ReadWrite));
    EXPECT_FALSE(db.columns(QStringLiteral("t")).has_value());
    EXPECT_FALSE(db.errorText().isEmpty());
}

TEST_F(SqliteDbTest, TransactionRollsBackUnlessCommitted)
{
    const QString file = makeDatabase();
    SqliteDb db;
    ASSERT_TRUE(db.open(file, SqliteDb::OpenMode::ReadWrite));
    {
        // The transaction is never committed, so leaving the block rolls back the insert and ends
        // the transaction.
        SqliteTransaction tx(db, true);
        ASSERT_TRUE(tx.isActive());
        EXPECT_TRUE(db.inTransaction());
        EXPECT_TRUE(db.exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {1}));
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t"))->toInt(), 0);
    {
        SqliteTransaction tx(db);
        EXPECT_TRUE(db.exec(QStringLiteral("INSERT INTO t (v) VALUES (?)"), {2}));
        // changes() counts the rows touched by the last statement: one inserted row.
        EXPECT_EQ(db.changes(), 1);
        EXPECT_TRUE(tx.commit());
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t"))->toInt(), 1);
}

TEST_F(SqliteDbTest, ABusyFileWaitsForTheTimeoutThenReportsBusy)
{
    const QString file = makeDatabase();
    SqliteDb holder;
    ASSERT_TRUE(holder.open(file, SqliteDb::OpenMode::ReadWrite));
    ASSERT_TRUE(holder.begin(true));

    SqliteDb other;
    // The third argument is the busy wait in milliseconds; the check below allows 250 because of
    // timer slack.
    ASSERT_TRUE(other.open(file, SqliteDb::OpenMode::ReadWrite, 300));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(other.begin(true));
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_TRUE(other.isBusyError());
    // Reading is still possible while the other side only holds the write reservation.
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT count(*) FROM t"))->toInt(), 0);
    // Once the holder rolls back, the second connection's begin goes through.
    holder.rollback();
    EXPECT_TRUE(other.begin(true));
    EXPECT_TRUE(other.commit());
}

TEST_F(SqliteDbTest, ColumnsListsATableInOrder)
{
    const QString file = makeDatabase();
    SqliteDb db;
    ASSERT_TRUE(db.open(file, SqliteDb::OpenMode::ReadWrite));
    // Columns come back in declaration order; an unknown table gives an empty list, not an error.
    EXPECT_EQ(db.columns(QStringLiteral("t")).value(), (QStringList{"id", "v"}));
    EXPECT_TRUE(db.columns(QStringLiteral("nothing")).value().isEmpty());
    // A hostile table name is only ever a bound value.
    EXPECT_TRUE(db.columns(QStringLiteral("t'); DROP TABLE t; --")).value().isEmpty());
    EXPECT_TRUE(db.tableExists(QStringLiteral("t")));
    // The name is wrapped in double quotes with each inner quote doubled: a"b becomes "a""b".
    EXPECT_EQ(SqliteDb::quoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));

    SqliteStatement s = db.prepare(QStringLiteral("SELECT 1 AS one, 'x' AS two"));
    ASSERT_EQ(s.step(), SqliteStatement::Step::Row);
    EXPECT_EQ(s.columnCount(), 2);
    EXPECT_EQ(s.columnName(1), QStringLiteral("two"));
    // An integer column comes back as qint64, just as the stored values do.
    EXPECT_EQ(s.row(), (QVariantList{qint64(1), QStringLiteral("x")}));
    // An index past the last column gives an invalid value.
    EXPECT_FALSE(s.value(5).isValid());
    EXPECT_EQ(s.step(), SqliteStatement::Step::Done);
}

// A file can bring queries of its own (views, virtual tables, generated columns): the work
// bound interrupts an endless one, the value bound refuses a giant value before it is made,
// and only tables stored in the file count as tables.
TEST_F(SqliteDbTest, WorkAndValueLimitsStopWhatAFileBringsAlong)
{
    const QString file = makeDatabase();
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(file, SqliteDb::OpenMode::ReadWrite));
        // The view's recursive query never ends, words is an fts5 virtual table, and each read of
        // g's virtual generated column builds a zeroblob of `a` bytes, here 100000000.
        ASSERT_TRUE(db.exec(QStringLiteral(
            "CREATE VIEW endless AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
            "SELECT max(x) AS x FROM c;"
            "CREATE VIRTUAL TABLE words USING fts5(w);"
            "CREATE TABLE g (a INTEGER, big BLOB GENERATED ALWAYS AS (zeroblob(a)) VIRTUAL);"
            "INSERT INTO g (a) VALUES (100000000)")))
            << db.errorText().toStdString();
    }
    SqliteDb db;
    db.setWorkLimit(20000000);
    // 1 << 20 is 1048576 bytes, far below the generated blob of g.
    db.setValueSizeLimit(1 << 20);
    ASSERT_TRUE(db.open(file, SqliteDb::OpenMode::ReadOnly));
    EXPECT_TRUE(db.isStoredTable(QStringLiteral("t")));
    // g is matched without regard to case; the view, the virtual table and the missing name are no
    // stored tables.
    EXPECT_TRUE(db.isStoredTable(QStringLiteral("G")));
    EXPECT_FALSE(db.isStoredTable(QStringLiteral("endless")));
    EXPECT_FALSE(db.isStoredTable(QStringLiteral("words")));
    EXPECT_FALSE(db.isStoredTable(QStringLiteral("nothing")));

    // The generated blob exceeds the value bound and fails the query, and this failure does not
    // count as reaching the work bound.
    EXPECT_FALSE(db.scalar(QStringLiteral("SELECT length(big) FROM g")).has_value());
    EXPECT_FALSE(db.workLimitReached());

    // The endless view runs until the work bound stops it; workLimitReached then reports that, and
    // the error text says more work was needed.
    EXPECT_FALSE(db.scalar(QStringLiteral("SELECT x FROM endless")).has_value());
    EXPECT_TRUE(db.workLimitReached());
    EXPECT_TRUE(db.errorText().contains(QStringLiteral("more work"))) << db.errorText().toStdString();

    // The bound counts from each open: the next connection works again.
    ASSERT_TRUE(db.open(file, SqliteDb::OpenMode::ReadOnly));
    EXPECT_FALSE(db.workLimitReached());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t")).value(), QVariant(qint64(0)));
}

// A table read into a packet: a view of the asked name is refused without running it, and the
// row and byte bounds fail the read instead of handing out part of the table.
TEST_F(SqliteDbTest, PacketReadsOnlyStoredTablesWithinItsBounds)
{
    const QString file = makeDatabase();
    SqliteDb db;
    ASSERT_TRUE(db.open(file, SqliteDb::OpenMode::ReadWrite));
    ASSERT_TRUE(db.exec(QStringLiteral(
        "INSERT INTO t (id, v) VALUES (1, 'aaaa'), (2, 'bbbb'), (3, x'00112233');"
        "CREATE VIEW v AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS id FROM c")));
    // The packet reads id as an int field and v as a memo field.
    const QList<Packet::Field> fields = {PacketTable::field("id", Packet::FieldType::Int),
                                         PacketTable::field("v", Packet::FieldType::Memo)};
    struct Case { const char *table; qint64 maxRows; qint64 maxBytes; bool ok; };
    // A bound of 0 means no bound, as the first case reads all three rows. Two rows or ten bytes
    // is too little for this table, so the read fails. The view v and the missing table both fail
    // without running.
    const Case cases[] = {
        {"t", 0, 0, true},
        {"t", 3, 24, true},     // exactly at both bounds (text counts two bytes a character)
        {"t", 2, 0, false},
        {"t", 0, 10, false},
        {"v", 0, 0, false},
        {"nothing", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        Packet::DataPacket packet;
        QString error;
        PacketTable::ReadLimits limits;
        limits.maxRows = c.maxRows;
        limits.maxBytes = c.maxBytes;
        EXPECT_EQ(PacketTable::read(db, QString::fromLatin1(c.table), fields, &packet, &error, {}, limits), c.ok)
            << c.maxRows << " " << c.maxBytes;
        // A failed read leaves the packet without rows, never with part of the table.
        EXPECT_EQ(packet.rows.size(), c.ok ? 3 : 0);
        EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
    }
}

} // namespace
