// The demo program folder, read back the way the program reads it: libraries through the
// template store's exports, sheets through the sheet text codec, XML through GbkXml.
#include "DemoWriter.h"
#include "DemoFont.h"
#include "DocumentProbes.h"

#include "Base64.h"
#include "CellTypes.h"
#include "CellUtils.h"
#include "ChoiceList.h"
#include "DataPacket.h"
#include "GbkText.h"
#include "GbkXml.h"
#include "IniFile.h"
#include "Patternbook.h"
#include "ProgramPaths.h"
#include "SheetPainter.h"
#include "SqliteDb.h"
#include "TCell.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Exports a library's Patternkit rows through the template store as CBOR. A nonzero return means
// failure and yields no packet; on success the exported buffer is copied into a QByteArray and
// released with PatternbookFree.
std::optional<Packet::DataPacket> libraryPacket(const QString &path)
{
    unsigned char *data = nullptr;
    size_t size = 0;
    if (GetPatternkitDat(path.toUtf8().constData(), &data, &size) != 0)
        return std::nullopt;
    auto packet = Packet::DataPacket::fromCbor(QByteArray(reinterpret_cast<char *>(data), qsizetype(size)));
    PatternbookFree(data);
    return packet;
}

// Lists the cell names the sheet defines; entries whose info cannot be read are skipped, and their
// kind is ignored.
QStringList definedNames(const TCell &cell)
{
    QStringList names;
    for (int i = 0; i < cell.GetNameCount(); ++i) {
        QString name;
        int kind = 0;
        if (cell.GetNameInfo(i, name, kind))
            names << name;
    }
    return names;
}

// Hidden files are included, so a leftover dot-named aside database would show up. Paths are
// relative with forward slashes and sorted, the form the expected lists use.
QStringList fileList(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Names of the variables in the variables file.
QSet<QString> variableNames(const QString &path)
{
    pugi::xml_document doc;
    // A load failure marks the test as failed but still returns a set, which is then empty.
    EXPECT_TRUE(GbkXml::loadFile(doc, path));
    QSet<QString> names;
    for (pugi::xml_node info : doc.document_element().children())
        names.insert(GbkXml::str(info.attribute("Name").value()));
    return names;
}

// The texts of a sheet that its cells cut off at 100%: wrapped in the font the sheet paints,
// within the cell's (merged) box less the painter's margins of 3 and 1 pixels.
QStringList clippedTexts(const TCell &cell)
{
    // The font substitutions are installed first, so the fonts resolved here match those the
    // painter uses.
    cellctrl::installFontSubstitutions();
    QStringList clipped;
    for (int row = 1; row < cell.GetRows(0); ++row) {
        for (int col = 1; col < cell.GetCols(0); ++col) {
            const QString text = cell.GetCellDisplayText(col, row, 0);
            int c1 = col, r1 = row, c2 = col, r2 = row;
            cell.GetMergeRange(col, row, c1, r1, c2, r2);
            // Cells covered by a merge, other than its top-left cell, are skipped; the top-left
            // cell measures the whole merged box.
            if (text.isEmpty() || c1 != col || r1 != row)
                continue;
            cellctrl::CellFormat f;
            f.font = cell.GetCellFont(col, row, 0);
            f.fontSize = cell.GetCellFontSize(col, row, 0);
            f.fontStyle = cell.GetCellFontStyle(col, row, 0);
            const QFont font = cellctrl::SheetPainter::cellFont(*cell.workbook(), f, 1.0);
            int width = 0, height = 0;
            for (int c = c1; c <= c2; ++c)
                width += cell.GetColWidth(1, c, 0);
            for (int r = r1; r <= r2; ++r)
                height += cell.GetRowHeight(1, r, 0);
            const QRect inner(0, 0, width - 6, height - 2);
            const int flags = (cell.GetCellTextStyle(col, row, 0) & cellctrl::TextWrap) ? Qt::TextWordWrap : 0;
            // The height limit is effectively removed, so the bounding rect reports the full
            // height the text needs at this width.
            const QRect need = QFontMetrics(font).boundingRect(QRect(0, 0, inner.width(), 1 << 20), flags, text);
            // Text that is not wrapped is judged by height only; wrapped text must also fit the
            // width.
            if (need.height() > inner.height() || (flags && need.width() > inner.width()))
                clipped << QStringLiteral("%1 (%2, %3)").arg(text).arg(col).arg(row);
        }
    }
    return clipped;
}

// The folder is written once for the whole suite into one temporary directory; every test reads
// the same files, and the write time is kept for the first test.
class DemoFolderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Allocated on the heap so it outlives single tests; deleting it in TearDownTestSuite
        // removes the folder.
        s_dir = new QTemporaryDir;
        QElapsedTimer timer;
        timer.start();
        s_result = new Demo::WriteResult(Demo::writeDemoFolder(s_dir->path()));
        s_elapsed = timer.elapsed();
    }
    static void TearDownTestSuite()
    {
        delete s_result;
        delete s_dir;
    }
    // Maps a stored backslash path to a file in the suite's folder.
    static QString path(const QString &stored) { return s_dir->filePath(ProgramPaths::fromStored(stored)); }

    // Templates, examples and attached tables of both libraries, and the sample project's tables,
    // each with a label naming it.
    static QList<QPair<QString, QByteArray>> everySheet()
    {
        QList<QPair<QString, QByteArray>> sheets;
        for (const QString &stored : {QStringLiteral("系统数据\\") + Demo::buildingLibraryPath(),
                                      QStringLiteral("系统数据\\") + Demo::municipalLibraryPath()}) {
            const auto packet = libraryPacket(path(stored));
            EXPECT_TRUE(packet) << stored.toStdString();
            if (!packet)
                continue;
            const int name = packet->fieldIndex("Name");
            for (const char *field : {"FileObj", "FileObjX"}) {
                const int obj = packet->fieldIndex(field);
                for (const auto &row : packet->rows) {
                    // NULL and empty blobs are both skipped, so templates without an example add
                    // only one sheet.
                    if (row[obj].isValid() && !row[obj].toByteArray().isEmpty())
                        sheets.append({row[name].toString() + QLatin1Char(' ') + QLatin1String(field), row[obj].toByteArray()});
                }
            }
        }
        QFile raw(path(QStringLiteral("工程文件\\") + Demo::sampleProjectName()));
        EXPECT_TRUE(raw.open(QIODevice::ReadOnly));
        pugi::xml_document doc;
        EXPECT_TRUE(GbkXml::load(doc, raw.readAll()));
        // The project's File nodes hold each table's sheet text directly in their FileObj
        // attribute.
        for (pugi::xml_node file : doc.document_element().children("File"))
            sheets.append({GbkXml::str(file.attribute("Name").value()), QByteArray(file.attribute("FileObj").value())});
        return sheets;
    }

    static QTemporaryDir *s_dir;
    static Demo::WriteResult *s_result;
    static qint64 s_elapsed;
};

QTemporaryDir *DemoFolderTest::s_dir = nullptr;
Demo::WriteResult *DemoFolderTest::s_result = nullptr;
qint64 DemoFolderTest::s_elapsed = 0;

TEST_F(DemoFolderTest, WritesEveryFileQuicklyAndLeavesNothingElse)
{
    // Every other test depends on this result, so failure stops here and prints the collected
    // errors.
    ASSERT_TRUE(s_result->ok) << s_result->errors.join('\n').toStdString();
    // Well under a second on a quiet machine; the bound only catches a runaway, also on a loaded one.
    EXPECT_LT(s_elapsed, 30000);
    // The exact list shows that no aside database was left behind and that nothing beyond the
    // thirteen demo files was written.
    EXPECT_EQ(fileList(s_dir->path()),
              (QStringList{QStringLiteral("AutoIdent.ini"), QStringLiteral("ConstChar.ini"), QStringLiteral("FreshetDefault.htm"),
                           QStringLiteral("Update/Config/Update.ini"), QStringLiteral("字体注册/FontVer.ini"),
                           QStringLiteral("字体注册/eudc.euf"), QStringLiteral("字体注册/eudc.tte"),
                           QStringLiteral("工程文件/滨江花园一期3#住宅楼.vdpk"), QStringLiteral("系统数据/AppConfig.xml"),
                           QStringLiteral("系统数据/SystemData.db"), QStringLiteral("系统数据/工程信息.xml"),
                           QStringLiteral("系统数据/市政工程/市政道路工程资料.dbx"), QStringLiteral("系统数据/建筑工程资料.dbx")}));
}

TEST_F(DemoFolderTest, ShippedPrivateFontDrawsTheBarSymbols)
{
    QFile font(path(QStringLiteral("字体注册\\eudc.tte")));
    ASSERT_TRUE(font.open(QIODevice::ReadOnly));
    const QRawFont raw(font.readAll(), 24);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), Demo::eudcFontFamily());
    QList<QPainterPath> shapes;
    // Every code point from the first to the last private one must map to exactly one glyph with a
    // non-empty outline.
    for (char32_t code = Demo::kEudcFirst; code <= Demo::kEudcLast; ++code) {
        EXPECT_TRUE(raw.supportsCharacter(code));
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&code, 1));
        ASSERT_EQ(glyphs.size(), 1);
        shapes.append(raw.pathForGlyph(glyphs.first()));
        EXPECT_FALSE(shapes.last().isEmpty());
    }
    EXPECT_NE(shapes[0], shapes[1]); // each grade its own symbol
    // The private font covers only its private code points, not ordinary letters.
    EXPECT_FALSE(raw.supportsCharacter(U'A'));
    EXPECT_EQ(IniFile(path(QStringLiteral("字体注册\\FontVer.ini"))).readInteger(QStringLiteral("设置"), QStringLiteral("VER")),
              Demo::kEudcFontVersion);
}

// A foreign file is added first. A second run must leave the same file list and the foreign file's
// bytes untouched, and the file is removed at the end so the shared folder matches the first
// test's list again.
TEST_F(DemoFolderTest, RunningAgainRewritesTheSameFilesAndKeepsForeignOnes)
{
    const QString foreign = path(QStringLiteral("系统数据\\用户自己的库.dbx"));
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
    f.close();
    const QStringList before = fileList(s_dir->path());
    const Demo::WriteResult again = Demo::writeDemoFolder(s_dir->path());
    ASSERT_TRUE(again.ok) << again.errors.join('\n').toStdString();
    EXPECT_EQ(fileList(s_dir->path()), before);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
    f.close();
    QFile::remove(foreign);
}

TEST_F(DemoFolderTest, LibrariesHoldCategoriesTemplatesAttachmentsAndTheBlankWorkbook)
{
    // The variables file supplies the names that bound cells may use.
    const QSet<QString> variables = variableNames(path(QStringLiteral("系统数据\\工程信息.xml")));
    ASSERT_FALSE(variables.isEmpty());
    int templatesInAll = 0;
    for (const QString &stored : {QStringLiteral("系统数据\\") + Demo::buildingLibraryPath(),
                                  QStringLiteral("系统数据\\") + Demo::municipalLibraryPath()}) {
        const auto packet = libraryPacket(path(stored));
        ASSERT_TRUE(packet) << stored.toStdString();
        const auto &p = *packet;
        const int id = p.fieldIndex("ItemID"), parent = p.fieldIndex("P_ItemID"), type = p.fieldIndex("TypeID");
        const int name = p.fieldIndex("Name"), obj = p.fieldIndex("FileObj"), example = p.fieldIndex("FileObjX");
        const int code = p.fieldIndex("SpellingCode"), xtype = p.fieldIndex("XType");

        // Maps each ItemID to its TypeID so that parents can be checked by kind.
        QHash<qint64, int> typeOf;
        for (const auto &row : p.rows)
            typeOf.insert(row[id].toLongLong(), row[type].toInt());
        // ItemID 0 must exist in each library.
        ASSERT_TRUE(typeOf.contains(0)) << "the blank workbook";

        // The editor names the first top-level entry after the project: there is one, the root
        // of the categories.
        int topLevel = 0;
        for (const auto &row : p.rows)
            topLevel += row[parent].toLongLong() == -1;
        EXPECT_EQ(topLevel, 1) << stored.toStdString();

        int examples = 0;
        for (const auto &row : p.rows) {
            const std::string label = row[name].toString().toStdString();
            const int kind = row[type].toInt();
            EXPECT_EQ(row[xtype], QVariant(qint64(0))) << label;
            EXPECT_FALSE(row[code].toString().isEmpty()) << label;
            // Categories hang under the root, templates under categories, attachments under
            // templates.
            const QHash<int, int> parentKind = {{2, 2}, {4, 2}, {3, 4}};
            const qint64 up = row[parent].toLongLong();
            if (parentKind.contains(kind) && up != -1) {
                // A parent that is missing from the library yields -9, which matches no expected
                // kind.
                EXPECT_EQ(typeOf.value(up, -9), parentKind.value(kind)) << label;
            }
            // Only templates (4) and attachments (3) carry sheets to load.
            if (kind != 3 && kind != 4)
                continue;
            templatesInAll += kind == 4;

            TCell cell;
            ASSERT_TRUE(LoadSheetText(&cell, row[obj].toByteArray(), 0)) << label;
            const QStringList names = definedNames(cell);
            // Every template and attachment must bind an automatic number and at least one date
            // cell.
            EXPECT_TRUE(names.contains(QStringLiteral("[AUTOID]"))) << label;
            EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const QString &n) { return n.contains("[DATE]"); }))
                << label;
            // Every other bound cell names a variable of the variables file.
            for (const QString &n : names) {
                if (n != QStringLiteral("[AUTOID]") && !n.contains(QStringLiteral("[DATE]"))) {
                    EXPECT_TRUE(variables.contains(n)) << label << " " << n.toStdString();
                }
            }
            // A bordered, merged layout: the title spans the width.
            int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
            // The top-left cell must start a merge, and its text must be the entry's own name.
            EXPECT_EQ(cell.GetMergeRange(1, 1, c1, r1, c2, r2), 1) << label;
            EXPECT_EQ(cell.GetCellText(1, 1, 0), row[name].toString()) << label;
            // Column 1 of row 3 must have a medium left border, showing the bordered layout.
            EXPECT_EQ(cell.GetCellBorder(1, 3, 0, cellctrl::SideLeft), cellctrl::LineMedium) << label;

            // Only entries with a non-NULL example sheet are checked here; the example's automatic
            // number must read "001".
            if (row[example].isValid()) {
                ++examples;
                TCell sample;
                ASSERT_TRUE(LoadSheetText(&sample, row[example].toByteArray(), 0)) << label;
                int col = 0, r = 0, sheet = 0;
                ASSERT_TRUE(sample.GetNameCell(QStringLiteral("[AUTOID]"), col, r, sheet)) << label;
                EXPECT_EQ(sample.GetCellText(col, r, sheet), QStringLiteral("001")) << label;
            }
        }
        // Each library needs at least one example, and at least 20 templates are needed across
        // both libraries.
        EXPECT_GT(examples, 0) << stored.toStdString();
    }
    EXPECT_GE(templatesInAll, 20);
}

TEST_F(DemoFolderTest, EveryFormShowsItsTextsWhole)
{
    const auto sheets = everySheet();
    // Guards against an empty or short sheet list that would let the loop pass without checking
    // anything.
    ASSERT_GT(sheets.size(), 40);
    for (const auto &[label, text] : sheets) {
        TCell cell;
        ASSERT_TRUE(LoadSheetText(&cell, text, 0)) << label.toStdString();
        const QStringList clipped = clippedTexts(cell);
        EXPECT_TRUE(clipped.isEmpty()) << label.toStdString() << ": " << clipped.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST_F(DemoFolderTest, EveryFormPrintsOnOnePage)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const auto sheets = everySheet();
    ASSERT_GT(sheets.size(), 40);
    // One document for all, as a batch print makes it: each form adds its pages to it.
    const QString pdf = out.filePath(QStringLiteral("forms.pdf"));
    // One TCell is reused for all sheets, and each load replaces its contents inside the same
    // print job.
    TCell cell;
    cell.SetPrintFile(pdf);
    cell.BeginPrintJob();
    for (const auto &[label, text] : sheets) {
        ASSERT_TRUE(LoadSheetText(&cell, text, 0)) << label.toStdString();
        // Each sheet must print exactly one page.
        EXPECT_EQ(cell.PrintSheet(0, -1), 1) << label.toStdString();
    }
    // The job's page total and the PDF's page count must both equal the number of sheets, one page
    // each.
    EXPECT_EQ(cell.EndPrintJob(), sheets.size());
    EXPECT_EQ(probes::pdfPages(pdf), sheets.size());
}

TEST_F(DemoFolderTest, SettingsListTheLibrariesAndTheBackupInterval)
{
    pugi::xml_document doc;
    QFile raw(path(QStringLiteral("系统数据\\AppConfig.xml")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // The raw bytes must start with the GB2312 declaration before they are parsed.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    ASSERT_TRUE(GbkXml::load(doc, bytes));
    const pugi::xml_node settings = doc.document_element().child("appSettings");
    EXPECT_STREQ(settings.find_child_by_attribute("key", "自动备份时间间隔").attribute("value").value(), "600");
    QStringList names;
    for (pugi::xml_node t : doc.document_element().child("appTemplates").children())
        names << GbkXml::str(t.attribute("name").value()) + "=" + GbkXml::str(t.attribute("ord").value());
    // Both libraries are listed by base name with their order, the building library first.
    EXPECT_EQ(names, (QStringList{QStringLiteral("建筑工程资料=0"), QStringLiteral("市政道路工程资料=1")}));

    // System and project variables, a drop-down among them.
    pugi::xml_document vars;
    ASSERT_TRUE(GbkXml::loadFile(vars, path(QStringLiteral("系统数据\\工程信息.xml"))));
    QSet<QString> kinds;
    bool dropDown = false;
    for (pugi::xml_node info : vars.document_element().children("Info")) {
        kinds.insert(GbkXml::str(info.attribute("VarType").value()));
        dropDown |= GbkXml::str(info.attribute("CellType").value()) == QStringLiteral("下拉框");
    }
    // The variables file must hold both kinds, SYSTEM and PROJECT, and nothing else.
    EXPECT_EQ(kinds, (QSet<QString>{QStringLiteral("SYSTEM"), QStringLiteral("PROJECT")}));
    EXPECT_TRUE(dropDown);
}

TEST_F(DemoFolderTest, SealDatabaseHoldsTwoRedPngSeals)
{
    SqliteDb db;
    ASSERT_TRUE(db.open(path(QStringLiteral("系统数据\\SystemData.db")), SqliteDb::OpenMode::ReadOnly));
    SqliteStatement s = db.prepare(QStringLiteral("SELECT ID, Name, SubordinateUnit, MarkingFile, MoreX, SortX FROM Stampery ORDER BY ID"));
    int rows = 0;
    // IDs must run 1, 2 in order, the PNG must decode, and the pixel three rows down the top
    // centre must be red on the ring while the corner stays transparent.
    while (s.step() == SqliteStatement::Step::Row) {
        ++rows;
        EXPECT_EQ(s.value(0).toInt(), rows);
        EXPECT_EQ(s.value(4).toString(), QStringLiteral(".png"));
        QImage seal;
        ASSERT_TRUE(seal.loadFromData(s.value(3).toByteArray(), "PNG"));
        const QColor rim = seal.pixelColor(seal.width() / 2, 3);   // on the ring
        EXPECT_GT(rim.red(), 150);
        EXPECT_LT(rim.green(), 100);
        EXPECT_EQ(seal.pixelColor(0, 0).alpha(), 0);                // transparent corners
    }
    // Exactly two seals are expected.
    EXPECT_EQ(rows, 2);
}

TEST_F(DemoFolderTest, TheSampleInspectionLotHasChoiceCellsAndThePaletteHasGroups)
{
    QFile raw(path(QStringLiteral("工程文件\\") + Demo::sampleProjectName()));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    pugi::xml_document doc;
    ASSERT_TRUE(GbkXml::load(doc, raw.readAll()));
    int choiceCells = 0;
    for (pugi::xml_node file : doc.document_element().children("File")) {
        // Only the inspection-lot table is searched; cells displaying "选" are the choice cells.
        if (GbkXml::str(file.attribute("Name").value()) != QStringLiteral("二层顶板钢筋安装检验批"))
            continue;
        TCell cell;
        ASSERT_TRUE(LoadSheetText(&cell, QByteArray(file.attribute("FileObj").value()), 0));
        for (int r = 1; r < cell.GetRows(0); ++r) {
            for (int c = 1; c < cell.GetCols(0); ++c) {
                if (cell.GetCellDisplayText(c, r, 0) != QStringLiteral("选"))
                    continue;
                ++choiceCells;
                // Each choice cell's note must parse as a choice list that offers "合格".
                const auto list = ChoiceList::parse(cell.GetCellNote(c, r, 0));
                ASSERT_TRUE(list.has_value());
                EXPECT_TRUE(list->items.contains(QStringLiteral("合格")));
            }
        }
    }
    // The table must hold exactly two such cells.
    EXPECT_EQ(choiceCells, 2);

    const IniFile palette(path(QStringLiteral("ConstChar.ini")));
    EXPECT_GE(palette.sections().size(), 3);
    EXPECT_TRUE(palette.readString(QStringLiteral("常用符号"), QStringLiteral("Char")).contains(QStringLiteral("℃")));

    // The updater finds its settings and names the main program.
    const IniFile updater(path(QStringLiteral("Update\\Config\\Update.ini")));
    EXPECT_EQ(updater.readString(QStringLiteral("Config"), QStringLiteral("MainExeName")), QStringLiteral("Quarrow"));
    EXPECT_EQ(updater.readString(QStringLiteral("Config"), QStringLiteral("ProductVer")), QStringLiteral(QUARROW_VERSION));
}

TEST_F(DemoFolderTest, SampleProjectIsAGbkProjectFileWhoseTablesPointAtTemplates)
{
    QFile raw(path(QStringLiteral("工程文件\\") + Demo::sampleProjectName()));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    // The table name must appear in its GBK encoding and not in UTF-8, which shows the whole file
    // is GBK.
    EXPECT_TRUE(bytes.contains(Gbk::encode(QStringLiteral("二层顶板钢筋隐蔽验收"))));
    EXPECT_FALSE(bytes.contains(QStringLiteral("二层顶板钢筋隐蔽验收").toUtf8()));
    EXPECT_TRUE(bytes.contains("\r\n"));   // inside the Base64 texts

    pugi::xml_document doc;
    ASSERT_TRUE(GbkXml::load(doc, bytes));
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "CustomFiles");
    QStringList attributes;
    for (pugi::xml_attribute a : root.attributes())
        attributes << a.name();
    // The root's attributes must appear in exactly this order.
    EXPECT_EQ(attributes, (QStringList{"Patternkit", "IdentityBase", "ProjectInfo", "BorrowedDBs"}));

    // The project variables: only PROJECT entries, with the sample values.
    pugi::xml_document info;
    // ProjectInfo holds the project variables as Base64 of their GBK XML.
    ASSERT_TRUE(GbkXml::load(info, Base64Decode(root.attribute("ProjectInfo").value())));
    int projectVars = 0;
    for (pugi::xml_node v : info.document_element().children()) {
        EXPECT_STREQ(v.attribute("VarType").value(), "PROJECT");
        ++projectVars;
        if (GbkXml::str(v.attribute("Name").value()) == QStringLiteral("工程名称")) {
            EXPECT_EQ(GbkXml::str(v.attribute("Content").value()), QStringLiteral("滨江花园一期3#住宅楼"));
        }
    }
    EXPECT_GT(projectVars, 5);

    // Each table's ParentID is a template of the library its dbid names.
    QHash<int, QHash<qint64, int>> kinds;   // dbid -> ItemID -> TypeID
    // Index 0 is the main library named by Patternkit. Index 1 is the path after "=" in
    // BorrowedDBs, e.g. "1=市政工程\\..." gives the municipal library.
    const QStringList libraries = {QStringLiteral("系统数据\\") + GbkXml::str(root.attribute("Patternkit").value()),
                                   QStringLiteral("系统数据\\") + GbkXml::str(root.attribute("BorrowedDBs").value()).section('=', 1)};
    for (int dbid = 0; dbid < libraries.size(); ++dbid) {
        const auto packet = libraryPacket(path(libraries.at(dbid)));
        ASSERT_TRUE(packet) << libraries.at(dbid).toStdString();
        for (const auto &row : packet->rows)
            kinds[dbid].insert(row[packet->fieldIndex("ItemID")].toLongLong(), row[packet->fieldIndex("TypeID")].toInt());
    }
    QSet<int> ids;
    int maxId = 0;
    bool borrowed = false;
    for (pugi::xml_node file : root.children("File")) {
        QStringList order;
        for (pugi::xml_attribute a : file.attributes())
            order << a.name();
        const int dbid = file.attribute("dbid").as_int(0);
        borrowed |= dbid != 0;
        // The dbid attribute appears only on tables of the borrowed library; the main library's
        // tables omit it.
        EXPECT_EQ(order, dbid ? QStringList({"ID", "Name", "ParentID", "FileObj", "CreateDate", "dbid"})
                              : QStringList({"ID", "Name", "ParentID", "FileObj", "CreateDate"}));
        const int id = file.attribute("ID").as_int();
        // IDs must be unique across all tables.
        EXPECT_FALSE(ids.contains(id));
        ids.insert(id);
        maxId = qMax(maxId, id);
        // A ParentID missing from its library yields -1 and fails, just as one that points at a
        // row other than a template does.
        EXPECT_EQ(kinds.value(dbid).value(file.attribute("ParentID").as_llong(), -1), 4) << id;
        EXPECT_TRUE(QDate::fromString(GbkXml::str(file.attribute("CreateDate").value()), "yyyy-MM-dd").isValid());
        TCell cell;
        EXPECT_TRUE(LoadSheetText(&cell, file.attribute("FileObj").value(), 0)) << id;
        int col = 0, row = 0, sheet = 0;
        // Each table's sheet must fill the project-name cell with the sample project's name.
        ASSERT_TRUE(cell.GetNameCell(QStringLiteral("工程名称"), col, row, sheet)) << id;
        EXPECT_EQ(cell.GetCellText(col, row, sheet), QStringLiteral("滨江花园一期3#住宅楼")) << id;
    }
    EXPECT_GE(ids.size(), 5);
    EXPECT_TRUE(borrowed);
    // IdentityBase must equal the largest table ID handed out.
    EXPECT_EQ(root.attribute("IdentityBase").as_int(), maxId);
}

} // namespace
