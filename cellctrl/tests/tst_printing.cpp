// Printing to PDF: texts on paper, overlay printing, sheets x copies, pagination.
#include "CellPageSetupDialog.h"
#include "CellPrinting.h"
#include "CellTextIO.h"
#include "TCell.h"

#include "DocumentProbes.h"
#include "MessageService.h"
#include "ProgramPaths.h"
#include "support/SampleForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileDialog>
#include <QTest>
#include <QJsonArray>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

using probes::pdfPages;
using probes::pdfText;

class PrintingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        form = sample::buildForm(cell);
    }
    QString pdf(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TCell cell;
    sample::FormCells form;
};

// Digits beside Latin letters ("C30", the footer's page numbers) read back from the PDF too.
TEST_F(PrintingTest, AllContentPrintsEveryText)
{
    cell.SetCellText(1, 11, 0, QStringLiteral("C30 HRB400"));
    cell.workbook()->modifySheet(0, [](Sheet &s) { s.print.footer = QStringLiteral("Page &P of &N"); });
    cell.SetModified(0);
    cell.SetPrintFile(pdf(QStringLiteral("all.pdf")));
    ASSERT_TRUE(cell.SetPrintOptions(1, 1, 1, 1));
    EXPECT_EQ(cell.PrintSheet(0, 0), 1);
    const QString text = pdfText(pdf(QStringLiteral("all.pdf")));
    for (const char16_t *t : {u"工程开工报审表", u"工程名称", u"城东二期住宅楼", u"华建第三工程有限公司", u"1,234.50", u"选",
                              u"C30 HRB400", u"Page 1 of 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf16(t))) << QString::fromUtf16(t).toStdString();
    EXPECT_EQ(cell.IsModified(), 0);   // print settings are not an edit of the table
    if (const QString shots = qEnvironmentVariable("QUARROW_SHOT_DIR"); !shots.isEmpty()) {
        QFile::remove(QDir(shots).filePath(QStringLiteral("printed.pdf")));
        QFile::copy(pdf(QStringLiteral("all.pdf")), QDir(shots).filePath(QStringLiteral("printed.pdf")));
    }
}

TEST_F(PrintingTest, OverlayPrintsOnlyTheUserEntries)
{
    // The editor's overlay: a copy of the table, locked data cells flagged, options 0 1 1 0.
    QByteArray bytes;
    ASSERT_GT(cell.SaveToBuffer(bytes), 0);
    TCell printer;
    ASSERT_TRUE(printer.LoadFromBuffer(bytes));
    const int sheet = printer.GetCurSheet();
    for (int row = 1; row < printer.GetRows(sheet); ++row) {
        for (int col = 1; col < printer.GetCols(sheet); ++col) {
            if (printer.GetCellInputMode(col, row, sheet) == InputLocked)
                printer.SetCellNoPrint(col, row, sheet, 1);
        }
    }
    printer.SetPrintOptions(0, 1, 1, 0);
    printer.SetPrintFile(pdf(QStringLiteral("overlay.pdf")));
    EXPECT_EQ(printer.PrintSheet(0, sheet), 1);
    const QString text = pdfText(pdf(QStringLiteral("overlay.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("城东二期住宅楼")));
    EXPECT_TRUE(text.contains(QStringLiteral("001")));
    for (const char16_t *t : {u"工程名称", u"编号", u"说明", u"致"})
        EXPECT_FALSE(text.contains(QString::fromUtf16(t))) << QString::fromUtf16(t).toStdString();
    EXPECT_EQ(cell.GetCellNoPrint(form.lockedCol, form.lockedRow, 0), 0);   // the shown table untouched
    EXPECT_EQ(cell.IsModified(), 0);
}

TEST_F(PrintingTest, PageCountFollowsSheetsTimesCopies)
{
    sample::buildForm(cell, 0);
    cell.InsertSheet(1, 1);
    sample::buildForm(cell, 1, QStringLiteral("第二张表"));
    ASSERT_TRUE(cell.SetPrintCopies(3));
    EXPECT_FALSE(cell.SetPrintCopies(0));
    EXPECT_FALSE(cell.SetPrinter(QStringLiteral("no such printer here")));
    cell.SetPrintFile(pdf(QStringLiteral("both.pdf")));
    EXPECT_EQ(cell.PrintSheet(0, -1), 6);
    EXPECT_EQ(pdfPages(pdf(QStringLiteral("both.pdf"))), 6);
    // one whole set after the other: sheet 1, sheet 2, sheet 1, ...
    const QStringList pages = pdfText(pdf(QStringLiteral("both.pdf"))).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 6);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("城东二期住宅楼")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("第二张表")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("城东二期住宅楼")));

    cell.SetPrintFile(pdf(QStringLiteral("one.pdf")));
    EXPECT_EQ(cell.PrintSheet(0, 1), 3);
    EXPECT_EQ(cell.PrintSheet(0, 7), -1);
}

// A batch sets copies once, then resets the control and loads each table in turn: the copies
// must survive the loads, or every table after the setting prints once.
TEST_F(PrintingTest, CopiesHoldAcrossResetAndLoadsOfABatch)
{
    QByteArray table;
    ASSERT_GT(cell.SaveToBuffer(table), 0);
    TCell batch;
    ASSERT_TRUE(batch.SetPrintCopies(2));
    for (const QString &name : {QStringLiteral("first.pdf"), QStringLiteral("second.pdf")}) {
        batch.ResetContent();
        ASSERT_TRUE(batch.LoadFromBuffer(table));
        batch.SetPrintOptions(1, 1, 1, 1);
        batch.SetPrintFile(pdf(name));
        EXPECT_EQ(batch.PrintSheet(0, 0), 2) << name.toStdString();
        EXPECT_EQ(pdfPages(pdf(name)), 2) << name.toStdString();
    }
}

// A print job gathers the prints of a batch into one document: each table loaded in turn adds
// its sheets x copies, in order; a dialog print in between stays a job of its own.
TEST_F(PrintingTest, PrintJobGathersABatchIntoOneDocument)
{
    QByteArray first, second;
    ASSERT_GT(cell.SaveToBuffer(first), 0);
    TCell other;
    sample::buildForm(other, 0, QStringLiteral("第二张表"));
    other.InsertSheet(1, 1);
    other.SetCellText(1, 1, 1, QStringLiteral("附加说明"));
    ASSERT_GT(other.SaveToBuffer(second), 0);

    TCell batch;
    batch.SetPrintFile(pdf(QStringLiteral("job.pdf")));
    ASSERT_TRUE(batch.SetPrintCopies(2));
    batch.BeginPrintJob();
    EXPECT_TRUE(batch.IsPrintJobOpen());
    batch.ResetContent();
    ASSERT_TRUE(batch.LoadFromBuffer(first));
    EXPECT_EQ(batch.PrintSheet(0, 0), 2);
    batch.ResetContent();
    ASSERT_TRUE(batch.LoadFromBuffer(second));
    EXPECT_EQ(batch.PrintSheet(0, 0), 2);
    EXPECT_EQ(batch.PrintSheet(0, 1), 2);
    EXPECT_FALSE(QFile::exists(pdf(QStringLiteral("job.pdf"))) && pdfPages(pdf(QStringLiteral("job.pdf"))) == 6)
        << "the document is finished only when the job ends";
    EXPECT_EQ(batch.EndPrintJob(), 6);
    EXPECT_FALSE(batch.IsPrintJobOpen());
    EXPECT_EQ(pdfPages(pdf(QStringLiteral("job.pdf"))), 6);
    const QStringList pages = pdfText(pdf(QStringLiteral("job.pdf"))).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 6);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("城东二期住宅楼")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("城东二期住宅楼")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("第二张表")));
    EXPECT_TRUE(pages[5].contains(QStringLiteral("附加说明")));
    EXPECT_EQ(batch.EndPrintJob(), 0);   // nothing open

    // A job whose output cannot be opened fails every print and reports it at the end.
    batch.SetPrintFile(dir.filePath(QStringLiteral("missing/folder/job.pdf")));
    batch.BeginPrintJob();
    EXPECT_EQ(batch.PrintSheet(0, 0), -1);
    EXPECT_EQ(batch.EndPrintJob(), -1);
}

TEST_F(PrintingTest, EachSheetPrintsOnItsOwnPaperUnlessTheDialogChose)
{
    cell.InsertSheet(1, 1);
    cell.SetCellText(1, 1, 1, QStringLiteral("横向"));
    cell.workbook()->modifySheet(1, [](Sheet &s) {
        s.print.orientation = 1;
        s.print.paper = 11;   // A5
    });
    auto sizes = [](const QString &file) {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("9"), file});
        p.waitForFinished(30000);
        QStringList out;
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
            if (line.startsWith(QStringLiteral("Page")) && line.contains(QStringLiteral("size:")))
                out << line.section(u':', 1).simplified().section(u' ', 0, 2);
        }
        return out;
    };
    cell.SetPrintFile(pdf(QStringLiteral("papers.pdf")));
    EXPECT_EQ(cell.PrintSheet(0, -1), 2);
    EXPECT_EQ(sizes(pdf(QStringLiteral("papers.pdf"))), (QStringList{QStringLiteral("595 x 842"), QStringLiteral("595 x 420")}));

    Messages::beginScript();
    Messages::setDialogHandler(QStringLiteral("CellPrintDialog"), [](QWidget *w) {
        static_cast<QPrintDialog *>(w)->printer()->setPageOrientation(QPageLayout::Landscape);
        return int(QDialog::Accepted);
    });
    cell.SetPrintFile(pdf(QStringLiteral("chosen.pdf")));
    EXPECT_EQ(cell.PrintSheet(1, -1), 2);
    Messages::endScript();
    EXPECT_EQ(sizes(pdf(QStringLiteral("chosen.pdf"))), (QStringList{QStringLiteral("842 x 595"), QStringLiteral("842 x 595")}));
}

// The user's side of the print dialog: note the file it proposes, print to `g_printTo` instead.
QString g_proposedFile;
QString g_printTo;
int printToChosenFile(QWidget *w)
{
    auto *dialog = static_cast<QPrintDialog *>(w);
    dialog->show(); // the dialog sets itself up for its printers when shown
    auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    if (!printers || !name)
        return int(QDialog::Rejected);
    printers->setCurrentIndex(printers->count() - 1); // "print to file" comes last
    g_proposedFile = name->text();
    name->setText(g_printTo);
    dialog->accept();
    return dialog->result();
}

TEST_F(PrintingTest, PrintToFileProposesTheFolderTheLastPdfWentTo)
{
    qputenv("QUARROW_REGISTRY_FILE", dir.filePath(QStringLiteral("Registry.ini")).toUtf8());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("交底资料")));
    Messages::beginScript();
    Messages::setDialogHandler(QStringLiteral("CellPrintDialog"), printToChosenFile);
    g_printTo = pdf(QStringLiteral("交底资料/第一份.pdf"));
    EXPECT_EQ(cell.PrintSheet(1, 0), 1);
    EXPECT_GT(pdfPages(g_printTo), 0);

    g_printTo = pdf(QStringLiteral("交底资料/第二份.pdf"));
    EXPECT_EQ(cell.PrintSheet(1, 0), 1);
    Messages::endScript();
    qunsetenv("QUARROW_REGISTRY_FILE");
    EXPECT_EQ(QFileInfo(g_proposedFile).absolutePath(), pdf(QStringLiteral("交底资料")));
    EXPECT_TRUE(g_proposedFile.endsWith(QStringLiteral(".pdf"))) << g_proposedFile.toStdString();
    EXPECT_GT(pdfPages(g_printTo), 0);
}

// The program's own file dialog behind the print dialog's "...": what it proposed, whether it
// was ours, and the file the user picks in it.
struct BrowserSeen {
    QString proposed;
    bool own = false;
    int width = 0;
    QString nameAfter;        // the print dialog's file name once the browser closed
    bool fileChosen = false;  // "print to file" chosen among the printers
};
BrowserSeen g_browser;
int pickInBrowser(QWidget *w)
{
    auto *dialog = static_cast<QFileDialog *>(w);
    g_browser.proposed = dialog->selectedFiles().value(0);
    g_browser.own = dialog->testOption(QFileDialog::DontUseNativeDialog);
    g_browser.width = dialog->width();
    // For looking at it: QUARROW_SHOT_DIR=/some/dir keeps a picture of the browser.
    if (const QString shots = qEnvironmentVariable("QUARROW_SHOT_DIR"); !shots.isEmpty()) {
        dialog->show();
        QTest::qWait(300);
        dialog->grab().save(QDir(shots).filePath(QStringLiteral("printfiledialog.png")));
    }
    dialog->selectFile(g_printTo);
    return QDialog::Accepted;
}
int printThroughBrowser(QWidget *w)
{
    auto *dialog = static_cast<QPrintDialog *>(w);
    dialog->show();
    auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    auto *browse = dialog->findChild<QAbstractButton *>(QStringLiteral("fileBrowser"));
    if (!printers || !name || !browse)
        return int(QDialog::Rejected);
    printers->setCurrentIndex(printers->count() - 1);   // "print to file" comes last
    g_proposedFile = name->text();
    if (const QString shots = qEnvironmentVariable("QUARROW_SHOT_DIR"); !shots.isEmpty())
        dialog->grab().save(QDir(shots).filePath(QStringLiteral("printdialog.png")));
    QTest::mouseClick(browse, Qt::LeftButton);
    g_browser.nameAfter = name->text();
    g_browser.fileChosen = printers->currentIndex() == printers->count() - 1;
    dialog->accept();
    return dialog->result();
}

// Printing to a file proposes the print's own name, whole (a dot in it is no suffix), in the
// program folder until a PDF went elsewhere; "..." opens the program's own file dialog on that
// name, and the print goes to the file chosen there. The preview's print button asks the same.
TEST_F(PrintingTest, PrintToFileProposesThePrintsNameAndBrowsesWithOurDialog)
{
    qputenv("QUARROW_REGISTRY_FILE", dir.filePath(QStringLiteral("Registry.ini")).toUtf8());
    Messages::beginScript();
    Messages::setDialogHandler(QStringLiteral("CellPrintDialog"), printThroughBrowser);
    Messages::setDialogHandler(QStringLiteral("PrintFileDialog"), pickInBrowser);
    g_browser = BrowserSeen();
    cell.SetPrintDocName(QStringLiteral("开工报告 1.5"));
    g_printTo = pdf(QStringLiteral("选定.pdf"));
    EXPECT_EQ(cell.PrintSheet(1, 0), 1);
    const QString proposed = QDir(ProgramPaths::programFolder()).filePath(QStringLiteral("开工报告 1.5.pdf"));
    EXPECT_EQ(QDir::fromNativeSeparators(g_proposedFile), proposed);
    EXPECT_EQ(g_browser.proposed, proposed);
    EXPECT_TRUE(g_browser.own);
    EXPECT_GE(g_browser.width, 800);
    EXPECT_EQ(QDir::fromNativeSeparators(g_browser.nameAfter), g_printTo);
    EXPECT_TRUE(g_browser.fileChosen);
    EXPECT_EQ(pdfPages(g_printTo), 1);

    // The preview's print button: the same dialog, now in the folder the last PDF went to.
    Messages::setDialogHandler(QStringLiteral("CellPrintPreview"), [](QWidget *w) {
        auto *preview = static_cast<QDialog *>(w);
        for (QAction *action : preview->findChildren<QAction *>()) {
            if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print"))
                action->trigger();
        }
        return preview->result();
    });
    g_printTo = pdf(QStringLiteral("预览后.pdf"));
    EXPECT_EQ(cell.PrintPreview(1, 0), 1);
    Messages::endScript();
    qunsetenv("QUARROW_REGISTRY_FILE");
    EXPECT_EQ(QDir::fromNativeSeparators(g_proposedFile), pdf(QStringLiteral("开工报告 1.5.pdf")));
    EXPECT_EQ(QDir::fromNativeSeparators(g_browser.nameAfter), g_printTo);
    EXPECT_EQ(pdfPages(g_printTo), 1);
}

TEST_F(PrintingTest, CancelledPrintDialogPrintsNothing)
{
    Messages::beginScript();
    Messages::setDialogHandler(QStringLiteral("CellPrintDialog"), [](QWidget *) { return int(QDialog::Rejected); });
    cell.SetPrintFile(pdf(QStringLiteral("cancel.pdf")));
    EXPECT_EQ(cell.PrintSheet(1, 0), 0);
    Messages::endScript();
    EXPECT_FALSE(QFile::exists(pdf(QStringLiteral("cancel.pdf"))));
}

TEST_F(PrintingTest, LongSheetsSpreadOverPagesAndBreaks)
{
    TCell big;
    big.SetCols(31, 0);
    big.SetRows(201, 0);
    big.SetCellText(1, 1, 0, QStringLiteral("开始位置"));
    big.SetCellText(30, 200, 0, QStringLiteral("结束位置"));
    big.workbook()->modifySheet(0, [](Sheet &s) {
        s.print.header = QStringLiteral("施工记录汇总");
        s.print.footer = QStringLiteral("- &P / &N -");
    });
    big.SetPrintFile(pdf(QStringLiteral("big.pdf")));
    const int pages = big.PrintSheet(0, 0);
    EXPECT_GT(pages, 4);
    EXPECT_EQ(pdfPages(pdf(QStringLiteral("big.pdf"))), pages);
    const QString text = pdfText(pdf(QStringLiteral("big.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("开始位置")));
    EXPECT_TRUE(text.contains(QStringLiteral("施工记录汇总")));
    EXPECT_TRUE(text.contains(QStringLiteral("- 2 / %1 -").arg(pages)));
    EXPECT_TRUE(text.contains(QStringLiteral("结束位置")));
}

// Pagination on a 96 dpi "paper" of 300 x 200 sheet pixels: default columns are 72 wide and
// rows 20 high, so 4 columns and 10 rows fit a page.
TEST(Paginate, BandsBreaksAndFitting)
{
    struct Case {
        const char *what;
        int cols, rows;                 // last used cell
        std::function<void(Sheet &)> setup;
        QList<CellRange> pages;
    };
    const QList<Case> cases = {
        {"fits", 3, 8, {}, {{1, 1, 3, 8}}},
        {"wide and long: down first, then across", 6, 15, {},
         {{1, 1, 4, 10}, {1, 11, 4, 15}, {5, 1, 6, 10}, {5, 11, 6, 15}}},
        {"row break", 3, 8, [](Sheet &s) { s.rowBreaks.insert(5); }, {{1, 1, 3, 4}, {1, 5, 3, 8}}},
        {"column break", 3, 8, [](Sheet &s) { s.colBreaks.insert(2); }, {{1, 1, 1, 8}, {2, 1, 3, 8}}},
        {"fit one page wide", 8, 8, [](Sheet &s) { s.print.fitWidth = 1; }, {{1, 1, 8, 8}}},
        {"hidden columns take no room", 6, 8, [](Sheet &s) { s.hiddenCols << 2 << 3; }, {{1, 1, 6, 8}}},
        {"a column wider than the page still prints", 2, 2, [](Sheet &s) { s.colWidths[1] = 900; },
         {{1, 1, 1, 2}, {2, 1, 2, 2}}},
    };
    for (const Case &c : cases) {
        TCell cell;
        cell.SetCols(20, 0);
        cell.SetRows(40, 0);
        cell.SetCellText(c.cols, c.rows, 0, QStringLiteral("x"));
        if (c.setup)
            cell.workbook()->modifySheet(0, c.setup);
        const SheetGeometry g(cell.workbook()->sheet(0));
        const QList<PrintPage> pages = paginate(*cell.workbook(), 0, g, QSizeF(300, 200), 96);
        QList<CellRange> got;
        for (const PrintPage &p : pages)
            got.append(p.cells);
        EXPECT_EQ(got, c.pages) << c.what;
    }
}

QByteArray solidPng(QSize size, QColor color)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray png;
    QBuffer buf(&png);
    img.save(&buf, "PNG");
    return png;
}

TEST(PrintArea, ReachesMergesAndFloatingPictures)
{
    TCell cell;
    cell.SetCols(20, 0);
    cell.SetRows(40, 0);
    cell.SetCellText(2, 2, 0, QStringLiteral("x"));
    EXPECT_EQ(printArea(*cell.workbook(), 0), CellRange(1, 1, 2, 2));
    cell.workbook()->mergeCells({3, 3, 5, 6}, 0);
    EXPECT_EQ(printArea(*cell.workbook(), 0), CellRange(1, 1, 5, 6));
    const int index = cell.AddImageFromBuffer(solidPng({200, 50}, Qt::red));
    ASSERT_GE(index, 0);
    ASSERT_TRUE(cell.AddFloatImage(7, 10, 0, QStringLiteral("seal"), index));
    // 200 px from column 7 reaches column 9; 50 px from row 10 reaches row 12
    EXPECT_EQ(printArea(*cell.workbook(), 0), CellRange(1, 1, 9, 12));
}

// Pixels of the printed pages that are the seal's red.
int redPixels(const QList<QImage> &pages)
{
    return probes::pixelsWhere(pages, probes::isSealRed);
}

// A seal on a form's last row reaches past the sheet's end: the printed page, the text and
// the exported print area make room for it, and nothing of it is cut.
TEST(PrintArea, GrowsPastTheSheetToHoldEveryPicture)
{
    QTemporaryDir dir;
    TCell cell;
    cell.SetCols(5, 0);
    cell.SetRows(6, 0);   // rows 1 .. 5, 100 px in all
    cell.SetCellText(1, 1, 0, QStringLiteral("工程名称"));
    cell.SetCellText(1, 5, 0, QStringLiteral("建设单位（章）"));
    const int seal = cell.AddImageFromBuffer(solidPng({200, 120}, Qt::red));
    ASSERT_GE(seal, 0);
    ASSERT_TRUE(cell.AddFloatImage(4, 5, 0, QStringLiteral("公章"), seal));
    // from column 4 (x 216) 200 px reach x 415: past the 288 px sheet by 128 px, two columns
    // of 64; from row 5 (y 80) 120 px reach y 199: past the 100 px sheet by 100 px, five rows
    EXPECT_EQ(printArea(*cell.workbook(), 0), CellRange(1, 1, 6, 10));

    // Fitted to one page tall, the form's rows alone set the scale: the seal below them hangs
    // into the bottom margin, whole, on that page.
    cell.workbook()->modifySheet(0, [](Sheet &s) {
        s.print.fitHeight = 1;
        s.rowHeights[4] = 1000;   // the form fills the page down to its last row
    });
    const QString file = dir.filePath(QStringLiteral("seal.pdf"));
    cell.SetPrintFile(file);
    ASSERT_EQ(cell.PrintSheet(0, 0), 1);
    const QList<QImage> pages = probes::pdfPageImages(file, 96);
    ASSERT_EQ(pages.size(), 1);
    // the page is shrunk to fit: the seal's share of it stays 200 x 120 sheet pixels
    const double zoom = 933.0 / 1080.0;   // A4's paint height over the rows' 1080 px
    EXPECT_GT(redPixels(pages), int(200 * 120 * zoom * zoom * 0.9));

    // the text export holds the sheet's cells only
    EXPECT_EQ(sheetAsText(*cell.workbook(), 0, u'\t').count(QStringLiteral("\r\n")), 5);

    // Excel prints only its print area: the exported one holds the seal too.
    const QString xlsx = dir.filePath(QStringLiteral("seal.xlsx"));
    ASSERT_TRUE(cell.ExportExcelFile(xlsx));
    QString error;
    const QJsonObject book = probes::readXlsx(xlsx, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QJsonObject page = book[QStringLiteral("sheets")].toArray()[0][QStringLiteral("page")].toObject();
    EXPECT_TRUE(page[QStringLiteral("printArea")].toString().endsWith(QStringLiteral("$A$1:$F$10")))
        << page[QStringLiteral("printArea")].toString().toStdString();
}

// Pagination on a 96 dpi "paper" of 300 x 200 sheet pixels inside 20-pixel margins, of a form of
// four 72-pixel columns and eight 20-pixel rows, with a picture reaching past its cells.
TEST(Paginate, PicturesPastTheCellsChangeNeitherScaleNorPlace)
{
    struct Case {
        const char *what;
        std::function<void(Sheet &)> setup;
        int col, row, dx, dy, width, height;   // the picture
        // the pages added for the picture: their origin and their share of the picture
        QList<std::pair<QPointF, QRect>> added;
        QRect lastShare;                        // of the cells' last page
    };
    auto centred = [](Sheet &s) { s.print.hcenter = s.print.vcenter = 1; };
    auto fitted = [](Sheet &s) {
        s.colWidths[4] = 312;   // 528 px across: shrunk to the paper's 300
        s.print.fitWidth = s.print.fitHeight = 1;
    };
    const QList<Case> cases = {
        {"into the right margin", {}, 4, 2, 60, 0, 30, 20, {}, QRect(QPoint(-20, -20), QPoint(319, 219))},
        {"into the bottom margin, centred", centred, 2, 8, 0, 10, 40, 25, {}, QRect(QPoint(-20, -20), QPoint(319, 219))},
        {"past the right edge: one page of added room", {}, 4, 1, 60, 0, 200, 30,
         {{QPointF(-320, 0), QRect(QPoint(0, -20), QPoint(319, 219))}}, QRect(QPoint(-20, -20), QPoint(319, 219))},
        {"past the bottom edge of a fitted form", fitted, 1, 8, 0, 0, 50, 400,
         {{QPointF(0, -220), QRect(QPoint(-20, 0), QPoint(319, 219))}}, QRect(QPoint(-20, -20), QPoint(319, 219))},
        {"far past the corner: only the room it lies in", {}, 4, 8, 600, 480, 40, 40,
         {{QPointF(-640, -440), QRect(QPoint(0, 0), QPoint(319, 219))}}, QRect(QPoint(-20, -20), QPoint(319, 219))},
    };
    const QMarginsF margins(20, 20, 20, 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TCell cell;
        cell.SetCols(20, 0);
        cell.SetRows(40, 0);
        cell.SetCellText(4, 8, 0, QStringLiteral("x"));
        if (c.setup)
            cell.workbook()->modifySheet(0, c.setup);
        const QList<PrintPage> bare = paginate(*cell.workbook(), 0, SheetGeometry(cell.workbook()->sheet(0)), QSizeF(300, 200), 96, margins);
        const int index = cell.AddImageFromBuffer(solidPng({c.width, c.height}, Qt::red));
        ASSERT_TRUE(cell.AddFloatImage(c.col, c.row, 0, QStringLiteral("seal"), index));
        cell.workbook()->modifySheet(0, [&](Sheet &s) {
            s.floatImages.last().dx = c.dx;
            s.floatImages.last().dy = c.dy;
        });
        const QList<PrintPage> pages = paginate(*cell.workbook(), 0, SheetGeometry(cell.workbook()->sheet(0)), QSizeF(300, 200), 96, margins);
        ASSERT_EQ(pages.size(), bare.size() + c.added.size());
        for (qsizetype i = 0; i < bare.size(); ++i) {
            EXPECT_EQ(pages[i].cells, bare[i].cells);
            EXPECT_EQ(pages[i].zoom, bare[i].zoom);
            EXPECT_EQ(pages[i].origin, bare[i].origin);
            EXPECT_EQ(pages[i].cellClip, bare[i].cellClip);
        }
        EXPECT_EQ(pages[bare.size() - 1].pictureClip, c.lastShare);
        for (qsizetype i = 0; i < c.added.size(); ++i) {
            const PrintPage &page = pages[bare.size() + i];
            EXPECT_FALSE(page.cells.isValid());
            EXPECT_EQ(page.origin, c.added[i].first);
            EXPECT_EQ(page.pictureClip, c.added[i].second);
        }
    }
}

// A seal crossing a page break or the paper's edge comes out whole once: each page draws its own
// share of it, split exactly where the next page takes over. Rendered at 96 dpi, one pixel a
// sheet pixel.
TEST(PrintedPictures, EachPageDrawsItsShareOnce)
{
    struct Case {
        const char *what;
        int dx;              // the seal's place right of column 1's left edge
        bool secondColumn;   // a text in column 2, which then prints on a page of its own
        int pages;
    };
    const Case cases[] = {
        {"across the break between two columns' pages", 318, true, 2},
        {"into the margin and past the paper's edge", 600, false, 2},
        {"into the margin only", 480, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        TCell cell;
        cell.SetCols(4, 0);
        cell.SetRows(4, 0);
        cell.SetColWidth(1, 400, 1, 0);   // A4's printable width is 642 px: one column a page
        cell.SetColWidth(1, 400, 2, 0);
        cell.SetCellText(1, 1, 0, QStringLiteral("甲"));
        if (c.secondColumn)
            cell.SetCellText(2, 1, 0, QStringLiteral("乙"));
        const int seal = cell.AddImageFromBuffer(solidPng({164, 164}, Qt::red));
        ASSERT_TRUE(cell.AddFloatImage(1, 1, 0, QStringLiteral("公章"), seal));
        cell.workbook()->modifySheet(0, [&](Sheet &s) { s.floatImages.last().dx = c.dx; });
        const QString file = dir.filePath(QStringLiteral("seal.pdf"));
        cell.SetPrintFile(file);
        ASSERT_EQ(cell.PrintSheet(0, 0), c.pages);
        const QList<QImage> pages = probes::pdfPageImages(file, 96);
        ASSERT_EQ(pages.size(), c.pages);
        int columns = 0;
        for (const QImage &page : pages)
            columns += int(probes::inkColumns(page, probes::isSealRed).size());
        EXPECT_NEAR(columns, 164, 2);
        EXPECT_NEAR(redPixels(pages), 164 * 164, 3 * 164);   // an edge may show as a whole pixel
    }
}

// At 150 % a merged title across three columns' pages: each page shows the part over its own
// column and nothing past it, and the three parts make the title once, as a page wide enough for
// it shows it.
TEST(PrintedPictures, MergedTextSplitsAtTheBreaks)
{
    QTemporaryDir dir;
    TCell cell;
    cell.SetCols(4, 0);
    cell.SetRows(3, 0);
    for (int col = 1; col <= 3; ++col)
        cell.SetColWidth(1, 300, col, 0);   // 450 px at 150 %: one column a page
    cell.SetCellText(1, 1, 0, QString(40, QChar(u'章')));
    cell.SetCellAlign(1, 1, 0, AlignHCenter | AlignVCenter);
    cell.workbook()->mergeCells({1, 1, 3, 1}, 0);
    cell.SetPrintOptions(0, 1, 1, 0);
    auto dark = [](QColor c) { return qGray(c.rgb()) < 160; };
    auto print = [&](int paper, int orientation, int pages) {
        cell.workbook()->modifySheet(0, [&](Sheet &s) {
            s.print.scalePercent = 150;
            s.print.paper = paper;
            s.print.orientation = orientation;
        });
        const QString file = dir.filePath(QStringLiteral("title-%1.pdf").arg(paper));
        cell.SetPrintFile(file);
        EXPECT_EQ(cell.PrintSheet(0, 0), pages);
        return probes::pdfPageImages(file, 96);
    };
    // The title whole, on a page wide enough: landscape A3.
    const QList<QImage> wide = print(8, 1, 1);
    ASSERT_EQ(wide.size(), 1);
    const qsizetype title = probes::inkColumns(wide[0], dark).size();

    const QList<QImage> pages = print(9, 0, 3);
    ASSERT_EQ(pages.size(), 3);
    const double left = 20 / 25.4 * 96;   // the left margin
    qsizetype columns = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QList<int> ink = probes::inkColumns(pages[i], dark);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.first(), left - 1);
        EXPECT_LE(ink.last(), left + 450 + 1);
        columns += ink.size();
    }
    EXPECT_NEAR(double(columns), double(title), 4.0);
}

// Shown amounts round as ROUND does (halves away from zero), and general numbers read as the
// formula engine writes them ("1E+20"), whatever shows them.
TEST(ShownNumbers, RoundAsRoundDoesOnPaperAndInEveryExport)
{
    QTemporaryDir dir;
    TCell cell;
    cell.SetCols(4, 0);
    cell.SetRows(5, 0);
    cell.SetCellText(1, 1, 0, QStringLiteral("2.675"));     // typed, as a clerk types it
    cell.SetCellDouble(1, 2, 0, 1.005);
    cell.SetCellDouble(1, 3, 0, 0.045);
    cell.SetFormula(1, 4, 0, QStringLiteral("A1+0"));
    for (int row = 1; row <= 4; ++row) {
        cell.SetCellNumType(1, row, 0, NumNumber);
        cell.SetCellDigital(1, row, 0, 2);
    }
    cell.SetFormula(2, 1, 0, QStringLiteral("ROUND(A1,2)"));
    cell.SetCellDouble(3, 1, 0, 1e20);
    cell.SetCellDouble(3, 2, 0, -2.5e-7);
    const QStringList shown{QStringLiteral("2.68"), QStringLiteral("1.01"), QStringLiteral("0.05"), QStringLiteral("2.68")};
    EXPECT_EQ(cell.GetCellText(2, 1, 0), shown[0]);   // what the engine's ROUND gives
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(cell.GetCellDisplayText(1, row, 0), shown[row - 1]) << row;

    cell.SetPrintFile(dir.filePath(QStringLiteral("amounts.pdf")));
    ASSERT_EQ(cell.PrintSheet(0, 0), 1);
    const QString html = dir.filePath(QStringLiteral("amounts.html"));
    ASSERT_GT(cell.ExportHtml(html), 0);
    QFile htmlFile(html);
    ASSERT_TRUE(htmlFile.open(QIODevice::ReadOnly));
    const QList<std::pair<const char *, QString>> outputs = {
        {"paper", pdfText(dir.filePath(QStringLiteral("amounts.pdf")))},
        {"text export", sheetAsText(*cell.workbook(), 0, u'\t')},
        {"html export", QString::fromUtf8(htmlFile.readAll())},
    };
    for (const auto &[what, text] : outputs) {
        EXPECT_EQ(text.count(QStringLiteral("2.68")), 3) << what;
        for (const char *binary : {"2.67", "1.00", "0.04", "2.675"})
            EXPECT_FALSE(text.contains(QLatin1String(binary))) << what << " " << binary;
        for (const QString &s : shown)
            EXPECT_TRUE(text.contains(s)) << what << " " << s.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("1E+20"))) << what;
        EXPECT_TRUE(text.contains(QStringLiteral("-2.5E-07"))) << what;
    }
}

// A number wider than its column never shows cut on paper: "#"s for a formatted amount, fewer
// decimals for a general number.
TEST(ShownNumbers, TooWideForTheColumnShowWhole)
{
    QTemporaryDir dir;
    TCell cell;
    cell.SetCols(4, 0);
    cell.SetRows(4, 0);
    cell.SetColWidth(1, 60, 1, 0);
    cell.SetCellDouble(1, 1, 0, 1234567.5);
    cell.SetCellNumType(1, 1, 0, NumNumber);
    cell.SetCellDigital(1, 1, 0, 2);
    cell.SetCellSeparator(1, 1, 0, SeparatorOn);
    cell.SetCellText(1, 2, 0, QStringLiteral("1234567.891"));
    cell.SetCellText(1, 3, 0, QStringLiteral("12.5"));   // fits: as typed
    cell.SetCellText(2, 1, 0, QStringLiteral("右邻"));
    cell.SetPrintFile(dir.filePath(QStringLiteral("wide.pdf")));
    ASSERT_EQ(cell.PrintSheet(0, 0), 1);
    const QList<probes::PdfWord> words = probes::pdfWords(dir.filePath(QStringLiteral("wide.pdf")));
    QStringList texts;
    for (const probes::PdfWord &w : words)
        texts << w.text;
    EXPECT_FALSE(texts.join(u' ').contains(QStringLiteral("234,567"))) << texts.join(u' ').toStdString();
    EXPECT_FALSE(texts.join(u' ').contains(QStringLiteral("234567"))) << texts.join(u' ').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("12.5")));
    bool hashes = false, general = false;
    for (const QString &t : std::as_const(texts)) {
        hashes |= t.size() > 1 && t.count(u'#') == t.size();
        bool ok = false;
        const double v = t.toDouble(&ok);
        general |= ok && std::abs(v - 1234567.891) < 1234567.891 * 0.05;   // fewer digits, same value
    }
    EXPECT_TRUE(hashes) << texts.join(u' ').toStdString();
    EXPECT_TRUE(general) << texts.join(u' ').toStdString();
}

// "页面设置" answered by a script: what the fields are set to, and what they showed.
struct PageScript {
    int paper = 9;
    bool landscape = false;
    int top = 25, bottom = 25, left = 20, right = 20;
    int scale = 100;
    QString header, footer;
    bool allSheets = false;
    int result = QDialog::Accepted;
};
PageScript g_page;
PrintSettings g_shown;

int answerPageSetup(QWidget *w)
{
    auto *d = static_cast<CellPageSetupDialog *>(w);
    g_shown = d->settings();
    if (const QString shots = qEnvironmentVariable("QUARROW_SHOT_DIR"); !shots.isEmpty()) {
        d->adjustSize();
        d->grab().save(QDir(shots).filePath(QStringLiteral("pagesetup.png")));
    }
    d->paper->setCurrentIndex(d->paper->findData(g_page.paper));
    (g_page.landscape ? d->landscape : d->portrait)->setChecked(true);
    d->top->setValue(g_page.top);
    d->bottom->setValue(g_page.bottom);
    d->left->setValue(g_page.left);
    d->right->setValue(g_page.right);
    d->byScale->setChecked(true);
    d->scale->setValue(g_page.scale);
    d->header->setText(g_page.header);
    d->footer->setText(g_page.footer);
    d->allSheets->setChecked(g_page.allSheets);
    return g_page.result;
}

class PageSetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Messages::beginScript();
        Messages::setDialogHandler(QStringLiteral("CellPageSetupDialog"), answerPageSetup);
        g_page = PageScript();
        cell.SetCellText(1, 1, 0, QStringLiteral("TopLeft"));
        cell.SetCellAlign(1, 1, 0, AlignLeft | AlignTop);
        cell.InsertSheet(1, 1);
        cell.SetCellText(1, 1, 1, QStringLiteral("Second"));
        cell.SetCurSheet(0);
        cell.SetModified(0);
    }
    void TearDown() override { Messages::endScript(); }
    QList<QSize> printedSizes(const QString &name)
    {
        const QString file = dir.filePath(name);
        EXPECT_TRUE(cell.ExportPdf(file, -1, 0, cell.GetSheetCount())) << cell.LastError().toStdString();
        QList<QSize> out;
        for (const QSizeF &s : probes::pdfPageSizes(file))
            out << s.toSize();
        return out;
    }

    QTemporaryDir dir;
    TCell cell;
};

TEST_F(PageSetup, PaperMarginsScaleAndTextsReachTheSheetsPdf)
{
    g_page.paper = 8;   // A3
    g_page.landscape = true;
    g_page.top = 30;
    g_page.bottom = 20;
    g_page.left = 40;
    g_page.right = 10;
    g_page.scale = 150;
    g_page.header = QStringLiteral("Page &P of &N");
    g_page.footer = QStringLiteral("FooterText");
    ASSERT_EQ(cell.PagesetDialog(), 1);
    EXPECT_EQ(cell.IsModified(), 1);
    EXPECT_EQ(g_shown.paper, 9) << "the dialog opens on the sheet's own settings";

    // A3 across for the current sheet; the other sheet keeps A4 upright.
    const QString file = dir.filePath(QStringLiteral("setup.pdf"));
    EXPECT_EQ(printedSizes(QStringLiteral("setup.pdf")), (QList<QSize>{QSize(1191, 842), QSize(595, 842)}));
    const double mm = 72 / 25.4;
    bool sawCell = false, sawHeader = false, sawFooter = false;
    for (const probes::PdfWord &w : probes::pdfWords(file)) {
        if (w.page != 1)
            continue;
        if (w.text == QStringLiteral("TopLeft")) {
            sawCell = true;
            // inside the left and top margins, by the cell's padding only
            EXPECT_GE(w.box.left(), 40 * mm);
            EXPECT_LE(w.box.left(), 40 * mm + 8);
            EXPECT_GE(w.box.top(), 30 * mm);
            EXPECT_LE(w.box.top(), 30 * mm + 8);
            EXPECT_GT(w.box.height(), 13) << "10 point text at 150%";
        } else if (w.text == QStringLiteral("Page")) {
            sawHeader = true;
            EXPECT_LT(w.box.bottom(), 30 * mm);
        } else if (w.text == QStringLiteral("FooterText")) {
            sawFooter = true;
            EXPECT_GT(w.box.top(), 842 - 20 * mm);
        }
    }
    EXPECT_TRUE(sawCell && sawHeader && sawFooter) << sawCell << sawHeader << sawFooter;

    // Kept in the workbook: loaded again, and shown when the dialog opens once more.
    QByteArray bytes;
    ASSERT_GT(cell.SaveToBuffer(bytes), 0);
    TCell again;
    again.LoadFromBuffer(bytes);
    EXPECT_EQ(again.workbook()->sheet(0).print, cell.workbook()->sheet(0).print);
    g_page.result = QDialog::Rejected;
    EXPECT_EQ(cell.PagesetDialog(), 0);
    EXPECT_EQ(g_shown.paper, 8);
    EXPECT_EQ(g_shown.orientation, 1);
    EXPECT_EQ(g_shown.marginLeft, 40);
    EXPECT_EQ(g_shown.scalePercent, 150);
    EXPECT_EQ(g_shown.footer, QStringLiteral("FooterText"));
    EXPECT_EQ(cell.workbook()->sheet(0).print.paper, 8) << "cancelled: nothing changes";

    // Undone in one step.
    cell.Undo();
    EXPECT_EQ(cell.workbook()->sheet(0).print.paper, 9);
}

TEST_F(PageSetup, EverySheetAtOnceKeepingEachSheetsPrintFlags)
{
    cell.workbook()->modifySheet(1, [](Sheet &s) { s.print.options[0] = 0; });
    g_page.paper = 11;   // A5
    g_page.allSheets = true;
    ASSERT_EQ(cell.PagesetDialog(), 1);
    EXPECT_EQ(printedSizes(QStringLiteral("all.pdf")), (QList<QSize>{QSize(420, 595), QSize(420, 595)}));
    EXPECT_EQ(cell.workbook()->sheet(1).print.options[0], 0);
    EXPECT_EQ(cell.workbook()->sheet(0).print.options[0], 1);
}

TEST_F(PageSetup, MarginsThatLeaveNoPaperAreRefused)
{
    struct Case { const char *what; int top, bottom, left, right; const char *says; };
    const Case cases[] = {
        {"left and right", 10, 10, 150, 100, "左右页边距"},
        {"top and bottom", 200, 100, 10, 10, "上下页边距"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        g_page.top = k.top;
        g_page.bottom = k.bottom;
        g_page.left = k.left;
        g_page.right = k.right;
        Messages::clearRecords();
        EXPECT_EQ(cell.PagesetDialog(), 0);
        ASSERT_EQ(Messages::records().size(), 1);
        EXPECT_TRUE(Messages::records().first().text.contains(QString::fromUtf8(k.says)));
        EXPECT_EQ(cell.workbook()->sheet(0).print, PrintSettings());
        EXPECT_EQ(cell.IsModified(), 0);
    }
}

} // namespace
