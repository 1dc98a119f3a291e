#pragma once
// The dialog "借用其他模板库资料": every installed template library (the one scan of the
// new-project dialog, in appTemplates order, entries without a file kept as empty rows), the
// libraries the project already holds marked "默认" or "已借用", and "借用(&B)" choosing one that
// it does not hold yet.
#include "EditorModel.h"
#include "LibraryScan.h"

#include <QDialog>

class QPushButton;
class TLxExtGrid;

class TfrmBorrow : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBorrow(QWidget *parent = nullptr);

    // Fills the grid from the scan of `root` (default: the program's "系统数据"); the first row is
    // selected. False with the reason when "AppConfig.xml" cannot be read.
    bool LoadLibraries(QString *error = nullptr, const QString &root = {});
    // Marks the rows of the libraries the project holds: "默认" for its own (id 0), "已借用" for
    // the others; the first row with the same stored path (case-sensitive) gets the mark.
    void MarkBorrowed(const QList<TTempletFile> &libraries);
    // "借用(&B)": refuses a row already held or a row without a library file (telling the user);
    // otherwise takes the row's library and closes with OK.
    void btnBorrowClick();
    // The library chosen (valid after OK).
    TExtendInfo Chosen() const { return m_chosen; }
    // The library of a grid row; empty for an entry of appTemplates without a file.
    TExtendInfo RowInfo(int row) const;

    TLxExtGrid *LxExtGrid1 = nullptr;
    QPushButton *btnBorrow = nullptr;
    QPushButton *btnExit = nullptr;

private:
    void addRow(const TExtendInfo &info);

    TExtendInfo m_chosen;
};
