// Automatic identification: the list file, label matching, the scan over a form, the review
// dialog and turning accepted proposals into variable cells.
#include "AutoIdentUnit.h"
#include "AutoIdentVarFrm.h"
#include "CellTypes.h"
#include "GbkText.h"
#include "LxGrid.h"
#include "MessageService.h"
#include "TCell.h"
#include "VarCells.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Only the [名称变量] section counts: the 工程名称 line under [其他] and the blank line give no entry. Empty
// values keep their key, blanks around 日期 are trimmed, and Abc's alias contains a blank. Values
// are comma-separated aliases, in file order.
const QString kIni = QStringLiteral(
    "; 测试用\r\n"
    "[其他]\r\n"
    "工程名称=别的\r\n"
    "[名称变量]\r\n"
    "工程名称=项目名称,单位工程名称\r\n"
    "施工单位=承包单位\r\n"
    "建设单位=施工单位,建设方\r\n"
    "\r\n"
    "监理单位=\r\n"
    "  日期  =  \r\n"
    "项目经理=\r\n"
    "技术负责人=\r\n"
    "Abc=带 空格\r\n");

class AutoIdent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Written GBK-encoded, as the manager reads the list.
        ASSERT_TRUE(Gbk::writeFile(dir.filePath(QStringLiteral("AutoIdent.ini")), kIni));
        // Message boxes are scripted for each test, so Messages::records shows which ones
        // appeared.
        Messages::beginScript();
    }
    void TearDown() override { Messages::endScript(); }

    QString iniPath() const { return dir.filePath(QStringLiteral("AutoIdent.ini")); }

    QTemporaryDir dir;
};

TEST_F(AutoIdent, TheListIsReadInFileOrderFromItsSectionOnly)
{
    const TAutoIdentManage manager(iniPath());
    EXPECT_TRUE(manager.LoadError().isEmpty());
    QStringList names;
    manager.GetNameVariables(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("工程名称"), QStringLiteral("施工单位"), QStringLiteral("建设单位"),
                                  QStringLiteral("监理单位"), QStringLiteral("日期"), QStringLiteral("项目经理"),
                                  QStringLiteral("技术负责人"), QStringLiteral("Abc")}));
    // An entry keeps its value as written, comma list included; 日期's blank-only value becomes
    // empty.
    EXPECT_EQ(manager.Entries().at(0).value, QStringLiteral("项目名称,单位工程名称"));
    EXPECT_EQ(manager.Entries().at(4).value, QString());
}

TEST_F(AutoIdent, AListThatCannotBeReadGivesAReasonAndNoEntries)
{
    struct Case {
        const char *name;
        std::function<QString(const QDir &)> make;   // returns the path to read
        bool error;
    };
    // A missing file and a file without the section are silent (no entries, no error); a folder
    // and a file with binary bytes both give an error text.
    const Case cases[] = {
        {"missing", [](const QDir &d) { return d.filePath(QStringLiteral("无.ini")); }, false},
        {"a folder", [](const QDir &d) {
             d.mkdir(QStringLiteral("目录.ini"));
             return d.filePath(QStringLiteral("目录.ini"));
         }, true},
        {"binary", [](const QDir &d) {
             QFile f(d.filePath(QStringLiteral("bin.ini")));
             f.open(QIODevice::WriteOnly);
             QByteArray bytes = Gbk::encode(QStringLiteral("[名称变量]\nA=B\n"));
             // A NUL and control bytes after readable text make the whole file rejected, including
             // its valid section.
             bytes.append('\0').append("\x01\x02");
             f.write(bytes);
             return f.fileName();
         }, true},
        {"no section", [](const QDir &d) {
             Gbk::writeFile(d.filePath(QStringLiteral("x.ini")), QStringLiteral("[别的]\r\nA=B\r\n"));
             return d.filePath(QStringLiteral("x.ini"));
         }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TAutoIdentManage manager(c.make(QDir(dir.path())));
        EXPECT_EQ(!manager.LoadError().isEmpty(), c.error) << manager.LoadError().toStdString();
        EXPECT_TRUE(manager.Entries().isEmpty());
        QString name;
        // With no entries no label can match, whatever the reason the list is empty.
        EXPECT_FALSE(manager.MatchNameVariable(QStringLiteral("工程名称"), name));
    }
}

TEST_F(AutoIdent, LabelsMatchAfterNormalisingExactlyAndInFileOrder)
{
    const TAutoIdentManage manager(iniPath());
    struct Case {
        QString label;
        QString name;   // empty: no match
    };
    // Per these cases, blanks of both widths, line breaks, a trailing colon, bracket wrapping and
    // a bracketed suffix are ignored, after which the label must equal a key or alias in full: 工程
    // alone and 名称,项目 fail.
    const Case cases[] = {
        {QStringLiteral("工程名称："), QStringLiteral("工程名称")},
        {QStringLiteral("单位工程名称"), QStringLiteral("工程名称")},
        {QStringLiteral("（项目名称）"), QStringLiteral("工程名称")},
        {QStringLiteral("项目 名称"), QStringLiteral("工程名称")},
        {QStringLiteral("项目　名称："), QStringLiteral("工程名称")},     // full-width blank
        {QStringLiteral("项目名称(签字)"), QStringLiteral("工程名称")},
        {QStringLiteral(" 工程\r\n名称: "), QStringLiteral("工程名称")},
        {QStringLiteral("（承包单位）（章）"), QStringLiteral("施工单位")},
        // Two lines fit (a key and an alias of a later line): the earlier line wins.
        {QStringLiteral("施工单位"), QStringLiteral("施工单位")},
        {QStringLiteral("建设方"), QStringLiteral("建设单位")},
        {QStringLiteral("日期"), QStringLiteral("日期")},
        {QStringLiteral("abc"), QString()},           // letter case counts
        {QStringLiteral("带 空格"), QString()},        // an alias with a blank never matches
        {QStringLiteral("工程"), QString()},
        {QStringLiteral("名称,项目"), QString()},
        {QStringLiteral("()"), QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        QString name;
        // The name is compared only on a match; on a miss just the false return is checked.
        EXPECT_EQ(manager.MatchNameVariable(c.label, name), !c.name.isEmpty()) << c.label.toStdString();
        if (!c.name.isEmpty()) {
            EXPECT_EQ(name, c.name) << c.label.toStdString();
        }
    }
}

// Sheet 0 has 20 rows (header row counted) and runs to column AB; sheet 1 has 8 rows.
void buildForm(TCell &cell)
{
    // A label is text in a locked cell. label(col, row, QString()) makes an empty locked cell,
    // which the expected results show is passed over as a value cell.
    auto label = [&](int col, int row, const QString &text, int sheet = 0) {
        cell.SetCellText(col, row, sheet, text);
        cell.SetCellInputMode(col, row, sheet, cellctrl::InputLocked);
    };
    // Thirty columns, so that AB (column 28) exists to the right of the label in AA.
    cell.SetCols(30, 0);
    cell.SetRows(20, 0);
    label(1, 2, QStringLiteral("工程名称："));
    // The blanks around the value are trimmed in the proposal's ValueText (" 滨江花园 " gives 滨江花园).
    cell.SetCellText(2, 2, 0, QStringLiteral(" 滨江花园 "));
    label(1, 3, QStringLiteral("单位工程名称"));                // the same variable again: not proposed
    label(1, 4, QStringLiteral("承 包　单 位(签章)"));
    label(1, 5, QStringLiteral("监理单位"));
    cell.SetCellText(2, 5, 0, QStringLiteral("年 月 日"));      // a place for a date
    label(1, 6, QStringLiteral("日期"));
    cell.SetCellNumType(2, 6, 0, cellctrl::NumDate);           // a date cell
    label(1, 7, QStringLiteral("监理单位"));
    label(2, 7, QStringLiteral("盖章处"));                     // a locked value cell
    label(27, 9, QStringLiteral("建设方"));                    // column AA
    // A10:A11 is merged; with B10 locked and empty, the proposal for 技术负责人 comes out at B11.
    cell.MergeCells(1, 10, 1, 11);
    label(1, 10, QStringLiteral("技术负责人"));
    label(2, 10, QString());
    label(1, 12, QStringLiteral("监理单位"));
    cell.SetCellText(2, 12, 0, QStringLiteral("（公章）"));
    label(4, 13, QStringLiteral("项目经理"));                   // row 14 looks only to the left
    label(5, 13, QString());
    label(3, 15, QStringLiteral("监理单位"));                   // row 16 looks above first
    label(4, 15, QString());
    label(1, 16, QStringLiteral("日期"));                       // column 1, below its label
    label(2, 16, QString());
    // Sheet 1 is inserted after sheet 0, so proposals from it come last.
    cell.InsertSheet(1, 1);
    cell.SetCols(5, 1);
    cell.SetRows(8, 1);
    label(1, 3, QStringLiteral("项目经理"), 1);
    label(2, 6, QStringLiteral("日期"), 1);                     // 8 rows: the cell below is not looked at
}

struct Expected {
    int sheet;
    QString address;
    int col, row;
    QString name, label, value;
};

// Ordered by sheet, then by place in the form. Each name appears once: 监理单位 has labels at A5, A7
// and A12 whose value cells B5, B7 and B12 are passed over, and it lands at C16, below C15 whose
// right neighbour is locked. 建设方 in column 27 (AA) gives AB9.
const QList<Expected> kExpected = {
    {0, QStringLiteral("B2"), 2, 2, QStringLiteral("工程名称"), QStringLiteral("工程名称："), QStringLiteral("滨江花园")},
    {0, QStringLiteral("B4"), 2, 4, QStringLiteral("施工单位"), QStringLiteral("承 包　单 位(签章)"), QString()},
    {0, QStringLiteral("AB9"), 28, 9, QStringLiteral("建设单位"), QStringLiteral("建设方"), QString()},
    {0, QStringLiteral("B11"), 2, 11, QStringLiteral("技术负责人"), QStringLiteral("技术负责人"), QString()},
    {0, QStringLiteral("C16"), 3, 16, QStringLiteral("监理单位"), QStringLiteral("监理单位"), QString()},
    {0, QStringLiteral("A17"), 1, 17, QStringLiteral("日期"), QStringLiteral("日期"), QString()},
    {1, QStringLiteral("B3"), 2, 3, QStringLiteral("项目经理"), QStringLiteral("项目经理"), QString()},
};

TEST_F(AutoIdent, TheScanProposesEachVariableOnceAtItsFirstValueCell)
{
    TCell cell;
    buildForm(cell);
    // Starting on sheet 1 checks that the scan visits every sheet and leaves the current sheet as
    // it found it.
    cell.SetCurSheet(1);
    const TAutoIdentManage manager(iniPath());
    TAIdentList list;
    ASSERT_TRUE(manager.FindIdents(&cell, list));
    EXPECT_EQ(cell.GetCurSheet(), 1);
    ASSERT_EQ(list.Count(), kExpected.size());
    for (int i = 0; i < list.Count(); ++i) {
        const TAIdent &got = list.Items(i);
        const Expected &want = kExpected[i];
        SCOPED_TRACE(want.address.toStdString());
        EXPECT_EQ(got.Sheet, want.sheet);
        EXPECT_EQ(got.Address, want.address);
        EXPECT_EQ(QPoint(got.Col, got.Row), QPoint(want.col, want.row));
        EXPECT_EQ(got.VarName, want.name);
        EXPECT_EQ(got.LabelText, want.label);
        EXPECT_EQ(got.ValueText, want.value);
        // Every proposal starts ticked.
        EXPECT_TRUE(got.Accepted);
    }
    // Without entries nothing is proposed.
    TAIdentList empty;
    EXPECT_FALSE(TAutoIdentManage(QList<TAutoIdentManage::Entry>{}).FindIdents(&cell, empty));
    EXPECT_EQ(empty.Count(), 0);
}

// The review dialog on the scan of buildForm.
class Review : public AutoIdent
{
protected:
    // Looks through the data rows below the header for the address; -1 when none matches.
    int rowOf(TfrmAutoIdentVar &frm, const QString &address)
    {
        for (int r = frm.grdData->HeaderRowCount(); r < frm.grdData->RowCount(); ++r)
            if (frm.grdData->Cells(TfrmAutoIdentVar::colAddress, r) == address)
                return r;
        return -1;
    }
};

TEST_F(Review, TickedProposalsBecomeVariableCellsWithTheNamesChosen)
{
    TCell cell;
    buildForm(cell);
    // 工程名称 stands on another cell with its marks: it moves, and that cell is left clean.
    VarCells::MakeVarCell(&cell, 5, 2, 0);
    cell.DefineName(QStringLiteral("工程名称"), 5, 2, 0);
    cell.SetCellTip(5, 2, 0, VarCells::TipPrefix + QStringLiteral("工程名称"));

    const TAutoIdentManage manager(iniPath());
    TfrmAutoIdentVar frm(manager);
    frm.AttachCell(&cell);
    frm.Identify();
    TLxGrid *grid = frm.grdData;
    ASSERT_EQ(grid->DataRowCount(), kExpected.size());
    const int first = grid->HeaderRowCount();
    // Numbering starts at 1 on the first data row.
    EXPECT_EQ(grid->Cells(TfrmAutoIdentVar::colNo, first), QStringLiteral("1"));
    // first + 6 is the seventh proposal, B3 on sheet 1, so the sheet column shows 1.
    EXPECT_EQ(grid->Cells(TfrmAutoIdentVar::colSheet, first + 6), QStringLiteral("1"));
    EXPECT_EQ(grid->Cells(TfrmAutoIdentVar::colLabel, first), QStringLiteral("工程名称："));
    EXPECT_EQ(grid->Cells(TfrmAutoIdentVar::colValue, first), QStringLiteral("滨江花园"));
    EXPECT_EQ(grid->Cells(TfrmAutoIdentVar::colAccepted, first), grid->CheckTrue);

    // Only the tick and the name can be edited; the name list offers an empty entry first.
    EXPECT_FALSE(grid->CanEditCell(TfrmAutoIdentVar::colValue, first));
    EXPECT_FALSE(grid->CommitCellText(TfrmAutoIdentVar::colLabel, first, QStringLiteral("改")));
    LxTypes::TEditorType editor = LxTypes::edNormal;
    QStringList items;
    grid->GetCellEditor(TfrmAutoIdentVar::colVarName, first, true, editor, items);
    EXPECT_EQ(editor, LxTypes::edComboList);
    // Nine items: the empty entry, then the eight names of the list in file order.
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items.first(), QString());
    EXPECT_EQ(items.at(1), QStringLiteral("工程名称"));

    const int dateRow = rowOf(frm, QStringLiteral("A17"));
    // Idents is indexed from the first data row, hence dateRow - first.
    ASSERT_TRUE(grid->ToggleCheckCell(TfrmAutoIdentVar::colAccepted, dateRow));
    EXPECT_FALSE(frm.Idents().Items(dateRow - first).Accepted);
    // An empty name keeps B4 from being applied, so 施工单位 ends undefined.
    ASSERT_TRUE(grid->CommitCellText(TfrmAutoIdentVar::colVarName, rowOf(frm, QStringLiteral("B4")), QString()));
    // B11 is renamed to the name the scan gave B3 on sheet 1.
    ASSERT_TRUE(grid->CommitCellText(TfrmAutoIdentVar::colVarName, rowOf(frm, QStringLiteral("B11")),
                                     QStringLiteral("项目经理")));
    frm.btnOK->click();
    EXPECT_EQ(frm.result(), int(QDialog::Accepted));

    auto expectVarCell = [&](int col, int row, int sheet, const QString &name) {
        SCOPED_TRACE(name.toStdString());
        int c = 0, r = 0, s = -1;
        ASSERT_TRUE(cell.GetNameCell(name, c, r, s));
        EXPECT_EQ(QList<int>({c, r, s}), QList<int>({col, row, sheet}));
        EXPECT_EQ(cell.GetCellNote(col, row, sheet), VarCells::Note);
        EXPECT_NE(cell.IsCellMarked(col, row, sheet), 0);
        EXPECT_EQ(cell.GetCellTip(col, row, sheet), VarCells::TipPrefix + name);
    };
    expectVarCell(2, 2, 0, QStringLiteral("工程名称"));
    expectVarCell(28, 9, 0, QStringLiteral("建设单位"));
    expectVarCell(3, 16, 0, QStringLiteral("监理单位"));
    // The review's own name wins over the scan's; both proposals named 项目经理 apply in list
    // order, so the name ends on the later one.
    expectVarCell(2, 3, 1, QStringLiteral("项目经理"));
    // B11 took 项目经理 first and lost it to B3, keeping no note.
    EXPECT_EQ(cell.GetCellNote(2, 11, 0), QString());
    EXPECT_EQ(cell.FindName(QStringLiteral("施工单位")), -1);
    EXPECT_EQ(cell.FindName(QStringLiteral("日期")), -1);
    // E2, where 工程名称 stood, loses note, mark and tip when the name moves to B2.
    EXPECT_EQ(cell.GetCellNote(5, 2, 0), QString());
    EXPECT_EQ(cell.IsCellMarked(5, 2, 0), 0);
    EXPECT_EQ(cell.GetCellTip(5, 2, 0), QString());
    // One undo takes the whole apply back.
    cell.Undo();
    // Back to the single name defined before the apply, and B2 without the variable note.
    EXPECT_EQ(cell.GetNameCount(), 1);
    EXPECT_EQ(cell.GetCellNote(2, 2, 0), QString());
}

TEST_F(Review, CancelChangesNothingAndAnUnreadableListIsReported)
{
    // QUARROW_HOME points RunAutoIdentVar at the temporary folder that holds AutoIdent.ini.
    qputenv("QUARROW_HOME", dir.path().toUtf8());
    // Drops any manager kept from before, so this call reads the list afresh.
    ReleaseAutoIdentManager();
    TCell cell;
    buildForm(cell);
    // A snapshot of the whole workbook to compare with after each run.
    const QByteArray before = [&] {
        QByteArray b;
        cell.SaveToBuffer(b);
        return b;
    }();
    int rows = -1;
    Messages::setDialogHandler(QStringLiteral("frmAutoIdentVar"), [](QWidget *w) {
        auto *frm = static_cast<TfrmAutoIdentVar *>(w);
        frm->btnCancel->click();
        return frm->result();
    });
    // Cancel returns false and leaves the saved bytes identical.
    EXPECT_FALSE(RunAutoIdentVar(&cell, nullptr));
    QByteArray after;
    cell.SaveToBuffer(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(Messages::records().isEmpty());

    // The list is read once per designer call; a broken one is named and gives no proposals.
    QFile::remove(iniPath());
    // A folder in the file's place makes the list unreadable.
    QDir(dir.path()).mkdir(QStringLiteral("AutoIdent.ini"));
    EXPECT_FALSE(RunAutoIdentVar(&cell, nullptr));
    EXPECT_TRUE(Messages::records().isEmpty()) << "the manager of this call keeps its first reading";
    ReleaseAutoIdentManager();
    // The handler lambda captures nothing, so the row count reaches the test through a static
    // pointer.
    static int *s_rows = &rows;
    Messages::setDialogHandler(QStringLiteral("frmAutoIdentVar"), [](QWidget *w) {
        auto *frm = static_cast<TfrmAutoIdentVar *>(w);
        *s_rows = frm->grdData->DataRowCount();
        frm->btnOK->click();
        return frm->result();
    });
    // OK with no proposals still returns true, yet the workbook's bytes stay as they were.
    EXPECT_TRUE(RunAutoIdentVar(&cell, nullptr));
    EXPECT_EQ(rows, 0);
    ASSERT_EQ(Messages::records().size(), 1);
    // The single message names the list file.
    EXPECT_TRUE(Messages::records().first().text.contains(QStringLiteral("AutoIdent.ini")));
    cell.SaveToBuffer(after);
    EXPECT_EQ(after, before);
    ReleaseAutoIdentManager();
    qunsetenv("QUARROW_HOME");
}

} // namespace
