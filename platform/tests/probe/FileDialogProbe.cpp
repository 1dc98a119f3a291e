// Starts as the programs start (locale prepared before the application object), opens a file
// dialog on the folder given as argument and prints, for its detail view, each column's shown
// width against the width its texts need, and the date text of the folder's first file. The
// locale is read once per process, so this runs as a process of its own.
#include "FileDialogs.h"
#include "ProgramLocale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStyle>
#include <QTextStream>
#include <QTreeView>

int main(int argc, char **argv)
{
    ProgramLocale::prepareChineseDates();
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QFileDialog dialog(nullptr, QStringLiteral("probe"), folder);
    dialog.setViewMode(QFileDialog::Detail);
    FileDialogs::prepare(dialog);
    dialog.show();
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *model = dialog.findChild<QFileSystemModel *>();
    if (!view || !model)
        return 3;
    QElapsedTimer clock;
    clock.start();
    const QModelIndex root = model->index(folder);
    while ((model->rowCount(root) == 0 || model->canFetchMore(root)) && clock.elapsed() < 5000)
        app.processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 20; ++i)
        app.processEvents(QEventLoop::AllEvents, 10);
    // For looking at it: QUARROW_SHOT_DIR=/some/dir keeps a picture of the dialog.
    if (const QString shots = qEnvironmentVariable("QUARROW_SHOT_DIR"); !shots.isEmpty())
        dialog.grab().save(shots + QStringLiteral("/filedialog.png"));
    QTextStream out(stdout);
    out << "date " << model->index(0, 3, root).data().toString() << '\n';
    // The width a column's texts need: the widest text of its rows with the item's margins, and
    // the header's own caption.
    const QFontMetrics metrics(view->font());
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    for (int column = 1; column < view->header()->count(); ++column) {
        int needed = view->header()->sectionSizeHint(column);
        for (int row = 0; row < model->rowCount(root); ++row)
            needed = qMax(needed, metrics.horizontalAdvance(model->index(row, column, root).data().toString()) + margins);
        out << "column " << column << ' ' << view->columnWidth(column) << ' ' << needed << '\n';
    }
    out << "room " << view->viewport()->width() << ' ' << view->header()->length() << '\n';
    return 0;
}
