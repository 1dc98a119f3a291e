#pragma once
// "导出到Excel": the table shown in the editor, with its edits not yet saved, written as an
// Excel workbook (.xlsx). The copy that is written is prepared for the receiver: every data
// cell editable and white. The stored table and the shown sheet are never changed.
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QPushButton;
class TCell;
class TfrmEditor;

// A table name made fit to be a file name: the characters no file name may hold
// (\ / : * ? " < > | and control characters) become "_", blanks and dots at either end go, at
// most 120 characters are kept, and a name left empty (or "." and "..") becomes "_". The
// result never leaves the folder it is put in.
QString SafeFileName(const QString &name);

// Prepares sheet `sheet` of an export copy for the receiver: every data cell gets input mode 1
// (editable) and the white background (added to the palette when missing). A sheet of more
// than a million data cells has only its stored cells prepared: the rest have no format at all.
void PrepareExportSheet(TCell *cell, int sheet);

// The proposed file of a table: "<program folder>/Excel/<name>.xlsx".
QString ProposedExcelFile(const QString &nodeName);

class TfrmExportExcel : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmExportExcel(QWidget *parent = nullptr);

    // Puts the workbook bytes (SaveToBuffer of the shown control) into the hidden control.
    bool LoadExportWorkbook(const QByteArray &buffer);
    TCell *ExportCell() const { return m_cell; }
    // After "确定": the file written, the cells cut to what a cell of the file holds and the
    // defined names the file cannot hold.
    QString WrittenFile() const { return m_written; }
    QStringList CutCells() const { return m_cutCells; }
    QStringList NamesLeftOut() const { return m_namesLeftOut; }

    // "确定": prepares the current sheet of the copy and writes the file. A name without a
    // folder, a folder that cannot be made and a failed write are reported and keep the dialog
    // open; a name without an extension gets ".xlsx".
    void accept() override;
    // "...": the save dialog "ExcelFileDialog" (it asks before replacing a file).
    void Browse();

    QLineEdit *edtFileName = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TCell *m_cell = nullptr;
    QString m_written;
    QStringList m_cutCells;
    QStringList m_namesLeftOut;
};

// Shows the export dialog for the workbook of `cell` (the editing control), proposing `nodeName`.
void ExportTableToExcel(QWidget *owner, TCell *cell, const QString &nodeName);
// The same for the editor's current node.
void ExportTableToExcel(TfrmEditor *editor);
