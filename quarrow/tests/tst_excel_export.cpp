// Excel export of the shown table and of a batch of tables, each file read back with openpyxl:
// values (unsaved edits included), merges, borders, the prepared cells (unlocked, white),
// comments, sheet names; the file names, the refusals and the one question before replacing.
#include "support/PrintFixture.h"

#include "BatchExportExcel.h"
#include "CellView.h"
#include "ExportExcel.h"
#include "FileDialogs.h"
#include "MainStatusBar.h"
#include "XlsxExport.h"

#include <QAction>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

struct ExportScript {
    QStringList names;      // typed into the single export's name box, one per "确定"
    bool lastOpen = false;  // the dialog was still open after the last try
    QString proposed;
    int shown = 0;
    // batch
    QString folder;
    QStringList uncheck;
    QString count;
    bool batchOpen = false;
};
ExportScript g_export;

int answerExport(QWidget *w)
{
    auto *d = static_cast<TfrmExportExcel *>(w);
    ++g_export.shown;
    g_export.proposed = d->edtFileName->text();
    d->show();
    for (const QString &name : std::as_const(g_export.names)) {
        d->edtFileName->setText(name);
        d->btnOK->click();
    }
    g_export.lastOpen = d->isVisible();
    return d->result();
}

int answerBatchExcel(QWidget *w)
{
    auto *d = static_cast<TBatchExcelFrm *>(w);
    ++g_export.shown;
    d->show();
    for (const QString &text : std::as_const(g_export.uncheck)) {
        for (QTreeWidgetItemIterator it(d->tvFiles); *it; ++it)
            if ((*it)->text(0) == text)
                (*it)->setCheckState(0, Qt::Unchecked);
    }
    g_export.count = d->lblCountHint->text();
    d->edtFolder->setText(g_export.folder);
    d->btnExport->click();
    g_export.batchOpen = d->isVisible();
    return d->result();
}

QJsonObject cellsOf(const QJsonObject &book, int sheet)
{
    return book[QStringLiteral("sheets")].toArray()[sheet].toObject()[QStringLiteral("cells")].toObject();
}

QString value(const QJsonObject &cells, const char *ref)
{
    return cells[QLatin1String(ref)].toObject()[QStringLiteral("v")].toVariant().toString();
}

class ExcelExportTest : public PrintFixture
{
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        if (probes::pythonWithOpenpyxl().isEmpty())
            GTEST_SKIP() << "python3 with openpyxl reads the files back";
        g_export = ExportScript();
        Messages::setDialogHandler(QStringLiteral("frmExportExcel"), answerExport);
        Messages::setDialogHandler(QStringLiteral("BatchExcelFrm"), answerBatchExcel);
        open(m_path);
    }

    QJsonObject read(const QString &file)
    {
        QString error;
        const QJsonObject book = probes::readXlsx(file, &error);
        EXPECT_TRUE(error.isEmpty()) << file.toStdString() << ": " << error.toStdString();
        return book;
    }

    void exportButton() { m_editor->SheetPane()->findChild<QAction *>(QStringLiteral("actExportExcel"))->trigger(); }
};

// The toolbar's export writes what the user sees, unsaved edits included; the current sheet is
// prepared for the receiver (every data cell editable and white), the others keep their look;
// the stored table keeps its locks and colours.
TEST_F(ExcelExportTest, ShownTableWithItsEditsAndTheCurrentSheetPrepared)
{
    select(nkTable, 2);
    pen()->SetCellText(2, 2, 0, QStringLiteral("未保存的单位"));
    const QString file = out(QStringLiteral("开工二.xlsx"));
    g_export.names = {QDir::toNativeSeparators(file)};
    exportButton();
    ASSERT_EQ(g_export.shown, 1);
    EXPECT_EQ(g_export.proposed, QDir::toNativeSeparators(home() + QStringLiteral("/Excel/开工二.xlsx")));
    EXPECT_FALSE(g_export.lastOpen);
    // The running-number binding is no name Excel holds: the user is told it is left out.
    EXPECT_EQ(messageTexts(), QStringList{cellctrl::xlsxExportNotesText({}, {QStringLiteral("[AUTOID]")})});

    const QJsonObject book = read(file);
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[0][QStringLiteral("title")].toString(), QStringLiteral("第1页"));
    EXPECT_EQ(sheets[1][QStringLiteral("title")].toString(), QStringLiteral("第2页"));
    const QJsonObject first = cellsOf(book, 0);
    EXPECT_EQ(value(first, "A1"), QStringLiteral("工程名称"));
    EXPECT_EQ(value(first, "B1"), QStringLiteral("城西办公楼"));
    EXPECT_EQ(value(first, "B2"), QStringLiteral("未保存的单位"));
    // Every data cell of the shown sheet (5 columns x 6 rows) unlocked and white, lines kept.
    EXPECT_EQ(first.size(), 30);
    for (auto it = first.begin(); it != first.end(); ++it) {
        // openpyxl gives the covered cells of a merge no fill of their own (the file does).
        if (QStringList{QStringLiteral("B5"), QStringLiteral("C5"), QStringLiteral("D5")}.contains(it.key()))
            continue;
        EXPECT_FALSE(it.value()[QStringLiteral("locked")].toBool()) << it.key().toStdString();
        EXPECT_EQ(it.value()[QStringLiteral("fill")].toString(), QStringLiteral("FFFFFFFF")) << it.key().toStdString();
    }
    EXPECT_EQ(first[QStringLiteral("A1")][QStringLiteral("border")].toString(), QStringLiteral("thin,thin,thin,thin"));
    EXPECT_TRUE(sheets[0][QStringLiteral("merges")].toArray().contains(QStringLiteral("A5:D5")));
    EXPECT_EQ(sheets[0][QStringLiteral("comments")].toObject().keys(), QStringList{QStringLiteral("B1")});
    EXPECT_EQ(book[QStringLiteral("names")].toObject().keys(), QStringList{QStringLiteral("工程名称")});
    // The other sheet keeps its grey locked captions.
    const QJsonObject second = cellsOf(book, 1);
    EXPECT_TRUE(second[QStringLiteral("A1")][QStringLiteral("locked")].toBool());
    EXPECT_EQ(second[QStringLiteral("A1")][QStringLiteral("fill")].toString(), QStringLiteral("FFDDDDDD"));
    EXPECT_EQ(value(second, "B1"), QStringLiteral("城西办公楼-2"));

    // The shown table and the stored one are untouched: locked captions, unsaved edit pending.
    EXPECT_EQ(pen()->GetCellInputMode(1, 1, 0), cellctrl::InputLocked);
    EXPECT_EQ(pen()->IsModified(), 1);
    EXPECT_EQ(sheetOnDisk(m_path, 2), formSheet(QStringLiteral("城西办公楼"), 2));
}

// A form as a clerk fills it before handing it on: a long Chinese drop-down, a long name, a
// very long note, typed amounts under a SUM and a picked date. The file holds what the sheet
// computes with, the status bar says where it went, and the one cut cell is named once.
TEST_F(ExcelExportTest, FilledFormGoesOutAsTheSheetComputesIt)
{
    TMainStatusBar bar;
    m_editor->SetStatusBar(&bar);
    select(nkTable, 1);
    TCell *cell = pen();
    QStringList materials;
    for (int i = 0; i < 30; ++i)
        materials << QStringLiteral("材料%1").arg(QChar(u'甲' + i));
    cell->SetDropCell(3, 1, 0, materials.join(QStringLiteral("\r\n")), cellctrl::DropListOnly);
    ASSERT_TRUE(cell->DefineName(QString(43, u'称'), 3, 2, 0));
    cell->SetCellText(4, 1, 0, QString(40000, u'字'));
    const QStringList amounts = {QStringLiteral("1250.50"), QStringLiteral("980"), QStringLiteral("2,000")};
    for (int i = 0; i < amounts.size(); ++i)
        cell->SetCellText(5, i + 1, 0, amounts[i]);
    ASSERT_EQ(cell->SetFormula(5, 4, 0, QStringLiteral("SUM(E1:E3)")), 1);
    cell->SetCellNumType(3, 4, 0, cellctrl::NumText);
    ASSERT_TRUE(cell->DefineName(QStringLiteral("开工日期[DATE]"), 3, 4, 0));
    cell->SetCellText(3, 4, 0, QStringLiteral("2024年03月05日"));
    ASSERT_EQ(cell->GetCellText(5, 4, 0), QStringLiteral("4230.5"));

    const QString file = out(QStringLiteral("填好的.xlsx"));
    g_export.names = {file};
    exportButton();
    EXPECT_FALSE(g_export.lastOpen);
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("已导出Excel文件：%1").arg(QDir::toNativeSeparators(file)));
    EXPECT_EQ(messageTexts(), QStringList{cellctrl::xlsxExportNotesText({QStringLiteral("第1页!D1")},
                                                                         {QStringLiteral("[AUTOID]"), QString(43, u'称'),
                                                                          QStringLiteral("开工日期[DATE]")})})
        << messageTexts().join(u'|').toStdString();

    const QJsonObject book = read(file);
    const QJsonObject cells = cellsOf(book, 0);
    for (const char *ref : {"E1", "E2", "E3"})
        EXPECT_EQ(cells[QLatin1String(ref)][QStringLiteral("t")].toString(), QStringLiteral("n")) << ref;
    EXPECT_EQ(value(cells, "E4"), QStringLiteral("=SUM(E1:E3)"));
    EXPECT_DOUBLE_EQ(cells[QStringLiteral("E4")][QStringLiteral("cached")].toDouble(), 4230.5);
    EXPECT_EQ(cells[QStringLiteral("C4")][QStringLiteral("t")].toString(), QStringLiteral("d"));
    EXPECT_EQ(value(cells, "C4"), QStringLiteral("2024-03-05 00:00:00"));
    EXPECT_EQ(value(cells, "D1").size(), 32767);
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 2);   // the form and the hidden lists
    EXPECT_EQ(sheets[1][QStringLiteral("state")].toString(), QStringLiteral("hidden"));
    EXPECT_EQ(book[QStringLiteral("names")].toObject().keys(), QStringList{QStringLiteral("工程名称")});
}

// A worker register as a clerk fills it in, typed into the sheet: ID card and bank account
// numbers leave digit for digit, as the texts they are; the wages leave as numbers under their
// SUM. The message names the running-number binding the file cannot hold.
TEST_F(ExcelExportTest, WorkerRegisterReadsBackDigitForDigit)
{
    TCell form;
    form.SetCols(6, 0);
    form.SetRows(6, 0);
    const QStringList captions = {QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("身份证号"),
                                  QStringLiteral("银行卡号"), QStringLiteral("工资")};
    for (int col = 1; col <= captions.size(); ++col) {
        form.SetCellText(col, 1, 0, captions[col - 1]);
        form.SetCellInputMode(col, 1, 0, cellctrl::InputLocked);
    }
    ASSERT_TRUE(form.DefineName(QStringLiteral("[AUTOID]"), 1, 2, 0));
    ASSERT_EQ(form.SetFormula(5, 5, 0, QStringLiteral("SUM(E2:E4)")), 1);
    open(writeProject(QStringLiteral("花名册.vdpk"), QStringLiteral("lib.dbx"),
                      {{1, QStringLiteral("工人花名册"), 2, QStringLiteral("2024-03-05"), GetSheetText(&form, 0)}}));
    select(nkTable, 1);
    m_editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_editor.get()));

    const QList<QStringList> workers = {
        {QStringLiteral("001"), QStringLiteral("张三"), QStringLiteral("110101199003071234"), QStringLiteral("6222021234567890123"),
         QStringLiteral("3560.50")},
        {QStringLiteral("002"), QStringLiteral("李四"), QStringLiteral("11010519850612002X"), QStringLiteral("6217001234567891"),
         QStringLiteral("4200")},
        {QStringLiteral("003"), QStringLiteral("王五"), QStringLiteral("320102198807150011"), QStringLiteral("12345678901234567"),
         QStringLiteral("-150.25")},
    };
    TCell *cell = pen();
    cellctrl::CellView *view = cell->view();
    // Chinese arrives through the input method: a preedit first, then the committed text.
    const auto imeCommit = [view](const QString &text) {
        QInputMethodEvent pre(text.left(1), {});
        QApplication::sendEvent(view->isEditing() ? static_cast<QWidget *>(view->editor()) : view, &pre);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(view->isEditing() ? static_cast<QWidget *>(view->editor()) : view, &commit);
    };
    for (int i = 0; i < workers.size(); ++i) {
        for (int col = 1; col <= workers[i].size(); ++col) {
            cell->MoveToCell(col, i + 2);
            if (col == 2)
                imeCommit(workers[i][col - 1]);
            else
                QTest::keyClicks(view, workers[i][col - 1]);
            QTest::keyClick(view, Qt::Key_Return);
            ASSERT_EQ(cell->GetCellDisplayText(col, i + 2, 0), workers[i][col - 1]);
        }
    }
    const QString file = out(QStringLiteral("花名册.xlsx"));
    g_export.names = {file};
    auto *button = m_editor->SheetPane()->findChild<QToolButton *>(QStringLiteral("ToolButton3"));
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(g_export.shown, 1);
    EXPECT_EQ(messageTexts(), QStringList{cellctrl::xlsxExportNotesText({}, {QStringLiteral("[AUTOID]")})});

    const QJsonObject cells = cellsOf(read(file), 0);
    for (int i = 0; i < workers.size(); ++i) {
        for (int col = 1; col <= 4; ++col) {
            const QString ref = QStringLiteral("%1%2").arg(QChar(u'A' + col - 1)).arg(i + 2);
            EXPECT_EQ(cells[ref][QStringLiteral("t")].toString(), QStringLiteral("s")) << ref.toStdString();
            EXPECT_EQ(cells[ref][QStringLiteral("v")].toString(), workers[i][col - 1]) << ref.toStdString();
        }
        const QString wage = QStringLiteral("E%1").arg(i + 2);
        EXPECT_EQ(cells[wage][QStringLiteral("t")].toString(), QStringLiteral("n")) << wage.toStdString();
        EXPECT_DOUBLE_EQ(cells[wage][QStringLiteral("v")].toDouble(), workers[i][4].toDouble()) << wage.toStdString();
    }
    EXPECT_EQ(value(cells, "E5"), QStringLiteral("=SUM(E2:E4)"));
    EXPECT_DOUBLE_EQ(cells[QStringLiteral("E5")][QStringLiteral("cached")].toDouble(), 7610.25);
}

TEST_F(ExcelExportTest, NamesWithoutFolderAndFoldersThatCannotBeMadeAreRefused)
{
    select(nkTable, 1);
    QFile blocker(out(QStringLiteral("文件")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    g_export.names = {QStringLiteral("开工一.xlsx"), out(QStringLiteral("文件/子/开工一.xlsx"))};
    exportButton();
    EXPECT_TRUE(g_export.lastOpen);
    EXPECT_EQ(messageTexts(), (QStringList{QStringLiteral("文件名“开工一.xlsx”没有指明文件夹，请输入完整的文件名。"),
                                          QStringLiteral("无法创建文件夹“%1”。")
                                              .arg(QDir::toNativeSeparators(out(QStringLiteral("文件/子"))))}));

    // A missing folder is made; a name without an extension gets ".xlsx".
    Messages::clearRecords();
    g_export.names = {out(QStringLiteral("新建/层/开工一"))};
    exportButton();
    EXPECT_FALSE(g_export.lastOpen);
    EXPECT_EQ(messageTexts(), QStringList{cellctrl::xlsxExportNotesText({}, {QStringLiteral("[AUTOID]")})});
    EXPECT_EQ(value(cellsOf(read(out(QStringLiteral("新建/层/开工一.xlsx"))), 0), "B1"), QStringLiteral("城东住宅楼"));
}

TEST_F(ExcelExportTest, SaveDialogReplacesTheName)
{
    select(nkTable, 1);
    Messages::setDialogHandler(QStringLiteral("ExcelFileDialog"), [](QWidget *w) {
        auto *d = static_cast<QFileDialog *>(w);
        EXPECT_EQ(d->defaultSuffix(), QStringLiteral("xlsx"));
        EXPECT_EQ(d->nameFilters(), QStringList{QStringLiteral("Excel 文件 (*.xlsx)")});
        d->selectFile(QDir::temp().filePath(QStringLiteral("选中的.xlsx")));
        return int(QDialog::Accepted);
    });
    TfrmExportExcel dialog;
    dialog.edtFileName->setText(QStringLiteral("/x/开工一.xlsx"));
    dialog.btnBrowse->click();
    EXPECT_EQ(dialog.edtFileName->text(), QDir::toNativeSeparators(QDir::temp().filePath(QStringLiteral("选中的.xlsx"))));
}

QString g_browsedFrom;
int browseFromEmptyFolder(QWidget *w)
{
    auto *d = static_cast<TBatchExcelFrm *>(w);
    d->show();
    d->edtFolder->clear();
    Messages::setDialogHandler(QStringLiteral("BrowseForFolder"), [](QWidget *browser) {
        g_browsedFrom = static_cast<QFileDialog *>(browser)->directory().absolutePath();
        return int(QDialog::Rejected);
    });
    d->btnBrowse->click();
    return int(QDialog::Rejected);
}

// After a PDF went somewhere, the batch's folder browser, opened with no folder typed, starts in
// the user's documents, not in the PDF's folder.
TEST_F(ExcelExportTest, FolderBrowserStartsInTheDocumentsNotWhereTheLastPdfWent)
{
    // A user who has never exported to Excel: no folder remembered for it.
    const QByteArray store = qgetenv("QUARROW_REGISTRY_FILE");
    qputenv("QUARROW_REGISTRY_FILE", out(QStringLiteral("Registry.ini")).toUtf8());
    QFileDialog pdf(nullptr, QStringLiteral("保存 PDF 文件"));
    pdf.setObjectName(QStringLiteral("PdfFileDialog"));
    pdf.setAcceptMode(QFileDialog::AcceptSave);
    Messages::setDialogHandler(QStringLiteral("PdfFileDialog"), [](QWidget *w) {
        static_cast<QFileDialog *>(w)->selectFile(QDir(QDir::tempPath()).filePath(QStringLiteral("打印.pdf")));
        return int(QDialog::Accepted);
    });
    ASSERT_EQ(FileDialogs::exec(pdf, QStringLiteral("pdf")), QDialog::Accepted);

    setView(TEditorBase::TimeView);
    select(nkTimeRoot, 0);
    Messages::setDialogHandler(QStringLiteral("BatchExcelFrm"), browseFromEmptyFolder);
    g_browsedFrom.clear();
    m_editor->miBatchExportExcel->trigger();
    EXPECT_EQ(g_browsedFrom, QDir(FileDialogs::defaultFolder(QStringLiteral("xlsx"))).absolutePath());
    EXPECT_NE(g_browsedFrom, QDir::temp().absolutePath());
    if (store.isEmpty())
        qunsetenv("QUARROW_REGISTRY_FILE");
    else
        qputenv("QUARROW_REGISTRY_FILE", store);
}

// The time view's batch: k)name.xlsx for the k-th checked table, the empty table's number used
// up, the damaged one named, every sheet prepared, names made safe.
TEST_F(ExcelExportTest, BatchWritesNumberedFilesOfEveryCheckedTable)
{
    setView(TEditorBase::TimeView);
    select(nkTimeRoot, 0);
    g_export.folder = QDir::toNativeSeparators(out(QStringLiteral("批量")));
    m_editor->miBatchExportExcel->trigger();
    ASSERT_EQ(g_export.shown, 1);
    EXPECT_EQ(g_export.count, QStringLiteral("导出的表格文件数量: 6 个"));
    EXPECT_FALSE(g_export.batchOpen);
    QStringList files = QDir(out(QStringLiteral("批量"))).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{QStringLiteral("1)开工一.xlsx"), QStringLiteral("2)开工二.xlsx"),
                                  QStringLiteral("5)开工一.xlsx"), QStringLiteral("6)a_b_c_.xlsx")}));
    EXPECT_EQ(messageTexts(), (QStringList{QStringLiteral("以下表格的内容无法读取，没有导出：\n坏表"),
                                          cellctrl::xlsxExportNotesText({}, {QStringLiteral("1)开工一.xlsx：[AUTOID]"),
                                                                             QStringLiteral("2)开工二.xlsx：[AUTOID]"),
                                                                             QStringLiteral("5)开工一.xlsx：[AUTOID]"),
                                                                             QStringLiteral("6)a_b_c_.xlsx：[AUTOID]")})}));
    EXPECT_EQ(value(cellsOf(read(out(QStringLiteral("批量/5)开工一.xlsx"))), 0), "B1"), QStringLiteral("同名第二"));
    const QJsonObject two = read(out(QStringLiteral("批量/2)开工二.xlsx")));
    for (int sheet : {0, 1}) {
        const QJsonObject a1 = cellsOf(two, sheet)[QStringLiteral("A1")].toObject();
        EXPECT_FALSE(a1[QStringLiteral("locked")].toBool()) << sheet;
        EXPECT_EQ(a1[QStringLiteral("fill")].toString(), QStringLiteral("FFFFFFFF")) << sheet;
    }
}

// A batch tells once, after the last file, which cells of which files were cut, and says in the
// status bar where the files went.
TEST_F(ExcelExportTest, BatchNamesTheCutCellsOnceAndSaysWhereItWrote)
{
    TCell cell;
    ASSERT_TRUE(cell.SetSheetLabel(0, QStringLiteral("记录")));
    cell.SetCellText(2, 2, 0, QString(40000, u'字'));
    const QByteArray longText = GetSheetText(&cell, 0);
    open(writeProject(QStringLiteral("长文.vdpk"), QStringLiteral("lib.dbx"),
                      {{1, QStringLiteral("长一"), 2, QStringLiteral("2024-03-05"), longText},
                       {2, QStringLiteral("长二"), 2, QStringLiteral("2024-03-06"), longText}}));
    TMainStatusBar bar;
    m_editor->SetStatusBar(&bar);
    setView(TEditorBase::TimeView);
    select(nkTimeRoot, 0);
    g_export.folder = out(QStringLiteral("批量"));
    m_editor->miBatchExportExcel->trigger();
    EXPECT_EQ(messageTexts(), QStringList{cellctrl::xlsxExportNotesText(
                                  {QStringLiteral("1)长一.xlsx：记录!B2"), QStringLiteral("2)长二.xlsx：记录!B2")}, {})});
    EXPECT_EQ(bar.currentMessage(),
              QStringLiteral("已导出 2 个Excel文件到：%1").arg(QDir::toNativeSeparators(out(QStringLiteral("批量")))));
    EXPECT_EQ(value(cellsOf(read(out(QStringLiteral("批量/2)长二.xlsx"))), 0), "B2"), QString(32767, u'字'));
}

// Files of the planned names exist: one question for the whole batch; "否" writes nothing and
// keeps the dialog open, "是" replaces them.
TEST_F(ExcelExportTest, BatchAsksOnceBeforeReplacingFiles)
{
    setView(TEditorBase::TimeView);
    selectMonth(QStringLiteral("2024年03月"));
    QDir().mkpath(out(QStringLiteral("批量")));
    for (const char16_t *name : {u"批量/1)开工一.xlsx", u"批量/2)开工二.xlsx"}) {
        QFile f(out(QString::fromUtf16(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    g_export.folder = out(QStringLiteral("批量"));
    Messages::pushAnswer(Messages::No);
    m_editor->miBatchExportExcel->trigger();
    EXPECT_TRUE(g_export.batchOpen);
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_EQ(Messages::records()[0].text,
              QStringLiteral("文件夹中已有 2 个同名文件，是否全部替换？\n1)开工一.xlsx、2)开工二.xlsx"));
    QFile old(out(QStringLiteral("批量/1)开工一.xlsx")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();

    Messages::clearRecords();
    Messages::pushAnswer(Messages::Yes);
    m_editor->miBatchExportExcel->trigger();
    EXPECT_FALSE(g_export.batchOpen);
    EXPECT_EQ(Messages::records().size(), 2);   // the question, then the names the files lack
    EXPECT_EQ(value(cellsOf(read(out(QStringLiteral("批量/1)开工一.xlsx"))), 0), "B1"), QStringLiteral("城东住宅楼"));
}

TEST_F(ExcelExportTest, BatchRefusesAnEmptyListAndAFolderThatCannotBeMade)
{
    setView(TEditorBase::TimeView);
    selectMonth(QStringLiteral("2024年03月"));
    g_export.uncheck = {QStringLiteral("2024年03月")};
    g_export.folder = out(QStringLiteral("批量"));
    m_editor->miBatchExportExcel->trigger();
    EXPECT_TRUE(g_export.batchOpen);
    EXPECT_EQ(g_export.count, QStringLiteral("导出的表格文件数量: 0 个"));
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("请选择要导出的文件！")});

    Messages::clearRecords();
    QFile blocker(out(QStringLiteral("文件")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    g_export.uncheck.clear();
    g_export.folder = out(QStringLiteral("文件/批量"));
    m_editor->miBatchExportExcel->trigger();
    EXPECT_TRUE(g_export.batchOpen);
    EXPECT_EQ(messageTexts(),
              QStringList{QStringLiteral("无法创建文件夹“%1”。").arg(QDir::toNativeSeparators(out(QStringLiteral("文件/批量"))))});
    EXPECT_FALSE(QDir(out(QStringLiteral("批量"))).exists());
}

// On a table the tree menu's batch item exports that table alone.
TEST_F(ExcelExportTest, BatchItemOnATableExportsItAlone)
{
    setView(TEditorBase::TimeView);
    select(nkTable, 5);
    const QString file = out(QStringLiteral("单个.xlsx"));
    g_export.names = {file};
    m_editor->miBatchExportExcel->trigger();
    ASSERT_EQ(g_export.shown, 1);
    EXPECT_EQ(g_export.proposed, QDir::toNativeSeparators(home() + QStringLiteral("/Excel/开工一.xlsx")));
    EXPECT_EQ(value(cellsOf(read(file), 0), "B1"), QStringLiteral("同名第二"));
}

TEST(ExportNames, TableNamesBecomeSafeFileNames)
{
    const struct { const char16_t *name; const char16_t *safe; } cases[] = {
        {u"基础表", u"基础表"},
        {u"a/b\\c:d*e?f\"g<h>i|j", u"a_b_c_d_e_f_g_h_i_j"},
        {u"..", u"_"},
        {u" . 表 . ", u"表"},
        {u"", u"_"},
        {u"第\t1\n表", u"第_1_表"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SafeFileName(QString::fromUtf16(c.name)), QString::fromUtf16(c.safe)) << QString::fromUtf16(c.name).toStdString();
    EXPECT_EQ(SafeFileName(QString(300, u'表')).size(), 120);
    EXPECT_EQ(BatchExcelFile(QStringLiteral("/out"), 3, QStringLiteral("../../etc/passwd")),
              QStringLiteral("/out/3)_.._etc_passwd.xlsx"));
}

} // namespace

namespace {

// Quick copies of the copy just made give names that grow by "-副本" each time, far past what one
// file name holds: the batch writes every one of them, each name cut to 255 bytes and apart from
// the others; a name too long for the single export is refused in Chinese.
TEST_F(ExcelExportTest, NamesPastWhatAFileNameHoldsAreCutAndKeptApart)
{
    setView(TEditorBase::TimeView);
    select(nkTable, 1);
    QAction *quickCopy = nullptr;
    for (QAction *action : m_editor->PopupMenu1->actions())
        if (action->property("popupItem").toString() == QStringLiteral("Q1"))
            quickCopy = action;
    ASSERT_TRUE(quickCopy);
    constexpr int copies = 45;
    for (int i = 0; i < copies; ++i)
        quickCopy->trigger();
    const QString longest = tree()->currentItem()->text(0);
    ASSERT_EQ(longest, QStringLiteral("开工一") + QStringLiteral("-副本").repeated(copies));
    ASSERT_GT(QFile::encodeName(longest).size(), 300);

    selectMonth(QDate::currentDate().toString(QStringLiteral("yyyy年MM月")));
    g_export.folder = QDir::toNativeSeparators(out(QStringLiteral("批量")));
    m_editor->miBatchExportExcel->trigger();
    EXPECT_EQ(g_export.count, QStringLiteral("导出的表格文件数量: %1 个").arg(copies));
    // Nothing failed (the form's defined names, which no Excel file holds, may be noted).
    for (const QString &text : messageTexts())
        EXPECT_TRUE(text.startsWith(QStringLiteral("以下单元格名称"))) << text.toStdString();
    const QStringList files = QDir(out(QStringLiteral("批量"))).entryList(QDir::Files);
    EXPECT_EQ(files.size(), copies);
    for (const QString &file : files)
        EXPECT_LE(QFile::encodeName(file).size(), 255) << file.toStdString();
    const QString last = QStringLiteral("%1)").arg(copies);
    const auto lastFile = std::find_if(files.cbegin(), files.cend(), [&](const QString &f) { return f.startsWith(last); });
    ASSERT_NE(lastFile, files.cend());
    EXPECT_TRUE(lastFile->startsWith(last + QStringLiteral("开工一-副本-副本")));
    EXPECT_EQ(value(cellsOf(read(out(QStringLiteral("批量/") + *lastFile)), 0), "B1"), QStringLiteral("城东住宅楼"));

    // The single export proposes a name that fits; one typed too long is refused, in Chinese.
    const QString tooLong = out(QStringLiteral("表").repeated(90) + QStringLiteral(".xlsx"));
    g_export.names = {tooLong};
    select(nkTable, m_editor->Model()->NextTableId() - 1);
    Messages::clearRecords();
    exportButton();
    ASSERT_EQ(g_export.shown, 2);
    EXPECT_LE(QFile::encodeName(QFileInfo(g_export.proposed).fileName()).size(), 255) << g_export.proposed.toStdString();
    EXPECT_TRUE(g_export.lastOpen);
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts().first().endsWith(QStringLiteral("：文件名太长。"))) << messageTexts().first().toStdString();
}

} // namespace
