#include "FileDialogs.h"

#include "MessageService.h"
#include "ProgramPaths.h"
#include "Registry.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTreeView>

namespace {

RegistryKey folders()
{
    return RegistryKey(QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("Software\\Quarrow\\LastFolders"));
}

} // namespace

namespace FileDialogs {

QString startFolder(const QString &purpose, const QString &fallback)
{
    const QString folder = folders().readString(purpose);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return fallback;
}

QString defaultFolder(const QString &purpose)
{
    if (purpose == QLatin1String("vdpk")) {
        const QString projects = ProgramPaths::programPath(QStringLiteral("工程文件"));
        if (QFileInfo(projects).isDir())
            return projects;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void remember(const QString &purpose, const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (folder.isEmpty() || folders().readString(purpose) == folder)
        return;
    // A store that cannot be written only costs the convenience: the choice itself stands.
    folders().writeString(purpose, folder);
}

void prepare(QFileDialog &dialog)
{
    // The desktop's own dialog would follow the desktop's language; ours follows the program's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Room for a long Chinese file name beside its size, kind and date.
    if (dialog.width() < 800)
        dialog.resize(800, qMax(dialog.height(), 480));
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *model = dialog.findChild<QFileSystemModel *>();
    if (!view || !model)
        return;
    // Size, kind and date take the width their texts need; the name column takes the rest, so
    // every column stays in sight.
    QHeaderView *header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
        for (int column = 1; column < view->header()->count(); ++column)
            view->resizeColumnToContents(column);
    });
}

int exec(QFileDialog &dialog, const QString &purpose, Start start)
{
    prepare(dialog);
    // Without a folder of its own a dialog would open wherever any dialog last was (Qt keeps one
    // folder for all of them): the folder of another purpose.
    if (start == Start::Remembered || !dialog.directory().exists())
        dialog.setDirectory(startFolder(purpose, defaultFolder(purpose)));
    const int result = Messages::execDialog(&dialog);
    if (result == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        remember(purpose, dialog.selectedFiles().constFirst());
    return result;
}

} // namespace FileDialogs
