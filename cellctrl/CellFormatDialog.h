#pragma once
// "单元格格式": number, alignment, font, border, fill and protection of the selected cells.
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QToolButton;
class TCell;

namespace cellctrl {

// Runs `action` on every selected cell that leads: a cell outside merges or the top-left
// cell of a merged range, the way formatting commands treat a selection.
void forEachSelectedLead(TCell *cell, const std::function<void(int col, int row)> &action);

class CellFormatDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CellFormatDialog(TCell *cell);
    // Writes the choices the user changed into the selection as one undo step. What was left
    // as shown (the current cell's values) stays as each selected cell has it, so a border
    // set on a block does not also copy one cell's lock, font or alignment onto all.
    bool apply();

    QComboBox *numType = nullptr;
    QSpinBox *decimals = nullptr;
    QCheckBox *separator = nullptr;
    QComboBox *hAlign = nullptr;
    QComboBox *vAlign = nullptr;
    QCheckBox *wrap = nullptr;
    // The form's font names as the workbook stores them (宋体, 黑体...), then the installed
    // families; editable, so a name not installed here can be kept or typed.
    QComboBox *fontName = nullptr;
    QSpinBox *fontSize = nullptr;
    QCheckBox *bold = nullptr, *italic = nullptr, *underline = nullptr;
    QComboBox *lineCode = nullptr;
    QComboBox *lineTarget = nullptr;   // 0 unchanged, 1 outer, 2 all, 3 none
    QCheckBox *locked = nullptr;
    QCheckBox *noPrint = nullptr;
    QColor textColor, backColor;       // invalid: unchanged

private:
    TCell *cell_;
    QToolButton *textColorButton_ = nullptr, *backColorButton_ = nullptr;
    int startFont_ = -1, startSize_ = 0;
    // what the widgets showed when the dialog opened
    struct Shown {
        int numType = 0, decimals = 0, hAlign = 0, vAlign = 0, size = 0, style = 0;
        bool separator = false, wrap = false, locked = false, noPrint = false;
        QString fontName;
    } shown_;
    int styleBits() const;
};

} // namespace cellctrl
