// DesignFolio2 through the built libFoliowright.so, loaded from the program folder the way the
// main program loads it for each request.
#include "CellUtils.h"
#include "TCell.h"
#include "support/SheetFixtures.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLibrary>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using DesignFn = int (*)(void *, const char *, const char *, char **, int, unsigned);
using FreeFn = void (*)(void *);

// One request: load, call, unload, as the host does.
struct Request {
    int result = -1;
    QByteArray out;
    bool outWasSet = false;
};

Request callDesigner(const char *sheetIn, bool passOut = true, unsigned flags = 0)
{
    Request r;
    QLibrary lib(QStringLiteral(QUARROW_APP_DIR "/libFoliowright.so"));
    lib.setLoadHints(QLibrary::PreventUnloadHint);
    EXPECT_TRUE(lib.load()) << qPrintable(lib.errorString());
    auto design = reinterpret_cast<DesignFn>(lib.resolve("DesignFolio2"));
    auto release = reinterpret_cast<FreeFn>(lib.resolve("FoliowrightFree"));
    if (!design || !release)
        return r;
    char *out = reinterpret_cast<char *>(0x1);   // must be reset by the call
    r.result = design(nullptr, "二号表", sheetIn, passOut ? &out : nullptr, 0, flags);
    if (passOut) {
        r.outWasSet = out != nullptr;
        if (out && out != reinterpret_cast<char *>(0x1)) {
            r.out = QByteArray(out);
            release(out);
        }
    }
    lib.unload();
    return r;
}

QWidget *findTopLevel(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            return w;
    return nullptr;
}

// Lets the designer's windows really show: the message service shows boxes when the process does
// not say it is the test runner.
class RealWindows
{
public:
    RealWindows() : m_saved(qgetenv("QUARROW_TEST")) { qunsetenv("QUARROW_TEST"); }
    ~RealWindows() { qputenv("QUARROW_TEST", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

TEST(DesignFolio2Export, NothingIsHandedOutUnlessTheUserSaved)
{
    const QByteArray sheet = plainSheet();
    struct Case { const char *name; const char *in; bool passOut; };
    const Case cases[] = {
        {"no place for the result", sheet.constData(), false},
        {"text that is no sheet text", "@@ no sheet text @@", true},
        {"no text at all", nullptr, true},
        // Under the test runner the library's own modal run is not shown: nothing was saved.
        {"a sheet nobody saved", sheet.constData(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Request r = callDesigner(c.in, c.passOut);
        EXPECT_EQ(r.result, 0);
        EXPECT_FALSE(r.outWasSet);
    }
}

TEST(DesignFolio2Export, RealModalRoundTripTypesSavesAndAnswersTheCloseQuestion)
{
    RealWindows real;
    bool timedOut = false;
    bool answered = false;
    QStringList questions;

    // The user: type into the first cell, save, close, answer Yes.
    std::function<void()> answerQuestion = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            box = qobject_cast<QMessageBox *>(findTopLevel("QMessageBox"));
        if (!box) {
            QTimer::singleShot(20, answerQuestion);
            return;
        }
        questions << box->text();
        answered = true;
        box->button(QMessageBox::Yes)->click();
    };
    std::function<void()> act = [&] {
        QWidget *frm = findTopLevel("TCellDesignerFrm");
        if (!frm) {
            QTimer::singleShot(20, act);
            return;
        }
        EXPECT_EQ(frm->windowTitle(), QStringLiteral("二号表"));
        auto *view = frm->findChild<QAbstractScrollArea *>();
        ASSERT_NE(view, nullptr);
        QTest::keyClicks(view, QStringLiteral("xyz"));
        QTest::keyClick(view, Qt::Key_Return);
        frm->findChild<QAction *>(QStringLiteral("FileSave"))->trigger();
        QTimer::singleShot(20, answerQuestion);
        frm->findChild<QAction *>(QStringLiteral("FileBack"))->trigger();
    };
    QTimer::singleShot(0, act);
    // Never hang: close whatever is still open.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                d->done(0);
    });
    watchdog.start(30000);

    const Request r = callDesigner(plainSheet().constData());
    watchdog.stop();
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(answered);
    EXPECT_EQ(questions, QStringList{QStringLiteral("二号表 文件已经改变。\n\n想保存文件吗？")});
    ASSERT_EQ(r.result, 1);
    TCell back;
    ASSERT_TRUE(loadInto(back, r.out));
    EXPECT_EQ(back.GetCellText(1, 1, 0), QStringLiteral("xyz"));
    EXPECT_EQ(findTopLevel("TCellDesignerFrm"), nullptr);
}
