#pragma once
// Batch printing "批量打印": the tables (or templates) of a subtree of the editor's tree, checked
// in a copy of that subtree, printed one after the other on the chosen printer, all sheets or
// the current one, n copies each, whole or as overlay (only what the user filled in).
//
// Beside the system's printers the printer list offers "打印到 PDF 文件", which writes the whole
// batch as one PDF file; with no printer installed it is the one preset.
#include "BatchSupport.h"

#include <QDialog>

class EditorModel;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TCell;
class TMainStatusBar;

struct TBatchPrintOptions {
    int Mode = 0;             // 0 all content, 1 user data (overlay)
    bool AllSheets = true;    // "全部表页"; false: "当前表页"
    int Copies = 1;
    QString Printer;          // a system printer; empty with PdfFile
    QString PdfFile;          // the pseudo-printer's output
};

struct TBatchResult {
    int Done = 0;                 // tables printed or files written
    int Pages = 0;                // pages printed
    QStringList Unreadable;       // tables whose sheet text did not load: skipped
    QString Error;                // what ended the batch early; empty when it ran through
    QStringList CutCells;         // Excel: cells cut to what a cell of the file holds, "file: cell"
    QStringList NamesLeftOut;     // Excel: defined names the file cannot hold, "file: name"
};

// The caption of the pseudo-printer in the printer list.
QString PdfPrinterCaption();

// Prints `entries` (item kind 5 tables, 4 templates) through `cell`: empty sheet texts are
// skipped, texts that do not load are skipped and listed, every other table is printed with the
// options. The whole batch is one print job; an error of the printer ends it.
TBatchResult PrintBatch(TCell *cell, const EditorModel &model, int itemKind, const QList<TBatchEntry> &entries,
                        const TBatchPrintOptions &options, TMainStatusBar *statusBar = nullptr);

class TBatchPrintFrm : public QDialog
{
    Q_OBJECT
public:
    // itemKind 5 prints tables, 4 templates (then only "打印全部内容", the mode group disabled).
    TBatchPrintFrm(int itemKind, int mode, QWidget *parent = nullptr);
    ~TBatchPrintFrm() override;

    // Copies the subtree of `start`; false with "类型错误！" in `error` for a node of no known kind.
    bool SetStartNode(const QTreeWidgetItem *start, QString *error = nullptr);
    int ItemKind() const { return m_itemKind; }
    // The checked items of the item kind, collected after every change of a check.
    const QList<TBatchEntry> &Entries() const { return m_entries; }
    TBatchPrintOptions Options() const;
    bool IsPdfChosen() const;
    // The dialog's own control for the run, never shown.
    TCell *ACell() const { return m_cell; }

    // "打印(&P)": refuses without a printer or with an empty list; the PDF pseudo-printer asks
    // for its file (dialog "PdfFileDialog") and a cancelled question keeps the dialog open.
    void accept() override;

    QLabel *lblDes = nullptr;
    TBatchCheckTree *tvFiles = nullptr;
    QLabel *lblCountHint = nullptr;
    QStackedWidget *pnlPicture = nullptr;     // pages "ZMode" and "MMode"
    QComboBox *cboPrinters = nullptr;
    QRadioButton *rbAllSheets = nullptr, *rbCurrentSheet = nullptr;
    QSpinBox *sedCopies = nullptr;
    QGroupBox *grpMode = nullptr;
    QRadioButton *rbAllData = nullptr, *rbUserData = nullptr;
    QPushButton *btnPrint = nullptr, *btnCancel = nullptr;

private:
    void collect();

    int m_itemKind;
    QList<TBatchEntry> m_entries;
    QString m_pdfFile;
    TCell *m_cell = nullptr;
};

// Shows the batch dialog for the subtree of `start` modally and prints what was checked; tells
// the user which tables could not be read and what ended a batch early.
void RunBatchPrint(QWidget *owner, const QTreeWidgetItem *start, const EditorModel &model, int mode, int itemKind,
                   TMainStatusBar *statusBar = nullptr);
