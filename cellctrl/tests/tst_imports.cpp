// Files read into the workbook and written out again, as a template author brings a form in
// from Excel or text and sends it on: an .xlsx written by openpyxl, the same form saved by
// LibreOffice as .ods and .xls (tests/data/import), text in GBK and UTF-8, and damaged files.
#include "CellBestFit.h"
#include "CellImportExcel.h"
#include "CellImportPackage.h"
#include "CellTextIO.h"
#include "GbkText.h"
#include "MessageService.h"
#include "SheetPainter.h"
#include "SheetUnits.h"
#include "TCell.h"

#include "support/PythonTools.h"
#include "support/SpreadsheetPackages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace cellctrl;

namespace {

const QString DataDir = QStringLiteral(QUARROW_TEST_DATA "/import");

// The form of tests/data/import, as openpyxl writes it (form.ods and form.xls are this file
// saved by LibreOffice).
const char *const MakeForm = R"py(
import sys, datetime
from openpyxl import Workbook
from openpyxl.styles import Font, Border, Side, PatternFill, Alignment
wb = Workbook()
ws = wb.active
ws.title = "检验批"
ws["A1"] = "检验批质量验收记录"
ws["A1"].font = Font(name="黑体", size=16, bold=True, color="FF0000")
ws["A1"].alignment = Alignment(horizontal="center", vertical="center")
ws.merge_cells("A1:D1")
thin = Side(style="thin", color="000000")
thick = Side(style="thick", color="0000FF")
for r in range(2, 5):
    for c in range(1, 5):
        ws.cell(row=r, column=c).border = Border(left=thin, right=thin, top=thin, bottom=thick if r == 4 else thin)
ws["A2"] = "工程名称"
ws["B2"] = 12.5
ws["C2"] = 3
ws["D2"] = "=B2*C2"
ws["A3"] = "填表日期"
ws["B3"] = datetime.date(2024, 3, 16)
ws["B3"].number_format = 'yyyy"年"m"月"d"日"'
ws["C3"] = 0.25
ws["C3"].number_format = "0.00%"
ws["D3"] = 1234567.891
ws["D3"].number_format = "#,##0.00"
ws["A4"].fill = PatternFill("solid", fgColor="FFFF00")
ws["A4"] = "备注"
ws["B4"] = "=SUM(B2:C2)"
ws["C4"] = "=SUM(B2:C2)+1"
ws.column_dimensions["A"].width = 20
ws.row_dimensions[2].height = 30
ws.row_dimensions[5].hidden = True
ws["A6"] = "签字"
ws2 = wb.create_sheet("第二页")
ws2["B2"] = "=检验批!B2+1"
ws2["C3"] = "第二页的字"
ws2.merge_cells("B5:C6")
wb.save(sys.argv[1])
)py";

// What openpyxl reads back from an exported file: values, merges and the borders of two cells.
const char *const ReadBack = R"py(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
print(wb.sheetnames)
print(ws["A1"].value, ws["B2"].value, ws["A2"].value)
print(sorted(str(m) for m in ws.merged_cells.ranges))
print(ws["B2"].border.left.style, ws["B4"].border.bottom.style, ws["A4"].fill.fgColor.rgb)
print(sorted(str(m) for m in wb.worksheets[1].merged_cells.ranges))
)py";

QString g_chosenFile;
QString g_chosenFilter;

int chooseFile(QWidget *dialog)
{
    static_cast<QFileDialog *>(dialog)->selectFile(g_chosenFile);
    return QDialog::Accepted;
}

class Imports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Messages::beginScript();
        Messages::setDialogHandler(QStringLiteral("CellImportExcelDialog"), chooseFile);
        Messages::setDialogHandler(QStringLiteral("CellImportTextDialog"), chooseFile);
        Messages::setDialogHandler(QStringLiteral("CellExportTextDialog"), chooseFile);
    }
    void TearDown() override { Messages::endScript(); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString writeFile(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QTemporaryDir dir;
};

QString fontOf(const TCell &c, int col, int row, int sheet = 0)
{
    return c.GetFontName(c.GetCellFont(col, row, sheet));
}

// What every reader of the form must bring in.
void expectTheForm(TCell &c, bool withFormats, int widthA = 145)
{
    ASSERT_EQ(c.GetSheetCount(), 2);
    EXPECT_EQ(c.GetSheetLabel(0), QStringLiteral("检验批"));
    EXPECT_EQ(c.GetSheetLabel(1), QStringLiteral("第二页"));
    EXPECT_EQ(c.GetCellDisplayText(1, 1, 0), QStringLiteral("检验批质量验收记录"));
    EXPECT_EQ(c.GetCellDisplayText(2, 2, 0), QStringLiteral("12.5"));
    EXPECT_EQ(c.GetCellDisplayText(3, 3, 1), QStringLiteral("第二页的字"));
    EXPECT_EQ(c.GetCellDisplayText(1, 6, 0), QStringLiteral("签字"));
    if (!withFormats)
        return;
    EXPECT_EQ(c.GetCellDisplayText(4, 2, 0), QStringLiteral("37.5"));
    EXPECT_EQ(c.GetCellDisplayText(2, 4, 0), QStringLiteral("15.5"));
    EXPECT_EQ(c.GetCellDisplayText(2, 2, 1), QStringLiteral("13.5"));
    EXPECT_EQ(c.GetFormula(4, 2, 0), QStringLiteral("B2*C2"));
    EXPECT_EQ(c.GetFormula(2, 2, 1).remove(u'\'').toUpper(), QStringLiteral("检验批!B2+1"));
    EXPECT_EQ(c.GetCellDisplayText(2, 3, 0), QStringLiteral("2024年3月16日"));
    EXPECT_EQ(c.GetCellDisplayText(3, 3, 0), QStringLiteral("25.00%"));
    EXPECT_EQ(c.GetCellDisplayText(4, 3, 0), QStringLiteral("1,234,567.89"));
    EXPECT_EQ(c.workbook()->sheet(0).merges, QVector<CellRange>({CellRange(1, 1, 4, 1)}));
    EXPECT_EQ(c.workbook()->sheet(1).merges, QVector<CellRange>({CellRange(2, 5, 3, 6)}));
    EXPECT_EQ(fontOf(c, 1, 1), QStringLiteral("黑体"));
    EXPECT_EQ(c.GetCellFontSize(1, 1, 0), 16);
    EXPECT_EQ(c.GetCellFontStyle(1, 1, 0), FontBold);
    EXPECT_EQ(c.GetColor(c.GetCellTextColor(1, 1, 0)), QColor(255, 0, 0));
    EXPECT_EQ(c.GetCellAlign(1, 1, 0), AlignHCenter | AlignVCenter);
    EXPECT_EQ(c.GetColor(c.GetCellBackColor(1, 4, 0)), QColor(255, 255, 0));
    EXPECT_EQ(c.GetCellBorder(2, 3, 0, SideLeft), LineThin);
    EXPECT_EQ(c.GetCellBorder(2, 4, 0, SideBottom), LineThick);
    EXPECT_EQ(c.GetColor(c.workbook()->cell(2, 4, 0).format.borderColor[SideBottom]), QColor(0, 0, 255));
    // Column A is 20 characters wide: Excel's characters are 7 pixels, LibreOffice's wider.
    EXPECT_NEAR(c.GetColWidth(UnitPixel, 1, 0), widthA, 6);
    EXPECT_EQ(c.GetRowHeight(UnitPixel, 2, 0), 40);
    EXPECT_TRUE(c.workbook()->sheet(0).hiddenRows.contains(5));
}

} // namespace

TEST_F(Imports, AnXlsxFormComesInWholeAndGoesOutAgain)
{
    const QString python = sample::pythonWithOpenpyxl();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with openpyxl writes the form";
    const QString xlsx = path(QStringLiteral("验收.xlsx"));
    QString error;
    sample::runPython(python, QString::fromUtf8(MakeForm), {xlsx}, &error);
    ASSERT_TRUE(QFile::exists(xlsx)) << error.toStdString();

    // The form replaces what the workbook held once the user agrees (undo cannot bring it back).
    TCell c;
    c.SetCellText(1, 1, 0, QStringLiteral("原来的"));
    g_chosenFile = xlsx;
    Messages::pushAnswer(Messages::No);
    EXPECT_EQ(c.ImportExcelDialog(), 0);
    EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("原来的"));
    Messages::pushAnswer(Messages::Yes);
    ASSERT_EQ(c.ImportExcelDialog(), 1) << c.LastError().toStdString();
    ASSERT_EQ(Messages::records().size(), 2);
    for (const Messages::Record &r : Messages::records())
        EXPECT_TRUE(r.text.contains(QStringLiteral("不能撤消")) && r.text.contains(QStringLiteral("验收.xlsx"))) << r.text.toStdString();
    EXPECT_EQ(c.IsModified(), 1);
    EXPECT_EQ(c.GetCurSheet(), 0);
    expectTheForm(c, true);

    // Exported again, Excel's reader finds values, merges and borders where they were.
    const QString out = path(QStringLiteral("输出.xlsx"));
    ASSERT_TRUE(c.ExportExcelFile(out));
    const QStringList lines = sample::runPython(python, QString::fromUtf8(ReadBack), {out}, &error).split(u'\n');
    ASSERT_EQ(lines.size(), 5) << error.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("['检验批', '第二页']"));
    EXPECT_EQ(lines[1], QStringLiteral("检验批质量验收记录 12.5 工程名称"));
    EXPECT_EQ(lines[2], QStringLiteral("['A1:D1']"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("thin thick "))) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("FFFF00"))) << lines[3].toStdString();
    EXPECT_EQ(lines[4], QStringLiteral("['B5:C6']"));
}

// A form is mostly empty bordered cells; the designer's marking after an import looks for empty
// cells filled with the variable-cell colour. Formats of empty cells, also beyond the last cell
// with a value, come in.
const char *const MakeEmptyForm = R"py(
import sys
from openpyxl import Workbook
from openpyxl.styles import Border, Side, PatternFill
wb = Workbook()
ws = wb.active
ws["A1"] = "名称"
thin = Side(style="thin", color="000000")
ws["B2"].fill = PatternFill("solid", fgColor="F79646")
ws["B2"].border = Border(left=thin, right=thin, top=thin, bottom=thin)
ws["E8"].border = Border(bottom=Side(style="medium", color="000000"))
wb.save(sys.argv[1])
)py";

TEST_F(Imports, EmptyCellsKeepTheirFillAndBorders)
{
    // empty-form.ods is this file saved by LibreOffice.
    const QString python = sample::pythonWithOpenpyxl();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with openpyxl writes the form";
    const QString xlsx = path(QStringLiteral("空格.xlsx"));
    QString error;
    sample::runPython(python, QString::fromUtf8(MakeEmptyForm), {xlsx}, &error);
    ASSERT_TRUE(QFile::exists(xlsx)) << error.toStdString();

    for (const QString &file : {xlsx, DataDir + QStringLiteral("/empty-form.ods")}) {
        SCOPED_TRACE(file.toStdString());
        TCell c;
        g_chosenFile = file;
        ASSERT_EQ(c.ImportExcelDialog(), 1) << c.LastError().toStdString();
        EXPECT_TRUE(c.GetCellText(2, 2, 0).isEmpty());
        EXPECT_EQ(c.GetColor(c.GetCellBackColor(2, 2, 0)), QColor(0xF7, 0x96, 0x46));
        for (int side : {SideLeft, SideTop, SideRight, SideBottom})
            EXPECT_EQ(c.GetCellBorder(2, 2, 0, side), LineThin) << side;
        // The sheet reaches the last formatted cell, so the form's lower right border is there.
        EXPECT_GE(c.GetCols(0), 6);
        EXPECT_GE(c.GetRows(0), 9);
        EXPECT_EQ(c.GetCellBorder(5, 8, 0, SideBottom), LineMedium);
        EXPECT_EQ(c.GetCellBorder(3, 3, 0, SideBottom), LineUnset) << "a cell without a format of its own stays plain";
    }
}

// Rows the file sets no height for: openpyxl writes none unless told, and Excel and LibreOffice
// grow such rows to their tallest font. A set height stays, even when small.
const char *const MakeTallFonts = R"py(
import sys
from openpyxl import Workbook
from openpyxl.styles import Font
wb = Workbook()
ws = wb.active
for cell in ("A1", "A3", "A5"):
    ws[cell] = "标题"
    ws[cell].font = Font(size=16)
ws.merge_cells("A1:D1")
ws["A4"] = "正文"
ws.row_dimensions[5].height = 12
wb.save(sys.argv[1])
)py";

TEST_F(Imports, RowsWithoutAHeightGrowToTheirTallestFont)
{
    const QString python = sample::pythonWithOpenpyxl();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with openpyxl writes the form";
    const QString xlsx = path(QStringLiteral("标题.xlsx"));
    QString error;
    sample::runPython(python, QString::fromUtf8(MakeTallFonts), {xlsx}, &error);
    ASSERT_TRUE(QFile::exists(xlsx)) << error.toStdString();

    TCell c;
    g_chosenFile = xlsx;
    ASSERT_EQ(c.ImportExcelDialog(), 1) << c.LastError().toStdString();
    ASSERT_EQ(c.GetCellFontSize(1, 1, 0), 16);
    const Workbook &book = *c.workbook();
    const int lineHeight = int(std::ceil(QFontMetricsF(SheetPainter::cellFont(book, book.cell(1, 1, 0).format, 1.0)).height()));
    const struct {
        int row;
        int atLeast, atMost;
        const char *what;
    } rows[] = {
        {1, lineHeight, 1000, "a merged title"},
        {3, lineHeight, 1000, "a large font"},
        {4, DefaultRowHeight, DefaultRowHeight, "the default font keeps the default height"},
        {5, 16, 16, "12 points set in the file"},
    };
    for (const auto &r : rows) {
        const int height = c.GetRowHeight(UnitPixel, r.row, 0);
        EXPECT_GE(height, r.atLeast) << r.what;
        EXPECT_LE(height, r.atMost) << r.what;
    }
}

// Rows of many kinds without a height of their own: each comes in as tall as measuring its
// cells says ("best fit" for a row without a height), whether the import measured it or saw
// that one line of the plain font is all it holds.
const char *const MakeRowKinds = R"py(
import sys, datetime
from openpyxl import Workbook
from openpyxl.styles import Font, Alignment
wb = Workbook()
ws = wb.active
rows = [
    ("ascii", "abc 123"), ("chinese", "混凝土浇筑第3段"), ("number", 12345.678), ("negative", -0.5),
    ("date", datetime.date(2026, 3, 16)), ("two lines", "两行\n文字"), ("kana", "ひらがなカタカナ"),
    ("hangul", "한국어"), ("punctuation", "验收，合格。"), ("emoji", "好😀"), ("arabic", "مرحبا"),
    ("large", "标题"), ("bold", "加粗"), ("small", "小字"), ("formula", "=1+1"), ("currency", 1234.5),
    ("merged", "合并的标题"), ("wrapped", "很长的一段文字需要在这个窄的单元格里折成好几行才能看全"),
]
for i, (kind, value) in enumerate(rows, start=1):
    ws.cell(i, 1, "plain")
    ws.cell(i, 2, value)
    cell = ws.cell(i, 2)
    if kind == "large":
        cell.font = Font(size=20)
    elif kind == "bold":
        cell.font = Font(bold=True)
    elif kind == "small":
        cell.font = Font(size=8)
    elif kind == "date":
        cell.number_format = "yyyy-mm-dd"
    elif kind == "currency":
        cell.number_format = '"¥"#,##0.00'
    elif kind == "merged":
        ws.merge_cells(start_row=i, start_column=2, end_row=i, end_column=4)
        cell.font = Font(size=18)
    elif kind == "wrapped":
        cell.alignment = Alignment(wrap_text=True)
wb.save(sys.argv[1])
print(len(rows))
)py";

TEST_F(Imports, RowsOfEveryKindComeInAsTallAsTheirCellsNeed)
{
    const QString python = sample::pythonWithOpenpyxl();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with openpyxl writes the form";
    const QString xlsx = path(QStringLiteral("行.xlsx"));
    QString error;
    const int rows = sample::runPython(python, QString::fromUtf8(MakeRowKinds), {xlsx}, &error).toInt();
    ASSERT_GT(rows, 0) << error.toStdString();

    TCell c;
    g_chosenFile = xlsx;
    ASSERT_EQ(c.ImportExcelDialog(), 1) << c.LastError().toStdString();
    const Workbook &book = *c.workbook();
    const CellFormat plain = book.cell(1, 1, 0).format;
    int grown = 0;
    for (int row = 1; row <= rows; ++row) {
        const int measured = std::max(autoRowHeight(book, 0, row, plain), DefaultRowHeight);
        EXPECT_EQ(c.GetRowHeight(UnitPixel, row, 0), measured) << "row " << row << ": " << c.GetCellText(2, row, 0).toStdString();
        grown += measured > DefaultRowHeight;
    }
    EXPECT_GE(grown, 3) << "the large font, the merged title and the two lines need taller rows";
}

TEST_F(Imports, TheSameFormFromOpenDocumentAndOldExcel)
{
    TCell ods;
    g_chosenFile = DataDir + QStringLiteral("/form.ods");
    ASSERT_EQ(ods.ImportExcelDialog(), 1) << ods.LastError().toStdString();
    expectTheForm(ods, true, 187);

    // .xls: values only (libfreexl reads no formats, merges or formulas), and the user is told.
    TCell xls;
    g_chosenFile = DataDir + QStringLiteral("/form.xls");
    Messages::clearRecords();
    ASSERT_EQ(xls.ImportExcelDialog(), 1) << xls.LastError().toStdString();
    expectTheForm(xls, false);
    EXPECT_EQ(xls.GetCellDisplayText(2, 3, 0), QStringLiteral("2024-3-16"));
    EXPECT_TRUE(xls.GetCellText(4, 2, 0).isEmpty()) << "a formula cell comes without its formula";
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records().first().text.contains(QStringLiteral("公式"))) << Messages::records().first().text.toStdString();
}

// A form prepared in a spreadsheet program: defined names (the variable bindings of a form,
// one of them on an empty input cell below the used cells, one local to the second sheet),
// names no workbook here can hold (a constant, a whole column, the print area), frozen panes,
// dates with two-digit months and days, and formulas our engine cannot compute. With a
// second argument the formulas carry the values a spreadsheet program saves with them.
// names-panes.ods is the file with values saved by LibreOffice, the frozen panes set in its
// view settings as LibreOffice writes them.
const char *const MakeNamedForm = R"py(
import sys, datetime, re, zipfile
from openpyxl import Workbook
from openpyxl.workbook.defined_name import DefinedName
wb = Workbook()
ws = wb.active
ws.title = "表"
ws["A1"] = "工程名称"
ws["A2"] = "开工日期"
ws["B2"] = datetime.date(2026, 3, 16)
ws["B2"].number_format = "yyyy-mm-dd"
ws["C2"] = datetime.date(2026, 3, 6)
ws["C2"].number_format = 'yyyy"年"mm"月"dd"日"'
ws["A3"] = 1
ws["A4"] = 2
ws["B3"] = "甲"
ws["B4"] = "乙"
ws["C3"] = "=VLOOKUP(2,A3:B4,2,FALSE)"
ws["C4"] = "=SUM(A:A)"
ws["D3"] = "=A3+A4"
ws.freeze_panes = "B3"
ws.print_area = "A1:D4"
ws2 = wb.create_sheet("第二页")
ws2["A1"] = "第二页的字"
for name, ref in (("工程名称", "'表'!$B$1"), ("范围", "'表'!$A$3:$B$4"), ("备注", "'表'!$E$12"),
                  ("税率", "0.05"), ("整列", "'表'!$A:$A")):
    wb.defined_names.append(DefinedName(name, attr_text=ref))
wb.defined_names.append(DefinedName("本页", localSheetId=1, attr_text="'第二页'!$A$1"))
wb.save(sys.argv[1])
if len(sys.argv) > 2:
    with zipfile.ZipFile(sys.argv[1]) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    sheet = parts["xl/worksheets/sheet1.xml"].decode()
    for cell, kind, value in (("C3", "str", "乙"), ("C4", "n", "3"), ("D3", "n", "3")):
        sheet = re.sub('<c r="%s"><f>(.*?)</f><v></v></c>' % cell,
                       lambda m: '<c r="%s" t="%s"><f>%s</f><v>%s</v></c>' % (cell, kind, m.group(1), value), sheet)
    parts["xl/worksheets/sheet1.xml"] = sheet.encode()
    with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
        for n, b in parts.items():
            z.writestr(n, b)
)py";

TEST_F(Imports, NamesFrozenPanesDatesAndUnreadableFormulasComeInAndAreTold)
{
    const QString python = sample::pythonWithOpenpyxl();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with openpyxl writes the form";
    const QString saved = path(QStringLiteral("变量.xlsx")), bare = path(QStringLiteral("无值.xlsx"));
    QString error;
    sample::runPython(python, QString::fromUtf8(MakeNamedForm), {saved, QStringLiteral("values")}, &error);
    sample::runPython(python, QString::fromUtf8(MakeNamedForm), {bare}, &error);
    ASSERT_TRUE(QFile::exists(saved) && QFile::exists(bare)) << error.toStdString();
    struct Case {
        QString file;
        bool values;   // the file carries the formulas' values
    };
    const Case cases[] = {{saved, true}, {DataDir + QStringLiteral("/names-panes.ods"), true}, {bare, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file.toStdString());
        TCell c;
        Messages::clearRecords();
        g_chosenFile = k.file;
        ASSERT_EQ(c.ImportExcelDialog(), 1) << c.LastError().toStdString();

        // every name a form's variables bind to, in place; the sheet reaches the empty one
        const struct { const char *name; int sheet; CellRange range; } names[] = {
            {"工程名称", 0, CellRange(2, 1, 2, 1)},
            {"范围", 0, CellRange(1, 3, 2, 4)},
            {"备注", 0, CellRange(5, 12, 5, 12)},
            {"本页", 1, CellRange(1, 1, 1, 1)},
        };
        const Workbook &book = *c.workbook();
        EXPECT_EQ(book.data().names.size(), qsizetype(std::size(names)));
        for (const auto &n : names) {
            const int at = book.findName(QString::fromUtf8(n.name));
            ASSERT_GE(at, 0) << n.name;
            EXPECT_EQ(book.data().names[at].sheet, n.sheet) << n.name;
            EXPECT_EQ(book.data().names[at].range, n.range) << n.name;
        }
        EXPECT_EQ(c.GetCellName(5, 12, 0), QStringLiteral("备注"));

        EXPECT_EQ(book.sheet(0).frozenCols, 1);
        EXPECT_EQ(book.sheet(0).frozenRows, 2);
        EXPECT_EQ(book.sheet(1).frozenRows, 0);

        EXPECT_EQ(c.GetCellDisplayText(2, 2, 0), QStringLiteral("2026-03-16"));
        EXPECT_EQ(c.GetCellDisplayText(3, 2, 0), QStringLiteral("2026年03月06日"));
        if (k.file == saved) {
            // and they go out again in the same formats
            const QString out = path(QStringLiteral("再输出.xlsx"));
            ASSERT_TRUE(c.ExportExcelFile(out));
            EXPECT_EQ(sample::runPython(python, QStringLiteral("import sys, openpyxl\n"
                                                               "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                                               "print(ws['B2'].number_format, ws['C2'].number_format)\n"),
                                        {out}, &error),
                      QStringLiteral("yyyy-mm-dd yyyy\"年\"mm\"月\"dd\"日\""))
                << error.toStdString();
        }

        // a formula the engine computes stays one; the others keep the file's value
        EXPECT_EQ(c.GetFormula(4, 3, 0), QStringLiteral("A3+A4"));
        EXPECT_EQ(c.GetCellDisplayText(4, 3, 0), QStringLiteral("3"));
        EXPECT_TRUE(c.GetFormula(3, 3, 0).isEmpty());
        EXPECT_TRUE(c.GetFormula(3, 4, 0).isEmpty());
        EXPECT_EQ(c.GetCellDisplayText(3, 3, 0), k.values ? QStringLiteral("乙") : QString());
        EXPECT_EQ(c.GetCellDisplayText(3, 4, 0), k.values ? QStringLiteral("3") : QString());

        // and one message says which formulas became values and which names stayed out, and why
        ASSERT_EQ(Messages::records().size(), 1);
        const QString said = Messages::records().first().text;
        for (const char *part : {"表!C3", "VLOOKUP", "没有名为", "表!C4", "税率", "整列", "Print_Area"})
            EXPECT_TRUE(said.contains(QString::fromUtf8(part))) << part << "\n" << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("表!D3"))) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("没有保存")), !k.values) << said.toStdString();
    }
}

TEST_F(Imports, AFileThatCannotBeReadChangesNothingAndSaysWhy)
{
    QByteArray damagedXlsx;
    {
        QFile ods(DataDir + QStringLiteral("/form.ods"));
        ASSERT_TRUE(ods.open(QIODevice::ReadOnly));
        damagedXlsx = ods.readAll().left(3000);   // a zip cut short
    }
    struct Case { QString file; QString says; };
    const Case cases[] = {
        {writeFile(QStringLiteral("说明.xlsx"), "just some text\n"), QStringLiteral("不是Excel")},
        {writeFile(QStringLiteral("半个.ods"), damagedXlsx), QStringLiteral("")},
        {writeFile(QStringLiteral("坏.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x01')),
         QStringLiteral("")},
        {path(QStringLiteral("没有.xlsx")), QStringLiteral("不存在")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.file.toStdString());
        TCell c;
        c.SetCellText(1, 1, 0, QStringLiteral("原来的"));
        c.SetModified(0);
        Messages::clearRecords();
        g_chosenFile = k.file;
        EXPECT_EQ(c.ImportExcelDialog(), 0);
        EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("原来的"));
        EXPECT_EQ(c.IsModified(), 0);
        ASSERT_EQ(Messages::records().size(), 1);
        EXPECT_TRUE(Messages::records().first().text.contains(k.says)) << Messages::records().first().text.toStdString();
    }
}

namespace {

// A package with one number of its directory changed: `field` is the offset of a 16- or 32-bit
// field in the central directory record of `entry`, or in the end record for no entry.
QByteArray patched(QByteArray zip, const char *entry, int field, quint32 value, int width = 4)
{
    auto u16 = [&](qsizetype at) { return qsizetype(qFromLittleEndian<quint16>(zip.constData() + at)); };
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    qsizetype at = end;
    if (entry) {
        at = qFromLittleEndian<quint32>(zip.constData() + end + 16);
        while (at < end && zip.mid(at + 46, u16(at + 28)) != entry)
            at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
    }
    EXPECT_LT(at, zip.size()) << entry;
    if (width == 2)
        qToLittleEndian<quint16>(quint16(value), zip.data() + at + field);
    else
        qToLittleEndian<quint32>(value, zip.data() + at + field);
    return zip;
}

// A package of one deflated entry whose claim fits its compressed bytes and still adds up to
// more than the import takes (the compressed bytes are never inflated before the check).
QByteArray oneEntryPackage(quint32 packed, quint32 unpacked)
{
    const QByteArray name("xl/worksheets/sheet1.xml");
    auto le = [](QByteArray &out, quint32 v, int width) {
        for (int i = 0; i < width; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    QByteArray zip("PK\x03\x04", 4);
    le(zip, 20, 2), le(zip, 0, 2), le(zip, 8, 2), le(zip, 0, 4), le(zip, 0, 4);
    le(zip, packed, 4), le(zip, unpacked, 4), le(zip, quint32(name.size()), 2), le(zip, 0, 2);
    zip += name + QByteArray(qsizetype(packed), '\0');
    const quint32 dir = quint32(zip.size());
    zip += QByteArray("PK\x01\x02", 4);
    le(zip, 20, 2), le(zip, 20, 2), le(zip, 0, 2), le(zip, 8, 2), le(zip, 0, 4), le(zip, 0, 4);
    le(zip, packed, 4), le(zip, unpacked, 4), le(zip, quint32(name.size()), 2);
    le(zip, 0, 2), le(zip, 0, 2), le(zip, 0, 2), le(zip, 0, 2), le(zip, 0, 4), le(zip, 0, 4);
    zip += name;
    const quint32 dirSize = quint32(zip.size()) - dir;
    zip += QByteArray("PK\x05\x06", 4);
    le(zip, 0, 4), le(zip, 1, 2), le(zip, 1, 2), le(zip, dirSize, 4), le(zip, dir, 4), le(zip, 0, 2);
    return zip;
}

} // namespace

// A package comes from anywhere; the reader allocates what its directory claims before it
// reads. Claims the bytes cannot hold are refused as damage before the reader sees them, and
// nothing of the workbook changes.
TEST_F(Imports, APackageClaimingMoreThanItHoldsIsRefusedAsDamaged)
{
    QFile odsFile(DataDir + QStringLiteral("/form.ods"));
    ASSERT_TRUE(odsFile.open(QIODevice::ReadOnly));
    const QByteArray ods = odsFile.readAll();
    QFile finding(DataDir + QStringLiteral("/package-claims-4gb.xlsx"));
    ASSERT_TRUE(finding.open(QIODevice::ReadOnly));
    const qsizetype end = ods.lastIndexOf(QByteArray("PK\x05\x06", 4));
    const quint32 entries = qFromLittleEndian<quint16>(ods.constData() + end + 10);
    const QByteArray countsMore = patched(patched(ods, nullptr, 8, entries + 1, 2), nullptr, 10, entries + 1, 2);
    struct Case { const char *what; QByteArray bytes; };
    const Case cases[] = {
        {"a part claiming 4 GB", finding.readAll()},
        {"an inflated size deflate cannot make", patched(ods, "content.xml", 24, 0xF0000000u)},
        {"compressed bytes past the archive", patched(ods, "content.xml", 20, quint32(ods.size()))},
        {"a local header past the directory", patched(ods, "content.xml", 42, 0x7FFFFFF0u)},
        {"a stored part longer than its bytes", patched(ods, "mimetype", 24, 1u << 20)},
        {"more entries counted than the directory holds", countsMore},
        {"a directory size that does not end at the end record", patched(ods, nullptr, 12, 100)},
        {"more content than the import takes", oneEntryPackage(1u << 20, 0xC0000000u)},
        // a character past the last one Unicode has ends the reader's program otherwise
        {"a character reference past U+10FFFF",
         sample::xlsxPackage({"<sheetData><row r=\"1\"><c r=\"A1\"><v>&#2151205;</v></c></row></sheetData>"})},
    };
    EXPECT_TRUE(import::packageSizesSound(ods));
    EXPECT_TRUE(import::packageSizesSound(oneEntryPackage(1u << 10, 1u << 20)));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_FALSE(import::packageSizesSound(k.bytes) && import::characterReferencesSound(k.bytes));
        for (const char *name : {"表格.xlsx", "表格.ods"}) {
            TCell c;
            c.SetCellText(1, 1, 0, QStringLiteral("原来的"));
            c.SetModified(0);
            Messages::clearRecords();
            g_chosenFile = writeFile(QString::fromUtf8(name), k.bytes);
            EXPECT_EQ(c.ImportExcelDialog(), 0);
            EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("原来的"));
            EXPECT_EQ(c.IsModified(), 0);
            ASSERT_EQ(Messages::records().size(), 1);
            const QString said = Messages::records().first().text;
            EXPECT_TRUE(said.contains(QStringLiteral("已损坏")) && said.contains(QString::fromUtf8(name))) << said.toStdString();
        }
    }
}

// A column range of a sheet is given to the reader's host one column at a time: a range
// running past the last column a sheet has is refused at once, not walked for minutes; one
// that ends at the last column (as spreadsheet programs write it) comes in.
TEST_F(Imports, AColumnRangePastTheLastColumnIsRefusedAtOnce)
{
    const QString python = sample::pythonWithOpenpyxl();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with openpyxl writes the files";
    const char *const make = R"py(
import sys
from openpyxl import Workbook
from openpyxl.worksheet.dimensions import ColumnDimension
wb = Workbook()
ws = wb.active
ws["A1"] = 7
ws.column_dimensions["A"] = ColumnDimension(ws, index="A", min=1, max=int(sys.argv[2]), width=5, hidden=True)
wb.save(sys.argv[1])
)py";
    struct Case { const char *max; int result; };
    for (const Case k : {Case{"2147483647", 0}, Case{"16384", 1}}) {
        SCOPED_TRACE(k.max);
        const QString file = path(QStringLiteral("列%1.xlsx").arg(QLatin1String(k.max)));
        QString error;
        sample::runPython(python, QString::fromUtf8(make), {file, QLatin1String(k.max)}, &error);
        ASSERT_TRUE(QFile::exists(file)) << error.toStdString();
        TCell c;
        c.SetCellText(1, 1, 0, QStringLiteral("原来的"));
        c.SetModified(0);
        Messages::clearRecords();
        g_chosenFile = file;
        if (k.result == 1)
            Messages::pushAnswer(Messages::Yes);   // to replacing what the workbook holds
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(c.ImportExcelDialog(), k.result) << c.LastError().toStdString();
        EXPECT_LT(clock.elapsed(), 5000);
        if (k.result == 0) {
            EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("原来的"));
            EXPECT_EQ(c.IsModified(), 0);
            ASSERT_EQ(Messages::records().size(), 1);
            EXPECT_TRUE(Messages::records().first().text.contains(QStringLiteral("已损坏")));
        } else {
            EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("7"));
            EXPECT_TRUE(c.workbook()->sheet(0).hiddenCols.contains(1));
        }
    }
}

// The second look into a package meets whatever the orcus reader let through: bytes that are
// no zip package are left as they are and add nothing (the sanitizer suite also checks that
// the refused package leaves nothing behind).
TEST(ImportPackage, BytesThatAreNoZipPackageAreLeftAsTheyAre)
{
    QFile ods(DataDir + QStringLiteral("/form.ods"));
    ASSERT_TRUE(ods.open(QIODevice::ReadOnly));
    const QByteArray whole = ods.readAll();
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("just some text\n"),
        QByteArray("PK\x03\x04", 4) + QByteArray(200, '\x07'),
        whole.left(3000),   // cut short: no central directory
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(import::relativePartNames(bytes), bytes);
        import::ReadBudget budget;
        import::SheetRecs sheets;
        sheets.push_back(std::make_unique<import::SheetRec>(budget));
        import::supplementXlsx(bytes, sheets);
        import::supplementOds(bytes, sheets);
        EXPECT_TRUE(sheets.front()->cells.empty());
        EXPECT_TRUE(sheets.front()->hiddenRows.isEmpty());
        EXPECT_TRUE(sheets.front()->merges.isEmpty());
    }
}

// A reader that crashes, never ends or talks nonsense (as libfreexl may on a hostile file) costs
// the import, not the program: the user is told the file is damaged and the workbook stays.
TEST_F(Imports, AnOldExcelReaderThatFailsLeavesTheCallerAndWorkbookWhole)
{
    struct Case { const char *what; XlsReaderFault fault; int limitMs; };
    const Case cases[] = {
        {"crash", XlsReaderFault::Crash, 0},
        {"never ends", XlsReaderFault::Hang, 300},
        {"nonsense", XlsReaderFault::Garbage, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TCell c;
        c.SetCellText(1, 1, 0, QStringLiteral("原来的"));
        c.SetModified(0);
        Messages::clearRecords();
        g_chosenFile = DataDir + QStringLiteral("/form.xls");
        setXlsReaderFault(k.fault, k.limitMs);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(c.ImportExcelDialog(), 0);
        EXPECT_LT(clock.elapsed(), 20000) << "the reader is stopped at its limit";
        setXlsReaderFault(XlsReaderFault::None);
        EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("原来的"));
        EXPECT_EQ(c.IsModified(), 0);
        ASSERT_EQ(Messages::records().size(), 1);
        const QString said = Messages::records().first().text;
        EXPECT_TRUE(said.contains(QStringLiteral("已损坏")) && said.contains(QStringLiteral("form.xls"))) << said.toStdString();

        // and the next reading of the same file works
        Messages::clearRecords();
        Messages::pushAnswer(Messages::Yes);
        ASSERT_EQ(c.ImportExcelDialog(), 1) << c.LastError().toStdString();
        expectTheForm(c, false);
    }
}

TEST_F(Imports, TextInEitherEncodingAndEitherSeparator)
{
    const QString table = QStringLiteral("名称,数量,说明\r\n水泥,12,\"含\"\"袋装\"\", 散装\"\r\n钢筋,3.5,\"两行\n说明\"\r\n");
    struct Case { const char *what; QByteArray bytes; };
    const Case cases[] = {
        {"UTF-8", table.toUtf8()},
        {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBF") + table.toUtf8()},
        {"GBK", Gbk::encode(table)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TCell c;
        g_chosenFile = writeFile(QStringLiteral("材料表.csv"), k.bytes);
        ASSERT_EQ(c.ImportTextDialog(), 1) << c.LastError().toStdString();
        EXPECT_EQ(c.GetSheetLabel(0), QStringLiteral("材料表"));
        EXPECT_EQ(c.GetCols(0), 4);
        EXPECT_EQ(c.GetRows(0), 4);
        EXPECT_EQ(c.GetCellText(1, 2, 0), QStringLiteral("水泥"));
        EXPECT_EQ(c.GetCellText(3, 2, 0), QStringLiteral("含\"袋装\", 散装"));
        EXPECT_EQ(c.GetCellText(3, 3, 0), QStringLiteral("两行\n说明"));
        EXPECT_EQ(c.IsModified(), 1);
    }
    // Tabs win over commas inside the fields.
    TCell t;
    g_chosenFile = writeFile(QStringLiteral("表.txt"), QStringLiteral("甲\t1,5\n乙\t2\n").toUtf8());
    ASSERT_EQ(t.ImportTextDialog(), 1);
    EXPECT_EQ(t.GetCellText(2, 1, 0), QStringLiteral("1,5"));
}

// A quote opens a quoted field only at the field's start; anywhere else it is a character of
// the field, as spreadsheet programs read CSV, on the first line as on any other (the first
// lines also decide the separator).
TEST_F(Imports, AQuoteInsideAFieldIsACharacterOfIt)
{
    struct Case { const char *what; const char *text; QList<QStringList> rows; };
    const Case cases[] = {
        {"an inch mark on the first line", "管径2\",数量,备注\n钢管,10,a\n",
         {{"管径2\"", "数量", "备注"}, {"钢管", "10", "a"}}},
        {"an inch mark on a later line", "钢管,10,a\n管径2\",数量,备注\n",
         {{"钢管", "10", "a"}, {"管径2\"", "数量", "备注"}}},
        {"quotes inside a field", "a\"b\"c,d\n", {{"a\"b\"c", "d"}}},
        {"an inch mark in a tab file", "管径2\"\t数量\n钢管\t1,5\n", {{"管径2\"", "数量"}, {"钢管", "1,5"}}},
        {"a quoted field after an inch mark", "2\",\"含,逗号\"\"\",x\n", {{"2\"", "含,逗号\"", "x"}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TCell c;
        g_chosenFile = writeFile(QStringLiteral("管材.csv"), QByteArray(k.text));
        ASSERT_EQ(c.ImportTextDialog(), 1) << c.LastError().toStdString();
        for (int r = 0; r < k.rows.size(); ++r) {
            EXPECT_EQ(c.GetCols(0), k.rows[0].size() + 1);
            for (int col = 0; col < k.rows[r].size(); ++col)
                EXPECT_EQ(c.GetCellText(col + 1, r + 1, 0), k.rows[r][col]) << r << "," << col;
        }
    }
}

// A formula the engine cannot compute keeps the value the file saved with it, of its kind: an
// empty text stays a blank cell, not a 0.
TEST_F(Imports, AFormulaThatBecomesItsValueKeepsAnEmptyTextBlank)
{
    const QByteArray xlsx = sample::xlsxPackage({R"(<sheetData><row r="1"><c r="A1"><v>2</v></c>)"
                                                 R"(<c r="B1" t="str"><f>VLOOKUP(2,A1:A1,1,FALSE)</f><v></v></c>)"
                                                 R"(<c r="C1"><f>VLOOKUP(2,A1:A1,1,FALSE)</f><v>5</v></c>)"
                                                 R"(<c r="D1" t="str"><f>VLOOKUP(2,A1:A1,1,FALSE)</f><v>甲</v></c>)"
                                                 R"(</row></sheetData>)"});
    const QByteArray ods = sample::odsPackage(
        R"x(<table:table table:name="表"><table:table-row>)x"
        R"x(<table:table-cell office:value-type="float" office:value="2"><text:p>2</text:p></table:table-cell>)x"
        R"x(<table:table-cell table:formula="of:=SUM([.A:.A])" office:value-type="string" office:string-value=""><text:p/></table:table-cell>)x"
        R"x(<table:table-cell table:formula="of:=SUM([.A:.A])" office:value-type="float" office:value="5"><text:p>5</text:p></table:table-cell>)x"
        R"x(<table:table-cell table:formula="of:=SUM([.A:.A])" office:value-type="string" office:string-value="甲"><text:p>甲</text:p></table:table-cell>)x"
        R"x(</table:table-row></table:table>)x");
    for (const auto &[name, bytes] : {std::pair{"值.xlsx", xlsx}, std::pair{"值.ods", ods}}) {
        SCOPED_TRACE(name);
        TCell c;
        g_chosenFile = writeFile(QString::fromUtf8(name), bytes);
        ASSERT_EQ(c.ImportExcelDialog(), 1) << c.LastError().toStdString();
        const Workbook &book = *c.workbook();
        EXPECT_TRUE(book.cell(2, 1, 0).isEmpty()) << book.displayText(2, 1, 0).toStdString();
        EXPECT_EQ(book.displayText(2, 1, 0), QString());
        EXPECT_EQ(book.cell(3, 1, 0).number, std::optional<double>(5));
        EXPECT_EQ(book.displayText(4, 1, 0), QStringLiteral("甲"));
        EXPECT_TRUE(c.GetFormula(2, 1, 0).isEmpty());
        ASSERT_EQ(Messages::records().size(), 1);   // which formulas became values
        Messages::clearRecords();
    }
}

TEST_F(Imports, TextExportReadsBackAsTheSameTable)
{
    TCell c;
    c.SetCellText(1, 1, 0, QStringLiteral("名称"));
    c.SetCellText(2, 1, 0, QStringLiteral("金额"));
    c.SetCellText(1, 2, 0, QStringLiteral("人工, 机械"));
    c.SetCellDouble(2, 2, 0, 1234.5);
    c.SetCellNumType(2, 2, 0, NumNumber);
    c.SetCellSeparator(2, 2, 0, SeparatorOn);
    c.SetCellText(3, 3, 0, QStringLiteral("末"));
    c.MergeCells(1, 3, 2, 3);
    c.SetCellText(2, 3, 0, QStringLiteral("被合并"));
    for (const char *name : {"出.csv", "出.txt"}) {
        SCOPED_TRACE(name);
        g_chosenFile = path(QString::fromUtf8(name));
        QFile::remove(g_chosenFile);
        ASSERT_EQ(c.ExportTextDialog(), 1);
        QFile f(g_chosenFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        TextEncoding enc;
        const QString text = decodeTextFile(bytes, &enc);
        EXPECT_EQ(enc, g_chosenFile.endsWith(QStringLiteral(".csv")) ? TextEncoding::Utf8 : TextEncoding::Gbk);
        const QVector<QStringList> rows = splitFields(text, detectSeparator(text));
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0], QStringList({"名称", "金额"}));
        EXPECT_EQ(rows[1], QStringList({"人工, 机械", "1,234.50"}));
        EXPECT_EQ(rows[2], QStringList({"", "", "末"}));
    }
    // An existing file is replaced only when the user says so.
    Messages::pushAnswer(Messages::No);
    EXPECT_EQ(c.ExportTextDialog(), 0);
}

// The filter the user picks decides the suffix of a name typed without one, and with it what the
// file holds; a typed ".csv" or ".txt" keeps its word.
TEST_F(Imports, TextExportFollowsTheChosenFilter)
{
    const QString txt = QStringLiteral("文本文件(制表符分隔) (*.txt)");
    const QString csv = QStringLiteral("CSV文件(逗号分隔) (*.csv)");
    const QString all = QStringLiteral("所有文件 (*)");
    struct Case { QString filter; const char *typed; const char *written; char separator; };
    const Case cases[] = {
        {csv, "出", "出.csv", ','},       {txt, "出", "出.txt", '\t'},    {all, "出", "出.txt", '\t'},
        {csv, "出.txt", "出.txt", '\t'}, {txt, "出.csv", "出.csv", ','}, {csv, "出.dat", "出.dat", ','},
        {txt, "出.dat", "出.dat", '\t'}, {all, "出.CSV", "出.CSV", ','},
    };
    TCell c;
    c.SetCellText(1, 1, 0, QStringLiteral("甲"));
    c.SetCellText(2, 1, 0, QStringLiteral("乙"));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.filter.toStdString() + " / " + k.typed);
        const QTemporaryDir out;
        g_chosenFilter = k.filter;
        g_chosenFile = out.filePath(QString::fromUtf8(k.typed));
        Messages::setDialogHandler(QStringLiteral("CellExportTextDialog"), [](QWidget *dialog) {
            static_cast<QFileDialog *>(dialog)->selectNameFilter(g_chosenFilter);
            return chooseFile(dialog);
        });
        ASSERT_EQ(c.ExportTextDialog(), 1) << c.LastError().toStdString();
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList(QString::fromUtf8(k.written)));
        QFile f(out.filePath(QString::fromUtf8(k.written)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = decodeTextFile(f.readAll());
        EXPECT_EQ(text.trimmed(), QStringLiteral("甲%1乙").arg(QChar::fromLatin1(k.separator)));
    }
}

// A .txt export is one encoding throughout, so one reader reads all of it: GBK (the euro sign
// as code page 936's 0x80) while every character has a GBK code, else GB18030 for every
// character (the euro sign as A2 E3, which a GB18030 reader reads and 0x80 is not).
TEST_F(Imports, TextExportIsOneEncodingThroughout)
{
    const QString euro(QChar(0x20AC));
    struct Case {
        QString text;
        const char *reader;
        bool cp936Euro;
    };
    const Case cases[] = {
        {QStringLiteral("价格") + euro + QStringLiteral("镕"), "GBK", true},
        {QStringLiteral("价格") + euro + QStringLiteral("镕😀𠀀"), "GB18030", false},
    };
    const QString iconv = QStandardPaths::findExecutable(QStringLiteral("iconv"));
    ASSERT_FALSE(iconv.isEmpty()) << "iconv reads the files back";
    for (const Case &k : cases) {
        SCOPED_TRACE(k.reader);
        TCell c;
        c.SetCellText(1, 1, 0, k.text);
        c.SetCellText(2, 1, 0, euro);
        g_chosenFile = path(QStringLiteral("出%1.txt").arg(QString::fromLatin1(k.reader)));
        ASSERT_EQ(c.ExportTextDialog(), 1) << c.LastError().toStdString();
        QFile f(g_chosenFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(bytes.contains("\xA2\xE3"), !k.cp936Euro);
        EXPECT_EQ(bytes.contains('\x80'), k.cp936Euro);
        QProcess reader;
        reader.start(iconv, {QStringLiteral("-f"), QString::fromLatin1(k.reader), QStringLiteral("-t"), QStringLiteral("UTF-8"),
                             g_chosenFile});
        ASSERT_TRUE(reader.waitForFinished(10000));
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()), k.text + QStringLiteral("\t") + euro + QStringLiteral("\r\n"));
        EXPECT_EQ(decodeTextFile(bytes), k.text + QStringLiteral("\t") + euro + QStringLiteral("\r\n"));
    }
}
