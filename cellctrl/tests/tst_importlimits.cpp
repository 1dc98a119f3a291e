// Spreadsheet files of shapes no form has, read in as a template author would (读入文件 with the
// file chosen): more sheets or cells than a workbook holds, dimensions that lie, rows repeated a
// million times. Each is refused with a reason as soon as that is known and the workbook stays
// as it was. A long reading shows a window with 取消 and stops when the user cancels.
#include "CellImportExcel.h"
#include "CellReadProgress.h"
#include "MessageService.h"
#include "TCell.h"

#include "support/SpreadsheetPackages.h"

#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace cellctrl;

namespace {

QString g_chosenFile;

int chooseFile(QWidget *dialog)
{
    static_cast<QFileDialog *>(dialog)->selectFile(g_chosenFile);
    return QDialog::Accepted;
}

class ImportLimits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Messages::beginScript();
        Messages::setDialogHandler(QStringLiteral("CellImportExcelDialog"), chooseFile);
        Messages::setDialogHandler(QStringLiteral("CellImportTextDialog"), chooseFile);
    }
    void TearDown() override
    {
        setReadProgressDelay(-1);
        Messages::endScript();
    }
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return f.fileName();
    }
    // A workbook holding the user's work, so a file read in would replace it.
    static void holdWork(TCell &c)
    {
        c.SetCellText(1, 1, 0, QStringLiteral("原来的"));
        c.SetModified(0);
        Messages::clearRecords();
    }
    static void expectUntouched(TCell &c)
    {
        EXPECT_EQ(c.GetSheetCount(), 1);
        EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("原来的"));
        EXPECT_EQ(c.IsModified(), 0);
    }
    QTemporaryDir dir;
};

// The cells of a sheet: `rows` rows of 16 numbers each.
QByteArray xlsxSheet(int rows)
{
    QByteArray xml = "<sheetData>";
    xml.reserve(qsizetype(rows) * 16 * 24);
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        xml += "<row r=\"" + n + "\">";
        for (char col = 'A'; col <= 'P'; ++col)
            xml += QByteArray("<c r=\"") + col + n + "\"><v>" + n + "</v></c>";
        xml += "</row>";
    }
    return xml + "</sheetData>";
}

// An .ods of one table of `rows` rows, each of `cols` cells holding 7.
QByteArray odsRows(int rows, int cols)
{
    const QByteArray row = R"(<table:table-row><table:table-cell table:number-columns-repeated=")" + QByteArray::number(cols)
        + R"(" office:value-type="float" office:value="7"/></table:table-row>)";
    QByteArray tables = R"(<table:table table:name="大表">)";
    for (int r = 0; r < rows; ++r)
        tables += row;
    return sample::odsPackage(tables + "</table:table>");
}

// An .ods of a row (1, -) above a row (2, bordered empty, 甲) repeated three times and a row
// (3, -) after, then `trailing` empty rows as LibreOffice ends a sheet.
QByteArray odsRepeatedRow(int trailing)
{
    const QByteArray row = R"(<table:table-row><table:table-cell office:value-type="float" office:value="%1"/></table:table-row>)";
    return sample::odsPackage(
        R"(<table:table table:name="表">)" + QByteArray(row).replace("%1", "1")
            + R"(<table:table-row table:number-rows-repeated="3">)"
              R"(<table:table-cell table:style-name="框" office:value-type="float" office:value="2"/>)"
              R"(<table:table-cell table:style-name="框"/>)"
              R"(<table:table-cell office:value-type="string"><text:p>甲</text:p></table:table-cell></table:table-row>)"
            + QByteArray(row).replace("%1", "3")
            + R"(<table:table-row table:number-rows-repeated=")" + QByteArray::number(trailing)
            + R"("><table:table-cell table:number-columns-repeated="1024"/></table:table-row></table:table>)",
        true,
        R"(<style:style style:name="框" style:family="table-cell"><style:table-cell-properties fo:border="0.74pt solid #000000"/></style:style>)");
}

// A row of 1,024 numbers repeated `rows` times.
QByteArray odsRepeatedCells(int rows)
{
    return sample::odsPackage(R"(<table:table table:name="表"><table:table-row table:number-rows-repeated=")" + QByteArray::number(rows)
                              + R"("><table:table-cell table:number-columns-repeated="1024" office:value-type="float" office:value="7"/>)"
                                R"(</table:table-row></table:table>)");
}

} // namespace

// A workbook holds at most 1,024 sheets: a file with that many comes in whole, one with more
// is refused in words that give the limit and the count, whichever reader it takes.
TEST_F(ImportLimits, SheetsUpToTheLimitComeInAndMoreAreRefusedWithTheCount)
{
    QList<QByteArray> xlsxSheets;
    for (int i = 0; i < MaxSheets + 6; ++i)
        xlsxSheets << "<sheetData><row r=\"1\"><c r=\"A1\"><v>" + QByteArray::number(i + 1) + "</v></c></row></sheetData>";
    struct Case { const char *name; QByteArray bytes; int sheets; };
    const Case cases[] = {
        {"满.ods", sample::odsPackage(sample::odsTables(MaxSheets)), MaxSheets},
        {"满.xlsx", sample::xlsxPackage(xlsxSheets.mid(0, MaxSheets)), MaxSheets},
        {"多一个.ods", sample::odsPackage(sample::odsTables(MaxSheets + 1)), MaxSheets + 1},
        {"多.xlsx", sample::xlsxPackage(xlsxSheets), MaxSheets + 6},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TCell c;
        holdWork(c);
        g_chosenFile = writeFile(QString::fromUtf8(k.name), k.bytes);
        if (k.sheets <= MaxSheets) {
            Messages::pushAnswer(Messages::Yes);   // to replacing the workbook
            ASSERT_EQ(c.ImportExcelDialog(), 1) << c.LastError().toStdString();
            ASSERT_EQ(c.GetSheetCount(), k.sheets);
            EXPECT_EQ(c.GetCellDouble(1, 1, k.sheets - 1), k.sheets);
            continue;
        }
        EXPECT_EQ(c.ImportExcelDialog(), 0);
        expectUntouched(c);
        ASSERT_EQ(Messages::records().size(), 1);
        const QString said = Messages::records().first().text;
        EXPECT_TRUE(said.contains(QString::number(k.sheets)) && said.contains(QString::number(MaxSheets))
                    && said.contains(QStringLiteral("工作表")) && !said.contains(QStringLiteral("损坏")))
            << said.toStdString();
    }
}

// More cells than a workbook stores (MaxStoredCells): an .xlsx is counted before anything is
// read, whatever its sheets' dimensions claim, and told by the count; an .ods that repeats its
// cells or rows is stopped at the limit as it is read. A dimension that claims much over few
// cells is no reason to refuse, nor are the empty rows LibreOffice repeats to the sheet's end;
// a repeated row comes in as the rows it stands for.
TEST_F(ImportLimits, MoreCellsThanAWorkbookHoldsAreRefusedAsSoonAsKnown)
{
    // eight sheets of 32,769 rows x 16 columns: one row a sheet more than the limit
    constexpr int Sheets = 8, Rows = 32769;
    constexpr qint64 Total = qint64(Sheets) * Rows * 16;
    static_assert(Total > MaxStoredCells && Total - MaxStoredCells == Sheets * 16);
    const QByteArray cells = xlsxSheet(Rows);
    auto sheets = [&](const QByteArray &dimension) {
        return sample::xlsxPackage(QList<QByteArray>(Sheets, "<dimension ref=\"" + dimension + "\"/>" + cells));
    };
    const QByteArray sparse = "<dimension ref=\"A1:XFD1048576\"/><sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row>"
                              "<row r=\"1048575\"><c r=\"B1048575\"><v>6</v></c></row></sheetData>";
    // what a file that comes in holds
    auto sparseCells = [](TCell &c) { EXPECT_EQ(c.GetCellDouble(2, 1048575, 0), 6); };
    auto repeatedRow = [](TCell &c) {
        for (int row = 1; row <= 5; ++row) {
            SCOPED_TRACE(row);
            const bool repeat = row >= 2 && row <= 4;
            EXPECT_EQ(c.GetCellDouble(1, row, 0), repeat ? 2 : row == 1 ? 1 : 3);
            EXPECT_EQ(c.GetCellText(3, row, 0), repeat ? QStringLiteral("甲") : QString());
            EXPECT_EQ(c.GetCellBorder(2, row, 0, SideBottom), repeat ? LineThin : LineUnset);
        }
        EXPECT_EQ(c.GetRows(0), 6);   // the trailing empty rows extend nothing
    };
    struct Case { const char *name; QByteArray bytes; QString says; std::function<void(TCell &)> holds; };
    const Case cases[] = {
        {"如实.xlsx", sheets("A1:P32769"), QString::number(Total), {}},
        {"少说.xlsx", sheets("A1"), QString::number(Total), {}},
        {"重复.ods", odsRows(4097, 1024), QStringLiteral("超过"), {}},
        {"重复行.ods", odsRepeatedCells(4097), QStringLiteral("超过"), {}},
        {"稀疏.xlsx", sample::xlsxPackage({sparse}), QString(), sparseCells},
        {"行重复.ods", odsRepeatedRow(MaxRows - 1 - 5), QString(), repeatedRow},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TCell c;
        holdWork(c);
        g_chosenFile = writeFile(QString::fromUtf8(k.name), k.bytes);
        if (k.says.isEmpty()) {
            Messages::pushAnswer(Messages::Yes);
            ASSERT_EQ(c.ImportExcelDialog(), 1) << c.LastError().toStdString();
            k.holds(c);
            continue;
        }
        EXPECT_EQ(c.ImportExcelDialog(), 0);
        expectUntouched(c);
        ASSERT_EQ(Messages::records().size(), 1);
        const QString said = Messages::records().first().text;
        EXPECT_TRUE(said.contains(QStringLiteral("单元格太多")) && said.contains(k.says)
                    && said.contains(QString::number(MaxStoredCells)))
            << said.toStdString();
    }
}

namespace {

struct ProgressSeen {
    int shown = 0;
    QString file, count;
    bool closedItself = false;
};
ProgressSeen g_seen;

void notice(QWidget *dialog)
{
    ++g_seen.shown;
    g_seen.file = dialog->findChild<QLabel *>(QStringLiteral("lblFile"))->text();
}

// The user presses 取消 as soon as the window shows.
int cancelAtOnce(QWidget *dialog)
{
    notice(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
    return QDialog::Rejected;
}

// The user watches the window until it closes by itself.
int watch(QWidget *dialog)
{
    notice(dialog);
    auto *d = static_cast<QDialog *>(dialog);
    QEventLoop loop;
    QObject::connect(d, &QDialog::finished, &loop, [&](int result) {
        g_seen.closedItself = result == QDialog::Accepted;
        loop.quit();
    });
    loop.exec();
    g_seen.count = dialog->findChild<QLabel *>(QStringLiteral("lblCount"))->text();
    return d->result();
}

} // namespace

// A reading that takes long shows its window (here at once) with the file's name and the cells
// read so far; 取消 stops it and the workbook stays as it was, without a message; left alone,
// the window closes when the reading ends and the file comes in. A short reading shows none.
TEST_F(ImportLimits, ALongReadingShowsItsProgressAndStopsOnCancel)
{
    QByteArray csv;
    for (int r = 0; r < 200000; ++r)
        csv += "钢管" + QByteArray::number(r) + ",10,20,30,40,50,60,70,80,90\n";
    struct Route { const char *name; QByteArray bytes; int (TCell::*command)(); int rows; double lastB; };
    const Route routes[] = {
        {"大.ods", odsRows(200000, 10), &TCell::ImportExcelDialog, 200000, 7},
        {"大.csv", csv, &TCell::ImportTextDialog, 200000, 10},
    };
    for (const Route &k : routes) {
        SCOPED_TRACE(k.name);
        g_chosenFile = writeFile(QString::fromUtf8(k.name), k.bytes);
        setReadProgressDelay(0);
        {
            TCell c;
            holdWork(c);
            g_seen = {};
            Messages::setDialogHandler(QStringLiteral("CellReadProgress"), cancelAtOnce);
            EXPECT_EQ((c.*k.command)(), 0);
            EXPECT_EQ(g_seen.shown, 1);
            EXPECT_TRUE(g_seen.file.contains(QString::fromUtf8(k.name))) << g_seen.file.toStdString();
            expectUntouched(c);
            EXPECT_TRUE(Messages::records().isEmpty()) << Messages::recordTexts().join(u'\n').toStdString();
        }
        {
            TCell c;
            holdWork(c);
            g_seen = {};
            Messages::setDialogHandler(QStringLiteral("CellReadProgress"), watch);
            Messages::pushAnswer(Messages::Yes);   // to replacing the workbook
            ASSERT_EQ((c.*k.command)(), 1) << c.LastError().toStdString();
            EXPECT_EQ(g_seen.shown, 1);
            EXPECT_TRUE(g_seen.closedItself);
            EXPECT_TRUE(g_seen.count.startsWith(QStringLiteral("已读入"))) << g_seen.count.toStdString();
            EXPECT_EQ(c.GetRows(0), k.rows + 1);
            EXPECT_EQ(c.GetCellDouble(2, k.rows, 0), k.lastB);
        }
    }
    // a small file under the usual delay
    setReadProgressDelay(-1);
    g_seen = {};
    TCell c;
    g_chosenFile = writeFile(QStringLiteral("小.csv"), "甲,乙\n");
    ASSERT_EQ(c.ImportTextDialog(), 1);
    EXPECT_EQ(g_seen.shown, 0);
}
