/*
 * Shows message boxes and modal dialogs, or answers them without showing anything. ask() first
 * checks answerWithoutShowing(). In that mode the answer comes from a scripted list, a timed hold
 * or a fallback, and each call is appended to the process-wide ScriptState. Otherwise ask() builds
 * a QMessageBox from the kButtons table. While a question waits, shown or held, a QuestionScope
 * registers it so that dismiss() can find it by parent and text and close it.
 */
#include "MessageService.h"

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <QEventLoop>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

// answers are taken from the front; records build up until beginScript or clearRecords; handlers
// are keyed by a dialog's objectName.
struct ScriptState {
    bool scripted = false;
    QList<Messages::Button> answers;
    QList<Messages::Record> records;
    QHash<QString, Messages::DialogHandler> handlers;
    int holdMs = 0; // the next scripted question stays open this long (0: answered at once)
};

// A question on screen (or held open by a script), so that dismiss() can find it.
struct OpenQuestion {
    // Only compared by pointer, never dereferenced.
    QWidget *parent;
    QString text;
    std::function<void()> close;
};

// Holds addresses of OpenQuestion members owned by QuestionScope objects on the stack of waiting
// ask() calls.
QList<OpenQuestion *> &openQuestions()
{
    static QList<OpenQuestion *> open;
    return open;
}

// Registers a question for its lifetime.
class QuestionScope
{
public:
    // Registers the address of its own member. Copying is deleted because a copy would hold a
    // different address than the one registered.
    QuestionScope(QWidget *parent, const QString &text, std::function<void()> close)
        : m_question{parent, text, std::move(close)}
    {
        openQuestions().append(&m_question);
    }
    ~QuestionScope() { openQuestions().removeOne(&m_question); }
    QuestionScope(const QuestionScope &) = delete;
    QuestionScope &operator=(const QuestionScope &) = delete;

private:
    OpenQuestion m_question;
};

ScriptState &state()
{
    static ScriptState s;
    return s;
}

struct ButtonMap {
    Messages::Button ours;
    QMessageBox::StandardButton qt;
    const char16_t *text;
};

// The order fixes the order of buttons in the box and the priority in fallbackAnswer: Ok, then
// Yes, No, and so on.
constexpr ButtonMap kButtons[] = {
    {Messages::Ok, QMessageBox::Ok, u"确定"},
    {Messages::Yes, QMessageBox::Yes, u"是(&Y)"},
    {Messages::No, QMessageBox::No, u"否(&N)"},
    {Messages::Retry, QMessageBox::Retry, u"重试(&R)"},
    {Messages::Abort, QMessageBox::Abort, u"中止(&A)"},
    {Messages::Ignore, QMessageBox::Ignore, u"忽略(&I)"},
    {Messages::Discard, QMessageBox::Discard, u"不保存(&D)"},
    {Messages::Cancel, QMessageBox::Cancel, u"取消"},
};

// Under the test runner nothing may wait for a click: an unscripted box is answered like a
// scripted one (and reported), so a forgotten script fails the test instead of hanging it.
bool answerWithoutShowing()
{
    if (state().scripted)
        return true;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    return qEnvironmentVariableIntValue("QUARROW_TEST") != 0;
}

// For example, Yes|No with default Cancel gives Yes, since Yes comes before No in kButtons.
Messages::Button fallbackAnswer(unsigned buttons, Messages::Button defaultButton)
{
    if (buttons & defaultButton)
        return defaultButton;
    for (const ButtonMap &b : kButtons)
        if (buttons & b.ours)
            return b.ours;
    return Messages::Ok;
}

// What closing the box with Esc or the title bar means: Cancel, else No, else the only button.
Messages::Button escapeAnswer(unsigned buttons)
{
    if (buttons & Messages::Cancel)
        return Messages::Cancel;
    if (buttons & Messages::No)
        return Messages::No;
    // Abort comes next, then the first button in kButtons order: Retry|Ignore gives Retry.
    if (buttons & Messages::Abort)
        return Messages::Abort;
    return fallbackAnswer(buttons, Messages::Ok);
}

QMessageBox::Icon toQtIcon(Messages::Icon icon)
{
    switch (icon) {
    case Messages::Icon::Information: return QMessageBox::Information;
    case Messages::Icon::Question: return QMessageBox::Question;
    case Messages::Icon::Warning: return QMessageBox::Warning;
    case Messages::Icon::Critical: return QMessageBox::Critical;
    case Messages::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

namespace Messages {

Button ask(QWidget *parent, const QString &text, const QString &caption, Icon icon, unsigned buttons,
           Button defaultButton)
{
    // Zero buttons means a box with only Ok.
    if (buttons == 0)
        buttons = Ok;
    if (answerWithoutShowing()) {
        ScriptState &s = state();
        // A box with only Ok asks nothing, so it leaves the scripted answers to the questions.
        Button answer = fallbackAnswer(buttons, defaultButton);
        if (buttons == Ok) {
            answer = Ok;
        } else if (s.scripted && s.holdMs > 0) {
            const int ms = std::exchange(s.holdMs, 0);
            s.records.append(Record{text, caption, icon, buttons, escapeAnswer(buttons)});
            const qsizetype index = s.records.size() - 1;
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            // Declared after the loop, so it is unregistered before the loop its lambda refers to
            // is destroyed.
            QuestionScope open(parent, text, [&loop] { loop.quit(); });
            loop.exec();
            return s.records.value(index).answer;
        } else if (s.scripted && !s.answers.isEmpty()) {
            // The scripted answer is taken as it is, even when it is not among the buttons.
            answer = s.answers.takeFirst();
        }
        if (!s.scripted)
            std::fprintf(stderr, "Messages: unscripted box answered %u: %s | %s\n", unsigned(answer),
                         qPrintable(caption), qPrintable(text));
        // Every non-held call is recorded, including boxes with only Ok.
        s.records.append(Record{text, caption, icon, buttons, answer});
        return answer;
    }

    QMessageBox box(toQtIcon(icon), caption, text, QMessageBox::NoButton, parent);
    // Messages quote file and table names; "a<b>.vdpk" must not be taken for markup.
    box.setTextFormat(Qt::PlainText);
    // The Qt labels are replaced by the table's texts. The default is set only when it is among
    // the buttons.
    for (const ButtonMap &b : kButtons) {
        if (!(buttons & b.ours))
            continue;
        QPushButton *button = box.addButton(b.qt);
        button->setText(QString::fromUtf16(b.text));
        if (b.ours == defaultButton)
            box.setDefaultButton(button);
    }
    // The QPointer lets the close callback do nothing once the box is gone.
    QPointer<QMessageBox> guard(&box);
    QuestionScope open(parent, text, [guard] {
        if (guard)
            guard->reject();
    });
    box.exec();
    // When no listed button was clicked, as after dismiss() rejects the box, the answer is
    // escapeAnswer.
    QAbstractButton *clicked = box.clickedButton();
    for (const ButtonMap &b : kButtons)
        if ((buttons & b.ours) && clicked && box.standardButton(clicked) == b.qt)
            return b.ours;
    return escapeAnswer(buttons);
}

void dismiss(QWidget *parent, const QString &text)
{
    // Closing may run code that opens or closes other questions: work on a copy.
    const QList<OpenQuestion *> open = openQuestions();
    for (OpenQuestion *q : open) {
        if (openQuestions().contains(q) && q->parent == parent && q->text == text)
            q->close();
    }
}

void information(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, text, caption, Icon::Information, Ok);
}

void warning(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, text, caption, Icon::Warning, Ok);
}

void error(QWidget *parent, const QString &text, const QString &caption)
{
    ask(parent, text, caption, Icon::Critical, Ok);
}

bool confirm(QWidget *parent, const QString &text, const QString &caption)
{
    // With Yes|No, closing without a click gives No, so the result is false.
    return ask(parent, text, caption, Icon::Question, Yes | No, Yes) == Yes;
}

// Replaces the answers and clears the records, but holdMs and the handlers stay as they were.
void beginScript(const QList<Button> &answers)
{
    ScriptState &s = state();
    s.scripted = true;
    s.answers = answers;
    s.records.clear();
}

// Records stay, so a test can still inspect them after the script ends.
void endScript()
{
    ScriptState &s = state();
    s.scripted = false;
    s.holdMs = 0;
    s.answers.clear();
    s.handlers.clear();
}

bool isScripted()
{
    return state().scripted;
}

void pushAnswer(Button answer)
{
    state().answers.append(answer);
}

void holdNextQuestion(int ms)
{
    state().holdMs = ms;
}

const QList<Record> &records()
{
    return state().records;
}

QStringList recordTexts()
{
    QStringList texts;
    for (const Record &r : state().records)
        texts << r.text;
    return texts;
}

void clearRecords()
{
    state().records.clear();
}

void setDialogHandler(const QString &objectName, DialogHandler handler)
{
    if (handler)
        state().handlers.insert(objectName, handler);
    else
        state().handlers.remove(objectName);
}

// In answer mode the handler for the dialog's objectName runs, and -1 means none is registered.
// When shown, a widget that is not a QDialog also gives -1.
int execDialog(QWidget *dialog)
{
    if (!dialog)
        return -1;
    if (answerWithoutShowing()) {
        const DialogHandler handler = state().handlers.value(dialog->objectName());
        if (!handler) {
            std::fprintf(stderr, "Messages: no handler for dialog '%s'\n",
                         qPrintable(dialog->objectName()));
            return -1;
        }
        return handler(dialog);
    }
    if (auto *d = qobject_cast<QDialog *>(dialog))
        return d->exec();
    return -1;
}

} // namespace Messages
