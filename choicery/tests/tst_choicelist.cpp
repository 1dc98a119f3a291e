// The choice-list text, ".pklst" files and the rules of the dialog's commands.
#include "ChoiceList.h"

#include "GbkText.h"
#include "MessageService.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the choice-list text in both directions, the ".pklst" file round trip, and the
// confirmations and refusals of ChoiceRows. The text tests build with ChoiceList::build, read with
// ChoiceList::parse, and compare the items, the display mode and the foreign flag. The file test
// also runs xmllint on an exported file, so that tool must be on the path or the test fails. The
// ChoiceRows tests put the message service into script mode in SetUp and TearDown. In that mode
// pushAnswer queues the answer the next confirmation gets, and recordTexts returns the shown texts
// in order.
TEST(ChoiceListText, ItemsRoundTripTrimmedWithBlanksAsTwoBlanksAndLongOnesWrapped)
{
    const QString longItem = QStringLiteral("混凝土强度等级C30，坍落度180±20mm，抗渗等级P8，浇筑部位：地下室底板及外墙");
    // The line-break check below only holds for an item at least this long once encoded.
    ASSERT_GT(Gbk::encode(longItem).size(), 57);
    // The four inputs are a padded item, a blanks-only item, the long item and an empty string.
    // Padding is trimmed, and both the blank and the empty item are stored as two blanks.
    const QString text = ChoiceList::build({QStringLiteral("  甲  "), QStringLiteral("   "), longItem, QString()});
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>")));
    EXPECT_TRUE(text.contains(QStringLiteral("DisplayMode=\"0\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n")));        // the long item's Base64 breaks its line
    EXPECT_TRUE(text.contains(QStringLiteral("\"vNc=,ICA=,"))); // 甲 as GBK bytes, blanks as two blanks

    const auto doc = ChoiceList::parse(text);
    ASSERT_TRUE(doc.has_value());
    EXPECT_TRUE(doc->isList());
    // The blanks-only and the empty input read back alike, as two blanks, and the padding around 甲
    // is gone.
    EXPECT_EQ(doc->items, QStringList({"甲", "  ", longItem, "  "}));
    EXPECT_EQ(ChoiceList::build(doc->items), text);           // stable from then on
}

TEST(ChoiceListText, ModesAndTheirFallbacks)
{
    struct Case { const char *xml; int mode; QStringList items; bool foreign; };
    // An empty text and a bare PickSet give list mode with no items. A DisplayMode that is not a
    // number falls back to 0. Another root element still yields its items, but the document is
    // marked foreign, and the empty fields between commas are dropped. Mode 2 keeps no items and
    // is foreign too.
    const Case cases[] = {
        {"", 0, {}, false},
        {"<PickSet/>", 0, {}, false},
        {"<PickSet DisplayMode=\"abc\" Content=\"vNc=\"/>", 0, {"甲"}, false},
        {"<Other Content=\",,vNc=,\"/>", 0, {"甲"}, true},
        {"<PickSet DisplayMode=\"2\" Content=\"vNc=\"/>", 2, {}, true},
    };
    for (const Case &c : cases) {
        const auto doc = ChoiceList::parse(QString::fromUtf8(c.xml));
        ASSERT_TRUE(doc.has_value()) << c.xml;
        EXPECT_EQ(doc->displayMode, c.mode) << c.xml;
        EXPECT_EQ(doc->items, c.items) << c.xml;
        EXPECT_EQ(doc->isForeign(), c.foreign) << c.xml;
    }
}

TEST(ChoiceListText, TreeModeReadsNestedNodesInOrder)
{
    // The X element is read like an N node. Nodes come out flat in document order, each holding
    // the index of its parent, or -1 at the top level.
    const auto doc = ChoiceList::parse(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?><PickSet DisplayMode=\"1\">"
        "<N Name=\"材料\" Type=\"0\"><N Name=\"钢筋\" Type=\"1\" Content=\"HRB400\"/><X Name=\"水泥\" Type=\"1\"/></N>"
        "<N Name=\"其他\" Type=\"x\"/></PickSet>"));
    ASSERT_TRUE(doc.has_value());
    ASSERT_TRUE(doc->isTree());
    ASSERT_EQ(doc->nodes.size(), 4);
    EXPECT_EQ(doc->nodes[0].name, QStringLiteral("材料"));
    EXPECT_EQ(doc->nodes[0].parent, -1);
    EXPECT_EQ(doc->nodes[1].name, QStringLiteral("钢筋"));
    EXPECT_EQ(doc->nodes[1].content, QStringLiteral("HRB400"));
    EXPECT_EQ(doc->nodes[1].parent, 0);
    EXPECT_EQ(doc->nodes[2].name, QStringLiteral("水泥"));
    EXPECT_EQ(doc->nodes[3].parent, -1);
    EXPECT_EQ(doc->nodes[3].type, -1);   // not a number: no image
}

TEST(ChoiceListText, TextThatIsNoXmlOrNestedWithoutEndIsRefused)
{
    QString error;
    // Plain text, an unclosed tag and blanks only are each refused, and each refusal must fill the
    // error text.
    for (const QString &text : {QStringLiteral("变量格"), QStringLiteral("<PickSet"), QStringLiteral("   ")}) {
        error.clear();
        EXPECT_FALSE(ChoiceList::parse(text, &error).has_value()) << text.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // Every tag here is closed, yet nesting 5000 levels deep is still refused.
    QString deep = QStringLiteral("<PickSet DisplayMode=\"1\">");
    for (int i = 0; i < 5000; ++i)
        deep += QStringLiteral("<N Name=\"a\">");
    for (int i = 0; i < 5000; ++i)
        deep += QStringLiteral("</N>");
    deep += QStringLiteral("</PickSet>");
    EXPECT_FALSE(ChoiceList::parse(deep).has_value());
}

TEST(ChoiceListFile, ExportIsWellFormedGbkAndImportsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("列表.pklst"));
    const QStringList items{QStringLiteral("合格"), QStringLiteral("不合格，需返工处理并重新报验，返工后由监理单位复查签认后方可进入下道工序")};
    ASSERT_TRUE(ChoiceList::saveFile(path, items));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    EXPECT_TRUE(bytes.contains("\xBA\xCF") == false);   // items travel Base64-encoded, not as text

    // A missing xmllint fails the test; it is not skipped.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint is needed";
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), path});
    ASSERT_TRUE(lint.waitForFinished(10000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    const auto back = ChoiceList::loadFile(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->items, items);
    // A file that does not exist reads as no value, not as an empty list.
    EXPECT_FALSE(ChoiceList::loadFile(dir.filePath(QStringLiteral("none.pklst"))).has_value());
}

class ChoiceRowsTest : public ::testing::Test
{
protected:
    void SetUp() override { Messages::beginScript(); }
    void TearDown() override { Messages::endScript(); }
};

TEST_F(ChoiceRowsTest, DeleteAsksThenSelectsWhereTheTopmostRowStood)
{
    ChoiceRows rows;
    rows.items = {"a", "b", "c", "d"};
    // An empty selection is refused without asking, so only the three later attempts are recorded
    // as confirmations.
    EXPECT_EQ(rows.DeleteRows({}), -1);
    Messages::pushAnswer(Messages::No);
    // Answering No leaves the items untouched and returns -1.
    EXPECT_EQ(rows.DeleteRows({1}), -1);
    EXPECT_EQ(rows.items.size(), 4);
    Messages::pushAnswer(Messages::Yes);
    // The returned row is where the topmost deleted row stood: row 1, now holding "c".
    EXPECT_EQ(rows.DeleteRows({1}), 1);
    EXPECT_EQ(rows.items, QStringList({"a", "c", "d"}));
    EXPECT_EQ(rows.AddRow(), 3);   // shown as number 4
    Messages::pushAnswer(Messages::Yes);
    // The items are a, c, d and the new empty row; removing rows 3 and 2 leaves two rows. The
    // topmost deleted index, 2, is now past the end, so the last row, 1, is selected.
    EXPECT_EQ(rows.DeleteRows({3, 2}), 1);   // past the end now: the last row
    EXPECT_EQ(Messages::recordTexts(), QStringList(3, QStringLiteral("你确认要删除选定的信息内容吗？")));
}

TEST_F(ChoiceRowsTest, MovesOneRowAndInsertNeedsASelectedRow)
{
    ChoiceRows rows;
    EXPECT_EQ(rows.MoveRow(0, {0}, true), -1);
    EXPECT_FALSE(rows.CanInsert({}));
    rows.items = {"a", "b", "c"};
    // The first row cannot move up and the last cannot move down. A selection of two rows is
    // refused with the single-row message.
    EXPECT_EQ(rows.MoveRow(0, {0}, true), -1);
    EXPECT_EQ(rows.MoveRow(2, {2}, false), -1);
    EXPECT_EQ(rows.MoveRow(1, {0, 1}, true), -1);
    // A move returns the row's new index: row 1 up becomes 0, and row 0 down becomes 1, which
    // restores the order.
    EXPECT_EQ(rows.MoveRow(1, {1}, true), 0);
    EXPECT_EQ(rows.MoveRow(0, {0}, false), 1);
    EXPECT_EQ(rows.items, QStringList({"a", "b", "c"}));
    EXPECT_FALSE(rows.CanInsert({}));
    EXPECT_TRUE(rows.CanInsert({2}));
    EXPECT_EQ(Messages::recordTexts(), QStringList({"请选择有效的信息内容。", "移动的行数只针对单行，请重新选择。", "请选择有效的信息内容。"}));
}

} // namespace
