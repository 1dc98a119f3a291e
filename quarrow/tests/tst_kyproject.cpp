/*
 * Tests TKyProject, the model of a GBK-encoded XML project file whose CustomFiles root holds one
 * File element per table, together with TKyWorkSpace, the dated backup copies and the resolution
 * of library paths. Each test gets a fresh temporary home exported as QUARROW_HOME, so the project
 * file, the 工程文件/备份 backup folder and the 系统数据 library folder all fall inside it. The tests write
 * project bytes directly, load them, and run operations that each take the file path to save to.
 * They then compare the file on disk with what GbkXml's own writer or reader makes of the same
 * tree. Backups, and saves in background mode, finish off the calling thread, so tests call
 * WaitForBackup, WaitForWrites or WaitForAllWrites before reading the results.
 */
#include "KyProjectUnit.h"

#include "DelphiText.h"
#include "GbkText.h"
#include "GbkXml.h"
#include "SmallDisk.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Sheet text with raw CR LF pairs inside it, used to check that line breaks survive inside an
// attribute byte for byte.
const QString kSheetText = QStringLiteral("eJzLSM3JyVcozy/KSQEAGgQEXQ==\r\nAAAABBBBCCCC\r\nDD==");

// A project file as the new-project dialog writes it, plus optional root attributes and tables.
QByteArray projectBytes(const QString &extraRoot = {}, const QString &files = {})
{
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                       "<CustomFiles Patternkit=\"甲\\建筑工程资料.dbx\" IdentityBase=\"0\" "
                                       "ProjectInfo=\"PFByb2plY3RJbmZvcy8+\r\nAA==\"")
        + extraRoot + QStringLiteral(">\r\n") + files + QStringLiteral("</CustomFiles>\r\n");
    // Encoded as GBK to match the GB2312 declaration, so the bytes read as the program's own files
    // do.
    return Gbk::encode(xml);
}

// FileObj is "T" followed by the id, which lets later checks see that each table kept its own
// sheet text. The dbid attribute is left out for library 0.
QString fileElement(int id, const QString &name, int parent, int dbid = 0)
{
    return QStringLiteral("  <File ID=\"%1\" Name=\"%2\" ParentID=\"%3\" FileObj=\"T%1\" CreateDate=\"2024-03-05\"%4/>\r\n")
        .arg(id)
        .arg(name)
        .arg(parent)
        .arg(dbid ? QStringLiteral(" dbid=\"%1\"").arg(dbid) : QString());
}

// A file that cannot be opened reads the same as an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The ID attributes of the root's File children in document order. An unreadable file yields a
// single marker entry, so it can never compare equal to an expected list of ids.
QStringList fileIds(const QString &path)
{
    pugi::xml_document doc;
    QStringList ids;
    if (!GbkXml::loadFile(doc, path))
        return {QStringLiteral("<unreadable>")};
    for (pugi::xml_node node : doc.document_element().children("File"))
        ids << QString::fromUtf8(node.attribute("ID").value());
    return ids;
}

// The load result is ignored: a failed load leaves an empty document, and the value reads empty.
// Through present, a caller can tell an empty attribute from one that is absent.
QString rootAttr(const QString &path, const char *name, bool *present = nullptr)
{
    pugi::xml_document doc;
    GbkXml::loadFile(doc, path);
    const pugi::xml_attribute attr = doc.document_element().attribute(name);
    if (present)
        *present = bool(attr);
    return QString::fromUtf8(attr.value());
}

class KyProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Pointing QUARROW_HOME at the temporary folder moves the project, backup and library
        // folders into it. TearDown clears the variable again.
        qputenv("QUARROW_HOME", QFile::encodeName(home.path()));
        QDir(home.path()).mkpath(QStringLiteral("工程文件"));
        path = home.filePath(QStringLiteral("工程文件/一号教学楼.vdpk"));
    }
    void TearDown() override { qunsetenv("QUARROW_HOME"); }

    void writeProject(const QString &extraRoot = {}, const QString &files = {})
    {
        ASSERT_TRUE(writeAll(path, projectBytes(extraRoot, files)));
    }

    // Files only, sorted by name, so tests can compare against an exact list.
    QStringList backups(const QString &pattern = QStringLiteral("*")) const
    {
        return QDir(home.filePath(QStringLiteral("工程文件/备份"))).entryList({pattern}, QDir::Files, QDir::Name);
    }

    QTemporaryDir home;
    QString path;
};

} // namespace

TEST_F(KyProjectTest, NewProjectTakesFirstIdAndSavesGbkFileInStoredLayout)
{
    writeProject();
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    EXPECT_EQ(project.ProjectName(), QStringLiteral("一号教学楼"));
    EXPECT_EQ(project.GetNextFileId(), 1);

    const TNodeRec rec{5, project.GetNextFileId(), QStringLiteral("检验批质量验收记录 & <一>"), 12};
    ASSERT_TRUE(project.AddFileNode(path, rec, 0, QDate(2024, 3, 5), kSheetText));
    EXPECT_EQ(project.GetNextFileId(), 2);

    const QByteArray bytes = readAll(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>")) << bytes.left(60).constData();
    // GBK bytes, not UTF-8.
    EXPECT_TRUE(bytes.contains(QByteArray("\xBC\xEC\xD1\xE9\xC5\xFA")));   // 检验批
    EXPECT_FALSE(bytes.contains(QStringLiteral("检验批").toUtf8()));
    // The sheet text keeps its raw CR LF inside the attribute.
    EXPECT_TRUE(bytes.contains(kSheetText.toLatin1())) << bytes.constData();

    const QString text = Gbk::decode(bytes);
    // After one add, IdentityBase has moved from 0 to 1, and a GUID of 36 hex digits and dashes in
    // braces has been added. The attributes must keep their order.
    const QRegularExpression root(QStringLiteral(
        "<CustomFiles\\s+Patternkit=\"甲\\\\建筑工程资料\\.dbx\"\\s+IdentityBase=\"1\"\\s+"
        "ProjectInfo=\"PFByb2plY3RJbmZvcy8\\+\r\nAA==\"\\s+GUID=\"\\{[0-9A-F-]{36}\\}\"\\s*>"));
    EXPECT_TRUE(root.match(text).hasMatch()) << qPrintable(text.left(400));
    const QRegularExpression file(QStringLiteral(
        "<File\\s+ID=\"1\"\\s+Name=\"检验批质量验收记录 &amp; &lt;一&gt;\"\\s+ParentID=\"12\"\\s+"
        "FileObj=\"[^\"]*\"\\s+CreateDate=\"2024-03-05\"\\s*/>"));
    EXPECT_TRUE(file.match(text).hasMatch()) << qPrintable(text);
    // A table of library 0 carries no dbid attribute.
    EXPECT_FALSE(text.contains(QStringLiteral("dbid")));

    TKyProject reread;
    ASSERT_TRUE(reread.LoadProject(path));
    EXPECT_EQ(reread.GetFileObj(1), kSheetText);
    EXPECT_EQ(reread.GetFileNodeName(1), rec.Name);
    EXPECT_EQ(reread.GetProjectInfo(), QStringLiteral("PFByb2plY3RJbmZvcy8+\r\nAA=="));
}

TEST_F(KyProjectTest, BorrowedLibraryTablesCarryDbidAndListOnlyUnderTheirLibrary)
{
    writeProject();
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    ASSERT_TRUE(project.AddFileNode(path, {5, 1, QStringLiteral("施工日志"), 40}, 0, QDate(2024, 1, 2), kSheetText));
    ASSERT_TRUE(project.AddFileNode(path, {5, 2, QStringLiteral("隐蔽工程验收记录"), 40}, 2, QDate(2024, 1, 3), kSheetText));
    ASSERT_TRUE(project.AddFileNode(path, {5, 3, QStringLiteral("施工日志二"), 40}, 0, QDate(2024, 1, 4), kSheetText));

    EXPECT_TRUE(Gbk::decode(readAll(path)).contains(QRegularExpression(QStringLiteral("CreateDate=\"2024-01-03\"\\s+dbid=\"2\""))));

    QList<TTableRecord> own{{99, {}, 0, {}}};
    project.ListChildFiles(0, 40, own); // clears first
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(own[0].Id, 1);
    EXPECT_EQ(own[1].Id, 3);
    EXPECT_EQ(own[1].CreateDate, QStringLiteral("2024-01-04"));
    // The first argument is the library and the second the parent. The same parent under library 2
    // gives only the borrowed table, and parent 41 gives none.
    const QList<TTableRecord> borrowed = project.ListChildFiles(2, 40);
    ASSERT_EQ(borrowed.size(), 1);
    EXPECT_EQ(borrowed[0].Name, QStringLiteral("隐蔽工程验收记录"));
    EXPECT_TRUE(project.ListChildFiles(2, 41).isEmpty());
}

TEST_F(KyProjectTest, IdsAreNeverGivenTwice)
{
    // Deleting the newest table does not hand its id out again.
    writeProject();
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(project.AddFileNode(path, {5, project.GetNextFileId(), QStringLiteral("表"), 7}, 0, QDate(2024, 1, 1), kSheetText));
    // Deleting id 3 leaves the counter at 4; the id is not handed out again.
    ASSERT_TRUE(project.DeleteFileNode(path, 3));
    EXPECT_EQ(project.GetNextFileId(), 4);
    EXPECT_EQ(fileIds(path), (QStringList{"1", "2"}));

    // A counter below the ids in the file (edited or merged by hand) is raised on loading.
    struct Case { QString base; int next; };
    // The next id is the larger of the counter and the highest ID in the file, plus one, and a
    // counter that is no number counts as none. Base 2 with ids 9 and 4 gives 10, "abc" gives 10,
    // and 12 gives 13.
    const Case cases[] = {{QStringLiteral("2"), 10}, {QStringLiteral("abc"), 10}, {QStringLiteral("12"), 13}};
    for (const Case &c : cases) {
        QByteArray bytes = projectBytes({}, fileElement(9, QStringLiteral("甲"), 1) + fileElement(4, QStringLiteral("乙"), 1));
        bytes.replace("IdentityBase=\"0\"", "IdentityBase=\"" + c.base.toLatin1() + "\"");
        ASSERT_TRUE(writeAll(path, bytes));
        TKyProject loaded;
        ASSERT_TRUE(loaded.LoadProject(path));
        EXPECT_EQ(loaded.GetNextFileId(), c.next) << qPrintable(c.base);
    }
}

TEST_F(KyProjectTest, WhichOperationsRewriteTheFile)
{
    // Each case runs on a fresh load with the project file removed, so the file's reappearance
    // tells whether the operation saved.
    const QString files = fileElement(1, QStringLiteral("一"), 5) + fileElement(2, QStringLiteral("二"), 5)
        + fileElement(3, QStringLiteral("三"), 6);
    struct Case {
        const char *what;
        std::function<bool(TKyProject &, const QString &)> op;
        bool saved;
        QStringList ids; // order afterwards (when saved)
    };
    // A swap writes only when the first id comes before the second in the file, and it exchanges
    // their places: 1,3 turns 1 2 3 into 3 2 1. Swapping the other way round, with itself or with
    // a missing id returns true but writes nothing, as do a rename or delete of a missing id.
    // SetFileObj always writes, even for id -1 or a missing id, which later tests use as a plain
    // save.
    const Case cases[] = {
        {"swap earlier first", [](TKyProject &p, const QString &f) { return p.SwapFileNodes(f, 1, 3); }, true, {"3", "2", "1"}},
        {"swap neighbours", [](TKyProject &p, const QString &f) { return p.SwapFileNodes(f, 1, 2); }, true, {"2", "1", "3"}},
        {"swap the last two", [](TKyProject &p, const QString &f) { return p.SwapFileNodes(f, 2, 3); }, true, {"1", "3", "2"}},
        {"swap later first", [](TKyProject &p, const QString &f) { return p.SwapFileNodes(f, 3, 1); }, false, {}},
        {"swap with itself", [](TKyProject &p, const QString &f) { return p.SwapFileNodes(f, 2, 2); }, false, {}},
        {"swap missing", [](TKyProject &p, const QString &f) { return p.SwapFileNodes(f, 1, 8); }, false, {}},
        {"rename missing", [](TKyProject &p, const QString &f) { return p.RenameFileNode(f, 8, "x"); }, false, {}},
        {"delete missing", [](TKyProject &p, const QString &f) { return p.DeleteFileNode(f, 8); }, false, {}},
        {"delete", [](TKyProject &p, const QString &f) { return p.DeleteFileNode(f, 2); }, true, {"1", "3"}},
        {"sheet text empty", [](TKyProject &p, const QString &f) { return p.SetFileObj(f, 2, {}); }, true, {"1", "2", "3"}},
        {"sheet text id -1", [](TKyProject &p, const QString &f) { return p.SetFileObj(f, -1, "X"); }, true, {"1", "2", "3"}},
        {"sheet text missing id", [](TKyProject &p, const QString &f) { return p.SetFileObj(f, 8, "X"); }, true, {"1", "2", "3"}},
    };
    for (const Case &c : cases) {
        writeProject({}, files);
        TKyProject project;
        ASSERT_TRUE(project.LoadProject(path));
        // With the file gone, its reappearance after the operation is the sign that the operation
        // saved.
        ASSERT_TRUE(QFile::remove(path));
        EXPECT_TRUE(c.op(project, path)) << c.what;
        EXPECT_EQ(QFileInfo::exists(path), c.saved) << c.what;
        if (c.saved) {
            pugi::xml_document tree;
            tree.append_copy(project.GetRootNode());
            // The saved bytes must equal GbkXml's writer applied to a copy of the model's current
            // root.
            EXPECT_EQ(readAll(path), GbkXml::save(tree, true)) << c.what;
            EXPECT_EQ(fileIds(path), c.ids) << c.what;
            TKyProject reread;
            ASSERT_TRUE(reread.LoadProject(path));
            for (const QString &id : c.ids)
                EXPECT_EQ(reread.GetFileObj(id.toInt()), "T" + id) << c.what; // no sheet text replaced
        }
    }
}

TEST_F(KyProjectTest, LookupsOfMissingOrDamagedTables)
{
    // Damage on purpose: a ParentID that is not a number, two elements with ID 2, a dbid of "x",
    // and an element with no ID at all.
    writeProject({}, QStringLiteral("  <File ID=\"1\" Name=\"甲\" ParentID=\"abc\" FileObj=\"A\"/>\r\n"
                                    "  <File ID=\"2\" Name=\"乙\" ParentID=\"17\" FileObj=\"B\" dbid=\"x\"/>\r\n"
                                    "  <File ID=\"2\" Name=\"乙二\" ParentID=\"18\" FileObj=\"C\"/>\r\n"
                                    "  <File Name=\"无号\" ParentID=\"0\"/>\r\n"));
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    EXPECT_EQ(project.GetParentId(1), -1); // not a number: no template
    EXPECT_EQ(project.GetParentId(2), 17); // the first of two equal ids
    // An id that no element carries gives -1, the same as a damaged ParentID.
    EXPECT_EQ(project.GetParentId(5), -1);
    EXPECT_EQ(project.GetFileNodeName(2), QStringLiteral("乙"));
    EXPECT_EQ(project.GetFileObj(5), QString());
    EXPECT_EQ(project.GetFileNodeName(0), QStringLiteral("无号")); // a missing ID reads as 0
    // Elsewhere a damaged number reads as 0: the table with ParentID "abc" lists under 0.
    ASSERT_EQ(project.ListChildFiles(0, 0).size(), 2);
    EXPECT_EQ(project.ListChildFiles(0, 0)[0].Id, 1);
    EXPECT_EQ(project.ListChildFiles(0, 17).size(), 1); // dbid "x" is library 0
}

// The typed questions answer from the same elements as the lookups above, damaged ones included.
TEST_F(KyProjectTest, TableRecordsAnswerWithoutTheXml)
{
    // A Note element sits between the tables. Dates are stored in several forms, one of them not a
    // real date.
    writeProject({}, QStringLiteral("  <File ID=\"3\" Name=\"甲\" ParentID=\"40\" FileObj=\"A\" CreateDate=\"2024-03-05\"/>\r\n"
                                    "  <Note ID=\"4\"/>\r\n"
                                    "  <File ID=\"1\" Name=\"乙\" ParentID=\"x\" FileObj=\"B\" CreateDate=\"2024-3-5\" dbid=\"2\"/>\r\n"
                                    "  <File ID=\"3\" Name=\"重号\" ParentID=\"41\" FileObj=\"C\" CreateDate=\"20240305\"/>\r\n"
                                    "  <File Name=\"无号\" dbid=\"2\" CreateDate=\"2024-02-30\"/>\r\n"));
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    QStringList all;
    // Each record is formatted as id:name:parent:library:date. Damaged numbers read as 0, the
    // element without an ID reads as id 0, and CreateDate is kept exactly as stored, not
    // normalised.
    for (const TTableRecord &t : project.Tables())
        all << QStringLiteral("%1:%2:%3:%4:%5").arg(t.Id).arg(t.Name).arg(t.ParentId).arg(t.LibraryId).arg(t.CreateDate);
    EXPECT_EQ(all, (QStringList{QStringLiteral("3:甲:40:0:2024-03-05"), QStringLiteral("1:乙:0:2:2024-3-5"),
                                QStringLiteral("3:重号:41:0:20240305"), QStringLiteral("0:无号:0:2:2024-02-30")}));
    EXPECT_EQ(project.TableCount(), 4);
    QList<int> borrowed;
    // Library 2's tables come in document order: ID 1, then the element without an ID.
    for (const TTableRecord &t : project.TablesOfLibrary(2))
        borrowed << t.Id;
    EXPECT_EQ(borrowed, (QList<int>{1, 0}));

    ASSERT_TRUE(project.Table(3));
    EXPECT_EQ(project.Table(3)->Name, QStringLiteral("甲")); // the first of two equal ids
    // The rebuilt TNodeRec carries 5 as its Kind, the value every add in these tests passes first.
    EXPECT_EQ(project.Table(3)->NodeRec().Kind, 5);
    EXPECT_FALSE(project.Table(4)); // an element that is no table
    EXPECT_TRUE(project.HasTable(0));
    EXPECT_FALSE(project.HasTable(9));
    // The sheet text comes back as bytes; an id that no table has gives an empty array.
    EXPECT_EQ(project.GetSheetText(1), QByteArray("B"));
    EXPECT_EQ(project.GetSheetText(9), QByteArray());

    struct DateCase { const char *stored; QDate date; };
    // Only year-month-day with dashes is accepted, with or without leading zeros. The compact
    // form, 30 February, an empty string, a leading blank and trailing characters all give a null
    // QDate.
    const DateCase dates[] = {{"2024-03-05", QDate(2024, 3, 5)}, {"2024-3-5", QDate(2024, 3, 5)}, {"20240305", {}},
                              {"2024-02-30", {}}, {"", {}}, {" 2024-03-05", {}}, {"2024-03-05x", {}}};
    for (const DateCase &c : dates) {
        TTableRecord rec;
        rec.CreateDate = QString::fromLatin1(c.stored);
        EXPECT_EQ(rec.Created(), c.date) << c.stored;
    }
}

TEST_F(KyProjectTest, TheLibraryAProjectNamesIsReadFromItsFirstTagAlone)
{
    const QString folder = QDir(home.path()).filePath(QStringLiteral("系统数据"));
    struct Case { const char *what; QByteArray bytes; QString expected; };
    // Only the root element's Patternkit counts. A comment before the root, a root without
    // Patternkit, or bytes that are not XML give an empty path. A path reaching outside the
    // library folder resolves to the folder itself.
    const Case cases[] = {
        {"own library", projectBytes(), folder + QStringLiteral("/甲/建筑工程资料.dbx")},
        {"no Patternkit", Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><CustomFiles IdentityBase=\"0\"/>")), {}},
        {"outside the library folder", projectBytes().replace(Gbk::encode(QStringLiteral("甲\\建筑工程资料.dbx")), "..\\x.dbx"),
         folder + "/"},
        {"comment first", "<!-- x --><CustomFiles Patternkit=\"a.dbx\"/>", {}},
        {"not XML", "PK\x03\x04", {}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(writeAll(path, c.bytes));
        EXPECT_EQ(TKyProject::LibraryFileNamedBy(path), c.expected) << c.what;
    }
    // A missing file gives an empty path. Reading the library never counts as an opening, so no
    // backup is left behind.
    EXPECT_EQ(TKyProject::LibraryFileNamedBy(home.filePath(QStringLiteral("无此文件.vdpk"))), QString());
    EXPECT_TRUE(backups().isEmpty());
}

TEST_F(KyProjectTest, AnInspectedProjectAnswersButNeverWrites)
{
    writeProject({}, fileElement(1, QStringLiteral("一"), 5));
    const QByteArray before = readAll(path);
    TKyProject project;
    ASSERT_TRUE(project.Inspect(path));
    EXPECT_EQ(project.ProjectName(), QStringLiteral("一号教学楼"));
    EXPECT_EQ(project.GetFileNodeName(1), QStringLiteral("一"));
    // Inspecting makes no GUID, so nothing is there to read.
    EXPECT_EQ(project.GetProjectGuid(false), QString());
    // Every write attempt on an inspected project fails with an error message and leaves the
    // file's bytes as they were.
    EXPECT_FALSE(project.SetFileObj(path, 1, kSheetText));
    EXPECT_FALSE(project.LastError().isEmpty());
    EXPECT_FALSE(project.SaveBackupCopy(QStringLiteral(".tmp")));
    EXPECT_EQ(readAll(path), before);
    EXPECT_TRUE(backups().isEmpty());
    // A later load of the same model is an ordinary one again.
    ASSERT_TRUE(project.LoadProject(path));
    EXPECT_TRUE(project.SetFileObj(path, 1, kSheetText));
    EXPECT_FALSE(project.Inspect(home.filePath(QStringLiteral("无此文件.vdpk"))));
}

// Large projects keep their tables in shared chunks; every change must land on the right table
// wherever it falls, and the file must list them as a plain list would.
TEST_F(KyProjectTest, ChangesAcrossAThousandTablesMatchAPlainList)
{
    QString files;
    struct Table { int id; QString name; int lib; };
    QList<Table> expected;
    for (int id = 1; id <= 1000; ++id) {
        // Parents cycle through 0 to 6, and every fifth table belongs to library 2.
        files += fileElement(id, QStringLiteral("表%1").arg(id), id % 7, id % 5 == 0 ? 2 : 0);
        expected.append({id, QStringLiteral("表%1").arg(id), id % 5 == 0 ? 2 : 0});
    }
    writeProject({}, files);
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    project.SetWriteMode(TKyProject::WriteMode::Background);
    // A fixed seed makes each run perform the same 300 steps, so a failure can be repeated.
    QRandomGenerator random(1000);
    int nextId = 1001;
    const auto indexOf = [&](int id) {
        for (int i = 0; i < expected.size(); ++i)
            if (expected[i].id == id)
                return i;
        return -1;
    };
    for (int step = 0; step < 300; ++step) {
        const int at = int(random.bounded(int(expected.size())));
        const int id = expected[at].id;
        switch (random.bounded(5)) {
        case 0:
            ASSERT_TRUE(project.DeleteFileNode(path, id));
            expected.removeAt(at);
            break;
        case 1: {
            // random.bounded gives 0 up to size-at-1, so later runs from at+1 to size. The value
            // size means there is no partner and the step does nothing. A real partner always
            // comes after id in the file, so this swap is one that saves.
            const int later = at + 1 + int(random.bounded(int(expected.size()) - at));
            if (later >= expected.size())
                break;
            ASSERT_TRUE(project.SwapFileNodes(path, id, expected[later].id));
            expected.swapItemsAt(at, later);
            break;
        }
        case 2:
            ASSERT_TRUE(project.RenameFileNode(path, id, QStringLiteral("改%1").arg(step)));
            expected[at].name = QStringLiteral("改%1").arg(step);
            break;
        case 3:
            // New tables go to library 0 under parent 3 and take ids from 1001 upward, above every
            // loaded id.
            ASSERT_TRUE(project.AddFileNode(path, {5, nextId, QStringLiteral("新%1").arg(nextId), 3}, 0, QDate(2024, 1, 1), kSheetText));
            expected.append({nextId, QStringLiteral("新%1").arg(nextId), 0});
            ++nextId;
            break;
        default:
            // A new sheet text changes no name or order, so the expected list stays as it is.
            ASSERT_TRUE(project.SetFileObj(path, id, QStringLiteral("S%1").arg(step)));
            break;
        }
        // After every step, a random table's name must already match, even though the saves are
        // still queued.
        const int probe = expected[int(random.bounded(int(expected.size())))].id;
        ASSERT_EQ(project.GetFileNodeName(probe), expected[indexOf(probe)].name) << step;
    }
    ASSERT_TRUE(project.WaitForWrites()) << qPrintable(project.LastError());
    QStringList want;
    for (const Table &t : expected)
        want << QString::number(t.id);
    EXPECT_EQ(fileIds(path), want);
    // The file holds each table's last name: a renamed one never keeps the form written before.
    TKyProject reread;
    ASSERT_TRUE(reread.LoadProject(path));
    for (const Table &t : expected)
        ASSERT_EQ(reread.GetFileNodeName(t.id), t.name) << t.id;
    QList<int> borrowed, listed;
    for (const Table &t : expected)
        if (t.lib == 2)
            borrowed << t.id;
    for (const TTableRecord &t : project.TablesOfLibrary(2))
        listed << t.Id;
    EXPECT_EQ(listed, borrowed);
    EXPECT_EQ(project.TableCount(), expected.size());
    // An empty spec together with library 2 drops library 2 and every table that borrowed from it,
    // in memory as well as in the count.
    EXPECT_TRUE(project.SetBorrowedLibraries(path, QString(), 2));
    EXPECT_TRUE(project.TablesOfLibrary(2).isEmpty());
    EXPECT_EQ(project.TableCount(), expected.size() - borrowed.size());
}

// What a save writes of a table that did not change is kept for the saves after it: names that
// are not written as they stand (GBK, or holding "&") and long sheet texts, which go to the file
// straight from memory. Every save must write the tables as they are now, byte for byte as the
// XML writer writes them, whatever changed before.
TEST_F(KyProjectTest, EverySaveWritesTheTablesAsTheyAreNow)
{
    const QString longText = QStringLiteral("eJzLSM3JyVcozy/KSQEAGgQEXQ==\r\n").repeated(20);
    // The stored "A&amp;B" reads as A&B, the first row's name, so round 0 renames nothing and
    // writes the forms that were loaded.
    QString files = fileElement(1, QStringLiteral("表一"), 0) + fileElement(2, QStringLiteral("A&amp;B"), 0)
        + fileElement(3, QStringLiteral("plain"), 0);
    files.replace(QStringLiteral("FileObj=\"T1\""), QStringLiteral("FileObj=\"%1\"").arg(longText));
    writeProject({}, files);
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    // Each row holds the names for ids 1 to 3, and a table is renamed only when its name differs.
    // Row three gives id 3 the literal text "是&amp;", which must be escaped again when written.
    const QStringList renames[] = {{QStringLiteral("表一"), QStringLiteral("A&B"), QStringLiteral("plain")},
                                   {QStringLiteral("改一"), QStringLiteral("C<D"), QStringLiteral("plain")},
                                   {QStringLiteral("改一"), QStringLiteral("C<D"), QStringLiteral("是&amp;")},
                                   {QStringLiteral("plain"), QStringLiteral("E\"F"), QStringLiteral("是&amp;")}};
    int round = 0;
    for (const QStringList &names : renames) {
        for (int id = 1; id <= 3; ++id) {
            if (project.GetFileNodeName(id) != names[id - 1]) {
                ASSERT_TRUE(project.RenameFileNode(path, id, names[id - 1]));
            }
        }
        // Saves that change something else write the kept forms again.
        for (int save = 0; save < 2; ++save, ++round) {
            // Odd rounds write the long text and even rounds a short "S" text, to ids 1, 2 and 3
            // in turn, so the saved text moves between tables.
            const QString text = round % 2 ? longText : QStringLiteral("S%1").arg(round);
            ASSERT_TRUE(project.SetFileObj(path, 1 + round % 3, text));
            pugi::xml_document tree;
            tree.append_copy(project.GetRootNode());
            // The file must match the writer's output exactly after every save, whatever was kept
            // from earlier saves.
            ASSERT_EQ(readAll(path), GbkXml::save(tree, true)) << round;
            TKyProject reread;
            ASSERT_TRUE(reread.LoadProject(path));
            for (int id = 1; id <= 3; ++id) {
                ASSERT_EQ(reread.GetFileNodeName(id), names[id - 1]) << id << " " << round;
                ASSERT_EQ(reread.GetFileObj(id), project.GetFileObj(id)) << id << " " << round;
            }
        }
    }
}

TEST_F(KyProjectTest, LibrarySpecAndDroppingABorrowedLibrary)
{
    writeProject({}, fileElement(1, QStringLiteral("一"), 5) + fileElement(2, QStringLiteral("二"), 5, 1)
                         + fileElement(3, QStringLiteral("三"), 5, 2) + fileElement(4, QStringLiteral("四"), 6, 1));
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    // The spec starts with "0=" followed by the root's Patternkit.
    EXPECT_EQ(project.GetLibrarySpec(), QStringLiteral("0=甲\\建筑工程资料.dbx"));

    ASSERT_TRUE(project.AddBorrowedLibrary(path, QStringLiteral("1=市政工程.dbx")));
    ASSERT_TRUE(project.AddBorrowedLibrary(path, QStringLiteral("2=乙\\安装工程.dbx")));
    EXPECT_EQ(project.GetLibrarySpec(), QStringLiteral("0=甲\\建筑工程资料.dbx|1=市政工程.dbx|2=乙\\安装工程.dbx"));
    // BorrowedDBs keeps only the borrowed entries, joined by '|'.
    EXPECT_EQ(rootAttr(path, "BorrowedDBs"), QStringLiteral("1=市政工程.dbx|2=乙\\安装工程.dbx"));

    // The spec given replaces the borrowed list, and library 1's tables, ids 2 and 4, go with it.
    ASSERT_TRUE(project.SetBorrowedLibraries(path, QStringLiteral("2=乙\\安装工程.dbx"), 1));
    EXPECT_EQ(fileIds(path), (QStringList{"1", "3"}));
    ASSERT_TRUE(project.SetBorrowedLibraries(path, QString(), 2));
    bool present = false;
    // Once the last borrowed library is dropped, the attribute stays but is empty.
    EXPECT_EQ(rootAttr(path, "BorrowedDBs", &present), QString());
    EXPECT_TRUE(present);
    EXPECT_EQ(fileIds(path), (QStringList{"1"}));
    EXPECT_EQ(project.GetLibrarySpec(), QStringLiteral("0=甲\\建筑工程资料.dbx"));
}

TEST_F(KyProjectTest, LibraryPathsStayInsideTheLibraryFolder)
{
    const QString folder = QDir(home.path()).filePath(QStringLiteral("系统数据"));
    struct Case { QString stored; QString expected; };
    const Case cases[] = {
        {QStringLiteral("甲\\建筑工程资料.dbx"), folder + QStringLiteral("/甲/建筑工程资料.dbx")},
        {QStringLiteral("建筑工程资料.dbx"), folder + QStringLiteral("/建筑工程资料.dbx")},
        {QStringLiteral("..\\..\\etc\\passwd"), folder + "/"},
        {QStringLiteral("甲\\..\\..\\x.dbx"), folder + "/"},
        {QStringLiteral("/etc/passwd"), folder + "/"},
        {QStringLiteral("C:\\Windows\\x.dbx"), folder + "/"},
        {QStringLiteral("\\\\server\\share\\x.dbx"), folder + "/"},
        {QString(), folder + "/"},
    };
    for (const Case &c : cases) {
        // QDir::cleanPath drops a trailing slash, so one is added back wherever the expected path
        // ends in one. Every rejected form, the empty one included, resolves to the library folder
        // itself.
        EXPECT_EQ(QDir::cleanPath(TKyProject::ResolveLibraryFile(c.stored)) + (c.expected.endsWith('/') ? "/" : ""),
                  c.expected)
            << qPrintable(c.stored);
    }

    QByteArray bytes = projectBytes();
    bytes.replace(Gbk::encode(QStringLiteral("甲\\建筑工程资料.dbx")), "..\\..\\secret.dbx");
    ASSERT_TRUE(writeAll(path, bytes));
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    // A project whose Patternkit climbs out of the folder still loads, but its library file is
    // only the folder.
    EXPECT_EQ(project.GetLibraryFile(), folder + "/");
}

TEST_F(KyProjectTest, AFileThatDidNotLoadIsNeverOverwritten)
{
    struct Case { const char *what; QByteArray bytes; bool exists; QString reason = {}; };
    // A table nested a hundred thousand levels deep: its reader once ran out of stack.
    QByteArray deep = projectBytes({}, fileElement(1, QStringLiteral("一"), 5));
    // Replaces the File's self-closing end with 120000 nested x elements, deeper than
    // GbkXml::MaxDepth.
    deep.replace("/>\r\n</CustomFiles>", QByteArray(">") + QByteArray("<x>").repeated(120000)
                                               + QByteArray("</x>").repeated(120000) + "</File></CustomFiles>");
    const Case cases[] = {
        {"missing", {}, false},
        {"not XML", QByteArray("PK\x03\x04 this is a zip, not a project"), true},
        {"cut off", projectBytes({}, fileElement(1, QStringLiteral("一"), 5)).left(150), true},
        {"empty", QByteArray(), true},
        {"nested too deep", deep, true, QString::number(GbkXml::MaxDepth)},
    };
    for (const Case &c : cases) {
        QFile::remove(path);
        if (c.exists) {
            ASSERT_TRUE(writeAll(path, c.bytes));
        }
        // The workspace's own project object is checked afterwards: it stays unloaded with an
        // empty name, next id 1 and no tables.
        TKyWorkSpace workspace;
        TKyProject &project = *workspace.GetProject();
        EXPECT_FALSE(workspace.LoadProject(path)) << c.what;
        EXPECT_TRUE(project.LastError().contains(c.reason)) << c.what << ": " << qPrintable(project.LastError());
        EXPECT_FALSE(project.IsLoaded());
        EXPECT_EQ(project.ProjectName(), QString()) << c.what;
        EXPECT_EQ(project.GetNextFileId(), 1);
        EXPECT_TRUE(project.ListChildFiles(0, 0).isEmpty());
        // With no project loaded, the workspace's library file is just the library folder.
        EXPECT_EQ(workspace.GetLibraryFile(), QDir(home.path()).filePath(QStringLiteral("系统数据")) + "/");
        EXPECT_TRUE(backups().isEmpty()) << c.what;

        // Every kind of write is refused, with an error, and the file keeps the bytes it had or
        // stays missing.
        EXPECT_FALSE(project.SetProjectInfo(path, QStringLiteral("AAAA"))) << c.what;
        EXPECT_FALSE(project.LastError().isEmpty());
        EXPECT_FALSE(project.AddFileNode(path, {5, 1, "x", 1}, 0, QDate::currentDate(), kSheetText));
        EXPECT_FALSE(project.SetFileObj(path, 1, kSheetText));
        EXPECT_FALSE(project.AddBorrowedLibrary(path, QStringLiteral("1=a.dbx")));
        EXPECT_FALSE(project.SaveBackupCopy(QStringLiteral(".tmp")));
        EXPECT_EQ(QFileInfo::exists(path), c.exists) << c.what;
        EXPECT_EQ(readAll(path), c.bytes) << c.what;
        EXPECT_TRUE(backups().isEmpty()) << c.what;
    }
}

TEST_F(KyProjectTest, FailedSaveKeepsTheChangeForTheNextSave)
{
    writeProject();
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    const QString nowhere = home.filePath(QStringLiteral("无此目录/工程.vdpk"));
    // A save to a folder that does not exist fails and creates nothing, but the new ProjectInfo
    // stays in memory.
    EXPECT_FALSE(project.SetProjectInfo(nowhere, QStringLiteral("QkJC")));
    EXPECT_FALSE(project.LastError().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    // A save to the real path with id -1 changes no table, yet writes the ProjectInfo kept from
    // the failed save.
    ASSERT_TRUE(project.SetFileObj(path, -1, {}));
    EXPECT_EQ(rootAttr(path, "ProjectInfo"), QStringLiteral("QkJC"));
}

TEST_F(KyProjectTest, OpeningWritesOneBakPerDayForAProjectWithGuid)
{
    const QString guid = QStringLiteral("{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}");
    writeProject(QStringLiteral(" GUID=\"%1\"").arg(guid));
    const QString expected = TKyProject::MakeBackupFileName(guid, QStringLiteral("一号教学楼"), QStringLiteral(".bak"));
    // The name is the GUID, then today's date and the project name in brackets, then the
    // extension.
    EXPECT_EQ(expected, guid + "(" + QDate::currentDate().toString("yyyy-MM-dd") + ";一号教学楼).bak");

    TKyProject first;
    // The first opening adds table 1. The second opening's copy must hold exactly that, not table
    // 2 added after it.
    ASSERT_TRUE(first.LoadProject(path));
    ASSERT_TRUE(first.AddFileNode(path, {5, 1, QStringLiteral("第二次打开前加的表"), 3}, 0, QDate(2024, 5, 1), kSheetText));
    TKyProject second;
    ASSERT_TRUE(second.LoadProject(path));
    // A change made while the opening's copy may still be on its way does not reach the copy.
    ASSERT_TRUE(second.AddFileNode(path, {5, 2, QStringLiteral("打开后加的表"), 3}, 0, QDate(2024, 5, 2), kSheetText));
    ASSERT_TRUE(second.WaitForBackup());
    EXPECT_EQ(backups(), QStringList{expected});
    EXPECT_EQ(second.LastBackupFile(), TKyProject::GetBackupFolder() + expected);
    EXPECT_EQ(fileIds(second.LastBackupFile()), QStringList{"1"}); // the content at the second opening

    // The auto-backup copy sits beside it under its own extension and leaves the project alone.
    const QByteArray before = readAll(path);
    // The auto-backup copy takes the .tmp extension in the backup folder and leaves the project
    // file's bytes alone.
    ASSERT_TRUE(second.SaveBackupCopy(QStringLiteral(".tmp")));
    EXPECT_EQ(backups(QStringLiteral("*.tmp")).size(), 1);
    EXPECT_EQ(readAll(path), before);
}

TEST_F(KyProjectTest, AProjectWithoutGuidGetsOneAtEachOpeningUntilSaved)
{
    writeProject();
    {
        // Each opening of a project without a GUID makes a new one in memory only. The first 38
        // characters of a backup name, a braced GUID, therefore differ between the two copies.
        TKyProject a, b;
        ASSERT_TRUE(a.LoadProject(path));
        ASSERT_TRUE(b.LoadProject(path));
        bool present = true;
        rootAttr(path, "GUID", &present);
        EXPECT_FALSE(present); // opening alone does not write the project file
        ASSERT_TRUE(a.WaitForBackup());
        ASSERT_TRUE(b.WaitForBackup());
        const QStringList names = backups();
        ASSERT_EQ(names.size(), 2);
        EXPECT_NE(names[0].left(38), names[1].left(38));
        EXPECT_TRUE(Delphi::isGuidText(a.GetProjectGuid(false)));
        // The document differs from the file by its new GUID, and the copy holds it.
        EXPECT_EQ(rootAttr(a.LastBackupFile(), "GUID"), a.GetProjectGuid(false));
    }

    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    const QString guid = project.GetProjectGuid(false);
    // The first save writes the GUID. From then on, every opening keeps it, and that day's backup
    // name starts with it.
    ASSERT_TRUE(project.SetProjectInfo(path, QStringLiteral("QUJD")));
    EXPECT_EQ(rootAttr(path, "GUID"), guid);
    TKyProject again;
    ASSERT_TRUE(again.LoadProject(path));
    EXPECT_EQ(again.GetProjectGuid(false), guid);
    EXPECT_TRUE(QFileInfo(again.LastBackupFile()).fileName().startsWith(guid));
    EXPECT_EQ(backups(guid + "*").size(), 1);
}

TEST_F(KyProjectTest, AProjectBuiltByAProgramCarriesNoGuidAndLeavesNoBackup)
{
    TKyProject project;
    ASSERT_TRUE(project.CreateProject(path, QStringLiteral("甲\\建筑工程资料.dbx"), QStringLiteral("QUJD")))
        << qPrintable(project.LastError());
    ASSERT_TRUE(project.AddBorrowedLibrary(path, QStringLiteral("1=乙\\市政.dbx")));
    ASSERT_TRUE(project.AddFileNode(path, TNodeRec{5, project.GetNextFileId(), QStringLiteral("甲表"), 12}, 0,
                                    QDate(2024, 3, 5), kSheetText));
    ASSERT_TRUE(project.AddFileNode(path, TNodeRec{5, project.GetNextFileId(), QStringLiteral("乙表"), 7}, 1,
                                    QDate(2024, 4, 6), kSheetText));
    // A static wait that covers every pending write, not just this object's.
    TKyProject::WaitForAllWrites();
    bool present = true;
    rootAttr(path, "GUID", &present);
    // A project built by CreateProject has no GUID until it is opened, so no backup is made for
    // it.
    EXPECT_FALSE(present);
    EXPECT_TRUE(backups().isEmpty());

    // It opens as any project: every copy then gets a GUID of its own.
    TKyProject opened;
    ASSERT_TRUE(opened.LoadProject(path));
    EXPECT_EQ(opened.GetLibrarySpec(), QStringLiteral("0=甲\\建筑工程资料.dbx|1=乙\\市政.dbx"));
    EXPECT_EQ(opened.GetProjectInfo(), QStringLiteral("QUJD"));
    const QList<TTableRecord> tables = opened.Tables();
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[1].Id, 2);
    EXPECT_EQ(tables[1].LibraryId, 1);
    EXPECT_EQ(tables[1].CreateDate, QStringLiteral("2024-04-06"));
    // The next id follows the two tables that were added.
    EXPECT_EQ(opened.GetNextFileId(), 3);
    EXPECT_TRUE(Delphi::isGuidText(opened.GetProjectGuid(false)));

    // A file that cannot be written leaves nothing open for changes.
    TKyProject nowhere;
    // A path in a missing folder fails to create. The later add of a borrowed library is refused
    // too, since nothing was left open.
    EXPECT_FALSE(nowhere.CreateProject(home.filePath(QStringLiteral("无此文件夹/x.vdpk")), QStringLiteral("a.dbx"), {}));
    EXPECT_FALSE(nowhere.LastError().isEmpty());
    EXPECT_FALSE(nowhere.AddBorrowedLibrary(home.filePath(QStringLiteral("无此文件夹/x.vdpk")), QStringLiteral("1=b")));
}

TEST_F(KyProjectTest, AMalformedGuidNeverReachesABackupFileName)
{
    // A path climbing out of the folder, a GUID that is too short, one without braces, and one
    // with a non-hex digit: each must be replaced by a fresh GUID.
    const QString bad[] = {QStringLiteral("../../../../tmp/escape"), QStringLiteral("{1234}"),
                           QStringLiteral("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D"),
                           QStringLiteral("{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5G}")};
    for (const QString &guid : bad) {
        QDir(home.filePath(QStringLiteral("工程文件/备份"))).removeRecursively();
        writeProject(QStringLiteral(" GUID=\"%1\"").arg(guid));
        TKyProject project;
        ASSERT_TRUE(project.LoadProject(path)) << qPrintable(guid);
        ASSERT_TRUE(project.WaitForBackup());
        const QString fresh = project.GetProjectGuid(false);
        EXPECT_TRUE(Delphi::isGuidText(fresh)) << qPrintable(fresh);
        const QStringList names = backups();
        ASSERT_EQ(names.size(), 1) << qPrintable(guid);
        EXPECT_TRUE(names[0].startsWith(fresh)) << qPrintable(names[0]);
        // The dummy name x gives the backup folder's absolute path, which the backup must sit
        // directly inside.
        EXPECT_EQ(QFileInfo(project.LastBackupFile()).absolutePath(),
                  QFileInfo(home.filePath(QStringLiteral("工程文件/备份/x"))).absolutePath());
    }
}

TEST_F(KyProjectTest, ABackupThatCannotBeWrittenDoesNotStopTheOpening)
{
    writeProject(QStringLiteral(" GUID=\"{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}\""));
    // A plain file takes the backup folder's name, so the backup cannot be written. The opening
    // and later edits still succeed.
    ASSERT_TRUE(writeAll(home.filePath(QStringLiteral("工程文件/备份")), "a file where the folder should be"));
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    EXPECT_FALSE(project.WaitForBackup());
    EXPECT_TRUE(project.LastError().contains(QStringLiteral("备份")));
    EXPECT_EQ(project.LastBackupFile(), QString());
    EXPECT_TRUE(project.AddFileNode(path, {5, 1, QStringLiteral("表"), 2}, 0, QDate(2024, 1, 1), kSheetText));
    EXPECT_FALSE(project.SaveBackupCopy(QStringLiteral(".tmp")));
}

namespace {

// Every node with its name, value and attributes, in order.
QString dumpTree(pugi::xml_node node)
{
    // Records each node's type as a number, its name, its value, then its attributes and children,
    // all in brackets. Any difference in content, order or nesting changes the string.
    QString out = QStringLiteral("[%1|%2|%3").arg(int(node.type())).arg(QString::fromUtf8(node.name()),
                                                                          QString::fromUtf8(node.value()));
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        out += QStringLiteral(" %1=%2").arg(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        out += dumpTree(c);
    return out + QLatin1Char(']');
}

} // namespace

// Opening parses plain GBK project files in place and sends everything else to the general XML
// reader: both must give the tree the reader gives.
TEST_F(KyProjectTest, ProjectFilesOfEveryKindLoadAsTheXmlReaderReadsThem)
{
    // The counter 9 lies above the ids in the file and the GUID is well formed, so opening adds
    // nothing to the root and the trees can match exactly.
    const QString guid = QStringLiteral(" IdentityBase=\"9\" GUID=\"{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}\"");
    const QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<CustomFiles Patternkit=\"建筑.dbx\"") + guid;
    const QString table = QStringLiteral("<File ID=\"1\" Name=\"检验批&amp;记录 &lt;一&gt;\" ParentID=\"3\" "
                                         "FileObj=\"QUJD\r\nREVG\r\n\" CreateDate=\"2024-03-05\" dbid=\"2\"/>");
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"plain GBK", Gbk::encode(head + QStringLiteral(">\r\n") + table + QStringLiteral("<File ID=\"2\" Name=\"\"/></CustomFiles>"))},
        {"GBK text between elements", Gbk::encode(head + QStringLiteral(">施工日志") + table + QStringLiteral("尾</CustomFiles>"))},
        {"character reference", Gbk::encode(head + QStringLiteral(">") + table
                                            + QStringLiteral("<File ID=\"2\" Name=\"&#x4E2D;楼\"/></CustomFiles>"))},
        {"comment and CDATA", Gbk::encode(head + QStringLiteral("><!-- 注释 -->") + table
                                          + QStringLiteral("<![CDATA[甲]]></CustomFiles>"))},
        {"element name in GBK", Gbk::encode(head + QStringLiteral(">") + table + QStringLiteral("<附件 ID=\"2\"/></CustomFiles>"))},
        {"UTF-8 declared", (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CustomFiles Patternkit=\"建筑.dbx\"")
                            + guid + QStringLiteral(">") + table + QStringLiteral("</CustomFiles>")).toUtf8()},
        {"no declaration", Gbk::encode(QStringLiteral("<CustomFiles Patternkit=\"建筑.dbx\"") + guid
                                       + QStringLiteral(">") + table + QStringLiteral("</CustomFiles>"))},
        {"byte order mark", QByteArray("\xEF\xBB\xBF") + (head + QStringLiteral(">") + table + QStringLiteral("</CustomFiles>")).toUtf8()},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(writeAll(path, c.bytes));
        pugi::xml_document expected;
        // The general reader's tree for the same bytes, which the opening must reproduce.
        ASSERT_TRUE(GbkXml::load(expected, c.bytes)) << c.what;
        TKyProject project;
        ASSERT_TRUE(project.LoadProject(path)) << c.what;
        EXPECT_EQ(dumpTree(project.GetRootNode()), dumpTree(expected.document_element())) << c.what;
        // The backup of this case must finish before the next case overwrites the file.
        ASSERT_TRUE(project.WaitForBackup()) << c.what;
    }
    ASSERT_TRUE(writeAll(path, cases[0].bytes));
    TKyProject project;
    ASSERT_TRUE(project.LoadProject(path));
    // Entities in the name and the raw CR LF in the sheet text come back decoded.
    EXPECT_EQ(project.GetFileNodeName(1), QStringLiteral("检验批&记录 <一>"));
    EXPECT_EQ(project.GetFileObj(1), QStringLiteral("QUJD\r\nREVG\r\n"));
    EXPECT_EQ(project.ListChildFiles(2, 3).size(), 1);
}

// An opening holds its copy back while its window is shown; the copy must still always come: when
// the hold goes, when anyone waits for a write or a backup (no deadlock behind the held copy), and
// after the time limit when the hold is never let go.
TEST_F(KyProjectTest, AHeldBackupWaitsUntilReleasedOrWaitedForAndIsAlwaysWritten)
{
    const QString guid = QStringLiteral("{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}");
    writeProject(QStringLiteral(" GUID=\"%1\"").arg(guid));
    const QString expected = TKyProject::MakeBackupFileName(guid, QStringLiteral("一号教学楼"), QStringLiteral(".bak"));
    // Polls every 5 ms until the backup finishes or the given number of milliseconds has passed.
    const auto finishesWithin = [](TKyProject &project, int ms) {
        QElapsedTimer timer;
        timer.start();
        while (!project.BackupFinished() && timer.elapsed() < ms)
            QThread::msleep(5);
        return project.BackupFinished();
    };
    const struct {
        const char *what;
        std::function<void(TKyProject &, std::shared_ptr<void> &)> then;
    } cases[] = {
        {"released", [&](TKyProject &p, std::shared_ptr<void> &hold) {
             hold.reset();
             EXPECT_TRUE(finishesWithin(p, 1000));
         }},
        {"a save waited for", [&](TKyProject &p, std::shared_ptr<void> &) {
             ASSERT_TRUE(p.AddFileNode(path, {5, 1, QStringLiteral("打开时加的表"), 3}, 0, QDate(2024, 5, 1), kSheetText));
         }},
        {"the backup waited for", [&](TKyProject &p, std::shared_ptr<void> &) { EXPECT_TRUE(p.WaitForBackup()); }},
        {"never released", [&](TKyProject &p, std::shared_ptr<void> &) { EXPECT_TRUE(finishesWithin(p, 5000)); }},
    };
    for (const auto &c : cases) {
        QDir(TKyProject::GetBackupFolder()).removeRecursively();
        // While the returned pointer lives, an opening's copy waits. Fifty milliseconds later it
        // must still be pending, with no file written.
        std::shared_ptr<void> hold = TKyProject::HoldBackups();
        TKyProject project;
        ASSERT_TRUE(project.LoadProject(path)) << c.what;
        QThread::msleep(50);
        EXPECT_FALSE(project.BackupFinished()) << c.what;
        EXPECT_TRUE(backups().isEmpty()) << c.what;
        c.then(project, hold);
        // Whatever the case did, waiting must give exactly one copy with the expected name.
        ASSERT_TRUE(project.WaitForBackup()) << c.what;
        EXPECT_EQ(backups(), QStringList{expected}) << c.what;
    }
}

// The opening's copy is taken from the file as it was opened, later, on the backup thread: a
// file rewritten in place meanwhile must not end up as the copy.
TEST_F(KyProjectTest, AFileRewrittenInPlaceAfterOpeningNeverBecomesItsBackup)
{
    const QString guid = QStringLiteral("{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}");
    // The counter and the GUID are in order, so the document is the file and the file is copied.
    QString files;
    for (int id = 1; id <= 300; ++id)
        files += fileElement(id, QStringLiteral("表%1").arg(id), 3);
    // IdentityBase 300 equals the highest id and the GUID is well formed, so the file needs no
    // change and its own bytes can be copied as they are.
    const QByteArray opened = Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                                         "<CustomFiles Patternkit=\"建筑.dbx\" IdentityBase=\"300\" GUID=\"%1\">\r\n%2"
                                                         "</CustomFiles>\r\n").arg(guid, files));
    ASSERT_TRUE(writeAll(path, opened));
    {
        TKyProject quiet;
        ASSERT_TRUE(quiet.LoadProject(path));
        ASSERT_TRUE(quiet.WaitForBackup());
        // Without interference, the copy holds the opened bytes exactly.
        ASSERT_EQ(readAll(quiet.LastBackupFile()), opened);
    }
    for (int round = 0; round < 20; ++round) {
        TKyProject project;
        ASSERT_TRUE(project.LoadProject(path));
        const QByteArray other = projectBytes(QStringLiteral(" GUID=\"%1\"").arg(guid), fileElement(1, QStringLiteral("别的"), 3));
        // The same file is rewritten through ReadWrite and cut with resize, because the new
        // content is shorter. The file is changed in place, not replaced by a new one.
        QFile inPlace(path);
        ASSERT_TRUE(inPlace.open(QIODevice::ReadWrite));
        ASSERT_EQ(inPlace.write(other), other.size());
        ASSERT_TRUE(inPlace.resize(other.size()));
        inPlace.close();
        // The backup may fail when it sees the change. If it was written, it must still hold the
        // bytes from the opening.
        const bool written = project.WaitForBackup();
        const QStringList names = backups();
        if (written) {
            ASSERT_EQ(names.size(), 1);
            EXPECT_EQ(readAll(project.LastBackupFile()), opened) << round;
        }
        QDir(home.filePath(QStringLiteral("工程文件/备份"))).removeRecursively();
        // The file is restored and the backups cleared, so every round starts as the first one
        // did.
        ASSERT_TRUE(writeAll(path, opened));
    }
}

// Reopening on the same day finds the day's copy: kept when it already holds the file (only its
// time moves on, as a rewrite would), rewritten when it holds anything else.
TEST_F(KyProjectTest, TheDaysCopyIsRewrittenOnlyWhenItDiffers)
{
    writeProject(QStringLiteral(" GUID=\"{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}\""));
    const QByteArray opened = readAll(path);
    QString copy;
    {
        TKyProject project;
        ASSERT_TRUE(project.LoadProject(path));
        copy = project.LastBackupFile();
    }
    ASSERT_EQ(readAll(copy), opened);

    // The copy's time is set a day back, so a later rewrite or touch shows as a newer time.
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(yesterday, QFileDevice::FileModificationTime));
    }
    {
        TKyProject project;
        ASSERT_TRUE(project.LoadProject(path));
        ASSERT_TRUE(project.WaitForBackup());
    }
    EXPECT_EQ(readAll(copy), opened);
    // The kept copy's time moves well past yesterday, even though its bytes were not rewritten.
    EXPECT_GT(QFileInfo(copy).lastModified(), yesterday.addSecs(3600));

    QByteArray other = opened;
    // The copy keeps its size but has different bytes, so a size check alone cannot tell it from
    // the file.
    other[other.size() - 3] = 'X';   // same size, other bytes
    ASSERT_TRUE(writeAll(copy, other));
    {
        TKyProject project;
        ASSERT_TRUE(project.LoadProject(path));
        ASSERT_TRUE(project.WaitForBackup());
    }
    EXPECT_EQ(readAll(copy), opened);
    EXPECT_EQ(backups().size(), 1);
}

// The in-place reader against the general XML reader on damaged files: stray GBK and other high
// bytes, markup characters, character references, NULs. Whatever the reader makes of a file,
// the opening makes the same; what it refuses, the opening refuses.
TEST_F(KyProjectTest, DamagedFilesLoadAsTheXmlReaderReadsThem)
{
    // The counter and the GUID of the seed are in order, so opening changes nothing in the root.
    QString files;
    for (int id = 1; id <= 12; ++id)
        files += QStringLiteral("<File ID=\"%1\" Name=\"第%1张 表&amp;格\" ParentID=\"%2\" FileObj=\"QUJD\r\nREVGR0hJ\r\n\" "
                                "CreateDate=\"2024-03-05\"/>\r\n").arg(id).arg(id % 3);
    const QByteArray seed = Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                                       "<CustomFiles Patternkit=\"建筑.dbx\" IdentityBase=\"99\" "
                                                       "GUID=\"{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}\">\r\n%1甲</CustomFiles>\r\n")
                                            .arg(files));
    // Stray GBK lead and high bytes, markup characters, partial references, a NUL and a GBK pair
    // whose second byte is '<'.
    const QByteArray pieces[] = {"\xD6\xD0", "\xFF", "\x80", "&", "&#", "&#x41;", "<", "<!", "<!--x-->", "\"", "'",
                                 ">", "=", "]]>", QByteArray(1, '\0'), "\xB1", " ", "\r\n", "\xA1\x3C"};
    // A fixed seed, so every run damages the seed in the same 400 ways.
    QRandomGenerator random(20240305);
    int loaded = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = seed;
        const int edits = 1 + int(random.bounded(3));
        for (int e = 0; e < edits; ++e) {
            // Past the declaration and the root's counter and GUID.
            const int at = 160 + int(random.bounded(int(bytes.size()) - 160));
            const QByteArray &piece = pieces[random.bounded(int(std::size(pieces)))];
            if (random.bounded(2))
                bytes.insert(at, piece);
            else
                bytes.replace(at, std::min<qsizetype>(piece.size(), bytes.size() - at), piece);
        }
        ASSERT_TRUE(writeAll(path, bytes));
        // The file is parsed in place where it can be: the tree must be the whole text's.
        pugi::xml_document expected;
        // The reader's verdict on the damaged bytes decides whether LoadProject must succeed.
        const bool readable = GbkXml::detail::loadDecoded(expected, bytes);
        TKyProject project;
        ASSERT_EQ(project.LoadProject(path), readable) << round << ": " << bytes.toStdString();
        if (readable) {
            ++loaded;
            EXPECT_EQ(dumpTree(project.GetRootNode()), dumpTree(expected.document_element()))
                << round << ": " << bytes.toStdString();
            // The model writes its records as the XML writer writes the tree they came from, the
            // first time and each time after, when what was written before is reused.
            for (int save = 0; save < 3; ++save) {
                // An id of -1 changes no table but forces a save. Three saves in a row check that
                // reused forms still match the writer.
                ASSERT_TRUE(project.SetFileObj(path, -1, {})) << qPrintable(project.LastError());
                ASSERT_EQ(readAll(path), GbkXml::save(expected, true)) << save << " " << round << ": " << bytes.toStdString();
            }
        }
        project.WaitForBackup();
    }
    // At least 40 of the 400 rounds must load, so the tree and save comparisons really run.
    EXPECT_GT(loaded, 40);
}

// A really full disk under the program folder: the opening's copy, the auto-backup copy and a
// change each fail with a message that says so, every file stays as it was, and the change is
// written by the first save after room was made.
TEST_F(KyProjectTest, AFullDiskLosesNothing)
{
    // A 64 KiB file system. The test is skipped where one cannot be mounted.
    SmallDisk disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    qputenv("QUARROW_HOME", QFile::encodeName(disk.path()));
    ASSERT_TRUE(QDir(disk.path()).mkpath(QStringLiteral("工程文件")));
    path = disk.filePath(QStringLiteral("工程文件/一号教学楼.vdpk"));
    const QString guid = QStringLiteral(" GUID=\"{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}\"");
    // No tables and a GUID: the opening's copy is the file's own bytes, copied as they are.
    auto pad = [](char c) { return QStringLiteral(" Pad=\"%1\"").arg(QString(14 * 1024, QLatin1Char(c))); };
    writeProject(guid + pad('p'));
    QString copy;
    {
        TKyProject project;
        ASSERT_TRUE(project.LoadProject(path));
        ASSERT_TRUE(project.WaitForBackup()) << qPrintable(project.LastError());
        copy = project.LastBackupFile();
    }
    const QByteArray firstCopy = readAll(copy);
    ASSERT_EQ(firstCopy, readAll(path));

    writeProject(guid + pad('q'));
    const QByteArray project = readAll(path);
    ASSERT_TRUE(disk.fillLeaving(8 * 1024));

    TKyProject model;
    // A failed copy does not stop the opening. The copy's own failure is reported as a full disk,
    // and the earlier copy keeps its bytes.
    ASSERT_TRUE(model.LoadProject(path));   // the copy is a convenience: the opening goes on
    EXPECT_FALSE(model.WaitForBackup());
    EXPECT_TRUE(model.LastError().contains(QStringLiteral("磁盘空间不足"))) << qPrintable(model.LastError());
    EXPECT_EQ(readAll(copy), firstCopy);

    EXPECT_FALSE(model.SaveBackupCopy(QStringLiteral(".tmp")));
    EXPECT_TRUE(model.LastError().contains(QStringLiteral("磁盘空间不足"))) << qPrintable(model.LastError());

    EXPECT_FALSE(model.AddFileNode(path, {5, 3, QStringLiteral("表三"), 3}, 0, QDate(2024, 5, 1), kSheetText));
    EXPECT_TRUE(model.LastError().contains(QStringLiteral("磁盘空间不足"))) << qPrintable(model.LastError());
    EXPECT_EQ(readAll(path), project);
    // A failed save leaves no temporary or hidden file beside the project.
    EXPECT_EQ(QDir(disk.filePath(QStringLiteral("工程文件"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("一号教学楼.vdpk")});
    // The backup folder still holds only the copy made before the disk filled.
    EXPECT_EQ(QDir(TKyProject::GetBackupFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    disk.empty();
    // With room made, a save with id -1 writes table 3, whose add failed on the full disk.
    ASSERT_TRUE(model.SetFileObj(path, -1, {})) << qPrintable(model.LastError());
    EXPECT_EQ(fileIds(path), QStringList{"3"});
}
