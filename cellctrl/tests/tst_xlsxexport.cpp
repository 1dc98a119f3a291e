// The Excel export read back by openpyxl: values, typed numbers and dates, merges, borders, locks
// and fills, comments (notes stay out), drop-down lists, page setup, frozen panes, defined names,
// sheet names, the writer's limits, and failed writes.
#include "XlsxExport.h"
#include "CellView.h"
#include "SheetPainter.h"
#include "TCell.h"

#include "AtomicFile.h"
#include "DocumentProbes.h"
#include "support/SampleForm.h"
#include "support/SamplePictures.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

QString text(const QJsonValue &v)
{
    return v.toVariant().toString();
}

class XlsxExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (probes::pythonWithOpenpyxl().isEmpty())
            GTEST_SKIP() << "python3 with openpyxl reads the files back";
        ASSERT_TRUE(dir.isValid());
    }

    QJsonObject exportAndRead(TCell &cell, XlsxExportReport *report = nullptr)
    {
        const QString file = dir.filePath(QStringLiteral("导出.xlsx"));
        EXPECT_TRUE(cell.ExportExcelFile(file, report));
        QString error;
        const QJsonObject book = probes::readXlsx(file, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return book;
    }

    // Exports `cell` as `name` and runs a Python `script` on the package: the lines it prints.
    QStringList exportAndRun(TCell &cell, const QString &name, const char *script)
    {
        const QString file = dir.filePath(name);
        EXPECT_TRUE(cell.ExportExcelFile(file));
        QProcess p;
        p.start(probes::pythonWithOpenpyxl(), {QStringLiteral("-c"), QString::fromUtf8(script), file});
        EXPECT_TRUE(p.waitForFinished(60000));
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << errors.toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
};

TEST_F(XlsxExportTest, FormKeepsValuesMergesBordersLocksAndComments)
{
    TCell cell;
    const sample::FormCells form = sample::buildForm(cell);
    cell.SetCellNote(1, 3, 0, QStringLiteral("变量格"));                          // the programs' own
    cell.SetCellNote(form.buttonCol, form.buttonRow, 0, QStringLiteral("<list/>"));
    ASSERT_TRUE(cell.SetSheetLabel(0, QStringLiteral("开工/报审")));
    const QJsonObject book = exportAndRead(cell);
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    EXPECT_EQ(text(sheet[QStringLiteral("title")]), QStringLiteral("开工_报审"));
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    EXPECT_EQ(text(cells[QStringLiteral("A1")][QStringLiteral("v")]), QStringLiteral("工程开工报审表"));
    EXPECT_TRUE(cells[QStringLiteral("A1")][QStringLiteral("bold")].toBool());
    EXPECT_EQ(text(cells[QStringLiteral("C3")][QStringLiteral("v")]), QStringLiteral("城东二期住宅楼"));
    EXPECT_EQ(cells[QStringLiteral("H4")][QStringLiteral("v")].toDouble(), 1234.5);
    EXPECT_EQ(text(cells[QStringLiteral("H3")][QStringLiteral("v")]), QStringLiteral("001"));   // typed text stays text
    // Editable cells go out unlocked, locked captions locked.
    EXPECT_FALSE(cells[QStringLiteral("C3")][QStringLiteral("locked")].toBool());
    EXPECT_TRUE(cells[QStringLiteral("A3")][QStringLiteral("locked")].toBool());
    // Thick outer and thin inner lines; the grey band's fill.
    EXPECT_EQ(text(cells[QStringLiteral("A2")][QStringLiteral("border")]), QStringLiteral("thick,thick,thin,thin"));
    EXPECT_EQ(text(cells[QStringLiteral("G4")][QStringLiteral("border")]), QStringLiteral("thin,thin,thin,thin"));
    EXPECT_EQ(text(cells[QStringLiteral("B2")][QStringLiteral("fill")]), QStringLiteral("FFEEEEEE"));
    const QJsonArray merges = sheet[QStringLiteral("merges")].toArray();
    for (const char *m : {"A1:H1", "A3:B3", "C3:F3", "A8:H9"})
        EXPECT_TRUE(merges.contains(QString::fromLatin1(m))) << m;
    // The tip is a comment; notes (choice lists, variable marks) are not.
    const QJsonObject comments = sheet[QStringLiteral("comments")].toObject();
    EXPECT_EQ(comments.keys(), QStringList{QStringLiteral("H3")});
    EXPECT_TRUE(text(comments[QStringLiteral("H3")]).contains(QStringLiteral("按工程顺序编号")));
    // The drop-down is a list validation of its items.
    const QJsonArray validations = sheet[QStringLiteral("validations")].toArray();
    ASSERT_EQ(validations.size(), 1);
    EXPECT_EQ(text(validations[0][QStringLiteral("sqref")]), QStringLiteral("C5"));
    EXPECT_EQ(text(validations[0][QStringLiteral("type")]), QStringLiteral("list"));
    EXPECT_EQ(text(validations[0][QStringLiteral("formula1")]), QStringLiteral("\"同意,不同意,修改后再报\""));
    EXPECT_TRUE(validations[0][QStringLiteral("showErrorMessage")].toBool());
}

// Lists Excel cannot hold inline (a comma in an item, more than 255 characters) come from a
// hidden sheet; a drop-down that takes typed text does not refuse other values.
TEST_F(XlsxExportTest, TheSheetBackgroundPictureGoesWithItsSheetOnly)
{
    TCell cell;
    ASSERT_TRUE(cell.InsertSheet(1, 1));
    const QByteArray picture = sample::pngBytes(QColor(0xc8, 0xe6, 0xff), 12);
    cell.workbook()->modifySheet(1, [&](Sheet &s) { s.backImage = cell.workbook()->addImage(picture); });
    // The package as Excel reads it: the second sheet names a picture part, the first none.
    const QStringList lines = exportAndRun(cell, QStringLiteral("背景.xlsx"),
        "import base64, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for n in (1, 2): print(int('<picture ' in z.read('xl/worksheets/sheet%d.xml' % n).decode()))\n"
        "media = [n for n in z.namelist() if n.startswith('xl/media/')]\n"
        "print(len(media)); print(base64.b64encode(z.read(media[0])).decode())\n");
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("0"));
    EXPECT_EQ(lines[1], QStringLiteral("1"));
    EXPECT_EQ(lines[2], QStringLiteral("1"));
    const QImage stored = QImage::fromData(QByteArray::fromBase64(lines[3].toLatin1()));
    EXPECT_EQ(stored.size(), QSize(12, 12));
    EXPECT_EQ(stored.pixelColor(5, 5), QColor(0xc8, 0xe6, 0xff));
}

// A cell's picture goes out as a picture over its cell, drawn as the sheet draws it (stretched,
// at its own size and aligned) and cut to the cell, so nothing reaches over the neighbours. A
// merged range is one cell; a picture in a hidden column is not drawn, so it does not go out.
TEST_F(XlsxExportTest, CellPicturesGoOutDrawnIntoTheirCells)
{
    struct Case { int col; int side; int style, halign, valign; QRect expected; };   // in the cell, pixels
    const QList<Case> cases = {
        {2, 12, 1, 0, 0, QRect(0, 0, 80, 30)},      // stretched over the cell
        {4, 200, 0, 0, 0, QRect(0, 0, 80, 30)},     // larger than the cell: cut to it
        {6, 20, 0, 1, 1, QRect(30, 5, 20, 20)},     // centred at its own size
        {8, 20, 0, 2, 2, QRect(60, 10, 20, 20)},    // right and bottom
        {10, 10, 2, 1, 0, QRect(65, 0, 30, 30)},    // fitted into the merge of J2:K2, centred
        {13, 20, 1, 0, 0, QRect()},                 // in a hidden column
    };
    TCell cell;
    ASSERT_TRUE(cell.SetCols(15, 0));
    for (const Case &c : cases) {
        ASSERT_TRUE(cell.SetColWidth(1, 80, c.col, 0));
        const int image = cell.workbook()->addImage(sample::pngBytes(QColor(0x20, 0x60, 0xa0 + c.col), c.side));
        ASSERT_TRUE(cell.SetCellImage(c.col, 2, 0, image, c.style, c.halign, c.valign));
    }
    ASSERT_TRUE(cell.SetColWidth(1, 80, 11, 0));
    ASSERT_TRUE(cell.MergeCells(10, 2, 11, 2));
    ASSERT_TRUE(cell.HideCol(13, 13));
    ASSERT_TRUE(cell.SetRowHeight(1, 30, 2, 0));
    // Each picture's anchor cell, offsets and size in pixels and its colour, as openpyxl reads them.
    QStringList got = exportAndRun(cell, QStringLiteral("单元格图片.xlsx"),
        "import io, sys, openpyxl\n"
        "from PIL import Image\n"
        "for img in openpyxl.load_workbook(sys.argv[1]).worksheets[0]._images:\n"
        "    a = img.anchor._from\n"
        "    pic = Image.open(io.BytesIO(img._data())).convert('RGB')\n"
        "    print(a.col + 1, a.row + 1, a.colOff // 9525, a.rowOff // 9525, pic.width, pic.height,\n"
        "          '#%02x%02x%02x' % pic.getpixel((pic.width // 2, pic.height // 2)))\n");
    got.sort();
    QStringList expected;
    for (const Case &c : cases) {
        if (!c.expected.isEmpty())
            expected << QStringLiteral("%1 2 %2 %3 %4 %5 %6").arg(c.col).arg(c.expected.x()).arg(c.expected.y())
                            .arg(c.expected.width()).arg(c.expected.height())
                            .arg(QColor(0x20, 0x60, 0xa0 + c.col).name());
    }
    expected.sort();
    EXPECT_EQ(got, expected);
}

TEST_F(XlsxExportTest, DropDownListsThatDoNotFitInlineComeFromAHiddenSheet)
{
    TCell cell;
    cell.SetDropCell(1, 1, 0, QStringLiteral("甲,乙\r\n丙"), DropEditable);
    QStringList many;
    for (int i = 0; i < 60; ++i)
        many << QStringLiteral("选项%1").arg(i);
    cell.SetDropCell(2, 2, 0, many.join(QStringLiteral("\r\n")), DropListOnly);
    const QJsonObject book = exportAndRead(cell);
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject lists = sheets[1].toObject();
    EXPECT_EQ(text(lists[QStringLiteral("state")]), QStringLiteral("hidden"));
    const QJsonObject listCells = lists[QStringLiteral("cells")].toObject();
    EXPECT_EQ(text(listCells[QStringLiteral("A1")][QStringLiteral("v")]), QStringLiteral("甲,乙"));
    EXPECT_EQ(text(listCells[QStringLiteral("B60")][QStringLiteral("v")]), QStringLiteral("选项59"));
    const QString listSheet = text(lists[QStringLiteral("title")]);
    QStringList refs;
    bool editableRefuses = true;
    for (const QJsonValue &v : sheets[0].toObject()[QStringLiteral("validations")].toArray()) {
        refs << text(v[QStringLiteral("sqref")]) + u'=' + text(v[QStringLiteral("formula1")]);
        if (text(v[QStringLiteral("sqref")]) == QStringLiteral("A1"))
            editableRefuses = v[QStringLiteral("showErrorMessage")].toBool();
    }
    refs.sort();
    EXPECT_EQ(refs, (QStringList{QStringLiteral("A1='%1'!$A$1:$A$2").arg(listSheet),
                                 QStringLiteral("B2='%1'!$B$1:$B$60").arg(listSheet)}));
    EXPECT_FALSE(editableRefuses);
}

TEST_F(XlsxExportTest, PageSetupGoesWithEachSheet)
{
    TCell cell;
    sample::buildForm(cell);
    cell.InsertSheet(1, 1);
    cell.SetRows(41, 1);
    cell.SetCellText(2, 40, 1, QStringLiteral("末行"));
    cell.workbook()->modifySheet(0, [](Sheet &s) {
        s.print.orientation = 1;
        s.print.paper = 8;              // A3
        s.print.marginLeft = 254;       // beyond what the printing takes: 200 mm
        s.print.marginTop = 0;
        s.print.scalePercent = 80;
        s.print.hcenter = 1;
        s.print.header = QStringLiteral("第&P页 共&N页 R&D");
        s.rowBreaks.insert(6);
    });
    cell.workbook()->modifySheet(1, [](Sheet &s) {
        s.print.fitWidth = 1;
        s.print.fitHeight = 0;
        s.print.paper = 999;           // unknown: prints and goes out as A4
    });
    const QJsonArray sheets = exportAndRead(cell)[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject first = sheets[0][QStringLiteral("page")].toObject();
    EXPECT_EQ(first[QStringLiteral("paper")].toInt(), 8);
    EXPECT_EQ(text(first[QStringLiteral("orientation")]), QStringLiteral("landscape"));
    EXPECT_EQ(first[QStringLiteral("scale")].toInt(), 80);
    EXPECT_FALSE(first[QStringLiteral("fitToPage")].toBool());
    const QJsonArray margins = first[QStringLiteral("margins")].toArray();
    EXPECT_NEAR(margins[0].toDouble(), 200 / 25.4, 0.01);
    EXPECT_NEAR(margins[1].toDouble(), 20 / 25.4, 0.01);
    EXPECT_NEAR(margins[2].toDouble(), 0.0, 0.01);
    EXPECT_TRUE(first[QStringLiteral("hcenter")].toBool());
    EXPECT_EQ(text(first[QStringLiteral("header")]), QStringLiteral("第&P页 共&N页 R&&D"));
    EXPECT_EQ(first[QStringLiteral("rowBreaks")].toArray(), QJsonArray{5});
    EXPECT_TRUE(text(first[QStringLiteral("printArea")]).endsWith(QStringLiteral("$A$1:$H$9")))
        << text(first[QStringLiteral("printArea")]).toStdString();
    const QJsonObject second = sheets[1][QStringLiteral("page")].toObject();
    EXPECT_EQ(second[QStringLiteral("paper")].toInt(), 9);
    EXPECT_TRUE(second[QStringLiteral("fitToPage")].toBool());
    EXPECT_EQ(second[QStringLiteral("fitToWidth")].toInt(1), 1);   // absent: the format's default, 1
    EXPECT_EQ(second[QStringLiteral("fitToHeight")].toInt(), 0);
    EXPECT_TRUE(text(second[QStringLiteral("printArea")]).endsWith(QStringLiteral("$A$1:$B$40")));
}

TEST_F(XlsxExportTest, DefinedNamesExcelCannotHoldAreLeftOutAndCounted)
{
    TCell cell;
    cell.InsertSheet(1, 1);
    ASSERT_TRUE(cell.SetSheetLabel(1, QStringLiteral("明细's")));
    ASSERT_TRUE(cell.DefineName(QStringLiteral("工程名称"), 2, 1, 0));
    ASSERT_TRUE(cell.DefineNameRange(QStringLiteral("材料_明细.表"), 1, 2, 3, 5, 1));
    for (const char16_t *bad : {u"[AUTOID]", u"开工日期[DATE]", u"AB12", u"R1C1", u"c"})
        ASSERT_TRUE(cell.DefineName(QString::fromUtf16(bad), 3, 3, 0));
    XlsxExportReport report;
    const QJsonObject names = exportAndRead(cell, &report)[QStringLiteral("names")].toObject();
    EXPECT_EQ(text(names[QStringLiteral("工程名称")]), QStringLiteral("'Sheet1'!$B$1"));
    EXPECT_EQ(text(names[QStringLiteral("材料_明细.表")]), QStringLiteral("'明细''s'!$A$2:$C$5"));
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(report.namesWritten, 2);
    EXPECT_EQ(report.namesLeftOut, (QStringList{QStringLiteral("[AUTOID]"), QStringLiteral("开工日期[DATE]"),
                                                QStringLiteral("AB12"), QStringLiteral("R1C1"), QStringLiteral("c")}));
    // The user is told which names the file lacks, beside the cut cells.
    const QString message = xlsxExportNotesText({QStringLiteral("Sheet1!A1")}, report.namesLeftOut);
    EXPECT_EQ(message, QStringLiteral("以下单元格的内容超过 Excel 单元格所能容纳的 32767 个字符，导出的文件中只保留了前 32767 个字符：\n"
                                      "Sheet1!A1\n\n"
                                      "以下单元格名称 Excel 文件不能容纳（不合 Excel 的名称规则或过长），导出的文件中没有这些名称，"
                                      "单元格的内容照常导出：\n[AUTOID]、开工日期[DATE]、AB12、R1C1、c"));
    EXPECT_EQ(xlsxExportNotesText({}, {QStringLiteral("[AUTOID]")}),
              QStringLiteral("以下单元格名称 Excel 文件不能容纳（不合 Excel 的名称规则或过长），导出的文件中没有这些名称，"
                             "单元格的内容照常导出：\n[AUTOID]"));
}

// The writer library holds 255 bytes of an inline list and 127 bytes of a name: Chinese text
// reaches those long before Excel's limits in characters. Nothing ends the program, nothing is
// cut in the middle of a character, and what cannot be held is left out or moved aside.
TEST_F(XlsxExportTest, ChineseListsAndNamesAreMeasuredInTheWritersBytes)
{
    struct ListCase { int col; QStringList items; bool inlineList; };
    const QString seven = QString(84, u'字');
    QStringList ninety;
    for (int i = 0; i < 30; ++i)
        ninety << QStringLiteral("材料%1").arg(QChar(u'甲' + i));   // 90 characters, 299 bytes with commas
    const QList<ListCase> lists = {
        {1, {seven, QStringLiteral("bc")}, true},                 // 255 bytes
        {2, {seven, QStringLiteral("bcd")}, false},               // 256 bytes, 87 characters
        {3, ninety, false},
        {4, {QString(253, u'a'), QStringLiteral("b")}, true},     // 255 characters
        {5, {QString(254, u'a'), QStringLiteral("b")}, false},
    };
    TCell cell;
    for (const ListCase &c : lists)
        cell.SetDropCell(c.col, 1, 0, c.items.join(QStringLiteral("\r\n")), DropListOnly);
    const QString fits = QString(42, u'称');    // 126 bytes
    const QString tooLong = QString(43, u'称'); // 129 bytes
    ASSERT_TRUE(cell.DefineName(fits, 1, 2, 0));
    ASSERT_TRUE(cell.DefineName(tooLong, 2, 2, 0));
    XlsxExportReport report;
    const QJsonObject book = exportAndRead(cell, &report);
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QString listSheet = text(sheets[1][QStringLiteral("title")]);
    QHash<QString, QString> formulaOf;
    for (const QJsonValue &v : sheets[0][QStringLiteral("validations")].toArray())
        formulaOf.insert(text(v[QStringLiteral("sqref")]), text(v[QStringLiteral("formula1")]));
    int listColumn = 0;
    for (const ListCase &c : lists) {
        const QString ref = QString(QChar(u'A' + c.col - 1)) + u'1';
        if (c.inlineList) {
            EXPECT_EQ(formulaOf.value(ref), u'"' + c.items.join(u',') + u'"') << ref.toStdString();
        } else {
            const QString column(QChar(u'A' + listColumn++));
            EXPECT_EQ(formulaOf.value(ref), QStringLiteral("'%1'!$%2$1:$%2$%3").arg(listSheet, column).arg(c.items.size()))
                << ref.toStdString();
        }
    }
    EXPECT_EQ(text(sheets[1][QStringLiteral("cells")][QStringLiteral("B30")][QStringLiteral("v")]), ninety.last());
    const QJsonObject names = book[QStringLiteral("names")].toObject();
    EXPECT_EQ(names.keys(), QStringList{fits});
    EXPECT_EQ(report.namesLeftOut, QStringList{tooLong});
}

// A text longer than a cell of the format holds is cut at a whole character (never half of a
// surrogate pair) and the cell is named once in the report; texts that fit are not listed.
TEST_F(XlsxExportTest, TextsLongerThanACellHoldsAreCutWholeAndListed)
{
    const QString smile = QString::fromUtf16(u"\U0001F600");
    TCell cell;
    ASSERT_TRUE(cell.SetSheetLabel(0, QStringLiteral("记录")));
    cell.SetCellText(2, 2, 0, QString(32766, u'a') + smile + QString(7000, u'b'));   // the pair straddles the limit
    cell.SetCellText(3, 2, 0, QString(40000, u'字'));
    cell.SetCellText(4, 2, 0, QString(32767, u'字'));                                 // fits exactly
    cell.SetCellTip(5, 3, 0, QString(33000, u'注'));
    XlsxExportReport report;
    const QJsonObject cells = exportAndRead(cell, &report)[QStringLiteral("sheets")][0][QStringLiteral("cells")].toObject();
    EXPECT_EQ(text(cells[QStringLiteral("B2")][QStringLiteral("v")]), QString(32766, u'a'));
    EXPECT_EQ(text(cells[QStringLiteral("C2")][QStringLiteral("v")]), QString(32767, u'字'));
    EXPECT_EQ(text(cells[QStringLiteral("D2")][QStringLiteral("v")]), QString(32767, u'字'));
    EXPECT_EQ(report.cutCells, (QStringList{QStringLiteral("记录!B2"), QStringLiteral("记录!C2"),
                                            QStringLiteral("记录!E3（批注）")}));
    const QString message = xlsxExportNotesText(report.cutCells, {});
    EXPECT_TRUE(message.contains(QStringLiteral("记录!C2"))) << message.toStdString();
    EXPECT_TRUE(xlsxExportNotesText({}, {}).isEmpty());
}

// Typed text that the sheet computes with goes out as the number, shown as the sheet shows it;
// text meant as text stays text. A SUM over typed amounts then adds numbers in any reader.
// A typed text leaves as a number only when the number, shown with the format written for it,
// reads as the sheet shows the text: a spreadsheet keeps 15 significant digits, so ID card and
// account numbers, long codes and amounts of more digits leave as the text, digit for digit, and
// whole numbers General would show as 1.23457E+11 get a format that shows every digit.
TEST_F(XlsxExportTest, TypedAmountsGoOutAsNumbersAndIdentifiersAsText)
{
    struct Case {
        const char16_t *typed;
        int numType, decimals, separator;
        const char *type;      // openpyxl's data type: n number, s text, d date
        QVariant value;
        const char16_t *format;
    };
    const QList<Case> cases = {
        {u"1250", NumGeneral, -1, 0, "n", 1250, u"General"},
        {u"1250.50", NumGeneral, -1, 0, "n", 1250.5, u"0.00"},
        {u"1,250.5", NumGeneral, -1, 0, "n", 1250.5, u"#,##0.0"},
        {u"-.5", NumGeneral, -1, 0, "n", -0.5, u"#.0"},
        {u"1250", NumNumber, -1, SeparatorOn, "n", 1250, u"#,##0.00"},
        {u"1250", NumNumber, 0, SeparatorOff, "n", 1250, u"0"},
        {u"1250", NumGeneral, 2, 0, "n", 1250, u"General"},          // shown as typed
        {u"0.125", NumPercent, 1, 0, "n", 0.125, u"0.0%"},
        {u"1250", NumCurrency, 2, SeparatorOn, "n", 1250, u"\"\uFFE5\"#,##0.00;\"\uFFE5\"-#,##0.00"},
        {u"2024-01-05", NumGeneral, -1, 0, "d", QStringLiteral("2024-01-05 00:00:00"), u"yyyy\"-\"mm\"-\"dd"},
        {u"2024年3月16日", NumGeneral, -1, 0, "d", QStringLiteral("2024-03-16 00:00:00"), u"yyyy\"年\"m\"月\"dd\"日\""},
        {u"007", NumGeneral, -1, 0, "s", QStringLiteral("007"), u"General"},
        {u"'123", NumGeneral, -1, 0, "s", QStringLiteral("'123"), u"General"},
        {u"123", NumText, -1, 0, "s", QStringLiteral("123"), u"@"},
        {u"12%", NumGeneral, -1, 0, "s", QStringLiteral("12%"), u"General"},
        {u"C30混凝土", NumGeneral, -1, 0, "s", QStringLiteral("C30混凝土"), u"General"},
        {u"110101199003071234", NumGeneral, -1, 0, "s", QStringLiteral("110101199003071234"), u"General"},   // ID card
        {u"6222021234567890123", NumGeneral, -1, 0, "s", QStringLiteral("6222021234567890123"), u"General"}, // account
        {u"12345678901234567", NumGeneral, -1, 0, "s", QStringLiteral("12345678901234567"), u"General"},
        {u"9007199254740993", NumGeneral, -1, 0, "s", QStringLiteral("9007199254740993"), u"General"},
        {u"-1234567890123456", NumGeneral, -1, 0, "s", QStringLiteral("-1234567890123456"), u"General"},
        {u"1,234,567,890,123,456", NumGeneral, -1, 0, "s", QStringLiteral("1,234,567,890,123,456"), u"General"},
        {u"1234567890.123456", NumGeneral, -1, 0, "s", QStringLiteral("1234567890.123456"), u"General"},
        {u"1.10101199003071E+17", NumGeneral, -1, 0, "s", QStringLiteral("1.10101199003071E+17"), u"General"},
        {u"110101199003071234", NumNumber, 0, SeparatorOff, "s", QStringLiteral("110101199003071234"), u"0"},
        {u"6222021234567890123", NumCurrency, 2, SeparatorOn, "s", QStringLiteral("6222021234567890123"),
         u"\"\uFFE5\"#,##0.00;\"\uFFE5\"-#,##0.00"},
        {u"123456789012345", NumGeneral, -1, 0, "n", 123456789012345.0, u"0"},   // 15 digits come back whole
        {u"-123456789012", NumGeneral, -1, 0, "n", -123456789012.0, u"0"},
        {u"12345678901", NumGeneral, -1, 0, "n", 12345678901.0, u"General"},
        {u"123456789.123456", NumGeneral, -1, 0, "n", 123456789.123456, u"0.000000"},
        {u"-1,234,567.89", NumGeneral, -1, 0, "n", -1234567.89, u"#,##0.00"},
        {u"-1250.5", NumCurrency, 2, SeparatorOn, "n", -1250.5, u"\"\uFFE5\"#,##0.00;\"\uFFE5\"-#,##0.00"},
        {u"1234567.125", NumNumber, 2, SeparatorOff, "n", 1234567.125, u"0.00"},   // shown 1234567.13
        {u"987654321", NumScientific, 2, 0, "n", 987654321, u"0.00E+00"},
        {u"12.5", NumPercent, 1, 0, "n", 12.5, u"0.0%"},
    };
    TCell cell;
    cell.SetRows(int(cases.size()) + 3, 0);
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const int row = i + 1;
        cell.SetCellText(1, row, 0, QString::fromUtf16(c.typed));
        cell.SetCellNumType(1, row, 0, c.numType);
        cell.SetCellDigital(1, row, 0, c.decimals);
        if (c.separator)
            cell.SetCellSeparator(1, row, 0, c.separator);
    }
    // Typed amounts under a SUM and an AVERAGE, as a clerk fills a form.
    for (int row = 1; row <= 3; ++row)
        cell.SetCellText(2, row, 0, QString::number(row * 1000 + 250));
    ASSERT_EQ(cell.SetFormula(2, 4, 0, QStringLiteral("SUM(B1:B3)")), 1);
    ASSERT_EQ(cell.SetFormula(2, 5, 0, QStringLiteral("AVERAGE(B1:B3)")), 1);
    cell.CalculateAll();
    const QJsonObject cells = exportAndRead(cell)[QStringLiteral("sheets")][0][QStringLiteral("cells")].toObject();
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const QJsonObject got = cells[QStringLiteral("A%1").arg(i + 1)].toObject();
        const std::string what = QString::fromUtf16(c.typed).toStdString();
        EXPECT_EQ(got[QStringLiteral("t")].toString(), QLatin1String(c.type)) << what;
        if (c.value.typeId() == QMetaType::QString)
            EXPECT_EQ(text(got[QStringLiteral("v")]), c.value.toString()) << what;
        else
            EXPECT_DOUBLE_EQ(got[QStringLiteral("v")].toDouble(), c.value.toDouble()) << what;
        EXPECT_EQ(got[QStringLiteral("fmt")].toString(), QString::fromUtf16(c.format)) << what;
    }
    for (const char *ref : {"B1", "B2", "B3"})
        EXPECT_EQ(cells[QLatin1String(ref)][QStringLiteral("t")].toString(), QStringLiteral("n")) << ref;
    EXPECT_EQ(text(cells[QStringLiteral("B4")][QStringLiteral("v")]), QStringLiteral("=SUM(B1:B3)"));
    EXPECT_EQ(text(cells[QStringLiteral("B5")][QStringLiteral("v")]), QStringLiteral("=AVERAGE(B1:B3)"));
}

// A clerk types ID card and account numbers into cells formatted as numbers and currency: the
// sheet shows the digits typed (a number keeps fifteen, formatted they would end in other ones),
// as text, and the Excel file holds the same digits; amounts the format can show stay formatted.
TEST_F(XlsxExportTest, LongDigitsTypedIntoNumberCellsShowAndLeaveAsTyped)
{
    struct Case {
        const char16_t *typed;
        int numType, decimals, separator;
        const char16_t *shown;
        const char *type;   // openpyxl's data type: n number, s text
        QVariant value;
    };
    const QList<Case> cases = {
        {u"110101199003071234", NumNumber, 0, SeparatorOff, u"110101199003071234", "s", QStringLiteral("110101199003071234")},
        {u"6222021234567890123", NumCurrency, 2, SeparatorOn, u"6222021234567890123", "s", QStringLiteral("6222021234567890123")},
        {u"110101199003071234", NumCurrency, 0, SeparatorOff, u"110101199003071234", "s", QStringLiteral("110101199003071234")},
        {u"6222021234567890123", NumNumber, 2, SeparatorOn, u"6222021234567890123", "s", QStringLiteral("6222021234567890123")},
        {u"123456789012345", NumCurrency, 2, SeparatorOn, u"\uFFE5123,456,789,012,345.00", "n", 123456789012345.0},
        {u"123456789012345", NumNumber, 0, SeparatorOff, u"123456789012345", "n", 123456789012345.0},
        {u"1234567890123.4567", NumNumber, 2, SeparatorOff, u"1234567890123.46", "n", 1234567890123.4567},
    };
    TCell cell;
    cell.resize(900, 520);
    cell.SetRows(int(cases.size()) + 2, 0);
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        cell.SetCellNumType(1, i + 1, 0, c.numType);
        cell.SetCellDigital(1, i + 1, 0, c.decimals);
        cell.SetCellSeparator(1, i + 1, 0, c.separator);
    }
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    CellView *view = cell.view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cellRect(1, 1, true).center());
    for (const Case &c : cases) {   // Enter takes the clerk to the next row
        QTest::keyClicks(view, QString::fromUtf16(c.typed));
        QTest::keyClick(view, Qt::Key_Return);
    }
    const Workbook &book = *cell.workbook();
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const std::string what = QString::fromUtf16(c.typed).toStdString();
        ASSERT_EQ(cell.GetCellText(1, i + 1, 0), QString::fromUtf16(c.typed)) << what;
        const Cell typed = book.cell(1, i + 1, 0);
        EXPECT_EQ(SheetPainter::displayText(book, typed), QString::fromUtf16(c.shown)) << what;
        EXPECT_EQ(book.displayText(1, i + 1, 0), QString::fromUtf16(c.shown)) << what;
        EXPECT_EQ(SheetPainter::showsNumber(typed), c.type == std::string("n")) << what;
    }
    const QJsonObject cells = exportAndRead(cell)[QStringLiteral("sheets")][0][QStringLiteral("cells")].toObject();
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const QJsonObject got = cells[QStringLiteral("A%1").arg(i + 1)].toObject();
        const std::string what = QString::fromUtf16(c.typed).toStdString();
        EXPECT_EQ(got[QStringLiteral("t")].toString(), QLatin1String(c.type)) << what;
        if (c.value.typeId() == QMetaType::QString)
            EXPECT_EQ(text(got[QStringLiteral("v")]), c.value.toString()) << what;
        else
            EXPECT_DOUBLE_EQ(got[QStringLiteral("v")].toDouble(), c.value.toDouble()) << what;
    }
}

// Date and time stamps and the picked dates of date cells go out as dates with a format that
// shows what the cell shows; the empty date form stays text.
TEST_F(XlsxExportTest, DatesAndTimesGoOutAsDatesShownAsTheCellShowsThem)
{
    struct Case { int numType, style; double value; const char *type; const char16_t *format; };
    const double march16 = 46097;               // 2026-03-16
    const double halfPastOne = 13.5 / 24;       // 13:30
    const QList<Case> cases = {
        {NumDate, 0, march16, "d", u"yyyy-m-d"},
        {NumDate, 2, march16 + halfPastOne, "d", u"yyyy-mm-dd hh:mm:ss"},
        {NumDate, 9, march16, "d", u"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\""},
        {NumDate, 12, march16, "d", u"yyyy\"年\"m\"月\"d\"日\""},
        {NumDate, 15, march16, "n", u"[$-804]aaaa"},
        {NumDate, 18, march16, "d", u"[$-409]d-mmm-yy"},
        {NumTime, 1, halfPastOne, "d", u"h:mm"},
        {NumTime, 7, halfPastOne, "d", u"[$-804]AM/PMh\"时\"mm\"分\""},
        {NumDate, 1, 30, "s", u"yyyy-m-d"},     // before March 1900 Excel counts otherwise: as shown
    };
    TCell cell;
    cell.SetRows(int(cases.size()) + 3, 0);
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        cell.SetCellDouble(1, i + 1, 0, c.value);
        cell.SetCellNumType(1, i + 1, 0, c.numType);
        if (c.numType == NumDate)
            cell.SetCellDateStyle(1, i + 1, 0, c.style);
        else
            cell.SetCellTimeStyle(1, i + 1, 0, c.style);
    }
    // Date cells as the calendar fills them: text in a text-formatted cell.
    const int picked = int(cases.size()) + 1, cleared = picked + 1;
    for (int row : {picked, cleared}) {
        cell.SetCellNumType(1, row, 0, NumText);
        ASSERT_TRUE(cell.DefineName(QStringLiteral("开工日期[DATE][%1]").arg(row), 1, row, 0));
    }
    cell.SetCellText(1, picked, 0, QStringLiteral("2021年03月05日"));
    cell.SetCellText(1, cleared, 0, QStringLiteral("    年  月  日"));
    const QJsonObject cells = exportAndRead(cell)[QStringLiteral("sheets")][0][QStringLiteral("cells")].toObject();
    for (int i = 0; i < cases.size(); ++i) {
        const QJsonObject got = cells[QStringLiteral("A%1").arg(i + 1)].toObject();
        EXPECT_EQ(got[QStringLiteral("t")].toString(), QLatin1String(cases[i].type)) << i;
        EXPECT_EQ(got[QStringLiteral("fmt")].toString(), QString::fromUtf16(cases[i].format)) << i;
    }
    EXPECT_EQ(text(cells[QStringLiteral("A1")][QStringLiteral("v")]), QStringLiteral("2026-03-16 00:00:00"));
    EXPECT_EQ(text(cells[QStringLiteral("A2")][QStringLiteral("v")]), QStringLiteral("2026-03-16 13:30:00"));
    EXPECT_EQ(text(cells[QStringLiteral("A7")][QStringLiteral("v")]), QStringLiteral("13:30:00"));
    const QJsonObject pickedCell = cells[QStringLiteral("A%1").arg(picked)].toObject();
    EXPECT_EQ(pickedCell[QStringLiteral("t")].toString(), QStringLiteral("d"));
    EXPECT_EQ(text(pickedCell[QStringLiteral("v")]), QStringLiteral("2021-03-05 00:00:00"));
    EXPECT_EQ(pickedCell[QStringLiteral("fmt")].toString(), QStringLiteral("yyyy\"年\"mm\"月\"dd\"日\""));
    EXPECT_EQ(cells[QStringLiteral("A%1").arg(cleared)][QStringLiteral("t")].toString(), QStringLiteral("s"));
}

// A cell's link is drawn underlined in the sheet and goes out so; only addresses a reader can
// follow, and that the writer holds whole, become links of the file.
TEST_F(XlsxExportTest, LinksThatAReaderCanFollowGoOutAsHyperlinks)
{
    struct Case { const char16_t *link; const char16_t *text; const char16_t *target; };   // target null: none
    const QString longLink = QStringLiteral("http://example.cn/") + QString(700, u'字');   // 2118 bytes
    const QList<Case> cases = {
        {u"http://example.cn/规范", u"查看规范", u"http://example.cn/规范"},
        {u"mailto:jl@example.cn", u"监理邮箱", u"mailto:jl@example.cn"},
        {u"C:\\资料\\图纸.dwg", u"图纸", nullptr},
        {nullptr, u"太长的地址", nullptr},
    };
    TCell cell;
    for (int i = 0; i < cases.size(); ++i) {
        cell.SetCellText(1, i + 1, 0, QString::fromUtf16(cases[i].text));
        cell.SetCellHyperlink(1, i + 1, 0, cases[i].link ? QString::fromUtf16(cases[i].link) : longLink);
    }
    const QJsonObject cells = exportAndRead(cell)[QStringLiteral("sheets")][0][QStringLiteral("cells")].toObject();
    for (int i = 0; i < cases.size(); ++i) {
        const QJsonObject got = cells[QStringLiteral("A%1").arg(i + 1)].toObject();
        EXPECT_EQ(text(got[QStringLiteral("v")]), QString::fromUtf16(cases[i].text)) << i;
        EXPECT_TRUE(got[QStringLiteral("underline")].toBool()) << i;
        if (cases[i].target)
            EXPECT_EQ(text(got[QStringLiteral("link")]), QString::fromUtf16(cases[i].target)) << i;
        else
            EXPECT_TRUE(got[QStringLiteral("link")].isNull()) << i;
    }
}

TEST_F(XlsxExportTest, FrozenLinesGoOutAsFrozenPanes)
{
    TCell cell;
    ASSERT_TRUE(cell.InsertSheet(1, 2));
    cell.SetCurSheet(0);
    ASSERT_TRUE(cell.SetFixedRow(1, 2));
    ASSERT_TRUE(cell.SetFixedCol(1, 1));
    cell.SetCurSheet(1);
    ASSERT_TRUE(cell.SetFixedRow(1, 3));
    const QJsonArray sheets = exportAndRead(cell)[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(text(sheets[0][QStringLiteral("freeze")]), QStringLiteral("B3"));
    EXPECT_EQ(text(sheets[1][QStringLiteral("freeze")]), QStringLiteral("A4"));
    EXPECT_TRUE(sheets[2][QStringLiteral("freeze")].isNull());
}

TEST(XlsxNames, ExcelNameRules)
{
    struct Case { const char16_t *name; bool ok; };
    for (const Case &c : std::initializer_list<Case>{
             {u"工程名称", true}, {u"_total", true}, {u"\\path", true}, {u"a.b_c1", true},
             {u"XFE1", true},           // beyond the last column: not an address
             {u"A1048577", true},       // beyond the last row
             {u"RC", false}, {u"R12", false}, {u"C3", false}, {u"r1c1", false},
             {u"XFD1048576", false}, {u"a1", false}, {u"1abc", false}, {u"名 称", false},
             {u"[AUTOID]", false}, {u"", false}, {u"a-b", false}}) {
        EXPECT_EQ(isExcelDefinedName(QString::fromUtf16(c.name)), c.ok) << QString::fromUtf16(c.name).toStdString();
    }
    EXPECT_FALSE(isExcelDefinedName(QString(256, u'a')));
}

// The file is written aside and copied into place: a failed write names the reason and
// leaves the file that was there.
TEST(XlsxFailures, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("表.xlsx"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    TCell cell;
    cell.SetCellText(1, 1, 0, QStringLiteral("新内容"));
    XlsxExportReport report;
    AtomicFile::testing::failWritesAfter(10);
    const bool written = cell.ExportExcelFile(file, &report);
    AtomicFile::testing::failWritesAfter(-1);
    EXPECT_FALSE(written);
    EXPECT_FALSE(report.error.isEmpty());
    QFile check(file);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old content"));

    EXPECT_FALSE(cell.ExportExcelFile(dir.filePath(QStringLiteral("missing/x.xlsx")), &report));
    EXPECT_FALSE(report.error.isEmpty());
    EXPECT_TRUE(cell.ExportExcelFile(file, &report));
    EXPECT_TRUE(report.error.isEmpty());
}

} // namespace
