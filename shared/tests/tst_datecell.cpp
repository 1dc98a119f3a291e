// Date cells: which cells open the calendar, what each button writes, where the calendar opens
// and stands, and that a typed key never lands in a date cell.
#include "CellView.h"
#include "MessageService.h"
#include "SelectedCustomDateFrm.h"
#include "TCell.h"

#include <QCalendarWidget>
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

TEST_F(DateCellTest, TypedKeysNeverLandInADateCell)
{
    // As the editor wires it: the picker takes the edit of a date cell.
    cell.connectAllowEditCell(&cell, [this](int col, int row, int &approve) {
        if (PickCellDate(&cell, col, row))
            approve = 0;
    });
    cell.resize(600, 400);
    cell.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    cellctrl::CellView *view = cell.view();
    cell.MoveToCell(2, 2);
    g_outcome = TSelectedCustomDateFrm::Cancelled;
    QTest::keyClicks(view, QStringLiteral("2026-03-20"));
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QString());

    g_outcome = TSelectedCustomDateFrm::Picked;
    g_pick = QDate(2026, 3, 20);
    QTest::keyClick(view, Qt::Key_2);
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QStringLiteral("2026年03月20日"));

    // Other cells still take typed text.
    cell.MoveToCell(5, 5);
    QTest::keyClicks(view, QStringLiteral("ab"));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(cell.GetCellText(5, 5, 0), QStringLiteral("ab"));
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
