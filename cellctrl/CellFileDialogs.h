#pragma once
// The file dialogs of the control's file commands. Each has an object name, so tests answer it
// through Messages::setDialogHandler. A chosen file that exists is replaced only when the user
// says so; the question goes through Messages.
#include <QString>
#include <QStringList>

class QWidget;

namespace cellctrl {

// Filters as Qt writes them ("表格文件 (*.cll)"); empty when the dialog was cancelled.
QString chooseOpenFile(QWidget *parent, const QString &objectName, const QString &title, const QStringList &filters);
// The chosen name gets `suffix` (without the dot) when it has none. An existing file is
// offered for replacing first (mayReplaceFile); empty when cancelled or not replaced.
QString chooseSaveFile(QWidget *parent, const QString &objectName, const QString &title, const QStringList &filters,
                       const QString &suffix);
// True when `path` does not exist or the user agrees to replace it.
bool mayReplaceFile(QWidget *parent, const QString &path);

} // namespace cellctrl
