// The facade as the editor's commands drive it: filling variable cells from defined names,
// removing loose pictures while walking them, placing seals, loading inside a bulk bracket,
// marking the variable cells as a selection, and growing a sheet at its end.
#include "TCell.h"

#include "support/SamplePictures.h"

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

QByteArray pngBytes()
{
    return sample::pngBytes(Qt::red, 4);
}

struct Place { int col, row, sheet; };

// The variable fill's reading of the names: kind 2 gives the cell, kind 3 the range's
// top-left cell; anything that does not answer is skipped.
QMap<QString, Place> variablePlaces(const TCell &c)
{
    QMap<QString, Place> out;
    for (int i = 0; i < c.GetNameCount(); ++i) {
        QString name;
        int kind = 0;
        if (!c.GetNameInfo(i, name, kind))
            continue;
        int col = 0, row = 0, sheet = -1, col2 = 0, row2 = 0;
        if (kind == NameCell && c.GetNameCell(name, col, row, sheet))
            out.insert(name, {col, row, sheet});
        else if (kind == NameRange && c.GetNameRange(name, col, row, col2, row2, sheet))
            out.insert(name, {col, row, sheet});
    }
    return out;
}

QVector<QPoint> selectedCells(TCell &c)
{
    QVector<QPoint> cells;
    int col = 0, row = 0;
    for (int got = c.GetFirstSelectedCell(col, row); got == 0; got = c.GetNextSelectedCell(col, row))
        cells.append(QPoint(col, row));
    return cells;
}

QStringList floatNames(TCell &c, int sheet)
{
    QStringList names;
    for (QString n = c.GetFirstFloatImage(sheet); !n.isEmpty(); n = c.GetNextFloatImage(sheet))
        names.append(n);
    return names;
}

// One member of a zip file as text, through the system's unzip.
QString zipMember(const QString &zip, const QString &member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(FacadeContract, DefinedNamesAnswerTheVariableFill)
{
    TCell c;
    ASSERT_TRUE(c.InsertSheet(1, 1));
    ASSERT_TRUE(c.SetCurSheet(0));
    ASSERT_TRUE(c.DefineName(QStringLiteral("[AUTOID]"), 2, 3, 0));
    ASSERT_TRUE(c.DefineNameRange(QStringLiteral("工程名称"), 5, 4, 2, 2, 1));   // corners given backwards
    ASSERT_TRUE(c.DefineNameRange(QStringLiteral("施工单位"), 4, 7, 4, 7, 1));   // a one-cell range is a cell
    ASSERT_EQ(c.GetNameCount(), 3);

    // Indexes are 0-based; past the end answers false and leaves the outputs alone.
    QString name = QStringLiteral("unchanged");
    int kind = -7;
    EXPECT_FALSE(c.GetNameInfo(3, name, kind));
    EXPECT_FALSE(c.GetNameInfo(-1, name, kind));
    EXPECT_EQ(name, QStringLiteral("unchanged"));
    EXPECT_EQ(kind, -7);

    const auto places = variablePlaces(c);
    ASSERT_EQ(places.size(), 3);
    // The sheet is the name's own, not the current one (still 0 here).
    EXPECT_EQ(c.GetCurSheet(), 0);
    const Place autoId = places.value(QStringLiteral("[AUTOID]"));
    EXPECT_EQ(QPoint(autoId.col, autoId.row), QPoint(2, 3));
    EXPECT_EQ(autoId.sheet, 0);
    const Place project = places.value(QStringLiteral("工程名称"));
    EXPECT_EQ(QPoint(project.col, project.row), QPoint(2, 2));
    EXPECT_EQ(project.sheet, 1);
    EXPECT_EQ(places.value(QStringLiteral("施工单位")).sheet, 1);

    // Asking with the wrong kind's call answers false.
    int col, row, sheet, col2, row2;
    EXPECT_FALSE(c.GetNameCell(QStringLiteral("工程名称"), col, row, sheet));
    EXPECT_FALSE(c.GetNameRange(QStringLiteral("[AUTOID]"), col, row, col2, row2, sheet));
    EXPECT_FALSE(c.GetNameCell(QStringLiteral("没有"), col, row, sheet));

    // A cell inside a range answers the range's name; an unnamed cell an empty text.
    EXPECT_EQ(c.GetCellName(4, 3, 1), QStringLiteral("工程名称"));
    EXPECT_EQ(c.GetCellName(9, 9, 1), QString());
}

TEST(FacadeContract, BulkFillOfDropDownVariablesLeavesTheTableModified)
{
    TCell c;
    c.SetModified(0);
    struct Case { int col; int style; QString items; QStringList expected; };
    const Case cases[] = {
        {2, DropListOnly, QStringLiteral("合格\r\n不合格\r\n"), {QStringLiteral("合格"), QStringLiteral("不合格")}},
        {3, DropEditable, QStringLiteral("甲\n乙"), {QStringLiteral("甲"), QStringLiteral("乙")}},
        {4, DropEditable, QString(), {}},
    };
    {
        const CellBulkUpdate bulk(c);
        for (const Case &k : cases) {
            ASSERT_TRUE(c.SetDropCell(k.col, 2, 0, k.items, k.style)) << k.col;
            ASSERT_TRUE(c.SetCellText(k.col, 2, 0, QStringLiteral("合格"))) << k.col;
        }
    }
    EXPECT_EQ(c.IsModified(), 1);
    for (const Case &k : cases) {
        // Writing the value afterwards keeps the list.
        EXPECT_EQ(c.GetCellKind(k.col, 2, 0), KindDropDown) << k.col;
        EXPECT_EQ(c.GetDropItems(k.col, 2, 0), k.expected.join(QStringLiteral("\r\n"))) << k.col;
        EXPECT_EQ(c.GetCellText(k.col, 2, 0), QStringLiteral("合格")) << k.col;
    }
    // The whole fill is one undo step.
    c.Undo();
    EXPECT_EQ(c.GetCellKind(2, 2, 0), KindNormal);
    EXPECT_EQ(c.GetCellText(3, 2, 0), QString());
}

TEST(FacadeContract, LoadInsideTheBracketIsNoChangeAndNoUndoStep)
{
    TCell source;
    source.SetCellText(1, 1, 0, QStringLiteral("表"));
    QByteArray bytes;
    ASSERT_GT(source.SaveToBuffer(bytes), 0);

    TCell c;
    c.SetCellText(2, 2, 0, QStringLiteral("旧"));
    ASSERT_EQ(c.IsModified(), 1);
    c.CellOp161(0);
    c.CellOp158();
    ASSERT_TRUE(c.LoadFromBuffer(bytes));
    c.CellOp174();
    c.CellOp161(1);
    EXPECT_EQ(c.IsModified(), 0);
    EXPECT_EQ(c.CanUndo(), 0);
    EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("表"));

    // Bad bytes leave the loaded table as it was.
    EXPECT_FALSE(c.LoadFromBuffer(QByteArray("not a workbook")));
    EXPECT_EQ(c.GetCellText(1, 1, 0), QStringLiteral("表"));
}

TEST(FacadeContract, LoosePicturesGoWhileTheWalkGoesOn)
{
    // Each row: the pictures of the sheet in order; those without "ZAD_" are deleted
    // during the walk, right after the walk returned them.
    const QStringList cases[] = {
        {QStringLiteral("监理章"), QStringLiteral("ZAD_0001_公章"), QStringLiteral("签字")},
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
        {QStringLiteral("ZAD_0001_x"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("ZAD_0002_y"),
         QStringLiteral("c")},
        {QStringLiteral("zad_0001_小写"), QStringLiteral("ZAD_0002_z")},
        {},
    };
    for (const QStringList &pictures : cases) {
        TCell c;
        const int image = c.AddImageFromBuffer(pngBytes());
        ASSERT_GE(image, 0);
        for (int i = 0; i < pictures.size(); ++i)
            ASSERT_TRUE(c.AddFloatImage(1 + i, 2, 0, pictures[i], image));
        c.SetModified(0);

        QStringList visited;
        for (QString n = c.GetFirstFloatImage(0); !n.isEmpty(); n = c.GetNextFloatImage(0)) {
            visited.append(n);
            if (!n.contains(QStringLiteral("ZAD_"))) {
                ASSERT_TRUE(c.DeleteFloatImage(0, n));
            }
        }
        EXPECT_EQ(visited, pictures);
        QStringList fixed;
        for (const QString &p : pictures) {
            if (p.contains(QStringLiteral("ZAD_")))
                fixed.append(p);
        }
        EXPECT_EQ(floatNames(c, 0), fixed);
        EXPECT_EQ(c.IsModified(), fixed.size() == pictures.size() ? 0 : 1) << pictures.join(u',').toStdString();
    }
}

TEST(FacadeContract, SealPlacedTwiceUnderOneNameLeavesOnePicture)
{
    TCell c;
    ASSERT_TRUE(c.InsertSheet(1, 1));
    ASSERT_TRUE(c.SetCurSheet(1));
    ASSERT_TRUE(c.MoveToCell(3, 4));
    const int image = c.AddImageFromBuffer(pngBytes());
    ASSERT_GE(image, 0);
    EXPECT_EQ(c.AddImageFromBuffer(QByteArray("not a picture")), -1);

    for (int i = 0; i < 2; ++i) {
        c.DeleteFloatImage(c.GetCurSheet(), QStringLiteral("公章"));
        ASSERT_TRUE(c.AddFloatImage(c.GetCurCol(), c.GetCurRow(), c.GetCurSheet(), QStringLiteral("公章"), image));
        c.MoveToCell(5, 6);
    }
    EXPECT_EQ(floatNames(c, 1), QStringList{QStringLiteral("公章")});
    EXPECT_EQ(floatNames(c, 0), QStringList());
    const FloatImage placed = c.workbook()->sheet(1).floatImages.first();
    EXPECT_EQ(QPoint(placed.col, placed.row), QPoint(5, 6));   // where the second insert stood

    // A bad picture index or a cell off the sheet places nothing.
    EXPECT_FALSE(c.AddFloatImage(2, 2, 1, QStringLiteral("x"), image + 1));
    EXPECT_FALSE(c.AddFloatImage(0, 2, 1, QStringLiteral("x"), image));
    EXPECT_FALSE(c.AddFloatImage(2, 2, 7, QStringLiteral("x"), image));
    EXPECT_EQ(c.GetFloatImageCount(1), 1);
}

TEST(FacadeContract, MarkingVariableCellsSelectsExactlyThoseCells)
{
    TCell c;
    ASSERT_TRUE(c.MoveToCell(1, 1));
    c.UnselectAll();
    ASSERT_TRUE(c.AddSelectRange(3, 2, 3, 2));
    ASSERT_TRUE(c.AddSelectRange(5, 4, 6, 4));
    // The current cell is not a variable cell: it must not be formatted with them.
    EXPECT_EQ(selectedCells(c), (QVector<QPoint>{{3, 2}, {5, 4}, {6, 4}}));
    int c1, r1, c2, r2;
    ASSERT_TRUE(c.GetSelectRange(c1, r1, c2, r2));
    EXPECT_EQ(QRect(QPoint(c1, r1), QPoint(c2, r2)), QRect(QPoint(5, 4), QPoint(6, 4)));

    // A ctrl-click after moving keeps the current cell, as the view relies on.
    ASSERT_TRUE(c.MoveToCell(2, 2));
    ASSERT_TRUE(c.AddSelectRange(4, 4, 4, 4));
    EXPECT_EQ(selectedCells(c), (QVector<QPoint>{{2, 2}, {4, 4}}));
}

TEST(FacadeContract, RowsColumnsAndSheetsAppendAtTheEnd)
{
    TCell c;
    ASSERT_TRUE(c.SetCols(5, 0));
    ASSERT_TRUE(c.SetRows(6, 0));
    c.SetCellText(4, 5, 0, QStringLiteral("末"));
    // The editor appends with the counts, which include the header line.
    ASSERT_TRUE(c.InsertRows(c.GetRows(0), 1, 0));
    ASSERT_TRUE(c.InsertCols(c.GetCols(0), 1, 0));
    EXPECT_EQ(c.GetRows(0), 7);
    EXPECT_EQ(c.GetCols(0), 6);
    EXPECT_EQ(c.GetCellText(4, 5, 0), QStringLiteral("末"));
    EXPECT_FALSE(c.InsertRows(c.GetRows(0) + 1, 1, 0));

    const int sheets = c.GetSheetCount();
    ASSERT_TRUE(c.InsertSheet(c.GetSheetCount(), 1));
    EXPECT_EQ(c.GetSheetCount(), sheets + 1);
    EXPECT_EQ(c.GetCurSheet(), sheets) << "the appended sheet is shown";
    ASSERT_TRUE(c.DropSheets(c.GetCurSheet(), 1));
    EXPECT_EQ(c.GetSheetCount(), sheets);
    EXPECT_EQ(c.GetCurSheet(), sheets - 1);
}

TEST(FacadeContract, ExcelExportWritesValuesMergesAndPictures)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "unzip is needed to read the written file back";
    TCell c;
    ASSERT_TRUE(c.InsertSheet(1, 1));
    ASSERT_TRUE(c.SetCurSheet(0));
    ASSERT_TRUE(c.SetSheetLabel(0, QStringLiteral("报审/表")));     // "/" is not allowed in the file
    ASSERT_TRUE(c.SetSheetLabel(1, QStringLiteral("报审_表")));     // and would then clash
    c.SetCellText(1, 1, 0, QStringLiteral("工程开工报审表"));
    c.SetCellFontStyle(1, 1, 0, FontBold);
    ASSERT_TRUE(c.MergeCells(1, 1, 3, 1));
    c.SetCellDouble(2, 2, 0, 12.5);
    c.SetCellDigital(2, 2, 0, 2);
    c.SetCellNumType(2, 2, 0, NumNumber);
    c.SetFormula(2, 3, 0, QStringLiteral("=B2*2"));
    c.SetCellText(2, 4, 0, QStringLiteral("a<b & \"c\""));
    c.SetCellTextColor(2, 4, 0, c.FindColorIndex(QColor(0, 0, 0), 1));
    c.SetCellText(3, 3, 1, QStringLiteral("第二页"));
    const int image = c.AddImageFromBuffer(pngBytes());
    ASSERT_TRUE(c.AddFloatImage(4, 5, 0, QStringLiteral("ZAD_0001_公章"), image));
    c.SetModified(0);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("3)基础表.xls"));
    ASSERT_TRUE(c.ExportExcelFile(file));
    EXPECT_EQ(c.IsModified(), 0);   // exporting is not editing

    const QString book = zipMember(file, QStringLiteral("xl/workbook.xml"));
    EXPECT_TRUE(book.contains(QStringLiteral("name=\"报审_表\""))) << book.toStdString();
    EXPECT_TRUE(book.contains(QStringLiteral("name=\"报审_表(2)\""))) << book.toStdString();

    const QString sheet = zipMember(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<mergeCell ref=\"A1:C1\"/>"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>12.5</v>")));
    // The formula goes out as Excel's, with its computed value.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<f>B2*2</f><v>25</v>"))) << sheet.toStdString();

    const QString strings = zipMember(file, QStringLiteral("xl/sharedStrings.xml"));
    EXPECT_TRUE(strings.contains(QStringLiteral("工程开工报审表")));
    EXPECT_TRUE(strings.contains(QStringLiteral("a&lt;b &amp; \"c\"")) ) << strings.toStdString();
    EXPECT_TRUE(zipMember(file, QStringLiteral("xl/worksheets/sheet2.xml")).contains(QStringLiteral("<c r=\"C3\"")));

    const QString styles = zipMember(file, QStringLiteral("xl/styles.xml"));
    EXPECT_TRUE(styles.contains(QStringLiteral("<b/>")));
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"0.00\"")));
    EXPECT_TRUE(styles.contains(QStringLiteral("rgb=\"FF000000\""))) << "black text stays black";
    EXPECT_FALSE(zipMember(file, QStringLiteral("xl/media/image1.png")).isEmpty());

    EXPECT_FALSE(c.ExportExcelFile(dir.filePath(QStringLiteral("missing/folder/x.xls"))));
    EXPECT_FALSE(c.ExportExcelFile(QString()));
}

// The answering events reach a handler whose object lives in another thread directly, inside
// the emit, so its answer counts; a plain connection would be queued there and drop it.
TEST(FacadeContract, AnsweringEventsConnectDirectlyAcrossThreads)
{
    TCell c;
    QThread worker;
    QObject receiver;
    receiver.moveToThread(&worker);
    worker.start();
    c.connectAllowEditCell(&receiver, [](int col, int, int &approve) {
        if (col == 2)
            approve = 0;
    });
    c.connectKeyDown2(&receiver, [](int, int, int, int key, int, int &approve) {
        if (key == 37)
            approve = 0;
    });
    int approve = 1;
    Q_EMIT c.OnAllowEditCell(2, 1, approve);
    EXPECT_EQ(approve, 0);
    approve = 1;
    Q_EMIT c.OnAllowEditCell(3, 1, approve);
    EXPECT_EQ(approve, 1);
    approve = 1;
    Q_EMIT c.OnKeyDown2(1, 1, 0, 37, 0, approve);
    EXPECT_EQ(approve, 0);
    worker.quit();
    worker.wait();
}

namespace {
QStringList g_warnings;
void keepWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}
} // namespace

TEST(FacadeContract, OtherConnectionsToAnsweringEventsAreWarnedAbout)
{
    TCell c;
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    QObject::connect(&c, &TCell::OnAllowEditCell, &c, [](int, int, int &) {});
    QObject::connect(&c, &TCell::OnKeyDown2, &c, [](int, int, int, int, int, int &) {});
    c.connectAllowEditCell(&c, [](int, int, int &) {});
    QObject::connect(&c, &TCell::OnChangeCell, &c, [](int, int, int) {});
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_warnings.size(), 2);
    EXPECT_TRUE(g_warnings[0].contains(QStringLiteral("connectAllowEditCell")));
    EXPECT_TRUE(g_warnings[1].contains(QStringLiteral("connectKeyDown2")));
}
