// The view-side operations of TCell: the visible surface, printing and the control's dialogs.
#include "TCell.h"

#include "BackPictureDialog.h"
#include "CellFileDialogs.h"
#include "CellFormatDialog.h"
#include "CellPageSetupDialog.h"
#include "CellPrinting.h"
#include "CellView.h"
#include "DrawLineDialog.h"
#include "HyperlinkDialog.h"
#include "InsertPictureDialog.h"
#include "SheetManageDialog.h"
#include "SortDataSheetDialog.h"
#include "SortFormatSheetDialog.h"
#include "SpecialCharDialog.h"

#include "FileDialogs.h"
#include "MessageService.h"
#include "ProgramPaths.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVBoxLayout>

#include <memory>

using namespace cellctrl;

cellctrl::CellView *TCell::view()
{
    if (!view_) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new CellView(this, this);
        view_->setReadOnly(readOnly_);
        layout->addWidget(view_);
        setFocusProxy(view_);
        // A child made after its parent was shown stays hidden unless shown itself; the view is
        // often made from the first showEvent, when Qt has already shown the other children.
        if (isVisible())
            view_->show();
    }
    return view_;
}

void TCell::showEvent(QShowEvent *event)
{
    view();
    QWidget::showEvent(event);
}

void TCell::SetReadOnly(int flag)
{
    readOnly_ = flag != 0;
    if (view_) {
        if (readOnly_)
            view_->cancelEdit();
        view_->setReadOnly(readOnly_);
    }
}

// ---------------------------------------------------------------- printing

namespace {

// Print settings apply to every sheet: the calls name no sheet, and a batch prints them all.
bool forEverySheet(Workbook *book, const std::function<void(PrintSettings &)> &change)
{
    for (int i = 0; i < book->sheetCount(); ++i)
        book->setSheetViewState(i, [&](Sheet &s) { change(s.print); });
    return book->sheetCount() > 0;
}

} // namespace

bool TCell::SetPrintOptions(int lines, int texts, int pictures, int backgrounds)
{
    return forEverySheet(book_, [=](PrintSettings &p) {
        p.options[0] = lines != 0;
        p.options[1] = texts != 0;
        p.options[2] = pictures != 0;
        p.options[3] = backgrounds != 0;
    });
}

bool TCell::SetPrinter(const QString &name)
{
    if (!name.isEmpty() && QPrinterInfo::printerInfo(name).isNull())
        return false;
    printerName_ = name;
    forEverySheet(book_, [&](PrintSettings &p) { p.printer = name; });
    return true;
}

bool TCell::SetPrintCopies(int copies)
{
    if (copies < 1 || copies > 9999)
        return false;
    printCopies_ = copies;
    forEverySheet(book_, [=](PrintSettings &p) { p.copies = copies; });
    return true;
}

void TCell::SetPrintFile(const QString &pdfPath)
{
    printFile_ = pdfPath;
}

void TCell::SetPrintDocName(const QString &name)
{
    printDocName_ = name;
}

namespace {

void preparePrinter(QPrinter &printer, const PrintSettings &settings, const QString &printerName, const QString &file,
                    const QString &docName)
{
    const QString name = !printerName.isEmpty() ? printerName : settings.printer;
    if (!file.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    } else if (!name.isEmpty()) {
        printer.setPrinterName(name);
    }
    printer.setPageLayout(pageLayoutFor(settings));
    printer.setDocName(docName.isEmpty() ? QStringLiteral("Quarrow") : docName);
}

// The print dialog's "print to file" proposes the print's own name, in the folder the last PDF
// went to (else the program folder, as the batch print does), not Qt's home folder and a name
// cut at its last dot. Its browser is the program's own file dialog, as every file choice is.
// The fields are the dialog's own ("filename", "fileBrowser", "printers"); the printer itself
// is left alone, so a real printer stays the one chosen.
void preparePrintDialog(QPrintDialog &dialog, const QPrinter &printer)
{
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
    if (!name)
        return;
    if (printer.outputFileName().isEmpty()) {
        const QString folder = FileDialogs::startFolder(QStringLiteral("pdf"), ProgramPaths::programFolder());
        name->setText(QDir::toNativeSeparators(QDir(folder).filePath(printer.docName() + QStringLiteral(".pdf"))));
    }
    auto *browse = dialog.findChild<QAbstractButton *>(QStringLiteral("fileBrowser"));
    auto *printers = dialog.findChild<QComboBox *>(QStringLiteral("printers"));
    if (!browse || !printers)
        return;
    QObject::disconnect(browse, &QAbstractButton::clicked, nullptr, nullptr);
    QObject::connect(browse, &QAbstractButton::clicked, &dialog, [&dialog, name, printers] {
        const QString file = chooseSaveFile(&dialog, QStringLiteral("PrintFileDialog"), QStringLiteral("打印为文件"),
                                            {QStringLiteral("PDF 文件 (*.pdf)")}, QStringLiteral("pdf"), nullptr,
                                            QDir::fromNativeSeparators(name->text()));
        if (file.isEmpty())
            return;
        name->setText(QDir::toNativeSeparators(file));
        printers->setCurrentIndex(printers->count() - 1);   // "print to file" comes last
    });
}

// Asks with the print dialog (object name "CellPrintDialog") where and how `printer` prints,
// starting with `copies`; false when cancelled. The copies chosen come back in `copies`.
bool askPrintDialog(QWidget *parent, QPrinter &printer, int &copies)
{
    printer.setCopyCount(copies);
    QPrintDialog dlg(&printer, parent);
    dlg.setObjectName(QStringLiteral("CellPrintDialog"));
    preparePrintDialog(dlg, printer);
    if (Messages::execDialog(&dlg) != QDialog::Accepted)
        return false;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        FileDialogs::remember(QStringLiteral("pdf"), printer.outputFileName());
    copies = printer.copyCount();
    return true;
}

// The preview dialog's "Print" action (Qt names it in its own words, translated).
QAction *previewPrintAction(QPrintPreviewDialog &preview)
{
    const QString caption = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction *action : preview.findChildren<QAction *>()) {
        if (action->text() == caption)
            return action;
    }
    return nullptr;
}

QList<int> sheetsToPrint(const Workbook *book, int sheet)
{
    QList<int> list;
    if (sheet == -1) {
        for (int i = 0; i < book->sheetCount(); ++i)
            list.append(i);
    } else if (book->isValidSheet(sheet)) {
        list.append(sheet);
    }
    return list;
}

} // namespace

struct TCell::PrintJob {
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<PrintSession> session;
    bool failed = false;
};

void TCell::BeginPrintJob()
{
    EndPrintJob();
    printJob_ = new PrintJob;
    preparePrinter(printJob_->printer, PrintSettings(), printerName_, printFile_, printDocName_);
    printJob_->printer.setCopyCount(1);
    printJob_->session = std::make_unique<PrintSession>(printJob_->printer);
}

int TCell::EndPrintJob()
{
    if (!printJob_)
        return 0;
    const bool finished = printJob_->session->finish();
    const int pages = printJob_->failed || !finished ? -1 : printJob_->session->pages();
    delete printJob_;
    printJob_ = nullptr;
    return pages;
}

int TCell::PrintSheet(int dialog, int sheet)
{
    CommitCellEdit();
    const QList<int> sheets = sheetsToPrint(book_, sheet);
    if (sheets.isEmpty())
        return -1;
    const PrintSettings &settings = book_->sheet(sheets.first()).print;
    if (printJob_ && !dialog) {
        const int printed = printJob_->session->print(*book_, sheets, printCopies_ > 0 ? printCopies_ : settings.copies);
        if (printed < 0)
            printJob_->failed = true;
        return printed;
    }
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, settings, printerName_, printFile_, printDocName_);
    int copies = printCopies_ > 0 ? printCopies_ : settings.copies;
    if (dialog && !askPrintDialog(this, printer, copies))
        return 0;
    // Copies are printed here, one whole set after the other, so every driver and PDF agree;
    // after the dialog, the paper and orientation chosen in it hold.
    printer.setCopyCount(1);
    return printSheets(*book_, sheets, printer, copies, !dialog);
}

int TCell::PrintPreview(int mode, int sheet)
{
    Q_UNUSED(mode);
    CommitCellEdit();
    const QList<int> sheets = sheetsToPrint(book_, sheet);
    if (sheets.isEmpty())
        return -1;
    const PrintSettings &settings = book_->sheet(sheets.first()).print;
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, settings, printerName_, QString(), printDocName_);
    QPrintPreviewDialog dlg(&printer, this);
    dlg.setObjectName(QStringLiteral("CellPrintPreview"));
    dlg.setWindowTitle(QStringLiteral("打印预览"));
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this, sheets](QPrinter *p) {
        printSheets(*book_, sheets, *p, 1, false);
    });
    // The preview's print button asks with the print command's own dialog, and prints as it does.
    if (QAction *print = previewPrintAction(dlg)) {
        disconnect(print, &QAction::triggered, nullptr, nullptr);
        connect(print, &QAction::triggered, &dlg, [&] {
            int copies = printCopies_ > 0 ? printCopies_ : settings.copies;
            if (!askPrintDialog(&dlg, printer, copies))
                return;
            printer.setCopyCount(1);
            if (printSheets(*book_, sheets, printer, copies, false) < 0) {
                Messages::warning(&dlg, QStringLiteral("打印失败：无法打开打印机或输出文件。"));
                return;
            }
            dlg.accept();
        });
    }
    return Messages::execDialog(&dlg) == QDialog::Accepted ? 1 : 0;
}

int TCell::PagesetDialog()
{
    CommitCellEdit();
    if (readOnly_ || !EditRefusal().isEmpty())
        return 0;
    cellctrl::CellPageSetupDialog dlg(book_->sheet(curSheet_).print, this);
    if (Messages::execDialog(&dlg) != QDialog::Accepted)
        return 0;
    // The dialog stays open on settings that cannot print; a scripted answer may still give them.
    if (const QString why = dlg.problem(); !why.isEmpty()) {
        Messages::warning(this, why);
        return 0;
    }
    const PrintSettings chosen = dlg.settings();
    const bool all = dlg.forAllSheets();
    book_->beginBulk();
    for (int s = 0; s < GetSheetCount(); ++s) {
        if (!all && s != curSheet_)
            continue;
        book_->modifySheet(s, [&](Sheet &sheet) {
            // each sheet keeps its own print flags, copies and printer
            PrintSettings p = chosen;
            std::copy(std::begin(sheet.print.options), std::end(sheet.print.options), std::begin(p.options));
            p.copies = sheet.print.copies;
            p.printer = sheet.print.printer;
            sheet.print = p;
        });
    }
    book_->endBulk();
    return 1;
}

// ---------------------------------------------------------------- dialogs

namespace {

template <class Dialog>
int runDialog(TCell *cell)
{
    cell->CommitCellEdit();
    Dialog dlg(cell);
    if (Messages::execDialog(&dlg) != QDialog::Accepted)
        return 0;
    return dlg.apply() ? 1 : 0;
}

} // namespace

int TCell::CellFormatDialog()
{
    if (readOnly_)
        return 0;
    return runDialog<cellctrl::CellFormatDialog>(this);
}

int TCell::HyperlinkDialog()
{
    if (readOnly_)
        return 0;
    return runDialog<cellctrl::HyperlinkDialog>(this);
}

int TCell::InsertPictureDialog()
{
    if (readOnly_)
        return 0;
    return runDialog<cellctrl::InsertPictureDialog>(this);
}

int TCell::SpecialCharDialog()
{
    if (readOnly_)
        return 0;
    return runDialog<cellctrl::SpecialCharDialog>(this);
}

int TCell::SortDataSheetDialog()
{
    if (readOnly_)
        return 0;
    return runDialog<cellctrl::SortDataSheetDialog>(this);
}

int TCell::DrawLineDialog()
{
    if (readOnly_)
        return 0;
    for (const cellctrl::CellRange &r : std::as_const(selection_)) {
        const QString refusal = changeRefusal(r.normalized(), curSheet_);
        if (!refusal.isEmpty()) {
            reportRefusal(refusal);
            return 0;
        }
    }
    return runDialog<cellctrl::DrawLineDialog>(this);
}

int TCell::SortFormatSheetDialog()
{
    if (readOnly_)
        return 0;
    return runDialog<cellctrl::SortFormatSheetDialog>(this);
}

int TCell::SheetManageDialog()
{
    if (readOnly_)
        return 0;
    return runDialog<cellctrl::SheetManageDialog>(this);
}

int TCell::BackPictureDialog()
{
    if (readOnly_)
        return 0;
    return runDialog<cellctrl::BackPictureDialog>(this);
}
