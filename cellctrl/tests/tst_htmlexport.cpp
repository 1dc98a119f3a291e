// The workbook as a web page, read back with Python's html.parser: tables with spans for the
// merges, styles for fonts, colours, borders and alignment, pictures inside the page, hidden
// columns left out, and texts from the sheet that stay texts whatever they hold.
#include "TCell.h"

#include "DocumentProbes.h"
#include "SheetUnits.h"
#include "support/SamplePictures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

// Writes the page and parses it back into JSON; EXPECT rather than ASSERT lets it return even a
// failed, empty result so the caller's checks show what is missing.
QJsonObject exported(TCell &c, const QTemporaryDir &dir, const QString &name)
{
    const QString file = dir.filePath(name);
    EXPECT_EQ(c.ExportHtml(file), 1) << c.LastError().toStdString();
    QString error;
    const QJsonObject page = probes::readHtml(file, &error);
    EXPECT_FALSE(page.isEmpty()) << error.toStdString();
    return page;
}

// row and index count from 0 over the rows and cells actually written, so cells covered by a merge
// or in a hidden column take no index.
QJsonObject cellAt(const QJsonObject &sheet, int row, int index)
{
    return sheet[QStringLiteral("rows")].toArray()[row].toArray()[index].toObject();
}

// Returns one CSS property of a parsed cell, or an empty string when the property is absent.
QString css(const QJsonObject &cell, const char *property)
{
    return cell[QStringLiteral("css")].toObject()[QString::fromLatin1(property)].toString();
}

} // namespace

TEST(HtmlExport, AFormComesOutAsTablesThatAParserReads)
{
    QTemporaryDir dir;
    TCell c;
    // The page ends up with six rows and six columns, column E among them until it is hidden.
    c.SetCols(7, 0);
    c.SetRows(7, 0);
    c.SetCellText(1, 1, 0, QStringLiteral("检验批记录"));
    // A1:D1 merge into one cell exported with colspan 4.
    c.MergeCells(1, 1, 4, 1);
    c.SetCellFont(1, 1, 0, c.FindFontIndex(QStringLiteral("黑体"), 1));
    c.SetCellFontSize(1, 1, 0, 16);
    c.SetCellFontStyle(1, 1, 0, FontBold);
    c.SetCellTextColor(1, 1, 0, c.FindColorIndex(QColor(255, 0, 0), 1));
    c.SetCellAlign(1, 1, 0, AlignHCenter | AlignVCenter);
    // Row 1 is 40 pixels high, which later fixes the picture's top position.
    c.SetRowHeight(UnitPixel, 40, 1, 0);
    for (int side : {SideLeft, SideTop, SideRight, SideBottom})
        c.SetCellBorder(2, 2, 0, side, LineThin);
    // C2 gets only a thick blue bottom edge, exported as 3px.
    c.SetCellBorder(3, 2, 0, SideBottom, LineThick, c.FindColorIndex(QColor(0, 0, 255), 1));
    c.SetCellText(1, 3, 0, QStringLiteral("备注"));
    c.SetCellBackColor(1, 3, 0, c.FindColorIndex(QColor(255, 255, 0), 1));
    c.SetCellDouble(2, 3, 0, 1234.5);
    c.SetCellNumType(2, 3, 0, NumNumber);
    c.SetCellSeparator(2, 3, 0, SeparatorOn);
    // Markup characters in a cell must come out as the same text, not as tags.
    c.SetCellText(1, 4, 0, QStringLiteral("<b>甲&\"乙\"</b>"));
    c.SetCellText(1, 5, 0, QStringLiteral("链接"));
    c.SetCellHyperlink(1, 5, 0, QStringLiteral("http://example.org/a?b=1&c=2"));
    c.SetCellText(1, 6, 0, QStringLiteral("脚本"));
    c.SetCellHyperlink(1, 6, 0, QStringLiteral("javascript:alert(1)"));
    // B5:C6 merge, covering C5, B6 and C6.
    c.MergeCells(2, 5, 3, 6);
    c.SetCellText(5, 2, 0, QStringLiteral("看不见"));
    // Column E is hidden, so its text must not be on the page.
    c.HideCol(5, 5);
    c.SetCellText(6, 2, 0, QStringLiteral("右边"));
    // A 10 by 10 red PNG floats at B2 with the given alt text.
    ASSERT_TRUE(c.AddFloatImage(2, 2, 0, QStringLiteral("印章"), c.AddImageFromBuffer(sample::pngBytes(Qt::red, 10))));
    c.InsertSheet(1, 1);
    c.SetSheetLabel(1, QStringLiteral("第二页"));
    c.SetCellText(1, 1, 1, QStringLiteral("第二页的字"));

    const QJsonObject page = exported(c, dir, QStringLiteral("验收.htm"));
    // When the variable names a folder, the page is also copied there to be looked at; the checks
    // do not depend on it.
    if (const QString shots = qEnvironmentVariable("QUARROW_SHOT_DIR"); !shots.isEmpty()) {
        QFile::remove(QDir(shots).filePath(QStringLiteral("exported.htm")));
        QFile::copy(dir.filePath(QStringLiteral("验收.htm")), QDir(shots).filePath(QStringLiteral("exported.htm")));
    }
    // The title is the file name without its extension.
    EXPECT_EQ(page[QStringLiteral("title")].toString(), QStringLiteral("验收"));
    const QJsonArray sheets = page[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject s = sheets[0].toObject();
    EXPECT_EQ(s[QStringLiteral("label")].toString(), c.GetSheetLabel(0));
    // Columns A-D and F; the hidden E is not on the page.
    EXPECT_EQ(s[QStringLiteral("cols")].toArray().size(), 5);
    const QJsonArray rows = s[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 6);
    // Row 1 holds the merged title and F; rows 2 to 4 hold A to D and F; rows 5 and 6 lose the
    // cells covered by the B5:C6 merge.
    const int cellsPerRow[] = {2, 5, 5, 5, 4, 3};
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(rows[r].toArray().size(), cellsPerRow[r]) << "row " << r + 1;

    const QJsonObject title = cellAt(s, 0, 0);
    EXPECT_EQ(title[QStringLiteral("text")].toString(), QStringLiteral("检验批记录"));
    EXPECT_EQ(title[QStringLiteral("colspan")].toInt(), 4);
    // The chosen font is listed first, followed by fallback families.
    EXPECT_EQ(css(title, "font-family"), QStringLiteral("\"黑体\",\"宋体\",SimSun,serif"));
    EXPECT_EQ(css(title, "font-size"), QStringLiteral("16pt"));
    EXPECT_EQ(css(title, "font-weight"), QStringLiteral("bold"));
    EXPECT_EQ(css(title, "color"), QStringLiteral("#ff0000"));
    EXPECT_EQ(css(title, "text-align"), QStringLiteral("center"));

    // Index 1 in row 2 is B2 with its thin black edges; index 4 is F, since E was dropped.
    EXPECT_EQ(css(cellAt(s, 1, 1), "border-left"), QStringLiteral("1px solid #000000"));
    EXPECT_EQ(css(cellAt(s, 1, 1), "border-top"), QStringLiteral("1px solid #000000"));
    EXPECT_EQ(css(cellAt(s, 1, 2), "border-bottom"), QStringLiteral("3px solid #0000ff"));
    EXPECT_EQ(cellAt(s, 1, 4)[QStringLiteral("text")].toString(), QStringLiteral("右边"));

    EXPECT_EQ(css(cellAt(s, 2, 0), "background-color"), QStringLiteral("#ffff00"));
    // A number with separators shows two decimals and aligns right: 1234.5 becomes 1,234.50.
    EXPECT_EQ(cellAt(s, 2, 1)[QStringLiteral("text")].toString(), QStringLiteral("1,234.50"));
    EXPECT_EQ(css(cellAt(s, 2, 1), "text-align"), QStringLiteral("right"));

    EXPECT_EQ(cellAt(s, 3, 0)[QStringLiteral("text")].toString(), QStringLiteral("<b>甲&\"乙\"</b>"));
    // The & in the address is kept, so the parsed href equals the original link.
    EXPECT_EQ(cellAt(s, 4, 0)[QStringLiteral("href")].toString(), QStringLiteral("http://example.org/a?b=1&c=2"));
    EXPECT_TRUE(cellAt(s, 5, 0)[QStringLiteral("href")].isNull()) << "only web and mail links become links";
    EXPECT_EQ(cellAt(s, 5, 0)[QStringLiteral("text")].toString(), QStringLiteral("脚本"));
    // B5 is the merge's top-left cell, index 1 in row 5.
    const QJsonObject merged = cellAt(s, 4, 1);
    EXPECT_EQ(merged[QStringLiteral("colspan")].toInt(), 2);
    EXPECT_EQ(merged[QStringLiteral("rowspan")].toInt(), 2);

    const QJsonArray images = s[QStringLiteral("images")].toArray();
    ASSERT_EQ(images.size(), 1);
    const QJsonObject seal = images[0].toObject();
    EXPECT_EQ(seal[QStringLiteral("alt")].toString(), QStringLiteral("印章"));
    EXPECT_EQ(seal[QStringLiteral("mime")].toString(), QStringLiteral("image/png"));
    EXPECT_EQ(seal[QStringLiteral("width")].toInt(), 10);
    EXPECT_EQ(seal[QStringLiteral("height")].toInt(), 10);
    // Top 40 equals row 1's height set above, matching the anchor at B2, so left 72 is the left
    // edge of column B.
    EXPECT_EQ(seal[QStringLiteral("style")].toString(), QStringLiteral("left:72px;top:40px"));

    // The second sheet is a separate table with its own label and text.
    const QJsonObject second = sheets[1].toObject();
    EXPECT_EQ(second[QStringLiteral("label")].toString(), QStringLiteral("第二页"));
    EXPECT_EQ(cellAt(second, 0, 0)[QStringLiteral("text")].toString(), QStringLiteral("第二页的字"));
}

TEST(HtmlExport, NamesAndTextsFromTheWorkbookStayText)
{
    QTemporaryDir dir;
    TCell c;
    // The cell text tries to close the table and open a script; the sheet label, font name and
    // picture alt text carry markup or quotes of their own.
    const QString hostile = QStringLiteral("</td></tr></table><script>alert(1)</script>");
    c.SetSheetLabel(0, QStringLiteral("<script>x</script>"));
    c.SetCellText(1, 1, 0, hostile);
    c.SetCellFont(1, 1, 0, c.FindFontIndex(QStringLiteral("宋体\"}</style><script>alert(2)</script>"), 1));
    ASSERT_TRUE(c.AddFloatImage(1, 1, 0, QStringLiteral("\" onerror=\"alert(3)"), c.AddImageFromBuffer(sample::pngBytes())));

    const QJsonObject page = exported(c, dir, QStringLiteral("坏名字.htm"));
    // No script element may appear among the parsed tags, so each of these strings must have been
    // written as text or attribute content.
    EXPECT_FALSE(page[QStringLiteral("tags")].toArray().contains(QStringLiteral("script")));
    const QJsonObject s = page[QStringLiteral("sheets")].toArray()[0].toObject();
    EXPECT_EQ(s[QStringLiteral("label")].toString(), QStringLiteral("<script>x</script>"));
    EXPECT_EQ(cellAt(s, 0, 0)[QStringLiteral("text")].toString(), hostile);
    // The font name's '<' must not be carried into the CSS value.
    EXPECT_FALSE(css(cellAt(s, 0, 0), "font-family").contains(u'<'));
    // The alt text with its quotes reads back unchanged as one attribute value.
    EXPECT_EQ(s[QStringLiteral("images")].toArray()[0].toObject()[QStringLiteral("alt")].toString(),
              QStringLiteral("\" onerror=\"alert(3)"));
}

TEST(HtmlExport, AFileThatCannotBeWrittenIsNotReportedAsWritten)
{
    QTemporaryDir dir;
    TCell c;
    c.SetCellText(1, 1, 0, QStringLiteral("甲"));
    // The folder does not exist, so the export must return 0, set an error message and leave no
    // file behind.
    const QString file = dir.filePath(QStringLiteral("没有的文件夹/表.htm"));
    EXPECT_EQ(c.ExportHtml(file), 0);
    EXPECT_FALSE(c.LastError().isEmpty());
    EXPECT_FALSE(QFile::exists(file));
    // An empty path is refused the same way.
    EXPECT_EQ(c.ExportHtml(QString()), 0);
}
