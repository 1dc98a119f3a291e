// quarrow_demo <program folder>: writes the demo data into the program folder. Run by the build.
#include "DemoWriter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    // Workbooks are QWidgets; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quarrow_demo <program folder>\n");
        return 2;
    }
    const QString folder = QDir(args.at(1)).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "quarrow_demo: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const Demo::WriteResult result = Demo::writeDemoFolder(folder);
    for (const QString &error : result.errors)
        std::fprintf(stderr, "quarrow_demo: %s\n", error.toUtf8().constData());
    std::printf("quarrow_demo: %d files written into %s in %lld ms\n", int(result.written.size()),
                folder.toUtf8().constData(), static_cast<long long>(timer.elapsed()));
    return result.ok ? 0 : 1;
}
