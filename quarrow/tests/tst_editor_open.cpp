// Opening a project in the editor: the library is started early from the project's first tag, and
// whatever that tag looks like, the tree shows the library the loaded project names.
#include "support/EditorFixture.h"

#include "EditorSupport.h"
#include "EditorViews.h"
#include "GbkText.h"
#include "MainStatusBar.h"

#include <QIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

class EditorOpen : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        writeLibrary(QStringLiteral("甲.dbx"), {{1, -1, 2, 1, QStringLiteral("甲类")},
                                                {2, 1, 4, 1, QStringLiteral("甲模板"), {}, sheetWith(QStringLiteral("甲"))}});
        writeLibrary(QStringLiteral("乙.dbx"), {{1, -1, 2, 1, QStringLiteral("乙类")},
                                                {2, 1, 4, 1, QStringLiteral("乙模板"), {}, sheetWith(QStringLiteral("乙"))}});
    }

    QString writeRaw(const QString &text)
    {
        const QString path = home() + QStringLiteral("/工程文件/工程.vdpk");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Gbk::encode(text));
        return path;
    }
};

TEST_F(EditorOpen, TreeFollowsTheLoadedProjectWhateverItsFirstTag)
{
    const QString decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n");
    const QString tables = QStringLiteral("<File ID=\"1\" Name=\"表一\" ParentID=\"2\" CreateDate=\"2024-01-02\"/>\r\n"
                                          "</CustomFiles>\r\n");
    const struct {
        const char *what;
        QString head;
        QString library;
    } cases[] = {
        {"plain", QStringLiteral("<CustomFiles Patternkit=\"甲.dbx\" IdentityBase=\"1\">"), QStringLiteral("甲")},
        {"other library", QStringLiteral("<CustomFiles Patternkit=\"乙.dbx\" IdentityBase=\"1\">"), QStringLiteral("乙")},
        {"comment naming another library first",
         QStringLiteral("<!-- <CustomFiles Patternkit=\"乙.dbx\"> -->\r\n<CustomFiles Patternkit=\"甲.dbx\" IdentityBase=\"1\">"),
         QStringLiteral("甲")},
        {"'>' inside an earlier value",
         QStringLiteral("<CustomFiles ProjectInfo=\"a>b\" Patternkit=\"乙.dbx\" IdentityBase=\"1\">"), QStringLiteral("乙")},
        {"escaped name", QStringLiteral("<CustomFiles Patternkit=\"&#20057;.dbx\" IdentityBase=\"1\">"), QStringLiteral("乙")},
        {"processing instruction first",
         QStringLiteral("<?note Patternkit=\"乙.dbx\"?>\r\n<CustomFiles Patternkit=\"甲.dbx\" IdentityBase=\"1\">"),
         QStringLiteral("甲")},
    };
    for (const auto &c : cases) {
        Messages::clearRecords();
        TfrmEditor *editor = open(writeRaw(decl + c.head + QStringLiteral("\r\n") + tables));
        EXPECT_TRUE(Messages::records().isEmpty()) << c.what << ": " << qPrintable(messageTexts().join('\n'));
        EXPECT_EQ(visibleRows(editor->tvMoban),
                  QStringList({QStringLiteral("工程"), QStringLiteral("  %1模板").arg(c.library), QStringLiteral("    表一")}))
            << c.what;
    }
}

TEST_F(EditorOpen, MissingOrUnreadableLibraryStillTellsTheUser)
{
    const QString decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n");
    for (const QString &head : {QStringLiteral("<CustomFiles Patternkit=\"丙.dbx\">"),
                                QStringLiteral("<CustomFiles Patternkit=\"甲.dbx\"><File ID=\"1\"")}) {
        Messages::clearRecords();
        TfrmEditor *editor = open(writeRaw(decl + head));
        EXPECT_EQ(editor->tvMoban->topLevelItemCount(), 0) << qPrintable(head);
        EXPECT_EQ(Messages::records().size(), 1) << qPrintable(head);
    }
}


// A project file that cannot be read is named first, and no library box follows (the library it
// names is unknown); a library that is missing or cannot be read (damaged, or a database of
// something else) is named, at opening and when the library box switches to it.
TEST_F(EditorOpen, DamagedProjectsAndLibrariesAreNamed)
{
    const QString decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n");
    auto rawFile = [&](const QString &relative, const QByteArray &bytes) {
        const QString path = home() + QLatin1Char('/') + relative;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    };
    const QString junkLibrary = rawFile(QStringLiteral("系统数据/丁.dbx"), QByteArray(3000, '\x9c'));
    const QString foreignLibrary = home() + QStringLiteral("/系统数据/戊.dbx");
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(foreignLibrary, SqliteDb::OpenMode::ReadWriteCreate));
        ASSERT_TRUE(db.exec(QStringLiteral("CREATE TABLE Other (x INTEGER); INSERT INTO Other VALUES (1)")));
    }
    const QString project = home() + QStringLiteral("/工程文件/工程.vdpk");
    const QByteArray random = QByteArray::fromHex("d0cf11e0a1b11ae1000000003e000300feff0900");
    struct Case { const char *what; QByteArray bytes; QString said; QString names; };
    const Case cases[] = {
        {"truncated project", Gbk::encode(decl + QStringLiteral("<CustomFiles Patternkit=\"甲.dbx\"><File ID=\"1\"")),
         QStringLiteral("工程文件已损坏或无法读取"), project},
        {"random bytes", random.repeated(50), QStringLiteral("工程文件已损坏或无法读取"), project},
        {"library missing", Gbk::encode(decl + QStringLiteral("<CustomFiles Patternkit=\"丙.dbx\"/>")),
         QStringLiteral("系统模板文件不存在"), home() + QStringLiteral("/系统数据/丙.dbx")},
        {"library damaged", Gbk::encode(decl + QStringLiteral("<CustomFiles Patternkit=\"丁.dbx\"/>")),
         QStringLiteral("系统模板文件无法读取"), junkLibrary},
        {"library of something else", Gbk::encode(decl + QStringLiteral("<CustomFiles Patternkit=\"戊.dbx\"/>")),
         QStringLiteral("系统模板文件无法读取"), foreignLibrary},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Messages::clearRecords();
        TfrmEditor *editor = open(rawFile(QStringLiteral("工程文件/工程.vdpk"), c.bytes));
        ASSERT_EQ(Messages::records().size(), 1) << qPrintable(messageTexts().join('\n'));
        EXPECT_TRUE(messageTexts().first().contains(c.said)) << qPrintable(messageTexts().first());
        EXPECT_TRUE(messageTexts().first().contains(QDir::toNativeSeparators(c.names))) << qPrintable(messageTexts().first());
        EXPECT_LE(editor->tvMoban->topLevelItemCount(), 1);
    }

    // Switching to a borrowed library that cannot be read says so too.
    writeRaw(decl + QStringLiteral("<CustomFiles Patternkit=\"甲.dbx\" BorrowedDBs=\"1=丁.dbx\"/>"));
    Messages::clearRecords();
    TfrmEditor *editor = open(project);
    EXPECT_TRUE(Messages::records().isEmpty()) << qPrintable(messageTexts().join('\n'));
    editor->SwitchLibrary(1);
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(messageTexts().first().contains(QStringLiteral("系统模板文件无法读取")));
    EXPECT_TRUE(messageTexts().first().contains(QDir::toNativeSeparators(junkLibrary)));
}

// The opening's copy is written in the background: when it fails the user is told once it is
// done. The auto-backup tells a failure once, and again only after a copy that succeeded.
TEST_F(EditorOpen, BackupsThatCannotBeWrittenAreTold)
{
    const QString blocker = home() + QStringLiteral("/工程文件/备份");
    auto block = [&](bool on) {
        QFile::remove(blocker);
        QDir(blocker).removeRecursively();
        if (on) {
            QFile file(blocker);   // a file where the backup folder should be
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    };
    block(true);
    TfrmEditor *editor = open(writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("甲.dbx"),
                                           {{1, QStringLiteral("表一"), 2, QStringLiteral("2024-01-02")}}));
    EXPECT_TRUE(QTest::qWaitFor([] { return !Messages::records().isEmpty(); }, 30000));
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(messageTexts().first().contains(QStringLiteral("备份"))) << qPrintable(messageTexts().first());

    auto *timer = editor->SheetPane()->findChild<QTimer *>(QStringLiteral("tmAutoBack"));
    ASSERT_TRUE(timer);
    auto tick = [&] { QMetaObject::invokeMethod(timer, "timeout"); };
    Messages::clearRecords();
    tick();
    tick();
    EXPECT_EQ(Messages::records().size(), 1);
    block(false);
    tick();
    EXPECT_EQ(Messages::records().size(), 1);
    block(true);
    tick();
    EXPECT_EQ(Messages::records().size(), 2);
}

// A table whose name runs to megabytes opens, shows and is selected with its name cut, and the
// project file keeps the whole name through later saves.
TEST_F(EditorOpen, AHugeTableNameIsShownCutAndKeptWhole)
{
    const QString huge = QStringLiteral("表") + QString(4 << 20, QLatin1Char('n'));
    const QString path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("甲.dbx"),
                                      {{1, huge, 2, QStringLiteral("2024-01-02"), sheetWith(QStringLiteral("一"))},
                                       {2, QStringLiteral("表二"), 2, QStringLiteral("2024-01-03")}});
    TMainStatusBar status;
    TfrmEditor *editor = open(path);
    editor->SetStatusBar(&status);
    QTreeWidgetItem *node = findNode(editor->tvMoban, nkTable, 1);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->text(0), NodeCaption(huge));
    editor->SelectNode(node);
    EXPECT_LE(status.panelText(0).size(), NodeCaptionLength + 10) << "the status line shows the cut name";

    // Another table renamed: the file is written again, with the long name whole.
    editor->SelectNode(findNode(editor->tvMoban, nkTable, 2));
    TKyProject reread;
    ASSERT_TRUE(editor->Model()->RenameTable(2, QStringLiteral("表二改")));
    ASSERT_TRUE(reread.LoadProject(path));
    EXPECT_EQ(reread.GetFileNodeName(1), huge);
}

// A window shown before its project is read is painted while the reading goes on: every part of it
// once, and the tree once more when it has been filled, not again afterwards.
TEST_F(EditorOpen, AShownWindowIsPaintedOnceAndItsFilledTreeOnce)
{
    struct PaintCount : QObject {
        QHash<QObject *, int> paints;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints[watched];
            return false;
        }
    } count;
    const QString path = writeProject(QStringLiteral("工程.vdpk"), QStringLiteral("甲.dbx"),
                                      {{1, QStringLiteral("表一"), 2, QStringLiteral("2024-01-02")}});
    // Made and shown inside a window already on the screen, as the main window does.
    QWidget window;
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    qApp->installEventFilter(&count);
    auto *editor = new TfrmEditor(&window);
    editor->resize(window.size());
    editor->show();
    int emptyTreePaints = -1;
    QObject::connect(editor->tvMoban->model(), &QAbstractItemModel::rowsAboutToBeInserted, editor,
            [&] { emptyTreePaints = count.paints.value(editor->tvMoban->viewport()); });
    ASSERT_TRUE(editor->OpenProjectFile(path));
    QTest::qWait(50);
    qApp->removeEventFilter(&count);

    EXPECT_GE(emptyTreePaints, 1) << "the window was painted before the tree filled";
    EXPECT_EQ(count.paints.value(editor->tvMoban->viewport()) - emptyTreePaints, 1);
    const QList<QToolButton *> buttons = editor->findChildren<QToolButton *>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QToolButton *button : buttons) {
        if (button->isVisible()) {
            EXPECT_EQ(count.paints.value(button), 1) << qPrintable(button->toolTip());
        }
    }
}

// The template view an opening makes on its reading thread, nodes and all, is the one the window
// builds itself later: the same nodes, captions, kinds, hidden and expanded ones, and current node.
using EditorOpenedView = StandardProjectTest;

TEST_F(EditorOpenedView, IsTheViewARefreshBuilds)
{
    TfrmEditor *editor = open(m_path);
    const auto nodes = [editor] {
        QStringList list;
        for (QTreeWidgetItemIterator it(editor->tvMoban); *it; ++it) {
            const TNodeRec *rec = NodeRecOf(*it);
            list << QStringLiteral("%1 %2:%3 hidden %4 expanded %5 current %6")
                        .arg((*it)->text(0))
                        .arg(rec ? rec->Kind : -1)
                        .arg(rec ? rec->Id : -1)
                        .arg((*it)->isHidden())
                        .arg((*it)->isExpanded())
                        .arg(*it == editor->tvMoban->currentItem());
        }
        return list;
    };
    const QStringList opened = nodes();
    ASSERT_GE(opened.size(), 8);
    EXPECT_TRUE(opened.first().startsWith(QStringLiteral("工程甲 "))) << qPrintable(opened.first());
    editor->RefreshView();
    EXPECT_EQ(nodes(), opened);
}

// Nodes answer their first caption and image without storing them; later changes must win, and
// a view must see them.
TEST(EditorNodes, CaptionAndImageFollowLaterChanges)
{
    QTreeWidget tree;
    QTreeWidgetItem *node = AddTreeNode(MakeNodeRec(7, QStringLiteral("表一"), nkTable, 2), nullptr, &tree);
    const QModelIndex index = tree.model()->index(0, 0);
    EXPECT_EQ(node->text(0), QStringLiteral("表一"));
    EXPECT_EQ(index.data().toString(), QStringLiteral("表一"));
    EXPECT_EQ(node->data(0, NodeImageRole).toInt(), NodeImageIndex(nkTable));
    EXPECT_FALSE(index.data(Qt::DecorationRole).value<QIcon>().isNull());

    node->setText(0, QStringLiteral("改名"));
    NodeRecOf(node)->Kind = nkTemplate;
    SetNodeImage(node);
    EXPECT_EQ(index.data().toString(), QStringLiteral("改名"));
    EXPECT_EQ(node->data(0, NodeImageRole).toInt(), NodeImageIndex(nkTemplate));
    node->setIcon(0, QIcon());
    EXPECT_TRUE(node->icon(0).isNull());

    // A second column does not disturb the first one's caption.
    QTreeWidget list;
    list.setColumnCount(2);
    QTreeWidgetItem *row = AddTreeListNode(MakeNodeRec(3, QStringLiteral("附件"), nkAttachment, 2), nullptr, &list);
    row->setText(1, QStringLiteral("附"));
    EXPECT_EQ(row->text(0), QStringLiteral("附件"));
    EXPECT_EQ(row->text(1), QStringLiteral("附"));
    // Kinds without an image keep none.
    QTreeWidgetItem *plain = AddTreeNode(MakeNodeRec(1, QStringLiteral("x"), 99, 0), nullptr, &tree);
    EXPECT_FALSE(plain->data(0, NodeImageRole).isValid());
    EXPECT_TRUE(plain->icon(0).isNull());
}

} // namespace
