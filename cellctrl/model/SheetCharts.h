#pragma once
// Charts of the chart wizard ("图表向导"): a floating picture that keeps the block it was drawn
// from and is drawn again whenever what the block shows changes. The block is kept as a
// reference on the picture's own sheet ("$B$2:$D$6"), so inserted and removed rows, columns and
// sheets move it as they move a formula's reference; a block whose cells are all removed reads
// "#REF!" and the picture then says so. The model only keeps these; drawing is the surface's.
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace cellctrl {

class Workbook;
struct CellRange;

// What a chart shows: one value per category in each series.
struct ChartData {
    QStringList categories;
    struct Series {
        QString name;
        QVector<double> values;     // one per category; blanks and texts count 0
        bool operator==(const Series &) const = default;
    };
    QVector<Series> series;
    bool blockGone = false;         // the block was removed: nothing to show
    bool isEmpty() const { return series.isEmpty() || categories.isEmpty(); }
    bool operator==(const ChartData &) const = default;
};

enum ChartType { ColumnChart = 0, LineChart = 1, PieChart = 2 };
inline constexpr int LastChartType = PieChart;

struct SheetChart {
    QString block;                  // a reference on the picture's sheet; "#REF!" once removed
    int type = ColumnChart;         // ChartType
    bool seriesInColumns = true;    // one series per column, else per row
    bool labels = false;            // the block's first row and column name categories and series
    QString title;
    ChartData drawn;                // what the picture shows now
    bool operator==(const SheetChart &) const = default;
};

// The block's numbers as series: one per column (seriesInColumns) or per row. With `labels`
// the block's first row and first column name the series and the categories.
ChartData chartData(const Workbook &book, int sheet, const CellRange &range, bool seriesInColumns, bool labels);
// The reference text a chart keeps for a block: "$B$2:$D$6".
QString chartBlockText(const CellRange &range);
// The block a chart's reference names on `sheet`, cut to the sheet; nullopt once removed.
std::optional<CellRange> chartBlock(const Workbook &book, int sheet, const SheetChart &chart);
// What the chart on `sheet` has to show now.
ChartData currentChartData(const Workbook &book, int sheet, const SheetChart &chart);

} // namespace cellctrl
