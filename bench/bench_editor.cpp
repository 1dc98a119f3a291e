// Opening a large project as the user does: 2,000 tables under 40 templates of a small library,
// from the main window's open command until the editor's tree (holding its nodes) and its sheet
// side have been painted and the window's thread is free, against loading the same file into
// the project model alone. Prints "open ratio: x.xx".
#include "AppManage.h"
#include "EditorFrm.h"
#include "KyProjectUnit.h"
#include "MainFrm.h"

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

#include <cstdio>
#include <memory>

namespace {

constexpr int kTables = 2000;
constexpr int kTemplates = 40;

QString g_path;

int countNodes(QTreeWidgetItem *node)
{
    int n = 1;
    for (int i = 0; i < node->childCount(); ++i)
        n += countNodes(node->child(i));
    return n;
}

void BM_OpenEditor(benchmark::State &state)
{
    TfrmMain main;
    main.resize(1400, 900);
    main.show();
    QApplication::processEvents();
    int nodes = 0;
    for (auto _ : state) {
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
        if (!watch.waitUntilPainted())
            state.SkipWithError("the editor was not painted");

        state.PauseTiming();
        nodes = 0;
        for (int i = 0; i < editor->tvMoban->topLevelItemCount(); ++i)
            nodes += countNodes(editor->tvMoban->topLevelItem(i));
        // Closing (and the window's deletion, which waits for the opening's background backup)
        // is not part of opening.
        main.mdiArea()->closeAllSubWindows();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TKyProject::WaitForAllWrites();
        state.ResumeTiming();
    }
    state.counters["nodes"] = nodes;
}

void BM_LoadProject(benchmark::State &state)
{
    for (auto _ : state) {
        auto project = std::make_unique<TKyProject>();
        if (!project->LoadProject(g_path))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(project->GetNextFileId());
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    prepareWindowBench();
    QApplication app(argc, argv);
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

    benchmark::RegisterBenchmark("OpenEditor", BM_OpenEditor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("LoadProject", BM_LoadProject)->Unit(benchmark::kMillisecond)->MinTime(1.0);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("open ratio: %.2f\n", reporter.ratio("OpenEditor", "LoadProject"));
    ReleaseAppManage();
    return 0;
}
