// Date cells: which cells open the calendar, what each button writes, where the calendar opens
// and stands, and how a date typed into the cell is read or refused.
#include "CellView.h"
#include "MessageService.h"
#include "SelectedCustomDateFrm.h"
#include "TCell.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QInputMethodEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TSelectedCustomDateFrm::Outcome g_outcome = TSelectedCustomDateFrm::Picked;
QDate g_pick;
QDate g_shown;
QRect g_placed;
int g_opened = 0;

int answer(QWidget *w)
{
    auto *d = static_cast<TSelectedCustomDateFrm *>(w);
    ++g_opened;
    g_shown = d->calendar->selectedDate();
    g_placed = QRect(d->pos(), d->size());
    if (g_pick.isValid())
        d->calendar->setSelectedDate(g_pick);
    d->choose(g_outcome);
    return g_outcome == TSelectedCustomDateFrm::Cancelled ? QDialog::Rejected : QDialog::Accepted;
}

struct DateCellTest : ::testing::Test {
    void SetUp() override
    {
        Messages::beginScript();
        Messages::setDialogHandler(QStringLiteral("SelectedCustomDateFrm"), answer);
        g_outcome = TSelectedCustomDateFrm::Picked;
        g_pick = {};
        g_opened = 0;
        cell.DefineName(QStringLiteral("[DATE][1]"), 2, 2, 0);
        cell.DefineName(QStringLiteral("开工[date]"), 3, 3, 0);
        cell.DefineName(QStringLiteral("开工日期[DATE]"), 4, 4, 0);
    }
    void TearDown() override { Messages::endScript(); }
    TCell cell;
};

TEST_F(DateCellTest, OnlyNamesHoldingTheUpperCaseMarkerOpenTheCalendar)
{
    EXPECT_TRUE(PickCellDate(&cell, 2, 2));
    EXPECT_TRUE(PickCellDate(&cell, 4, 4));
    EXPECT_FALSE(PickCellDate(&cell, 3, 3));
    EXPECT_FALSE(PickCellDate(&cell, 5, 5));
    EXPECT_FALSE(PickCellDate(nullptr, 2, 2));
    EXPECT_EQ(g_opened, 2);
}

TEST_F(DateCellTest, EachButtonWritesItsText)
{
    g_pick = QDate(2021, 3, 5);
    ASSERT_TRUE(PickCellDate(&cell, 2, 2));
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QStringLiteral("2021年03月05日"));
    EXPECT_EQ(cell.GetCellNumType(2, 2, 0), 7);

    g_outcome = TSelectedCustomDateFrm::Cleared;
    ASSERT_TRUE(PickCellDate(&cell, 4, 4)); // an empty cell gets the empty date form too
    EXPECT_EQ(cell.GetCellText(4, 4, 0), QStringLiteral("    年  月  日"));

    cell.SetCellText(2, 2, 0, QStringLiteral("旧"));
    cell.SetCellNumType(2, 2, 0, 1);
    g_outcome = TSelectedCustomDateFrm::Cancelled;
    EXPECT_TRUE(PickCellDate(&cell, 2, 2));
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QStringLiteral("旧"));
    EXPECT_EQ(cell.GetCellNumType(2, 2, 0), 1);
}

TEST_F(DateCellTest, OpensOnTheCellsDateOrToday)
{
    const struct { const char *text; QDate shown; } cases[] = {
        {"2021年03月05日", QDate(2021, 3, 5)}, {"2020-2-29", QDate(2020, 2, 29)}, {"2019/12/01", QDate(2019, 12, 1)},
        {"    年  月  日", QDate::currentDate()}, {"", QDate::currentDate()}, {"2021年13月05日", QDate::currentDate()},
    };
    g_outcome = TSelectedCustomDateFrm::Cancelled;
    for (const auto &c : cases) {
        cell.SetCellText(2, 2, 0, QString::fromUtf8(c.text));
        PickCellDate(&cell, 2, 2);
        EXPECT_EQ(g_shown, c.shown) << c.text;
    }
}

TEST_F(DateCellTest, CalendarStaysOnTheScreen)
{
    // A cell at the very top of the screen: there is no room above it.
    cell.resize(600, 400);
    cell.move(0, 0);
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    g_outcome = TSelectedCustomDateFrm::Cancelled;
    PickCellDate(&cell, 2, 2);
    const QRect screen = cell.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(g_placed)) << g_placed.x() << "," << g_placed.y();
}

TEST(TypedDate, ReadsWhatAClerkTypes)
{
    const QDate today(2026, 5, 20);
    const struct { const char *text; QDate date; } cases[] = {
        {"2026-03-16", QDate(2026, 3, 16)}, {"2026/3/16", QDate(2026, 3, 16)}, {"2026.3.16", QDate(2026, 3, 16)},
        {"2026年3月16日", QDate(2026, 3, 16)}, {"2026年03月16日", QDate(2026, 3, 16)},
        {" 2026 年 3 月 16 日 ", QDate(2026, 3, 16)}, {"2026年3月16号", QDate(2026, 3, 16)},
        {"20260316", QDate(2026, 3, 16)}, {"２０２６－０３－１６", QDate(2026, 3, 16)},
        {"3-16", QDate(2026, 3, 16)}, {"3/16", QDate(2026, 3, 16)}, {"3月16日", QDate(2026, 3, 16)},
        {"12.31", QDate(2026, 12, 31)}, {"2024-2-29", QDate(2024, 2, 29)},
        // no date: words, parts of dates, days the calendar lacks, years it does not write
        {"abc", {}}, {"", {}}, {"    年  月  日", {}}, {"2026-03", {}}, {"2026", {}}, {"316", {}},
        {"2026-02-30", {}}, {"2-29", {}}, {"2026-13-01", {}}, {"0260-12-06", {}}, {"2026031", {}},
        {"202603160", {}}, {"2026-03-16 8:00", {}}, {"3-16-2026", {}}, {"１２３", {}}, {"٢٠٢٦-٠٣-١٦", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadTypedDate(QString::fromUtf8(c.text), today), c.date) << c.text;
}

// Keys as a user gives them: plain characters from the keyboard, the others (年, 月, 日) as a
// Chinese input method hands them over.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(w, char(ch.unicode()));
        } else {
            QInputMethodEvent event;
            event.setCommitString(QString(ch));
            QApplication::sendEvent(w, &event);
        }
    }
}

// As the editor and the designer wire it.
struct TypedDateCellTest : DateCellTest {
    void SetUp() override
    {
        DateCellTest::SetUp();
        cell.connectAllowEditCell(&cell, [this](int col, int row, int &approve) {
            if (PickCellDate(&cell, col, row))
                approve = 0;
        });
        cell.connectCommitCellEdit(&cell, [this](int col, int row, int sheet, QString &text, int &answer) {
            answer = CommitCellDate(&cell, col, row, sheet, text);
        });
        cell.resize(600, 400);
        cell.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
        view = cell.view();
    }
    void typeInto(int col, int row, const QString &keys)
    {
        cell.MoveToCell(col, row);
        typeText(view, keys);
        QTest::keyClick(view, Qt::Key_Return);
    }
    cellctrl::CellView *view = nullptr;
};

TEST_F(TypedDateCellTest, TypedKeysGoIntoTheCellAndAreReadAsADate)
{
    cell.SetCellText(2, 2, 0, QStringLiteral("2021年03月05日"));
    cell.MoveToCell(2, 2);
    QTest::keyClicks(view, QStringLiteral("2026/3/16"));
    EXPECT_EQ(g_opened, 0) << "the calendar does not take the keys";
    EXPECT_TRUE(view->isEditing());
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QStringLiteral("2026年03月16日"));
    EXPECT_EQ(cell.GetCellNumType(2, 2, 0), 7);
    EXPECT_TRUE(Messages::records().isEmpty());
    cell.Undo();
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QStringLiteral("2021年03月05日")) << "one undo step";

    // Through a Chinese input method from the first character on.
    typeInto(2, 2, QStringLiteral("２０２６年3月16日"));
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QStringLiteral("2026年03月16日"));
    EXPECT_EQ(g_opened, 0);

    // A cell formatted as a date keeps its date style (12: 1997年3月4日).
    cell.SetCellNumType(4, 4, 0, 3);
    cell.SetCellDateStyle(4, 4, 0, 12);
    typeInto(4, 4, QStringLiteral("20260316"));
    EXPECT_EQ(cell.GetCellDisplayText(4, 4, 0), QStringLiteral("2026年3月16日"));
    EXPECT_EQ(cell.GetCellNumType(4, 4, 0), 3);

    // Nothing typed over a date clears it as "清除日期(&C)" does.
    cell.MoveToCell(2, 2);
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QStringLiteral("    年  月  日"));

    // F2 and a double click still open the calendar.
    g_outcome = TSelectedCustomDateFrm::Cancelled;
    cell.MoveToCell(2, 2);
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(g_opened, 1);
    EXPECT_FALSE(view->isEditing());
}

TEST_F(TypedDateCellTest, ATextThatIsNoDateIsRefusedAndTheCellKeepsItsValue)
{
    cell.SetCellText(2, 2, 0, QStringLiteral("2021年03月05日"));
    cell.SetModified(0);
    typeInto(2, 2, QStringLiteral("abc"));
    ASSERT_EQ(Messages::records().size(), 1);
    EXPECT_TRUE(Messages::records()[0].text.contains(QStringLiteral("“abc”不是日期")));
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QStringLiteral("2021年03月05日"));
    // The typed text waits in the editor for another try.
    ASSERT_TRUE(view->isEditing());
    EXPECT_EQ(cell.GetCurRow(), 2);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    typeText(view, QStringLiteral("3月16日"));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QDate::currentDate().toString(QStringLiteral("yyyy年03月16日")));

    // Ended another way (a save commits the edit), a refused text is dropped, with its message.
    Messages::clearRecords();
    cell.MoveToCell(2, 2);
    QTest::keyClicks(view, QStringLiteral("2026-02-30"));
    cell.CommitCellEdit();
    EXPECT_EQ(Messages::records().size(), 1);
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QDate::currentDate().toString(QStringLiteral("yyyy年03月16日")));

    // Other cells take any text.
    Messages::clearRecords();
    typeInto(5, 5, QStringLiteral("abc"));
    EXPECT_EQ(cell.GetCellText(5, 5, 0), QStringLiteral("abc"));
    EXPECT_TRUE(Messages::records().isEmpty());
}

// QUARROW_SHOT_DIR: a picture of the calendar to look at.
TEST(DateCellPicture, Screenshot)
{
    const QString dir = qEnvironmentVariable("QUARROW_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP();
    TSelectedCustomDateFrm dialog;
    dialog.calendar->setSelectedDate(QDate(2021, 3, 5));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.grab().save(dir + QStringLiteral("/datepicker.png"));
}

} // namespace
