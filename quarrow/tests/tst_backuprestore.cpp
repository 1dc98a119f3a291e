// Backup restore: the five newest copies kept per project and kind, the project name read from a
// backup's name, the filter, and the dialog's restore with its question and refusals.
#include "BackupNameDelegate.h"
#include "ProjectFileRecover.h"

#include "KyProjectUnit.h"
#include "MessageService.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QStyle>
#include <QTreeWidget>

#include <gtest/gtest.h>

// Failures show texts as texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Two GUIDs alike in all but their last digit: only the whole GUID tells the projects apart.
const QString kGuidA = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662D1}");
const QString kGuidB = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662D2}");

class BackupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program folder's own name holds "(" and ")": the target comes from the backup's name.
        ASSERT_TRUE(m_root.isValid());
        m_home = m_root.path() + QStringLiteral("/程序(测试)");
        QDir().mkpath(m_home);
        qputenv("QUARROW_HOME", m_home.toUtf8());
        m_folder = TKyProject::GetBackupFolder();
        Messages::beginScript();
        Messages::clearRecords();
    }
    void TearDown() override
    {
        Messages::endScript();
        qunsetenv("QUARROW_HOME");
    }

    // A backup of `guid` and `project` taken on 2024-03-`day` at 08:00 (the file's time).
    QString backup(const QString &guid, const QString &project, int day, const QString &ext = QStringLiteral(".bak"),
                   int month = 3)
    {
        const QDateTime taken(QDate(2024, month, day), QTime(8, 0));
        const QString name = guid + QStringLiteral("(%1;%2)").arg(taken.toString(QStringLiteral("yyyy-MM-dd")), project) + ext;
        return file(name, taken);
    }
    QString file(const QString &name, const QDateTime &time)
    {
        QFile f(m_folder + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // A project, as a restore reads it first, of 2 KB.
        QByteArray project("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<CustomFiles Patternkit=\"a.dbx\" IdentityBase=\"0\"/>");
        f.write(project.leftJustified(2048, ' '));
        f.flush(); // a later flush would stamp the file with the time of writing
        EXPECT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
        return f.fileName();
    }
    QStringList onDisk(const QString &filter = QStringLiteral("*")) const
    {
        return QDir(m_folder).entryList({filter}, QDir::Files, QDir::Name);
    }
    static QStringList shown(const TProjectFileRecoverForm &form)
    {
        QStringList rows;
        for (int i = 0; i < form.lvFiles->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = form.lvFiles->topLevelItem(i);
            rows << item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') + item->text(2);
        }
        return rows;
    }
    static void select(TProjectFileRecoverForm &form, int row)
    {
        form.lvFiles->setCurrentItem(form.lvFiles->topLevelItem(row));
    }

    QTemporaryDir m_root;
    QString m_home;
    QString m_folder;
};

TEST_F(BackupTest, FiveNewestArePerProjectAndKind)
{
    for (int day = 1; day <= 7; ++day)
        backup(kGuidA, QStringLiteral("甲"), day);
    for (int day = 1; day <= 6; ++day)
        backup(kGuidA, QStringLiteral("甲"), day, QStringLiteral(".tmp"));
    for (int day = 2; day <= 6; ++day)
        backup(kGuidB, QStringLiteral("乙"), day);
    // A copy of project 甲 under another name keeps its GUID but is another project.
    backup(kGuidA, QStringLiteral("甲(复件1)"), 1);
    // Names without a GUID in braces share one group.
    for (int day = 1; day <= 6; ++day)
        file(QStringLiteral("旧备份%1.bak").arg(day), QDateTime(QDate(2023, 12, day), QTime(9, 0)));

    const QList<TFileInfo> list = LoadBackupList(m_folder, QStringLiteral(".bak"));
    EXPECT_EQ(list.size(), 5 + 5 + 1 + 5);
    for (int day : {1, 2})
        EXPECT_FALSE(QFile::exists(m_folder + kGuidA + QStringLiteral("(2024-03-0%1;甲).bak").arg(day)));
    EXPECT_TRUE(QFile::exists(m_folder + kGuidA + QStringLiteral("(2024-03-03;甲).bak")));
    EXPECT_EQ(onDisk(kGuidB + QStringLiteral("*")).size(), 5);
    EXPECT_TRUE(QFile::exists(m_folder + kGuidA + QStringLiteral("(2024-03-01;甲(复件1)).bak")));
    EXPECT_EQ(onDisk(QStringLiteral("旧备份*")), (QStringList{"旧备份2.bak", "旧备份3.bak", "旧备份4.bak", "旧备份5.bak",
                                                           "旧备份6.bak"}));
    // The other kind is left alone until it is listed.
    EXPECT_EQ(onDisk(QStringLiteral("*.tmp")).size(), 6);
    EXPECT_EQ(LoadBackupList(m_folder, QStringLiteral(".tmp")).size(), 5);
    EXPECT_FALSE(QFile::exists(m_folder + kGuidA + QStringLiteral("(2024-03-01;甲).tmp")));

    // Newest first, ranked within the group.
    EXPECT_EQ(list.first().FileName, kGuidA + QStringLiteral("(2024-03-07;甲).bak"));
    EXPECT_EQ(list.first().Rank, 1);
    EXPECT_EQ(list.first().Name, kGuidA + QStringLiteral("(2024-03-07;甲)"));
    EXPECT_DOUBLE_EQ(list.first().SizeKB, 2.0);
}

TEST_F(BackupTest, ProjectNameOfABackupsName)
{
    const struct {
        QString name, project;
    } cases[] = {
        {kGuidA + QStringLiteral("(2024-03-05;工程一)"), QStringLiteral("工程一")},
        {kGuidA + QStringLiteral("(2024-03-05;楼(一))"), QStringLiteral("楼(一)")},
        {kGuidA + QStringLiteral("(2024-03-05;a;b)"), QStringLiteral("a;b")},
        {kGuidA + QStringLiteral("(2024-03-05;)"), QString()},
        {QStringLiteral("备份"), QString()},
        {QStringLiteral("x(2024-03-05)"), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ProjectNameOfBackup(c.name), c.project) << qPrintable(c.name);
    EXPECT_EQ(BackupGroupKey(kGuidA + QStringLiteral("(2024-03-05;工程一).bak")), kGuidA + QStringLiteral(";工程一"));
    EXPECT_EQ(BackupGroupKey(QStringLiteral("{短}(2024-03-05;工程一).bak")), QString());
}

TEST_F(BackupTest, DialogListsFiltersAndRestores)
{
    backup(kGuidA, QStringLiteral("甲"), 5);
    backup(kGuidB, QStringLiteral("乙"), 6);
    backup(kGuidB, QStringLiteral("乙"), 9, QStringLiteral(".bak"), 4);
    backup(kGuidA, QStringLiteral("甲"), 7, QStringLiteral(".tmp"));
    file(kGuidA + QStringLiteral("(2024-03-08;).bak"), QDateTime(QDate(2024, 2, 1), QTime(8, 0)));

    TProjectFileRecoverForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("工程文件恢复"));
    EXPECT_EQ(form.Extension(), QStringLiteral(".bak"));
    EXPECT_EQ(shown(form), (QStringList{
                               QStringLiteral("备份\\%1(2024-04-09;乙).bak|2024-04-09 08:00|2.00 KB").arg(kGuidB),
                               QStringLiteral("备份\\%1(2024-03-06;乙).bak|2024-03-06 08:00|2.00 KB").arg(kGuidB),
                               QStringLiteral("备份\\%1(2024-03-05;甲).bak|2024-03-05 08:00|2.00 KB").arg(kGuidA),
                               QStringLiteral("备份\\%1(2024-03-08;).bak|2024-02-01 08:00|2.00 KB").arg(kGuidA),
                           }));
    form.edtFilter->setText(QStringLiteral(" 2024-03 "));
    form.ApplyFilter();
    EXPECT_EQ(shown(form).size(), 3);
    form.edtFilter->setText(QString());
    form.ApplyFilter();
    EXPECT_EQ(shown(form).size(), 4);
    form.cbxKind->setCurrentIndex(1);
    EXPECT_EQ(form.Extension(), QStringLiteral(".tmp"));
    ASSERT_EQ(shown(form).size(), 1);
    form.cbxKind->setCurrentIndex(0);

    // Without a selection; with a backup whose name holds no project.
    form.lvFiles->clearSelection();
    form.lvFiles->setCurrentItem(nullptr);
    form.Restore();
    select(form, 3);
    form.Restore();
    ASSERT_EQ(Messages::records().size(), 2);
    EXPECT_EQ(Messages::records()[0].text, QStringLiteral("请选择要恢复的工程文件。"));
    EXPECT_EQ(Messages::records()[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(Messages::records()[1].text.startsWith(QStringLiteral("备份文件名中没有可用的工程名称")));
    EXPECT_NE(form.result(), QDialog::Accepted);

    // No keeps the dialog open; Yes closes it with the backup and its target.
    select(form, 2);
    const QString source = m_folder + kGuidA + QStringLiteral("(2024-03-05;甲).bak");
    const QString target = m_home + QStringLiteral("/工程文件/甲.vdpk");
    Messages::beginScript({Messages::No, Messages::Yes});
    form.Restore();
    EXPECT_NE(form.result(), QDialog::Accepted);
    form.Restore();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    ASSERT_EQ(Messages::records().size(), 2);
    EXPECT_EQ(Messages::records()[1].text,
              QStringLiteral("将恢复备份工程文件：\r\n%1\r\n到：\r\n%2\r\n\r\n确定要恢复吗？")
                  .arg(QDir::toNativeSeparators(QFileInfo(source).absoluteFilePath()),
                       QDir::toNativeSeparators(target)));
    EXPECT_EQ(Messages::records()[1].icon, Messages::Icon::Question);
    EXPECT_EQ(QFileInfo(form.SourceFile), QFileInfo(source));
    EXPECT_EQ(form.TargetFile, target);
    EXPECT_EQ(form.ProjectName, QStringLiteral("甲"));
}

// A name too long for its column loses its GUID first and then the end of the project's name: the
// date stays in sight, whatever the project's length; the tip shows the whole name.
TEST_F(BackupTest, ALongNameKeepsItsDateInSightAndTipsTheWholeName)
{
    const struct { const char *what; QString project; bool wholeProject; } cases[] = {
        {"the project fits", QStringLiteral("滨江花园一期3#住宅楼及地下车库附属配套工程（二标段）"), true},
        {"the project alone is too long",
         QStringLiteral("滨江花园一期3#住宅楼及地下车库附属配套工程（二标段）室外给排水、强弱电、道路及景观绿化工程资料"),
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : onDisk())
            QFile::remove(m_folder + name);
        backup(kGuidA, c.project, 5);
        TProjectFileRecoverForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_EQ(form.lvFiles->topLevelItemCount(), 1);
        const QTreeWidgetItem *item = form.lvFiles->topLevelItem(0);
        const QString whole = QStringLiteral("备份\\%1(2024-03-05;%2).bak").arg(kGuidA, c.project);
        EXPECT_EQ(item->text(0), whole);
        EXPECT_EQ(item->toolTip(0), whole);
        // What the row shows in its column, drawn by the column's own delegate.
        const QModelIndex index = form.lvFiles->model()->index(0, 0);
        QStyleOptionViewItem option;
        option.initFrom(form.lvFiles->viewport());
        option.widget = form.lvFiles;
        option.rect = form.lvFiles->visualRect(index);
        option.features |= QStyleOptionViewItem::HasDisplay;
        const auto *delegate = qobject_cast<TBackupNameDelegate *>(form.lvFiles->itemDelegateForColumn(0));
        ASSERT_TRUE(delegate);
        const QString visible = delegate->DisplayedText(option, index);
        EXPECT_NE(visible, whole);
        EXPECT_LE(option.fontMetrics.horizontalAdvance(visible), option.rect.width());
        EXPECT_TRUE(visible.contains(QStringLiteral("(2024-03-05;"))) << visible.toStdString();
        EXPECT_TRUE(visible.endsWith(QStringLiteral(".bak"))) << visible.toStdString();
        EXPECT_EQ(visible.contains(c.project), c.wholeProject) << visible.toStdString();
        EXPECT_TRUE(visible.contains(c.project.left(12))) << "the project's name begins in sight";
    }
}

// For looking at the dialog: QUARROW_SHOT_DIR=/some/dir runs it.
TEST_F(BackupTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP();
    for (int day = 1; day <= 6; ++day)
        backup(kGuidA, QStringLiteral("滨江花园一期3#住宅楼"), day);
    backup(kGuidB, QStringLiteral("乙"), 6);
    backup(kGuidB, QStringLiteral("滨江花园一期3#住宅楼及地下车库附属配套工程（二标段）室外给排水、强弱电、道路及景观绿化工程资料"), 4);
    TProjectFileRecoverForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.grab().save(dir + QStringLiteral("/restore.png"));
}

} // namespace
