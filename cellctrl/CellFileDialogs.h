#pragma once
// The file dialogs of the control's file commands. Each has an object name, so tests answer it
// through Messages::setDialogHandler. A chosen file that exists is replaced only when the user
// says so; the question goes through Messages.
#include <QString>
#include <QStringList>

class QStatusBar;
class QWidget;

namespace cellctrl {

// Filters as Qt writes them ("表格文件 (*.cll)"); empty when the dialog was cancelled.
QString chooseOpenFile(QWidget *parent, const QString &objectName, const QString &title, const QStringList &filters);
// A chosen name without a suffix gets the one of the chosen filter ("*.csv" gives ".csv"), or
// `suffix` (without the dot) under a filter naming none ("*"). An existing file is offered for
// replacing first (mayReplaceFile); empty when cancelled or not replaced. `chosenFilter`, when
// given, receives the filter the user left selected. A `proposed` file opens the dialog in its
// folder with its name filled in; without one the dialog opens where the last such file went.
QString chooseSaveFile(QWidget *parent, const QString &objectName, const QString &title, const QStringList &filters,
                       const QString &suffix, QString *chosenFilter = nullptr, const QString &proposed = {});
// `file` with the suffix a save dialog gives a name typed without one (see chooseSaveFile).
QString withSuffixOfFilter(const QString &file, const QString &filter, const QString &fallbackSuffix);
// True when `path` does not exist or the user agrees to replace it.
bool mayReplaceFile(QWidget *parent, const QString &path);
// The status bar of `w`'s window; null when it has none.
QStatusBar *statusBarOf(QWidget *w);
// Says in `bar` (null: nowhere) that `text` was done: the note after a file was written.
void showDoneInStatusBar(QStatusBar *bar, const QString &text);

} // namespace cellctrl
