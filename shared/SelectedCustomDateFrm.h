#pragma once
// Date cells: a cell whose defined name contains "[DATE]" is filled through a small calendar
// ("选择日期"), or typed in as a clerk writes dates. PickCellDate is called by the editor and the
// designer when the user is about to edit a cell, CommitCellDate when a typed edit ends.
#include <QDate>
#include <QDialog>

class QCalendarWidget;
class QLabel;
class TCell;

class TSelectedCustomDateFrm : public QDialog
{
    Q_OBJECT
public:
    enum Outcome { Cancelled, Picked, Cleared };

    explicit TSelectedCustomDateFrm(QWidget *parent = nullptr);

    QCalendarWidget *calendar = nullptr;
    QLabel *lblToday = nullptr;
    Outcome outcome() const { return m_outcome; }
    void choose(Outcome outcome);

private:
    Outcome m_outcome = Cancelled;
};

// The text written for a picked date, "yyyy年mm月dd日", and for "清除日期(&C)".
QString DateCellText(const QDate &date);
QString EmptyDateCellText();
// The date a text stands for as a clerk types it: 2026-03-16, 2026/3/16, 2026.3.16,
// 2026年3月16日, 20260316, or a month and day of `today`'s year (3-16, 3/16, 3月16日); full-width
// digits and marks count as their plain forms. Invalid for any other text and for a day the
// calendar does not have (2026-02-30).
QDate ReadTypedDate(const QString &text, const QDate &today = QDate::currentDate());

// True when (col, row) of the current sheet is a date cell and the calendar was offered (opening
// on the cell's date, or today) and its outcome written as text: the caller then refuses its own
// in-cell edit. False for every other cell, and for a date cell whose edit a typed key begins:
// that text goes into the cell's editor and is read by CommitCellDate when the edit ends.
bool PickCellDate(TCell *cell, int col, int row);

// An in-cell edit of (col, row, sheet) ends with `text` (the OnCommitCellEdit event). For a date
// cell the text is read as a date and written as the calendar writes one (a cell formatted as a
// date keeps its date style); an empty text clears the date as "清除日期(&C)" does; any other
// text is refused with a message and the cell keeps its value. Returns the TCell::CommitAnswer.
int CommitCellDate(TCell *cell, int col, int row, int sheet, const QString &text);
