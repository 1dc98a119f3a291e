/*
 * Runs the control's open and save dialogs through one helper and completes the names chosen for
 * saving. A save name typed without a suffix gets the first plain suffix of the chosen filter, and
 * then an existing file has to be confirmed before the name is returned. An empty string means the
 * dialog was cancelled or the replacement was declined. The file also finds a window's status bar
 * and shows notes there that something was done.
 */
#include "CellFileDialogs.h"

#include "FileDialogs.h"
#include "MessageService.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>

namespace cellctrl {

namespace {

QString runFileDialog(QWidget *parent, const QString &objectName, const QString &title, const QStringList &filters,
                      bool save, const QString &suffix, QString *chosenFilter = nullptr, const QString &proposed = {})
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(objectName);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The question about an existing file is ours, so it reads the same everywhere.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // No default suffix on the dialog itself: it would add the same one whatever filter is chosen.
    // Dialogs for the same kind of file (that of the first filter) share the folder last used.
    const QString kind = QFileInfo(withSuffixOfFilter(QStringLiteral("f"), filters.value(0), QString())).suffix();
    FileDialogs::Start start = FileDialogs::Start::Remembered;
    // A proposed file sets both the folder and the name, and AsSet keeps them from being replaced
    // by the remembered folder.
    if (!proposed.isEmpty()) {
        const QFileInfo file(proposed);
        dialog.setDirectory(file.absolutePath());
        dialog.selectFile(file.fileName());
        start = FileDialogs::Start::AsSet;
    }
    if (FileDialogs::exec(dialog, kind.isEmpty() ? objectName : kind.toLower(), start) != QDialog::Accepted)
        return {};
    const QString filter = dialog.selectedNameFilter();
    if (chosenFilter)
        *chosenFilter = filter;
    const QString file = dialog.selectedFiles().value(0);
    // Only saves get a suffix added; an open returns the chosen path as it is.
    return save && !file.isEmpty() ? withSuffixOfFilter(file, filter, suffix) : file;
}

} // namespace

QString chooseOpenFile(QWidget *parent, const QString &objectName, const QString &title, const QStringList &filters)
{
    return runFileDialog(parent, objectName, title, filters, false, QString());
}

QString withSuffixOfFilter(const QString &file, const QString &filter, const QString &fallbackSuffix)
{
    // A name that already has a suffix is returned unchanged.
    if (!QFileInfo(file).suffix().isEmpty())
        return file;
    // The first pattern of "名称 (*.csv *.txt)" that names a plain suffix.
    QString suffix = fallbackSuffix;
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    // Patterns are read from the last parenthesis pair, and the first "*.ext" without wildcards
    // wins. So "(*.csv *.txt)" gives csv, while "(*)" falls back to `fallbackSuffix`. An empty
    // result leaves the name alone.
    if (open >= 0 && close > open) {
        const QStringList patterns = filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
        for (const QString &pattern : patterns) {
            const QString ext = pattern.startsWith(QStringLiteral("*.")) ? pattern.mid(2) : QString();
            if (!ext.isEmpty() && !ext.contains(u'*') && !ext.contains(u'?') && !ext.contains(u'[')) {
                suffix = ext;
                break;
            }
        }
    }
    return suffix.isEmpty() ? file : file + u'.' + suffix;
}

QString chooseSaveFile(QWidget *parent, const QString &objectName, const QString &title, const QStringList &filters,
                       const QString &suffix, QString *chosenFilter, const QString &proposed)
{
    const QString file = runFileDialog(parent, objectName, title, filters, true, suffix, chosenFilter, proposed);
    // Both a cancelled dialog and a declined replacement give an empty string.
    if (file.isEmpty() || !mayReplaceFile(parent, file))
        return {};
    return file;
}

bool mayReplaceFile(QWidget *parent, const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    // No is the default answer, so dismissing the question keeps the existing file.
    return Messages::ask(parent, QStringLiteral("文件“%1”已经存在。\n要替换它吗？").arg(QFileInfo(path).fileName()),
                         QStringLiteral("确认"), Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No)
        == Messages::Yes;
}

QStatusBar *statusBarOf(QWidget *w)
{
    QWidget *window = w ? w->window() : nullptr;
    // Only the window's direct children are searched, so a status bar nested deeper is not found.
    return window ? window->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void showDoneInStatusBar(QStatusBar *bar, const QString &text)
{
    // The note stays for 30 seconds.
    constexpr int ShownMs = 30000;
    if (bar)
        bar->showMessage(text, ShownMs);
}

} // namespace cellctrl
