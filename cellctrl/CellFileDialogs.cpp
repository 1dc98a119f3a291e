#include "CellFileDialogs.h"

#include "MessageService.h"

#include <QFileDialog>
#include <QFileInfo>

namespace cellctrl {

namespace {

QString runFileDialog(QWidget *parent, const QString &objectName, const QString &title, const QStringList &filters,
                      bool save, const QString &suffix)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(objectName);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The question about an existing file is ours, so it reads the same everywhere.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!suffix.isEmpty())
        dialog.setDefaultSuffix(suffix);
    if (Messages::execDialog(&dialog) != QDialog::Accepted)
        return {};
    QString file = dialog.selectedFiles().value(0);
    if (save && !file.isEmpty() && !suffix.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += u'.' + suffix;
    return file;
}

} // namespace

QString chooseOpenFile(QWidget *parent, const QString &objectName, const QString &title, const QStringList &filters)
{
    return runFileDialog(parent, objectName, title, filters, false, QString());
}

QString chooseSaveFile(QWidget *parent, const QString &objectName, const QString &title, const QStringList &filters,
                       const QString &suffix)
{
    const QString file = runFileDialog(parent, objectName, title, filters, true, suffix);
    if (file.isEmpty() || !mayReplaceFile(parent, file))
        return {};
    return file;
}

bool mayReplaceFile(QWidget *parent, const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    return Messages::ask(parent, QStringLiteral("文件“%1”已经存在。\n要替换它吗？").arg(QFileInfo(path).fileName()),
                         QStringLiteral("确认"), Messages::Icon::Question, Messages::Yes | Messages::No, Messages::No)
        == Messages::Yes;
}

} // namespace cellctrl
