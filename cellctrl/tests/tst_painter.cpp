// SheetPainter: lines, merges, no-print cells, text overflow, pictures and number display,
// checked on the pixels of a rendered image.
#include "SheetPainter.h"
#include "TCell.h"
#include "TextLayoutCache.h"

#include <QBuffer>
#include <QFontInfo>
#include <QPainter>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

// Default cells are 72 x 20 sheet pixels: column c starts at 72 * (c - 1), row r at 20 * (r - 1).
class PainterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cell.SetCols(7, 0);
        cell.SetRows(9, 0);
    }

    QImage render(double zoom = 1.0, PaintOptions opt = noGrid())
    {
        QImage img(int(72 * 6 * zoom), int(20 * 8 * zoom), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        const SheetGeometry g(cell.workbook()->sheet(0));
        SheetPainter(*cell.workbook(), 0, g, &images).paint(p, {1, 1, 6, 8}, zoom, {0, 0}, opt);
        return img;
    }
    static PaintOptions noGrid()
    {
        PaintOptions o;
        o.grid = false;
        o.decorations = false;
        return o;
    }
    static bool dark(const QImage &img, int x, int y) { return qGray(img.pixel(x, y)) < 100; }
    static int darkIn(const QImage &img, QRect r)
    {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += dark(img, x, y);
        return n;
    }

    TCell cell;
    ImageCache images;
};

TEST_F(PainterTest, MarkedCellsStandOutOverAnyBackgroundOnScreenOnly)
{
    // B2 marked on white, C2 marked on the variable-cell orange, D2 orange but unmarked.
    const int orange = cell.FindColorIndex(QColor(247, 150, 70), 1);
    cell.SetCellBackColor(3, 2, 0, orange);
    cell.SetCellBackColor(4, 2, 0, orange);
    for (const int col : {2, 3})
        cell.MarkCell(col, 2, 0, QStringLiteral("ab"), 0, QString(), 3);
    PaintOptions screen = noGrid();
    screen.decorations = true;
    const QImage img = render(1.0, screen);
    // Cell (c, 2) spans x 72(c-1) .. 72c-1, y 20 .. 39; look inside, near its edges.
    // Framed: inside the cell's left and top edges some pixels differ from its middle.
    auto framed = [&](int col) {
        const int left = 72 * (col - 1);
        const QRgb middle = img.pixel(left + 36, 30);
        int leftEdge = 0, topEdge = 0;
        for (int d = 0; d < 6; ++d) {
            leftEdge += img.pixel(left + d, 30) != middle;
            topEdge += img.pixel(left + 36, 20 + d) != middle;
        }
        return leftEdge > 0 && topEdge > 0;
    };
    EXPECT_TRUE(framed(2));
    EXPECT_TRUE(framed(3));
    EXPECT_FALSE(framed(4));
    EXPECT_EQ(img.pixel(72 * 3 + 36, 30), QColor(247, 150, 70).rgb());
    // Printing leaves the marking out.
    PaintOptions print = noGrid();
    print.backgrounds = true;
    const QImage printed = render(1.0, print);
    EXPECT_EQ(printed.pixel(72 + 3, 30), qRgb(255, 255, 255));
    EXPECT_EQ(printed.pixel(72 * 2 + 3, 30), QColor(247, 150, 70).rgb());
    // Unmarked, the cell looks like its neighbour again.
    cell.UnmarkCell(3, 2, 0);
    EXPECT_EQ(render(1.0, screen).pixel(72 * 2 + 3, 30), QColor(247, 150, 70).rgb());
}

TEST_F(PainterTest, SharedEdgesDrawOnceWithTheHeavierLine)
{
    struct Case {
        const char *what;
        int leftCellRight, rightCellLeft;   // line codes on either side of the edge at x = 144
        double zoom;
        QList<int> darkColumns;             // device x columns that must be dark at mid-height
    };
    const QList<Case> cases = {
        {"thin from the left cell", LineThin, LineUnset, 1.0, {143}},
        {"thin from the right cell", LineUnset, LineThin, 1.0, {143}},
        {"thick beats thin", LineThin, LineThick, 1.0, {142, 143, 144}},
        {"medium", LineMedium, LineThin, 1.0, {143, 144}},
        {"explicit no line", LineNone, LineNone, 1.0, {}},
        {"thin at 200% is two crisp pixels", LineThin, LineUnset, 2.0, {287, 288}},
    };
    for (const Case &c : cases) {
        cell.ResetContent();
        cell.SetCols(7, 0);
        cell.SetRows(9, 0);
        cell.SetCellBorder(2, 2, 0, SideRight, c.leftCellRight);
        cell.SetCellBorder(3, 2, 0, SideLeft, c.rightCellLeft);
        const QImage img = render(c.zoom);
        const int y = int(30 * c.zoom);
        QList<int> got;
        for (int x = int(136 * c.zoom); x <= int(152 * c.zoom); ++x) {
            if (dark(img, x, y))
                got << x;
            else
                EXPECT_EQ(img.pixel(x, y), qRgb(255, 255, 255)) << c.what << " x " << x;   // no blur
        }
        EXPECT_EQ(got, c.darkColumns) << c.what;
    }
}

TEST_F(PainterTest, HiddenRowsKeepTheLinesOfTheRowsAround)
{
    // a bordered block whose middle row is hidden: the line under row 2 is row 4's top line
    cell.SetRangeBorder(2, 2, 3, 4, LinesOuter, LineThick, -1);
    cell.HideRow(3, 3);
    const QImage img = render();
    // rows 2 and 4 now sit at y 20..39 and 40..59; the outer frame is still closed
    EXPECT_TRUE(dark(img, 100, 20));    // top
    EXPECT_TRUE(dark(img, 100, 59));    // bottom of row 4
    EXPECT_FALSE(dark(img, 100, 45));   // no line inside
    EXPECT_TRUE(dark(img, 71, 50));     // left side runs through row 4
    // a top line on the row after the hidden one shows between rows 2 and 4
    cell.SetCellBorder(5, 4, 0, SideTop, LineThick);
    EXPECT_TRUE(dark(render(), 300, 39));
}

// A cell in a folded outline row draws nothing: its comment marker, drop-down arrow and
// diagonal belong to it, not to the next shown row.
TEST_F(PainterTest, FoldedRowsAndHiddenColumnsDrawNoMarks)
{
    auto whiteIn = [](const QImage &img, QRect r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.pixel(x, y) != qRgb(255, 255, 255))
                    return false;
        return true;
    };
    PaintOptions screen = noGrid();
    screen.decorations = true;
    for (const int col : {3, 4}) {
        ASSERT_TRUE(cell.SetCellTip(col, 3, 0, QStringLiteral("批注")));
        cell.SetCellBorder(col, 3, 0, SideDiagDown, LineThin);
    }
    ASSERT_TRUE(cell.SetDropCell(5, 3, 0, QStringLiteral("甲\n乙"), 0));
    const QRect row3(144, 40, 216, 20);   // columns 3 .. 5 of row 3 while it shows
    EXPECT_FALSE(whiteIn(render(1.0, screen), row3));
    ASSERT_TRUE(cell.AddRowCompage(3, 3));
    ASSERT_TRUE(cell.SetRowCompageCollapsed(3, 3, 1));
    // row 4, empty, now sits where row 3 was
    EXPECT_TRUE(whiteIn(render(1.0, screen), row3));
    ASSERT_TRUE(cell.SetRowCompageCollapsed(3, 3, 0));
    cell.HideCol(3, 3);
    cell.HideCol(4, 4);
    cell.HideCol(5, 5);
    // column 6, empty, now sits where column 3 was
    EXPECT_TRUE(whiteIn(render(1.0, screen), QRect(144, 0, 72, 160)));
}

TEST_F(PainterTest, DashedLinesLeaveGaps)
{
    cell.SetRangeBorder(2, 2, 5, 2, LinesBottom, LineDash, -1);
    const QImage img = render();
    const int n = darkIn(img, QRect(72, 39, 288, 1));
    EXPECT_GT(n, 288 / 4);
    EXPECT_LT(n, 288);
}

// The grid is left out only under solid lines, which paint its pixels over: gaps of dashed
// lines and edges without a line still show it, at every zoom.
TEST_F(PainterTest, GridShowsWhereNoSolidLineCoversIt)
{
    const QRgb grid = qRgb(0xd4, 0xd4, 0xd4);
    cell.SetCellBorder(2, 2, 0, SideRight, LineThin);      // x 143, rows y 20..39
    cell.SetCellBorder(2, 4, 0, SideRight, LineDash);      // x 143, rows y 60..79
    cell.SetCellBorder(4, 2, 0, SideBottom, LineMedium);   // y 39, columns x 216..287
    cell.SetCellBorder(4, 4, 0, SideBottom, LineDot);      // y 79
    PaintOptions opt = noGrid();
    opt.grid = true;
    for (const double zoom : {1.0, 2.0}) {
        const QImage img = render(zoom, opt);
        // pixels of one edge's grid line, leaving out where the crossing lines meet it
        auto along = [&](bool vertical, int fixed, int from, int to, QRgb colour) {
            int n = 0;
            for (int i = int(from * zoom) + 2; i < int(to * zoom) - 2; ++i)
                n += (vertical ? img.pixel(int((fixed + 1) * zoom) - 1, i) : img.pixel(i, int((fixed + 1) * zoom) - 1)) == colour;
            return n;
        };
        EXPECT_EQ(along(true, 143, 20, 40, grid), 0) << zoom;     // solid: all line
        EXPECT_TRUE(dark(img, int(144 * zoom) - 1, int(30 * zoom))) << zoom;
        EXPECT_GT(along(true, 143, 60, 80, grid), 0) << zoom;     // dashed: grid in the gaps
        EXPECT_GT(along(true, 143, 40, 60, grid), int(15 * zoom)) << zoom;   // no line: grid
        EXPECT_EQ(along(false, 39, 216, 288, grid), 0) << zoom;   // medium
        EXPECT_GT(along(false, 79, 216, 288, grid), 0) << zoom;   // dotted
        EXPECT_GT(along(false, 59, 216, 288, grid), int(60 * zoom)) << zoom;
    }
}

TEST_F(PainterTest, MergesHideInnerGridAndInnerBorders)
{
    cell.SetRangeBorder(2, 2, 4, 4, LinesAll, LineThin, -1);
    cell.MergeCells(2, 2, 4, 4);
    PaintOptions opt = noGrid();
    opt.grid = true;
    const QImage img = render(1.0, opt);
    EXPECT_EQ(img.pixel(143, 50), qRgb(255, 255, 255));   // inner column edge
    EXPECT_EQ(img.pixel(100, 39), qRgb(255, 255, 255));   // inner row edge
    EXPECT_TRUE(dark(img, 71, 50));                       // outer lines
    EXPECT_TRUE(dark(img, 287, 50));
    EXPECT_TRUE(dark(img, 150, 79));
    EXPECT_NE(img.pixel(400, 59), qRgb(255, 255, 255));   // the grid outside the merge
}

TEST_F(PainterTest, NoPrintCellsAreLeftOutWhenAsked)
{
    cell.SetCellText(2, 2, 0, QStringLiteral("固定文字"));
    cell.SetCellBorder(2, 2, 0, SideBottom, LineThick);
    cell.SetCellBackColor(2, 2, 0, cell.FindColorIndex(Qt::black, 1));
    cell.SetCellNoPrint(2, 2, 0, 1);
    const QRect area(72, 20, 72, 22);
    EXPECT_GT(darkIn(render(), area), 0);
    PaintOptions opt = noGrid();
    opt.skipNoPrint = true;
    EXPECT_EQ(darkIn(render(1.0, opt), area), 0);
}

TEST_F(PainterTest, LeftTextRunsOnOverEmptyNeighboursOnly)
{
    const QString longText = QStringLiteral("一段很长很长的说明文字");
    const QRect neighbour(144, 82, 72, 16);   // column 3 of row 5
    cell.SetCellText(2, 5, 0, longText);
    EXPECT_GT(darkIn(render(), neighbour), 0);
    PaintOptions grid = noGrid();
    grid.grid = true;
    const QImage withGrid = render(1.0, grid);
    EXPECT_EQ(withGrid.pixel(143, 81), qRgb(255, 255, 255));   // no grid line under the text
    EXPECT_NE(withGrid.pixel(143, 61), qRgb(255, 255, 255));   // the row above keeps it

    // painting only the neighbour's column still shows the text that runs into it
    {
        QImage img(72 * 6, 20 * 8, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setClipRect(QRect(144, 0, 72, 160));
        const SheetGeometry g(cell.workbook()->sheet(0));
        SheetPainter(*cell.workbook(), 0, g, &images).paint(p, {3, 1, 3, 8}, 1.0, {0, 0}, noGrid());
        p.end();
        EXPECT_GT(darkIn(img, neighbour), 0);
    }

    cell.SetCellText(3, 5, 0, QStringLiteral(" "));     // an occupied neighbour clips it
    EXPECT_EQ(darkIn(render(), neighbour.adjusted(20, 0, 0, 0)), 0);
    cell.SetCellText(3, 5, 0, QString());

    cell.SetCellBorder(2, 5, 0, SideRight, LineThin);    // so does a drawn line
    EXPECT_EQ(darkIn(render(), neighbour.adjusted(2, 0, 0, 0)), 0);
    cell.SetCellBorder(2, 5, 0, SideRight, LineUnset);

    cell.SetCellAlign(2, 5, 0, AlignHCenter);            // centred text stays in its cell
    EXPECT_EQ(darkIn(render(), neighbour.adjusted(2, 0, 0, 0)), 0);
}

TEST_F(PainterTest, PicturesFloatAtTheirAnchorAndFillCells)
{
    QImage red(30, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    red.save(&buf, "PNG");
    const int index = cell.AddImageFromBuffer(png);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(cell.AddFloatImage(3, 4, 0, QStringLiteral("seal"), index));
    cell.SetCellImage(5, 2, 0, index, 1, 0, 0);   // stretched over the cell
    QImage img = render(2.0);
    // floating: top-left of cell (3, 4) is (144, 60) sheet px, 60 x 20 device px at 200%
    EXPECT_EQ(img.pixel(288 + 1, 120 + 1), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(288 + 58, 120 + 18), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(288 + 62, 120 + 22), qRgb(255, 255, 255));
    // the cell picture covers its cell (288..359, 20..39 at 100%)
    img = render(1.0);
    EXPECT_EQ(img.pixel(290, 22), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(358, 38), qRgb(255, 0, 0));
    PaintOptions noPictures = noGrid();
    noPictures.pictures = false;
    EXPECT_EQ(render(1.0, noPictures).pixel(290, 22), qRgb(255, 255, 255));
}

// A workbook read from a file may hold anything its format allows: painting it must not fail.
TEST(PainterRobustness, OddValuesPaintWithoutHarm)
{
    Workbook book;
    WorkbookData d = Workbook::blankData();
    Sheet &s = d.sheets[0];
    s.cols = 6;
    s.rows = 6;
    s.colWidths[2] = 2'000'000'000;
    s.rowHeights[3] = -50;
    s.merges.append({4, 4, 40, 40});          // reaches past the sheet
    s.merges.append({2, 2, 1, 1});            // reversed
    s.floatImages.append({QStringLiteral("p"), 99, 500, 500, -10, -10, 0, 0});
    s.backImage = 7;
    CellFormat f;
    f.font = 1000;
    f.textColor = 5000;
    f.fontSize = 1 << 20;
    f.border[SideLeft] = 99;
    f.border[SideDiagDown] = -3;
    f.borderColor[SideTop] = 123456;
    f.border[SideTop] = LineThick;
    d.styles.append(f);
    for (int row = 1; row <= 5; ++row) {
        for (int col = 1; col <= 5; ++col)
            s.cells.put(col, row, col == 3 ? 999 : 1, QStringLiteral("文字%1").arg(col), std::nullopt, CellExtras());
    }
    book.replaceData(d);
    const SheetGeometry g(book.sheet(0));
    ImageCache images;
    for (double zoom : {0.1, 1.0, 10.0}) {
        QImage img(300, 200, QImage::Format_RGB32);
        QPainter p(&img);
        p.setClipRect(img.rect());
        SheetPainter(book, 0, g, &images).paint(p, {-5, -5, 100, 100}, zoom, {-100, -50}, PaintOptions());
    }
    SUCCEED();
}

TEST(DisplayText, NumberTypes)
{
    struct Case {
        QString text;
        std::optional<double> number;
        int numType, decimals, separator;
        QString shown;
    };
    const QList<Case> cases = {
        {"12.5", {}, NumGeneral, -1, 0, "12.5"},
        {"1234.5", {}, NumNumber, 2, SeparatorOn, "1,234.50"},
        {"-1234567", {}, NumNumber, 0, SeparatorOn, "-1,234,567"},
        {"0.256", {}, NumPercent, 1, 0, "25.6%"},
        {"8", {}, NumCurrency, 2, 0, QStringLiteral("￥8.00")},
        {"0012", {}, NumText, 2, 0, "0012"},
        {"abc", {}, NumNumber, 2, 0, "abc"},
        {"", 3.14159, NumNumber, 3, 0, "3.142"},
        {"", 42.0, NumGeneral, -1, 0, "42"},
        // shown digits round as ROUND does, halves away from zero, not as the binary value lies
        {"", 2.675, NumNumber, 2, 0, "2.68"},
        {"", 1.005, NumNumber, 2, 0, "1.01"},
        {"0.045", {}, NumNumber, 2, 0, "0.05"},
        {"", -2.675, NumNumber, 2, 0, "-2.68"},
        {"", 1234.005, NumNumber, 2, SeparatorOn, "1,234.01"},
        {"", 8.125, NumCurrency, 2, 0, QStringLiteral("￥8.13")},
        {"", 0.02675, NumPercent, 2, 0, "2.68%"},
        {"", 2675.0, NumScientific, 2, 0, "2.68E+03"},
        {"", 1.2345e-20, NumScientific, 2, 0, "1.23E-20"},
        {"", 1.005, NumGeneral, 2, 0, "1.01"},
        {"", -0.001, NumNumber, 2, 0, "0.00"},
        {"", 123456789012.345, NumNumber, 2, 0, "123456789012.35"},
        {"", 1e20, NumNumber, 1, 0, "100000000000000000000.0"},
        // past the fifteen digits a number keeps: typed digits stand as typed, a number's own
        // digits are zeros (never the binary value's 6222021234567890176)
        {"110101199003071234", {}, NumNumber, 0, 0, "110101199003071234"},
        {" 6222021234567890123", {}, NumCurrency, 2, SeparatorOn, " 6222021234567890123"},
        {"110101199003071234", {}, NumPercent, 0, 0, "110101199003071234"},
        {"110101199003071234", {}, NumScientific, 2, 0, "1.10E+17"},
        {"1234567890123.4567", {}, NumNumber, 2, 0, "1234567890123.46"},
        {"1000000000000000000", {}, NumNumber, 0, 0, "1000000000000000000"},
        {"123456789012345", {}, NumCurrency, 2, SeparatorOn, QStringLiteral("￥123,456,789,012,345.00")},
        {"", 6222021234567890123.0, NumNumber, 0, 0, "6222021234567890000"},
        {"", -123456789012345678.0, NumNumber, 2, SeparatorOn, "-123,456,789,012,346,000.00"},
    };
    Workbook book;
    for (const Case &c : cases) {
        Cell cell;
        cell.text = c.text;
        cell.number = c.number;
        cell.format.numType = c.numType;
        cell.format.decimals = c.decimals;
        cell.format.separator = c.separator;
        EXPECT_EQ(SheetPainter::displayText(book, cell), c.shown) << c.text.toStdString();
    }
}

// A general number shows as the formula engine writes it: a cell and a formula taking it as
// text (=A1&"") read the same, "1E+20" and not "1e+20".
TEST(DisplayText, GeneralNumbersAsTheFormulaEngineWritesThem)
{
    const QList<std::pair<double, QString>> cases = {
        {1e20, "1E+20"},
        {1e-5, "1E-05"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {-2.5e-7, "-2.5E-07"},
        {0.1 + 0.2, "0.3"},
        {-0.0, "0"},
    };
    TCell sheet;
    sheet.SetRows(int(cases.size()) + 1, 0);
    for (int row = 1; row <= cases.size(); ++row) {
        ASSERT_TRUE(sheet.SetCellDouble(1, row, 0, cases[row - 1].first));
        ASSERT_EQ(sheet.SetFormula(2, row, 0, QStringLiteral("A%1&\"\"").arg(row)), 1);
    }
    for (int row = 1; row <= cases.size(); ++row) {
        const QString painted = SheetPainter::displayText(*sheet.workbook(), sheet.workbook()->cell(1, row, 0));
        EXPECT_EQ(painted.toStdString(), cases[row - 1].second.toStdString());
        EXPECT_EQ(sheet.GetCellText(2, row, 0).toStdString(), painted.toStdString());
    }
}

// A number too wide for its room: general numbers lose decimals, then go scientific; any other
// format fills the room with "#". Each character is 10 units wide here.
TEST(DisplayText, NumbersThatDoNotFitAreNeverCut)
{
    struct Case {
        double value;
        bool general;
        int room;
        QString shown;
    };
    const QList<Case> cases = {
        {1234567.891, true, 90, "1234567.9"},
        {1234567.891, true, 70, "1234568"},
        {1234567.891, true, 60, "1E+06"},
        {1234567.891, true, 40, "####"},
        {123456789012.0, true, 70, "1.2E+11"},
        {-0.000123456, true, 80, "-0.00012"},
        {0.000012345, true, 70, "1.2E-05"},   // not "0.00001": a single digit left goes scientific
        {0.5, true, 10, "1"},
        {1e20, true, 50, "1E+20"},
        {1234567.5, false, 85, "########"},
        {45000.0, false, 5, "#"},
    };
    for (const Case &c : cases) {
        const QString got = SheetPainter::fittedNumber(c.value, c.general, c.room,
                                                       [](const QString &t) { return int(t.size()) * 10; });
        EXPECT_EQ(got, c.shown) << c.value << " in " << c.room;
    }
}

// The cached layout must paint what drawText paints, pixel for pixel, or fall back to it.
TEST(TextLayoutCacheTest, DrawsExactlyWhatDrawTextDraws)
{
    installFontSubstitutions();
    const QStringList texts{QStringLiteral("检查项目17"), QStringLiteral("126.25"), QStringLiteral("AVAWAy To."),
                            QStringLiteral("  前后空格  "), QStringLiteral("一段很长很长的说明文字，超出格子"),
                            QStringLiteral("x"), QStringLiteral("混合 Latin 与中文 123"),
                            QStringLiteral("שלום abc"), QStringLiteral("两行\n文字"), QStringLiteral("制表\t符"),
                            QStringLiteral("😀表情")};
    QList<QFont> fonts;
    for (const auto &[family, px, bold, italic, underline] :
         std::initializer_list<std::tuple<const char16_t *, int, bool, bool, bool>>{
             {u"宋体", 13, false, false, false}, {u"宋体", 27, false, false, false}, {u"黑体", 16, true, false, false},
             {u"楷体", 19, false, true, false}, {u"宋体", 13, false, false, true}, {u"Sans", 11, false, false, false}}) {
        QFont f(QString::fromUtf16(family));
        f.setPixelSize(px);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        f.setHintingPreference(QFont::PreferVerticalHinting);
        fonts << f;
    }
    const QList<QRect> rects{QRect(3, 2, 66, 16), QRect(7, 5, 141, 37), QRect(2, 3, 9, 7), QRect(10, 4, 45, 27)};
    const QList<int> aligns{Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignHCenter | Qt::AlignVCenter,
                            Qt::AlignRight | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignTop,
                            Qt::AlignHCenter | Qt::AlignBottom, Qt::AlignRight | Qt::AlignTop,
                            Qt::AlignCenter | Qt::TextWordWrap};
    TextLayoutCache cache;
    int cached = 0, checked = 0;
    for (const QFont &font : fonts) {
        for (const QString &text : texts) {
            for (const QRect &rect : rects) {
                for (const int flags : aligns) {
                    for (const QPoint shift : {QPoint(0, 0), QPoint(37, 11)}) {
                        QImage want(160, 60, QImage::Format_ARGB32_Premultiplied), got = want;
                        for (QImage *img : {&want, &got}) {
                            img->fill(Qt::white);
                            QPainter p(img);
                            p.translate(shift);    // a widget's painter is moved into its window
                            p.setFont(font);
                            p.setPen(QColor(20, 30, 200));
                            if (img == &want)
                                p.drawText(rect.translated(-shift / 2), flags, text);
                            else
                                cache.draw(p, rect.translated(-shift / 2), flags, text);
                        }
                        ++checked;
                        if (!(flags & Qt::TextWordWrap)) {   // what decides how far a text runs on
                            EXPECT_EQ(qRound(cache.advance(font, text)), QFontMetrics(font).horizontalAdvance(text))
                                << text.toStdString();
                        }
                        ASSERT_TRUE(want == got) << text.toStdString() << " in " << font.family().toStdString() << " "
                                                 << font.pixelSize() << "px, flags " << flags << ", rect " << rect.x()
                                                 << "," << rect.y() << " " << rect.width() << "x" << rect.height();
                    }
                }
            }
            cached = int(cache.size());
        }
    }
    // the plain cases were taken from the cache, the others went to drawText
    EXPECT_GT(cached, 0);
    EXPECT_LT(cached, int(texts.size() * fonts.size()));
    EXPECT_GT(checked, 0);

    // a full cache starts over instead of growing without end
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(13);
    QImage img(40, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setFont(f);
    for (int i = 0; i < TextLayoutCache::MaxEntries + 10; ++i)
        cache.draw(p, QRect(0, 0, 40, 20), Qt::AlignLeft, QString::number(i));
    EXPECT_LE(cache.size(), TextLayoutCache::MaxEntries);
}

TEST(Fonts, FormFontsMapToInstalledChineseFamilies)
{
    installFontSubstitutions();
    for (const char16_t *name : {u"宋体", u"黑体", u"仿宋", u"楷体", u"SimSun"}) {
        const QFontInfo info{QFont(QString::fromUtf16(name))};
        EXPECT_TRUE(info.family().contains(QStringLiteral("CJK"))) << info.family().toStdString();
    }
}

TEST(Geometry, HiddenLinesTakeNoRoomAndLookupsClamp)
{
    Sheet s;
    s.cols = 6;
    s.rows = 6;
    s.colWidths[2] = 100;
    s.hiddenCols << 3;
    s.hiddenRows << 2;
    const SheetGeometry g(s);
    EXPECT_EQ(g.colLeft(3), 172);
    EXPECT_EQ(g.colLeft(4), 172);
    EXPECT_EQ(g.colAt(172), 4);       // the hidden column is never hit
    EXPECT_EQ(g.colAt(-5), 1);
    EXPECT_EQ(g.colAt(1e9), 5);
    EXPECT_EQ(g.rowTop(3), 20);
    EXPECT_EQ(g.totalWidth(), 72 + 100 + 72 + 72);
}

} // namespace
