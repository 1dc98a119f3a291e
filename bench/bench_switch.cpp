// Selecting another table while the one shown is modified: the previous table is saved and the
// new one loaded, from the selection until the new sheet has been painted and the window's thread
// is free again, in a project of 20,000 tables against the same in one of 200 tables. A site keeps
// one project for years; a switch must not grow with it. Prints "switch ratio: x.xx".
//
// Both sizes do the same in the tree: the user clicks a table shown next to the one open (two
// tables of one template, neighbouring rows), and, for "switch far ratio", picks a table a few
// screens away, so that the tree scrolls and repaints in both. The first tables of two neighbouring
// templates are a few rows apart with 5 tables per template but 500 rows apart with 500: a switch
// between those timed a scroll and repaint of the whole tree in the large project only.
#include "EditorFrm.h"

#include "CellView.h"
#include "EditorSupport.h"
#include "TCell.h"
#include "ThemeIcons.h"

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

// Whether the item's row is inside the tree's viewport.
bool onScreen(QTreeWidget *tree, QTreeWidgetItem *item)
{
    return tree->viewport()->rect().contains(tree->visualItemRect(item));
}

struct SwitchCase {
    const QString *path;
    bool far;   // the two tables a few screens apart in the expanded tree
};

void BM_Switch(benchmark::State &state, SwitchCase how)
{
    const QString *path = how.path;
    auto editor = std::make_unique<TfrmEditor>();
    editor->resize(1200, 800);
    editor->OpenProjectFile(*path);
    editor->show();
    TCell *pen = editor->SheetPane()->CellForMoban();
    PaintWatch watch;
    watch.watch(pen->view()->viewport());
    // Near: the first two tables of template 101 (ids 1 and 1 + kTemplates), one under the other.
    // Far: table 3 of template 103, in another category, with every node expanded.
    QTreeWidgetItem *nodes[2] = {tableNode(editor->tvMoban, 1), tableNode(editor->tvMoban, how.far ? 3 : 1 + kTemplates)};
    if (!nodes[0] || !nodes[1]) {
        state.SkipWithError("tables not in the tree");
        return;
    }
    if (how.far)
        editor->tvMoban->expandAll();
    editor->SelectNode(nodes[0]);
    watch.reset();
    watch.waitUntilPainted();
    if (onScreen(editor->tvMoban, nodes[1]) == how.far) {
        state.SkipWithError(how.far ? "the far table is on screen" : "the near table is off screen");
        return;
    }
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
    printProcessor();
    prepareWindowBench();
    QApplication app(argc, argv);
    // The program's style, as its main sets it.
    UseIconCachingStyle();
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

    benchmark::RegisterBenchmark("Switch/200", BM_Switch, SwitchCase{&g_small, false})->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("Switch/20000", BM_Switch, SwitchCase{&g_large, false})->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("SwitchFar/200", BM_Switch, SwitchCase{&g_small, true})->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RegisterBenchmark("SwitchFar/20000", BM_Switch, SwitchCase{&g_large, true})->Unit(benchmark::kMillisecond)->MinTime(2.0);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("switch ratio: %.2f\n", reporter.ratio("Switch/20000", "Switch/200"));
    std::printf("switch far ratio: %.2f\n", reporter.ratio("SwitchFar/20000", "SwitchFar/200"));
    return 0;
}
