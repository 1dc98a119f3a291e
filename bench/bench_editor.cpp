// Opening a large project in the editor: 2,000 tables under 40 templates of a small library,
// from creating the window until its template view is built, against loading the same file into
// the project model alone. Prints "open ratio: x.xx".
#include "EditorFrm.h"
#include "KyProjectUnit.h"

#include "Base64.h"
#include "GbkText.h"
#include "SqliteDb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "BenchData.h"
#include "BenchSupport.h"
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kTables = 2000;
constexpr int kTemplates = 40;

QString g_path;
qint64 g_fileSize = 0;

// Four categories of ten templates, each template with one attachment entry.
bool writeLibrary(const QString &path)
{
    SqliteDb db;
    if (!db.open(path, SqliteDb::OpenMode::ReadWriteCreate))
        return false;
    if (!db.exec(QStringLiteral(
            "CREATE TABLE DVer (Version VARCHAR(10)); INSERT INTO DVer (Version) VALUES ('1.1');"
            "CREATE TABLE Patternkit (iPartIndex INTEGER, ItemID INTEGER PRIMARY KEY, PrepOrdNum VARCHAR(50), "
            "BreakChar VARCHAR(50), Name VARCHAR(255), TypeID INTEGER, P_ItemID INTEGER, FileObj BLOB, "
            "FileObjX BLOB, SpellingCode VARCHAR(255), Password VARCHAR(50), XType INTEGER);")))
        return false;
    if (!db.begin())
        return false;
    QRandomGenerator random(40);
    auto insert = [&](int index, int id, const QString &name, int type, int parent) {
        return db.exec(QStringLiteral("INSERT INTO Patternkit (iPartIndex, ItemID, Name, TypeID, P_ItemID, FileObj, "
                                      "SpellingCode, XType) VALUES (?,?,?,?,?,?,?,0)"),
                       {index, id, name, type, parent, type == 4 ? QVariant(makeSheetText(random).toLatin1()) : QVariant(),
                        QStringLiteral("MB%1").arg(id)});
    };
    for (int c = 0; c < 4; ++c)
        if (!insert(c, 1 + c, QStringLiteral("分类%1").arg(c), 2, -1))
            return false;
    for (int t = 0; t < kTemplates; ++t) {
        if (!insert(t, 100 + t, QStringLiteral("模板%1").arg(t), 4, 1 + t % 4)
            || !insert(0, 500 + t, QStringLiteral("附表%1").arg(t), 3, 100 + t))
            return false;
    }
    return db.commit();
}

bool writeProject(const QString &path)
{
    QRandomGenerator random(2000);
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                 "<CustomFiles Patternkit=\"大库.dbx\" IdentityBase=\"%1\" ProjectInfo=\"\" "
                                 "GUID=\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\">\r\n")
                      .arg(kTables);
    for (int id = 1; id <= kTables; ++id) {
        xml += QStringLiteral("  <File ID=\"%1\" Name=\"施工记录%1\" ParentID=\"%2\" FileObj=\"%3\" CreateDate=\"2024-%4-%5\"/>\r\n")
                   .arg(id)
                   .arg(100 + id % kTemplates)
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

int countNodes(QTreeWidgetItem *node)
{
    int n = 1;
    for (int i = 0; i < node->childCount(); ++i)
        n += countNodes(node->child(i));
    return n;
}

void BM_OpenEditor(benchmark::State &state)
{
    int nodes = 0;
    for (auto _ : state) {
        auto editor = std::make_unique<TfrmEditor>();
        editor->OpenProjectFile(g_path);
        if (editor->tvMoban->topLevelItemCount() == 0)
            state.SkipWithError("no tree");
        state.PauseTiming();
        nodes = 0;
        for (int i = 0; i < editor->tvMoban->topLevelItemCount(); ++i)
            nodes += countNodes(editor->tvMoban->topLevelItem(i));
        // Closing waits for the opening's background backup, which is not part of opening.
        editor.reset();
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUARROW_TEST", "1");   // any message box answers at once instead of waiting
    QApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("QUARROW_HOME", QFile::encodeName(home.path()));
    QDir(home.path()).mkpath(QStringLiteral("工程文件"));
    QDir(home.path()).mkpath(QStringLiteral("系统数据"));
    g_path = home.filePath(QStringLiteral("工程文件/综合楼.vdpk"));
    if (!writeLibrary(home.filePath(QStringLiteral("系统数据/大库.dbx"))) || !writeProject(g_path)) {
        std::fprintf(stderr, "cannot write the library or the project file\n");
        return 1;
    }
    std::printf("project: %d tables under %d templates, %.1f MB\n", kTables, kTemplates,
                double(g_fileSize) / (1024 * 1024));

    benchmark::RegisterBenchmark("OpenEditor", BM_OpenEditor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("LoadProject", BM_LoadProject)->Unit(benchmark::kMillisecond)->MinTime(1.0);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("open ratio: %.2f\n", reporter.ratio("OpenEditor", "LoadProject"));
    return 0;
}
