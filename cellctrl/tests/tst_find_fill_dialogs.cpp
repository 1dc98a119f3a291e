// Find and replace (the search rules and the dialog) and the two fill dialogs: series and
// filling across sheets, each driven as a user presses its buttons.
#include "CellDateTime.h"
#include "CellFind.h"
#include "FillSeriesDialog.h"
#include "FillSheetsDialog.h"
#include "FindDialog.h"
#include "TCell.h"

#include "MessageService.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace cellctrl;

namespace {

// Presses 确定 as the user would: the dialog's own check runs and decides whether it closes.
int pressOk(QWidget *w)
{
    // The result is set to Rejected before the click, so a press that the dialog's own check
    // refuses reads as Rejected rather than as a result left over from an earlier press.
    // QDialog::accept sets Accepted only when the check lets the dialog close.
    auto *d = static_cast<QDialog *>(w);
    d->setResult(QDialog::Rejected);
    d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    return d->result();
}

// Each test runs inside a Messages script. Its dialogs are answered by the handlers the test
// registers, and the messages shown are recorded so the test can read them back with recordTexts.
class Scripted : public ::testing::Test
{
protected:
    void SetUp() override { Messages::beginScript(); }
    void TearDown() override { Messages::endScript(); }
    TCell cell;
};

// Two sheets with texts, a formula, a date, a button and a merged range:
//        A          B            C        D
//  1  "Alpha"    "beta"                 "ALPHA"
//  2  "x alpha"  =A1 (Alpha)   date    button "alpha"
//  3  merged A3:B3 "alpha"
// sheet 1: B2 "alpha"
void buildBook(TCell &c)
{
    // Gives the book a second sheet, index 1, whose B2 holds "alpha" below. The current sheet is
    // then set back to 0, so the cells without a sheet argument in later calls land on the first
    // sheet.
    c.InsertSheet(1, 1);
    c.SetCurSheet(0);
    c.SetCellText(1, 1, 0, QStringLiteral("Alpha"));
    c.SetCellText(2, 1, 0, QStringLiteral("beta"));
    c.SetCellText(4, 1, 0, QStringLiteral("ALPHA"));
    c.SetCellText(1, 2, 0, QStringLiteral("x alpha"));
    // A1's formula shows "Alpha". Find must match B2 by that shown value and not by the formula
    // text "A1".
    c.SetFormula(2, 2, 0, QStringLiteral("A1"));
    // The date is stored as an OLE day number and shown through the date style. The find cases
    // expect C2 to show "2024年5月6日".
    c.SetCellDouble(3, 2, 0, toOleDate(QDate(2024, 5, 6)));
    c.SetCellNumType(3, 2, 0, NumDate);
    c.SetCellDateStyle(3, 2, 0, 12);
    c.SetButtonCell(4, 2, 0, QStringLiteral("alpha"));
    c.SetCellText(1, 3, 0, QStringLiteral("alpha"));
    // The merge covers B3 after A3's text is set. The search never reports B3 as a match, and the
    // replace counts treat A3 as one cell.
    c.MergeCells(1, 3, 2, 3);
    c.SetCellText(2, 2, 1, QStringLiteral("alpha"));
    // History is cleared after moving to A1, so building the book is not an undo step. Tests can
    // then check that a single Undo empties the stack.
    c.MoveToCell(1, 1);
    c.workbook()->clearHistory();
}

} // namespace

TEST(FindRules, CellsAreFoundByWhatTheyShow)
{
    TCell c;
    buildBook(c);
    const Workbook &b = *c.workbook();
    // Each case is a cell on sheet 0, the text looked for, the two switches, and whether that cell
    // alone must match.
    struct Case { int col, row; const char *what; bool matchCase, whole, found; };
    const Case cases[] = {
        {1, 1, "alpha", false, false, true},
        {1, 1, "alpha", true, false, false},
        {1, 1, "Alpha", true, true, true},
        {1, 2, "alpha", false, true, false},     // part of the text only
        {1, 2, "alpha", false, false, true},
        {2, 2, "Alpha", true, true, true},       // a formula by its value
        {2, 2, "A1", false, false, false},       // not by its formula
        {3, 2, "2024年5月6日", false, true, true},  // a date as shown
        {4, 2, "alpha", false, true, true},      // a button by its caption
        {2, 1, "", false, false, false},         // nothing looked for finds nothing
        {2, 3, "alpha", false, false, false},    // covered by a merged range
    };
    for (const Case &k : cases) {
        FindOptions o;
        o.what = QString::fromUtf8(k.what);
        o.matchCase = k.matchCase;
        o.wholeCell = k.whole;
        // cellMatches tests one cell without moving anywhere. The streamed position and text name
        // the failing case.
        EXPECT_EQ(cellMatches(b, k.col, k.row, 0, o), k.found) << k.col << "," << k.row << " " << k.what;
    }
}

TEST(FindRules, TheSearchGoesRowByRowThenToTheNextSheetsAndRoundAgain)
{
    TCell c;
    buildBook(c);
    const Workbook &b = *c.workbook();
    FindOptions o;
    o.what = QStringLiteral("alpha");
    // on the sheet: A1, D1, A2, B2 (value), D2 (caption), A3 and round to A1
    const QVector<CellPos> order = {{0, 4, 1}, {0, 1, 2}, {0, 2, 2}, {0, 4, 2}, {0, 1, 3}, {0, 1, 1}};
    // Starting at A1 means A1 itself comes last. The search begins after the start cell, skips B1
    // "beta", the date in C2 and the covered B3, and then wraps round to A1.
    CellPos at{0, 1, 1};
    for (const CellPos &want : order) {
        const auto next = findNext(b, at, o);
        ASSERT_TRUE(next);
        EXPECT_EQ(*next, want) << want.col << "," << want.row;
        // Each found cell becomes the start of the next search, as repeated presses of Find do.
        at = *next;
    }
    // the workbook: after A3 of the first sheet comes B2 of the second, then A1 again
    o.allSheets = true;
    // CellPos is {sheet, col, row}. With allSheets set, the search leaves sheet 0 after A3 and
    // continues on sheet 1.
    EXPECT_EQ(*findNext(b, {0, 1, 3}, o), (CellPos{1, 2, 2}));
    // From sheet 1's last match the search wraps to the first sheet's first match.
    EXPECT_EQ(*findNext(b, {1, 2, 2}, o), (CellPos{0, 1, 1}));
    // the only match is found from itself
    o.what = QStringLiteral("beta");
    // B1 is the only "beta". A search started on it goes all the way round and returns B1 itself
    // rather than nothing.
    EXPECT_EQ(*findNext(b, {0, 2, 1}, o), (CellPos{0, 2, 1}));
    o.what = QStringLiteral("gamma");
    // No cell matches, so findNext returns an empty optional.
    EXPECT_FALSE(findNext(b, {0, 1, 1}, o));
}

TEST(FindRules, ReplacedTexts)
{
    // A null result means replacedText reports no match, which differs from a match replaced by
    // empty text.
    struct Case { const char *text, *what, *with; bool matchCase, whole; const char *result; };
    const Case cases[] = {
        {"Alpha alpha ALPHA", "alpha", "β", false, false, "β β β"},
        {"Alpha alpha ALPHA", "alpha", "β", true, false, "Alpha β ALPHA"},
        {"alpha", "alpha", "alphabet", false, true, "alphabet"},
        {"an alpha", "alpha", "x", false, true, nullptr},
        {"alpha", "ALPHA", "", false, false, ""},
        {"abc", "x", "y", false, false, nullptr},
    };
    // Without matchCase, every occurrence is replaced whatever its case. A whole-cell search
    // matches only when the entire text equals the sought text. In that case "an alpha" yields no
    // result at all, and "alpha" whole becomes "alphabet".
    for (const Case &k : cases) {
        FindOptions o;
        o.what = QString::fromUtf8(k.what);
        o.matchCase = k.matchCase;
        o.wholeCell = k.whole;
        const auto r = replacedText(QString::fromUtf8(k.text), o, QString::fromUtf8(k.with));
        // The empty-replacement case must still give a value, an empty string, and not "no match".
        ASSERT_EQ(r.has_value(), k.result != nullptr) << k.text;
        if (r) {
            EXPECT_EQ(*r, QString::fromUtf8(k.result)) << k.text;
        }
    }
}

TEST_F(Scripted, ReplaceAllIsOneStepAndLeavesLockedFormulasNumbersAndCaptions)
{
    buildBook(cell);
    // A2 is locked and the sheet protected, so the replacement must skip A2. History is cleared
    // afterwards, so the single Undo below takes back only the replacement.
    cell.SetCellInputMode(1, 2, 0, InputLocked);
    cell.LockSheet(0, QString());
    cell.workbook()->clearHistory();
    Messages::setDialogHandler(QStringLiteral("FindDialog"), [](QWidget *w) {
        auto *d = static_cast<FindDialog *>(w);
        EXPECT_TRUE(d->replaceMode());
        d->what->setText(QStringLiteral("alpha"));
        d->with->setText(QStringLiteral("甲"));
        // With scope index 1 the replacement also reaches B2 of sheet 1, as the checks below show.
        d->scope->setCurrentIndex(1);
        d->replaceAllButton->click();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(cell.FindDialog(1), 1);
    // Four cells are replaced: A1, D1, A3 and sheet 1's B2. That matches "共替换了4处".
    EXPECT_EQ(cell.GetCellText(1, 1, 0), QStringLiteral("甲"));
    EXPECT_EQ(cell.GetCellText(4, 1, 0), QStringLiteral("甲"));
    EXPECT_EQ(cell.GetCellText(1, 3, 0), QStringLiteral("甲"));
    EXPECT_EQ(cell.GetCellText(2, 2, 1), QStringLiteral("甲"));
    // Skipped: A2 is locked (one cell). B2's formula value and D2's button caption are the two
    // cells that show results. The C2 date does not contain "alpha".
    EXPECT_EQ(cell.GetCellText(1, 2, 0), QStringLiteral("x alpha"));       // locked
    EXPECT_EQ(cell.GetFormula(2, 2, 0), QStringLiteral("A1"));
    EXPECT_EQ(cell.GetCellDisplayText(2, 2, 0), QStringLiteral("甲"));     // follows A1
    EXPECT_EQ(cell.GetCellDisplayText(4, 2, 0), QStringLiteral("alpha"));  // caption
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("全部替换完毕，共替换了4处。\n1个单元格已加锁，没有替换。\n"
                                                     "2个单元格显示的是公式、数值或按钮的结果，没有替换。")});
    // One Undo restores cells on both sheets and empties the undo stack, so the whole replacement
    // was one step.
    cell.Undo();
    EXPECT_EQ(cell.GetCellText(1, 1, 0), QStringLiteral("Alpha"));
    EXPECT_EQ(cell.GetCellText(2, 2, 1), QStringLiteral("alpha"));
    EXPECT_EQ(cell.CanUndo(), 0);

    // Nothing to find: said, nothing changed.
    Messages::clearRecords();
    // Two presses: replace-all with nothing found reports that, and Find with an empty box asks
    // for text. Each is recorded as a message.
    Messages::setDialogHandler(QStringLiteral("FindDialog"), [](QWidget *w) {
        auto *d = static_cast<FindDialog *>(w);
        d->what->setText(QStringLiteral("gamma"));
        d->replaceAllButton->click();
        d->what->clear();
        d->findButton->click();
        return int(QDialog::Accepted);
    });
    // This run, which replaced nothing, returns 0. The run above that replaced cells returned 1.
    EXPECT_EQ(cell.FindDialog(1), 0);
    EXPECT_EQ(Messages::recordTexts(), (QStringList{QStringLiteral("找不到“gamma”。"), QStringLiteral("请输入要查找的内容。")}));
    EXPECT_EQ(cell.CanUndo(), 0);
}

TEST_F(Scripted, FindMovesToEachCellAndReplaceWorksOneCellAtATime)
{
    buildBook(cell);
    cell.SetCellInputMode(4, 1, 0, InputLocked);
    cell.LockSheet(0, QString());
    // The list is static because the handler captures nothing. It collects the current cell's
    // address after each press.
    static QStringList visited;
    visited.clear();
    Messages::setDialogHandler(QStringLiteral("FindDialog"), [](QWidget *w) {
        auto *d = static_cast<FindDialog *>(w);
        // The dialog's parent is the TCell, so the handler can read and move the current cell.
        auto *c = static_cast<TCell *>(d->parentWidget());
        EXPECT_FALSE(d->replaceMode());
        EXPECT_TRUE(d->replaceButton->isHidden());
        d->what->setText(QStringLiteral("ALPHA"));
        d->matchCase->setChecked(true);
        // Search starts from A1, the current cell. With matchCase on, only D1's "ALPHA" matches.
        d->findButton->click();            // only D1 matches in this case
        visited << c->GetCellAddress(c->GetCurCol(), c->GetCurRow());
        d->switchButton->click();
        EXPECT_TRUE(d->replaceMode());
        EXPECT_FALSE(d->replaceButton->isHidden());
        d->with->setText(QStringLiteral("乙"));
        // D1 is the current match but locked on a protected sheet. The refusal message is recorded
        // and D1 stays current.
        EXPECT_FALSE(d->replaceOne());     // D1 is locked: refused, the cell stays current
        visited << c->GetCellAddress(c->GetCurCol(), c->GetCurRow());
        d->matchCase->setChecked(false);
        d->wholeCell->setChecked(true);
        // With matchCase off and wholeCell on, B1 "beta" is not a match. A Replace press there
        // only searches onward, finding D1 and replacing nothing.
        c->MoveToCell(2, 1);
        EXPECT_FALSE(d->replaceOne());     // B1 does not match: the press only finds (D1)
        visited << c->GetCellAddress(c->GetCurCol(), c->GetCurRow());
        c->MoveToCell(2, 2);
        // B2 matches by the formula's shown value but cannot be replaced. The message names B2 and
        // the press moves on to D2, whose caption matches.
        EXPECT_FALSE(d->replaceOne());     // B2 shows a formula's value: said, on to D2
        visited << c->GetCellAddress(c->GetCurCol(), c->GetCurRow());
        c->MoveToCell(1, 1);
        // A1 matches whole-cell and is replaced. The press then finds the next match after A1,
        // which is D1.
        EXPECT_TRUE(d->replaceOne());      // A1 replaced, on to the next match
        visited << c->GetCellAddress(c->GetCurCol(), c->GetCurRow());
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(cell.FindDialog(0), 1);
    EXPECT_EQ(visited, (QStringList{"D1", "D1", "D1", "D2", "D1"}));
    EXPECT_EQ(cell.GetCellText(1, 1, 0), QStringLiteral("乙"));
    // The locked D1 keeps its text through every press.
    EXPECT_EQ(cell.GetCellText(4, 1, 0), QStringLiteral("ALPHA"));
    EXPECT_EQ(Messages::recordTexts(), (QStringList{TCell::LockedCellRefusal,
                                       QStringLiteral("单元格B2显示的是公式、数值或按钮的结果，不能替换。")}));
}

TEST_F(Scripted, SeriesDialogChecksItsNumbersBeforeItFills)
{
    cell.SetCellText(1, 1, 0, QStringLiteral("2"));
    cell.SetCellText(2, 2, 0, QStringLiteral("2024-1-30"));
    // Each case gives a selected block, series type and unit, step and stop texts, the message
    // expected (null means the dialog accepts), and the five cells shown along the block.
    struct Case { int col1, row1, col2, row2; int type, unit; const char *step, *stop; const char *message; QStringList shown; };
    const Case cases[] = {
        // a row block runs along the row by default
        {1, 1, 5, 1, SeriesOptions::Geometric, 0, "3", "", nullptr, {"2", "6", "18", "54", "162"}},
        {1, 1, 5, 1, SeriesOptions::Arithmetic, 0, "2.5", "8", nullptr, {"2", "4.5", "7", "", ""}},
        {1, 1, 5, 1, SeriesOptions::Arithmetic, 0, "abc", "", "步长值必须是数值。", {"2", "", "", "", ""}},
        {1, 1, 5, 1, SeriesOptions::Arithmetic, 0, "1", "十", "终止值必须是数值或日期。", {"2", "", "", "", ""}},
        // a column block runs down; dates by month with a date as the stop value
        {2, 2, 2, 6, SeriesOptions::Dates, SeriesOptions::Month, "1", "2024-4-1", nullptr,
         {"2024-1-30", "2024-2-29", "2024-3-30", "", ""}},
        {2, 2, 2, 6, SeriesOptions::Dates, SeriesOptions::Day, "1.5", "", "日期的步长值必须是整数。", {"2024-1-30", "", "", "", ""}},
        // nothing to start from: the reason is told, nothing changes
        {3, 1, 3, 4, SeriesOptions::Arithmetic, 0, "1", "", "选定区域的第一个单元格中没有可以开始序列的数值或日期。", {"", "", "", "", ""}},
    };
    // A static pointer lets the capture-less handler read the case being run.
    static const Case *current = nullptr;
    for (const Case &k : cases) {
        current = &k;
        Messages::clearRecords();
        cell.SelectRange(k.col1, k.row1, k.col2, k.row2);
        Messages::setDialogHandler(QStringLiteral("FillSeriesDialog"), [](QWidget *w) {
            auto *d = static_cast<FillSeriesDialog *>(w);
            // Direction defaults to 0 for a one-row block and to 1 otherwise.
            EXPECT_EQ(d->direction->checkedId(), current->row1 == current->row2 ? 0 : 1);
            d->type->button(current->type)->click();
            // Month example: from 2024-1-30 by one month, February 2024 has only 29 days, so
            // 2024-2-29 is shown. The next step is 2024-3-30, not 3-29, so each step is taken from
            // the start date. 2024-4-30 passes the stop 2024-4-1, so the fill stops after three
            // cells. Arithmetic example: 2, 4.5 and 7, then 9.5 passes the stop 8.
            d->unit->button(current->unit)->click();
            d->step->setText(QString::fromUtf8(current->step));
            d->stop->setText(QString::fromUtf8(current->stop));
            // pressOk runs the dialog's own check of the step and stop. A refused case must stay
            // open and record exactly one message.
            const int result = pressOk(w);
            EXPECT_EQ(result == QDialog::Accepted, current->message == nullptr) << current->step;
            return result;
        });
        EXPECT_EQ(cell.FillSeriesDialog(), k.message ? 0 : 1);
        EXPECT_EQ(Messages::recordTexts(), k.message ? QStringList{QString::fromUtf8(k.message)} : QStringList());
        QStringList shown;
        for (int i = 0; i < 5; ++i) {
            const bool across = k.row1 == k.row2;
            shown << cell.GetCellDisplayText(k.col1 + (across ? i : 0), k.row1 + (across ? 0 : i), 0);
        }
        EXPECT_EQ(shown, k.shown) << k.step;
        if (!k.message) {
            cell.Undo();   // one step takes the whole series back
            // The bool adds 1 to the column for a row block and 1 to the row for a column block.
            // This reads the series' second cell, which the one Undo must empty.
            EXPECT_EQ(cell.GetCellDisplayText(k.col1 + (k.row1 == k.row2), k.row1 + (k.row1 != k.row2), 0), QString());
        }
    }
}

TEST_F(Scripted, SeriesOverLockedCellsOfAProtectedSheetIsRefused)
{
    cell.SetCellText(1, 1, 0, QStringLiteral("1"));
    // A3 is locked on a protected sheet, inside the block A1:A4.
    cell.SetCellInputMode(1, 3, 0, InputLocked);
    cell.LockSheet(0, QString());
    cell.SelectRange(1, 1, 1, 4);
    Messages::setDialogHandler(QStringLiteral("FillSeriesDialog"), [](QWidget *w) { return pressOk(w); });
    EXPECT_EQ(cell.FillSeriesDialog(), 0);
    EXPECT_EQ(Messages::recordTexts(), QStringList{TCell::LockedCellRefusal});
    // The refusal covers the whole fill. A2, above the locked cell, is not filled either.
    EXPECT_EQ(cell.GetCellText(1, 2, 0), QString());
}

TEST_F(Scripted, FillAcrossSheetsGoesOnlyWhereEveryTickedSheetCanTakeIt)
{
    // With one sheet the call returns 0 and records the message without opening the dialog.
    EXPECT_EQ(cell.FillBetweenSheets(), 0);   // a single sheet: said, no dialog
    EXPECT_EQ(Messages::recordTexts(), QStringList{QStringLiteral("工作簿中只有这一张表页，没有可以填充的其他表页。")});
    // The book now has four sheets, indices 0 to 3. Sheet 3 is protected with C3 locked.
    cell.InsertSheet(1, 3);
    cell.SetCurSheet(0);
    cell.SetCellText(2, 2, 0, QStringLiteral("甲"));
    cell.SetCellText(3, 3, 0, QStringLiteral("乙"));
    cell.SetRows(2, 2);                        // the third sheet is too short for B2:C3
    cell.SetCellInputMode(3, 3, 3, InputLocked);
    cell.LockSheet(3, QString());
    cell.SelectRange(2, 2, 3, 3);
    static QVector<QVector<int>> tries;
    // Tries in order: none chosen, which asks for a choice; {1,2}, refused because sheet 2 is
    // smaller than B2:C3; {1,3}, refused because of the locked C3; then {1}, accepted. Each
    // refusal keeps the dialog open and records one message.
    tries = {{}, {1, 2}, {1, 3}, {1}};
    Messages::clearRecords();
    Messages::setDialogHandler(QStringLiteral("FillSheetsDialog"), [](QWidget *w) {
        auto *d = static_cast<FillSheetsDialog *>(w);
        // The dialog opens with every sheet but the current one chosen.
        EXPECT_EQ(d->chosenSheets(), (QVector<int>{1, 2, 3}));   // all but the current one
        for (const QVector<int> &t : tries) {
            d->choose(t);
            if (pressOk(w) == QDialog::Accepted)
                return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(cell.FillBetweenSheets(), 1);
    EXPECT_EQ(Messages::recordTexts(), (QStringList{QStringLiteral("请选择要填充的表页。"),
                                       QStringLiteral("表页“%1”没有所选区域那么大，不能填充。").arg(cell.GetSheetLabel(2)),
                                       QStringLiteral("表页“%1”受保护，所选区域中有加锁的单元格，不能填充。").arg(cell.GetSheetLabel(3))}));
    EXPECT_EQ(cell.GetCellText(2, 2, 1), QStringLiteral("甲"));
    EXPECT_EQ(cell.GetCellText(3, 3, 1), QStringLiteral("乙"));
    // Sheet 3's B2 is not locked, yet it stays empty. The refused try {1,3} filled nothing on any
    // sheet.
    EXPECT_EQ(cell.GetCellText(2, 2, 3), QString());
    EXPECT_EQ(cell.GetCurSheet(), 0);
    // One Undo removes the fill on sheet 1 and leaves the source on sheet 0.
    cell.Undo();
    EXPECT_EQ(cell.GetCellText(2, 2, 1), QString());
    EXPECT_EQ(cell.GetCellText(2, 2, 0), QStringLiteral("甲"));
}
