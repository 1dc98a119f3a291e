#pragma once
// "批量导出到Excel": the user tables of a subtree of the time view, checked in a copy of that
// subtree, each written as "<folder>/<k>)<name>.xlsx" (k counting the checked tables, so two
// tables of one name get two files). Every sheet of each copy is prepared for the receiver
// (cells editable and white); the stored tables are never changed.
#include "BatchPrint.h"

#include <QDialog>

class EditorModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TMainStatusBar;

// The file of the k-th checked table (k from 1) in `folder`: "k)name.xlsx", the name made safe
// and cut to what one file name holds (FileNames::fit).
QString BatchExcelFile(const QString &folder, int k, const QString &name);

// One planned file of a batch export.
struct TBatchExcelFile {
    TBatchEntry Entry;
    QString File;
};
// The files a batch would write, in list order; tables with an empty text are left out (their
// number k is still used up).
QList<TBatchExcelFile> PlanBatchExcel(const EditorModel &model, const QList<TBatchEntry> &entries, const QString &folder);

// Writes the planned files through `cell`: each table's text loaded, every sheet prepared, the
// workbook written. Texts that do not load are skipped and listed; a failed write ends the run.
TBatchResult ExportBatch(TCell *cell, const EditorModel &model, const QList<TBatchExcelFile> &files,
                         TMainStatusBar *statusBar = nullptr);

// The folder picker (dialog "BrowseForFolder"): file-system folders only; true with the chosen
// folder in `path`.
bool BrowseForFolder(QWidget *owner, const QString &title, QString &path);

class TBatchExcelFrm : public QDialog
{
    Q_OBJECT
public:
    TBatchExcelFrm(const EditorModel &model, QWidget *parent = nullptr);

    bool SetStartNode(const QTreeWidgetItem *start, QString *error = nullptr);
    const QList<TBatchEntry> &Entries() const { return m_entries; }
    // The files planned when "导出(&E)" was accepted.
    const QList<TBatchExcelFile> &Files() const { return m_files; }

    // "导出(&E)": refuses an empty list; the folder is made (a failure is reported); when files
    // of the planned names exist the user is asked once for the whole batch, and "否" keeps the
    // dialog open.
    void accept() override;

    QLabel *lblDes = nullptr;
    QLineEdit *edtFolder = nullptr;
    QPushButton *btnBrowse = nullptr;
    TBatchCheckTree *tvFiles = nullptr;
    QLabel *lblCountHint = nullptr;
    QStackedWidget *pnlPicture = nullptr;
    QPushButton *btnExport = nullptr, *btnCancel = nullptr;

private:
    void collect();

    const EditorModel &m_model;
    QList<TBatchEntry> m_entries;
    QList<TBatchExcelFile> m_files;
};

// Shows the batch export dialog for the subtree of `start` (item kind 5) and writes the files.
void RunBatchExcel(QWidget *owner, const QTreeWidgetItem *start, const EditorModel &model,
                   TMainStatusBar *statusBar = nullptr);
