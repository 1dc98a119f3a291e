// Variables: the XML text and its rewrite that keeps what the dialogs do not edit, the matching
// convention, the variables table's row commands and edit rules, the drop-down items dialog.
#include "ConfigDropItemsFrm2.h"
#include "GbkText.h"
#include "GbkXml.h"
#include "LxGrid.h"
#include "MessageService.h"
#include "ProjectVariables.h"
#include "SystemVarsFrm.h"
#include "VariableGrid.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray gbk(const char *utf8)
{
    return Gbk::encode(QString::fromUtf8(utf8));
}

// A variables file as other installs write it: odd attribute spellings, attributes we do not
// edit, an element that is no Info, a child element.
const char *kFile =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
    "<ProjectInfos Owner=\"x\">\r\n"
    "  <Info Name=\"工程名称\" Content=\"某大厦\" CellType=\"普通\" AutoFill=\"False\" "
    "OptionalMatchingVars=\"名称,工程\" Extra=\"keep\" VarType=\"SYSTEM\"/>\r\n"
    "  <Info name=\"施工单位\" content=\"甲公司\" vartype=\" project \"><Note>n</Note></Info>\r\n"
    "  <Var Name=\"变量3\" Content=\"c\" CellType=\"下拉框\" DropItems=\"a&#13;&#10;b\" AllowInput=\"False\"/>\r\n"
    "  <Info Name=\"监理单位\" Content=\"乙\" VarType=\"PROJECT\" AutoFill=\"false\"/>\r\n"
    "</ProjectInfos>\r\n";

pugi::xml_node child(pugi::xml_document &doc, int i)
{
    pugi::xml_node n = doc.document_element().first_child();
    while (n && i-- > 0)
        n = n.next_sibling();
    return n;
}

struct ScriptedTest : ::testing::Test {
    void SetUp() override { Messages::beginScript(); }
    void TearDown() override { Messages::endScript(); }
    QStringList shownTexts() const
    {
        QStringList t;
        for (const auto &r : Messages::records())
            t.append(r.text);
        return t;
    }
};

TEST(VariablesText, MatchingEntriesAndLenientReads)
{
    const struct { const char *list; QStringList entries; } cases[] = {
        {"x, ab", {"X", "AB"}},
        {"  c d ", {"C", "D"}},
        {"\"a b\",c", {"A B", "C"}},
        {"名称,,工程", {"名称", "工程"}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Variables::matchingEntries(QString::fromUtf8(c.list)), c.entries) << c.list;

    const struct { const char *text; bool allow; } allow[] = {
        {"True", true}, {"false", false}, {" FALSE ", false}, {"0", false}, {"1", true}, {"", true}, {"maybe", true},
    };
    for (const auto &a : allow)
        EXPECT_EQ(Variables::readAllowInput(QString::fromUtf8(a.text)), a.allow) << a.text;

    EXPECT_EQ(Variables::nextDefaultName({QStringLiteral("变量1"), QStringLiteral("变量3")}), QStringLiteral("变量2"));
    EXPECT_EQ(Variables::nextDefaultName({}), QStringLiteral("变量1"));
}

TEST(VariablesText, FindVariableByNameAndByAlias)
{
    Variables::Document doc;
    ASSERT_TRUE(doc.load(gbk("<?xml version=\"1.0\" encoding=\"GB2312\"?><ProjectInfos>"
                             "<Info Name=\"p\" OptionalMatchingVars=\"ab\"/>"
                             "<Info Name=\" aB \"/>"
                             "<Info Name=\"q\" OptionalMatchingVars=\"x, ab\"/>"
                             "<Info Name=\"r\" OptionalMatchingVars=\"zz\" AutoFill=\"FALSE\"/>"
                             "<Info Name=\"s\" OptionalMatchingVars=\"zz\"/>"
                             "<Info Name=\"t\" OptionalMatchingVars=\"yy\"/>"
                             "<Info Name=\"u\" OptionalMatchingVars=\"yy\"/>"
                             "<Info Name=\"变量1\"/>"
                             "</ProjectInfos>")));
    // The own name ends the scan, so the alias of the later element is not reached.
    EXPECT_EQ(Variables::findVariable(doc, QStringLiteral("Ab")).index, 1);
    EXPECT_EQ(Variables::findVariable(doc, QStringLiteral("X")).index, 2);
    // The last alias match wins; an AutoFill FALSE selection leaves its mark.
    const Variables::Match yy = Variables::findVariable(doc, QStringLiteral("yy"));
    EXPECT_EQ(yy.index, 6);
    EXPECT_FALSE(yy.blocked);
    const Variables::Match zz = Variables::findVariable(doc, QStringLiteral("zz"));
    EXPECT_EQ(zz.index, 4);
    EXPECT_TRUE(zz.blocked);
    EXPECT_EQ(Variables::findVariable(doc, QStringLiteral("变量1 ")).index, 7);
    EXPECT_EQ(Variables::findVariable(doc, QStringLiteral("none")).index, -1);
}

TEST(VariablesText, MalformedTextIsRefusedWithAReason)
{
    Variables::Document doc;
    QString error;
    EXPECT_FALSE(doc.load("<ProjectInfos><Info", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(doc.load(""));
    EXPECT_EQ(doc.count(), 0);

    QByteArray xml = "<not xml";
    Messages::beginScript();
    EXPECT_FALSE(EditSystemVars(xml, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(xml, QByteArray("<not xml"));
    Messages::endScript();
}

TEST_F(ScriptedTest, RewriteKeepsWhatTheTableDoesNotEdit)
{
    TfrmSystemVars dialog;
    ASSERT_TRUE(dialog.LoadVariables(gbk(kFile)));
    // The lower-case, blank-padded VarType is a project variable.
    EXPECT_EQ(dialog.systemPage->names(), (QStringList{"工程名称", "变量3"}));
    EXPECT_EQ(dialog.projectPage->names(), (QStringList{"施工单位", "监理单位"}));
    TLxGrid *sys = dialog.LxGridSystem;
    EXPECT_EQ(sys->Cells(TVariableGrid::ColItems, 2), QStringLiteral("a\r\nb"));
    EXPECT_EQ(sys->Cells(dialog.systemPage->allowInputCol(), 2), QStringLiteral("False"));

    // Rename the first, delete the project page's second, add one.
    EXPECT_TRUE(sys->CommitCellText(0, 1, QStringLiteral(" 项目名称 ")));
    dialog.pgcVars->setCurrentIndex(1);
    dialog.projectPage->selectAndFocus(2);
    Messages::pushAnswer(Messages::Yes);
    dialog.DeleteVariables();
    dialog.NewVariable(true);

    const QByteArray out = dialog.ResultText();
    EXPECT_TRUE(out.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    EXPECT_TRUE(out.contains(gbk("项目名称")));
    pugi::xml_document doc;
    ASSERT_TRUE(GbkXml::load(doc, out));
    EXPECT_STREQ(doc.document_element().attribute("Owner").value(), "x");
    pugi::xml_node first = child(doc, 0);
    EXPECT_EQ(GbkXml::str(first.attribute("Name").value()), QStringLiteral("项目名称"));
    EXPECT_STREQ(first.attribute("AutoFill").value(), "False");
    EXPECT_EQ(GbkXml::str(first.attribute("OptionalMatchingVars").value()), QStringLiteral("名称,工程"));
    EXPECT_STREQ(first.attribute("Extra").value(), "keep");
    pugi::xml_node second = child(doc, 1);
    EXPECT_STREQ(second.name(), "Var");
    EXPECT_STREQ(second.attribute("VarType").value(), "SYSTEM"); // absent before: a system variable
    EXPECT_STREQ(second.attribute("DropItems").value(), "a\r\nb");
    pugi::xml_node third = child(doc, 2);
    EXPECT_EQ(GbkXml::str(third.attribute("name").value()), QStringLiteral("施工单位")); // spelling kept
    EXPECT_STREQ(third.attribute("vartype").value(), "PROJECT");
    EXPECT_TRUE(third.child("Note"));
    pugi::xml_node added = child(doc, 3);
    EXPECT_EQ(GbkXml::str(added.attribute("Name").value()), QStringLiteral("变量1"));
    EXPECT_EQ(GbkXml::str(added.attribute("CellType").value()), QStringLiteral("下拉框"));
    EXPECT_STREQ(added.attribute("VarType").value(), "PROJECT");
    EXPECT_FALSE(added.attribute("AutoFill"));
    EXPECT_FALSE(child(doc, 4)); // the deleted variable is gone
}

TEST_F(ScriptedTest, NamesAreCheckedAcrossBothPages)
{
    TfrmSystemVars dialog;
    ASSERT_TRUE(dialog.LoadVariables(gbk("<ProjectInfos><Info Name=\"变量1\"/><Info Name=\"ab\"/>"
                                         "<Info Name=\"变量3\" VarType=\"PROJECT\"/></ProjectInfos>")));
    TLxGrid *sys = dialog.LxGridSystem;
    EXPECT_TRUE(sys->CommitCellText(0, 2, QStringLiteral("AB")));      // its own name
    EXPECT_FALSE(sys->CommitCellText(0, 2, QStringLiteral("变量3")));  // only on the other page
    EXPECT_FALSE(sys->CommitCellText(0, 2, QStringLiteral("  ")));
    EXPECT_TRUE(sys->CommitCellText(1, 2, QStringLiteral("变量1")));   // a content may equal a name
    EXPECT_EQ(sys->Cells(0, 2), QStringLiteral("AB"));
    EXPECT_EQ(shownTexts(), (QStringList{"项目名称已经存在，请重新修改。", "项目名称不能为空值，请重新修改。"}));
    EXPECT_EQ(Messages::records().first().caption, QStringLiteral("提示"));

    // The kind cell never edits; items only in drop-down rows.
    EXPECT_FALSE(sys->CanEditCell(TVariableGrid::ColKind, 1));
    EXPECT_FALSE(sys->CanEditCell(TVariableGrid::ColItems, 1));

    // A new drop-down variable on the second page takes the free number and is selected.
    dialog.pgcVars->setCurrentIndex(1);
    dialog.NewVariable(true);
    TLxGrid *prj = dialog.LxGridProject;
    EXPECT_EQ(prj->Cells(0, 2), QStringLiteral("变量2"));
    EXPECT_EQ(prj->SelectedRows(), QList<int>{2});
    EXPECT_TRUE(prj->CanEditCell(TVariableGrid::ColItems, 2));
    Messages::pushAnswer(Messages::Yes);
    dialog.DeleteVariables();
    EXPECT_EQ(dialog.projectPage->names(), QStringList{"变量3"});
}

TEST_F(ScriptedTest, HeaderClickLeavesTheKindColumnReadOnly)
{
    TfrmSystemVars dialog;
    ASSERT_TRUE(dialog.LoadVariables(gbk("<ProjectInfos><Info Name=\"a\"/></ProjectInfos>")));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    TLxGrid *g = dialog.LxGridSystem;
    const QRect kind = g->CellRect(TVariableGrid::ColKind, 0);
    QHeaderView *h = g->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, h->viewport()->mapFrom(g, kind.center()));
    EXPECT_FALSE(g->CanEditCell(TVariableGrid::ColKind, 1));
    EXPECT_FALSE(g->model()->flags(g->model()->index(0, TVariableGrid::ColKind)) & Qt::ItemIsEditable);
}

TEST_F(ScriptedTest, MoveAndConvertKeepEveryValueOfTheRow)
{
    TfrmSystemVars dialog;
    ASSERT_TRUE(dialog.LoadVariables(gbk("<ProjectInfos><Info Name=\"a\" AllowInput=\"False\" Extra=\"1\"/>"
                                         "<Info Name=\"b\"/><Info Name=\"c\"/></ProjectInfos>")));
    TVariableGrid *sys = dialog.systemPage;
    sys->grid()->SelectRow(2);
    dialog.MoveVariable(1);
    EXPECT_EQ(shownTexts(), QStringList{"移动的行数只针对单行，请重新选择。"});
    sys->selectAndFocus(1);
    dialog.MoveVariable(-1); // not from row 1
    dialog.MoveVariable(1);
    EXPECT_EQ(sys->names(), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(sys->grid()->SelectedRows(), QList<int>{2});

    Messages::pushAnswer(Messages::Yes);
    dialog.ConvertVariables();
    EXPECT_EQ(Messages::records().last().text, QStringLiteral("确定要把系统变量转化为工程变量？"));
    EXPECT_EQ(dialog.pgcVars->currentIndex(), 1);
    EXPECT_EQ(dialog.projectPage->names(), QStringList{"a"});
    EXPECT_EQ(sys->names(), (QStringList{"b", "c"}));
    EXPECT_EQ(sys->grid()->SelectedRows(), QList<int>{2}); // the row now at the removed place

    pugi::xml_document doc;
    ASSERT_TRUE(GbkXml::load(doc, dialog.ResultText()));
    pugi::xml_node a = child(doc, 2);
    EXPECT_STREQ(a.attribute("Name").value(), "a");
    EXPECT_STREQ(a.attribute("VarType").value(), "PROJECT");
    EXPECT_STREQ(a.attribute("AllowInput").value(), "False");
    EXPECT_STREQ(a.attribute("Extra").value(), "1");
}

QString g_dropItems;
int answerDropItems(QWidget *w)
{
    auto *d = static_cast<TConfigDropItemsFrm2 *>(w);
    g_dropItems = QStringLiteral("%1|%2").arg(d->mmoItems->toPlainText(), d->chkAllowNew->isChecked() ? "on" : "off");
    d->mmoItems->setPlainText(QStringLiteral("x\ny"));
    d->chkAllowNew->setChecked(false);
    return QDialog::Accepted;
}

TEST_F(ScriptedTest, DropDownItemsDialog)
{
    Messages::setDialogHandler(QStringLiteral("ConfigDropItemsFrm2"), answerDropItems);
    const struct { const char *allow; const char *shown; } cases[] = {{"TRUE", "on"}, {"false", "off"}, {"?", "on"}};
    for (const auto &c : cases) {
        QString items = QStringLiteral("a\r\nb");
        QString allow = QString::fromLatin1(c.allow);
        ASSERT_TRUE(EditDropItems(items, allow));
        EXPECT_EQ(g_dropItems, QStringLiteral("a\nb|") + QLatin1String(c.shown));
        EXPECT_EQ(items, QStringLiteral("x\r\ny"));
        EXPECT_EQ(allow, QStringLiteral("False"));
    }

    // A double click on the kind cell of a drop-down row edits its items and AllowInput.
    TfrmSystemVars dialog;
    ASSERT_TRUE(dialog.LoadVariables(gbk("<ProjectInfos><Info Name=\"n\"/>"
                                         "<Info Name=\"d\" CellType=\"下拉框\" DropItems=\"q\"/></ProjectInfos>")));
    TLxGrid *g = dialog.LxGridSystem;
    g->OnDblClickCell(TVariableGrid::ColKind, 1);
    EXPECT_EQ(g->Cells(TVariableGrid::ColItems, 1), QString()); // a normal row opens nothing
    g->OnDblClickCell(TVariableGrid::ColKind, 2);
    EXPECT_EQ(g_dropItems, QStringLiteral("q|on")); // empty AllowInput is offered as TRUE
    EXPECT_EQ(g->Cells(TVariableGrid::ColItems, 2), QStringLiteral("x\r\ny"));
    EXPECT_EQ(g->Cells(dialog.systemPage->allowInputCol(), 2), QStringLiteral("False"));
}

int acceptDialog(QWidget *)
{
    return QDialog::Accepted;
}

TEST_F(ScriptedTest, EditSystemVarsGivesTheRebuiltTextOnOk)
{
    Messages::setDialogHandler(QStringLiteral("frmSystemVars"), acceptDialog);
    QByteArray xml;
    ASSERT_TRUE(EditSystemVars(xml));
    pugi::xml_document doc;
    ASSERT_TRUE(GbkXml::load(doc, xml));
    EXPECT_STREQ(doc.document_element().name(), "ProjectInfos");
    EXPECT_FALSE(doc.document_element().first_child());
}

// QUARROW_SHOT_DIR: pictures of the two dialogs to look at.
TEST_F(ScriptedTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP();
    TfrmSystemVars dialog;
    ASSERT_TRUE(dialog.LoadVariables(gbk(kFile)));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.grab().save(dir + QStringLiteral("/systemvars.png"));
    TConfigDropItemsFrm2 items;
    items.mmoItems->setPlainText(QStringLiteral("甲\n乙"));
    items.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&items));
    items.grab().save(dir + QStringLiteral("/dropitems.png"));
}

} // namespace
