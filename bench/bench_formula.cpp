// Recalculation of a 3-sheet workbook of 100,200 formulas after one input changed, against
// computing every formula again (CalculateAll), both through the TCell facade as the designer
// drives it. Each sheet has 334 rows of 10 inputs and 100 formulas: a row sum of the inputs,
// then a chain of 99 sums along the row; the row sum of sheets 2 and 3 also adds the end of
// the same row on the sheet before. Prints "recalc ratio: x.xx" (goal: at most 0.05).
//
// QUARROW_BENCH_XLSX=<file> also writes the workbook as an Excel file, for timing another
// spreadsheet's recalculation of the same formulas by hand.
#include "TCell.h"
#include "WorkbookFormulas.h"

#include <QApplication>

#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int Sheets = 3, Rows = 334, Inputs = 10, Chain = 100;

TCell *g_cell = nullptr;

void buildWorkbook(TCell &cell)
{
    const CellBulkUpdate bulk(cell);
    cell.InsertSheet(1, Sheets - 1);
    for (int s = 0; s < Sheets; ++s) {
        cell.SetCols(Inputs + Chain + 1, s);
        cell.SetRows(Rows + 1, s);
        for (int row = 1; row <= Rows; ++row) {
            for (int col = 1; col <= Inputs; ++col)
                cell.SetCellDouble(col, row, s, row + col);
            const QString last = cell.GetCellAddress(Inputs + Chain, row);
            QString sum = QStringLiteral("Sum(A%1:J%1)").arg(row);
            if (s > 0)
                sum += QStringLiteral("+Sheet%1!%2").arg(s).arg(last);
            cell.SetFormula(Inputs + 1, row, s, sum);
            for (int k = 1; k < Chain; ++k) {
                const int col = Inputs + 1 + k;
                cell.SetFormula(col, row, s, QStringLiteral("%1+%2")
                                                 .arg(cell.GetCellAddress(col - 1, row), cell.GetCellAddress(k % Inputs + 1, row)));
            }
        }
    }
}

// One input of the middle of the first sheet: its row on every sheet follows.
void BM_ChangeOneInput(benchmark::State &state)
{
    int k = 0;
    for (auto _ : state) {
        g_cell->SetCellDouble(5, Rows / 2, 0, ++k);
        benchmark::DoNotOptimize(g_cell->GetCellText(Inputs + Chain, Rows / 2, Sheets - 1));
    }
}

void BM_CalculateAll(benchmark::State &state)
{
    for (auto _ : state) {
        g_cell->CalculateAll();
        benchmark::DoNotOptimize(g_cell->GetCellText(Inputs + Chain, Rows / 2, Sheets - 1));
    }
}

} // namespace

int main(int argc, char **argv)
{
    printProcessor();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TCell cell;
    buildWorkbook(cell);
    cell.workbook()->clearHistory();
    g_cell = &cell;
    std::printf("formulas: %d\n", cell.workbook()->formulas().engine().formulaCount());
    const QString xlsx = qEnvironmentVariable("QUARROW_BENCH_XLSX");
    if (!xlsx.isEmpty())
        std::printf("excel file %s: %s\n", qPrintable(xlsx), cell.ExportExcelFile(xlsx) ? "written" : "FAILED");

    benchmark::RegisterBenchmark("ChangeOneInput", BM_ChangeOneInput)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("CalculateAll", BM_CalculateAll)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("recalc ratio: %.2f\n", reporter.ratio("ChangeOneInput", "CalculateAll"));
    return 0;
}
