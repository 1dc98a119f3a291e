// Variable filling on a workbook: matching of defined names, the running number, date and range
// names, drop-down variables, the two passes, and the clean-up of loose pictures.
#include "support/EditorFixture.h"

#include "Base64.h"
#include "GbkText.h"
#include "MessageService.h"
#include "ProjectVariables.h"
#include "TCell.h"
#include "VariableFill.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Wraps the given Info elements in a ProjectInfos root that declares GB2312, encodes it as GBK and
// loads it. A body that fails to load fails the test through EXPECT_TRUE, but the document is
// still returned.
Variables::Document vars(const QString &body)
{
    Variables::Document doc;
    EXPECT_TRUE(doc.load(Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><ProjectInfos>%1</ProjectInfos>").arg(body))));
    return doc;
}

// Builds the same XML as vars, then passes the GBK bytes through Variables::encodeProjectInfo to
// give the string form that FillVariables takes as the project's own variables.
QString projectInfo(const QString &body)
{
    return Variables::encodeProjectInfo(
        Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><ProjectInfos>%1</ProjectInfos>").arg(body)));
}

// Each test gets a fresh temporary home, reached through QUARROW_HOME, with its 系统数据 folder
// already made so systemFile can write there, and an empty TCell to fill.
struct FillTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("QUARROW_HOME", home.path().toUtf8());
        QDir(home.path()).mkpath(QStringLiteral("系统数据"));
        // Paired with endScript in TearDown, so every test runs between the two calls.
        Messages::beginScript();
    }
    void TearDown() override
    {
        Messages::endScript();
        // The temporary home is deleted with the fixture, so the variable is cleared to keep its
        // stale path out of later tests.
        qunsetenv("QUARROW_HOME");
    }
    // Writes the given bytes unchanged as the system variables file, so a test can also supply a
    // truncated or damaged file.
    void systemFile(const QByteArray &bytes)
    {
        QFile f(home.filePath(QStringLiteral("系统数据/工程信息.xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString at(int col, int row, int sheet = 0) const { return cell.GetCellText(col, row, sheet); }
    void name(const QString &n, int col, int row, int sheet = 0) { ASSERT_TRUE(cell.DefineName(n, col, row, sheet)); }

    QTemporaryDir home;
    TCell cell;
};

// An Info's own Name matches a defined name after spaces are trimmed and ASCII case is ignored, so
// " aB " reaches "Ab". An OptionalMatchingVars list is split on commas and on unquoted spaces.
TEST_F(FillTest, NamesMatchTrimmedAndWithoutAsciiCase)
{
    name(QStringLiteral("Ab"), 1, 1);
    name(QStringLiteral("X"), 1, 2);
    name(QStringLiteral("a"), 1, 3);
    name(QStringLiteral("b"), 1, 4);
    name(QStringLiteral("双"), 1, 5);
    // No Info names or aliases 无, so its preset text must survive the fill.
    name(QStringLiteral("无"), 1, 6);
    cell.SetCellText(1, 6, 0, QStringLiteral("原样"));
    // The third argument is the running number; 0 writes nothing to an [AUTOID] name, as the next
    // test shows.
    ApplyVariables(&cell, vars(QStringLiteral(
                              "<Info Name=\" aB \" Content=\"by name\"/>"
                              "<Info Name=\"q\" OptionalMatchingVars=\"x, ab\" Content=\"by alias\"/>"
                              "<Info Name=\"p\" OptionalMatchingVars=\"a b\" Content=\"split\"/>"
                              "<Info Name=\"r\" OptionalMatchingVars=\"双\" Content=\"first\"/>"
                              "<Info Name=\"s\" OptionalMatchingVars=\"双\" Content=\"second\"/>")),
                   0);
    EXPECT_EQ(at(1, 1), QStringLiteral("by name"));   // own name beats a later alias
    EXPECT_EQ(at(1, 2), QStringLiteral("by alias"));
    EXPECT_EQ(at(1, 3), QStringLiteral("split"));     // "a b" unquoted: entries a and b
    EXPECT_EQ(at(1, 4), QStringLiteral("split"));
    EXPECT_EQ(at(1, 5), QStringLiteral("second"));    // the last alias match wins
    EXPECT_EQ(at(1, 6), QStringLiteral("原样"));
}

TEST_F(FillTest, RunningNumberDatesRangesAndOtherSheets)
{
    ASSERT_TRUE(cell.InsertSheet(1, 1));
    name(QStringLiteral("[AUTOID]"), 2, 2);
    name(QStringLiteral("开工日期[DATE]"), 3, 3);
    cell.SetCellText(3, 3, 0, QStringLiteral("模板日期"));
    // A range name on sheet 1 covering columns and rows 4 to 6. Only its first cell (4,4) receives
    // the content, and the same cells on sheet 0 stay empty.
    ASSERT_TRUE(cell.DefineNameRange(QStringLiteral("范围"), 4, 4, 6, 6, 1));
    const auto doc = vars(QStringLiteral("<Info Name=\"开工日期[DATE]\" Content=\"不该写\"/>"
                                         "<Info Name=\"[AUTOID]\" Content=\"不该写\"/>"
                                         "<Info Name=\"范围\" Content=\"区域\"/>"));
    // The running number is padded to at least three digits, so 6 gives "006" and 1234 stays
    // "1234". The last case, 0, leaves the earlier "1234" in place.
    const struct { int n; const char *shown; } numbers[] = {{6, "006"}, {42, "042"}, {1234, "1234"}, {0, "1234"}};
    for (const auto &c : numbers) {
        ApplyVariables(&cell, doc, c.n);
        EXPECT_EQ(at(2, 2), QString::fromLatin1(c.shown)) << c.n; // 0: nothing is written
    }
    // A [DATE] name keeps its template text even though an Info with exactly its name offers other
    // content.
    EXPECT_EQ(at(3, 3), QStringLiteral("模板日期"));
    EXPECT_EQ(at(4, 4, 1), QStringLiteral("区域"));
    EXPECT_EQ(at(5, 5, 1), QString());
    EXPECT_EQ(at(4, 4, 0), QString());
}

TEST_F(FillTest, DropDownVariablesAndAutoFillOff)
{
    for (int r = 1; r <= 5; ++r)
        name(QStringLiteral("v%1").arg(r), 1, r);
    cell.SetCellText(1, 2, 0, QStringLiteral("保留"));
    // The items of v1 are split on the encoded CR LF into 甲 and 乙. AllowInput True gives dropStyle
    // 2 and False gives 0. The two Infos that alias v5 show that AutoFill is read without regard
    // to case.
    ApplyVariables(&cell, vars(QStringLiteral(
                              "<Info Name=\"v1\" CellType=\"下拉框\" DropItems=\"甲&#13;&#10;乙\" AllowInput=\"True\" Content=\"甲\"/>"
                              "<Info Name=\"v2\" CellType=\"下拉框\" DropItems=\"a\" AllowInput=\"False\" Content=\"\"/>"
                              "<Info Name=\"v3\" CellType=\"下拉框\" DropItems=\"a\" AllowInput=\"\" Content=\"a\"/>"
                              "<Info Name=\"v4\" Content=\"off\" AutoFill=\"false\"/>"
                              "<Info Name=\"x\" OptionalMatchingVars=\"v5\" AutoFill=\"FALSE\" Content=\"no\"/>"
                              "<Info Name=\"y\" OptionalMatchingVars=\"v5\" CellType=\"下拉框\" DropItems=\"z\" Content=\"yes\"/>")),
                   0);
    const cellctrl::Workbook *book = cell.workbook();
    EXPECT_EQ(book->cell(1, 1, 0).kind, cellctrl::KindDropDown);
    EXPECT_EQ(book->cell(1, 1, 0).dropItems, (QStringList{"甲", "乙"}));
    EXPECT_EQ(book->cell(1, 1, 0).dropStyle, 2);
    EXPECT_EQ(at(1, 1), QStringLiteral("甲"));
    EXPECT_EQ(book->cell(1, 2, 0).dropStyle, 0);
    EXPECT_EQ(at(1, 2), QStringLiteral("保留")); // an empty content leaves the text
    EXPECT_EQ(book->cell(1, 3, 0).dropStyle, 2); // an empty AllowInput does not stop the fill
    EXPECT_EQ(at(1, 4), QString());
    // A later selection after an AutoFill FALSE one: the drop-down is made, no text is written.
    EXPECT_EQ(book->cell(1, 5, 0).kind, cellctrl::KindDropDown);
    EXPECT_EQ(at(1, 5), QString());
}

TEST_F(FillTest, ProjectPassWinsAndAMissingFileFillsFromTheProjectAlone)
{
    name(QStringLiteral("工程名称"), 1, 1);
    name(QStringLiteral("施工单位"), 1, 2);
    name(QStringLiteral("[AUTOID]"), 1, 3);
    // The project gives 工程名称 a value and leaves 施工单位 empty, so the first name takes the project
    // value over the system file's, and the second falls through to the system file.
    const QString project = projectInfo(QStringLiteral("<Info Name=\"工程名称\" Content=\"工程值\" VarType=\"PROJECT\"/>"
                                                       "<Info Name=\"施工单位\" Content=\"\" VarType=\"PROJECT\"/>"));
    systemFile(Gbk::encode(QStringLiteral("<ProjectInfos><Info Name=\"工程名称\" Content=\"系统值\"/>"
                                          "<Info Name=\"施工单位\" Content=\"系统单位\"/></ProjectInfos>")));
    QStringList problems;
    FillVariables(&cell, project, 7, &problems);
    EXPECT_EQ(at(1, 1), QStringLiteral("工程值"));
    EXPECT_EQ(at(1, 2), QStringLiteral("系统单位"));
    EXPECT_EQ(at(1, 3), QStringLiteral("007"));
    EXPECT_TRUE(problems.isEmpty());

    // A damaged variables file is named, and the project's variables still fill.
    TCell other;
    other.DefineName(QStringLiteral("工程名称"), 1, 1, 0);
    other.DefineName(QStringLiteral("[AUTOID]"), 1, 3, 0);
    // Truncated XML: FillVariables reports one problem that names the file, and still fills from
    // the project and the running number 7.
    systemFile("<ProjectInfos><Info");
    FillVariables(&other, project, 7, &problems);
    EXPECT_EQ(other.GetCellText(1, 1, 0), QStringLiteral("工程值"));
    EXPECT_EQ(other.GetCellText(1, 3, 0), QStringLiteral("007"));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().contains(QStringLiteral("工程信息.xml")));

    // No file and no project variables: only the running number. The missing file is named
    // once in a run of the program.
    QFile::remove(home.filePath(QStringLiteral("系统数据/工程信息.xml")));
    // Clears the once-per-run notice, so the first pass reports the missing file once and the
    // second pass reports nothing.
    ForgetMissingVariablesFileNotice();
    for (int pass = 0; pass < 2; ++pass) {
        problems.clear();
        TCell third;
        third.DefineName(QStringLiteral("工程名称"), 1, 1, 0);
        // An empty project string with running number 0 leaves every defined name untouched.
        FillVariables(&third, QString(), 0, &problems);
        EXPECT_EQ(third.GetCellText(1, 1, 0), QString());
        EXPECT_EQ(problems.size(), pass == 0 ? 1 : 0);
    }
}

TEST_F(FillTest, LoosePicturesGoFixedSealsStay)
{
    const int index = cell.AddImageFromBuffer(pngBytes(Qt::red));
    ASSERT_GE(index, 0);
    ASSERT_TRUE(cell.InsertSheet(1, 1));
    ASSERT_TRUE(cell.SetCurSheet(0));
    // Four pictures on sheet 0. The two whose names contain ZAD stay; 印章1 and 签名 are removed,
    // which gives the count of 2.
    for (const char *n : {"印章1", "ZAD_0001_公章", "签名", "x_ZAD_y"})
        ASSERT_TRUE(cell.AddFloatImage(2, 2, 0, QString::fromUtf8(n), index));
    ASSERT_TRUE(cell.AddFloatImage(2, 2, 1, QStringLiteral("别页"), index));
    EXPECT_EQ(RemoveLoosePictures(&cell), 2);
    QStringList left;
    // Walks sheet 0's floating images until an empty name ends the list.
    for (QString n = cell.GetFirstFloatImage(0); !n.isEmpty(); n = cell.GetNextFloatImage(0))
        left << n;
    EXPECT_EQ(left, (QStringList{"ZAD_0001_公章", "x_ZAD_y"}));
    EXPECT_EQ(cell.GetFloatImageCount(1), 1); // other sheets are not touched
}

} // namespace
