// The seal manager dialog over a real seal database: what the user sees in the grid and the
// preview after each command, and the choice it hands back.
#include "StamperyManager.h"

#include "LxGrid.h"
#include "MessageService.h"
#include "SealTestData.h"
#include "SqliteDb.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using SealTestData::pngBytes;

// Each test gets a temporary program folder holding a fresh seal database with two rows. 施工章 (ID
// 1, SortX 2) has a 12×12 red PNG; 监理章 (ID 2, SortX 1) has no picture. So the grid shows 监理章
// first, and a test that needs the other seal must select row 1.
class StamperyManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("QUARROW_HOME", m_dir.path().toUtf8());
        // The registry file is pointed into the same temporary folder, so nothing this variable
        // names outlives the test or comes from an earlier run.
        qputenv("QUARROW_REGISTRY_FILE", m_dir.filePath(QStringLiteral("Registry.ini")).toUtf8());
        Messages::beginScript();
        ASSERT_TRUE(SealTestData::createSealDatabase(dbPath()));
        SqliteDb db;
        ASSERT_TRUE(db.open(dbPath(), SqliteDb::OpenMode::ReadWrite));
        // The VALUES here are positional, so they depend on the column order that
        // createSealDatabase gives Stampery: ID, Name, unit, Desc, picture bytes, extension,
        // SortX.
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO Stampery VALUES (1, '施工章', '甲公司', NULL, ?, '.png', 2)"),
                            {pngBytes(Qt::red, 12)}));
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO Stampery VALUES (2, '监理章', '乙公司', '备注', NULL, NULL, 1)")));
    }
    void TearDown() override
    {
        Messages::endScript();
        // Unlike the seal list tests, both variables are unset here rather than restored to
        // earlier values.
        qunsetenv("QUARROW_HOME");
        qunsetenv("QUARROW_REGISTRY_FILE");
    }

    QString dbPath() const { return m_dir.filePath(QStringLiteral("系统数据/SystemData.db")); }

    // Reads only the data rows of column `col`, skipping the header rows. Columns 3 and 4 are read
    // here even though ColCount() reports 3, since they hold the hidden ID and SortX.
    static QStringList column(const TfrmStamperyManager &frm, int col)
    {
        QStringList out;
        for (int r = frm.LxGrid1->HeaderRowCount(); r < frm.LxGrid1->RowCount(); ++r)
            out << frm.LxGrid1->Cells(col, r);
        return out;
    }

    QTemporaryDir m_dir;
};

TEST_F(StamperyManagerTest, OpensOnTheFirstSealInDisplayOrderWithItsPicture)
{
    TfrmStamperyManager frm;
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("电子印签"));
    EXPECT_EQ(frm.LxGrid1->ColCount(), 3);
    EXPECT_EQ(frm.LxGrid1->Cells(0, 0), QStringLiteral("名称"));
    EXPECT_EQ(column(frm, 0), QStringList({"监理章", "施工章"}));
    EXPECT_EQ(column(frm, 3), QStringList({"2", "1"}));   // hidden ID
    EXPECT_EQ(column(frm, 4), QStringList({"1", "2"}));   // hidden SortX
    // Row 0 is 监理章 because its SortX of 1 is lower than 施工章's 2.
    EXPECT_EQ(frm.CurrentSeal(), 0);
    EXPECT_EQ(frm.SelectedSeals(), QList<int>{0});
    EXPECT_TRUE(frm.imgPreview->pixmap().isNull());      // 监理章 has no picture
    frm.SelectSeal(1);
    // 施工章's stored PNG is 12×12, so its size shows the preview follows the selection.
    EXPECT_EQ(frm.imgPreview->pixmap().size(), QSize(12, 12));
    EXPECT_TRUE(frm.CheckBox1->isHidden());
    EXPECT_TRUE(Messages::records().isEmpty());
}

TEST_F(StamperyManagerTest, CommandsChangeTheGridAndTheStoreTogether)
{
    TfrmStamperyManager frm;
    // Neither stored name has the 印章N form, so the first free number is 1. The new seal is
    // appended as row 2 and becomes both current and selected.
    frm.actNew->trigger();
    EXPECT_EQ(column(frm, 0), QStringList({"监理章", "施工章", "印章1"}));
    EXPECT_EQ(frm.CurrentSeal(), 2);
    EXPECT_EQ(frm.SelectedSeals(), QList<int>{2});

    // CommitCellText takes grid rows, which count the header rows, so data row 2 is h + 2.
    const int h = frm.LxGrid1->HeaderRowCount();
    // A duplicate name is refused and the cell keeps its text; the unit column takes it.
    EXPECT_FALSE(frm.LxGrid1->CommitCellText(0, h + 2, QStringLiteral("施工章")));
    EXPECT_EQ(frm.LxGrid1->Cells(0, h + 2), QStringLiteral("印章1"));
    EXPECT_TRUE(frm.LxGrid1->CommitCellText(1, h + 2, QStringLiteral("  施工章 ")));
    EXPECT_EQ(frm.LxGrid1->Cells(1, h + 2), QStringLiteral("施工章"));
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("印章名称已经存在，请重新修改。")});

    // Moving the current row 2 up swaps its place and SortX with 施工章. The new seal had SortX 3,
    // one above the stored maximum of 2, and 施工章 had 2, so after the swap the column still reads
    // 1, 2, 3.
    frm.actMoveUp->trigger();
    EXPECT_EQ(column(frm, 0), QStringList({"监理章", "印章1", "施工章"}));
    EXPECT_EQ(column(frm, 3), QStringList({"2", "3", "1"}));
    EXPECT_EQ(column(frm, 4), QStringList({"1", "2", "3"}));   // the order values went with the places
    EXPECT_EQ(frm.CurrentSeal(), 1);

    Messages::pushAnswer(Messages::Yes);
    // The answer queued by pushAnswer confirms the delete question. Current row 1 (印章1) goes, and
    // row 1 is then 施工章.
    frm.actDelete->trigger();
    EXPECT_EQ(column(frm, 0), QStringList({"监理章", "施工章"}));
    EXPECT_EQ(frm.CurrentSeal(), 1);

    // A second dialog reads the database afresh, which shows the delete reached the store.
    TfrmStamperyManager reopened;
    EXPECT_EQ(column(reopened, 0), QStringList({"监理章", "施工章"}));
}

TEST_F(StamperyManagerTest, InsertNeedsASealWithAPictureAndHandsItBack)
{
    TfrmStamperyManager frm;
    frm.btnInsert->click();   // 监理章 has no picture
    EXPECT_EQ(frm.result(), QDialog::Rejected);
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("签章没有有效的图片文件。")});

    const QString file = m_dir.filePath(QStringLiteral("seal.PNG"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes(Qt::blue, 20));
    f.close();
    const QString junk = m_dir.filePath(QStringLiteral("junk.jpg"));
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("not a picture");
    j.close();
    // The junk file is refused. The messages it may raise are dropped by clearRecords below and
    // are not checked.
    EXPECT_FALSE(frm.LoadSealPicture(junk));
    // The picture goes to the current seal, 监理章 (ID 2), which is the one handed back after Insert.
    EXPECT_TRUE(frm.LoadSealPicture(file));
    EXPECT_EQ(frm.imgPreview->pixmap().size(), QSize(20, 20));

    Messages::clearRecords();
    frm.btnInsert->click();
    EXPECT_EQ(frm.result(), QDialog::Accepted);
    EXPECT_TRUE(Messages::records().isEmpty());
    const SealRecord seal = frm.ChosenSeal();
    EXPECT_EQ(seal.id, 2);
    EXPECT_EQ(seal.name, QStringLiteral("监理章"));
    // The extension is kept as the file had it, upper case included.
    EXPECT_EQ(seal.extension, QStringLiteral(".PNG"));
    EXPECT_EQ(seal.picture, pngBytes(Qt::blue, 20));
}

// The user's side of "选择印章": the dialog offers PNG (the bundled seals are PNG) and opens again
// in the folder the last picture came from.
QString g_pictureFolder;
// The test sets this before clicking, and pickPicture selects it in the dialog.
QString g_pictureToPick;
// The sample names that pickPicture found matching the dialog's first name filter.
QStringList g_filterMatches;
// Registered under "dlgOpenPicture", this runs in place of showing the dialog and gets the
// QFileDialog itself. It records the folder the dialog opened in. It takes the patterns between
// '(' and the final character of the first filter: "Pics (*.a *.b)" gives "*.a" and "*.b".
// QDir::match compares those patterns with each sample name without regard to case. It then
// selects g_pictureToPick, and the Accepted it returns is what the dialog's caller receives.
int pickPicture(QWidget *widget)
{
    auto *dialog = static_cast<QFileDialog *>(widget);
    g_pictureFolder = dialog->directory().absolutePath();
    const QString filter = dialog->nameFilters().value(0);
    const QStringList patterns = filter.mid(filter.indexOf(u'(') + 1).chopped(1).split(u' ');
    g_filterMatches.clear();
    for (const QString &name : {QStringLiteral("印章.png"), QStringLiteral("印章.PNG"), QStringLiteral("印章.jpg"),
                                QStringLiteral("印章.txt")})
        if (QDir::match(patterns, name))
            g_filterMatches << name;
    dialog->selectFile(g_pictureToPick);
    return QDialog::Accepted;
}

TEST_F(StamperyManagerTest, ChoosingAPictureOffersPngAndRemembersTheFolder)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("印章图片")));
    g_pictureToPick = m_dir.filePath(QStringLiteral("印章图片/章.png"));
    QFile f(g_pictureToPick);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes(Qt::green, 16));
    f.close();
    Messages::setDialogHandler(QStringLiteral("dlgOpenPicture"), pickPicture);

    TfrmStamperyManager frm;
    frm.btnInsPic->click();
    EXPECT_EQ(g_filterMatches, (QStringList{QStringLiteral("印章.png"), QStringLiteral("印章.PNG"),
                                            QStringLiteral("印章.jpg")}));
    // Nothing has been picked before in this program folder, so the dialog starts at its root.
    EXPECT_EQ(g_pictureFolder, m_dir.path()) << "first time: the program folder";
    EXPECT_EQ(frm.imgPreview->pixmap().size(), QSize(16, 16));

    // A new dialog instance opens in the folder of the picture chosen by the first one.
    TfrmStamperyManager again;
    again.btnInsPic->click();
    EXPECT_EQ(g_pictureFolder, m_dir.filePath(QStringLiteral("印章图片")));
    EXPECT_TRUE(Messages::records().isEmpty());
}

// A picture too large to decode (more pixels than the image reader may allocate) is told as too
// large, with the most a seal may have, not as unreadable; the seal keeps its picture.
TEST_F(StamperyManagerTest, ASealPictureWithTooManyPixelsIsRefusedAsTooLarge)
{
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);   // 1 MB: at most 262144 pixels, as 128 MB allows 33554432
    // 600×600 is 360000 pixels, above the 262144 that the 1 MB limit allows, so the reader refuses
    // to decode it.
    g_pictureToPick = m_dir.filePath(QStringLiteral("大章.png"));
    QImage big(600, 600, QImage::Format_ARGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(g_pictureToPick));
    Messages::setDialogHandler(QStringLiteral("dlgOpenPicture"), pickPicture);

    TfrmStamperyManager frm;
    // Taken before the click so the comparison below shows the refused picture left the current
    // seal as it was.
    const QByteArray before = frm.ChosenSeal().picture;
    frm.btnInsPic->click();
    EXPECT_EQ(Messages::recordTexts(),
              QStringList{QStringLiteral("图片文件“大章.png”太大（600×600像素），不能超过26万像素。")});
    EXPECT_EQ(frm.ChosenSeal().picture, before);
    // Restores the process-wide limit so later tests decode at the usual size.
    QImageReader::setAllocationLimit(limit);
}

TEST_F(StamperyManagerTest, AnEmptyStoreRefusesInsert)
{
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(dbPath(), SqliteDb::OpenMode::ReadWrite));
        ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM Stampery")));
    }
    TfrmStamperyManager frm;
    // With no rows there is no current seal, so CurrentSeal() gives -1.
    EXPECT_EQ(frm.LxGrid1->DataRowCount(), 0);
    EXPECT_EQ(frm.CurrentSeal(), -1);
    frm.btnInsert->click();
    EXPECT_EQ(frm.result(), QDialog::Rejected);
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("请选择可用的签章。")});
    frm.actDelete->trigger();   // nothing to delete: no question
    // Still only the one message from Insert: delete with nothing selected asks no question.
    EXPECT_EQ(Messages::records().size(), 1);
}

} // namespace
