#pragma once
// Every file dialog of the suite runs through here. A dialog opens where the user last chose a
// file for the same purpose (projects, Excel files, seal pictures, ...), as desktop programs do;
// the folders are kept per user in the registry stand-in, so they last from one run to the next.
// The dialog is Qt's own (it speaks the program's language and locale) with its columns fitted to
// what they show, and it runs through the message service's dialog seam, so tests script it.
#include <QString>

class QFileDialog;
class QWidget;

namespace FileDialogs {

// The folder last used for `purpose` when it still exists, else `fallback`.
QString startFolder(const QString &purpose, const QString &fallback = {});
// Where a purpose starts before the user has chosen a folder for it: projects ("vdpk") in the
// program's projects folder, everything else (exports, pictures, lists) in the user's documents.
// Never the folder of another purpose.
QString defaultFolder(const QString &purpose);
// Keeps the folder of `path` for `purpose`: the path itself when it is a folder, else the folder
// it lies in.
void remember(const QString &purpose, const QString &path);

enum class Start {
    Remembered, // the folder last used for the purpose, else the purpose's default folder; a
                // folder the caller set counts for nothing
    AsSet,      // the caller's folder stands (it shows what the user is working on now, or is the
                // caller's own startFolder(purpose, fallback))
};

// Runs `dialog`, set up by the caller (title, mode, filters, file name, object name): it starts
// in the folder `start` says, and an accepted choice is remembered for `purpose`. Returns the
// dialog's result.
int exec(QFileDialog &dialog, const QString &purpose, Start start = Start::Remembered);

// Sets `dialog` up to show the program's own dialog with fitted columns; exec() does this, and
// it is public for dialogs shown otherwise.
void prepare(QFileDialog &dialog);

} // namespace FileDialogs
