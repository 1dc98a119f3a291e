/*
 * Builds the date dialog and handles the two ways a date cell is filled. PickCellDate opens the
 * dialog over a date cell before an edit starts and writes the outcome. CommitCellDate reads text
 * typed into the cell through ReadTypedDate when the edit ends. Both write through DateCellText or
 * EmptyDateCellText, so a date lands in the cell the same way by either path, and both pick out
 * date cells by their defined name.
 */
#include "SelectedCustomDateFrm.h"

#include "CellDateTime.h"
#include "MessageService.h"
#include "ProjectVariables.h"
#include "TCell.h"

#include <QCalendarWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTextCharFormat>
#include <QVBoxLayout>

TSelectedCustomDateFrm::TSelectedCustomDateFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectedCustomDateFrm"));
    setWindowTitle(QStringLiteral("选择日期"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The calendar's own keyboard entry reads digits by its locale's sections and turns a typed
    // 2026-03-16 into another date without a word; dates are typed into the cell instead.
    calendar->setDateEditEnabled(false);
    QTextCharFormat weekend;
    weekend.setForeground(Qt::red);
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    left->addWidget(calendar);
    auto *todayRow = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    lblToday = new QLabel(QStringLiteral("\"今天\"：%1").arg(today.toString(QStringLiteral("yyyy-MM-dd"))), this);
    auto *btnToday = new QPushButton(QStringLiteral("今天"), this);
    btnToday->setAutoDefault(false);
    // Today is read again on each click, so a dialog left open past midnight still jumps to the
    // current day; the label keeps the date from when the dialog was built.
    connect(btnToday, &QPushButton::clicked, this, [this] { calendar->setSelectedDate(QDate::currentDate()); });
    todayRow->addWidget(lblToday);
    todayRow->addStretch();
    todayRow->addWidget(btnToday);
    left->addLayout(todayRow);
    layout->addLayout(left);

    auto *right = new QVBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    // OK is the only default button, so Enter picks the date rather than clearing or cancelling.
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto *clear = new QPushButton(QStringLiteral("清除日期(&C)"), this);
    clear->setObjectName(QStringLiteral("btnClear"));
    clear->setAutoDefault(false);
    cancel->setAutoDefault(false);
    right->addWidget(ok);
    right->addWidget(cancel);
    right->addWidget(clear);
    right->addStretch();
    layout->addLayout(right);
    connect(ok, &QPushButton::clicked, this, [this] { choose(Picked); });
    connect(cancel, &QPushButton::clicked, this, [this] { choose(Cancelled); });
    connect(clear, &QPushButton::clicked, this, [this] { choose(Cleared); });
    connect(calendar, &QCalendarWidget::activated, this, [this] { choose(Picked); });
    setFixedSize(sizeHint());
}

void TSelectedCustomDateFrm::choose(Outcome outcome)
{
    // Cleared also accepts, so callers tell Picked from Cleared only through outcome(). A dialog
    // closed any other way keeps the Cancelled it started with.
    m_outcome = outcome;
    if (outcome == Cancelled)
        reject();
    else
        accept();
}

QString DateCellText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy年MM月dd日"));
}

QString EmptyDateCellText()
{
    return QStringLiteral("    年  月  日");
}

QDate ReadTypedDate(const QString &text, const QDate &today)
{
    // Full-width digits and marks, as a Chinese input method may give them, read as plain ones.
    const QString t = text.normalized(QString::NormalizationForm_KC).trimmed();
    static const QRegularExpression full(QStringLiteral(
        "^([1-9][0-9]{3})\\s*(?:年|[-/.])\\s*([0-9]{1,2})\\s*(?:月|[-/.])\\s*([0-9]{1,2})\\s*(?:日|号)?$"));
    static const QRegularExpression compact(QStringLiteral("^([1-9][0-9]{3})([0-9]{2})([0-9]{2})$"));
    static const QRegularExpression monthDay(
        QStringLiteral("^([0-9]{1,2})\\s*(?:月|[-/.])\\s*([0-9]{1,2})\\s*(?:日|号)?$"));
    // The full form is tried before the compact one. An impossible day still passes the pattern,
    // but QDate then gives an invalid date, so "2026-02-30" reads invalid.
    for (const QRegularExpression *re : {&full, &compact}) {
        const QRegularExpressionMatch m = re->match(t);
        if (m.hasMatch())
            return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    const QRegularExpressionMatch m = monthDay.match(t);
    // A month and day alone take today's year, so "3-16" in 2026 gives 2026-03-16. Without a valid
    // today, the text reads invalid.
    if (m.hasMatch() && today.isValid())
        return QDate(today.year(), m.captured(1).toInt(), m.captured(2).toInt());
    return {};
}

namespace {

bool isDateCell(const TCell *cell, int col, int row, int sheet)
{
    return cell->GetCellName(col, row, sheet).contains(QString::fromLatin1(Variables::DateMarker));
}

// Above the cell as the form is placed, but never off the screen: below the cell when there is
// no room above, and pushed inside the screen's edges.
void placeOverCell(TSelectedCustomDateFrm &dialog, TCell *cell, int col, int row)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!cell->GetCellRect(col, row, left, top, right, bottom, true, true))
        return;
    const QPoint topLeft = cell->mapToGlobal(QPoint(left, top));
    const QPoint bottomLeft = cell->mapToGlobal(QPoint(left, bottom));
    const int frame = dialog.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int titleBar = dialog.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // move() places the outer frame, so the size adds both frame widths and the title bar to the
    // client size.
    const QSize size(dialog.width() + 2 * frame, dialog.height() + titleBar + 2 * frame);
    QScreen *screen = cell->screen() ? cell->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size * 4);
    int x = topLeft.x() + frame + 1;
    int y = topLeft.y() - frame - size.height() - 2;
    // Example: with the screen top at 0, a cell top at 100 and a dialog 300 high, y comes out
    // below 0, so the dialog goes 2 pixels below the cell's bottom instead.
    if (y < area.top())
        y = bottomLeft.y() + 2;
    // The max() keeps the clamp range valid when the dialog is wider or taller than the screen;
    // the dialog then sits at the left or top edge.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    dialog.move(x, y);
}

} // namespace

bool PickCellDate(TCell *cell, int col, int row)
{
    // A typed key goes into the cell's own editor: the calendar would take the keys that follow
    // into its keyboard entry and make a different date of them.
    if (!cell || cell->IsTypedEdit())
        return false;
    const int sheet = cell->GetCurSheet();
    if (!isDateCell(cell, col, row, sheet))
        return false;
    TSelectedCustomDateFrm dialog(cell->window());
    // The text DateCellText writes, such as 2026年03月16日, matches the full pattern, so the dialog
    // reopens on the date the cell shows. Any other text opens on today.
    const QDate shown = ReadTypedDate(cell->GetCellDisplayText(col, row, sheet));
    dialog.calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    placeOverCell(dialog, cell, col, row);
    // A cancel still returns true, so the caller drops its own edit and the cell keeps its value.
    if (Messages::execDialog(&dialog) != QDialog::Accepted || dialog.outcome() == TSelectedCustomDateFrm::Cancelled)
        return true;
    const QString text = dialog.outcome() == TSelectedCustomDateFrm::Cleared
                             ? EmptyDateCellText()
                             : DateCellText(dialog.calendar->selectedDate());
    const int current = cell->GetCurSheet();
    cell->SetCellNumType(col, row, current, 7);
    cell->SetCellText(col, row, current, text);
    return true;
}

int CommitCellDate(TCell *cell, int col, int row, int sheet, const QString &text)
{
    // No cell, or a cell that is not a date cell, gets CommitWrite, and the caller writes the
    // typed text as usual.
    if (!cell || !isDateCell(cell, col, row, sheet))
        return TCell::CommitWrite;
    QString marks = text;
    // marks is what remains after blanks and the 年, 月 and 日 marks are removed. Empty means no date
    // was typed, as with the blank template EmptyDateCellText writes, so committing that template
    // unchanged clears the date instead of refusing it.
    marks.remove(QRegularExpression(QStringLiteral("[\\s年月日]")));
    const QDate date = ReadTypedDate(text);
    // Example: "abc" leaves marks and no date, so it is refused with the message, while "3-16"
    // reads as a date in this year.
    if (!marks.isEmpty() && !date.isValid()) {
        Messages::information(cell->window(),
                              QStringLiteral("“%1”不是日期，单元格的内容没有改变。\n请按 2026-03-16、2026/3/16、"
                                             "2026年3月16日 或 20260316 的样式输入日期，今年的日期也可以只输入月日，如 3-16。")
                                  .arg(text));
        return TCell::CommitRefused;
    }
    // One undo step, written as the calendar writes a date; a cell formatted as a date keeps
    // its own date style.
    cell->CellOp161(0);
    if (marks.isEmpty()) {
        cell->SetCellNumType(col, row, sheet, cellctrl::NumText);
        cell->SetCellText(col, row, sheet, EmptyDateCellText());
    } else if (cell->GetCellNumType(col, row, sheet) == cellctrl::NumDate) {
        cell->SetCellDouble(col, row, sheet, cellctrl::toOleDate(date));
    } else {
        cell->SetCellNumType(col, row, sheet, cellctrl::NumText);
        cell->SetCellText(col, row, sheet, DateCellText(date));
    }
    cell->CellOp161(1);
    return TCell::CommitDone;
}
