// The seal manager's rules and the seal insertion, on a real SystemData.db in a temporary
// program folder, through the real libStampery.
#include "SealList.h"
#include "SealPicture.h"

#include "MessageService.h"
#include "SealTestData.h"
#include "SqliteDb.h"
#include "TCell.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using SealTestData::pngBytes;

class SealsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldHome = qgetenv("QUARROW_HOME");
        qputenv("QUARROW_HOME", m_dir.path().toUtf8());
        Messages::beginScript();
    }
    void TearDown() override
    {
        Messages::endScript();
        qputenv("QUARROW_HOME", m_oldHome);
    }

    QString dbPath() const { return m_dir.filePath(QStringLiteral("系统数据/SystemData.db")); }

    // Seals as (name, sort); ids 1, 2, ... in the given order.
    void makeDatabase(const QList<QPair<QString, int>> &seals)
    {
        ASSERT_TRUE(SealTestData::createSealDatabase(dbPath()));
        SqliteDb db;
        ASSERT_TRUE(db.open(dbPath(), SqliteDb::OpenMode::ReadWrite));
        int id = 0;
        for (const auto &[name, sort] : seals)
            ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO Stampery (ID, Name, SortX) VALUES (?, ?, ?)"),
                                {++id, name, sort}));
    }

    QString sql(const QString &statement) const
    {
        SqliteDb db;
        EXPECT_TRUE(db.open(dbPath(), SqliteDb::OpenMode::ReadOnly));
        const auto v = db.scalar(statement);
        return v ? v->toString() : QStringLiteral("<error>");
    }

    static QStringList names(const SealList &list)
    {
        QStringList out;
        for (int r = 0; r < list.rowCount(); ++r)
            out << list.text(r, SealList::NameColumn);
        return out;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

TEST_F(SealsTest, OpensInSortOrderAndNamesNewSealsWithTheFirstFreeNumber)
{
    makeDatabase({{QStringLiteral("印章3"), 2}, {QStringLiteral("印章1"), 1}, {QStringLiteral("yz"), 3}});
    SealList list;
    ASSERT_TRUE(list.load());
    EXPECT_EQ(names(list), QStringList({"印章1", "印章3", "yz"}));
    EXPECT_EQ(list.text(0, SealList::IdColumn), QStringLiteral("2"));
    EXPECT_EQ(list.text(0, SealList::SortColumn), QStringLiteral("1"));
    EXPECT_EQ(list.NewSealName(), QStringLiteral("印章2"));

    const int row = list.AddSeal();
    EXPECT_EQ(row, 3);
    EXPECT_EQ(list.text(row, SealList::NameColumn), QStringLiteral("印章2"));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name || '/' || ID || '/' || SortX FROM Stampery WHERE ID = 4")),
              QStringLiteral("印章2/4/4"));
    EXPECT_EQ(list.NewSealName(), QStringLiteral("印章4"));
    EXPECT_TRUE(Messages::records().isEmpty());
}

TEST_F(SealsTest, NamesMustBeFilledAndUniqueInTheNameColumnOnly)
{
    makeDatabase({{QStringLiteral("Seal-A"), 1}, {QStringLiteral("乙"), 2}});
    SealList list;
    ASSERT_TRUE(list.load());
    struct Case { int column; QString text; SealList::EditResult result; QString message; };
    const Case cases[] = {
        {SealList::NameColumn, QStringLiteral("   "), SealList::EditResult::EmptyName,
         QStringLiteral("印章名称不能为空值，请重新修改。")},
        {SealList::NameColumn, QStringLiteral(" seal-a "), SealList::EditResult::DuplicateName,
         QStringLiteral("印章名称已经存在，请重新修改。")},
        {SealList::UnitColumn, QStringLiteral("Seal-A"), SealList::EditResult::Saved, {}},
        {SealList::DescColumn, QStringLiteral("  备注  "), SealList::EditResult::Saved, {}},
        {SealList::NameColumn, QStringLiteral(" 乙 "), SealList::EditResult::Unchanged, {}},   // its own name
        {SealList::NameColumn, QStringLiteral(" 丙 "), SealList::EditResult::Saved, {}},
    };
    for (const Case &c : cases) {
        Messages::clearRecords();
        EXPECT_EQ(list.EndEdit(1, c.column, c.text), c.result) << c.text.toStdString();
        EXPECT_EQ(Messages::recordTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.text.toStdString();
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT Name || '/' || SubordinateUnit || '/' || \"Desc\" FROM Stampery WHERE ID = 2")),
              QStringLiteral("丙/Seal-A/备注"));
    EXPECT_EQ(list.text(1, SealList::NameColumn), QStringLiteral("丙"));
}

TEST_F(SealsTest, MovingSwapsTheStoredOrderAndReopeningShowsIt)
{
    makeDatabase({{QStringLiteral("甲"), 10}, {QStringLiteral("乙"), 20}, {QStringLiteral("丙"), 30}});
    SealList list;
    ASSERT_TRUE(list.load());
    EXPECT_EQ(list.MoveSeal(0, {0}, true), -1);    // the first row does not move up
    EXPECT_EQ(list.MoveSeal(2, {2}, false), -1);   // nor the last one down
    EXPECT_EQ(list.MoveSeal(1, {0, 1}, true), -1);
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("移动的行数只针对单行，请重新选择。")});

    EXPECT_EQ(list.MoveSeal(1, {1}, true), 0);
    EXPECT_EQ(names(list), QStringList({"乙", "甲", "丙"}));

    // What another program reading the file sees.
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    ASSERT_FALSE(sqlite3.isEmpty()) << "the sqlite3 command-line tool is needed";
    QProcess cli;
    cli.start(sqlite3, {dbPath(), QStringLiteral("SELECT ID || ':' || SortX FROM Stampery ORDER BY ID;")});
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({"1:20", "2:10", "3:30"}));

    SealList reopened;
    ASSERT_TRUE(reopened.load());
    EXPECT_EQ(names(reopened), QStringList({"乙", "甲", "丙"}));
    EXPECT_EQ(reopened.MoveSeal(1, {1}, false), 2);
    EXPECT_EQ(names(reopened), QStringList({"乙", "丙", "甲"}));
}

TEST_F(SealsTest, DeletingAsksAndSelectsWhereTheTopmostDeletedRowStood)
{
    makeDatabase({{QStringLiteral("甲"), 1}, {QStringLiteral("乙"), 2}, {QStringLiteral("丙"), 3}, {QStringLiteral("丁"), 4}});
    SealList list;
    ASSERT_TRUE(list.load());
    EXPECT_EQ(list.DeleteSeals({}), -1);
    EXPECT_TRUE(Messages::records().isEmpty());

    Messages::pushAnswer(Messages::No);
    EXPECT_EQ(list.DeleteSeals({1}), -1);
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records()[0].text, QStringLiteral("确定要删除选中的印章吗？"));
    EXPECT_EQ(Messages::records()[0].caption, QStringLiteral("确认"));
    EXPECT_EQ(list.rowCount(), 4);

    Messages::pushAnswer(Messages::Yes);
    EXPECT_EQ(list.DeleteSeals({3, 1}), 1);
    EXPECT_EQ(names(list), QStringList({"甲", "丙"}));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name) FROM Stampery")), QStringLiteral("甲,丙"));

    Messages::pushAnswer(Messages::Yes);
    EXPECT_EQ(list.DeleteSeals({1}), 0);   // the grid became shorter: the last row
    Messages::pushAnswer(Messages::Yes);
    EXPECT_EQ(list.DeleteSeals({0}), -1);  // nothing left to select
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Stampery")), QStringLiteral("0"));
}

TEST_F(SealsTest, ChangesTheStoreRefusesAreReportedAndTheListIsReadAgain)
{
    makeDatabase({{QStringLiteral("甲"), 1}, {QStringLiteral("乙"), 2}});
    SealList list;
    ASSERT_TRUE(list.load());
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(dbPath(), SqliteDb::OpenMode::ReadWrite));
        ASSERT_TRUE(db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Stampery "
                                           "WHEN NEW.Name = '坏' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        // Another user deleted a seal meanwhile.
        ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM Stampery WHERE ID = 1")));
    }
    EXPECT_EQ(list.EndEdit(1, SealList::NameColumn, QStringLiteral("坏")), SealList::EditResult::Saved);
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("印章库未能保存1项修改，列表已按印章库重新读取。")});
    EXPECT_EQ(names(list), QStringList{QStringLiteral("乙")});
    EXPECT_EQ(list.failedChanges(), 1);
}

TEST_F(SealsTest, AMissingDatabaseIsReportedAndNotCreated)
{
    SealList list;
    EXPECT_FALSE(list.load());
    EXPECT_EQ(list.AddSeal(), -1);
    EXPECT_EQ(list.rowCount(), 0);
    ASSERT_EQ(Messages::records().size(), 2);
    EXPECT_TRUE(Messages::records()[0].text.startsWith(QStringLiteral("无法读取印章库")));
    EXPECT_FALSE(QFileInfo::exists(dbPath()));
    EXPECT_FALSE(list.CanInsert(0));
    EXPECT_EQ(Messages::records().last().text, QStringLiteral("请选择可用的签章。"));
}

TEST_F(SealsTest, OnlyASealWithAReadablePictureCanBeChosen)
{
    makeDatabase({{QStringLiteral("甲"), 1}, {QStringLiteral("乙"), 2}});
    SealList list;
    ASSERT_TRUE(list.load());
    EXPECT_TRUE(list.SaveSealPicture(0, pngBytes(Qt::red), QStringLiteral(".png")));
    EXPECT_TRUE(list.SaveSealPicture(1, QByteArray("not a picture"), QStringLiteral(".jpg")));
    EXPECT_EQ(sql(QStringLiteral("SELECT MoreX || length(MarkingFile) FROM Stampery WHERE ID = 2")), QStringLiteral(".jpg13"));

    EXPECT_TRUE(list.CanInsert(0));
    EXPECT_FALSE(list.CanInsert(1));
    EXPECT_FALSE(list.CanInsert(-1));
    EXPECT_EQ(Messages::recordTexts(), QStringList({"签章没有有效的图片文件。", "请选择可用的签章。"}));
    const SealRecord seal = list.record(0);
    EXPECT_EQ(seal.id, 1);
    EXPECT_EQ(seal.name, QStringLiteral("甲"));
    EXPECT_EQ(seal.extension, QStringLiteral(".png"));
}

TEST_F(SealsTest, StampingTheSameSealTwiceLeavesOnePictureAtTheSecondCell)
{
    TCell cell;
    SealRecord seal{7, QStringLiteral("甲"), pngBytes(Qt::red), QStringLiteral("../../x.png")};
    cell.MoveToCell(2, 3);
    ASSERT_TRUE(InsertSealPicture(&cell, seal, seal.name));
    cell.MoveToCell(4, 5);
    ASSERT_TRUE(InsertSealPicture(&cell, seal, seal.name));
    const int sheet = cell.GetCurSheet();
    EXPECT_EQ(cell.GetFloatImageCount(sheet), 1);
    const auto &pictures = cell.workbook()->sheet(sheet).floatImages;
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0].name, QStringLiteral("甲"));
    EXPECT_EQ(pictures[0].col, 4);
    EXPECT_EQ(pictures[0].row, 5);
    EXPECT_EQ(cell.workbook()->image(pictures[0].image), seal.picture);
    // The picture went in from its bytes: no Temp folder, nothing named after the extension.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("Temp"))));

    // A picture that cannot be read leaves the sheet as it was.
    SealRecord broken{8, QStringLiteral("甲"), QByteArray("garbage"), QStringLiteral(".png")};
    EXPECT_FALSE(InsertSealPicture(&cell, broken, broken.name));
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("无法读取签章“甲”的图片。")});
    ASSERT_EQ(cell.workbook()->sheet(sheet).floatImages.size(), 1);
    EXPECT_EQ(cell.workbook()->sheet(sheet).floatImages[0].col, 4);
}

} // namespace
