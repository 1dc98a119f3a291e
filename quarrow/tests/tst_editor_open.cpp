// Opening a project in the editor: the library is started early from the project's first tag, and
// whatever that tag looks like, the tree shows the library the loaded project names.
#include "support/EditorFixture.h"

#include "EditorSupport.h"
#include "GbkText.h"

#include <QIcon>
#include <QTreeWidget>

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
