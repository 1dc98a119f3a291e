#pragma once
// "查找" / "替换": finds text in the sheet or the workbook, moving to each cell found, and
// replaces it one cell at a time or everywhere at once (one undo step). Locked cells of a
// protected sheet keep their text.
#include "CellFind.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCell;

namespace cellctrl {

class FindDialog : public QDialog
{
    Q_OBJECT
public:
    // mode 0 finds, 1 also replaces.
    FindDialog(TCell *cell, int mode);

    void setReplaceMode(bool on);
    bool replaceMode() const { return replaceMode_; }
    FindOptions options() const;

    // The buttons' work; each answers whether something was found or changed.
    bool findNext();
    bool replaceOne();
    int replaceEverywhere();
    // Whether the dialog changed the workbook.
    bool changed() const { return changed_; }

    QLineEdit *what = nullptr;
    QLineEdit *with = nullptr;
    QCheckBox *matchCase = nullptr;
    QCheckBox *wholeCell = nullptr;
    QComboBox *scope = nullptr;       // 0 工作表, 1 工作簿
    QPushButton *findButton = nullptr, *replaceButton = nullptr, *replaceAllButton = nullptr;
    QPushButton *switchButton = nullptr;   // 替换>> in find mode

private:
    bool currentMatches() const;
    TCell *cell_;
    QLabel *withLabel_ = nullptr;
    bool replaceMode_ = false;
    bool changed_ = false;
};

} // namespace cellctrl
