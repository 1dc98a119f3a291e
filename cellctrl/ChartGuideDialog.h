#pragma once
// "图表向导": a column, line or pie chart of the selected numbers, drawn with Qt Charts and put
// on the sheet as a floating picture beside the block.
#include "Workbook.h"

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class TCell;

namespace cellctrl {

struct ChartData {
    QStringList categories;
    struct Series {
        QString name;
        QVector<double> values;     // one per category; blanks and texts count 0
    };
    QVector<Series> series;
};

// The block's numbers as series: one per column (seriesInColumns) or per row. With `labels`
// the block's first row and first column name the series and the categories.
ChartData chartData(const Workbook &book, int sheet, const CellRange &range, bool seriesInColumns, bool labels);

enum ChartType { ColumnChart = 0, LineChart = 1, PieChart = 2 };
// The chart as a picture; a pie shows the first series.
QImage renderChart(const ChartData &data, ChartType type, const QString &title, const QSize &size);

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
