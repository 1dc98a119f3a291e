// The editor's print commands and batch printing, printed to PDF and read back: texts on
// paper, overlay printing leaving the locked captions out, pages = sheets x copies, the
// check-box tree's rules, and the messages of example mode.
#include "support/PrintFixture.h"

#include "BatchExportExcel.h"
#include "BatchPrint.h"
#include "ExportExcel.h"
#include "MainStatusBar.h"
#include "PrintCommands.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using probes::pdfPages;
using probes::pdfText;

namespace {

// What the scripted batch dialog does and what it saw.
struct BatchScript {
    QString pdf;                   // the file the PDF question answers with
    int copies = 1;
    bool currentSheet = false;
    int mode = -1;                 // -1: as preset
    QStringList uncheck;           // node texts to uncheck, in order
    bool cancel = false;
    // seen
    QStringList rows;              // "  text [x]" per node, indented by depth
    QString count;
    bool modeEnabled = true;
    bool userDataPreset = false;
    int shown = 0;
};
BatchScript g_batch;

QString rowText(QTreeWidgetItem *item)
{
    int depth = 0;
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        ++depth;
    return QString(depth * 2, u' ') + item->text(0) + (item->checkState(0) == Qt::Checked ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
}

QStringList treeRows(QTreeWidget *tree)
{
    QStringList rows;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        rows << rowText(*it);
    return rows;
}

QTreeWidgetItem *itemWithText(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

int answerBatch(QWidget *w)
{
    auto *d = static_cast<TBatchPrintFrm *>(w);
    ++g_batch.shown;
    g_batch.modeEnabled = d->grpMode->isEnabled();
    g_batch.userDataPreset = d->rbUserData->isChecked();
    for (const QString &text : std::as_const(g_batch.uncheck))
        if (QTreeWidgetItem *item = itemWithText(d->tvFiles, text))
            item->setCheckState(0, Qt::Unchecked);
    g_batch.rows = treeRows(d->tvFiles);
    g_batch.count = d->lblCountHint->text();
    if (g_batch.cancel)
        return QDialog::Rejected;
    d->cboPrinters->setCurrentIndex(d->cboPrinters->findText(PdfPrinterCaption()));
    d->sedCopies->setValue(g_batch.copies);
    if (g_batch.currentSheet)
        d->rbCurrentSheet->setChecked(true);
    if (g_batch.mode == 0)
        d->rbAllData->setChecked(true);
    else if (g_batch.mode == 1)
        d->rbUserData->setChecked(true);
    d->btnPrint->click();
    return d->result();
}

int answerPdfFile(QWidget *w)
{
    static_cast<QFileDialog *>(w)->selectFile(g_batch.pdf);
    return QDialog::Accepted;
}

class PrintingTest : public PrintFixture
{
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        g_batch = BatchScript();
        g_batch.pdf = out(QStringLiteral("batch.pdf"));
        printDialogPdf() = out(QStringLiteral("single.pdf"));
        Messages::setDialogHandler(QStringLiteral("CellPrintDialog"), printDialogToPdf);
        Messages::setDialogHandler(QStringLiteral("CellPrintPreview"), countPreview);
        Messages::setDialogHandler(QStringLiteral("BatchPrintFrm"), answerBatch);
        Messages::setDialogHandler(QStringLiteral("PdfFileDialog"), answerPdfFile);
        open(m_path);
    }
};

TEST_F(PrintingTest, WholeTableAndOverlayOfTheShownTable)
{
    select(nkTable, 2);
    // An unsaved entry on the second sheet, the one the user looks at.
    pen()->SetCurSheet(1);
    pen()->SetCellText(2, 2, 1, QStringLiteral("新填单位"));
    ASSERT_EQ(pen()->IsModified(), 1);

    m_editor->PrintAllData();
    QString text = pdfText(printDialogPdf());
    for (const char16_t *t : {u"城西办公楼-2", u"新填单位", u"工程名称", u"一式三份"})
        EXPECT_TRUE(text.contains(QString::fromUtf16(t))) << QString::fromUtf16(t).toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(pdfPages(printDialogPdf()), 1);

    printDialogPdf() = out(QStringLiteral("overlay.pdf"));
    m_editor->PrintUserData();
    text = pdfText(printDialogPdf());
    EXPECT_TRUE(text.contains(QStringLiteral("城西办公楼-2")));
    EXPECT_TRUE(text.contains(QStringLiteral("新填单位")));
    EXPECT_TRUE(text.contains(QStringLiteral("同意")));
    for (const char16_t *t : {u"工程名称", u"施工单位", u"说明"})
        EXPECT_FALSE(text.contains(QString::fromUtf16(t))) << QString::fromUtf16(t).toStdString();
    // The shown table and its changed-flag are as they were; nothing was stored.
    EXPECT_EQ(pen()->IsModified(), 1);
    EXPECT_EQ(pen()->GetCellNoPrint(1, 1, 1), 0);
    EXPECT_EQ(pen()->GetCurSheet(), 1);
    EXPECT_EQ(sheetOnDisk(m_path, 2), formSheet(QStringLiteral("城西办公楼"), 2));

    m_editor->PreviewAllData();
    m_editor->PreviewUserData();
    EXPECT_EQ(printPreviews(), 2);
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(u'|').toStdString();
}

TEST_F(PrintingTest, ExampleModeAndNodeKindMessages)
{
    struct Case {
        bool example;
        int kind, id;
        void (TfrmEditor::*command)();
        QString message;
    };
    const Case cases[] = {
        {true, nkTemplate, 2, &TfrmEditor::PrintAllData, QStringLiteral("范例不提供批量打印的功能。")},
        {true, nkTable, 1, &TfrmEditor::PrintUserData, QStringLiteral("范例不提供套打相关的功能。")},
        {true, nkTable, 1, &TfrmEditor::PreviewUserData, QStringLiteral("范例不提供套打有关的功能。")},
        {true, nkTemplate, 2, &TfrmEditor::PrintTemplates, QStringLiteral("范例不提供打印空表的功能。")},
        {false, nkTable, 1, &TfrmEditor::PrintTemplates, QStringLiteral("请选择模版节点或者分类节点。")},
        {false, nkTable, 4, &TfrmEditor::PrintAllData, QStringLiteral("表格“坏表”的内容无法读取，不能打印。")},
        {false, nkTable, 4, &TfrmEditor::PrintUserData, QStringLiteral("表格“坏表”的内容无法读取，不能打印。")},
        {false, nkTemplate, 4, &TfrmEditor::PrintTemplates, QStringLiteral("模板“坏模板”的内容无法读取，不能打印。")},
        {false, nkTemplate, 4, &TfrmEditor::PreviewAllData, QStringLiteral("模板“坏模板”的内容无法读取，不能打印。")},
    };
    for (const Case &c : cases) {
        select(c.kind, c.id);
        m_editor->SheetPane()->SetExampleMode(c.example);
        Messages::clearRecords();
        (m_editor.get()->*c.command)();
        EXPECT_EQ(messageTexts(), QStringList{c.message}) << c.message.toStdString();
        EXPECT_EQ(g_batch.shown, 0);
    }
    EXPECT_FALSE(QFile::exists(printDialogPdf()));
    EXPECT_EQ(printPreviews(), 0);
}

// A template prints as it is stored, on the sheet shown; the preview of a category has nothing
// to show.
TEST_F(PrintingTest, TemplatesPrintTheirOwnSheet)
{
    select(nkTemplate, 3);
    pen()->SetCurSheet(1);
    m_editor->PrintTemplates();
    const QString text = pdfText(printDialogPdf());
    EXPECT_TRUE(text.contains(QStringLiteral("竣工模板-2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("工程名称")));
    select(nkCategory, 1);
    m_editor->PreviewAllData();
    EXPECT_EQ(printPreviews(), 0);
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(u'|').toStdString();
}

// Printing the example asks first, Yes/No: No prints nothing, Yes prints the example.
TEST_F(PrintingTest, PrintingTheExampleAsksYesOrNo)
{
    select(nkTable, 1);
    m_editor->SheetPane()->rbFL()->click();
    ASSERT_TRUE(m_editor->SheetPane()->IsExampleMode());
    Messages::clearRecords();
    Messages::pushAnswer(Messages::No);
    m_editor->PrintAllData();
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records()[0].text, QStringLiteral("确定要打印范例文件吗？"));
    EXPECT_EQ(Messages::records()[0].buttons, unsigned(Messages::Yes | Messages::No));
    EXPECT_FALSE(QFile::exists(printDialogPdf()));

    Messages::pushAnswer(Messages::Yes);
    m_editor->PrintAllData();
    const QString text = pdfText(printDialogPdf());
    EXPECT_TRUE(text.contains(QStringLiteral("范例工程")));
    EXPECT_FALSE(text.contains(QStringLiteral("城东住宅楼")));
}

// A category prints its tables in one batch: the empty table prints nothing, the damaged one is
// skipped and named, the copies hold for every table, every sheet of each prints.
TEST_F(PrintingTest, BatchOfACategoryPrintsSheetsTimesCopies)
{
    select(nkCategory, 1);
    g_batch.copies = 2;
    m_editor->PrintAllData();
    ASSERT_EQ(g_batch.shown, 1);
    EXPECT_TRUE(g_batch.modeEnabled);
    EXPECT_FALSE(g_batch.userDataPreset);
    EXPECT_EQ(g_batch.count, QStringLiteral("打印的表格文件数量: 6 个"));
    // Tables 1 (1 sheet), 2 (2 sheets), 5 and 6 (1 sheet each): 5 sheets, 2 copies.
    EXPECT_EQ(pdfPages(g_batch.pdf), 10);
    const QStringList pages = pdfText(g_batch.pdf).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 10);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("城东住宅楼")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("城东住宅楼")));   // copies one after the other
    // Each sheet is one print of its own, its copies together.
    EXPECT_TRUE(pages[3].contains(QStringLiteral("城西办公楼")) && !pages[3].contains(QStringLiteral("城西办公楼-2")));
    EXPECT_TRUE(pages[4].contains(QStringLiteral("城西办公楼-2")));
    EXPECT_TRUE(pages[5].contains(QStringLiteral("城西办公楼-2")));
    EXPECT_TRUE(pages[9].contains(QStringLiteral("怪名")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("工程名称")));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("以下表格的内容无法读取，没有打印：\n坏表")});
}

TEST_F(PrintingTest, OverlayBatchOfTheCurrentSheetsLeavesCaptionsOut)
{
    select(nkTemplate, 2);
    g_batch.currentSheet = true;
    m_editor->PrintUserData();
    ASSERT_EQ(g_batch.shown, 1);
    EXPECT_TRUE(g_batch.userDataPreset);
    EXPECT_EQ(pdfPages(g_batch.pdf), 2);   // tables 1 and 2, first sheets; the empty table prints nothing
    const QString text = pdfText(g_batch.pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("城东住宅楼")));
    EXPECT_TRUE(text.contains(QStringLiteral("华建第三公司")));
    EXPECT_FALSE(text.contains(QStringLiteral("城西办公楼-2")));
    for (const char16_t *t : {u"工程名称", u"监理意见", u"说明"})
        EXPECT_FALSE(text.contains(QString::fromUtf16(t))) << QString::fromUtf16(t).toStdString();
}

// Templates of a category: its tables never appear, the mode is fixed to all content, a
// damaged template is named.
TEST_F(PrintingTest, BatchOfTemplatesListsOnlyTemplates)
{
    select(nkCategory, 1);
    m_editor->PrintTemplates();
    ASSERT_EQ(g_batch.shown, 1);
    EXPECT_FALSE(g_batch.modeEnabled);
    EXPECT_EQ(g_batch.rows, (QStringList{QStringLiteral("工程 [x]"), QStringLiteral("  开工报告 [x]"),
                                         QStringLiteral("  竣工报告 [x]"), QStringLiteral("  坏模板 [x]")}));
    EXPECT_EQ(g_batch.count, QStringLiteral("打印的表格文件数量: 3 个"));
    EXPECT_EQ(pdfPages(g_batch.pdf), 3);
    const QString text = pdfText(g_batch.pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("竣工模板-2")));
    EXPECT_FALSE(text.contains(QStringLiteral("城东住宅楼")));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("以下表格的内容无法读取，没有打印：\n坏模板")});
}

// The time view: unchecking a month group unchecks its tables only; the list follows every
// change of a check, whether made by the mouse, the keyboard or code.
TEST_F(PrintingTest, MonthGroupChecksAndTheListFollowEveryChange)
{
    setView(TEditorBase::TimeView);
    select(nkTimeRoot, 0);
    g_batch.uncheck = {QStringLiteral("2024年03月")};
    m_editor->PrintAllData();
    ASSERT_EQ(g_batch.shown, 1);
    EXPECT_EQ(g_batch.rows, (QStringList{QStringLiteral("工程 [x]"), QStringLiteral("  2024年03月 [ ]"),
                                         QStringLiteral("    开工一 [ ]"), QStringLiteral("    开工二 [ ]"),
                                         QStringLiteral("    空表 [ ]"), QStringLiteral("  2024年04月 [x]"),
                                         QStringLiteral("    坏表 [x]"), QStringLiteral("    开工一 [x]"),
                                         QStringLiteral("    a/b:c* [x]")}));
    EXPECT_EQ(g_batch.count, QStringLiteral("打印的表格文件数量: 3 个"));
    EXPECT_EQ(pdfPages(g_batch.pdf), 2);

    // Checking one table checks its month again; the keyboard's space bar counts as a change.
    TBatchPrintFrm dialog(nkTable, 0);
    ASSERT_TRUE(dialog.SetStartNode(tree()->topLevelItem(0)));
    dialog.show();
    QTreeWidgetItem *march = itemWithText(dialog.tvFiles, QStringLiteral("2024年03月"));
    march->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(dialog.lblCountHint->text(), QStringLiteral("打印的表格文件数量: 3 个"));
    QTreeWidgetItem *first = march->child(0);
    dialog.tvFiles->setCurrentItem(first);
    dialog.tvFiles->setFocus();
    QTest::keyClick(dialog.tvFiles, Qt::Key_Space);
    EXPECT_EQ(first->checkState(0), Qt::Checked);
    EXPECT_EQ(march->checkState(0), Qt::Checked);
    EXPECT_EQ(march->child(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(dialog.lblCountHint->text(), QStringLiteral("打印的表格文件数量: 4 个"));
    EXPECT_EQ(dialog.Entries().first().Id, 1);

    // Everything unchecked: the dialog refuses and stays open.
    dialog.tvFiles->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(dialog.lblCountHint->text(), QStringLiteral("打印的表格文件数量: 0 个"));
    Messages::clearRecords();
    dialog.btnPrint->click();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("请选择要打印的文件！")});
    EXPECT_TRUE(dialog.isVisible());
}

// The file name the print dialog proposes, as the user finds it when the dialog shows.
QString g_proposedName;
int noteProposalThenPrint(QWidget *w)
{
    auto *dialog = static_cast<QPrintDialog *>(w);
    dialog->show();
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
        g_proposedName = QFileInfo(QDir::fromNativeSeparators(name->text())).fileName();
    return printDialogToPdf(w);
}

// Every print command proposes the printed node's name for a file, made fit to be one, as the
// batch print does.
TEST_F(PrintingTest, PrintDialogProposesTheNodesName)
{
    Messages::setDialogHandler(QStringLiteral("CellPrintDialog"), noteProposalThenPrint);
    struct Case {
        int kind, id;
        void (TfrmEditor::*command)();
        QString proposed;
    };
    const Case cases[] = {
        {nkTable, 1, &TfrmEditor::PrintAllData, QStringLiteral("开工一.pdf")},
        {nkTable, 6, &TfrmEditor::PrintUserData, QStringLiteral("a_b_c_.pdf")},
        {nkTemplate, 3, &TfrmEditor::PrintTemplates, QStringLiteral("竣工报告.pdf")},
    };
    for (const Case &c : cases) {
        select(c.kind, c.id);
        g_proposedName.clear();
        (m_editor.get()->*c.command)();
        EXPECT_EQ(g_proposedName, c.proposed);
    }
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(u'|').toStdString();
}

// A form that fills a page's width, centred and fitted to one page wide, its boxes drawn in
// lines: captions (locked) in columns 1 and 3, the boxes to fill beside them. `values` fills the
// boxes; `seal` stamps a 164 px seal on the last box, reaching 64 px past the form's right edge.
struct BoxedValue {
    int col, row;
    QString text;
};
const QList<BoxedValue> &boxedValues()
{
    static const QList<BoxedValue> values = {
        {2, 1, QStringLiteral("城东住宅楼")}, {4, 1, QStringLiteral("001")},
        {2, 2, QStringLiteral("华建三公司")}, {4, 2, QStringLiteral("2024年3月5日")},
        {2, 3, QStringLiteral("张三")},     {4, 3, QStringLiteral("李四")},
    };
    return values;
}

QByteArray boxedForm(bool values, bool seal)
{
    using namespace cellctrl;
    TCell cell;
    cell.SetCols(5, 0);
    cell.SetRows(4, 0);
    const int widths[] = {120, 200, 120, 200};   // 640 of A4's 642 printable pixels
    for (int col = 1; col <= 4; ++col)
        cell.SetColWidth(1, widths[col - 1], col, 0);
    for (int row = 1; row <= 3; ++row)
        cell.SetRowHeight(1, 30, row, 0);
    const QStringList captions = {QStringLiteral("工程名称"), QStringLiteral("编号"), QStringLiteral("施工单位"),
                                  QStringLiteral("日期"), QStringLiteral("负责人"), QStringLiteral("审核人")};
    for (int i = 0; i < captions.size(); ++i) {
        cell.SetCellText(i % 2 * 2 + 1, i / 2 + 1, 0, captions[i]);
        cell.SetCellInputMode(i % 2 * 2 + 1, i / 2 + 1, 0, InputLocked);
    }
    for (const BoxedValue &v : boxedValues()) {
        cell.SetCellInputMode(v.col, v.row, 0, InputEditable);
        if (values)
            cell.SetCellText(v.col, v.row, 0, v.text);
    }
    cell.SetRangeBorder(1, 1, 4, 3, LinesAll, LineThin, -1);
    cell.workbook()->modifySheet(0, [](Sheet &s) {
        s.print.fitWidth = 1;
        s.print.hcenter = 1;
    });
    if (seal) {
        const int picture = cell.AddImageFromBuffer(pngBytes(Qt::red, QSize(164, 164)));
        EXPECT_TRUE(cell.AddFloatImage(4, 3, 0, QStringLiteral("公章"), picture));
        cell.workbook()->modifySheet(0, [](Sheet &s) { s.floatImages.last().dx = 100; });
    }
    return GetSheetText(&cell, 0);
}

// The lines of a printed form, in pixels of its page rendered at 96 dpi: the columns and rows
// where black ink (not a seal's red) runs on for `length` pixels or more.
struct FormLines {
    QList<double> across, down;   // x of the vertical lines, y of the horizontal ones
};
FormLines formLines(const QImage &page, int length)
{
    auto dark = [&](int x, int y) {
        const QRgb c = page.pixel(x, y);
        return std::max({qRed(c), qGreen(c), qBlue(c)}) < 140;
    };
    auto lines = [](const QList<int> &at) {
        QList<double> out;
        for (int i = 0; i < at.size();) {
            int j = i;
            while (j + 1 < at.size() && at[j + 1] == at[j] + 1)
                ++j;
            out.append((at[i] + at[j]) / 2.0);
            i = j + 1;
        }
        return out;
    };
    // the positions 0 .. count - 1 along which dark ink runs on for `length` across `span`
    auto runs = [&](int count, int span, auto inked) {
        QList<int> found;
        for (int i = 0; i < count; ++i) {
            int run = 0, best = 0;
            for (int j = 0; j < span; ++j)
                best = std::max(best, run = inked(i, j) ? run + 1 : 0);
            if (best >= length)
                found.append(i);
        }
        return lines(found);
    };
    return {runs(page.width(), page.height(), dark), runs(page.height(), page.width(), [&](int y, int x) { return dark(x, y); })};
}

// Overlay printing onto pre-printed forms: the values land in the template's boxes, whether or
// not a seal reaches past the form's edge; the whole print of the sealed table draws its boxes
// where the template does.
TEST_F(PrintingTest, OverlayOfASealedTableLandsOnTheTemplatesBoxes)
{
    writeLibrary(QStringLiteral("盖章.dbx"), {{1, -1, 2, 1, QStringLiteral("建筑")},
                                              {2, 1, 4, 1, QStringLiteral("开工报告"), {}, boxedForm(false, false)}});
    const QString project = writeProject(QStringLiteral("盖章.vdpk"), QStringLiteral("盖章.dbx"),
                                         {{1, QStringLiteral("无章"), 2, QStringLiteral("2024-03-05"), boxedForm(true, false)},
                                          {2, QStringLiteral("有章"), 2, QStringLiteral("2024-03-06"), boxedForm(true, true)}});
    open(project);
    // The one page a command prints for node (kind, id), rendered.
    auto printed = [&](int kind, int id, void (TfrmEditor::*command)(), const QString &name) {
        select(kind, id);
        printDialogPdf() = out(name);
        (m_editor.get()->*command)();
        const QList<QImage> pages = probes::pdfPageImages(printDialogPdf(), 96);
        EXPECT_EQ(pages.size(), 1) << name.toStdString();
        return pages.value(0);
    };
    const FormLines boxes = formLines(printed(nkTemplate, 2, &TfrmEditor::PrintTemplates, QStringLiteral("template.pdf")), 50);
    ASSERT_EQ(boxes.across.size(), 5);
    ASSERT_EQ(boxes.down.size(), 4);
    const FormLines sealed = formLines(printed(nkTable, 2, &TfrmEditor::PrintAllData, QStringLiteral("whole.pdf")), 50);
    ASSERT_EQ(sealed.across.size(), boxes.across.size());
    ASSERT_EQ(sealed.down.size(), boxes.down.size());
    for (int i = 0; i < boxes.across.size(); ++i)
        EXPECT_NEAR(sealed.across[i], boxes.across[i], 0.6) << "vertical line " << i;
    for (int i = 0; i < boxes.down.size(); ++i)
        EXPECT_NEAR(sealed.down[i], boxes.down[i], 0.6) << "horizontal line " << i;

    for (const int table : {1, 2}) {
        SCOPED_TRACE(table);
        const QImage page = printed(nkTable, table, &TfrmEditor::PrintUserData, QStringLiteral("overlay-%1.pdf").arg(table));
        const QList<probes::PdfWord> words = probes::pdfWords(printDialogPdf());
        for (const BoxedValue &v : boxedValues()) {
            const auto word = std::find_if(words.begin(), words.end(), [&](const probes::PdfWord &w) { return w.text == v.text; });
            ASSERT_NE(word, words.end()) << v.text.toStdString();
            const QRectF ink(word->box.topLeft() * 96 / 72, word->box.bottomRight() * 96 / 72);
            const QRectF box(QPointF(boxes.across[v.col - 1], boxes.down[v.row - 1]), QPointF(boxes.across[v.col], boxes.down[v.row]));
            EXPECT_TRUE(box.contains(ink.center()) && ink.left() > box.left() && ink.right() < box.right())
                << v.text.toStdString() << " at " << ink.left() << "," << ink.top() << " - " << ink.right() << ","
                << ink.bottom() << " in box " << box.left() << "," << box.top() << " - " << box.right() << "," << box.bottom();
        }
        EXPECT_TRUE(formLines(page, 50).across.isEmpty()) << "no lines in an overlay print";
        // the seal whole, at the form's own scale, reaching into the right margin (an edge may
        // show as a whole pixel)
        EXPECT_NEAR(probes::pixelsWhere({page}, probes::isSealRed), table == 2 ? 164 * 164 : 0, 3 * 164);
    }
}

TEST_F(PrintingTest, CancelledBatchPrintsNothing)
{
    select(nkCategory, 1);
    g_batch.cancel = true;
    m_editor->PrintAllData();
    EXPECT_EQ(g_batch.shown, 1);
    EXPECT_FALSE(QFile::exists(g_batch.pdf));
    EXPECT_TRUE(messageTexts().isEmpty());
}

// The sequence view: its hidden template rows are left out of the copied tree.
TEST(BatchTree, CopyLeavesHiddenNodesOutAndRefusesUnknownKinds)
{
    QTreeWidget tree;
    QTreeWidgetItem *root = AddTreeNode(MakeNodeRec(1, QStringLiteral("类"), nkCategory, -1), nullptr, &tree);
    AddTreeNode(MakeNodeRec(7, QStringLiteral("表七"), nkTable, 2), root, &tree);
    QTreeWidgetItem *hidden = AddTreeNode(MakeNodeRec(2, QStringLiteral("模板"), nkTemplate, 1), root, &tree);
    AddTreeNode(MakeNodeRec(9, QStringLiteral("藏表"), nkTable, 2), hidden, &tree);
    hidden->setHidden(true);
    std::optional<TBatchTree> copy = TBatchTree::FromTree(root, nkTable);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Count(), 2);
    EXPECT_EQ(copy->Collect(nkTable), (QList<TBatchEntry>{{7, QStringLiteral("表七")}}));
    hidden->setHidden(false);
    root->addChild(new QTreeWidgetItem(QStringList{QStringLiteral("无记录")}));
    QString error;
    EXPECT_FALSE(TBatchTree::FromTree(root, nkTable, &error));
    EXPECT_EQ(error, QStringLiteral("类型错误！"));
}

TEST(BatchProgress, ShowsCountOfTotalAndGivesThePanelBack)
{
    TMainStatusBar bar;
    bar.setPanelText(0, QStringLiteral("当前节点: 建筑"));
    {
        TBatchProgress progress(&bar, QStringLiteral("正在打印"), 300);
        EXPECT_EQ(bar.panelText(0), QStringLiteral("正在打印 0 / 300"));
        progress.Step(17);
        EXPECT_EQ(bar.panelText(0), QStringLiteral("正在打印 17 / 300"));
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(bar.panelText(0), QStringLiteral("当前节点: 建筑"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace

namespace {

// For looking at the dialogs: QUARROW_SHOT_DIR=/some/dir runs it (under Xvfb for real fonts).
TEST_F(PrintingTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP();
    setView(TEditorBase::TimeView);
    TBatchPrintFrm print(nkTable, 1);
    ASSERT_TRUE(print.SetStartNode(tree()->topLevelItem(0)));
    itemWithText(print.tvFiles, QStringLiteral("2024年04月"))->setCheckState(0, Qt::Unchecked);
    print.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&print));
    print.grab().save(dir + QStringLiteral("/batchprint.png"));
    print.hide();

    TBatchExcelFrm excel(*m_editor->Model());
    ASSERT_TRUE(excel.SetStartNode(tree()->topLevelItem(0)));
    excel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&excel));
    excel.grab().save(dir + QStringLiteral("/batchexcel.png"));
    excel.hide();

    TfrmExportExcel single;
    single.edtFileName->setText(QDir::toNativeSeparators(ProposedExcelFile(QStringLiteral("开工一"))));
    single.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&single));
    single.grab().save(dir + QStringLiteral("/exportexcel.png"));

    // A demo table as Excel file and as our own print, to put side by side.
    TKyProject demo;
    if (!demo.Inspect(QStringLiteral(QUARROW_APP_DIR) + QStringLiteral("/工程文件/滨江花园一期3#住宅楼.vdpk")))
        return;
    for (const TTableRecord &table : demo.Tables()) {
        TCell cell;
        if (!LoadSheetText(&cell, demo.GetSheetText(table.Id), 0))
            continue;
        cell.SetPrintFile(dir + QStringLiteral("/demo-%1.pdf").arg(table.Id));
        cell.PrintSheet(0, -1);
        for (int s = 0; s < cell.GetSheetCount(); ++s)
            PrepareExportSheet(&cell, s);
        cell.ExportExcelFile(dir + QStringLiteral("/demo-%1.xlsx").arg(table.Id));
    }
}

} // namespace
