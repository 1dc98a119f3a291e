// The seal store through its real exports, on a SystemData.db made here in a temporary program
// folder (QUARROW_HOME).
#include "Stampery.h"

#include "DataPacket.h"
#include "SealTestData.h"
#include "SqliteDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Packet::ChangeOp;

namespace {

class StamperyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldHome = qgetenv("QUARROW_HOME");
        qputenv("QUARROW_HOME", m_dir.path().toUtf8());
    }
    void TearDown() override { qputenv("QUARROW_HOME", m_oldHome); }

    QString dbPath() const { return m_dir.filePath(QStringLiteral("系统数据/SystemData.db")); }

    void makeDatabase() { ASSERT_TRUE(SealTestData::createSealDatabase(dbPath())); }

    // Rows are written directly, without the exports, with MoreX fixed to '.png'. The default
    // picture leaves MarkingFile null.
    void addSeal(qint64 id, const QString &name, qint64 sort, const QVariant &picture = QVariant())
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(dbPath(), SqliteDb::OpenMode::ReadWrite));
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO Stampery (ID, Name, MarkingFile, MoreX, SortX) "
                                           "VALUES (?, ?, ?, '.png', ?)"),
                            {id, name, picture, sort}));
    }

    // A packet is built only when the export handed out bytes. StamperyFree calls std::free, which
    // does nothing on null, so it is called on every path.
    static std::optional<Packet::DataPacket> read(int *status)
    {
        unsigned char *data = nullptr;
        size_t size = 0;
        *status = GetStampery(&data, &size);
        std::optional<Packet::DataPacket> packet;
        if (data)
            packet = Packet::DataPacket::fromCbor(QByteArray(reinterpret_cast<char *>(data), qsizetype(size)));
        StamperyFree(data);
        return packet;
    }

    // Returns what UpdStampery returns: the count of failed changes, or -1 when nothing could be
    // applied.
    static int update(const QList<Packet::Change> &changes)
    {
        Packet::Delta d;
        d.table = QStringLiteral("Stampery");
        d.changes = changes;
        const QByteArray bytes = d.toCbor();
        return UpdStampery(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
    }

    // Inserts carry no key, so `id` is ignored for them; updates and deletes find their row by ID
    // alone.
    static Packet::Change change(ChangeOp op, qint64 id, QList<QPair<QString, QVariant>> values = {})
    {
        Packet::Change c;
        c.op = op;
        if (op != ChangeOp::Insert)
            c.key = {{QStringLiteral("ID"), id}};
        c.values = std::move(values);
        return c;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

TEST_F(StamperyTest, MissingDatabaseIsReportedAndNeverCreated)
{
    // Starting at -2 shows that the export really wrote a status.
    int status = -2;
    EXPECT_FALSE(read(&status).has_value());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(getNextKey(), -1);
    EXPECT_EQ(getNewSort(), -1);
    EXPECT_EQ(update({change(ChangeOp::Insert, 0, {{QStringLiteral("ID"), 1}})}), -1);
    EXPECT_FALSE(QFileInfo::exists(dbPath()));

    // The folder exists but the file does not: still nothing is created.
    QDir(m_dir.path()).mkpath(QStringLiteral("系统数据"));
    EXPECT_EQ(getNextKey(), -1);
    EXPECT_EQ(update({change(ChangeOp::Insert, 0, {{QStringLiteral("ID"), 1}})}), -1);
    EXPECT_FALSE(QFileInfo::exists(dbPath()));
}

TEST_F(StamperyTest, BrokenDatabaseOrMissingTableIsAnError)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("系统数据"));
    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists, so the result is -1 (error) rather than 1 (missing).
    f.write("this is no database at all, just some text that is long enough to look like a header");
    f.close();
    int status = -2;
    EXPECT_FALSE(read(&status).has_value());
    EXPECT_EQ(status, -1);
    EXPECT_EQ(getNextKey(), -1);

    QFile::remove(dbPath());
    SqliteDb db;
    // A valid database without a Stampery table also exists, so reads, counters and updates fail
    // with -1 rather than reporting Missing.
    ASSERT_TRUE(db.open(dbPath(), SqliteDb::OpenMode::ReadWriteCreate));
    ASSERT_TRUE(db.exec(QStringLiteral("CREATE TABLE Other (x INTEGER)")));
    db.close();
    EXPECT_FALSE(read(&status).has_value());
    EXPECT_EQ(status, -1);
    EXPECT_EQ(getNewSort(), -1);
    EXPECT_EQ(update({change(ChangeOp::Insert, 0, {{QStringLiteral("ID"), 1}})}), -1);
}

TEST_F(StamperyTest, CountersStartAtOneAndNeverReuseGaps)
{
    makeDatabase();
    EXPECT_EQ(getNextKey(), 1);
    EXPECT_EQ(getNewSort(), 1);
    addSeal(1, QStringLiteral("甲"), 5);
    addSeal(2, QStringLiteral("乙"), 3);
    addSeal(7, QStringLiteral("丙"), 4);
    // IDs 1, 2, 7 give 8, and SortX values 5, 3, 4 give 6: both counters use the maximum, not the
    // row count.
    EXPECT_EQ(getNextKey(), 8);
    EXPECT_EQ(getNewSort(), 6);
}

TEST_F(StamperyTest, PacketCarriesEveryRowByIdWithItsPicture)
{
    makeDatabase();
    // The length is given explicitly, so the embedded NUL and the bytes after it stay in the
    // picture.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\1\2", 11);
    addSeal(3, QStringLiteral("印章3"), 1, png);
    // ID 3 was inserted before ID 1, yet rows[0] must be ID 1 because reading orders by ID.
    addSeal(1, QStringLiteral("印章1"), 2);
    int status = -2;
    const auto packet = read(&status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(packet.has_value());
    QStringList names;
    for (const auto &f : packet->fields)
        names << f.name;
    EXPECT_EQ(names, QStringList({"ID", "Name", "SubordinateUnit", "Desc", "MarkingFile", "MoreX", "SortX"}));
    EXPECT_TRUE(packet->fields[0].key);
    ASSERT_EQ(packet->rows.size(), 2);
    EXPECT_EQ(packet->rows[0][0].toLongLong(), 1);
    EXPECT_FALSE(packet->rows[0][4].isValid());   // no picture: null
    EXPECT_EQ(packet->rows[1][1].toString(), QStringLiteral("印章3"));
    EXPECT_EQ(packet->rows[1][4].toByteArray(), png);
    EXPECT_EQ(packet->rows[1][5].toString(), QStringLiteral(".png"));
}

TEST_F(StamperyTest, EveryChangeIsTriedAndTheFailedOnesAreCounted)
{
    makeDatabase();
    addSeal(1, QStringLiteral("甲"), 1);
    addSeal(2, QStringLiteral("乙"), 2);
    // Three changes fail (the missing row, the unknown field and the taken key). The update of 1,
    // the insert of 5 and the delete of 2 still apply, because each change is tried on its own.
    const int failed = update({
        change(ChangeOp::Update, 1, {{QStringLiteral("Desc"), QStringLiteral("备注")}, {QStringLiteral("SortX"), 2}}),
        change(ChangeOp::Delete, 9),                                                // no such row
        change(ChangeOp::Update, 2, {{QStringLiteral("SortX\" = 0; --"), 1}}),        // not a field
        change(ChangeOp::Insert, 0, {{QStringLiteral("ID"), 1}}),                   // key taken
        change(ChangeOp::Insert, 0, {{QStringLiteral("ID"), 5}, {QStringLiteral("Name"), QStringLiteral("新")},
                                     {QStringLiteral("MarkingFile"), QByteArray("\0\1", 2)}}),
        change(ChangeOp::Delete, 2),
    });
    EXPECT_EQ(failed, 3);

    SqliteDb db;
    ASSERT_TRUE(db.open(dbPath(), SqliteDb::OpenMode::ReadOnly));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT \"Desc\" || '/' || SortX FROM Stampery WHERE ID = 1"))->toString(),
              QStringLiteral("备注/2"));
    // After deleting 2 and inserting 5, IDs 1 and 5 remain.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(ID) FROM (SELECT ID FROM Stampery ORDER BY ID)"))->toString(),
              QStringLiteral("1,5"));
    // A blob with a NUL byte must round-trip unchanged.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MarkingFile FROM Stampery WHERE ID = 5"))->toByteArray(),
              QByteArray("\0\1", 2));
}

TEST_F(StamperyTest, MalformedOrForeignDeltaAppliesNothing)
{
    makeDatabase();
    addSeal(1, QStringLiteral("甲"), 1);
    // A null buffer of size 0 is no delta and gives -1.
    EXPECT_EQ(UpdStampery(nullptr, 0), -1);
    const QByteArray junk("\xa1\x63" "fmt", 6);
    EXPECT_EQ(UpdStampery(reinterpret_cast<const unsigned char *>(junk.constData()), size_t(junk.size())), -1);

    Packet::Delta other;
    // A delta for another table must be refused as a whole.
    other.table = QStringLiteral("Patternkit");
    other.changes = {change(ChangeOp::Delete, 1)};
    const QByteArray bytes = other.toCbor();
    EXPECT_EQ(UpdStampery(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size())), -1);
    // Next key 2 shows that row 1 survived the foreign delete.
    EXPECT_EQ(getNextKey(), 2);
}

} // namespace
