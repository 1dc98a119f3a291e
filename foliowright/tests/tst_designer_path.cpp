// A template author's whole round in the designer: an Excel form made by another program is
// read in, reshaped through the dialogs, filled, searched and replaced, set up for landscape
// paper, written out as HTML, PDF, Excel, text and a workbook file, and handed back to the
// template as its sheet text.
#include "CellDesigner.h"
#include "CellPageSetupDialog.h"
#include "DocumentProbes.h"
#include "FillSeriesDialog.h"
#include "FindDialog.h"
#include "GbkText.h"
#include "InsertColRow.h"
#include "LineSizeFrm.h"
#include "MessageService.h"
#include "NumberEdit.h"
#include "SetSheetSize.h"
#include "support/SheetFixtures.h"
#include "TCell.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSizeF>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// g_chosen is the file name that every file dialog selects, and it is set before each command that
// opens one. g_user is the scripted round run while the designer is open.
QString g_chosen;
std::function<void(TCellDesignerFrm *)> g_user;

// Selects g_chosen and accepts, whatever file dialog it is registered for.
int chooseFile(QWidget *dialog)
{
    static_cast<QFileDialog *>(dialog)->selectFile(g_chosen);
    return QDialog::Accepted;
}

// Runs the scripted round and then returns the designer's own result, so DesignFolio's return
// follows how the script closed the designer. The handler returns -1 for a dialog that is not a
// designer.
int runUser(QWidget *dialog)
{
    auto *frm = qobject_cast<TCellDesignerFrm *>(dialog);
    if (frm && g_user)
        g_user(frm);
    return frm ? frm->result() : -1;
}

// ASSERT_NE inside a void helper returns from the helper only. The test records the failure and
// goes on.
void trigger(TCellDesignerFrm *frm, const char *item)
{
    QAction *a = frm->findChild<QAction *>(QLatin1String(item));
    ASSERT_NE(a, nullptr) << item;
    a->trigger();
}

// For looking at the round as a user: QUARROW_SHOT_DIR=/some/dir saves each dialog and the
// designer as they are shown (run under Xvfb for real fonts).
void shoot(QWidget *w, const QString &name)
{
    // Saving is off unless the variable names a folder. Each capture is written there as name.png.
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        return;
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    QTest::qWait(50);
    w->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}

// A site's inspection form as a spreadsheet program leaves it: a merged title, captions with
// borders, the project's name, an empty numbered column.
bool makeForm(const QString &path)
{
    // Without a Python that has openpyxl this returns false, and the test is skipped.
    const QString python = probes::pythonWithOpenpyxl();
    if (python.isEmpty())
        return false;
    QProcess p;
    // The script writes the workbook to the path passed as its first argument. It produces a
    // merged A1:D1 title, caption pairs in rows 2 to 4 with thin borders across columns 1 to 4,
    // the number 1 in A5 and text in B5.
    p.start(python, {QStringLiteral("-c"), QStringLiteral(
        "import sys, openpyxl\n"
        "from openpyxl.styles import Border, Side, Font\n"
        "wb = openpyxl.Workbook()\n"
        "ws = wb.active\n"
        "ws.title = '检查记录'\n"
        "ws['A1'] = '城东二期 隐蔽工程检查记录'\n"
        "ws['A1'].font = Font(bold=True, size=16)\n"
        "ws.merge_cells('A1:D1')\n"
        "thin = Side(style='thin')\n"
        "for r, (a, b) in enumerate([('工程名称', '城东二期住宅楼'), ('检查部位', '基础'), ('序号', '检查项目')], start=2):\n"
        "    ws.cell(r, 1, a); ws.cell(r, 2, b)\n"
        "    for c in range(1, 5):\n"
        "        ws.cell(r, c).border = Border(left=thin, right=thin, top=thin, bottom=thin)\n"
        "ws['A5'] = 1\n"
        "ws['B5'] = '城东 钢筋'\n"
        "wb.save(sys.argv[1])\n"), path});
    // Waits up to 60 seconds. Success needs exit code 0 and the file on disk.
    return p.waitForFinished(60000) && p.exitCode() == 0 && QFile::exists(path);
}

} // namespace

TEST(DesignerPath, AnExcelFormBecomesATemplateThroughTheMenus)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString xlsx = dir.filePath(QStringLiteral("检查记录.xlsx"));
    if (!makeForm(xlsx))
        GTEST_SKIP() << "no python with openpyxl";
    // Messages::beginScript and Messages::endScript enclose the whole round, and every dialog
    // below is answered by a registered handler.
    Messages::beginScript();
    Messages::setDialogHandler(QStringLiteral("CellDesignerFrm"), runUser);
    for (const char *name : {"CellImportExcelDialog", "SaveDlg", "SaveDialog_PDF", "SaveDialog_HTML", "CellExportExcelDialog", "CellExportTextDialog"})
        Messages::setDialogHandler(QLatin1String(name), chooseFile);
    // 插入表行: two rows; 行高: 30 pixels; 表页尺寸: 12 rows of 6 columns.
    Messages::setDialogHandler(QStringLiteral("InsertColRowfrm"), [](QWidget *w) {
        auto *d = static_cast<TInsertColRowfrm *>(w);
        d->Edit1->setText(QStringLiteral("2"));
        d->Confirm();
        return d->result();
    });
    Messages::setDialogHandler(QStringLiteral("RowHeightfrm"), [](QWidget *w) {
        auto *d = static_cast<TLineSizeFrm *>(w);
        d->ComboBox1->setCurrentIndex(d->ComboBox1->findText(QStringLiteral("象素")));
        d->Edit1->setText(QStringLiteral("30"));
        d->Confirm();
        return d->result();
    });
    Messages::setDialogHandler(QStringLiteral("SetSheetSizeFrm"), [](QWidget *w) {
        auto *d = static_cast<TSetSheetSizeFrm *>(w);
        d->edtRows->setText(QStringLiteral("12"));
        d->edtCols->setText(QStringLiteral("6"));
        d->Confirm();
        return d->result();
    });
    Messages::setDialogHandler(QStringLiteral("CellPageSetupDialog"), [](QWidget *w) {
        static_cast<cellctrl::CellPageSetupDialog *>(w)->landscape->setChecked(true);
        shoot(w, QStringLiteral("pagesetup"));
        return int(QDialog::Accepted);
    });
    // 序列填充 automatically: the numbers continue; 替换 城东 by 城西 in the whole workbook.
    Messages::setDialogHandler(QStringLiteral("FillSeriesDialog"), [](QWidget *w) {
        auto *d = static_cast<cellctrl::FillSeriesDialog *>(w);
        d->type->button(cellctrl::SeriesOptions::Auto)->click();
        shoot(d, QStringLiteral("series"));
        // The result is set to Rejected before OK is clicked, so an Accepted result can only come
        // from the OK handling itself.
        d->setResult(QDialog::Rejected);
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        return d->result();
    });
    Messages::setDialogHandler(QStringLiteral("FindDialog"), [](QWidget *w) {
        auto *d = static_cast<cellctrl::FindDialog *>(w);
        d->what->setText(QStringLiteral("城东"));
        d->with->setText(QStringLiteral("城西"));
        d->scope->setCurrentIndex(1);
        shoot(d, QStringLiteral("replace"));
        d->replaceAllButton->click();
        return int(QDialog::Accepted);
    });

    // The lambda captures xlsx and dir by reference. Both outlive it because DesignFolio runs the
    // designer inside this test, and g_user is cleared at the end.
    g_user = [&](TCellDesignerFrm *frm) {
        TCell *cell = frm->Cell1();
        g_chosen = xlsx;
        // The pushed Yes answers the designer's question before the import replaces the given
        // sheet.
        Messages::pushAnswer(Messages::Yes);   // the form takes the place of the sheet given
        trigger(frm, "ExcelE1");
        ASSERT_EQ(cell->GetCellText(1, 1, 0), QStringLiteral("城东二期 隐蔽工程检查记录"));
        EXPECT_EQ(cell->GetSheetLabel(0), QStringLiteral("检查记录"));
        frm->resize(1400, 800);
        shoot(frm, QStringLiteral("imported"));

        // Two rows for more captions above 序号, taller rows for handwriting, the sheet's size.
        cell->MoveToCell(1, 4);
        trigger(frm, "I3");
        EXPECT_EQ(cell->GetCellText(1, 6, 0), QStringLiteral("序号"));
        cell->SetCellText(1, 4, 0, QStringLiteral("施工单位"));
        cell->SetCellText(1, 5, 0, QStringLiteral("监理单位"));
        // GetRows and GetCols report 13 and 7 for the 12 rows and 6 columns typed into the dialog.
        trigger(frm, "mnuFormatSheetSize");
        EXPECT_EQ(cell->GetRows(0), 13);
        EXPECT_EQ(cell->GetCols(0), 7);
        cell->SelectRange(1, 7, 4, 10);
        trigger(frm, "mnuFormatRowHeight");
        EXPECT_EQ(cell->GetRowHeight(1, 10, 0), 30);

        // Numbers 1..4 down the 序号 column, the item repeated down beside them.
        cell->SelectRange(1, 7, 1, 10);
        trigger(frm, "S2");
        EXPECT_EQ(cell->GetCellDisplayText(1, 10, 0), QStringLiteral("4"));
        cell->SelectRange(2, 7, 2, 10);
        trigger(frm, "D1");
        EXPECT_EQ(cell->GetCellText(2, 10, 0), QStringLiteral("城东 钢筋"));

        // Six replacements are expected: the title, the project name in B2, and the four item
        // cells B7 to B10.
        trigger(frm, "H1");
        EXPECT_EQ(cell->GetCellText(1, 1, 0), QStringLiteral("城西二期 隐蔽工程检查记录"));
        EXPECT_EQ(cell->GetCellText(2, 8, 0), QStringLiteral("城西 钢筋"));
        EXPECT_EQ(Messages::recordTexts().last(), QStringLiteral("全部替换完毕，共替换了6处。"));

        shoot(frm, QStringLiteral("reshaped"));
        // Landscape paper, then out in every format.
        trigger(frm, "miFilePageSetting");
        g_chosen = dir.filePath(QStringLiteral("检查记录.htm"));
        trigger(frm, "HTMLH1");
        EXPECT_TRUE(QJsonDocument(probes::readHtml(g_chosen)).toJson().contains("城西 钢筋"));
        g_chosen = dir.filePath(QStringLiteral("检查记录.pdf"));
        trigger(frm, "PDFP1");
        const QString pdf = probes::pdfText(g_chosen);
        EXPECT_TRUE(pdf.contains(QStringLiteral("城西二期")) && pdf.contains(QStringLiteral("监理单位"))) << qPrintable(pdf);
        const QList<QSizeF> pages = probes::pdfPageSizes(g_chosen);
        // Landscape means the first PDF page is wider than it is tall.
        EXPECT_TRUE(!pages.isEmpty() && pages.first().width() > pages.first().height());
        g_chosen = dir.filePath(QStringLiteral("出.xlsx"));
        trigger(frm, "ExcelE2");
        EXPECT_EQ(frm->findChild<QStatusBar *>(QStringLiteral("StatusBar1"))->currentMessage(),
                  QStringLiteral("已导出Excel文件：%1").arg(QDir::toNativeSeparators(g_chosen)));
        const QJsonObject book = probes::readXlsx(g_chosen);
        const QJsonObject cells = book[QStringLiteral("sheets")].toArray().at(0).toObject()[QStringLiteral("cells")].toObject();
        EXPECT_EQ(cells[QStringLiteral("A1")].toObject()[QStringLiteral("v")].toString(), QStringLiteral("城西二期 隐蔽工程检查记录"));
        EXPECT_EQ(cells[QStringLiteral("B10")].toObject()[QStringLiteral("v")].toString(), QStringLiteral("城西 钢筋"));
        g_chosen = dir.filePath(QStringLiteral("出.txt"));
        trigger(frm, "T5");
        // The text export is read as GBK. Row 10 gives the series number and the item, joined by a
        // tab.
        EXPECT_TRUE(Gbk::readFile(g_chosen).contains(QStringLiteral("4\t城西 钢筋")));
        g_chosen = dir.filePath(QStringLiteral("副本.cll"));
        // The workbook copy is reopened in a separate TCell, and OpenFile returns 1 on success.
        trigger(frm, "A4");
        TCell copy;
        EXPECT_EQ(copy.OpenFile(g_chosen), 1);
        EXPECT_EQ(copy.GetCellText(1, 5, 0), QStringLiteral("监理单位"));

        // 保存 marks the workbook to go back; closing still asks (the workbook stays changed).
        trigger(frm, "miFileSave");
        // The Yes answers the closing question, which is asked again because the workbook still
        // counts as changed after the save.
        Messages::pushAnswer(Messages::Yes);
        trigger(frm, "miFileExit");
    };
    // DesignFolio writes the returned sheet back into data.
    QByteArray data = plainSheet();
    EXPECT_TRUE(DesignFolio(nullptr, QStringLiteral("检查记录"), data, 0, 0));
    TCell back;
    ASSERT_TRUE(loadInto(back, data));
    EXPECT_EQ(back.GetCellText(1, 1, 0), QStringLiteral("城西二期 隐蔽工程检查记录"));
    EXPECT_EQ(back.GetCellText(1, 4, 0), QStringLiteral("施工单位"));
    EXPECT_EQ(back.GetCellDisplayText(1, 9, 0), QStringLiteral("3"));
    EXPECT_EQ(back.GetRowHeight(1, 8, 0), 30);
    EXPECT_EQ(back.GetRows(0), 13);
    // Column 2 of row 1 lies inside the title's merged A1:D1, so the range found must end at
    // column 4.
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    EXPECT_EQ(back.GetMergeRange(2, 1, c1, r1, c2, r2), 1);
    EXPECT_EQ(c2, 4);
    // nothing of the round failed on the way
    for (const QString &text : Messages::recordTexts())
        EXPECT_TRUE(text.startsWith(QStringLiteral("全部替换")) || text.startsWith(QStringLiteral("成功导出"))
                    || text.contains(QStringLiteral("想保存文件吗")) || text.contains(QStringLiteral("替换当前的整个表格")))
            << qPrintable(text);
    Messages::endScript();
    // The globals are cleared so that later tests do not inherit the scripted user or file name.
    g_user = nullptr;
    g_chosen.clear();
}
