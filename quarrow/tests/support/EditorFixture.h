#pragma once
// A program folder for editor tests: a small template library written from a table of records,
// a project file written from a list of tables, and sheet texts made by a real control.
#include "CellUtils.h"
#include "EditorFrm.h"
#include "EditorSupport.h"
#include "GbkText.h"
#include "KyProjectUnit.h"
#include "MessageService.h"
#include "SqliteDb.h"
#include "TCell.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

struct LibRow {
    int itemId;
    int parentId;
    int typeId;
    int partIndex;
    QString name;
    QString spelling = {};
    QByteArray fileObj = {};
    QByteArray fileObjX = {};
    int xType = 0;
};

struct ProjectTable {
    int id;
    QString name;
    int parentId;
    QString createDate;
    QByteArray sheet = {};   // empty: a sheet with the table's name in A1
    int dbid = 0;
    bool noText = false;     // the table holds no sheet text at all
};

// The library as the template store hands it over, without a file.
inline Packet::DataPacket libraryPacket(const QList<LibRow> &rows)
{
    using Packet::FieldType;
    Packet::DataPacket packet;
    packet.table = QStringLiteral("Patternkit");
    packet.fields = {{QStringLiteral("iPartIndex"), FieldType::Int}, {QStringLiteral("ItemID"), FieldType::Int},
                     {QStringLiteral("Name"), FieldType::Text, 255}, {QStringLiteral("TypeID"), FieldType::Int},
                     {QStringLiteral("P_ItemID"), FieldType::Int}, {QStringLiteral("FileObj"), FieldType::Blob},
                     {QStringLiteral("FileObjX"), FieldType::Blob}, {QStringLiteral("SpellingCode"), FieldType::Text, 255},
                     {QStringLiteral("XType"), FieldType::Int}};
    for (const LibRow &r : rows) {
        auto blob = [](const QByteArray &b) { return b.isEmpty() ? QVariant() : QVariant(b); };
        packet.rows.append({r.partIndex, r.itemId, r.name, r.typeId, r.parentId, blob(r.fileObj), blob(r.fileObjX),
                            r.spelling, r.xType});
    }
    return packet;
}

// The project's tables of library `dbid` by template, as the editor model indexes them.
inline QHash<int, QList<TTableRecord>> tablesByTemplate(const QList<ProjectTable> &tables, int dbid = 0)
{
    QHash<int, QList<TTableRecord>> byTemplate;
    for (const ProjectTable &t : tables)
        if (t.dbid == dbid)
            byTemplate[t.parentId].append(TTableRecord{t.id, t.name, t.parentId, t.createDate, t.dbid});
    return byTemplate;
}

// Sheet text of a one-sheet workbook whose cell A1 holds `a1`.
inline QByteArray sheetWith(const QString &a1)
{
    TCell cell;
    cell.SetCellText(1, 1, 0, a1);
    return GetSheetText(&cell, 0);
}

// A small picture as PNG bytes (for floating pictures).
inline QByteArray pngBytes(const QColor &color, QSize size = QSize(4, 4))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Copies a folder tree (the demo folder into a test's program folder).
inline void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &info : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.isDir())
            copyFolder(info.filePath(), to + QLatin1Char('/') + info.fileName());
        else
            QFile::copy(info.filePath(), to + QLatin1Char('/') + info.fileName());
    }
}

// Cell A1 of a sheet text; "<unreadable>" when it does not load.
inline QString a1Of(const QByteArray &sheet)
{
    TCell cell;
    if (!LoadSheetText(&cell, sheet, 0))
        return QStringLiteral("<unreadable>");
    return cell.GetCellText(1, 1, 0);
}

// Category 建筑 holds template 开工报告 (attachments 附件A, 附件B in that library order; 附件B
// holds template 附B表), template 竣工报告 and an empty category; 市政 is an empty top category.
inline QList<LibRow> standardLibrary()
{
    return {
        {1, -1, 2, 1, QStringLiteral("建筑"), QStringLiteral("JZ")},
        {2, 1, 4, 1, QStringLiteral("开工报告"), QStringLiteral("KGBG"), sheetWith(QStringLiteral("模板2")),
         sheetWith(QStringLiteral("范例2"))},
        {4, 2, 3, 2, QStringLiteral("附件B")},
        {3, 2, 3, 1, QStringLiteral("附件A")},
        {5, 4, 4, 1, QStringLiteral("附B表"), QStringLiteral("FBB"), sheetWith(QStringLiteral("模板5"))},
        {6, 1, 4, 2, QStringLiteral("竣工报告"), QStringLiteral("JGBG"), sheetWith(QStringLiteral("模板6"))},
        {8, 1, 2, 3, QStringLiteral("子类空")},
        {7, -1, 2, 2, QStringLiteral("市政"), QStringLiteral("SZ")},
    };
}

inline QList<ProjectTable> standardTables()
{
    return {
        {1, QStringLiteral("开工一"), 2, QStringLiteral("2024-03-05")},
        {2, QStringLiteral("开工二"), 2, QStringLiteral("2024-01-10")},
        {3, QStringLiteral("借用竣工"), 6, QStringLiteral("2024-03-01"), {}, 2},
        {4, QStringLiteral("附表一"), 5, QString()},
        {5, QStringLiteral("开工三"), 2, QStringLiteral("20240305")},
    };
}

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("QUARROW_HOME", m_home.path().toUtf8());
        QDir(m_home.path()).mkpath(QStringLiteral("系统数据"));
        QDir(m_home.path()).mkpath(QStringLiteral("工程文件"));
        Messages::beginScript();
        Messages::clearRecords();
        TfrmEditor::SetDesignFunction({});
    }
    void TearDown() override
    {
        m_editor.reset();
        TfrmEditor::SetDesignFunction({});
        Messages::endScript();
        qunsetenv("QUARROW_HOME");
    }

    QString home() const { return m_home.path(); }

    // Writes 系统数据/<name> with the records (ItemID is not a key, so a damaged library with
    // repeated ids can be written too).
    void writeLibrary(const QString &name, const QList<LibRow> &rows)
    {
        const QString path = home() + QStringLiteral("/系统数据/") + name;
        QFile::remove(path);
        SqliteDb db;
        ASSERT_TRUE(db.open(path, SqliteDb::OpenMode::ReadWriteCreate)) << qPrintable(db.errorText());
        ASSERT_TRUE(db.exec(QStringLiteral(
            "CREATE TABLE DVer (Version VARCHAR(10)); INSERT INTO DVer (Version) VALUES ('1.1');"
            "CREATE TABLE Patternkit (iPartIndex INTEGER, ItemID INTEGER, PrepOrdNum VARCHAR(50), "
            "BreakChar VARCHAR(50), Name VARCHAR(255), TypeID INTEGER, P_ItemID INTEGER, FileObj BLOB, "
            "FileObjX BLOB, SpellingCode VARCHAR(255), Password VARCHAR(50), XType INTEGER);"
            "CREATE TABLE PartData (iPartIndex INTEGER, ItemID INTEGER, Name VARCHAR(255), TypeID INTEGER, "
            "P_ItemID INTEGER, FileObj BLOB, FileObjX BLOB, IsRoot INTEGER, SpellingCode VARCHAR(255), "
            "PrepOrdNum VARCHAR(50), BreakChar VARCHAR(50), Password VARCHAR(50), XType INTEGER);")))
            << qPrintable(db.errorText());
        for (const LibRow &r : rows) {
            auto blob = [](const QByteArray &b) { return b.isEmpty() ? QVariant() : QVariant(b); };
            ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO Patternkit (iPartIndex, ItemID, Name, TypeID, P_ItemID, "
                                               "FileObj, FileObjX, SpellingCode, XType) VALUES (?,?,?,?,?,?,?,?,?)"),
                                {r.partIndex, r.itemId, r.name, r.typeId, r.parentId, blob(r.fileObj),
                                 blob(r.fileObjX), r.spelling, r.xType}))
                << qPrintable(db.errorText());
        }
    }

    // Writes 工程文件/<name> tied to library `library`; returns its path.
    QString writeProject(const QString &name, const QString &library, const QList<ProjectTable> &tables,
                         const QString &borrowed = {})
    {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<CustomFiles Patternkit=\"%1\" "
                                     "IdentityBase=\"%2\" ProjectInfo=\"\"%3>\r\n")
                          .arg(library)
                          .arg(tables.size())
                          .arg(borrowed.isEmpty() ? QString() : QStringLiteral(" BorrowedDBs=\"%1\"").arg(borrowed));
        int top = 0;
        for (const ProjectTable &t : tables) {
            top = std::max(top, t.id);
            const QByteArray sheet = t.noText ? QByteArray() : t.sheet.isEmpty() ? sheetWith(t.name) : t.sheet;
            xml += QStringLiteral("<File ID=\"%1\" Name=\"%2\" ParentID=\"%3\" FileObj=\"%4\" CreateDate=\"%5\"%6/>\r\n")
                       .arg(t.id)
                       .arg(t.name)
                       .arg(t.parentId)
                       .arg(QString::fromLatin1(sheet), t.createDate,
                            t.dbid ? QStringLiteral(" dbid=\"%1\"").arg(t.dbid) : QString());
        }
        xml += QStringLiteral("</CustomFiles>\r\n");
        xml.replace(QStringLiteral("IdentityBase=\"%1\"").arg(tables.size()), QStringLiteral("IdentityBase=\"%1\"").arg(top));
        const QString path = home() + QStringLiteral("/工程文件/") + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Gbk::encode(xml));
        return path;
    }

    TfrmEditor *open(const QString &path)
    {
        m_editor = std::make_unique<TfrmEditor>();
        m_editor->resize(1200, 800);
        EXPECT_TRUE(m_editor->OpenProjectFile(path));
        return m_editor.get();
    }

    // What the project file on disk holds, table by table, in file order: "id:name:parent".
    // What is on disk once the queued writes are done.
    static QStringList filesOnDisk(const QString &path)
    {
        TKyProject::WaitForAllWrites();
        TKyProject project;
        QStringList list;
        if (!project.Inspect(path))
            return {QStringLiteral("<unreadable>")};
        for (const TTableRecord &table : project.Tables())
            list << QStringLiteral("%1:%2:%3").arg(table.Id).arg(table.Name).arg(table.ParentId);
        return list;
    }
    static QByteArray sheetOnDisk(const QString &path, int id)
    {
        TKyProject::WaitForAllWrites();
        TKyProject project;
        return project.Inspect(path) ? project.GetSheetText(id) : QByteArray();
    }

    // The visible rows of a tree, depth-first, each indented by two blanks per level.
    static QStringList visibleRows(QTreeWidget *tree)
    {
        QStringList rows;
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *node, int depth) {
            if (node->isHidden())
                return;
            rows << QString(depth * 2, QLatin1Char(' ')) + node->text(0);
            for (int i = 0; i < node->childCount(); ++i)
                walk(node->child(i), depth + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            walk(tree->topLevelItem(i), 0);
        return rows;
    }

    // First node (hidden ones included) with this kind and id.
    static QTreeWidgetItem *findNode(QTreeWidget *tree, int kind, int id)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const TNodeRec *rec = NodeRecOf(*it);
            if (rec && rec->Kind == kind && rec->Id == id)
                return *it;
        }
        return nullptr;
    }

    static QStringList messageTexts()
    {
        QStringList texts;
        for (const Messages::Record &r : Messages::records())
            texts << r.text;
        return texts;
    }

    std::unique_ptr<TfrmEditor> m_editor;

private:
    QTemporaryDir m_home;
};

// The standard library and project of the view and model tests: see standardLibrary() and
// standardTables(); the project borrows the same library as library 2 and a missing one as 3.
class StandardProjectTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        writeLibrary(QStringLiteral("lib.dbx"), standardLibrary());
        m_path = writeProject(QStringLiteral("工程甲.vdpk"), QStringLiteral("lib.dbx"), standardTables(),
                              QStringLiteral("2=lib.dbx|3=gone.dbx"));
    }
    QString m_path;
};
