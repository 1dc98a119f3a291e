/*
 * Sets up a sheet pane for tests on a real project file. SetUp writes a GBK-encoded project of
 * three tables into a temporary QUARROW_HOME; the sheet texts are made by a TCell and carried as
 * Latin-1 text in the FileObj attribute. It then loads the file through an EditorModel, waits for
 * its backup, starts the message script and only then builds the pane over FakeEditorHost, whose
 * fields the test sets and whose counters it reads. selectTable repeats the calls the editor
 * window makes when a table is chosen. storedA1 and fileBytes read back what reached the disk once
 * queued writes are done.
 */
#pragma once
// A sheet pane on a small project of its own: three tables (two readable, one whose stored text
// is damaged) in a temporary program folder, a scripted message service and a host that
// records what the pane asks of the editor window.
#include "CellUtils.h"
#include "EditorModel.h"
#include "EditorSheetPane.h"
#include "GbkText.h"
#include "KyProjectUnit.h"
#include "MessageService.h"
#include "TCell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Answers the pane's questions from public fields the test sets, and counts the calls the pane
// makes back to the editor window.
class FakeEditorHost : public IEditorHost
{
public:
    bool userTable = true;
    int tableId = 1;
    EditorModel *model = nullptr;
    QWidget *owner = nullptr;
    int editCalls = 0, focusCalls = 0, reselectCalls = 0;

    bool IsUserTableSelected() const override { return userTable; }
    // A table id is reported only while a user table is selected; otherwise it is -1.
    int SelectedTableId() const override { return userTable ? tableId : -1; }
    EditorModel *Model() const override { return model; }
    void EditTable() override { ++editCalls; }
    void FocusTree() override { ++focusCalls; }
    void ReselectCurrentNode() override { ++reselectCalls; }
    QWidget *OwnerWindow() const override { return owner; }
};

// Sheet text of a one-sheet workbook whose A1 holds `a1`.
inline QByteArray sheetTextWith(const QString &a1)
{
    TCell cell;
    cell.SetCellText(1, 1, 0, a1);
    // CellToText gives the sheet as bytes, and SetUp carries them in the XML as Latin-1 text.
    return CellToText(&cell);
}

// A1 of table `id` as stored in the project file at `path` (read afresh from disk).
inline QString storedA1(const QString &path, int id)
{
    // Queued project writes must finish first, or the file read below may still hold the old text.
    TKyProject::WaitForAllWrites();
    TKyProject project;
    if (!project.Inspect(path))
        return QStringLiteral("<project not loaded>");
    TCell cell;
    // toLatin1 undoes the fromLatin1 that carried the sheet bytes inside the XML attribute.
    if (!LoadSheetText(&cell, project.GetFileObj(id).toLatin1()))
        return QStringLiteral("<sheet not loaded>");
    return cell.GetCellText(1, 1, 0);
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file and an empty one both give empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SheetPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("QUARROW_HOME", QFile::encodeName(home.path()));
        QDir(home.path()).mkpath(QStringLiteral("工程文件"));
        QDir(home.path()).mkpath(QStringLiteral("系统数据"));
        path = home.filePath(QStringLiteral("工程文件/样例工程.vdpk"));
        // Tables 1 and 2 hang under template 10 and table 3 under 11. IdentityBase 3 matches the
        // highest ID.
        const QString files =
            fileElement(1, QStringLiteral("开工报告"), 10, QString::fromLatin1(sheetTextWith(QStringLiteral("甲"))))
            + fileElement(2, QStringLiteral("施工日志"), 10, QString::fromLatin1(sheetTextWith(QStringLiteral("乙"))))
            + fileElement(3, QStringLiteral("损坏的表"), 11, QStringLiteral("!!not sheet text!!"));
        const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                           "<CustomFiles Patternkit=\"甲\\建筑工程资料.dbx\" IdentityBase=\"3\">\r\n")
            + files + QStringLiteral("</CustomFiles>\r\n");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The bytes are GBK, matching the GB2312 declared in the XML header.
        out.write(Gbk::encode(xml));
        out.close();
        ASSERT_TRUE(model.LoadProject(path)) << qPrintable(project.LastError());
        // Waits for the backup that loading starts, so no backup work is still running when the
        // test begins.
        project.WaitForBackup();

        host.model = &model;
        Messages::beginScript();
        // The pane is built after host.model is set and the script has begun, so anything it asks
        // while starting sees the model, and its messages are recorded.
        pane = std::make_unique<TEditorSheetPane>(&host);
        pane->resize(900, 600);
    }

    void TearDown() override
    {
        // The pane is destroyed before the script ends, so messages it raises while closing are
        // still scripted.
        pane.reset();
        Messages::endScript();
        qunsetenv("QUARROW_HOME");
    }

    static QString fileElement(int id, const QString &name, int parent, const QString &fileObj)
    {
        // The values go into the attributes unescaped, so names and sheet text must hold no quote,
        // '<' or '&'.
        return QStringLiteral("  <File ID=\"%1\" Name=\"%2\" ParentID=\"%3\" FileObj=\"%4\" CreateDate=\"2024-03-05\"/>\r\n")
            .arg(id)
            .arg(name)
            .arg(parent)
            .arg(fileObj);
    }

    // Selects table `id` as the editor window does in table mode.
    SheetLoadResult selectTable(int id)
    {
        host.userTable = true;
        host.tableId = id;
        pane->SetNotebookTag(id);
        pane->ShowPage(TEditorSheetPane::PenPage);
        const SheetLoadResult result = pane->LoadUserTable(id);
        // As in the window, the format toolbars are enabled only after the sheet has loaded.
        pane->EnableFormatToolbars(true);
        return result;
    }

    TCell *pen() const { return pane->CellForMoban(); }

    static QStringList messageTexts()
    {
        QStringList texts;
        for (const Messages::Record &record : Messages::records())
            texts << record.text;
        return texts;
    }

    QTemporaryDir home;
    QString path;
    EditorModel model;
    // This reference binds to the model's project when the fixture is built. It depends on `model`
    // being declared above it, since members are initialised in declaration order.
    TKyProject &project = *model.Project();
    FakeEditorHost host;
    // Held by unique_ptr so TearDown can destroy it before the message script ends.
    std::unique_ptr<TEditorSheetPane> pane;
};
