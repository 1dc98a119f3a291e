// The sheet pane's saving rules, loading, mode buttons and auto-backup timer.
#include "SheetPaneFixture.h"

#include "CellView.h"
#include "InsertPictureDialog.h"
#include "SmallDisk.h"

#include <QElapsedTimer>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// ---------------------------------------------------------------- saving

TEST_F(SheetPaneTest, ModifiedTableIsWrittenIntoTheProjectAndTheFlagCleared)
{
    // ASSERT stops the test here if table 1 does not load, because every later check reads that
    // table through the editing control that pen() returns.
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("甲"));
    EXPECT_FALSE(pane->CanSaveTable()) << "a fresh load is not modified";

    // Editing a cell through the control sets its modified flag, and CanSaveTable follows that
    // flag, as the next line shows.
    pen()->SetCellText(1, 1, 0, QStringLiteral("甲改"));
    EXPECT_TRUE(pane->CanSaveTable());
    EXPECT_TRUE(pane->SaveCurrentTable());

    // After a successful save the control's modified flag is 0 again, so a second save would have
    // nothing to write.
    EXPECT_EQ(pen()->IsModified(), 0);
    EXPECT_FALSE(pane->CanSaveTable());
    // storedA1 reads cell A1 of the given table id back out of the project file on disk, so this
    // checks what was written and not what the control holds.
    EXPECT_EQ(storedA1(path, 1), QStringLiteral("甲改"));
    EXPECT_EQ(storedA1(path, 2), QStringLiteral("乙")) << "other tables keep their text";
    // A save that succeeds leaves no message record behind.
    EXPECT_TRUE(Messages::records().isEmpty());
}

namespace {
// The file that pickPicture types into the dialog. Each test sets it before it triggers the insert
// action.
QString g_pictureFile;

// Dialog handler registered under "InsertPictureDialog": it writes g_pictureFile into the dialog's
// file field and returns Accepted as the dialog's result.
int pickPicture(QWidget *w)
{
    // The cast holds only because this handler is registered under the "InsertPictureDialog" name.
    static_cast<cellctrl::InsertPictureDialog *>(w)->file->setText(g_pictureFile);
    return QDialog::Accepted;
}

// An uncompressed bitmap of 3500 x 3500 pixels: 36.75 MiB on disk and in the workbook.
QString bigBitmap(const QString &path, const QColor &color)
{
    // Format_RGB888 keeps 3 bytes per pixel, so the pixel data alone is 3500 × 3500 × 3 =
    // 36,750,000 bytes. Each row is 10,500 bytes, already a multiple of 4, so BMP row padding adds
    // nothing.
    QImage image(3500, 3500, QImage::Format_RGB888);
    image.fill(color);
    // EXPECT and not ASSERT, because gtest's ASSERT macros only work in functions that return
    // void. A failed save is still reported and the path is still returned.
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}
} // namespace

TEST_F(SheetPaneTest, APictureThatWouldMakeTheTableTooLargeToSaveIsRefused)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    // The insert command is looked up by its object name. ASSERT_NE stops the test at this point
    // instead of letting trigger() run on a null pointer.
    auto *insert = pane->findChild<QAction *>(QStringLiteral("actInsertPicture"));
    ASSERT_NE(insert, nullptr);
    Messages::setDialogHandler(QStringLiteral("InsertPictureDialog"), pickPicture);
    g_pictureFile = bigBitmap(home.filePath(QStringLiteral("red.bmp")), Qt::red);
    insert->trigger();
    // GetFloatImageCount(0) counts the floating pictures on sheet 0. One bitmap of this size still
    // fits within what a save can keep.
    ASSERT_EQ(pen()->GetFloatImageCount(0), 1);
    EXPECT_TRUE(messageTexts().isEmpty()) << qPrintable(messageTexts().join(QLatin1Char('|')));

    // A second one would take the table past what a save can keep: refused, with the reason.
    g_pictureFile = bigBitmap(home.filePath(QStringLiteral("blue.bmp")), Qt::blue);
    insert->trigger();
    EXPECT_EQ(pen()->GetFloatImageCount(0), 1);
    // The expected message is the fixed prefix followed by SheetSaveError's text for TooLarge, so
    // the test keeps up with any change to that text.
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("图片没有插入：") + SheetSaveError(SheetSaveResult::TooLarge)});

    // The same picture again adds no bytes: it is placed.
    Messages::clearRecords();
    // red.bmp is the file already inserted first; no new bitmap is made for this step.
    g_pictureFile = home.filePath(QStringLiteral("red.bmp"));
    insert->trigger();
    // There are now two pictures, and the save below must still succeed. That shows the repeated
    // picture did not push the table past the limit.
    EXPECT_EQ(pen()->GetFloatImageCount(0), 2);
    EXPECT_TRUE(messageTexts().isEmpty());
    EXPECT_TRUE(pane->SaveCurrentTable());
    // Unregistering the handler keeps it from reaching later tests.
    Messages::setDialogHandler(QStringLiteral("InsertPictureDialog"), nullptr);
}

namespace {
// The file that pickTwice types in for its second try, after the first choice is refused.
QString g_secondChoice;
// Set by pickTwice: true when, after the first OK, the dialog is still visible and has not been
// accepted.
bool g_openAfterRefusal = false;

// The user picks a picture, presses 确定, is refused, and picks another in the same dialog.
int pickTwice(QWidget *w)
{
    // The same cast as in pickPicture, valid under the same handler name.
    auto *dialog = static_cast<cellctrl::InsertPictureDialog *>(w);
    // The dialog is shown first, so that isVisible below can tell whether the refused OK closed
    // it.
    dialog->show();
    QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    dialog->file->setText(g_pictureFile);
    // A real mouse click on OK, so the dialog's own accept handling runs and is free to refuse the
    // picture.
    QTest::mouseClick(ok, Qt::LeftButton);
    // Read between the two clicks. The result() check rules out a dialog that was accepted but is
    // still visible.
    g_openAfterRefusal = dialog->isVisible() && dialog->result() != QDialog::Accepted;
    dialog->file->setText(g_secondChoice);
    QTest::mouseClick(ok, Qt::LeftButton);
    // The dialog's final result becomes the handler's return value, so the pane sees whatever the
    // second OK left behind.
    return dialog->result();
}
} // namespace

TEST_F(SheetPaneTest, ARefusedPictureKeepsTheDialogOpenForAnotherChoice)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    auto *insert = pane->findChild<QAction *>(QStringLiteral("actInsertPicture"));
    ASSERT_NE(insert, nullptr);
    Messages::setDialogHandler(QStringLiteral("InsertPictureDialog"), pickPicture);
    // The first big picture goes in through the plain handler, so that the blue one chosen next is
    // over the limit.
    g_pictureFile = bigBitmap(home.filePath(QStringLiteral("red.bmp")), Qt::red);
    insert->trigger();
    ASSERT_EQ(pen()->GetFloatImageCount(0), 1);

    Messages::setDialogHandler(QStringLiteral("InsertPictureDialog"), pickTwice);
    g_pictureFile = bigBitmap(home.filePath(QStringLiteral("blue.bmp")), Qt::blue);
    // The second choice is a 24 × 24 PNG, small enough to fit beside the first picture.
    g_secondChoice = home.filePath(QStringLiteral("small.png"));
    QImage small(24, 24, QImage::Format_RGB32);
    small.fill(Qt::green);
    ASSERT_TRUE(small.save(g_secondChoice));
    // Reset so the check below reflects only this trigger.
    g_openAfterRefusal = false;
    insert->trigger();
    EXPECT_TRUE(g_openAfterRefusal) << "the dialog stays for another choice";
    // Exactly one message, for the refused first choice. The accepted second choice adds none.
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("图片没有插入：") + SheetSaveError(SheetSaveResult::TooLarge)});
    EXPECT_EQ(pen()->GetFloatImageCount(0), 2) << "the second choice is placed";
    Messages::setDialogHandler(QStringLiteral("InsertPictureDialog"), nullptr);
}

TEST_F(SheetPaneTest, NothingIsWrittenForAnUnchangedTableOrWithoutAUserTable)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    // The file's bytes and time stamp are taken before the save, to show later that the file was
    // left alone.
    const QByteArray before = fileBytes(path);
    const QDateTime written = QFileInfo(path).lastModified();
    // A short wait, so that any write would give a later modification time than the one recorded.
    QTest::qWait(20);
    EXPECT_TRUE(pane->SaveCurrentTable());
    EXPECT_EQ(QFileInfo(path).lastModified(), written) << "an unchanged table is not saved";

    // A template shown in the editing control: typing into it is never saved anywhere.
    host.userTable = false;
    // Format 0 with false as the last argument loads the template into the editing control, which
    // pen() then edits.
    pane->LoadTemplateSheet(sheetTextWith(QStringLiteral("模板")), 0, false);
    pen()->SetCellText(2, 2, 0, QStringLiteral("写在模板上"));
    EXPECT_FALSE(pane->CanSaveTable());
    // The save reports success without writing anything; the unchanged file bytes below prove it.
    EXPECT_TRUE(pane->SaveCurrentTable());
    EXPECT_EQ(fileBytes(path), before);
}

TEST_F(SheetPaneTest, TableWhoseTextDidNotLoadIsNeverSavedOver)
{
    // Table 3 in the fixture's project has text that cannot be decoded. The load reports
    // NotDecoded, and the pane marks the load as failed.
    EXPECT_EQ(selectTable(3), SheetLoadResult::NotDecoded);
    EXPECT_TRUE(pane->IsLoadFailed());
    ASSERT_EQ(Messages::records().size(), 1) << "the user is told at once";
    EXPECT_TRUE(Messages::records().first().text.contains(QStringLiteral("损坏的表")));
    // Cleared so that the message count below belongs only to the save attempt.
    Messages::clearRecords();

    // With no edits, the failed table is not written, and that counts as success.
    EXPECT_TRUE(pane->SaveCurrentTable()) << "untouched: nothing to save";
    pen()->SetCellText(1, 1, 0, QStringLiteral("新内容"));
    // The spy counts saveFailed signals from this point on.
    QSignalSpy failed(pane.get(), &TEditorSheetPane::saveFailed);
    const QByteArray before = fileBytes(path);

    // Once the table is edited, the save is refused: exactly one saveFailed signal, one message,
    // and an unchanged file.
    EXPECT_FALSE(pane->SaveCurrentTable());
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(fileBytes(path), before) << "the damaged text stays for a repair";
    EXPECT_EQ(pen()->IsModified(), 1) << "the edits stay in the control";

    // The next table loads fine and is saved normally again.
    ASSERT_EQ(selectTable(2), SheetLoadResult::Loaded);
    EXPECT_FALSE(pane->IsLoadFailed());
    pen()->SetCellText(1, 1, 0, QStringLiteral("乙改"));
    EXPECT_TRUE(pane->SaveCurrentTable());
    EXPECT_EQ(storedA1(path, 2), QStringLiteral("乙改"));
}

TEST_F(SheetPaneTest, FailedWriteIsReportedAndKeepsTheEditsForALaterSave)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    pen()->SetCellText(1, 1, 0, QStringLiteral("甲改"));
    // A project path inside a folder that does not exist makes the write fail.
    model.SetProjectPath(home.filePath(QStringLiteral("no-such-folder/样例工程.vdpk")));
    QSignalSpy failed(pane.get(), &TEditorSheetPane::saveFailed);

    QString reason;
    // TrySaveCurrentTable is the quiet form: it returns false, fills in the reason and emits
    // saveFailed, but records no message.
    EXPECT_FALSE(pane->TrySaveCurrentTable(&reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(Messages::records().isEmpty()) << "the quiet form leaves the question to the caller";
    // SaveCurrentTable fails the same way and also records one message.
    EXPECT_FALSE(pane->SaveCurrentTable());
    EXPECT_EQ(Messages::records().size(), 1);
    // After both failures the edits stay in the control and saving stays available.
    EXPECT_EQ(pen()->IsModified(), 1);
    EXPECT_TRUE(pane->CanSaveTable());

    // With the real path restored the same edits are written, and the success empties
    // LastSaveError.
    model.SetProjectPath(path);
    EXPECT_TRUE(pane->SaveCurrentTable());
    EXPECT_EQ(storedA1(path, 1), QStringLiteral("甲改"));
    EXPECT_TRUE(pane->LastSaveError().isEmpty());
}

// The table being left is not waited for: its sheet goes into the project at once and the write
// goes on in the background; a failed write is told by the model (the editor window asks at the
// next step), and the sheet stays in the project in memory until a later write carries it.
TEST_F(SheetPaneTest, ATableBeingLeftIsWrittenInTheBackground)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    pen()->SetCellText(1, 1, 0, QStringLiteral("甲改"));
    model.SetProjectPath(home.filePath(QStringLiteral("no-such-folder/样例工程.vdpk")));
    QSignalSpy failed(pane.get(), &TEditorSheetPane::saveFailed);

    // SaveNodeIfModified returns true and clears the control's flag even with the bad path; the
    // failure surfaces only through the model.
    EXPECT_TRUE(pane->SaveNodeIfModified(1));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(pen()->IsModified(), 0);
    // FinishWrites returns false after the failed background write, and WriteFailure names the
    // missing folder.
    EXPECT_FALSE(model.FinishWrites());
    EXPECT_TRUE(model.WriteFailure().contains(QStringLiteral("no-such-folder"))) << qPrintable(model.WriteFailure());
    // The table is recorded as unsaved under its name, while the file on disk still holds the old
    // text.
    EXPECT_TRUE(model.IsTableUnsaved(1));
    EXPECT_EQ(model.UnsavedTableNames(), QStringList{QStringLiteral("开工报告")});
    EXPECT_EQ(storedA1(path, 1), QStringLiteral("甲"));
    EXPECT_TRUE(Messages::records().isEmpty()) << "the pane leaves the question to the window";

    model.SetProjectPath(path);
    // RewriteProject writes the project held in memory, including the edit that never reached
    // disk, and clears the unsaved record.
    EXPECT_TRUE(model.RewriteProject());
    EXPECT_TRUE(model.WriteFailure().isEmpty());
    EXPECT_FALSE(model.IsTableUnsaved(1));
    EXPECT_EQ(storedA1(path, 1), QStringLiteral("甲改"));
}

// On a really full disk the save says so, the project file stays as it was, and the table stays
// modified with 保存 available, until a save after room was made writes it.
TEST_F(SheetPaneTest, AFullDiskIsReportedAndTheTableStaysUnsaved)
{
    // A disk of 64 × 1024 = 65,536 bytes. Where it cannot be mounted, the test is skipped with the
    // reason SmallDisk gives.
    SmallDisk disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    const QString onDisk = disk.filePath(QStringLiteral("样例工程.vdpk"));
    // The project is copied onto the small disk, and the model is pointed at the copy.
    ASSERT_TRUE(QFile::copy(path, onDisk));
    const QByteArray before = fileBytes(onDisk);
    model.SetProjectPath(onDisk);
    // fillLeaving(0) fills the disk so that no free byte is left for the save.
    ASSERT_TRUE(disk.fillLeaving(0));

    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    pen()->SetCellText(1, 1, 0, QStringLiteral("甲改"));
    EXPECT_FALSE(pane->SaveCurrentTable());
    ASSERT_EQ(Messages::records().size(), 1);
    // The message must name the lack of disk space, not just report that the save failed.
    EXPECT_TRUE(messageTexts().first().contains(QStringLiteral("磁盘空间不足"))) << qPrintable(messageTexts().first());
    EXPECT_EQ(pen()->IsModified(), 1);
    EXPECT_TRUE(pane->CanSaveTable());
    // After the failed save, the copy on the small disk is byte for byte what it was before.
    EXPECT_EQ(fileBytes(onDisk), before);

    // Emptying the disk frees room, and the same pending edits are then saved.
    disk.empty();
    EXPECT_TRUE(pane->SaveCurrentTable());
    EXPECT_EQ(storedA1(onDisk, 1), QStringLiteral("甲改"));
}

// Sheet text that cannot be made (here: compression fails) is a failed save with its reason,
// never an empty table written over the stored one.
TEST_F(SheetPaneTest, SheetTextThatCannotBeMadeIsAFailedSave)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    pen()->SetCellText(1, 1, 0, QStringLiteral("甲改"));
    const QByteArray before = fileBytes(path);
    // The test compressor returns an empty byte array, which the save must treat as a failure.
    setSheetCompressorForTesting([](const QByteArray &) { return QByteArray(); });
    QString reason;
    const bool saved = pane->TrySaveCurrentTable(&reason);
    // Reset right after the call and before any check, so the retry below uses the normal
    // compressor.
    setSheetCompressorForTesting(nullptr);
    EXPECT_FALSE(saved);
    // The reason is exactly SheetSaveError's text for CompressFailed.
    EXPECT_EQ(reason, SheetSaveError(SheetSaveResult::CompressFailed));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(pen()->IsModified(), 1);
    EXPECT_TRUE(pane->SaveCurrentTable());
    EXPECT_EQ(storedA1(path, 1), QStringLiteral("甲改"));
}

// The main program's sheet keeps a form's fixed texts: a locked caption refuses typing even
// on an unprotected sheet.
TEST_F(SheetPaneTest, LockedCaptionRefusesTyping)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    // A1 gets input mode 5. The modified flag is cleared afterwards, so the check below sees only
    // what the typing did.
    pen()->SetCellInputMode(1, 1, 0, 5);
    pen()->SetModified(0);
    // The control is sized and shown so that key clicks reach its view.
    pen()->resize(600, 400);
    pen()->show();
    pen()->MoveToCell(1, 1);
    QTest::keyClicks(pen()->view(), QStringLiteral("z"));
    QTest::keyClick(pen()->view(), Qt::Key_Return);
    // The text and the flag are both unchanged: the key press and the Enter were refused.
    EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("甲"));
    EXPECT_EQ(pen()->IsModified(), 0);
}

TEST_F(SheetPaneTest, EditsGoOnlyIntoTheTableTheControlHolds)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    pen()->SetCellText(1, 1, 0, QStringLiteral("属于一号表"));
    // Table 1's edit is in the control; the file is sampled before any save is attempted.
    const QByteArray before = fileBytes(path);

    // Another table named by the sequence view's focus change must not receive table 1's content.
    EXPECT_FALSE(pane->SaveNodeIfModified(2));
    EXPECT_EQ(fileBytes(path), before);
    // The same call for the table the control holds writes it, and table 2 keeps its own text.
    EXPECT_TRUE(pane->SaveNodeIfModified(1));
    EXPECT_EQ(storedA1(path, 1), QStringLiteral("属于一号表"));
    EXPECT_EQ(storedA1(path, 2), QStringLiteral("乙"));
}

TEST_F(SheetPaneTest, TableMissingFromTheProjectIsReportedNotSilentlySkipped)
{
    // The caller loaded the control itself: the pane takes the id it is given.
    host.tableId = 99;
    // LoadSheetText fills the control directly, without going through selectTable.
    LoadSheetText(pen(), sheetTextWith(QStringLiteral("孤表")));
    pen()->SetCellText(1, 1, 0, QStringLiteral("改"));
    // ShownTableId gives -2 here; the save fails and the edit stays marked modified.
    EXPECT_EQ(pane->ShownTableId(), -2);
    EXPECT_FALSE(pane->SaveCurrentTable());
    EXPECT_EQ(pen()->IsModified(), 1);
}

TEST_F(SheetPaneTest, InCellEditIsCommittedBeforeTheSave)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    // The pane is shown so that the key clicks open an in-cell editor.
    pane->show();
    auto *view = pen()->view();
    ASSERT_TRUE(view);
    pen()->MoveToCell(1, 1);
    QTest::keyClicks(view, QStringLiteral("xyz"));
    // Both the view and the control confirm that A1 is still being edited when the save starts.
    ASSERT_TRUE(view->isEditing());
    ASSERT_EQ(pen()->IsCellEditing(1, 1), 1);
    EXPECT_TRUE(pane->SaveCurrentTable());
    // The file holds "xyz", so the save took the editor's text before writing.
    EXPECT_EQ(storedA1(path, 1), QStringLiteral("xyz"));
}

// ---------------------------------------------------------------- mode buttons

TEST_F(SheetPaneTest, ModeClickSavesThenReselectsAndAFailedSaveKeepsTheMode)
{
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    pane->show();
    pen()->SetCellText(1, 1, 0, QStringLiteral("切换前"));

    // click() runs the pane's mode change: it saves table 1, then asks the host to reselect
    // exactly once.
    pane->rbFL()->click();
    EXPECT_EQ(storedA1(path, 1), QStringLiteral("切换前"));
    EXPECT_EQ(host.reselectCalls, 1);
    EXPECT_TRUE(pane->IsExampleMode());

    // Back to table mode: a second reselect, with nothing new to save.
    pane->rbMB()->click();
    EXPECT_EQ(host.reselectCalls, 2);
    EXPECT_FALSE(pane->IsExampleMode());

    // A save that fails would be followed by a reload that drops the edits: the click is undone.
    pen()->SetCellText(1, 1, 0, QStringLiteral("未保存"));
    model.SetProjectPath(home.filePath(QStringLiteral("no-such-folder/x.vdpk")));
    // With the bad path the save fails, so the mode, the reselect count and the unsaved text all
    // stay as they were.
    pane->rbFL()->click();
    EXPECT_FALSE(pane->IsExampleMode());
    EXPECT_EQ(host.reselectCalls, 2);
    EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("未保存"));
    // So is a click on the button already down: the table stays in table mode.
    pane->rbMB()->click();
    // rbMB is already checked, so this click changes nothing.
    EXPECT_FALSE(pane->IsExampleMode());
    EXPECT_EQ(host.reselectCalls, 2);

    // Setting the mode from the selection handling neither saves nor reselects.
    model.SetProjectPath(path);
    // SetExampleMode only changes the mode. The reselect count stays at 2, and the file still
    // holds the earlier save.
    pane->SetExampleMode(true);
    EXPECT_TRUE(pane->IsExampleMode());
    EXPECT_EQ(host.reselectCalls, 2);
    EXPECT_EQ(storedA1(path, 1), QStringLiteral("切换前"));
}

TEST_F(SheetPaneTest, ExampleLoadLeavesTheEditingControlsTable)
{
    ASSERT_EQ(selectTable(2), SheetLoadResult::Loaded);
    // With true as the last argument the template goes into clDemo, while the editing control and
    // ShownTableId keep table 2.
    EXPECT_EQ(pane->LoadTemplateSheet(sheetTextWith(QStringLiteral("范例")), 0, true), SheetLoadResult::Loaded);
    EXPECT_EQ(pane->ShownTableId(), 2);
    EXPECT_EQ(pane->clDemo()->GetCellText(1, 1, 0), QStringLiteral("范例"));
    EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("乙"));

    // A template whose format is not 0 loads nothing: the sheet stays on screen, but it is no
    // table being filled any more, and it refuses the keys as a template does.
    EXPECT_EQ(pane->LoadTemplateSheet(sheetTextWith(QStringLiteral("模板")), 1, false), SheetLoadResult::OtherFormat);
    // With a format other than 0 the control keeps showing 乙, ShownTableId drops to -1, and
    // EditRefusal gives a reason.
    EXPECT_EQ(pen()->GetCellText(1, 1, 0), QStringLiteral("乙"));
    EXPECT_EQ(pane->ShownTableId(), -1);
    EXPECT_FALSE(pane->EditRefusal().isEmpty());
    // A format-0 template loaded into the editing control also leaves ShownTableId at -1.
    EXPECT_EQ(pane->LoadTemplateSheet(sheetTextWith(QStringLiteral("模板")), 0, false), SheetLoadResult::Loaded);
    EXPECT_EQ(pane->ShownTableId(), -1);
}

TEST_F(SheetPaneTest, PagesAndTag)
{
    // On a fresh pane clPrinter is not visible.
    EXPECT_FALSE(pane->clPrinter()->isVisible());
    for (auto page : {TEditorSheetPane::DemoPage, TEditorSheetPane::InfoPage, TEditorSheetPane::PenPage}) {
        // Each page can be shown, and CurrentPage reports it back.
        pane->ShowPage(page);
        EXPECT_EQ(pane->CurrentPage(), page);
    }
    pane->SetNotebookTag(42);
    EXPECT_EQ(pane->NotebookTag(), 42);
}

TEST_F(SheetPaneTest, SampleProjectTablesLoadAndSaveRoundTrip)
{
    // QUARROW_APP_DIR is a macro that holds the program folder as a string literal. Without the
    // sample file the test is skipped.
    const QString sample = QStringLiteral(QUARROW_APP_DIR) + QStringLiteral("/工程文件/滨江花园一期3#住宅楼.vdpk");
    if (!QFile::exists(sample))
        GTEST_SKIP() << "demo program folder not built";
    // The sample is copied into the test's home folder, so the save below writes only to the copy.
    const QString copy = home.filePath(QStringLiteral("工程文件/sample.vdpk"));
    ASSERT_TRUE(QFile::copy(sample, copy));
    EditorModel sampleModel;
    // A separate EditorModel for the copy, reached by the pane through host.model.
    ASSERT_TRUE(sampleModel.LoadProject(copy));
    TKyProject &sampleProject = *sampleModel.Project();
    sampleProject.WaitForBackup();
    host.model = &sampleModel;

    int loaded = 0, firstId = -1;
    // Every table of the sample must load as either Loaded or Empty. The table id is printed with
    // any failure.
    for (const TTableRecord &table : sampleProject.Tables()) {
        const int id = table.Id;
        const SheetLoadResult result = selectTable(id);
        EXPECT_TRUE(result == SheetLoadResult::Loaded || result == SheetLoadResult::Empty) << id;
        ++loaded;
        if (firstId < 0)
            firstId = id;
    }
    ASSERT_GT(loaded, 0);
    // Loading every sample table raised no message.
    EXPECT_TRUE(Messages::records().isEmpty());

    // firstId is the first table in Tables() order. Its A1 is rewritten, saved and then read back
    // from the copy.
    selectTable(firstId);
    pen()->SetCellText(1, 1, 0, QStringLiteral("样例改写"));
    EXPECT_TRUE(pane->SaveCurrentTable());
    EXPECT_EQ(storedA1(copy, firstId), QStringLiteral("样例改写"));
    host.model = &model;   // the sample's model goes before the pane
}

// ---------------------------------------------------------------- auto-backup

namespace {

// Writes the settings file in GBK with a GB2312 declaration, wrapping the given entries in a
// configuration element.
void writeAppConfig(const QString &file, const QString &entries)
{
    QFile out(file);
    // A failed ASSERT inside this void helper returns only from the helper, not from the calling
    // test.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(Gbk::encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<configuration>")
                          + entries + QStringLiteral("</configuration>\r\n")));
}

// Builds one add element. The key defaults to the auto-backup interval's name.
QString entry(const QString &value, const QString &key = QStringLiteral("自动备份时间间隔"))
{
    return QStringLiteral("<add key=\"%1\" value=\"%2\"/>").arg(key, value);
}

} // namespace

TEST(AutoBackupInterval, ReadFromTheSettingsFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("AppConfig.xml"));
    // With no file at all the interval is 600 seconds.
    EXPECT_EQ(ReadAutoBackupInterval(file), 600) << "no file";

    // Traced from the cases: 0, -5 and a non-number give 600. "300" then "0" gives 300, and "300"
    // then "120" gives 120, so a later valid entry replaces an earlier one while an invalid one
    // does not. An entry under another key gives 600.
    const struct {
        QString body;
        int seconds;
    } cases[] = {
        {QStringLiteral("<appSettings>") + entry(QStringLiteral("300")) + QStringLiteral("</appSettings>"), 300},
        {QStringLiteral("<appSettings>") + entry(QStringLiteral("0")) + QStringLiteral("</appSettings>"), 600},
        {QStringLiteral("<appSettings>") + entry(QStringLiteral("-5")) + QStringLiteral("</appSettings>"), 600},
        {QStringLiteral("<appSettings>") + entry(QStringLiteral("十分钟")) + QStringLiteral("</appSettings>"), 600},
        {QStringLiteral("<appSettings>") + entry(QStringLiteral("300")) + entry(QStringLiteral("0")) + QStringLiteral("</appSettings>"), 300},
        {QStringLiteral("<appSettings>") + entry(QStringLiteral("300")) + entry(QStringLiteral("120")) + QStringLiteral("</appSettings>"), 120},
        {QStringLiteral("<appSettings>") + entry(QStringLiteral("300"), QStringLiteral("其他")) + QStringLiteral("</appSettings>"), 600},
        // Found at any depth, name in any letter case, any child tag.
        {QStringLiteral("<a><APPSETTINGS><item key=\"自动备份时间间隔\" value=\"45\"/></APPSETTINGS></a>"), 45},
        // Only the first appSettings counts.
        {QStringLiteral("<appSettings/><appSettings>") + entry(QStringLiteral("77")) + QStringLiteral("</appSettings>"), 600},
    };
    // Each case overwrites the same file before it is read.
    for (const auto &c : cases) {
        writeAppConfig(file, c.body);
        EXPECT_EQ(ReadAutoBackupInterval(file), c.seconds) << qPrintable(c.body);
    }

    // A truncated document, with its elements left open, also falls back to 600.
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("<configuration><appSettings>");
    broken.close();
    EXPECT_EQ(ReadAutoBackupInterval(file), 600) << "unreadable XML";
}

TEST_F(SheetPaneTest, AutoBackupRestartsOnEachStartAndWritesTheProjectAsATmpBackup)
{
    // An interval of 1 second, written under home's 系统数据 folder.
    writeAppConfig(home.filePath(QStringLiteral("系统数据/AppConfig.xml")),
                   QStringLiteral("<appSettings>") + entry(QStringLiteral("1")) + QStringLiteral("</appSettings>"));
    EXPECT_FALSE(pane->IsAutoBackupRunning()) << "off at start";

    pane->StartAutoBackup();
    EXPECT_TRUE(pane->IsAutoBackupRunning());
    // The interval is read in seconds and kept in milliseconds: 1 becomes 1000.
    EXPECT_EQ(pane->AutoBackupIntervalMs(), 1000);

    // A second activation restarts the countdown, with the interval read again.
    auto *timer = pane->findChild<QTimer *>(QStringLiteral("tmAutoBack"));
    ASSERT_TRUE(timer);
    // 300 ms into the 1000 ms countdown, the file is changed to 2 seconds.
    QTest::qWait(300);
    writeAppConfig(home.filePath(QStringLiteral("系统数据/AppConfig.xml")),
                   QStringLiteral("<appSettings>") + entry(QStringLiteral("2")) + QStringLiteral("</appSettings>"));
    pane->StartAutoBackup();
    EXPECT_EQ(pane->AutoBackupIntervalMs(), 2000);
    // With no restart at most 1000 − 300 = 700 ms would remain, so more than 1500 ms proves the
    // timer was restarted at 2000.
    EXPECT_GT(timer->remainingTime(), 1500);

    // Edits still in the control are not part of the backup; the file is the document in memory.
    ASSERT_EQ(selectTable(1), SheetLoadResult::Loaded);
    pen()->SetCellText(1, 1, 0, QStringLiteral("未保存"));
    const QString backupDir = TKyProject::GetBackupFolder();
    auto tmpFiles = [&] {
        return QDir(backupDir).entryList({QStringLiteral("*.tmp")}, QDir::Files);
    };
    QElapsedTimer clock;
    clock.start();
    // Polls every 50 ms, for up to 5000 ms, until a .tmp file appears; the interval is now 2
    // seconds.
    while (tmpFiles().isEmpty() && clock.elapsed() < 5000)
        QTest::qWait(50);
    ASSERT_EQ(tmpFiles().size(), 1);
    EXPECT_TRUE(tmpFiles().first().contains(QStringLiteral("样例工程")));
    // The backup holds 甲, not the control's 未保存, so only the project in memory was written.
    EXPECT_EQ(storedA1(QDir(backupDir).filePath(tmpFiles().first()), 1), QStringLiteral("甲"));

    // Stopping turns the timer off again.
    pane->StopAutoBackup();
    EXPECT_FALSE(pane->IsAutoBackupRunning());
}

TEST(BorderStyleCode, CodesOfTheLineStyleBox)
{
    const struct {
        const char *text;
        int code;
    } cases[] = {{"无线", 1}, {"细线", 2}, {"中线", 3}, {"粗线", 4}, {"划线", 5}, {"点线", 6},
                 {"点划线", 7}, {"点点划线", 8}, {"粗划线", 9}, {"粗点线", 10}, {"粗点划线", 11},
                 {"粗点点划线", 12}, {"", 0}, {"细线 ", 0}, {"双线", 0}};
    // The twelve style names give codes 1 to 12. An empty string, a trailing space or an unknown
    // name gives 0.
    for (const auto &c : cases)
        EXPECT_EQ(BorderStyleCode(QString::fromUtf8(c.text)), c.code) << c.text;
}
