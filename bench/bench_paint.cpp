// Full repaint of a 60 x 200 bordered form in the cell surface at 100% and 200% zoom, against a
// QTableView showing the same texts in a viewport of the same size at the same scale, both
// measured in this run. Prints "paint 100% ratio: x.xx" and "paint 200% ratio: x.xx".
// The view keeps its texts laid out between paints, as every repaint after a scroll, cursor move
// or edit finds them; "paint 100% first ratio" and "paint 200% first ratio" time the first paint
// of a sheet, with nothing laid out yet (the table lays its texts out on every paint).
// At 100% the view shows four times the cells it shows at 200%, hence the dearer paint.
//
// A core of this kind of shared machine can run at half speed for seconds, so the two sides are
// not timed as two blocks but in pairs: one paint of the view, then one of the table, again and
// again; each ratio is the median of its pairs' ratios, and a "pairs" line shows their spread.
// The rows show the view's paints; the table's median is the "table ms" counter.
#include "CellView.h"
#include "TCell.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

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

constexpr int kPairs = 200;

using Clock = TimedPairs::Clock;

// Keyed by the row's name, e.g. "CellView/200".
std::map<std::string, TimedPairs> g_pairs;

// One pair per iteration: a full paint of the view (after dropping its text layouts when
// `first`), then a full paint of the table at the same zoom.
void paintPairs(benchmark::State &state, bool first)
{
    const int zoom = int(state.range(0));
    g_cell->SetScale(0, zoom / 100.0);
    setTableScale(zoom / 100.0);
    QWidget *view = g_cell->view()->viewport();
    QWidget *table = g_table->viewport();
    QApplication::processEvents();
    // Neither side's first paint at this zoom (font engines, the view's layouts) is timed.
    view->repaint();
    table->repaint();
    TimedPairs &pairs = g_pairs[std::string(first ? "CellViewFirst/" : "CellView/") + std::to_string(zoom)];
    for (auto _ : state) {
        // Loading a workbook drops the layouts of the one before, not its first paint.
        if (first)
            g_cell->view()->clearTextLayouts();
        const auto t0 = Clock::now();
        view->repaint();
        const auto t1 = Clock::now();
        table->repaint();
        const auto t2 = Clock::now();
        pairs.add(t1 - t0, t2 - t1);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["table ms"] = pairs.baselineMedian();
}

void BM_CellView(benchmark::State &state)
{
    paintPairs(state, false);
}

void BM_CellViewFirst(benchmark::State &state)
{
    paintPairs(state, true);
}

} // namespace

int main(int argc, char **argv)
{
    printProcessor();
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
        benchmark::RegisterBenchmark("CellView", BM_CellView)->Arg(zoom)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);
        benchmark::RegisterBenchmark("CellViewFirst", BM_CellViewFirst)->Arg(zoom)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (int zoom : {100, 200})
        g_pairs["CellView/" + std::to_string(zoom)].print(("paint " + std::to_string(zoom) + "%").c_str());
    for (int zoom : {100, 200})
        g_pairs["CellViewFirst/" + std::to_string(zoom)].print(("paint " + std::to_string(zoom) + "% first").c_str());
    return 0;
}
