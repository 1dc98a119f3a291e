/*
 * Turns a chart's data into an image drawn with Qt Charts as columns, lines or a pie, or into a
 * plain placeholder image when there is nothing to draw, and encodes that image as PNG bytes. The
 * dialog collects the chart type, the series direction, the labels flag and the title. apply then
 * reads the selected block with chartData and stops with a warning when it is empty. Otherwise it
 * stores the PNG as a new image and adds a floating picture that carries the SheetChart, so the
 * chart can be drawn again from its block.
 */
#include "ChartGuideDialog.h"

#include "DialogButtons.h"
#include "MessageService.h"
#include "TCell.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QValueAxis>

#include <algorithm>

namespace cellctrl {

namespace {

// Title above, and in the middle why there is no chart.
QImage renderNoChart(const QString &title, const QString &why, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    const QRect area(QPoint(0, 0), size);
    if (!title.isEmpty()) {
        // The title is drawn bold at 1.2 times the size, and the font is then restored so the
        // centred reason uses the normal size.
        font.setPointSizeF(font.pointSizeF() * 1.2);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);
        font.setBold(false);
        font.setPointSizeF(font.pointSizeF() / 1.2);
        painter.setFont(font);
    }
    painter.setPen(Qt::darkGray);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    painter.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, why);
    return image;
}

} // namespace

QImage renderChart(const ChartData &data, ChartType type, const QString &title, const QSize &size)
{
    // A deleted block is tested before emptiness so that it gets its own message rather than the
    // generic no-data one.
    if (data.blockGone)
        return renderNoChart(title, QStringLiteral("图表的数据区域已被删除。"), size);
    if (data.isEmpty())
        return renderNoChart(title, QStringLiteral("图表的数据区域中没有可画图的数据。"), size);
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    if (type == PieChart) {
        auto *pie = new QPieSeries;
        if (!data.series.isEmpty()) {
            const ChartData::Series &s = data.series.first();
            // A pie uses only the first series and pairs values with categories up to the shorter
            // list. Negative values become 0 slices.
            for (int i = 0; i < s.values.size() && i < data.categories.size(); ++i)
                pie->append(data.categories[i], std::max(0.0, s.values[i]));
        }
        pie->setLabelsVisible(true);
        chart->addSeries(pie);
    } else {
        auto *axisX = new QBarCategoryAxis;
        axisX->append(data.categories);
        auto *axisY = new QValueAxis;
        chart->addAxis(axisX, Qt::AlignBottom);
        chart->addAxis(axisY, Qt::AlignLeft);
        // lo and hi start at 0, so the value axis always includes zero. Values 3 to 8 give 0..8,
        // and -2 to 0 give -2..0. When everything is 0, hi equals lo and the range becomes 0..1 so
        // the axis is not empty.
        double lo = 0, hi = 0;
        if (type == ColumnChart) {
            auto *bars = new QBarSeries;
            for (const ChartData::Series &s : data.series) {
                auto *set = new QBarSet(s.name);
                for (double v : s.values) {
                    *set << v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                bars->append(set);
            }
            chart->addSeries(bars);
            bars->attachAxis(axisX);
            bars->attachAxis(axisY);
        } else {
            for (const ChartData::Series &s : data.series) {
                auto *line = new QLineSeries;
                line->setName(s.name);
                for (int i = 0; i < s.values.size(); ++i) {
                    // Each point's x is its index, which lines it up with the category at the same
                    // position on the bar-category axis.
                    line->append(i, s.values[i]);
                    lo = std::min(lo, s.values[i]);
                    hi = std::max(hi, s.values[i]);
                }
                chart->addSeries(line);
                line->attachAxis(axisX);
                line->attachAxis(axisY);
            }
        }
        axisY->setRange(lo, hi > lo ? hi : lo + 1);
        axisY->applyNiceNumbers();
        axisY->setLabelFormat(QStringLiteral("%g"));
    }
    QGraphicsScene scene;
    scene.addItem(chart);     // the scene owns the chart
    // Setting the chart geometry to the full size makes it fill the image. The image is rendered
    // before the scene, and with it the chart, is destroyed at return.
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    return image;
}

QByteArray chartPicture(const SheetChart &chart, const ChartData &data, const QSize &size)
{
    // The data is passed apart from the chart, so the same chart can be drawn again from newer
    // data. The int chart.type is cast to ChartType.
    const QImage image = renderChart(data, ChartType(chart.type), chart.title, size);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

ChartGuideDialog::ChartGuideDialog(TCell *cell, const CellRange &range) : QDialog(cell), cell_(cell), range_(range)
{
    setObjectName(QStringLiteral("ChartGuideDialog"));
    setWindowTitle(QStringLiteral("图表向导"));
    auto *form = new QFormLayout(this);
    type = new QComboBox;
    type->setObjectName(QStringLiteral("type"));
    // The order of these items fixes the number that apply stores in chart.type.
    type->addItems({QStringLiteral("柱形图"), QStringLiteral("折线图"), QStringLiteral("饼图")});
    form->addRow(QStringLiteral("图表类型:"), type);
    seriesIn = new QComboBox;
    seriesIn->setObjectName(QStringLiteral("seriesIn"));
    seriesIn->addItems({QStringLiteral("每列一个系列"), QStringLiteral("每行一个系列")});
    form->addRow(QStringLiteral("数据系列:"), seriesIn);
    labels = new QCheckBox(QStringLiteral("首行和首列是名称"));
    labels->setObjectName(QStringLiteral("labels"));
    bool textCorner = false;
    cell->workbook()->displayText(range.col1 + 1, range.row1, cell->GetCurSheet()).toDouble(&textCorner);
    labels->setChecked(range.col2 > range.col1 && range.row2 > range.row1 && !textCorner);
    form->addRow(labels);
    title = new QLineEdit;
    title->setObjectName(QStringLiteral("title"));
    form->addRow(QStringLiteral("图表标题:"), title);
    form->addRow(okCancelButtons(this));
}

bool ChartGuideDialog::apply()
{
    Workbook *book = cell_->workbook();
    const int sheet = cell_->GetCurSheet();
    SheetChart chart;
    chart.block = chartBlockText(range_);
    chart.type = type->currentIndex();
    chart.seriesInColumns = seriesIn->currentIndex() == 0;
    chart.labels = labels->isChecked();
    chart.title = title->text();
    // The data is read before any image is made, so an empty block adds nothing to the workbook.
    chart.drawn = chartData(*book, sheet, range_, chart.seriesInColumns, chart.labels);
    if (chart.drawn.isEmpty()) {
        Messages::warning(this, QStringLiteral("所选区域中没有可画图的数据。"));
        return false;
    }
    const int index = cell_->AddImageFromBuffer(chartPicture(chart, chart.drawn, DefaultChartSize));
    // A negative index means the PNG could not be stored, and nothing is placed.
    if (index < 0)
        return false;
    FloatImage picture;
    picture.image = index;
    picture.chart = chart;
    // Beside the block, or over its top-left corner when the sheet ends there.
    picture.col = range_.col2 + 1;
    // Example: with GetCols 10, a block ending in column 9 would put the chart in column 10, which
    // is not valid, so it goes over the block's first column instead.
    if (picture.col >= cell_->GetCols(sheet))
        picture.col = range_.col1;
    picture.row = range_.row1;
    // Takes the first unused name: if 图表1 and 图表2 exist, the new chart is 图表3.
    for (int n = 1;; ++n) {
        picture.name = QStringLiteral("图表%1").arg(n);
        if (book->floatImageIndex(sheet, picture.name) < 0)
            break;
    }
    return book->addFloatImage(sheet, picture);
}

} // namespace cellctrl
