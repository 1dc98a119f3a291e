#include "ChartGuideDialog.h"

#include "DialogButtons.h"
#include "FormulaParser.h"
#include "MessageService.h"
#include "TCell.h"
#include "WorkbookFormulas.h"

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

ChartData chartData(const Workbook &book, int sheet, const CellRange &range, bool seriesInColumns, bool labels)
{
    ChartData d;
    const CellRange r = range.normalized();
    if (!book.isValidSheet(sheet) || !r.isValid())
        return d;
    const int first = labels ? 1 : 0;
    const int across = seriesInColumns ? r.col2 - r.col1 + 1 : r.row2 - r.row1 + 1;   // series
    const int along = seriesInColumns ? r.row2 - r.row1 + 1 : r.col2 - r.col1 + 1;    // categories
    auto cellAt = [&](int s, int c) {
        return seriesInColumns ? std::pair(r.col1 + s, r.row1 + c) : std::pair(r.col1 + c, r.row1 + s);
    };
    for (int c = first; c < along; ++c) {
        const auto [col, row] = cellAt(0, c);
        d.categories << (labels ? book.displayText(col, row, sheet)
                                : (seriesInColumns ? QStringLiteral("第%1行").arg(row)
                                                   : QStringLiteral("%1列").arg(formula::columnLetters(col))));
    }
    for (int s = first; s < across; ++s) {
        ChartData::Series series;
        const auto [col, row] = cellAt(s, 0);
        series.name = labels ? book.displayText(col, row, sheet)
                             : (seriesInColumns ? QStringLiteral("%1列").arg(formula::columnLetters(col))
                                                : QStringLiteral("第%1行").arg(row));
        for (int c = first; c < along; ++c) {
            const auto [vc, vr] = cellAt(s, c);
            const formula::Value v = book.formulas().engine().value(sheet, vc, vr);
            series.values << (v.type == formula::Value::Number ? v.number : 0.0);
        }
        d.series << series;
    }
    return d;
}

QImage renderChart(const ChartData &data, ChartType type, const QString &title, const QSize &size)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    if (type == PieChart) {
        auto *pie = new QPieSeries;
        if (!data.series.isEmpty()) {
            const ChartData::Series &s = data.series.first();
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
    chart->setGeometry(QRectF(QPointF(0, 0), size));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    return image;
}

ChartGuideDialog::ChartGuideDialog(TCell *cell, const CellRange &range) : QDialog(cell), cell_(cell), range_(range)
{
    setObjectName(QStringLiteral("ChartGuideDialog"));
    setWindowTitle(QStringLiteral("图表向导"));
    auto *form = new QFormLayout(this);
    type = new QComboBox;
    type->setObjectName(QStringLiteral("type"));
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
    const ChartData data = chartData(*book, sheet, range_, seriesIn->currentIndex() == 0, labels->isChecked());
    if (data.series.isEmpty() || data.categories.isEmpty()) {
        Messages::warning(this, QStringLiteral("所选区域中没有可画图的数据。"));
        return false;
    }
    const QImage image = renderChart(data, ChartType(type->currentIndex()), title->text(), QSize(480, 320));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const int index = cell_->AddImageFromBuffer(png);
    if (index < 0)
        return false;
    // Beside the block, or over its top-left corner when the sheet ends there.
    int col = range_.col2 + 1;
    if (col >= cell_->GetCols(sheet))
        col = range_.col1;
    QString name;
    for (int n = 1;; ++n) {
        name = QStringLiteral("图表%1").arg(n);
        if (book->floatImageIndex(sheet, name) < 0)
            break;
    }
    return cell_->AddFloatImage(col, range_.row1, sheet, name, index);
}

} // namespace cellctrl
