// The project model on a large project: 2,000 tables with sheet texts of a few KB each.
// Opening is compared with a plain pugixml parse of the same file, one saved change with writing
// the same number of bytes to a temporary file and renaming it (QSaveFile, the same replace the
// model uses). Prints "load ratio: x.xx", "save ratio: x.xx" (wall time, the disk's sync included)
// and "save cpu ratio: x.xx" (the process's CPU time: every thread, a writer in the background
// included).
//
// On a shared machine a core can run at half speed for seconds, so opening is not measured as
// two blocks one after the other but in pairs: each iteration opens the project with the model
// and then parses the file with pugixml, and "load ratio" is the median of the pairs' ratios.
// Both start in the same memory state, the one a user's opening meets: the file in the system's
// cache, its bytes not in the processor's caches (other data is read through them before each
// timed side; without that the baseline would parse bytes its previous iteration left there,
// while the model's backup copy leaves other bytes there). The model's backup copy of the opened
// file, written in the background once the project is open, has finished before the baseline
// starts, and each side's freeing of what it loaded is left out of the timing.
#include "KyProjectUnit.h"

#include "Base64.h"
#include "GbkText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include "BenchData.h"
#include "BenchSupport.h"
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <zlib.h>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTables = 2000;

QString g_path;
QString g_scratch;
qint64 g_fileSize = 0;

bool writeProject(const QString &path)
{
    QRandomGenerator random(2000);
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                 "<CustomFiles Patternkit=\"建筑工程资料.dbx\" IdentityBase=\"%1\" ProjectInfo=\"\" "
                                 "GUID=\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\">\r\n")
                      .arg(kTables);
    static const char *const names[] = {"检验批质量验收记录", "隐蔽工程验收记录", "施工日志", "技术交底记录",
                                        "钢筋原材料复试报告", "混凝土浇筑记录"};
    for (int id = 1; id <= kTables; ++id) {
        xml += QStringLiteral("  <File ID=\"%1\" Name=\"%2%1\" ParentID=\"%3\" FileObj=\"%4\" CreateDate=\"2024-%5-%6\"/>\r\n")
                   .arg(id)
                   .arg(QString::fromUtf8(names[id % 6]))
                   .arg(100 + id % 40)
                   .arg(makeSheetText(random))
                   .arg(1 + id % 12, 2, 10, QLatin1Char('0'))
                   .arg(1 + id % 28, 2, 10, QLatin1Char('0'));
    }
    xml += QStringLiteral("</CustomFiles>\r\n");
    QFile f(path);
    const QByteArray bytes = Gbk::encode(xml);
    g_fileSize = bytes.size();
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

constexpr int kPairs = 60;

// Page faults of the measuring thread.
long threadFaults()
{
#if defined(__linux__)
    rusage r;
    getrusage(RUSAGE_THREAD, &r);
    return r.ru_minflt + r.ru_majflt;
#else
    return 0;
#endif
}

TimedPairs g_pairs;

// The row shows the model's opening; the baseline's median is the "pugixml ms" counter.
void BM_LoadProject(benchmark::State &state)
{
    using Clock = TimedPairs::Clock;
    const std::string file = QFile::encodeName(g_path).toStdString();
    long faults = 0;
    for (auto _ : state) {
        evictCaches();
        const long faultsBefore = threadFaults();
        const auto t0 = Clock::now();
        auto project = std::make_unique<TKyProject>();
        if (!project->LoadProject(g_path))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(project->GetNextFileId());
        const auto t1 = Clock::now();
        faults += threadFaults() - faultsBefore;
        // The opening's backup copy is written in the background while the editor is already
        // open; closing the model waits for it, which is not part of opening.
        project.reset();

        evictCaches();
        const auto t2 = Clock::now();
        auto doc = std::make_unique<pugi::xml_document>();
        if (!doc->load_file(file.c_str()))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc->document_element());
        const auto t3 = Clock::now();
        doc.reset();

        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        g_pairs.add(t1 - t0, t3 - t2);
    }
    state.counters["pugixml ms"] = g_pairs.baselineMedian();
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}

void BM_SetFileObj(benchmark::State &state)
{
    TKyProject project;
    if (!project.LoadProject(g_path)) {
        state.SkipWithError("load failed");
        return;
    }
    // The opening's backup copy belongs to opening; its CPU time must not count as the saves'.
    project.WaitForBackup();
    QRandomGenerator random(7);
    const QString texts[2] = {makeSheetText(random), makeSheetText(random)};
    int round = 0;
    for (auto _ : state) {
        ++round;
        if (!project.SetFileObj(g_path, 1 + round % kTables, texts[round % 2]))
            state.SkipWithError("save failed");
    }
}

void BM_WriteAndRename(benchmark::State &state)
{
    const QByteArray bytes(int(QFile(g_path).size()), 'A');
    for (auto _ : state) {
        QSaveFile out(g_scratch);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            state.SkipWithError("write failed");
    }
}

} // namespace

int main(int argc, char **argv)
{
    printProcessor();
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Opening writes the ".bak" copy under the program folder: keep it in the scratch folder.
    qputenv("QUARROW_HOME", QFile::encodeName(home.path()));
    QDir(home.path()).mkpath(QStringLiteral("工程文件"));
    g_path = home.filePath(QStringLiteral("工程文件/综合楼.vdpk"));
    g_scratch = home.filePath(QStringLiteral("scratch.bin"));
    if (!writeProject(g_path)) {
        std::fprintf(stderr, "cannot write the project file\n");
        return 1;
    }
    std::printf("project: %d tables, %.1f MB\n", kTables, double(g_fileSize) / (1024 * 1024));

    benchmark::RegisterBenchmark("LoadProject", BM_LoadProject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);
    benchmark::RegisterBenchmark("SetFileObj", BM_SetFileObj)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("WriteAndRename", BM_WriteAndRename)->Unit(benchmark::kMillisecond)->MinTime(1.0)->MeasureProcessCPUTime();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    g_pairs.print("load");
    std::printf("save ratio: %.2f\n", reporter.ratio("SetFileObj", "WriteAndRename"));
    std::printf("save cpu ratio: %.2f\n", reporter.cpuRatio("SetFileObj", "WriteAndRename"));
    return 0;
}
