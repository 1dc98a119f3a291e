#pragma once
// What the user is told when a project is opened in the editor: a project file that could not
// be read is named first (the library it would name is unknown then, so no library box follows);
// a library that is missing or cannot be read is named next; and the opening's backup copy, which
// is written in the background, is reported when it has failed.
#include "EditorModel.h"

#include <QString>
#include <QStringList>

class QWidget;

// The messages of an opening, in the order they are shown; empty when all is well.
QStringList OpeningMessages(const EditorModel::OpenResult &opened);
// The library box's texts for a library file that is missing or cannot be read.
QString LibraryMissingText(const QString &file);
QString LibraryUnreadableText(const QString &file);

// Watches the opening's backup copy and shows a warning over `window` if it could not be
// written. Returns at once; the watch ends with the copy or with the window.
void ReportBackupWhenWritten(QWidget *window, EditorModel *model);
