// Sheet text round trip (GetSheetText + LoadSheetText) of a realistic three-sheet form, against
// raw zlib compress2 + uncompress of the same workbook bytes. Prints "sheettext ratio: x.xx".
// The two are timed in pairs of short rounds (8 round trips, then 8 raw zlib round trips, again
// and again): a core of a shared machine can run at half speed for seconds, which would move two
// blocks timed one after the other apart. Each side is timed as it was in its own block (the same
// operation again and again), just in short rounds. The ratio is the median of the pairs' ratios;
// "sheettext pairs" shows their spread. The shares below are blocks against their own raw zlib block.
#include "CellUtils.h"
#include "TCell.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "BenchSupport.h"
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

QByteArray g_bytes;       // workbook bytes of the form
QByteArray g_text;        // its sheet text
TCell *g_source = nullptr;

QByteArray sealPicture()
{
    QImage img(160, 160, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(Qt::red, 6));
    p.drawEllipse(8, 8, 144, 144);
    p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("建设单位"));
    p.end();
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// A form as the template library holds them: a title row, label/value pairs in a bordered
// grid, merged caption cells, a signature block and a seal picture.
void buildForm(TCell &cell)
{
    const int cols = 41, rows = 61;   // 40 x 60 data cells
    const int song = cell.FindFontIndex(QStringLiteral("宋体"), 1);
    const int hei = cell.FindFontIndex(QStringLiteral("黑体"), 1);
    const int grey = cell.FindColorIndex(QColor(230, 230, 230), 1);
    const int blue = cell.FindColorIndex(QColor(0, 0, 160), 1);
    const int png = cell.AddImageFromBuffer(sealPicture());
    {
        const CellBulkUpdate bulk(cell);
        while (cell.GetSheetCount() < 3)
            cell.InsertSheet(cell.GetSheetCount(), 1);
        for (int sheet = 0; sheet < 3; ++sheet) {
            cell.SetCols(cols, sheet);
            cell.SetRows(rows, sheet);
            cell.SetSheetLabel(sheet, QStringLiteral("第%1页").arg(sheet + 1));
            cell.SetCurSheet(sheet);
            cell.MergeCells(1, 1, cols - 1, 2);
            cell.SetCellText(1, 1, sheet, QStringLiteral("单位工程质量竣工验收记录（表%1）").arg(sheet + 1));
            cell.SetCellFont(1, 1, sheet, hei);
            cell.SetCellFontSize(1, 1, sheet, 18);
            cell.SetCellFontStyle(1, 1, sheet, 2);
            cell.SetCellAlign(1, 1, sheet, 4 | 32);
            for (int row = 3; row < rows; ++row) {
                for (int col = 1; col < cols; ++col) {
                    for (int side = 0; side < 4; ++side)
                        cell.SetCellBorder(col, row, sheet, side, 2);
                    cell.SetCellFont(col, row, sheet, song);
                    cell.SetCellFontSize(col, row, sheet, 10);
                    if (col % 8 == 1) {
                        cell.MergeCells(col, row, col + 2, row);
                        cell.SetCellText(col, row, sheet, QStringLiteral("检查项目%1-%2").arg(row).arg(col));
                        cell.SetCellBackColor(col, row, sheet, grey);
                        cell.SetCellInputMode(col, row, sheet, 5);
                        cell.SetCellAlign(col, row, sheet, 4 | 32);
                    } else if (col % 8 == 4 && row % 3 == 0) {
                        cell.SetCellText(col, row, sheet, QStringLiteral("符合设计及规范要求"));
                        cell.SetCellTextColor(col, row, sheet, blue);
                        cell.SetCellTextStyle(col, row, sheet, 2);
                    } else if (col % 8 == 6 && row % 2 == 0) {
                        cell.SetCellDouble(col, row, sheet, row * 1.25 + col);
                        cell.SetCellNumType(col, row, sheet, 1);
                    }
                }
            }
            cell.DefineName(QStringLiteral("[AUTOID]"), cols - 2, 3, sheet);
            cell.DefineName(QStringLiteral("开工日期[DATE]%1").arg(sheet), 5, 4, sheet);
            cell.DefineNameRange(QStringLiteral("工程名称%1").arg(sheet), 4, 5, 12, 5, sheet);
            cell.SetCellNote(2, rows - 2, sheet, QStringLiteral("变量格"));
        }
        cell.AddFloatImage(30, 50, 0, QStringLiteral("ZAD_建设单位"), png);
    }
    cell.SetCurSheet(0);
}

bool rawZlibRoundTrip()
{
    uLongf packedSize = compressBound(uLong(g_bytes.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef *>(g_bytes.constData()), uLong(g_bytes.size()), Z_DEFAULT_COMPRESSION);
    uLongf plainSize = uLong(g_bytes.size());
    QByteArray plain(g_bytes.size(), Qt::Uninitialized);
    const bool ok = uncompress(reinterpret_cast<Bytef *>(plain.data()), &plainSize,
                               reinterpret_cast<const Bytef *>(packed.constData()), packedSize) == Z_OK;
    benchmark::DoNotOptimize(plain.data());
    return ok;
}

constexpr int kPairs = 200;
constexpr int kRound = 8;
TimedPairs g_pairs;

// One pair per iteration: a short round of sheet text round trips, then one of raw zlib round
// trips. The row shows the round trips; the baseline's median is the "zlib ms" counter.
void BM_SheetTextRoundTrip(benchmark::State &state)
{
    using Clock = TimedPairs::Clock;
    TCell target;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kRound; ++i) {
            const QByteArray text = GetSheetText(g_source, 0);
            if (!LoadSheetText(&target, text, 0))
                state.SkipWithError("sheet text did not load");
            benchmark::DoNotOptimize(text.size());
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kRound; ++i)
            if (!rawZlibRoundTrip())
                state.SkipWithError("uncompress failed");
        const auto t2 = Clock::now();
        g_pairs.add((t1 - t0) / kRound, (t2 - t1) / kRound);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / kRound);
    }
    state.counters["zlib ms"] = g_pairs.baselineMedian();
}

void BM_RawZlib(benchmark::State &state)
{
    for (auto _ : state) {
        if (!rawZlibRoundTrip())
            state.SkipWithError("uncompress failed");
    }
}

// The Base64 layer alone, for the share of the round trip no workbook format can avoid.
void BM_Base64Layer(benchmark::State &state)
{
    const QByteArray packed = zlibCompress(g_bytes);
    for (auto _ : state) {
        const QByteArray text = Base64Encode(packed, true);
        benchmark::DoNotOptimize(Base64Decode(text).size());
    }
}

// The stages of the round trip one by one, to see where its time goes.
void BM_SaveWorkbook(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray bytes;
        g_source->SaveToBuffer(bytes);
        benchmark::DoNotOptimize(bytes.size());
    }
}

void BM_LoadWorkbook(benchmark::State &state)
{
    TCell target;
    for (auto _ : state) {
        if (!target.LoadFromBuffer(g_bytes))
            state.SkipWithError("workbook did not load");
    }
}

void BM_Inflate(benchmark::State &state)
{
    const QByteArray packed = zlibCompress(g_bytes);
    for (auto _ : state) {
        QByteArray plain;
        if (!zlibInflate(packed, plain))
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(plain.size());
    }
}

} // namespace

int main(int argc, char **argv)
{
    printProcessor();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TCell source;
    buildForm(source);
    g_source = &source;
    source.SaveToBuffer(g_bytes);
    g_text = GetSheetText(&source, 0);
    std::printf("form: %d sheets, workbook %.1f KB, sheet text %.1f KB\n", source.GetSheetCount(),
                g_bytes.size() / 1024.0, g_text.size() / 1024.0);

    benchmark::RegisterBenchmark("SheetTextRoundTrip", BM_SheetTextRoundTrip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);
    benchmark::RegisterBenchmark("RawZlib", BM_RawZlib)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("Base64Layer", BM_Base64Layer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("SaveWorkbook", BM_SaveWorkbook)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("LoadWorkbook", BM_LoadWorkbook)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("Inflate", BM_Inflate)->Unit(benchmark::kMillisecond)->MinTime(0.5);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ratio = [&](const char *a, const char *b) { return reporter.ratio(a, b); };
    g_pairs.print("sheettext");
    // What the Base64 layer alone adds on top of zlib: the floor for the ratio above.
    std::printf("base64 share: %.2f\n", ratio("Base64Layer", "RawZlib"));
    // Shares of the workbook layer and of our inflate, against the same raw zlib round trip.
    std::printf("save share: %.2f\n", ratio("SaveWorkbook", "RawZlib"));
    std::printf("load share: %.2f\n", ratio("LoadWorkbook", "RawZlib"));
    std::printf("inflate share: %.2f\n", ratio("Inflate", "RawZlib"));
    return 0;
}
