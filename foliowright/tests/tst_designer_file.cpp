// The designer's 文件 commands (save as, one sheet, PDF, HTML, Excel, page setup) and the sheet dialogs that take
// sheets from workbook files, blank or as copies of the current one; the fills of 编辑.
#include "../../cellctrl/tests/support/PythonTools.h"
#include "CellDesigner.h"
#include "CellPageSetupDialog.h"
#include "DocumentProbes.h"
#include "GbkText.h"
#include "VarCellColorScheme.h"
#include "VarCells.h"
#include "MessageService.h"
#include "NumberEdit.h"
#include "SheetApp.h"
#include "SheetInsert.h"
#include "TCell.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSizeF>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The path the scripted file dialogs choose; empty means the user cancels.
QString g_chosen;

// Runs in place of any file dialog's exec: it rejects when no path is set, otherwise selects the
// path and accepts.
int chooseFile(QWidget *dialog)
{
    if (g_chosen.isEmpty())
        return QDialog::Rejected;
    static_cast<QFileDialog *>(dialog)->selectFile(g_chosen);
    return QDialog::Accepted;
}

class DesignerFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every file in these tests lives in the temporary directory, so a failed directory stops
        // the test at once.
        ASSERT_TRUE(dir.isValid());
        Messages::beginScript();
        // Every file-dialog object name the commands use is routed to `chooseFile`, so no real
        // dialog ever opens.
        for (const char *name : {"SaveDlg", "SaveDialog_PDF", "SaveDialog_HTML", "CellExportExcelDialog", "CellSheetSaveAsDialog", "OpenDialog1",
                                 "CellImportExcelDialog", "CellImportTextDialog", "CellExportTextDialog"})
            Messages::setDialogHandler(QLatin1String(name), chooseFile);
        frm = std::make_unique<TCellDesignerFrm>();
        cell = frm->Cell1();
        cell->SetCellText(1, 1, 0, QStringLiteral("甲"));
        // The workbook starts with "甲" in A1 but marked unmodified. Tests that need a changed
        // workbook set the flag themselves.
        cell->SetModified(0);
    }
    void TearDown() override
    {
        frm.reset();
        Messages::endScript();
        // Cleared so a path chosen in one test is never picked up by a dialog in the next.
        g_chosen.clear();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    void trigger(const char *item)
    {
        QAction *a = frm->findChild<QAction *>(QLatin1String(item));
        ASSERT_NE(a, nullptr) << item;
        a->trigger();
    }
    // A workbook file with sheets labelled as given, "内容" + label in A1 of each.
    QString workbookFile(const QString &name, const QStringList &labels)
    {
        // A separate control used only to write the source file. `InsertSheet(1, n − 1)` gives n
        // sheets: three labels need two more.
        TCell source;
        source.InsertSheet(1, int(labels.size()) - 1);
        for (int i = 0; i < labels.size(); ++i) {
            source.SetSheetLabel(i, labels[i]);
            source.SetCellText(1, 1, i, QStringLiteral("内容") + labels[i]);
        }
        // `EXPECT` rather than `ASSERT`, since gtest's fatal assertions need a void function and
        // this one returns the path.
        EXPECT_EQ(source.SaveFile(path(name), 0), 1);
        return path(name);
    }

    QTemporaryDir dir;
    std::unique_ptr<TCellDesignerFrm> frm;
    TCell *cell = nullptr;
};

TEST_F(DesignerFile, SaveAsWritesTheFileAndHandsBackOnlyAChangedWorkbook)
{
    struct Case {
        const char *name;
        bool modified;
        QString file;               // empty: cancelled
        bool written;
        bool saved;
        int warnings;
    };
    // The saved flag follows the modified flag whenever a path was chosen, even when the write
    // fails with one warning. Cancelling leaves it false.
    const Case cases[] = {
        {"unchanged", false, QStringLiteral("a.cll"), true, false, 0},
        {"changed", true, QStringLiteral("b.cll"), true, true, 0},
        {"suffix added", false, QStringLiteral("c"), true, false, 0},
        {"cancelled", true, QString(), false, false, 0},
        {"changed, cannot be written", true, QStringLiteral("无此目录/d.cll"), false, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Messages::clearRecords();
        // The form's saved flag is cleared each case, so `IsSaved()` reflects only this case's
        // save.
        frm->SetSaved(false);
        cell->SetModified(c.modified ? 1 : 0);
        g_chosen = c.file.isEmpty() ? QString() : path(c.file);
        trigger("A4");
        // A name without ".cll" gets it appended, so "c" is written as "c.cll". With no file
        // chosen, `written` stays empty.
        const QString written = c.file.isEmpty() || c.file.endsWith(QLatin1String(".cll")) ? g_chosen : g_chosen + QStringLiteral(".cll");
        EXPECT_EQ(!written.isEmpty() && QFile::exists(written), c.written);
        EXPECT_EQ(frm->IsSaved(), c.saved);
        EXPECT_EQ(Messages::records().size(), c.warnings);
        if (c.written) {
            TCell back;
            // The written file must open again and hold the A1 text.
            ASSERT_EQ(back.OpenFile(written), 1);
            EXPECT_EQ(back.GetCellText(1, 1, 0), QStringLiteral("甲"));
        }
    }
    // An existing file is replaced only when the user says so.
    Messages::beginScript({Messages::No});
    cell->SetCellText(1, 1, 0, QStringLiteral("乙"));
    g_chosen = path(QStringLiteral("a.cll"));
    trigger("A4");
    TCell back;
    ASSERT_EQ(back.OpenFile(g_chosen), 1);
    // A1 in the file is still "甲", not the new "乙": the refused save left the file alone.
    EXPECT_EQ(back.GetCellText(1, 1, 0), QStringLiteral("甲"));
}

TEST_F(DesignerFile, ExportsSayWhetherTheFileWasWritten)
{
    struct Case {
        const char *item, *file;
        // Null expects a warning icon and no file. Otherwise the recorded text must equal this
        // success message.
        const char *said;       // nullptr: a warning that the file was not written
        QByteArray start;       // the written file's first bytes
    };
    const Case cases[] = {
        {"PDFP1", "表.pdf", "成功导出到pdf格式文件。", "%PDF-"},
        {"PDFP1", "无此目录/表.pdf", nullptr, {}},
        {"HTMLH1", "表.htm", "成功导出到html格式文件。", "<!DOCTYPE html>"},
        {"HTMLH1", "无此目录/表.htm", nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Messages::clearRecords();
        g_chosen = path(QString::fromUtf8(c.file));
        trigger(c.item);
        // Exactly one message either way: the success text or a single warning.
        ASSERT_EQ(Messages::records().size(), 1);
        if (!c.said) {
            EXPECT_EQ(Messages::records().first().icon, Messages::Icon::Warning);
            EXPECT_FALSE(QFile::exists(g_chosen));
            continue;
        }
        EXPECT_EQ(Messages::recordTexts(), QStringList{QString::fromUtf8(c.said)});
        QFile f(g_chosen);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Only the first bytes are compared, case-insensitively, so "<!doctype html>" would also
        // pass.
        EXPECT_TRUE(f.read(c.start.size()).compare(c.start, Qt::CaseInsensitive) == 0);
        if (QByteArray(c.item) == "HTMLH1") {
            // The HTML must also carry the sheet's A1 text.
            EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("甲")));
        }
    }

    Messages::clearRecords();
    g_chosen = path(QStringLiteral("表.xlsx"));
    // Excel export and one-sheet save give no message; the check at the end covers both.
    trigger("ExcelE2");
    EXPECT_TRUE(QFile::exists(g_chosen));
    g_chosen = path(QStringLiteral("一页"));
    trigger("mnuFileSaveSheet");
    TCell one;
    // The one-sheet save also gets ".cll" appended to a bare name and must open as a workbook.
    EXPECT_EQ(one.OpenFile(g_chosen + QStringLiteral(".cll")), 1);
    EXPECT_TRUE(Messages::records().isEmpty());
}

TEST_F(DesignerFile, PageSetupHoldsForTheSheetsPagesAndIsOneUndoStep)
{
    // The handler ticks landscape and returns Accepted without running the dialog, so the command
    // applies the dialog's state as left.
    Messages::setDialogHandler(QStringLiteral("CellPageSetupDialog"), [](QWidget *w) {
        static_cast<cellctrl::CellPageSetupDialog *>(w)->landscape->setChecked(true);
        return int(QDialog::Accepted);
    });
    trigger("miFilePageSetting");
    // Orientation 1 is stored on the sheet's print settings after the command, and 0 after the
    // undo.
    EXPECT_EQ(cell->workbook()->sheet(0).print.orientation, 1);
    g_chosen = path(QStringLiteral("横.pdf"));
    trigger("PDFP1");
    const QList<QSizeF> pages = probes::pdfPageSizes(g_chosen);
    ASSERT_FALSE(pages.isEmpty());
    // The exported page is wider than it is tall, so the setting reaches the PDF.
    EXPECT_GT(pages.first().width(), pages.first().height());
    // One undo takes the whole page setup back.
    trigger("mnuEditUndo");
    EXPECT_EQ(cell->workbook()->sheet(0).print.orientation, 0);
}

TEST_F(DesignerFile, SheetsAreInsertedOrAppendedBlankAsCopiesOrFromAFile)
{
    const QString file = workbookFile(QStringLiteral("来源.cll"), {QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3")});
    // A file with the workbook suffix but plain text inside, used at the end to see it refused.
    QFile notWorkbook(path(QStringLiteral("文本.cll")));
    ASSERT_TRUE(notWorkbook.open(QIODevice::WriteOnly));
    notWorkbook.write("not a workbook");
    notWorkbook.close();

    enum Content { Blank, Copy, File };
    struct Case {
        const char *name;
        bool insert;
        Content content;
        QString count;
        QString file;
        // When set, the dialog stays open with this one message and the sheets are untouched.
        QString message;        // stays open with it
        QStringList sheets;     // A1 of every sheet afterwards
        int current;
    };
    // Start: sheets "一" "二" "三", the second current; A1 holds the sheet's name.
    const QString one = QStringLiteral("一"), two = QStringLiteral("二"), three = QStringLiteral("三");
    // Insert puts new sheets before the current one and makes the first new sheet current (index
    // 1). Append adds them at the end (index 3). Copies repeat the current sheet "二". Asking 5
    // from a three-sheet file brings in its three.
    const Case cases[] = {
        {"insert 2 blank", true, Blank, QStringLiteral("2"), {}, {}, {one, {}, {}, two, three}, 1},
        {"append 2 blank", false, Blank, QStringLiteral("2"), {}, {}, {one, two, three, {}, {}}, 3},
        {"insert 2 copies", true, Copy, QStringLiteral("2"), {}, {}, {one, two, two, two, three}, 1},
        {"append 2 copies", false, Copy, QStringLiteral("2"), {}, {}, {one, two, three, two, two}, 3},
        {"insert from a file", true, File, QStringLiteral("2"), file, {},
         {one, QStringLiteral("内容F1"), QStringLiteral("内容F2"), two, three}, 1},
        {"append more than the file has", false, File, QStringLiteral("5"), file, {},
         {one, two, three, QStringLiteral("内容F1"), QStringLiteral("内容F2"), QStringLiteral("内容F3")}, 3},
        {"no such file", true, File, QStringLiteral("1"), path(QStringLiteral("无.cll")),
         QStringLiteral("选取的文件不存在，请重新选择。"), {one, two, three}, 1},
        {"a count that is no number", false, Blank, QStringLiteral("二"), {},
         QStringLiteral("追加页数不是合法的数值，请重新输入。"), {one, two, three}, 1},
        {"no sheet", true, Blank, QStringLiteral("0"), {}, QStringLiteral("插入页数必须大于 0，请重新输入。"), {one, two, three}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Messages::clearRecords();
        TCell target;
        // Two sheets added to the default one give three. Sheet index 1 is made current, so insert
        // and copy have a sheet to work from.
        target.InsertSheet(1, 2);
        for (int i = 0; i < 3; ++i)
            target.SetCellText(1, 1, i, QStringList{one, two, three}[i]);
        target.SetCurSheet(1);
        // Both dialogs are used through the shared `TSheetPagesFrm` type, which holds the radio
        // buttons, the edits and the browse button the cases drive.
        std::unique_ptr<TSheetPagesFrm> dialog(c.insert ? static_cast<TSheetPagesFrm *>(new TSheetInsertfrm(&target))
                                                        : static_cast<TSheetPagesFrm *>(new TSheetAppfrm(&target)));
        // Before a content kind is chosen, the file field and browse button are disabled.
        EXPECT_FALSE(dialog->Edit2->isEnabled());
        EXPECT_FALSE(dialog->btnBrowse->isEnabled());
        (c.content == Blank ? dialog->rbBlank : c.content == Copy ? dialog->rbTemplate : dialog->rbFile)->setChecked(true);
        // The browse button is enabled only when the file content is chosen.
        EXPECT_EQ(dialog->btnBrowse->isEnabled(), c.content == File);
        dialog->Edit1->setText(c.count);
        dialog->Edit2->setText(c.file);
        dialog->btnOK->click();
        EXPECT_EQ(dialog->result() == QDialog::Accepted, c.message.isEmpty());
        EXPECT_EQ(Messages::recordTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        QStringList sheets;
        for (int i = 0; i < target.GetSheetCount(); ++i)
            sheets << target.GetCellText(1, 1, i);
        EXPECT_EQ(sheets, c.sheets);
        EXPECT_EQ(target.GetCurSheet(), c.current);
    }

    // A file that is not a workbook: the control refuses it and says why; the dialog stays.
    Messages::clearRecords();
    TCell target;
    TSheetInsertfrm dialog(&target);
    dialog.rbFile->setChecked(true);
    g_chosen = path(QStringLiteral("文本.cll"));
    // Browsing goes through `chooseFile` and puts the chosen path into `Edit2`.
    dialog.btnBrowse->click();
    EXPECT_EQ(dialog.Edit2->text(), g_chosen);
    dialog.btnOK->click();
    // The dialog is not accepted, the target keeps its single sheet and one message is recorded.
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
    EXPECT_EQ(target.GetSheetCount(), 1);
    EXPECT_EQ(Messages::records().size(), 1);
}

// An .xlsx form written by openpyxl: a label in A1, B2 in the variable-cell orange, B3 green.
QString makeExcelForm(const QString &path)
{
    // An empty result tells callers to skip. The file is made only when a Python with openpyxl is
    // found.
    const QString python = sample::pythonWithOpenpyxl();
    if (python.isEmpty())
        return {};
    QString error;
    // The script writes to its first argument. The error text is collected but not checked:
    // success is judged by the file existing afterwards.
    sample::runPython(python, QStringLiteral(
        "import sys, openpyxl\n"
        "from openpyxl.styles import PatternFill\n"
        "wb = openpyxl.Workbook()\n"
        "ws = wb.active\n"
        "ws.title = '表'\n"
        "ws['A1'] = '工程名称'\n"
        "ws['B2'] = '滨江花园'\n"
        "ws['B2'].fill = PatternFill('solid', fgColor='F79646')\n"
        "ws['B3'] = '其他'\n"
        "ws['B3'].fill = PatternFill('solid', fgColor='00FF00')\n"
        "wb.save(sys.argv[1])\n"), {path}, &error);
    return QFile::exists(path) ? path : QString();
}

TEST_F(DesignerFile, ExcelImportAsksAboutColoursAndMarkingOnlyInVariableCellMode)
{
    const QString form = makeExcelForm(path(QStringLiteral("表.xlsx")));
    if (form.isEmpty())
        GTEST_SKIP() << "no python with openpyxl";
    // Static so the capture-free handler can count how often the colour-scheme dialog opened.
    static int schemes = 0;
    Messages::setDialogHandler(QStringLiteral("VarCellColorSchemeFrm"), [](QWidget *) {
        ++schemes;
        return int(QDialog::Rejected);
    });
    struct Case {
        const char *name;
        bool varMode;
        bool chosen;                        // the import dialog gives a file
        QList<Messages::Button> answers;    // to "是否要自动标识变量格？"
        int schemes, questions;
        bool marked;
    };
    const Case cases[] = {
        {"outside variable-cell mode", false, true, {}, 0, 0, false},
        {"cancelled in variable-cell mode", true, false, {}, 1, 0, false},
        {"variable-cell mode, No", true, true, {Messages::No}, 1, 1, false},
        {"variable-cell mode, Yes", true, true, {Messages::Yes}, 1, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts the script with its own queued answers, so answers never carry
        // between cases.
        Messages::beginScript(c.answers);
        schemes = 0;
        // A fresh form per case, so variable-cell mode and content start clean. Assigning destroys
        // the previous form, so `cell` is re-read.
        frm = std::make_unique<TCellDesignerFrm>();
        cell = frm->Cell1();
        frm->SetVarCellMode(c.varMode);
        // An empty path makes the import dialog cancel.
        g_chosen = c.chosen ? form : QString();
        trigger("ExcelE1");
        EXPECT_EQ(schemes, c.schemes);
        int questions = 0;
        for (const Messages::Record &r : Messages::records())
            questions += r.text == QStringLiteral("是否要自动标识变量格？");
        EXPECT_EQ(questions, c.questions);
        // The fresh form has no A1 text, so a cancelled import leaves it empty; `left(0)` gives an
        // empty string.
        EXPECT_EQ(cell->GetCellText(1, 1, 0), c.chosen ? QStringLiteral("工程名称") : QStringLiteral("甲").left(0));
        // B2 becomes a variable cell only after Yes. B3 is never marked in any case.
        EXPECT_EQ(VarCells::IsVarCell(cell, 2, 2, 0), c.marked);
        EXPECT_FALSE(VarCells::IsVarCell(cell, 2, 3, 0));
    }
}

// Reading a file in replaces the whole workbook, and undo cannot bring it back: a workbook that
// holds something is replaced only when the user agrees; a blank one is replaced unasked.
TEST_F(DesignerFile, ReadingAFileInAsksBeforeItReplacesTheWorkbook)
{
    const QString form = makeExcelForm(path(QStringLiteral("表.xlsx")));
    if (form.isEmpty())
        GTEST_SKIP() << "no python with openpyxl";
    const QString csv = path(QStringLiteral("名单.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A header row is enough for the text case. A1 becomes its first field when the replacement is
    // allowed.
    f.write("姓名,单位\r\n");
    f.close();
    struct Case {
        const char *name;
        const char *item;
        QString file;
        bool blank;                       // the workbook holds nothing
        QList<Messages::Button> answers;  // to the question
        QString a1;                       // A1 afterwards
    };
    const Case cases[] = {
        {"Excel, No", "ExcelE1", form, false, {Messages::No}, QStringLiteral("甲")},
        {"Excel, Yes", "ExcelE1", form, false, {Messages::Yes}, QStringLiteral("工程名称")},
        {"text, No", "N11", csv, false, {Messages::No}, QStringLiteral("甲")},
        {"text, Yes", "N11", csv, false, {Messages::Yes}, QStringLiteral("姓名")},
        {"Excel into a blank workbook", "ExcelE1", form, true, {}, QStringLiteral("工程名称")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Messages::beginScript(c.answers);
        // A fresh form per case. Only non-blank cases get A1 text, which decides whether the
        // question is asked.
        frm = std::make_unique<TCellDesignerFrm>();
        cell = frm->Cell1();
        if (!c.blank)
            cell->SetCellText(1, 1, 0, QStringLiteral("甲"));
        g_chosen = c.file;
        trigger(c.item);
        EXPECT_EQ(cell->GetCellText(1, 1, 0), c.a1);
        int questions = 0;
        for (const Messages::Record &r : Messages::records())
            questions += r.text.contains(QStringLiteral("替换当前的整个表格")) && r.buttons == (Messages::Yes | Messages::No);
        EXPECT_EQ(questions, c.blank ? 0 : 1);
        // Either way the workbook ends with one sheet.
        EXPECT_EQ(cell->GetSheetCount(), 1);
    }
}

TEST_F(DesignerFile, TextFilesComeInAsANewWorkbookAndGoOutAsText)
{
    const QString csv = path(QStringLiteral("名单.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is written in GBK, not UTF-8, and must still read back as the same text.
    f.write(Gbk::encode(QStringLiteral("姓名,单位\r\n王建国,施工单位\r\n")));
    f.close();
    g_chosen = csv;
    // One Yes is queued for the question about replacing the workbook, which holds "甲".
    Messages::pushAnswer(Messages::Yes);   // to replacing the workbook
    trigger("N11");
    // Column 2, row 2 is the second field of the data row.
    EXPECT_EQ(cell->GetCellText(2, 2, 0), QStringLiteral("施工单位"));
    // The sheet label comes from the file's base name without its suffix.
    EXPECT_EQ(cell->GetSheetLabel(0), QStringLiteral("名单"));
    EXPECT_EQ(cell->IsModified(), 1);
    Messages::clearRecords();

    g_chosen = path(QStringLiteral("出.txt"));
    trigger("T5");
    // The export is read back as GBK, and columns must come out separated by a tab.
    EXPECT_TRUE(Gbk::readFile(g_chosen).contains(QStringLiteral("王建国\t施工单位")));
    EXPECT_TRUE(Messages::records().isEmpty());
}

TEST_F(DesignerFile, FillItemsCopyTheSelectionsEdgeOverTheRest)
{
    struct Case {
        const char *item;
        QStringList cells;      // B2 B3 C2 C3 afterwards
    };
    // B2 "a", C3 "d"; the block is B2:C3.
    const Case cases[] = {
        {"D1", {QStringLiteral("a"), QStringLiteral("a"), {}, {}}},
        {"R3", {QStringLiteral("a"), {}, QStringLiteral("a"), {}}},
        {"U2", {{}, {}, QStringLiteral("d"), QStringLiteral("d")}},
        {"L2", {{}, QStringLiteral("d"), {}, QStringLiteral("d")}},
        {"P2", {QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        // The first clear, with the same flag, runs on the previous case's block and the second on
        // (1,1)–(5,5), so each case starts from just "a" and "d".
        cell->ClearSelectedCells(32);
        cell->SelectRange(1, 1, 5, 5);
        cell->ClearSelectedCells(32);
        cell->SetCellText(2, 2, 0, QStringLiteral("a"));
        cell->SetCellText(3, 3, 0, QStringLiteral("d"));
        cell->SelectRange(2, 2, 3, 3);
        trigger(c.item);
        // `GetCellText(col, row)`: (2,3) is B3 and (3,2) is C2, matching the B2 B3 C2 C3 order of
        // the cases.
        EXPECT_EQ((QStringList{cell->GetCellText(2, 2, 0), cell->GetCellText(2, 3, 0), cell->GetCellText(3, 2, 0),
                               cell->GetCellText(3, 3, 0)}),
                  c.cells);
    }
}

} // namespace
