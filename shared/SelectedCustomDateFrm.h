#pragma once
// Date cells: a cell whose defined name contains "[DATE]" is filled through a small calendar
// ("选择日期") instead of being typed into. PickCellDate is called by the editor and the designer
// when the user is about to edit a cell; for a date cell the picker owns that edit.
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
// The date a cell's text stands for ("2021年03月05日", "2021-3-5", "2021/03/05"); invalid otherwise.
QDate ParseDateCellText(const QString &text);

// True when (col, row) of the current sheet is a date cell: the calendar was offered (opening on
// the cell's date, or today) and its outcome written as text. The caller then refuses its own
// in-cell edit, so no typed key lands in the cell. False for every other cell.
bool PickCellDate(TCell *cell, int col, int row);
