/*
 * Runs batch printing of tables or templates. TBatchPrintFrm lists the system printers plus a PDF
 * pseudo-printer, owns a hidden TCell and turns its controls into TBatchPrintOptions; its accept
 * asks for the PDF file when that entry is chosen. RunBatchPrint copies the subtree with
 * SetStartNode, runs the dialog, then passes the dialog's cell, checked entries and options to
 * PrintBatch. PrintBatch prints everything as one job and reports the tables it could not read and
 * what stopped it.
 */
#include "BatchPrint.h"

#include "CellUtils.h"
#include "EditorModel.h"
#include "EditorSupport.h"
#include "ExportExcel.h"
#include "FileDialogs.h"
#include "FileNames.h"
#include "MessageService.h"
#include "PrintCommands.h"
#include "TCell.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// This item data role marks the PDF entry. System printers carry only their name in Qt::UserRole,
// which currentData() reads, so the PDF entry yields an empty name there.
constexpr int PdfRole = Qt::UserRole + 1;

QString countText(int count)
{
    return QStringLiteral("打印的表格文件数量: %1 个").arg(count);
}

} // namespace

QString PdfPrinterCaption()
{
    return QStringLiteral("打印到 PDF 文件");
}

TBatchResult PrintBatch(TCell *cell, const EditorModel &model, int itemKind, const QList<TBatchEntry> &entries,
                        const TBatchPrintOptions &options, TMainStatusBar *statusBar)
{
    TBatchResult result;
    if (!cell)
        return result;
    // Set first and unconditionally: an empty PdfFile sends output to a printer, a non-empty one
    // to that file.
    cell->SetPrintFile(options.PdfFile);
    // A missing printer ends the run before any job is begun, with Done at 0.
    if (options.PdfFile.isEmpty() && !cell->SetPrinter(options.Printer)) {
        result.Error = QStringLiteral("打印机“%1”不存在。").arg(options.Printer);
        return result;
    }
    cell->SetPrintCopies(options.Copies);
    const int total = int(entries.size());
    TBatchProgress progress(statusBar, QStringLiteral("正在打印"), total);
    // One job covers the whole batch; EndPrintJob below closes it even after an error.
    cell->BeginPrintJob();
    // The loop also stops as soon as a printer error has been recorded.
    for (int i = 0; i < total && result.Error.isEmpty(); ++i) {
        progress.Step(i);
        const TBatchSheet sheet = BatchSheetOf(model, itemKind, entries[i]);
        if (!LoadBatchSheet(cell, sheet, result.Unreadable))
            continue;
        // Overlay mode (1) and full mode pass different option sets, applied again for each loaded
        // table.
        if (options.Mode == 1)
            cell->SetPrintOptions(0, 1, 1, 0);
        else
            cell->SetPrintOptions(1, 1, 1, 1);
        QList<int> sheets;
        if (options.AllSheets) {
            for (int s = 0; s < cell->GetSheetCount(); ++s)
                sheets << s;
        } else {
            // Without AllSheets, only the sheet that is current after loading the text is printed.
            sheets << cell->GetCurSheet();
        }
        for (int s : std::as_const(sheets)) {
            cell->SetCurSheet(s);
            if (options.Mode == 1)
                PrintCommands::MarkLockedCellsNoPrint(cell, s);
            const int pages = cell->PrintSheet(0, s);
            // A negative page count means the printer or file could not be opened. The error names
            // the table, the remaining sheets are skipped and this table is not counted in Done.
            if (pages < 0) {
                result.Error = QStringLiteral("打印“%1”时无法打开打印机或输出文件。").arg(sheet.Name);
                break;
            }
            result.Pages += pages;
        }
        if (result.Error.isEmpty())
            ++result.Done;
    }
    progress.Step(total);
    // A failure at the end of the job is reported only when no earlier error was recorded.
    if (cell->EndPrintJob() < 0 && result.Error.isEmpty())
        result.Error = QStringLiteral("打印输出未能完成。");
    // Cleared so that later printing through this cell does not keep writing to the PDF file.
    cell->SetPrintFile(QString());
    return result;
}

// ---------------------------------------------------------------------------------------------

TBatchPrintFrm::TBatchPrintFrm(int itemKind, int mode, QWidget *parent) : QDialog(parent), m_itemKind(itemKind)
{
    setObjectName(QStringLiteral("BatchPrintFrm"));
    setWindowTitle(QStringLiteral("批量打印"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // Parented to the dialog, so the cell lives as long as the dialog; RunBatchPrint uses it after
    // exec returns.
    m_cell = new TCell(this);
    m_cell->setObjectName(QStringLiteral("ACell"));
    m_cell->hide();

    lblDes = new QLabel(QStringLiteral("说明: 只能打印最终表格，样式不算。"), this);
    lblDes->setObjectName(QStringLiteral("lblDes"));

    QGroupBox *treeGroup = MakeBatchTreeGroup(this, QStringLiteral("请选择要打印的节点"),
                                              QStringLiteral("打印的表格文件数量: 0个"), tvFiles, lblCountHint);

    pnlPicture = MakeBatchPicturePanel(this);
    // Templates show page 1 ("MMode"), tables page 0 ("ZMode").
    pnlPicture->setCurrentIndex(itemKind == nkTemplate ? 1 : 0);
    QVBoxLayout *pictureColumn = MakeBatchPictureColumn(this, QStringLiteral("打印文件样式"), pnlPicture);

    auto *printerGroup = new QGroupBox(QStringLiteral("打印机"), this);
    cboPrinters = new QComboBox(printerGroup);
    cboPrinters->setObjectName(QStringLiteral("cboPrinters"));
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    // Each printer entry stores its own name as data; Options() reads it back from there.
    for (const QString &name : printers)
        cboPrinters->addItem(name, name);
    cboPrinters->addItem(PdfPrinterCaption());
    cboPrinters->setItemData(cboPrinters->count() - 1, true, PdfRole);
    const int preset = int(printers.indexOf(QPrinterInfo::defaultPrinterName()));
    // The preset is the default printer when it is in the list, else the first printer, else the
    // PDF entry, which is then the only one. For example, printers A and B with B as default give
    // index 1.
    cboPrinters->setCurrentIndex(preset >= 0 ? preset : (printers.isEmpty() ? cboPrinters->count() - 1 : 0));
    auto *printerLayout = new QHBoxLayout(printerGroup);
    printerLayout->addWidget(new QLabel(QStringLiteral("名称:"), printerGroup));
    printerLayout->addWidget(cboPrinters, 1);

    auto *rangeGroup = new QGroupBox(QStringLiteral("打印范围"), this);
    rbAllSheets = new QRadioButton(QStringLiteral("全部表页"), rangeGroup);
    rbAllSheets->setObjectName(QStringLiteral("rbAllSheets"));
    rbCurrentSheet = new QRadioButton(QStringLiteral("当前表页"), rangeGroup);
    rbCurrentSheet->setObjectName(QStringLiteral("rbCurrentSheet"));
    rbAllSheets->setChecked(true);
    auto *rangeLayout = new QHBoxLayout(rangeGroup);
    rangeLayout->addWidget(rbAllSheets);
    rangeLayout->addWidget(rbCurrentSheet);

    auto *copiesGroup = new QGroupBox(QStringLiteral("份数"), this);
    auto *copiesLabel = new QLabel(QStringLiteral("每张表格打印份数(&C):"), copiesGroup);
    sedCopies = new QSpinBox(copiesGroup);
    sedCopies->setObjectName(QStringLiteral("sedCopies"));
    sedCopies->setRange(1, 9999);
    sedCopies->setValue(1);
    copiesLabel->setBuddy(sedCopies);
    auto *copiesLayout = new QHBoxLayout(copiesGroup);
    copiesLayout->addWidget(copiesLabel);
    copiesLayout->addWidget(sedCopies);
    copiesLayout->addSpacing(12);
    copiesLayout->addWidget(new QLabel(QStringLiteral("提示: 打印方式是逐份打印的。"), copiesGroup), 1);

    grpMode = new QGroupBox(QStringLiteral("打印模式"), this);
    grpMode->setObjectName(QStringLiteral("grpMode"));
    rbAllData = new QRadioButton(QStringLiteral("打印全部内容"), grpMode);
    rbAllData->setObjectName(QStringLiteral("rbAllData"));
    rbUserData = new QRadioButton(QStringLiteral("套打用户填写的所有内容"), grpMode);
    rbUserData->setObjectName(QStringLiteral("rbUserData"));
    auto *modeLayout = new QHBoxLayout(grpMode);
    modeLayout->addWidget(rbAllData);
    modeLayout->addWidget(rbUserData);
    // Templates always start on "打印全部内容", and for them the mode group is disabled so the choice
    // cannot change.
    if (itemKind == nkTemplate || mode == 0)
        rbAllData->setChecked(true);
    else
        rbUserData->setChecked(true);
    grpMode->setEnabled(itemKind != nkTemplate);

    btnPrint = new QPushButton(QStringLiteral("打印(&P)"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *settings = new QVBoxLayout;
    settings->addWidget(printerGroup);
    settings->addWidget(rangeGroup);
    auto *middle = new QHBoxLayout;
    middle->addLayout(pictureColumn);
    middle->addLayout(settings, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblDes);
    layout->addWidget(treeGroup, 1);
    layout->addLayout(middle);
    layout->addWidget(grpMode);
    layout->addWidget(copiesGroup);
    layout->addLayout(buttons);
    setFixedSize(411, 604);

    connect(tvFiles, &TBatchCheckTree::listChanged, this, &TBatchPrintFrm::collect);
    connect(btnPrint, &QPushButton::clicked, this, &TBatchPrintFrm::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TBatchPrintFrm::~TBatchPrintFrm() = default;

bool TBatchPrintFrm::SetStartNode(const QTreeWidgetItem *start, QString *error)
{
    return tvFiles->SetStartNode(start, m_itemKind, error);
}

void TBatchPrintFrm::collect()
{
    m_entries = tvFiles->Tree().Collect(m_itemKind);
    lblCountHint->setText(countText(int(m_entries.size())));
}

bool TBatchPrintFrm::IsPdfChosen() const
{
    // A negative index, as in an empty combo, counts as no PDF.
    return cboPrinters->currentIndex() >= 0 && cboPrinters->currentData(PdfRole).toBool();
}

TBatchPrintOptions TBatchPrintFrm::Options() const
{
    TBatchPrintOptions o;
    // Templates print in mode 0, whatever the radio buttons say.
    o.Mode = rbUserData->isChecked() && m_itemKind != nkTemplate ? 1 : 0;
    o.AllSheets = !rbCurrentSheet->isChecked();
    o.Copies = sedCopies->value();
    // Exactly one of Printer and PdfFile is set, which matches PrintBatch's test of an empty
    // PdfFile.
    if (IsPdfChosen())
        o.PdfFile = m_pdfFile;
    else
        o.Printer = cboPrinters->currentData().toString();
    return o;
}

void TBatchPrintFrm::accept()
{
    collect();
    // Each refusal below returns without closing the dialog.
    if (cboPrinters->currentIndex() < 0) {
        Messages::information(this, QStringLiteral("请选择打印机。"));
        return;
    }
    if (m_entries.isEmpty()) {
        Messages::warning(this, QStringLiteral("请选择要打印的文件！"));
        return;
    }
    if (IsPdfChosen()) {
        QFileDialog dialog(this, QStringLiteral("保存 PDF 文件"));
        dialog.setObjectName(QStringLiteral("PdfFileDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        dialog.setNameFilter(QStringLiteral("PDF 文件 (*.pdf)"));
        // The suggested name comes from the first top-level item, or "打印" when there is none or
        // its text is empty; it is made safe and fitted with FileNames::fit.
        const QString start = tvFiles->topLevelItemCount() ? tvFiles->topLevelItem(0)->text(0) : QString();
        dialog.selectFile(FileNames::fit({}, SafeFileName(start.isEmpty() ? QStringLiteral("打印") : start),
                                         QStringLiteral(".pdf")));
        // Cancelling the file dialog keeps this dialog open and leaves the previous m_pdfFile.
        if (FileDialogs::exec(dialog, QStringLiteral("pdf")) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        m_pdfFile = dialog.selectedFiles().constFirst();
    }
    QDialog::accept();
}

void RunBatchPrint(QWidget *owner, const QTreeWidgetItem *start, const EditorModel &model, int mode, int itemKind,
                   TMainStatusBar *statusBar)
{
    TBatchPrintFrm dialog(itemKind, mode, owner);
    QString error;
    if (!dialog.SetStartNode(start, &error)) {
        Messages::error(owner, error);
        return;
    }
    if (Messages::execDialog(&dialog) != QDialog::Accepted)
        return;
    // The dialog is still in scope, so its cell and entries stay alive for the whole run.
    const TBatchResult result = PrintBatch(dialog.ACell(), model, itemKind, dialog.Entries(), dialog.Options(), statusBar);
    if (!result.Unreadable.isEmpty())
        Messages::warning(owner, QStringLiteral("以下表格的内容无法读取，没有打印：\n%1").arg(NameListText(result.Unreadable)));
    // "Nothing printed" is shown only when no table printed and none failed to load, that is, when
    // every checked table had an empty text.
    if (!result.Error.isEmpty())
        Messages::warning(owner, QStringLiteral("批量打印已停止：%1").arg(result.Error));
    else if (result.Done == 0 && result.Unreadable.isEmpty())
        Messages::information(owner, QStringLiteral("选中的表格都没有内容，没有打印任何表格。"));
}
