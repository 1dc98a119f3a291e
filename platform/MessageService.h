#pragma once
// Every message box and question of the programs goes through here. In the application it shows
// a QMessageBox; in tests a script gives the answers and records what would have been shown, so
// no test ever waits on a modal loop.
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace Messages {

enum class Icon { None, Information, Question, Warning, Critical };

// Buttons and answers share one set of values (like the Windows IDOK ... IDNO answers).
enum Button : unsigned {
    Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8, Retry = 0x10, Abort = 0x20, Ignore = 0x40,
    Discard = 0x80,
};

struct Record {
    QString text;
    QString caption;
    Icon icon = Icon::None;
    unsigned buttons = Ok;
    Button answer = Ok;
};

// Shows `text` with `caption`; returns the button chosen. With only Ok the answer is Ok.
Button ask(QWidget *parent, const QString &text, const QString &caption, Icon icon,
           unsigned buttons, Button defaultButton = Ok);

// Closes the question with `text` open over `parent`, as Escape would close it: for a question
// whose reason has gone away while it was shown. Nothing happens when none is open.
void dismiss(QWidget *parent, const QString &text);

// Shorthands for the common boxes.
void information(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("提示"));
void warning(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("提示"));
void error(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("错误"));
bool confirm(QWidget *parent, const QString &text, const QString &caption = QStringLiteral("确认")); // Yes/No

// Test seam. While scripted, nothing is shown: each call is appended to records() and takes the
// next scripted answer (or the default button when the script is empty); a box with only Ok
// takes no scripted answer. beginScript clears the
// records; endScript forgets the answers left and the dialog handlers. Without a script, a run
// under the test runner (QUARROW_TEST set) or without a QApplication never shows a box either:
// it answers with the default, records the box and says so on stderr.
void beginScript(const QList<Button> &answers = {});
void endScript();
bool isScripted();
void pushAnswer(Button answer);
// The next scripted question stays open, with the event loop running, until dismiss() closes it
// or `ms` pass; it then takes the answer Escape gives. Stands for a user who leaves it open.
void holdNextQuestion(int ms = 30000);
const QList<Record> &records();
// The texts of records(), in order.
QStringList recordTexts();
void clearRecords();

// Modal dialogs other than message boxes use this: when scripted, a dialog's exec() is replaced
// by the registered handler for its objectName (the handler may fill fields, then returns the
// dialog's result code). Returns -1 when no handler is registered, so the caller can fail the test.
using DialogHandler = int (*)(QWidget *dialog);
void setDialogHandler(const QString &objectName, DialogHandler handler);
int execDialog(QWidget *dialog); // QDialog::exec() in the app; the handler when scripted

} // namespace Messages
