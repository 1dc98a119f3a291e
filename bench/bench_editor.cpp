// Opening a large project as the user does: 2,000 tables under 40 templates of a small library,
// from the main window's open command until the editor's tree (holding its nodes) and its sheet
// side have been painted and the window's thread is free, against loading the same file into
// the project model alone. Prints "open ratio: x.xx".
#include "AppManage.h"
#include "EditorFrm.h"
#include "KyProjectUnit.h"
#include "MainFrm.h"
#include "ThemeIcons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "BenchProject.h"
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kTables = 2000;
constexpr int kTemplates = 40;
constexpr int kPairs = 80;

QString g_path;

int countNodes(QTreeWidgetItem *node)
{
    int n = 1;
    for (int i = 0; i < node->childCount(); ++i)
        n += countNodes(node->child(i));
    return n;
}

TimedPairs g_pairs;

void BM_OpenEditor(benchmark::State &state)
{
    using Clock = TimedPairs::Clock;
    TfrmMain main;
    main.resize(1400, 900);
    main.show();
    QApplication::processEvents();
    int nodes = 0;
    for (auto _ : state) {
        evictCaches();
        const auto t0 = Clock::now();
        // The window paints while it opens: paints are recorded before its widgets exist.
        PaintWatch watch;
        watch.recordEverywhere();
        if (!GetAppManage()->OpenProject(g_path)) {
            state.SkipWithError("open failed");
            break;
        }
        auto *editor = qobject_cast<TfrmEditor *>(main.ActiveEditor());
        if (!editor || editor->tvMoban->topLevelItemCount() == 0) {
            state.SkipWithError("no tree");
            break;
        }
        watch.watch(editor->tvMoban->viewport());
        watch.watch(editor->SheetPane()->findChild<QStackedWidget *>(QStringLiteral("SheetNotebook"))->currentWidget());
        if (!watch.waitUntilPainted()) {
            state.SkipWithError("the editor was not painted");
            break;
        }
        const auto t1 = Clock::now();

        nodes = 0;
        for (int i = 0; i < editor->tvMoban->topLevelItemCount(); ++i)
            nodes += countNodes(editor->tvMoban->topLevelItem(i));
        // Closing (and the window's deletion, which waits for the opening's background backup)
        // is not part of opening.
        main.mdiArea()->closeAllSubWindows();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TKyProject::WaitForAllWrites();

        evictCaches();
        const auto t2 = Clock::now();
        auto project = std::make_unique<TKyProject>();
        if (!project->LoadProject(g_path)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(project->GetNextFileId());
        const auto t3 = Clock::now();
        // Waits for the loaded model's backup, as closing the window did.
        project.reset();

        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        g_pairs.add(t1 - t0, t3 - t2);
    }
    state.counters["nodes"] = nodes;
    state.counters["LoadProject ms"] = g_pairs.baselineMedian();
}

} // namespace

int main(int argc, char **argv)
{
    printProcessor();
    prepareWindowBench();
    QApplication app(argc, argv);
    // The program's style, as its main sets it.
    UseIconCachingStyle();
    QTemporaryDir home;
    if (!useBenchHome(home))
        return 1;
    if (!writeBenchLibrary(home.filePath(QStringLiteral("系统数据/大库.dbx")), kTemplates))
        return 1;
    const BenchProject project = writeBenchProject(home.path(), QStringLiteral("综合楼.vdpk"), QStringLiteral("大库.dbx"),
                                                   kTables, kTemplates);
    if (project.path.isEmpty()) {
        std::fprintf(stderr, "cannot write the project file\n");
        return 1;
    }
    g_path = project.path;
    std::printf("project: %d tables under %d templates, %.1f MB\n", kTables, kTemplates,
                double(project.fileSize) / (1024 * 1024));

    benchmark::RegisterBenchmark("OpenEditor", BM_OpenEditor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPairs);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    g_pairs.print("open");
    ReleaseAppManage();
    return 0;
}
