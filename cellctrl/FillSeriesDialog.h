#pragma once
// "序列": continues a series over the selected block, along its rows or down its columns:
// arithmetic, geometric, dates by day, weekday, month or year, or whatever the first cells show.
// 确定 checks the step and stop values and the block first; the dialog stays open on a mistake.
#include "CellFill.h"
#include "Workbook.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QRadioButton;
class TCell;

namespace cellctrl {

class FillSeriesDialog : public QDialog
{
    Q_OBJECT
public:
    FillSeriesDialog(TCell *cell, const CellRange &block);

    // The choices as options; nothing (after a message) when a number does not read.
    std::optional<SeriesOptions> options();
    // Checks and fills; false (after a message) leaves the workbook as it was.
    bool apply();
    int written() const { return written_; }

    QButtonGroup *direction = nullptr;   // 0 行, 1 列
    QButtonGroup *type = nullptr;        // SeriesOptions::Type order
    QButtonGroup *unit = nullptr;        // SeriesOptions::DateUnit order
    QLineEdit *step = nullptr;
    QLineEdit *stop = nullptr;

private:
    void typeChanged();
    TCell *cell_;
    CellRange block_;
    int written_ = 0;
};

} // namespace cellctrl
