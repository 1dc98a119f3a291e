#include "ClientTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Packet;

namespace {

using Values = QList<QPair<QString, QVariant>>;

// A template-table-like packet. Storage order differs from index order on purpose.
DataPacket templates()
{
    DataPacket p;
    p.table = QStringLiteral("Patternkit");
    p.fields = {
        {"iPartIndex", FieldType::Int, 0, false, false},
        {"ItemID", FieldType::Int, 0, true, true},
        {"Name", FieldType::Text, 255, false, false},
        {"P_ItemID", FieldType::Int, 0, false, false},
        {"FileObj", FieldType::Blob, 0, false, false},
    };
    p.rows = {
        {qint64(2), qint64(10), QStringLiteral("b"), qint64(1), QByteArray("sheet")},
        {qint64(1), qint64(11), QStringLiteral("a"), qint64(1), QVariant()},
        {qint64(1), qint64(12), QStringLiteral("c"), qint64(-1), QByteArray("")},
        {QVariant(), qint64(13), QStringLiteral("d"), qint64(1), QVariant()},
        {qint64(1), qint64(14), QStringLiteral("e"), qint64(1), QVariant()},
    };
    return p;
}

Values key(qint64 id)
{
    return {{QStringLiteral("ItemID"), id}};
}

} // namespace

TEST(ClientTable, UpdateCarriesOnlyChangedFieldsUnderTheOriginalKey)
{
    ClientTable t(templates());
    EXPECT_FALSE(t.hasChanges());
    ASSERT_TRUE(t.setValue(0, QStringLiteral("name"), QStringLiteral("renamed")));
    ASSERT_TRUE(t.setValue(0, QStringLiteral("ItemID"), 20));                  // key edited too
    ASSERT_TRUE(t.setValue(0, QStringLiteral("P_ItemID"), qint64(1)));         // same value
    ASSERT_TRUE(t.setValue(1, QStringLiteral("Name"), QStringLiteral("x")));   // changed back below
    ASSERT_TRUE(t.setValue(1, QStringLiteral("Name"), QStringLiteral("a")));
    ASSERT_TRUE(t.setValue(2, QStringLiteral("FileObj"), QVariant()));         // "" -> null is a change
    ASSERT_TRUE(t.setValue(3, QStringLiteral("iPartIndex"), QVariant()));      // null -> null is not

    const Delta d = t.delta();
    EXPECT_EQ(d.table, QStringLiteral("Patternkit"));
    ASSERT_EQ(d.changes.size(), 2);
    EXPECT_EQ(d.changes[0].op, ChangeOp::Update);
    EXPECT_EQ(d.changes[0].key, key(10));
    EXPECT_EQ(d.changes[0].values, (Values{{"ItemID", qint64(20)}, {"Name", QStringLiteral("renamed")}}));
    EXPECT_EQ(d.changes[1].key, key(12));
    ASSERT_EQ(d.changes[1].values.size(), 1);
    EXPECT_EQ(d.changes[1].values[0].first, QStringLiteral("FileObj"));
    EXPECT_FALSE(d.changes[1].values[0].second.isValid());
    EXPECT_TRUE(t.hasChanges());

    // Reverting every edit leaves nothing to send.
    t.setValue(0, QStringLiteral("Name"), QStringLiteral("b"));
    t.setValue(0, QStringLiteral("ItemID"), qint64(10));
    t.setValue(2, QStringLiteral("FileObj"), QByteArray(""));
    EXPECT_TRUE(t.delta().changes.isEmpty());
    EXPECT_FALSE(t.hasChanges());
}

TEST(ClientTable, InsertsAndDeletesFollowTheRowsLife)
{
    ClientTable t(templates());
    // Insert, then edit: one insert with the final, non-null values (key included as it is now).
    const int added = t.appendRow({{"Name", QStringLiteral("新")}, {"P_ItemID", 10}, {"ItemID", 30}});
    ASSERT_EQ(added, 5);
    ASSERT_TRUE(t.setValue(added, QStringLiteral("Name"), QStringLiteral("新表")));
    // Insert, then remove: nothing.
    const int scratch = t.appendRow({{"Name", QStringLiteral("tmp")}});
    ASSERT_TRUE(t.removeRow(scratch));
    // Edit the key of a loaded row, then remove it: one delete under the loaded key.
    ASSERT_TRUE(t.setValue(1, QStringLiteral("ItemID"), 99));
    ASSERT_TRUE(t.removeRow(1));

    const Delta d = t.delta();
    ASSERT_EQ(d.changes.size(), 2);
    EXPECT_EQ(d.changes[0].op, ChangeOp::Insert);
    EXPECT_EQ(d.changes[0].key, key(30));
    EXPECT_EQ(d.changes[0].values,
              (Values{{"ItemID", qint64(30)}, {"Name", QStringLiteral("新表")}, {"P_ItemID", qint64(10)}}));
    EXPECT_EQ(d.changes[1].op, ChangeOp::Delete);
    EXPECT_EQ(d.changes[1].key, key(11));
    EXPECT_TRUE(d.changes[1].values.isEmpty());

    // What the table sends is what the stores accept.
    QString error;
    EXPECT_TRUE(d.checkAgainst(t.fields(), &error)) << error.toStdString();
    const auto back = Delta::fromCbor(d.toCbor(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->changes[0].values, d.changes[0].values);
}

TEST(ClientTable, ChangesKeepTheOrderInWhichTheyWereMade)
{
    // The row holding key 10 goes away and a new row takes key 10: the delete must come first,
    // or a store applying the changes one by one would refuse the insert.
    ClientTable t(templates());
    ASSERT_TRUE(t.setValue(4, QStringLiteral("Name"), QStringLiteral("first edit")));
    ASSERT_TRUE(t.removeRow(0));
    ASSERT_GE(t.appendRow({{"ItemID", 10}, {"Name", QStringLiteral("again")}}), 0);
    ASSERT_TRUE(t.setValue(0, QStringLiteral("Name"), QStringLiteral("later edit")));   // was row 1
    const Delta d = t.delta();
    ASSERT_EQ(d.changes.size(), 4);
    EXPECT_EQ(d.changes[0].op, ChangeOp::Update);
    EXPECT_EQ(d.changes[0].key, key(14));
    EXPECT_EQ(d.changes[1].op, ChangeOp::Delete);
    EXPECT_EQ(d.changes[1].key, key(10));
    EXPECT_EQ(d.changes[2].op, ChangeOp::Insert);
    EXPECT_EQ(d.changes[3].key, key(11));
}

TEST(ClientTable, MergeChangeLogMakesTheCurrentRowsTheBase)
{
    ClientTable t(templates());
    t.setValue(0, QStringLiteral("Name"), QStringLiteral("x"));
    const int added = t.appendRow({{"ItemID", 40}});
    t.removeRow(4);
    t.mergeChangeLog();
    EXPECT_FALSE(t.hasChanges());
    EXPECT_TRUE(t.delta().changes.isEmpty());
    EXPECT_EQ(t.rowCount(), 5);

    // The row inserted before the merge is now a loaded row: editing it is an update, removing
    // it a delete, both under its merged key.
    t.setValue(added - 1, QStringLiteral("Name"), QStringLiteral("y"));
    t.removeRow(0);
    const Delta d = t.delta();
    ASSERT_EQ(d.changes.size(), 2);
    EXPECT_EQ(d.changes[0].op, ChangeOp::Update);
    EXPECT_EQ(d.changes[0].key, key(40));
    EXPECT_EQ(d.changes[1].op, ChangeOp::Delete);
    EXPECT_EQ(d.changes[1].key, key(10));

    // load() starts over.
    t.load(templates());
    EXPECT_FALSE(t.hasChanges());
    EXPECT_EQ(t.rowCount(), 5);
}

TEST(ClientTable, RefusedEditsChangeNothing)
{
    ClientTable t(templates());
    EXPECT_FALSE(t.setValue(0, QStringLiteral("Nope"), 1));
    EXPECT_FALSE(t.setValue(5, QStringLiteral("Name"), QStringLiteral("x")));
    EXPECT_FALSE(t.setValue(-1, QStringLiteral("Name"), QStringLiteral("x")));
    EXPECT_FALSE(t.setValue(0, QStringLiteral("ItemID"), QStringLiteral("twelve")));
    // Doubles with no 64-bit integer: refused, never turned into a made-up number.
    for (double d : {2.5, 1e300, -1e300, 9223372036854775808.0, std::nan("")})
        EXPECT_FALSE(t.setValue(0, QStringLiteral("ItemID"), d)) << d;
    EXPECT_FALSE(t.removeRow(5));
    EXPECT_EQ(t.appendRow({{"Name", QStringLiteral("x")}, {"Unknown", 1}}), -1);
    EXPECT_EQ(t.appendRow({{"P_ItemID", QStringLiteral("x")}}), -1);
    EXPECT_EQ(t.rowCount(), 5);
    EXPECT_FALSE(t.hasChanges());

    // What an editor hands in is converted to the field's type; a cleared number is null.
    ASSERT_TRUE(t.setValue(0, QStringLiteral("P_ItemID"), QStringLiteral(" 7 ")));
    EXPECT_EQ(t.value(0, QStringLiteral("P_ItemID")), QVariant(qint64(7)));
    ASSERT_TRUE(t.setValue(0, QStringLiteral("P_ItemID"), -3.0));
    EXPECT_EQ(t.value(0, QStringLiteral("P_ItemID")), QVariant(qint64(-3)));
    ASSERT_TRUE(t.setValue(0, QStringLiteral("P_ItemID"), QString()));
    EXPECT_FALSE(t.value(0, QStringLiteral("P_ItemID")).isValid());
    EXPECT_FALSE(t.value(0, 99).isValid());
    EXPECT_TRUE(t.row(99).isEmpty());
}

TEST(ClientTable, IndexOrdersNullsFirstAndKeepsTiesInStorageOrder)
{
    ClientTable t;
    t.setIndexFieldNames(QStringLiteral(" p_itemid ;iPartIndex; NoSuchField"));   // before load
    t.load(templates());
    // P_ItemID: -1 first; then among P_ItemID 1: iPartIndex null, 1, 1 (storage order), 2.
    EXPECT_EQ(t.view(), (QList<int>{2, 3, 1, 4, 0}));
    EXPECT_EQ(t.indexFieldNames(), QStringLiteral(" p_itemid ;iPartIndex; NoSuchField"));

    t.setIndexFieldNames(QStringLiteral("Name"));
    t.setValue(2, QStringLiteral("Name"), QVariant());
    t.setValue(0, QStringLiteral("Name"), QStringLiteral("B"));   // upper case sorts before "a"
    EXPECT_EQ(t.view(), (QList<int>{2, 0, 1, 3, 4}));

    t.setIndexFieldNames(QString());
    EXPECT_EQ(t.view(), (QList<int>{0, 1, 2, 3, 4}));
}

TEST(ClientTable, FilterAndLocateWorkInIndexOrder)
{
    ClientTable t(templates());
    t.setIndexFieldNames(QStringLiteral("P_ItemID; iPartIndex"));
    // Several rows have iPartIndex 1: locate gives the first in index order, not storage order.
    EXPECT_EQ(t.locate({{"iPartIndex", 1}}), 2);
    EXPECT_EQ(t.locate({{"P_ItemID", 1}, {"iPartIndex", QStringLiteral("1")}}), 1);
    EXPECT_EQ(t.locate({{"Name", QStringLiteral("a")}}), 1);
    EXPECT_EQ(t.locate({{"Name", QStringLiteral("A")}}), -1);       // text compared exactly
    EXPECT_EQ(t.locate({{"iPartIndex", QVariant()}}), 3);           // null matches null only
    EXPECT_EQ(t.locate({{"Unknown", 1}}), -1);
    EXPECT_EQ(t.locate({{"ItemID", QStringLiteral("x")}}), -1);

    t.setFilter([](const ClientTable &table, int row) {
        return table.value(row, QStringLiteral("P_ItemID")).toLongLong() == 1;
    });
    EXPECT_EQ(t.view(), (QList<int>{3, 1, 4, 0}));
    EXPECT_EQ(t.locate({{"iPartIndex", 1}}), 1);
    EXPECT_EQ(t.locate({{"Name", QStringLiteral("c")}}), -1);
    t.clearFilter();
    EXPECT_EQ(t.view().size(), 5);
}

TEST(ClientTable, ToPacketRoundTripsThroughCbor)
{
    ClientTable t(templates());
    t.appendRow({{"ItemID", 50}, {"FileObj", QByteArray("\0x", 2)}});
    const auto back = DataPacket::fromCbor(t.toPacket().toCbor());
    ASSERT_TRUE(back);
    ClientTable copy(*back);
    EXPECT_EQ(copy.rowCount(), 6);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(copy.row(r), t.row(r)) << r;
}

TEST(ClientTableModel, ShowsTheViewAndWritesThrough)
{
    ClientTable t(templates());
    t.setIndexFieldNames(QStringLiteral("Name"));
    t.setFilter([](const ClientTable &table, int row) { return table.value(row, 2).toString() != QStringLiteral("c"); });
    ClientTableModel model(&t);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(3, Qt::Horizontal), QVariant(QStringLiteral("P_ItemID")));
    EXPECT_EQ(model.data(model.index(0, 2)), QVariant(QStringLiteral("a")));
    EXPECT_EQ(model.tableRow(model.index(0, 0)), 1);
    EXPECT_EQ(model.tableRow(model.index(9, 0)), -1);
    EXPECT_EQ(model.data(model.index(1, 4)), QVariant(QStringLiteral("(BLOB)")));
    EXPECT_EQ(model.data(model.index(1, 4), Qt::EditRole), QVariant(QByteArray("sheet")));
    EXPECT_FALSE(model.data(model.index(0, 4)).isValid());

    EXPECT_FALSE(model.flags(model.index(0, 4)) & Qt::ItemIsEditable);   // blob
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);   // auto-increment key
    EXPECT_FALSE(model.setData(model.index(0, 1), 77));
    EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);

    int signalled = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++signalled; });
    ASSERT_TRUE(model.setData(model.index(0, 2), QStringLiteral("z")));
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(t.value(1, QStringLiteral("Name")), QVariant(QStringLiteral("z")));
    EXPECT_EQ(t.delta().changes.size(), 1);
    EXPECT_FALSE(model.setData(model.index(0, 3), QStringLiteral("not a number")));

    // The order changed; the model follows after reset().
    EXPECT_EQ(model.tableRow(model.index(0, 0)), 1);
    model.reset();
    EXPECT_EQ(model.tableRow(model.index(0, 0)), 0);
    EXPECT_EQ(model.tableRow(model.index(3, 0)), 1);
}
