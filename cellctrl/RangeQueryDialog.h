#pragma once
// "区域查询", "页间区域查询" and "表间区域查询": the cells whose value meets a condition, in the
// selected block of this sheet, in the same block of every sheet, or anywhere on every sheet.
// Choosing a found cell moves to it.
#include "RangeData.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class TCell;

namespace cellctrl {

class RangeQueryDialog : public QDialog
{
    Q_OBJECT
public:
    enum Scope { ThisBlock, BlockOnEverySheet, EverySheet };
    RangeQueryDialog(TCell *cell, const CellRange &range, Scope scope);

    void find();
    // Moves to the chosen cell; false when none is chosen.
    bool apply();

    QComboBox *op = nullptr;
    QLineEdit *text = nullptr;
    QListWidget *results = nullptr;
    QLabel *count = nullptr;
    QVector<QueryHit> hits;

private:
    TCell *cell_;
    CellRange range_;
    Scope scope_;
};

} // namespace cellctrl
