// Workbook bytes live in every project and template library: bytes written by every earlier
// version must load as they did when they were written. The fixtures under tests/data/v<N>/
// are bytes of their version (the demo forms of that time and a workbook using every feature),
// each with the dump its own reader gave; a reader of any later version must give the same.
#include "TCell.h"
#include "WorkbookIO.h"

#include "support/SamplePictures.h"
#include "support/WorkbookDump.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

const QString DataDir = QStringLiteral(QUARROW_TEST_DATA);

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A workbook that uses every feature the bytes carry.
void buildEverything(TCell &c)
{
    const CellBulkUpdate bulk(c);
    const int song = c.FindFontIndex(QStringLiteral("宋体"), 1);
    const int hei = c.FindFontIndex(QStringLiteral("黑体"), 1);
    const int red = c.FindColorIndex(QColor(200, 0, 0), 1);
    const int grey = c.FindColorIndex(QColor(230, 230, 230), 1);
    const int seal = c.AddImageFromBuffer(sample::pngBytes(Qt::red, 24));
    const int back = c.AddImageFromBuffer(sample::pngBytes(Qt::yellow, 8));
    c.InsertSheet(1, 1);
    c.SetCurSheet(0);
    c.SetSheetLabel(0, QStringLiteral("封面"));
    c.SetSheetLabel(1, QStringLiteral("第二页"));
    c.SetCols(12, 0);
    c.SetRows(40, 0);
    c.SetCellText(1, 1, 0, QStringLiteral("单位工程质量竣工验收记录"));
    c.MergeCells(1, 1, 8, 2);
    c.SetCellFont(1, 1, 0, hei);
    c.SetCellFontSize(1, 1, 0, 18);
    c.SetCellFontStyle(1, 1, 0, FontBold | FontUnderline);
    c.SetCellAlign(1, 1, 0, AlignHCenter | AlignVCenter);
    for (int row = 3; row <= 12; ++row) {
        for (int col = 1; col <= 8; ++col) {
            c.SetCellFont(col, row, 0, song);
            for (int side = 0; side < 4; ++side)
                c.SetCellBorder(col, row, 0, side, row == 3 ? LineThick : LineThin, side == 3 ? red : -1);
        }
        c.SetCellText(1, row, 0, QStringLiteral("检查项目%1").arg(row));
        c.SetCellInputMode(1, row, 0, InputLocked);
        c.SetCellBackColor(1, row, 0, grey);
    }
    c.SetCellDouble(3, 4, 0, 1234.5);
    c.SetCellNumType(3, 4, 0, NumNumber);
    c.SetCellDigital(3, 4, 0, 2);
    c.SetCellSeparator(3, 4, 0, SeparatorOn);
    c.SetCellDouble(4, 4, 0, -0.125);
    c.SetCellNumType(4, 4, 0, NumPercent);
    c.SetCellText(3, 5, 0, QStringLiteral("2024-03-16"));
    c.SetCellNumType(3, 5, 0, NumDate);
    c.SetCellDateStyle(3, 5, 0, 2);
    c.SetCellTimeStyle(3, 5, 0, 1);
    c.SetCellText(3, 6, 0, QStringLiteral("第一行\n第二行"));
    c.SetCellTextStyle(3, 6, 0, TextWrap);
    c.SetCellTextColor(3, 6, 0, red);
    c.SetCellNoPrint(3, 6, 0, 1);
    c.SetFormula(5, 4, 0, QStringLiteral("C4*2"));
    c.SetCellNote(3, 7, 0, QStringLiteral("变量格"));
    c.SetCellTip(3, 7, 0, QStringLiteral("填写开工日期"));
    c.SetCellDouble(3, 8, 0, 7);
    c.SetCellNote(3, 8, 0, QStringLiteral("数与注"));
    c.SetCellHyperlink(4, 8, 0, QStringLiteral("http://example.invalid/规范"));
    c.SetCellText(4, 8, 0, QStringLiteral("规范"));
    c.MarkCell(5, 8, 0, QStringLiteral("[项目名称]"), 3, QStringLiteral("额外"), 1);
    c.SetCellImage(6, 8, 0, back, 2, 1, 1);
    c.SetDropCell(3, 9, 0, QStringLiteral("合格\r\n不合格\r\n"), DropEditable);
    c.SetCellText(3, 9, 0, QStringLiteral("合格"));
    c.SetButtonCell(4, 9, 0, QStringLiteral("选"));
    c.SetCellText(4, 9, 0, QStringLiteral("选"));
    c.SetCellNote(4, 9, 0, QStringLiteral("<PickSet/>"));
    c.SetCellText(9, 20, 0, QString(300, QChar(0x4E2D)));   // a long text far from the rest
    c.SetCellText(11, 39, 0, QStringLiteral("最后一格"));
    c.SetColWidth(1, 120, 1, 0);
    c.SetColWidth(1, 30, 9, 0);
    c.SetRowHeight(1, 40, 1, 0);
    c.SetRowHeight(1, 14, 20, 0);
    c.SetCurSheet(0);
    c.HideCol(10, 10);
    c.HideRow(30, 31);
    c.SetFixedRow(1, 2);
    c.SetFixedCol(1, 1);
    c.SetRowPageBreak(20, 1);
    c.SetColPageBreak(6, 1);
    c.workbook()->modifySheet(0, [](Sheet &s) {
        s.rowGroups.append({5, 8, 1, false});
        s.colGroups.append({2, 3, 2, true});
        s.print.orientation = 1;
        s.print.paper = 8;
        s.print.marginLeft = 15;
        s.print.scalePercent = 90;
        s.print.hcenter = 1;
        s.print.copies = 2;
        s.print.header = QStringLiteral("页眉");
        s.print.footer = QStringLiteral("第&P页");
        s.print.printer = QStringLiteral("办公室打印机");
        s.print.options[0] = 0;
        s.showTopLabel = false;
        s.backImage = 1;
    });
    c.SetScale(0, 1.5);
    c.ShowGridLine(0, 0);
    // Protected with a password; a fixed salt keeps the stored hash the same at every build.
    c.workbook()->modifySheet(0, [](Sheet &s) {
        const QByteArray salt("0123456789abcdef");
        s.protect = true;
        s.passwordHash = salt + QCryptographicHash::hash(salt + QStringLiteral("密码").toUtf8(), QCryptographicHash::Sha256);
    });
    c.AddFloatImage(6, 10, 0, QStringLiteral("ZAD_0001_建设单位"), seal);
    c.workbook()->modifySheet(0, [](Sheet &s) {
        FloatImage &f = s.floatImages.last();
        f.dx = 5;
        f.dy = -3;
        f.width = 48;
        f.height = 40;
    });
    c.DefineName(QStringLiteral("[AUTOID]"), 8, 3, 0);
    c.DefineName(QStringLiteral("开工日期[DATE]"), 3, 5, 0);
    c.DefineNameRange(QStringLiteral("工程名称"), 3, 10, 6, 10, 0);
    c.SetCellText(2, 2, 1, QStringLiteral("第二页的字"));
    c.SetCellText(3, 2, 1, QStringLiteral("=这不是公式"));
    c.DefineName(QStringLiteral("二页"), 2, 2, 1);
}

struct Fixture {
    QString version;   // folder, e.g. "v2"
    QString name;      // file name without extension
};

QList<Fixture> fixtures()
{
    QList<Fixture> list;
    for (const QString &version : QDir(DataDir).entryList({QStringLiteral("v*")}, QDir::Dirs)) {
        for (const QString &file : QDir(DataDir + u'/' + version).entryList({QStringLiteral("*.wb")}, QDir::Files))
            list.append({version, file.chopped(3)});
    }
    return list;
}

QString dumpOf(const QByteArray &bytes, QString *error)
{
    WorkbookData data;
    if (!loadWorkbook(bytes, data, error))
        return {};
    Workbook book;
    book.replaceData(std::move(data));
    return sample::dumpWorkbook(book);
}

} // namespace

// QUARROW_WRITE_FIXTURES=<dir> writes the workbook using every feature and the dumps of every
// fixture of the current version into <dir>: how a version's fixtures are made, once.
TEST(ByteVersions, WriteFixturesOfTheCurrentVersion)
{
    const QString dir = qEnvironmentVariable("QUARROW_WRITE_FIXTURES");
    if (dir.isEmpty())
        GTEST_SKIP() << "set QUARROW_WRITE_FIXTURES to write this version's fixtures";
    TCell c;
    buildEverything(c);
    QByteArray bytes;
    ASSERT_GT(c.SaveToBuffer(bytes), 0);
    QFile wb(QDir(dir).filePath(QStringLiteral("everything.wb")));
    ASSERT_TRUE(wb.open(QIODevice::WriteOnly));
    wb.write(bytes);
    wb.close();
    for (const QString &file : QDir(dir).entryList({QStringLiteral("*.wb")}, QDir::Files)) {
        QString error;
        const QString dump = dumpOf(readFile(QDir(dir).filePath(file)), &error);
        ASSERT_FALSE(dump.isEmpty()) << file.toStdString() << ": " << error.toStdString();
        QFile out(QDir(dir).filePath(file.chopped(3) + QStringLiteral(".dump")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(dump.toUtf8());
    }
}

// Every fixture of every version loads to what its own reader gave; written again in today's
// version it loads to the same once more.
TEST(ByteVersions, EveryEarlierVersionLoadsAsItDid)
{
    const QList<Fixture> all = fixtures();
    ASSERT_FALSE(all.isEmpty());
    for (const Fixture &f : all) {
        const QString base = DataDir + u'/' + f.version + u'/' + f.name;
        const std::string what = (f.version + u'/' + f.name).toStdString();
        const QByteArray bytes = readFile(base + QStringLiteral(".wb"));
        const QString expected = QString::fromUtf8(readFile(base + QStringLiteral(".dump")));
        ASSERT_FALSE(bytes.isEmpty()) << what;
        ASSERT_FALSE(expected.isEmpty()) << what;
        ASSERT_EQ(qFromBigEndian<quint16>(bytes.constData() + WorkbookMagicSize), f.version.mid(1).toUShort()) << what;
        QString error;
        EXPECT_EQ(dumpOf(bytes, &error), expected) << what << " " << error.toStdString();

        WorkbookData data;
        ASSERT_TRUE(loadWorkbook(bytes, data)) << what;
        const QByteArray again = saveWorkbook(data);
        EXPECT_EQ(qFromBigEndian<quint16>(again.constData() + WorkbookMagicSize), WorkbookVersion) << what;
        EXPECT_EQ(dumpOf(again, &error), expected) << what << " " << error.toStdString();
    }
}

// The workbook using every feature, built today, dumps as the fixture of the current version
// says: a change that drops or alters a feature on the way through the bytes shows here.
TEST(ByteVersions, EverythingRoundTripsInTheCurrentVersion)
{
    TCell c;
    buildEverything(c);
    QByteArray bytes;
    ASSERT_GT(c.SaveToBuffer(bytes), 0);
    QString error;
    const QString expected = QString::fromUtf8(readFile(DataDir + QStringLiteral("/v%1/everything.dump").arg(WorkbookVersion)));
    ASSERT_FALSE(expected.isEmpty()) << "no everything.dump for version " << WorkbookVersion;
    EXPECT_EQ(dumpOf(bytes, &error), expected) << error.toStdString();
    EXPECT_EQ(sample::dumpWorkbook(*c.workbook()), expected);
}
