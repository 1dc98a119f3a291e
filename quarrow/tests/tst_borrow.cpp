// Borrowed template libraries: the borrow dialog's rows, marks and refusals, borrowing into a
// project and showing the library, dropping it with its tables, and the library list read from a
// project whose `BorrowedDBs` holds entries that name no usable library.
#include "support/EditorFixture.h"

#include "BorrowFrm.h"
#include "EditorBorrow.h"
#include "LxExtGrid.h"
#include "NewXFrm.h"
#include "ProjectFileRecover.h"
#include "uInitDatas.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

// Failures show texts as texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QStringList comboOf(const TfrmEditor *editor)
{
    QStringList texts;
    for (int i = 0; i < editor->cboAllRefTempletFiles->count(); ++i)
        texts << editor->cboAllRefTempletFiles->itemText(i);
    return texts;
}

class BorrowTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        QDir(home()).mkpath(QStringLiteral("系统数据/市政"));
        writeLibrary(QStringLiteral("建筑.dbx"), standardLibrary());
        writeLibrary(QStringLiteral("安装.dbx"), {{1, -1, 2, 1, QStringLiteral("安装")}});
        writeLibrary(QStringLiteral("市政/道路.dbx"), {{1, -1, 2, 1, QStringLiteral("道路")},
                                                      {2, 1, 4, 1, QStringLiteral("路基检验表")}});
        writeLibrary(QStringLiteral("范围外.dbx"), {{1, -1, 2, 1, QStringLiteral("范围外")}});
        // 装修 is listed without a file; 范围外 names a slot the list does not have.
        writeConfig(QStringLiteral("<add name=\"安装\" ord=\"1\"/><add name=\"建筑\" ord=\"0\"/>"
                                   "<add name=\"装修\" ord=\"2\"/><add name=\"范围外\" ord=\"9\"/>"));
    }
    void writeConfig(const QString &templates)
    {
        QFile file(home() + QStringLiteral("/系统数据/AppConfig.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><configuration>"
                                              "<appTemplates>%1</appTemplates></configuration>")
                                   .arg(templates)));
    }
    static QStringList gridRows(TfrmBorrow &dialog)
    {
        QStringList rows;
        TLxExtGrid *grid = dialog.LxExtGrid1;
        for (int row = grid->HeaderRowCount(); row < grid->RowCount(); ++row)
            rows << grid->Cells(0, row) + QLatin1Char('|') + grid->Cells(1, row) + QLatin1Char('|') +
                        dialog.RowInfo(row).Path;
        return rows;
    }
    static void selectRow(TfrmBorrow &dialog, int dataRow)
    {
        TLxExtGrid *grid = dialog.LxExtGrid1;
        const int row = grid->HeaderRowCount() + dataRow;
        grid->ClearRowSelect();
        grid->SelectRow(row);
        grid->FocusCell(0, row);
    }
    QStringList comboTexts() const { return comboOf(m_editor.get()); }
    QString borrowedOnDisk(const QString &path, bool *present = nullptr) const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = Gbk::decode(file.readAll());
        const qsizetype at = text.indexOf(QStringLiteral("BorrowedDBs=\""));
        if (present)
            *present = at >= 0;
        if (at < 0)
            return {};
        const qsizetype start = at + 13;
        return text.mid(start, text.indexOf(QLatin1Char('"'), start) - start);
    }

public:
    // The dialog handler borrows the row whose library has this name.
    static inline QString s_choose;
    static int chooseRowByName(QWidget *widget)
    {
        auto *dialog = static_cast<TfrmBorrow *>(widget);
        TLxExtGrid *grid = dialog->LxExtGrid1;
        for (int row = grid->HeaderRowCount(); row < grid->RowCount(); ++row) {
            if (dialog->RowInfo(row).Name == s_choose) {
                selectRow(*dialog, row - grid->HeaderRowCount());
                dialog->btnBorrowClick();
                return dialog->result();
            }
        }
        return QDialog::Rejected;
    }
};

TEST_F(BorrowTest, DialogListsTheLibrariesMarksThoseHeldAndRefusesThem)
{
    TfrmBorrow dialog;
    ASSERT_TRUE(dialog.LoadLibraries());
    // appTemplates order with one row per entry (装修 has no file, 范围外's ord names no slot, so
    // both rows stay empty), then the unlisted library of the sub-folder with its backslash path.
    EXPECT_EQ(gridRows(dialog), (QStringList{"建筑||建筑.dbx", "安装||安装.dbx", "||", "||", "道路||市政\\道路.dbx"}));
    EXPECT_EQ(dialog.LxExtGrid1->Row(), dialog.LxExtGrid1->HeaderRowCount());
    EXPECT_FALSE(dialog.LxExtGrid1->Tree()->Enable());
    EXPECT_FALSE(dialog.LxExtGrid1->CanEditCell(0, 1));

    QList<TTempletFile> held(2);
    held[0].Id = 0;
    held[0].SetLibraryFile(QStringLiteral("建筑.dbx"));
    held[1].Id = 1;
    held[1].SetLibraryFile(QStringLiteral("市政\\道路.dbx"));
    dialog.MarkBorrowed(held);
    EXPECT_EQ(gridRows(dialog),
              (QStringList{"建筑|默认|建筑.dbx", "安装||安装.dbx", "||", "||", "道路|已借用|市政\\道路.dbx"}));

    const struct {
        int row;
        QString message;
    } refusals[] = {
        {0, QStringLiteral("该模板库已经被借用，请选择其他的模板库。")},
        {4, QStringLiteral("该模板库已经被借用，请选择其他的模板库。")},
        {2, QStringLiteral("该行没有对应的模板库文件，请选择其他的模板库。")},
    };
    for (const auto &r : refusals) {
        Messages::clearRecords();
        selectRow(dialog, r.row);
        dialog.btnBorrowClick();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        ASSERT_EQ(messageTexts(), QStringList{r.message});
        EXPECT_EQ(Messages::records().first().caption, QStringLiteral("确认"));
    }
    selectRow(dialog, 1);
    dialog.btnBorrowClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Chosen(), (TExtendInfo{QStringLiteral("安装"), QStringLiteral("安装.dbx")}));

    // A header click does not make the read-only columns editable.
    dialog.resize(560, 382);
    dialog.show();
    QCoreApplication::processEvents();
    const QRect header = dialog.LxExtGrid1->CellRect(0, 0);
    dialog.LxExtGrid1->MouseDown(Qt::LeftButton, header.center());
    EXPECT_FALSE(dialog.LxExtGrid1->CanEditCell(0, 1));
}

TEST_F(BorrowTest, BorrowShowDropAndBorrowAgain)
{
    const QString path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("建筑.dbx"), standardTables());
    TfrmEditor *editor = open(path);
    EditorModel *model = editor->Model();
    Messages::setDialogHandler(QStringLiteral("frmBorrow"), &chooseRowByName);

    s_choose = QStringLiteral("道路");
    BorrowLibrary(editor);
    EXPECT_EQ(comboTexts(), (QStringList{"建筑", "道路"}));
    EXPECT_EQ(editor->cboAllRefTempletFiles->currentIndex(), 1);
    // Id 3: the project's tables already use library 2.
    EXPECT_EQ(model->ShownDbId(), 3);
    EXPECT_EQ(borrowedOnDisk(path), QStringLiteral("3=市政\\道路.dbx"));
    EXPECT_EQ(visibleRows(editor->tvMoban), (QStringList{"工程", "  路基检验表"}));

    // A table made from the borrowed library belongs to it.
    const TNodeRec rec{nkTable, model->NextTableId(), QStringLiteral("路基一"), 2};
    ASSERT_TRUE(model->AddTable(rec, QDate(2024, 5, 1), sheetWith(QStringLiteral("路基一"))));
    editor->RefreshView();
    EXPECT_EQ(visibleRows(editor->tvMoban), (QStringList{"工程", "  路基检验表", "    路基一"}));
    // The sheet holds the table with an edit not saved yet.
    editor->SelectNode(findNode(editor->tvMoban, nkTable, rec.Id));
    ASSERT_EQ(editor->SelectedTableId(), rec.Id);
    editor->SheetPane()->CellForMoban()->SetCellText(2, 2, 0, QStringLiteral("改"));
    editor->SheetPane()->CellForMoban()->SetModified(1);

    // Dropping asks first and names the tables that go; No keeps everything.
    Messages::beginScript({Messages::No});
    DropBorrowedLibrary(editor);
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records()[0].text,
              QStringLiteral("删除引用的模板库“道路”，将同时从工程中删除属于该模板库的 1 个表格，删除后不能恢复。"
                             "\r\n\r\n确定要删除吗？"));
    EXPECT_EQ(comboTexts().size(), 2);
    EXPECT_TRUE(model->Project()->HasTable(rec.Id));

    Messages::beginScript({Messages::Yes});
    DropBorrowedLibrary(editor);
    EXPECT_EQ(comboTexts(), QStringList{"建筑"});
    EXPECT_EQ(model->ShownDbId(), 0);
    bool present = false;
    EXPECT_EQ(borrowedOnDisk(path, &present), QString());
    EXPECT_TRUE(present);
    const QStringList onDisk = filesOnDisk(path);
    EXPECT_FALSE(onDisk.join(QLatin1Char(',')).contains(QStringLiteral("路基一")));
    EXPECT_EQ(onDisk.size(), standardTables().size()); // the other libraries' tables stay
    EXPECT_TRUE(messageTexts().size() == 1) << qPrintable(messageTexts().join(QLatin1Char('\n')));

    // Borrowed again, the library shows no tables.
    BorrowLibrary(editor);
    EXPECT_EQ(comboTexts(), (QStringList{"建筑", "道路"}));
    EXPECT_EQ(visibleRows(editor->tvMoban), (QStringList{"工程", "  路基检验表"}));

    // The own library cannot be dropped.
    Messages::beginScript();
    editor->cboAllRefTempletFiles->setCurrentIndex(0);
    DropBorrowedLibrary(editor);
    EXPECT_EQ(messageTexts(), QStringList{"默认引用的模板库不能删除。"});
    EXPECT_EQ(comboTexts().size(), 2);
}

TEST_F(BorrowTest, DropDeletesByTheDroppedLibrarysOwnId)
{
    // Library 2 is shown; the box is put on library 5 without showing it.
    QList<ProjectTable> tables = standardTables();
    tables.append({6, QStringLiteral("安装表"), 2, QStringLiteral("2024-03-02"), {}, 5});
    const QString path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("建筑.dbx"), tables,
                                      QStringLiteral("2=市政\\道路.dbx|5=安装.dbx"));
    TfrmEditor *editor = open(path);
    ASSERT_TRUE(editor->SwitchLibrary(1));
    {
        const QSignalBlocker blocker(editor->cboAllRefTempletFiles);
        editor->cboAllRefTempletFiles->setCurrentIndex(2);
    }
    Messages::beginScript({Messages::Yes});
    DropBorrowedLibrary(editor);
    EXPECT_EQ(borrowedOnDisk(path), QStringLiteral("2=市政\\道路.dbx"));
    QStringList ids;
    TKyProject project;
    ASSERT_TRUE(project.Inspect(path));
    for (const TTableRecord &t : project.Tables())
        ids << QStringLiteral("%1:%2").arg(t.Id).arg(t.LibraryId);
    EXPECT_EQ(ids, (QStringList{"1:0", "2:0", "3:2", "4:0", "5:0"}));
}

TEST_F(BorrowTest, LibraryListSkipsEntriesThatNameNoUsableLibrary)
{
    // A missing file only fails when shown; entries without a numeric id, with an id below 1,
    // without a file or with an id already listed are left out.
    const QString path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("建筑.dbx"), standardTables(),
                                      QStringLiteral("x=安装.dbx|2=市政\\道路.dbx|0=安装.dbx|4=|2=安装.dbx|7=丢失.dbx"));
    TfrmEditor *editor = open(path);
    EXPECT_EQ(comboTexts(), (QStringList{"建筑", "道路", "丢失"}));
    EXPECT_EQ(NextLibraryId(editor->Model()->Libraries(), *editor->Model()->Project()), 8);

    // A missing library keeps the shown one, in the box and for new tables.
    Messages::beginScript();
    editor->cboAllRefTempletFiles->setCurrentIndex(2);
    EXPECT_EQ(editor->Model()->ShownDbId(), 0);
    EXPECT_EQ(editor->cboAllRefTempletFiles->currentIndex(), 0);
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts()[0].contains(QStringLiteral("丢失.dbx")));

    EXPECT_EQ(BorrowedDbsWithout(editor->Model()->Libraries(), 1), QStringLiteral("7=丢失.dbx"));
}

// On the demo folder: drop the sample project's borrowed library, borrow it again, make a table
// from it with the new-table command, drop it again; then put the project back from the backup
// its opening wrote, and start up with the shipped private font.
class DemoFlowTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        const QString demo = QStringLiteral(QUARROW_APP_DIR);
        if (!QFileInfo::exists(demo + QStringLiteral("/字体注册/eudc.tte")))
            GTEST_SKIP() << "the demo folder is not built";
        for (const QString &folder : {QStringLiteral("系统数据"), QStringLiteral("工程文件"), QStringLiteral("字体注册")})
            copyFolder(demo + QLatin1Char('/') + folder, home() + QLatin1Char('/') + folder);
        qputenv("QUARROW_WINDOWS_DIR", (home() + QStringLiteral("/Windows")).toUtf8());
        qputenv("QUARROW_REGISTRY_FILE", (home() + QStringLiteral("/Registry.ini")).toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("QUARROW_WINDOWS_DIR");
        qunsetenv("QUARROW_REGISTRY_FILE");
        EditorTest::TearDown();
    }
    static void copyFolder(const QString &from, const QString &to)
    {
        QDir().mkpath(to);
        const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            const QString target = to + QLatin1Char('/') + entry.fileName();
            if (entry.isDir()) {
                if (entry.fileName() != QStringLiteral("备份")) // backups of the build's own runs
                    copyFolder(entry.filePath(), target);
            } else {
                ASSERT_TRUE(QFile::copy(entry.filePath(), target)) << qPrintable(target);
            }
        }
    }
    static int newTable(QWidget *widget)
    {
        auto *dialog = static_cast<TfrmNewX *>(widget);
        dialog->edtName->setText(QStringLiteral("路基借用表"));
        dialog->accept();
        return dialog->result();
    }
    static int restoreNewest(QWidget *widget)
    {
        auto *form = static_cast<TProjectFileRecoverForm *>(widget);
        form->lvFiles->setCurrentItem(form->lvFiles->topLevelItem(0));
        form->Restore();
        return form->result();
    }
};

TEST_F(DemoFlowTest, BorrowMakeDropRestoreAndTheFont)
{
    const QString path = home() + QStringLiteral("/工程文件/滨江花园一期3#住宅楼.vdpk");
    const QStringList original = filesOnDisk(path);
    TfrmEditor *editor = open(path);
    EditorModel *model = editor->Model();
    const QString municipal = QStringLiteral("市政道路工程资料");
    ASSERT_EQ(comboOf(editor), (QStringList{"建筑工程资料", municipal}));
    const int borrowedTables = int(model->Project()->TablesOfLibrary(1).size());
    ASSERT_GT(borrowedTables, 0);

    editor->cboAllRefTempletFiles->setCurrentIndex(1);
    Messages::beginScript({Messages::Yes});
    DropBorrowedLibrary(editor);
    EXPECT_TRUE(messageTexts().first().contains(QStringLiteral(" %1 个表格").arg(borrowedTables)));
    EXPECT_EQ(comboOf(editor), QStringList{"建筑工程资料"});

    Messages::beginScript();
    Messages::setDialogHandler(QStringLiteral("frmBorrow"), &BorrowTest::chooseRowByName);
    BorrowTest::s_choose = municipal;
    BorrowLibrary(editor);
    ASSERT_EQ(comboOf(editor), (QStringList{"建筑工程资料", municipal}));
    EXPECT_EQ(model->ShownDbId(), 1);

    // The new-table command on the first template of the borrowed library.
    QTreeWidgetItem *node = nullptr;
    for (QTreeWidgetItemIterator it(editor->tvMoban); *it && !node; ++it)
        if (NodeKind(*it) == nkTemplate)
            node = *it;
    ASSERT_NE(node, nullptr);
    editor->SelectNode(node);
    Messages::setDialogHandler(QStringLiteral("frmNewX"), &DemoFlowTest::newTable);
    editor->NewFile();
    const QList<TTableRecord> made = model->Project()->TablesOfLibrary(1);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first().Name, QStringLiteral("路基借用表"));
    EXPECT_TRUE(filesOnDisk(path).join(QLatin1Char(',')).contains(QStringLiteral("路基借用表")));

    Messages::beginScript({Messages::Yes});
    DropBorrowedLibrary(editor);
    EXPECT_FALSE(filesOnDisk(path).join(QLatin1Char(',')).contains(QStringLiteral("路基借用表")));
    EXPECT_EQ(filesOnDisk(path).size(), original.size() - borrowedTables);
    m_editor.reset(); // closing waits for the backup of the opening

    // The backup written when the project was opened holds every table it had then.
    Messages::beginScript({Messages::Yes});
    Messages::setDialogHandler(QStringLiteral("ProjectFileRecoverForm"), &DemoFlowTest::restoreNewest);
    QString source, target, name;
    ASSERT_TRUE(RunProjectFileRecover(nullptr, &source, &target, &name));
    EXPECT_EQ(QFileInfo(target), QFileInfo(path));
    EXPECT_EQ(name, QStringLiteral("滨江花园一期3#住宅楼"));
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QFile::copy(source, target));
    EXPECT_EQ(filesOnDisk(path), original);

    QStringList shown;
    RunStartupTasks([&shown](const QString &text) { shown << text; });
    EXPECT_TRUE(shown.contains(QStringLiteral("字体注册完成..."))) << qPrintable(shown.join(QLatin1Char(',')));
}

// For looking at the dialog and the editor: QUARROW_SHOT_DIR=/some/dir runs it.
TEST_F(BorrowTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP();
    const QString path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("建筑.dbx"), standardTables(),
                                      QStringLiteral("2=市政\\道路.dbx"));
    TfrmEditor *editor = open(path);
    TfrmBorrow dialog;
    ASSERT_TRUE(dialog.LoadLibraries());
    dialog.MarkBorrowed(editor->Model()->Libraries());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.grab().save(dir + QStringLiteral("/borrow.png"));
    editor->cboAllRefTempletFiles->setCurrentIndex(1);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->grab().save(dir + QStringLiteral("/editor-borrowed.png"));
}

} // namespace
