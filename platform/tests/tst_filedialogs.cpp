// File dialogs: the folder remembered per purpose, and the dialog as the program shows it (dates
// in the program's Chinese, columns wide enough for their texts).
#include "FileDialogs.h"
#include "MessageService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FileDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldStore = qgetenv("QUARROW_REGISTRY_FILE");
        qputenv("QUARROW_REGISTRY_FILE", m_dir.filePath(QStringLiteral("Registry.ini")).toUtf8());
        for (const char *sub : {"a", "b", "项目 文件"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QString::fromUtf8(sub)));
        Messages::beginScript();
    }
    void TearDown() override
    {
        Messages::endScript();
        qputenv("QUARROW_REGISTRY_FILE", m_oldStore);
    }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
    QByteArray m_oldStore;
};

// The handler stands for the user: it records where the dialog opened and picks a file there.
QString g_openedIn;
QString g_proposed;
QString g_pick;
int pickFile(QWidget *widget)
{
    auto *dialog = static_cast<QFileDialog *>(widget);
    g_openedIn = dialog->directory().absolutePath();
    g_proposed = dialog->selectedFiles().value(0);
    if (g_pick.isEmpty())
        return QDialog::Rejected;
    dialog->selectFile(g_pick);
    return QDialog::Accepted;
}

int runDialog(const QString &purpose, const QString &callerFolder,
              FileDialogs::Start start = FileDialogs::Start::Remembered)
{
    QFileDialog dialog(nullptr, QStringLiteral("测试"), callerFolder);
    dialog.setObjectName(QStringLiteral("probeDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(QStringLiteral("名称.vdpk"));
    Messages::setDialogHandler(QStringLiteral("probeDialog"), pickFile);
    return FileDialogs::exec(dialog, purpose, start);
}

TEST_F(FileDialogsTest, OpensWhereTheUserLastWasForTheSamePurpose)
{
    // First use: nothing remembered, the purpose's own folder.
    const QString defaultFolder = QDir(FileDialogs::defaultFolder(QStringLiteral("Project"))).absolutePath();
    g_pick = path(QStringLiteral("项目 文件/甲.vdpk"));
    EXPECT_EQ(runDialog(QStringLiteral("Project"), path(QStringLiteral("a"))), QDialog::Accepted);
    EXPECT_EQ(g_openedIn, defaultFolder);

    // Next time it opens where the file was chosen, also in a new run (a fresh read of the store).
    g_pick.clear();
    runDialog(QStringLiteral("Project"), path(QStringLiteral("a")));
    EXPECT_EQ(g_openedIn, path(QStringLiteral("项目 文件")));
    EXPECT_EQ(g_proposed, path(QStringLiteral("项目 文件/名称.vdpk"))) << "the proposed name stays";
    EXPECT_EQ(FileDialogs::startFolder(QStringLiteral("Project")), path(QStringLiteral("项目 文件")));

    // Another purpose keeps its own folder, never the one just used; a cancelled dialog
    // remembers nothing.
    runDialog(QStringLiteral("Excel"), path(QStringLiteral("b")));
    EXPECT_EQ(g_openedIn, QDir(FileDialogs::defaultFolder(QStringLiteral("Excel"))).absolutePath());
    EXPECT_TRUE(FileDialogs::startFolder(QStringLiteral("Excel")).isEmpty());

    // A caller that shows the user's current folder keeps it, and the choice is still remembered.
    g_pick = path(QStringLiteral("b/乙.vdpk"));
    runDialog(QStringLiteral("Project"), path(QStringLiteral("a")), FileDialogs::Start::AsSet);
    EXPECT_EQ(g_openedIn, path(QStringLiteral("a")));
    EXPECT_EQ(FileDialogs::startFolder(QStringLiteral("Project")), path(QStringLiteral("b")));
}

// A dialog set up without a folder would open where any dialog last was; each purpose starts in
// its own: projects in the program's projects folder, everything else in the user's documents.
TEST_F(FileDialogsTest, APurposeUsedTheFirstTimeStartsInItsOwnFolder)
{
    const QByteArray oldHome = qgetenv("QUARROW_HOME");
    qputenv("QUARROW_HOME", m_dir.path().toUtf8());
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("工程文件")));
    g_pick = path(QStringLiteral("b/打印.pdf"));
    ASSERT_EQ(runDialog(QStringLiteral("pdf"), QString()), QDialog::Accepted);
    const QString documents = QDir(FileDialogs::defaultFolder(QStringLiteral("xlsx"))).absolutePath();
    ASSERT_NE(documents, path(QStringLiteral("b")));
    g_pick.clear();
    const struct {
        const char *purpose;
        QString folder;
    } cases[] = {
        {"vdpk", path(QStringLiteral("工程文件"))},
        {"xlsx", documents},
        {"pklst", documents},
        {"png", documents},
        {"pdf", path(QStringLiteral("b"))},
    };
    for (const auto &c : cases) {
        runDialog(QLatin1String(c.purpose), QString());
        EXPECT_EQ(g_openedIn, c.folder) << c.purpose;
    }
    qputenv("QUARROW_HOME", oldHome);
}

TEST_F(FileDialogsTest, AFolderThatIsGoneFallsBack)
{
    FileDialogs::remember(QStringLiteral("Seal"), path(QStringLiteral("a/印章.png")));
    EXPECT_EQ(FileDialogs::startFolder(QStringLiteral("Seal"), QStringLiteral("/fallback")), path(QStringLiteral("a")));
    ASSERT_TRUE(QDir(path(QStringLiteral("a"))).removeRecursively());
    EXPECT_EQ(FileDialogs::startFolder(QStringLiteral("Seal"), QStringLiteral("/fallback")), QStringLiteral("/fallback"));
    // A folder chosen as such is remembered itself, not its parent.
    FileDialogs::remember(QStringLiteral("Folder"), path(QStringLiteral("b")));
    EXPECT_EQ(FileDialogs::startFolder(QStringLiteral("Folder")), path(QStringLiteral("b")));
}

TEST(FileDialogShown, DatesAreChineseAndColumnsFitTheirTexts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("工程.vdpk")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'x'));
    file.flush(); // a flush after the time is set would stamp the file anew
    // September: its English name is the longest, and the one that was cut off.
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 9, 28), QTime(17, 45)), QFileDevice::FileModificationTime));
    file.close();

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8")); // a session in English
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/filedialog_probe"), {dir.path()});
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());

    const QRegularExpressionMatch date = QRegularExpression(QStringLiteral("^date (.*)$"),
                                                            QRegularExpression::MultilineOption).match(out);
    ASSERT_TRUE(date.hasMatch()) << out.toStdString();
    EXPECT_EQ(date.captured(1).toStdString(), "2024/9/28 17:45") << out.toStdString();

    int columns = 0;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("^column (\\d+) (\\d+) (\\d+)$"), QRegularExpression::MultilineOption)
            .globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        ++columns;
        EXPECT_GE(m.captured(2).toInt(), m.captured(3).toInt()) << "column " << m.captured(1).toStdString();
    }
    EXPECT_EQ(columns, 3) << out.toStdString();
    // All of them in sight, none behind a scroll bar.
    const QRegularExpressionMatch room =
        QRegularExpression(QStringLiteral("^room (\\d+) (\\d+)$"), QRegularExpression::MultilineOption).match(out);
    ASSERT_TRUE(room.hasMatch()) << out.toStdString();
    EXPECT_LE(room.captured(2).toInt(), room.captured(1).toInt()) << out.toStdString();
}

} // namespace
