#pragma once
// "图表向导": a column, line or pie chart of the selected numbers, drawn with Qt Charts and put
// on the sheet as a floating picture beside the block. The picture keeps its block (SheetCharts.h)
// and the surface draws it again from there when what the block shows changes.
#include "Workbook.h"

#include <QDialog>
#include <QImage>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TCell;

namespace cellctrl {

// The chart as a picture; a pie shows the first series. A chart with nothing to show (its block
// removed, or no numbers left in it) is a picture that says so under its title.
QImage renderChart(const ChartData &data, ChartType type, const QString &title, const QSize &size);
// The picture of a sheet's chart showing `data`, as PNG bytes of `size` pixels.
QByteArray chartPicture(const SheetChart &chart, const ChartData &data, const QSize &size);
inline constexpr QSize DefaultChartSize(480, 320);

class ChartGuideDialog : public QDialog
{
    Q_OBJECT
public:
    ChartGuideDialog(TCell *cell, const CellRange &range);
    bool apply();

    QComboBox *type = nullptr;
    QComboBox *seriesIn = nullptr;    // 0 columns, 1 rows
    QCheckBox *labels = nullptr;
    QLineEdit *title = nullptr;

private:
    TCell *cell_;
    CellRange range_;
};

} // namespace cellctrl
