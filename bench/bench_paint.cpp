// Full repaint of a 60 x 200 bordered form in the cell surface at 100% and 200% zoom, against a
// QTableView showing the same texts in a viewport of the same size at the same scale, both
// measured in this run. Prints "paint 100% ratio: x.xx" and "paint 200% ratio: x.xx".
// The view keeps its texts laid out between paints, as every repaint after a scroll, cursor move
// or edit finds them; "paint 100% first ratio" and "paint 200% first ratio" time the first paint
// of a sheet, with nothing laid out yet (the table lays its texts out on every paint).
// At 100% the view shows four times the cells it shows at 200%, hence the dearer paint.
#include "CellView.h"
#include "TCell.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

constexpr int Cols = 60, Rows = 200;
const QSize Viewport(1280, 800);

TCell *g_cell = nullptr;
QTableView *g_table = nullptr;
QStandardItemModel *g_model = nullptr;

QString textAt(int col, int row)
{
    switch (col % 6) {
    case 1: return QStringLiteral("检查项目%1").arg(row);
    case 3: return QString::number(row * 1.25 + col, 'f', 2);
    case 4: return row % 2 ? QStringLiteral("符合要求") : QString();
    default: return QString();
    }
}

void buildForm(TCell &cell)
{
    const int song = cell.FindFontIndex(QStringLiteral("宋体"), 1);
    const int grey = cell.FindColorIndex(QColor(235, 235, 235), 1);
    {
        const CellBulkUpdate bulk(cell);
        cell.SetCols(Cols + 1, 0);
        cell.SetRows(Rows + 1, 0);
        for (int row = 1; row <= Rows; ++row) {
            for (int col = 1; col <= Cols; ++col) {
                const QString t = textAt(col, row);
                if (!t.isEmpty())
                    cell.SetCellText(col, row, 0, t);
                cell.SetCellFont(col, row, 0, song);
                if (col % 6 == 1) {
                    cell.SetCellBackColor(col, row, 0, grey);
                    cell.SetCellAlign(col, row, 0, cellctrl::AlignHCenter | cellctrl::AlignVCenter);
                }
            }
        }
        cell.SetRangeBorder(1, 1, Cols, Rows, cellctrl::LinesAll, cellctrl::LineThin, -1);
        cell.SetRangeBorder(1, 1, Cols, Rows, cellctrl::LinesOuter, cellctrl::LineThick, -1);
        for (int row = 1; row <= Rows; row += 10)
            cell.MergeCells(5, row, 6, row + 1);
    }
    cell.workbook()->clearHistory();
}

void setTableScale(double zoom)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(int(13 * zoom));
    g_table->setFont(f);
    g_table->horizontalHeader()->setDefaultSectionSize(int(72 * zoom));
    g_table->verticalHeader()->setDefaultSectionSize(int(20 * zoom));
    g_table->horizontalHeader()->setMinimumSectionSize(1);
    g_table->verticalHeader()->setMinimumSectionSize(1);
}

void BM_CellView(benchmark::State &state)
{
    const double zoom = state.range(0) / 100.0;
    g_cell->SetScale(0, zoom);
    QWidget *vp = g_cell->view()->viewport();
    QApplication::processEvents();
    for (auto _ : state)
        vp->repaint();
}

void BM_CellViewFirst(benchmark::State &state)
{
    const double zoom = state.range(0) / 100.0;
    g_cell->SetScale(0, zoom);
    QWidget *vp = g_cell->view()->viewport();
    QApplication::processEvents();
    for (auto _ : state) {
        // Loading a workbook drops the layouts of the one before, not its first paint.
        state.PauseTiming();
        g_cell->view()->clearTextLayouts();
        state.ResumeTiming();
        vp->repaint();
    }
}

void BM_TableView(benchmark::State &state)
{
    setTableScale(state.range(0) / 100.0);
    QWidget *vp = g_table->viewport();
    QApplication::processEvents();
    for (auto _ : state)
        vp->repaint();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TCell cell;
    buildForm(cell);
    g_cell = &cell;
    cell.view();
    cell.resize(Viewport);
    cell.show();

    QStandardItemModel model(Rows, Cols);
    for (int row = 1; row <= Rows; ++row)
        for (int col = 1; col <= Cols; ++col)
            model.setItem(row - 1, col - 1, new QStandardItem(textAt(col, row)));
    g_model = &model;
    QTableView table;
    table.setModel(&model);
    g_table = &table;
    table.resize(Viewport);
    table.show();
    QApplication::processEvents();

    for (int zoom : {100, 200}) {
        benchmark::RegisterBenchmark("CellView", BM_CellView)->Arg(zoom)->Unit(benchmark::kMillisecond)->MinTime(0.5);
        benchmark::RegisterBenchmark("CellViewFirst", BM_CellViewFirst)->Arg(zoom)->Unit(benchmark::kMillisecond)->MinTime(0.5);
        benchmark::RegisterBenchmark("TableView", BM_TableView)->Arg(zoom)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (int zoom : {100, 200}) {
        const double ratio = reporter.ratio("CellView/" + std::to_string(zoom), "TableView/" + std::to_string(zoom));
        std::printf("paint %d%% ratio: %.2f\n", zoom, ratio);
    }
    for (int zoom : {100, 200}) {
        const double ratio = reporter.ratio("CellViewFirst/" + std::to_string(zoom), "TableView/" + std::to_string(zoom));
        std::printf("paint %d%% first ratio: %.2f\n", zoom, ratio);
    }
    return 0;
}
