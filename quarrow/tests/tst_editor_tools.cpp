// The editor's small tools on a shown table: the seal button and the "选" choice cells.
#include "SheetPaneFixture.h"

#include "LxGrid.h"
#include "SealTestData.h"
#include "StamperyManager.h"

#include <QAction>
#include <QPushButton>

namespace {

class EditorToolsTest : public SheetPaneTest
{
protected:
    void SetUp() override
    {
        SheetPaneTest::SetUp();
        ASSERT_TRUE(SealTestData::createSealDatabaseWithSeal(home.filePath(QStringLiteral("系统数据/SystemData.db")), 5,
                                                             QStringLiteral("施工章")));
    }
    void TearDown() override
    {
        Messages::setDialogHandler(QStringLiteral("frmStamperyManager"), nullptr);
        SheetPaneTest::TearDown();
    }

    QAction *action(const char *name) const { return pane->findChild<QAction *>(QString::fromLatin1(name)); }
};

TEST_F(EditorToolsTest, TheSealButtonStampsTheChosenSealAtTheCurrentCellAndTheTableSavesIt)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    Messages::setDialogHandler(QStringLiteral("frmStamperyManager"), [](QWidget *w) {
        auto *picker = static_cast<TfrmStamperyManager *>(w);
        picker->btnInsert->click();
        return picker->result();
    });
    for (const auto &[col, row] : {std::pair{2, 3}, std::pair{4, 6}}) {
        pen()->MoveToCell(col, row);
        action("actSeal")->trigger();
    }
    EXPECT_TRUE(Messages::records().isEmpty());
    const auto &pictures = pen()->workbook()->sheet(pen()->GetCurSheet()).floatImages;
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0].name, QStringLiteral("施工章"));
    EXPECT_EQ(pictures[0].col, 4);
    EXPECT_EQ(pictures[0].row, 6);
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Temp"))));

    ASSERT_TRUE(pane->CanSaveTable());
    ASSERT_TRUE(pane->SaveCurrentTable());
    TKyProject stored;
    ASSERT_TRUE(stored.Inspect(path));
    TCell cell;
    ASSERT_TRUE(LoadSheetText(&cell, stored.GetFileObj(1).toLatin1()));
    EXPECT_EQ(cell.GetFloatImageCount(0), 1);
    EXPECT_EQ(cell.GetFirstFloatImage(0), QStringLiteral("施工章"));
}

TEST_F(EditorToolsTest, CancellingThePickerLeavesTheSheetAlone)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    Messages::setDialogHandler(QStringLiteral("frmStamperyManager"), [](QWidget *w) {
        static_cast<TfrmStamperyManager *>(w)->btnCancel->click();
        return int(QDialog::Rejected);
    });
    action("actSeal")->trigger();
    EXPECT_EQ(pen()->GetFloatImageCount(pen()->GetCurSheet()), 0);
    EXPECT_FALSE(pane->CanSaveTable());
}

// The choice dialog lives in libChoicery and keeps its own message service (its dialog is driven
// in its own tests); here the cell's side of the call: without a choice (the dialog cannot be
// shown under the test runner) the text stays, and a note that is no list comes back as it was.
TEST_F(EditorToolsTest, AChoiceCellKeepsANoteThatIsNoList)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    const int sheet = pen()->GetCurSheet();
    for (const QString &note : {QStringLiteral("变量格"), QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?><PickSet DisplayMode=\"0\" Content=\"us+48Q==\"/>")}) {
        pen()->SetCellText(3, 3, sheet, QStringLiteral("选"));
        pen()->SetButtonCell(3, 3, sheet, QStringLiteral("选"));
        pen()->SetCellNote(3, 3, sheet, note);
        Q_EMIT pen()->OnButtonCellClicked(3, 3, sheet);
        EXPECT_EQ(pen()->GetCellNote(3, 3, sheet), note);
        EXPECT_EQ(pen()->GetCellText(3, 3, sheet), QStringLiteral("选"));
    }
}

} // namespace
