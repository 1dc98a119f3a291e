// The Excel export of a workbook of 1,000,000 cells (one sheet of 50 columns x 20,000 rows:
// texts and numbers in 24 formats of fonts, fills and lines, a merge every 100 rows) against
// libxlsxwriter writing the same cells with formats made once beforehand, the least any export
// through it can cost. Measured in pairs (see TimedPairs), the two sides taking turns to go
// first, after one unmeasured pair: the first file of this size a process writes pays for growing
// its heap by some hundred megabytes, and whichever side ran first would carry that alone.
// Prints "xlsx export ratio: x.xx" (and the same for CPU time, steadier on a busy machine).
#include "TCell.h"
#include "XlsxExport.h"

#include <QApplication>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int Cols = 50, Rows = 20000, Styles = 24;

cellctrl::Workbook *g_book = nullptr;
QTemporaryDir *g_dir = nullptr;

QString cellText(int col, int row)
{
    return QStringLiteral("第%1行%2列").arg(row).arg(col);
}

void buildWorkbook(cellctrl::Workbook &book)
{
    using namespace cellctrl;
    WorkbookData d = Workbook::blankData();
    d.fonts = {QStringLiteral("宋体"), QStringLiteral("黑体")};
    d.colors = {qRgb(0, 0, 0), qRgb(0xee, 0xee, 0xee), qRgb(0x1f, 0x4e, 0x9a)};
    for (int i = 0; i < Styles; ++i) {
        CellFormat f;
        f.font = i % 2;
        f.fontSize = 9 + i % 4;
        f.fontStyle = (i % 3 == 0) ? FontBold : 0;
        f.backColor = i % 4 == 0 ? 1 : -1;
        f.textColor = i % 5 == 0 ? 2 : -1;
        f.align = AlignHCenter | AlignVCenter;
        f.inputMode = i % 2 ? InputLocked : InputEditable;
        for (int side = 0; side < 4; ++side)
            f.border[side] = i % 6 == 0 ? LineThick : LineThin;
        d.styles.append(f);
    }
    Sheet &s = d.sheets[0];
    s.cols = Cols + 1;
    s.rows = Rows + 1;
    for (int row = 1; row <= Rows; ++row) {
        for (int col = 1; col <= Cols; ++col) {
            const int style = 1 + (row * 7 + col) % Styles;
            if (col % 5 == 0)
                s.cells.put(col, row, style, QString(), double(row * col) / 4, CellExtras());
            else
                s.cells.put(col, row, style, cellText(col, row), std::nullopt, CellExtras());
        }
        if (row % 100 == 1)
            s.merges.append(CellRange(1, row, 3, row));
    }
    book.replaceData(std::move(d));
}

bool exportOnce(const QString &file)
{
    return cellctrl::exportXlsx(*g_book, file);
}

// The same cells written straight through libxlsxwriter, formats made once per style.
bool rawOnce(const QByteArray &file)
{
    using namespace cellctrl;
    const WorkbookData &d = g_book->data();
    const Sheet &s = d.sheets[0];
    lxw_workbook *xl = workbook_new(file.constData());
    if (!xl)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(xl, "Sheet1");
    std::vector<lxw_format *> formats(size_t(d.styles.size()), nullptr);
    for (int i = 1; i < d.styles.size(); ++i) {
        const CellFormat &f = d.styles[i];
        lxw_format *x = workbook_add_format(xl);
        format_set_font_name(x, d.fonts[f.font].toUtf8().constData());
        format_set_font_size(x, f.fontSize);
        if (f.fontStyle & FontBold)
            format_set_bold(x);
        if (f.backColor >= 0) {
            format_set_pattern(x, LXW_PATTERN_SOLID);
            format_set_bg_color(x, d.colors[f.backColor] & 0xFFFFFF);
        }
        if (f.textColor >= 0)
            format_set_font_color(x, d.colors[f.textColor] & 0xFFFFFF);
        format_set_align(x, LXW_ALIGN_CENTER);
        format_set_align(x, LXW_ALIGN_VERTICAL_CENTER);
        if (f.inputMode == InputEditable)
            format_set_unlocked(x);
        format_set_border(x, f.border[0] == LineThick ? LXW_BORDER_THICK : LXW_BORDER_THIN);
        formats[size_t(i)] = x;
    }
    for (const CellRange &m : s.merges)
        worksheet_merge_range(ws, lxw_row_t(m.row1 - 1), lxw_col_t(m.col1 - 1), lxw_row_t(m.row2 - 1),
                              lxw_col_t(m.col2 - 1), "", nullptr);
    for (const CellStore::Row entry : s.cells.rows()) {
        for (const CellSlot &slot : entry.cells) {
            lxw_format *fmt = formats[size_t(slot.style)];
            if (slot.hasNumber())
                worksheet_write_number(ws, lxw_row_t(entry.row - 1), lxw_col_t(slot.col - 1), slot.value, fmt);
            else
                worksheet_write_string(ws, lxw_row_t(entry.row - 1), lxw_col_t(slot.col - 1),
                                       s.cells.text(slot).toUtf8().constData(), fmt);
        }
    }
    return workbook_close(xl) == LXW_NO_ERROR;
}

constexpr int kPairs = 7;
TimedPairs g_pairs, g_cpuPairs;

// One pair per iteration: the export, then the raw writer, or the other way round. The row shows
// the export; the baseline's median is the "raw ms" counter.
void BM_ExportXlsx(benchmark::State &state)
{
    using Clock = TimedPairs::Clock;
    const QString file = g_dir->filePath(QStringLiteral("export.xlsx"));
    const QByteArray raw = QFile::encodeName(g_dir->filePath(QStringLiteral("raw.xlsx")));
    if (!exportOnce(file) || !rawOnce(raw)) {
        state.SkipWithError("write failed");
        return;
    }
    struct Timing {
        Clock::duration wall;
        Clock::duration cpu;
    };
    const auto timed = [](const std::function<bool()> &write, bool &ok) {
        const auto t0 = Clock::now();
        const std::clock_t c0 = std::clock();
        ok = write() && ok;
        const std::clock_t c1 = std::clock();
        const auto wall = Clock::now() - t0;
        return Timing{wall, std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(double(c1 - c0) / CLOCKS_PER_SEC))};
    };
    bool exportFirst = true;
    for (auto _ : state) {
        bool ok = true;
        Timing ours{}, base{};
        if (exportFirst) {
            ours = timed([&] { return exportOnce(file); }, ok);
            base = timed([&] { return rawOnce(raw); }, ok);
        } else {
            base = timed([&] { return rawOnce(raw); }, ok);
            ours = timed([&] { return exportOnce(file); }, ok);
        }
        exportFirst = !exportFirst;
        if (!ok)
            state.SkipWithError("write failed");
        g_pairs.add(ours.wall, base.wall);
        g_cpuPairs.add(ours.cpu, base.cpu);
        state.SetIterationTime(std::chrono::duration<double>(ours.wall).count());
    }
    state.counters["raw ms"] = g_pairs.baselineMedian();
}

} // namespace

int main(int argc, char **argv)
{
    printProcessor();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    cellctrl::Workbook book;
    buildWorkbook(book);
    g_book = &book;
    std::printf("cells: %d\n", book.sheet(0).cells.count());

    benchmark::RegisterBenchmark("ExportXlsx", BM_ExportXlsx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    g_pairs.print("xlsx export");
    g_cpuPairs.print("xlsx export cpu");
    return 0;
}
