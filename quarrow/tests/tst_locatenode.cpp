// Finding a node: the find state over a flat list of texts, and the dialog over a real tree.
#include "LocateNode.h"

#include "MessageService.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// "基础表" sits at 0 and 3 and begins the text at 1, so the key "基础" matches 0, 1 and 3.
const QStringList kTexts{"基础表", "基础表-副本", "钢筋", "基础表", "混凝土"};

struct Step {
    // From the cases below, 0 searches down and 1 searches up.
    int direction;
    bool whole;
    const char *key;
    int expected;   // -1: not found
};

struct FindCase {
    const char *name;
    // The index the search starts from; -1 means no node is selected.
    int current;
    QList<Step> steps;
};

class FindNextIndexTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindNextIndexTest, Steps)
{
    const FindCase &c = GetParam();
    FindState state;
    // One FindState serves every step, and current moves to each hit, so a step goes on from the
    // last find. A miss leaves current where it was.
    int current = c.current;
    int i = 0;
    for (const Step &s : c.steps) {
        const int found = FindNextIndex(state, s.direction, s.whole, QString::fromUtf8(s.key), kTexts, current);
        EXPECT_EQ(found, s.expected) << c.name << ", step " << i;
        if (found >= 0)
            current = found;
        ++i;
    }
}

// "down through all" traced: starting at -1 the key finds 0, then 1, then 3. Nothing is left
// below, so the last step gives -1.
INSTANTIATE_TEST_SUITE_P(FindState, FindNextIndexTest, ::testing::Values(
    // Only the current node holds it: found again at once, then not found.
    FindCase{"current only", 2, {{0, false, "钢", 2}, {0, false, "钢", -1}, {0, false, "钢", -1}}},
    FindCase{"down through all", -1, {{0, false, "基础表", 0}, {0, false, "基础表", 1}, {0, false, "基础表", 3},
                                      {0, false, "基础表", -1}}},
    // After the last hit, turning up starts at the current node itself.
    FindCase{"turn at the end", 3, {{0, false, "基础表", 3}, {0, false, "基础表", -1}, {1, false, "基础表", 3},
                                    {1, false, "基础表", 1}, {1, false, "基础表", 0}, {1, false, "基础表", -1}}},
    FindCase{"up from nothing selected", -1, {{1, false, "基础", 3}, {1, false, "基础", 1}}},
    FindCase{"whole text", -1, {{0, true, "基础表", 0}, {0, true, "基础表", 3}, {0, true, "基础表-", -1}}},
    FindCase{"leading blanks trimmed", 1, {{0, false, "  基础表 ", 1}, {0, false, "基础表", 3}}},
    FindCase{"case matters", -1, {{0, false, "a", -1}}},
    // Blanks alone are no key, whole text or not, even on a node that has a blank in its text.
    FindCase{"blanks only", 1, {{0, false, "   ", -1}, {1, true, " ", -1}, {0, false, "基础表", 1}}},
    // A changed key starts again at the current node.
    FindCase{"new key", 0, {{0, false, "基础表", 0}, {0, false, "基础", 0}, {0, true, "基础", -1}}}),
    [](const auto &info) {
        // Every byte that is not a letter or digit, spaces included, becomes '_', because test
        // names may hold nothing else.
        std::string n = info.param.name;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// Two top-level items, with "基础表" one level under the first and "基础表-副本" two levels under the
// second. Everything starts collapsed, so a hit can only show once its ancestors are expanded.
class LocateNodeDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Messages are recorded from here until endScript, so the tests can read them back through
        // records().
        Messages::beginScript();
        auto *a = new QTreeWidgetItem(&m_tree, {QStringLiteral("地基与基础")});
        new QTreeWidgetItem(a, {QStringLiteral("基础表")});
        auto *b = new QTreeWidgetItem(&m_tree, {QStringLiteral("主体结构")});
        auto *b1 = new QTreeWidgetItem(b, {QStringLiteral("钢筋")});
        new QTreeWidgetItem(b1, {QStringLiteral("基础表-副本")});
        m_tree.collapseAll();
    }
    void TearDown() override
    {
        Messages::endScript();
        Messages::setDialogHandler(QStringLiteral("LocateNodeFrm"), nullptr);
    }
    QTreeWidget m_tree;
};

// Globals, because the dialog handler is a lambda with no captures.
QTreeWidget *g_tree = nullptr;
QStringList g_found;

TEST_F(LocateNodeDialogTest, FindsSelectsAndExpandsUntilNothingIsLeft)
{
    g_tree = &m_tree;
    g_found.clear();
    // Runs in place of showing the dialog. Three clicks give two hits and a miss, then the handler
    // closes it with Rejected.
    Messages::setDialogHandler(QStringLiteral("LocateNodeFrm"), [](QWidget *w) {
        auto *dlg = static_cast<TLocateNodeFrm *>(w);
        EXPECT_FALSE(dlg->btnFindNext->isEnabled());
        EXPECT_TRUE(dlg->rbDown->isChecked());
        dlg->edtKey->setText(QStringLiteral("基础表"));
        EXPECT_TRUE(dlg->btnFindNext->isEnabled());
        for (int i = 0; i < 3; ++i) {
            dlg->btnFindNext->click();
            g_found << (g_tree->currentItem() ? g_tree->currentItem()->text(0) : QString());
        }
        return int(QDialog::Rejected);
    });
    ShowFindNode(nullptr, &m_tree);
    // The miss leaves the last hit selected, so the third entry repeats it, and exactly one
    // not-found message is recorded.
    EXPECT_EQ(g_found, QStringList({"基础表", "基础表-副本", "基础表-副本"}));
    // The hit deep down is shown: its ancestors were expanded.
    EXPECT_TRUE(m_tree.topLevelItem(1)->isExpanded());
    EXPECT_TRUE(m_tree.topLevelItem(1)->child(0)->isExpanded());
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records()[0].text, QStringLiteral("“基础表” 没有被找到！"));
}

TEST_F(LocateNodeDialogTest, ReopeningStartsAfreshAtTheCurrentNode)
{
    // A second dialog has fresh state, so it finds the current node "主体结构" again at once: one hit,
    // and no new message.
    TLocateNodeFrm first;
    first.SetTree(&m_tree);
    first.edtKey->setText(QStringLiteral("主体"));
    first.cbWholeWord->setChecked(false);
    first.FindNextNode();
    ASSERT_EQ(m_tree.currentItem()->text(0), QStringLiteral("主体结构"));
    first.FindNextNode();
    EXPECT_EQ(Messages::records().size(), 1);

    TLocateNodeFrm second;
    second.SetTree(&m_tree);
    second.edtKey->setText(QStringLiteral("主体"));
    second.FindNextNode();
    EXPECT_EQ(m_tree.currentItem()->text(0), QStringLiteral("主体结构"));
    EXPECT_EQ(second.State().hits, 1);
    EXPECT_EQ(Messages::records().size(), 1);
}

TEST_F(LocateNodeDialogTest, BlanksTypedAsTheKeyAreNotFound)
{
    m_tree.setCurrentItem(m_tree.topLevelItem(1));
    TLocateNodeFrm dialog;
    dialog.SetTree(&m_tree);
    dialog.show();
    QTest::keyClicks(dialog.edtKey, QStringLiteral("  "));
    // Blanks enable the button but are no key: current stays put, hits stays 0, and the message
    // quotes the key as typed.
    ASSERT_TRUE(dialog.btnFindNext->isEnabled());
    QTest::keyClick(dialog.edtKey, Qt::Key_Return);
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("“  ” 没有被找到！")});
    EXPECT_EQ(m_tree.currentItem(), m_tree.topLevelItem(1));
    EXPECT_EQ(dialog.State().hits, 0);
}

} // namespace
