/*
 * Checks the scripted mode of the Messages service. beginScript queues answers, and each ask takes
 * the next one; when none are left it takes the default button, or else the first one offered.
 * Every box is kept in records() with its text, caption, icon, buttons and answer. Dialogs run
 * only through a handler registered by object name, and endScript drops those handlers. Even
 * outside a script, a box under the test runner answers at once and is recorded.
 */
#include "MessageService.h"

#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Messages;

namespace {

class MessageServiceTest : public ::testing::Test
{
protected:
    // Ends the script after every test, so queued answers and dialog handlers cannot reach the
    // next test.
    void TearDown() override { endScript(); }
};

int acceptWithName(QWidget *dialog)
{
    // findChild gives the dialog's first QLineEdit; the test dialog has exactly one.
    dialog->findChild<QLineEdit *>()->setText(QStringLiteral("工程一"));
    return QDialog::Accepted;
}

} // namespace

TEST_F(MessageServiceTest, ScriptedAnswersAreTakenInOrderThenTheDefault)
{
    beginScript({No, Retry});
    EXPECT_TRUE(isScripted());
    EXPECT_EQ(ask(nullptr, "t1", "c1", Icon::Question, Yes | No, Yes), No);
    // pushAnswer adds to the end of the queue, so Cancel comes after the Retry already waiting.
    pushAnswer(Cancel);
    EXPECT_EQ(ask(nullptr, "t2", "c2", Icon::Warning, Retry | Cancel, Cancel), Retry);
    EXPECT_EQ(ask(nullptr, "t3", "c3", Icon::Warning, Retry | Cancel, Retry), Cancel);
    // Script used up: the default button, or the first button when the default is not offered.
    EXPECT_EQ(ask(nullptr, "t4", "c4", Icon::Question, Yes | No, No), No);
    EXPECT_EQ(ask(nullptr, "t5", "c5", Icon::Question, Yes | No), Yes);

    // Boxes answered by default are recorded as well, so all five calls appear.
    ASSERT_EQ(records().size(), 5);
    const Record &r = records().at(1);
    EXPECT_EQ(r.text, QStringLiteral("t2"));
    EXPECT_EQ(r.caption, QStringLiteral("c2"));
    EXPECT_EQ(r.icon, Icon::Warning);
    EXPECT_EQ(r.buttons, unsigned(Retry | Cancel));
    EXPECT_EQ(r.answer, Retry);
    clearRecords();
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(MessageServiceTest, ShorthandsRecordTheirBoxes)
{
    // The three one-button boxes leave the scripted No in the queue. The first confirm takes it;
    // the second finds the queue empty and gets Yes.
    beginScript({No});
    information(nullptr, QStringLiteral("升级程序不存在!"), QStringLiteral("Virelle软件"));
    warning(nullptr, "w");
    error(nullptr, "e");
    EXPECT_FALSE(confirm(nullptr, QStringLiteral("您确认要退出系统吗？")));
    EXPECT_TRUE(confirm(nullptr, "again"));
    ASSERT_EQ(records().size(), 5);
    EXPECT_EQ(records()[0].icon, Icon::Information);
    EXPECT_EQ(records()[0].caption, QStringLiteral("Virelle软件"));
    EXPECT_EQ(records()[0].buttons, unsigned(Ok));
    // Without a caption, warning, error and confirm each fill in their own caption, as the later
    // checks show.
    EXPECT_EQ(records()[1].caption, QStringLiteral("提示"));
    EXPECT_EQ(records()[2].icon, Icon::Critical);
    EXPECT_EQ(records()[2].caption, QStringLiteral("错误"));
    EXPECT_EQ(records()[3].icon, Icon::Question);
    EXPECT_EQ(records()[3].buttons, unsigned(Yes | No));
    EXPECT_EQ(records()[3].caption, QStringLiteral("确认"));
    EXPECT_EQ(records()[4].answer, Yes);
}

TEST_F(MessageServiceTest, DialogsRunTheirHandlerOrFailWithoutShowing)
{
    beginScript();
    QDialog dialog;
    dialog.setObjectName("NewProjectForm");
    auto *edit = new QLineEdit(&dialog);

    // Without a handler, the dialog fails with -1 and is never shown.
    EXPECT_EQ(execDialog(&dialog), -1);
    EXPECT_FALSE(dialog.isVisible());

    // Handlers are looked up by the dialog's objectName, and their return value becomes
    // execDialog's result.
    setDialogHandler("NewProjectForm", acceptWithName);
    EXPECT_EQ(execDialog(&dialog), int(QDialog::Accepted));
    EXPECT_EQ(edit->text(), QStringLiteral("工程一"));

    setDialogHandler("NewProjectForm", nullptr);
    EXPECT_EQ(execDialog(&dialog), -1);

    // Handlers do not outlive the script.
    setDialogHandler("NewProjectForm", acceptWithName);
    // A handler set before endScript is gone after a new beginScript.
    endScript();
    beginScript();
    EXPECT_EQ(execDialog(&dialog), -1);
    EXPECT_EQ(execDialog(nullptr), -1);
}

// Under the test runner an unscripted box must not block: it answers the default and is recorded.
TEST_F(MessageServiceTest, UnscriptedBoxUnderTestRunnerDoesNotBlock)
{
    // The fixture starts scripted only when a test calls beginScript. Clearing the records here
    // keeps the count below to this one box.
    endScript();
    clearRecords();
    ASSERT_FALSE(isScripted());
    EXPECT_EQ(ask(nullptr, "q", "c", Icon::Question, Yes | No, No), No);
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records().first().text, QStringLiteral("q"));
}
