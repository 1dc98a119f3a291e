// Reading a big spreadsheet in: an .xlsx of 100,000 rows x 10 columns (numbers and texts, no
// row heights, written here with libxlsxwriter) read into the surface through its import
// command, to the point where the workbook is the control's, against liborcus reading the
// same file into its own document, the reader the import is built on. Prints "import ratio:
// x.xx" (the median of timed pairs) and the peak memory each side takes beyond what the
// process held before it, measured once each in a run of its own: "import memory ratio: x.xx".
#include "TCell.h"

#include "BenchProject.h"
#include "BenchSupport.h"
#include "MessageService.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>

#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>


namespace {

constexpr int Rows = 100000, Cols = 10, Pairs = 5;

QString g_file;
TimedPairs g_pairs;

// Numbers in five columns; in the other five texts as a register of works holds them: a few
// units and kinds repeated down the sheet, item names and remarks mostly of their own.
bool writeSheet(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *book = workbook_new(name.constData());
    if (!book)
        return false;
    lxw_worksheet *sheet = workbook_add_worksheet(book, "工程量清单");
    static const char *const units[] = {"立方米", "平方米", "吨", "米", "个", "套"};
    static const char *const kinds[] = {"土建", "安装", "装饰", "给排水", "电气"};
    char text[96];
    for (int row = 0; row < Rows; ++row) {
        for (int col = 0; col < Cols; ++col) {
            switch (col) {
            case 1: std::snprintf(text, sizeof text, "C30混凝土浇筑 第%d段", row); break;
            case 3: std::snprintf(text, sizeof text, "%s", units[row % 6]); break;
            case 5: std::snprintf(text, sizeof text, "%s", kinds[row % 5]); break;
            case 7: std::snprintf(text, sizeof text, "ZJ-%06d", row * 7 % 1000003); break;
            case 9: std::snprintf(text, sizeof text, "按图施工，验收编号%d", row % 5000); break;
            default: text[0] = 0; break;
            }
            if (text[0])
                worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), text, nullptr);
            else
                worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(col), row * 1.25 + col, nullptr);
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

int chooseFile(QWidget *dialog)
{
    static_cast<QFileDialog *>(dialog)->selectFile(g_file);
    return QDialog::Accepted;
}

// The path a user waits for: the import command with its file chosen, until the control holds
// the new workbook.
bool importThroughTheCommand()
{
    TCell cell;
    const bool read = cell.ImportExcelDialog() == 1 && cell.GetRows(0) == Rows + 1;
    benchmark::DoNotOptimize(cell.GetCellDouble(1, 2, 0));
    return read;
}

bool readWithOrcus()
{
    orcus::spreadsheet::document doc({1048576, 16384});
    orcus::spreadsheet::import_factory factory(doc);
    orcus::orcus_xlsx reader(&factory);
    const QByteArray name = QFile::encodeName(g_file);
    reader.read_file(name.constData());
    return doc.get_sheet_count() == 1;
}

long statusKb(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

// The most memory `work` holds at once beyond what the process held before it, in MB, or -1.
// Measured in a run of this program of its own: the peak so far is set back to what the
// process holds before the work starts.
double peakOfWork(const std::function<bool()> &work)
{
    FILE *clear = std::fopen("/proc/self/clear_refs", "w");
    const bool reset = clear && std::fputs("5", clear) >= 0;
    if (clear)
        std::fclose(clear);
    const long start = statusKb("VmRSS");
    const bool done = work();
    const long peak = statusKb("VmHWM");
    return reset && done && start >= 0 && peak >= start ? double(peak - start) / 1024 : -1;
}

// Runs this program again on the file to measure one side: "--peak import" or "--peak orcus".
double peakInAnotherRun(const char *side)
{
    QProcess run;
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), QLatin1String(side), g_file});
    if (!run.waitForFinished(-1) || run.exitCode() != 0)
        return -1;
    bool ok = false;
    const double mb = QString::fromLatin1(run.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? mb : -1;
}

void BM_ImportXlsx(benchmark::State &state)
{
    using Clock = TimedPairs::Clock;
    for (auto _ : state) {
        evictCaches();
        const auto t0 = Clock::now();
        if (!importThroughTheCommand()) {
            state.SkipWithError("the import failed");
            break;
        }
        const auto t1 = Clock::now();
        evictCaches();
        const auto t2 = Clock::now();
        if (!readWithOrcus()) {
            state.SkipWithError("liborcus did not read the file");
            break;
        }
        const auto t3 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        g_pairs.add(t1 - t0, t3 - t2);
    }
    state.counters["orcus ms"] = g_pairs.baselineMedian();
}

} // namespace

int main(int argc, char **argv)
{
    prepareWindowBench();
    QApplication app(argc, argv);
    Messages::beginScript();
    Messages::setDialogHandler(QStringLiteral("CellImportExcelDialog"), chooseFile);
    // For profiling one side: "--write FILE" writes the file, "--peak import FILE" reads it once.
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0)
        return writeSheet(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
        g_file = QString::fromLocal8Bit(argv[3]);
        const bool import = std::strcmp(argv[2], "import") == 0;
        std::printf("%.1f\n", peakOfWork(import ? importThroughTheCommand : readWithOrcus));
        return 0;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    g_file = dir.filePath(QStringLiteral("工程量清单.xlsx"));
    if (!writeSheet(g_file)) {
        std::fprintf(stderr, "cannot write the spreadsheet\n");
        return 1;
    }
    printProcessor();
    std::printf("file: %d rows x %d columns, %.1f MB\n", Rows, Cols, double(QFile(g_file).size()) / (1024 * 1024));

    benchmark::RegisterBenchmark("ImportXlsx", BM_ImportXlsx)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(Pairs);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_pairs.print("import");

    const double imported = peakInAnotherRun("import");
    const double read = peakInAnotherRun("orcus");
    std::printf("import memory: %.0f MB, liborcus alone: %.0f MB\n", imported, read);
    std::printf("import memory ratio: %.2f\n", imported > 0 && read > 0 ? imported / read : -1.0);
    return 0;
}
