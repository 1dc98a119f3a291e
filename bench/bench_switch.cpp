// Selecting another table while the one shown is modified: the previous table is saved and the
// new one loaded, from the selection until the new sheet has been painted and the window's thread
// is free again, in a project of 20,000 tables against the same in one of 200 tables. A site keeps
// one project for years; a switch must not grow with it. Prints "switch ratio: x.xx".
#include "EditorFrm.h"

#include "CellView.h"
#include "EditorSupport.h"
#include "TCell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "BenchProject.h"
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kTemplates = 40;
QString g_home;
QString g_small;
QString g_large;

QTreeWidgetItem *tableNode(QTreeWidget *tree, int id)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const TNodeRec *rec = NodeRecOf(*it);
        if (rec && rec->Kind == nkTable && rec->Id == id)
            return *it;
    }
    return nullptr;
}

void BM_Switch(benchmark::State &state, const QString *path)
{
    auto editor = std::make_unique<TfrmEditor>();
    editor->resize(1200, 800);
    editor->OpenProjectFile(*path);
    editor->show();
    TCell *pen = editor->SheetPane()->CellForMoban();
    PaintWatch watch;
    watch.watch(pen->view()->viewport());
    // Two tables of different templates, both in the template view.
    QTreeWidgetItem *nodes[2] = {tableNode(editor->tvMoban, 1), tableNode(editor->tvMoban, 2)};
    if (!nodes[0] || !nodes[1]) {
        state.SkipWithError("tables not in the tree");
        return;
    }
    editor->SelectNode(nodes[0]);
    watch.reset();
    watch.waitUntilPainted();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pen->SetCellText(1, 1, 0, QStringLiteral("第%1次修改").arg(++round));
        pen->SetModified(1);
        watch.reset();
        watch.waitUntilPainted();
        state.ResumeTiming();

        editor->SelectNode(nodes[round % 2]);
        if (!watch.waitUntilPainted()) {
            state.SkipWithError("the sheet was not painted");
            break;
        }
    }
    // Closing (not timed: the loop has ended) saves what is left and waits for the writes, which
    // the switch does not.
    editor->CloseQuery();
}

} // namespace

int main(int argc, char **argv)
{
    prepareWindowBench();
    QApplication app(argc, argv);
    QTemporaryDir home;
    if (!useBenchHome(home))
        return 1;
    g_home = home.path();
    if (!writeBenchLibrary(home.filePath(QStringLiteral("系统数据/大库.dbx")), kTemplates))
        return 1;
    const QList<QByteArray> sheets = realSheetTexts(32);
    const BenchProject small = writeBenchProject(g_home, QStringLiteral("小工程.vdpk"), QStringLiteral("大库.dbx"), 200,
                                                 kTemplates, sheets);
    const BenchProject large = writeBenchProject(g_home, QStringLiteral("大工程.vdpk"), QStringLiteral("大库.dbx"), 20000,
                                                 kTemplates, sheets);
    if (small.path.isEmpty() || large.path.isEmpty()) {
        std::fprintf(stderr, "cannot write the projects\n");
        return 1;
    }
    g_small = small.path;
    g_large = large.path;
    std::printf("projects: 200 tables %.1f MB, 20000 tables %.1f MB\n", double(small.fileSize) / (1024 * 1024),
                double(large.fileSize) / (1024 * 1024));

    benchmark::RegisterBenchmark("Switch/200", BM_Switch, &g_small)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("Switch/20000", BM_Switch, &g_large)->Unit(benchmark::kMillisecond)->MinTime(2.0);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("switch ratio: %.2f\n", reporter.ratio("Switch/20000", "Switch/200"));
    return 0;
}
