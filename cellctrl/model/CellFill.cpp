/*
 * Copies cell content over a block and builds number, date and numbered-text series, writing every
 * change through Workbook's modifyCell between beginBulk and endBulk. filled decides which fields
 * move from a source cell into a target. fillBlock and fillBetweenSheets pair each target with its
 * source. fillSeries asks lineSeries for a generator per line and writes the values it yields.
 * seriesBlock runs before any write: it checks the options and, for a single cell, counts how far
 * the series reaches, so fillSeries can grow the sheet to fit.
 */
#include "CellFill.h"

#include "CellDateTime.h"
#include "FormulaRewrite.h"

#include <QPoint>
#include <QRegularExpression>

#include <cmath>
#include <variant>

namespace cellctrl {

namespace {

// What a fill carries from the source cell into a target cell.
Cell filled(const Cell &source, const Cell &target, int dcol, int drow)
{
    // Starts from the target, so every field not assigned below stays the target's own.
    Cell c = target;
    c.text = source.text;
    c.number = source.number;
    // An empty formula stays empty; a non-empty one moves by (dcol, drow) as a copy would move it,
    // e.g. drow 3 for the cell three rows below its source.
    c.formula = source.formula.isEmpty() ? QString() : formula::shiftFormula(source.formula, dcol, drow);
    c.format = source.format;
    c.kind = source.kind;
    c.dropItems = source.dropItems;
    c.dropStyle = source.dropStyle;
    c.buttonText = source.buttonText;
    return c;
}

// Cells that a merged range covers without being its top-left cell show nothing of their own.
bool hiddenByMerge(const Workbook &book, int col, int row, int sheet)
{
    const auto m = book.mergeAt(col, row, sheet);
    // True only for a covered cell that is not the merge's top-left corner; an unmerged cell or
    // the corner itself gets filled.
    return m && (m->col1 != col || m->row1 != row);
}

void fillFrom(Workbook &book, int sheet, int fromCol, int fromRow, int col, int row)
{
    if ((col == fromCol && row == fromRow) || hiddenByMerge(book, col, row, sheet))
        return;
    // Read as a copy before modifyCell runs, so the source stays intact; the offsets col - fromCol
    // and row - fromRow move its formula.
    const Cell source = book.cell(fromCol, fromRow, sheet);
    book.modifyCell(col, row, sheet, [&](Cell &c) { c = filled(source, c, col - fromCol, row - fromRow); });
}

bool validBlock(const Workbook &book, int sheet, const CellRange &r)
{
    return r.isValid() && book.isValidCell(r.col1, r.row1, sheet) && book.isValidCell(r.col2, r.row2, sheet);
}

} // namespace

bool fillBlock(Workbook &book, int sheet, const CellRange &input, int code)
{
    const CellRange b = input.normalized();
    if (!validBlock(book, sheet, b))
        return false;
    // Only a single code is accepted: although the codes are bit values, FillDown | FillRight (3)
    // returns false.
    if (code != FillDown && code != FillUp && code != FillRight && code != FillLeft && code != FillRepeat)
        return false;
    // Both checks come before beginBulk, so every path that opens the bulk also closes it.
    book.beginBulk();
    for (int col = b.col1; col <= b.col2; ++col) {
        for (int row = b.row1; row <= b.row2; ++row) {
            // For a block B2:D5 filled down, C4 takes C2 with its formula shifted two rows; filled
            // up, C4 takes C5.
            switch (code) {
            case FillDown: fillFrom(book, sheet, col, b.row1, col, row); break;
            case FillUp: fillFrom(book, sheet, col, b.row2, col, row); break;
            case FillRight: fillFrom(book, sheet, b.col1, row, col, row); break;
            case FillLeft: fillFrom(book, sheet, b.col2, row, col, row); break;
            default: fillFrom(book, sheet, b.col1, b.row1, col, row); break;
            }
        }
    }
    book.endBulk();
    return true;
}

int fillBetweenSheets(Workbook &book, int sheet, const CellRange &input, const QVector<int> &targets)
{
    const CellRange b = input.normalized();
    if (!validBlock(book, sheet, b))
        return 0;
    int filledSheets = 0;
    book.beginBulk();
    // A too-small target is skipped without counting; a sheet listed twice in targets is filled
    // and counted twice.
    for (int t : targets) {
        if (t == sheet || !validBlock(book, t, b))
            continue;
        for (int row = b.row1; row <= b.row2; ++row) {
            for (int col = b.col1; col <= b.col2; ++col) {
                const Cell source = book.cell(col, row, sheet);
                // Offsets of 0: formulas are copied as written, since each cell keeps its position
                // on the other sheet.
                book.modifyCell(col, row, t, [&](Cell &c) { c = filled(source, c, 0, 0); });
            }
        }
        ++filledSheets;
    }
    book.endBulk();
    return filledSheets;
}

std::optional<QDate> readDateText(const QString &input)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})\\s*(?:[-/.]|年)\\s*(\\d{1,2})\\s*(?:[-/.]|月)\\s*(\\d{1,2})\\s*日?\\s*$"));
    const QRegularExpressionMatch m = form.match(input);
    if (!m.hasMatch())
        return std::nullopt;
    // Each separator is matched on its own, so 2024年1/5 is read too; QDate rejects impossible
    // days, so 2024-2-30 matches the pattern but gives nothing.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

namespace {

std::optional<double> numberIn(const Cell &c)
{
    // A formula cell never starts a series, whatever its value.
    if (!c.formula.isEmpty())
        return std::nullopt;
    // A stored number counts only when the cell has no text; otherwise the trimmed text must parse
    // whole, so " 12 " gives 12 and "12abc" nothing.
    if (c.number && c.text.isEmpty())
        return *c.number;
    bool ok = false;
    const double v = c.text.trimmed().toDouble(&ok);
    return ok && !c.text.trimmed().isEmpty() ? std::optional<double>(v) : std::nullopt;
}

std::optional<QDate> dateIn(const Cell &c)
{
    if (!c.formula.isEmpty())
        return std::nullopt;
    // A date-formatted number is read as a date first; one that fromOleDate cannot turn into a
    // moment falls through to reading the text.
    if (c.format.numType == NumDate) {
        if (const auto v = numberIn(c)) {
            const QDateTime m = fromOleDate(*v);
            if (m.isValid())
                return m.date();
        }
    }
    return readDateText(c.text);
}

// "第1组" -> ("第", 1, "组"); nothing for a text without a number.
struct NumberedText { QString before; qint64 number = 0; int width = 0; QString after; };

std::optional<NumberedText> numberedText(const QString &text)
{
    // The lazy prefix before the digits picks the last run of digits: "a12b3" splits into "a12b",
    // 3, "". The width keeps leading zeros, so "第01组" continues as "第02组".
    static const QRegularExpression form(QStringLiteral("^(.*?)(\\d{1,15})(\\D*)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return NumberedText{m.captured(1), m.captured(2).toLongLong(), int(m.captured(2).size()), m.captured(3)};
}

QDate stepDate(const QDate &start, SeriesOptions::DateUnit unit, qint64 steps)
{
    switch (unit) {
    // Each step is taken from the start, not from the previous date; Qt clamps to the month's last
    // day, so from 31 January step 1 gives the end of February and step 2 gives 31 March.
    case SeriesOptions::Month: return start.addMonths(int(steps));
    case SeriesOptions::Year: return start.addYears(int(steps));
    case SeriesOptions::Weekday: {
        // The first step lands on a weekday; from one, five weekdays are one week. So a long
        // series costs no more than a short one.
        QDate d = start;
        const int dir = steps < 0 ? -1 : 1;
        auto walk = [&](qint64 n) {
            while (n > 0) {
                d = d.addDays(dir);
                if (d.dayOfWeek() <= 5)
                    --n;
            }
        };
        const qint64 n = std::llabs(steps);
        if (n == 0)
            return d;
        // From a Friday with 6 steps: walk(1) reaches Monday, (6-1)/5 = 1 adds a week to the next
        // Monday, (6-1)%5 = 0 walks no further.
        walk(1);
        d = d.addDays(7 * ((n - 1) / 5) * dir);
        walk((n - 1) % 5);
        return d;
    }
    // Day steps, and any unit not listed, add calendar days.
    default: return start.addDays(steps);
    }
}

// How a line of the block continues from its first cells: what each later cell gets (a value
// for step k, or nothing to end the line) and the step it starts at. No `make` when the first
// cell holds nothing a series can start from.
struct LineSeries {
    // Called with k from `from` upward; k counts from the line's first cell, so cell k of the line
    // gets value k.
    std::function<std::optional<Cell>(int)> make;
    // 2 when a second cell set the step: that cell already holds value 1 and stays as typed.
    int from = 1;
    bool endsAtStop = false;   // the stop value ends it (numbers and dates do, numbered texts not)
};

LineSeries lineSeries(const Cell &first, const Cell &second, const SeriesOptions &o)
{
    // With no stop nothing is past. The 1e-9 margin keeps a value that reaches the stop only
    // through rounding: 0.1 stepped twice by 0.1 gives 0.30000000000000004, still kept for stop
    // 0.3.
    auto past = [&o](double v, double step) {
        return o.stop && ((step >= 0 && v > *o.stop + 1e-9) || (step < 0 && v < *o.stop - 1e-9));
    };
    LineSeries line;
    SeriesOptions::Type type = o.type;
    double step = o.step;
    const auto n0 = numberIn(first);
    const auto d0 = dateIn(first);
    // A date is tried first, so a date-formatted number continues by days rather than as a plain
    // number.
    if (type == SeriesOptions::Auto) {
        if (d0) {
            type = SeriesOptions::Dates;
            step = 1;
            if (const auto d1 = dateIn(second)) {
                // 2024-01-01 then 2024-01-08 gives step 7.
                step = double(d0->daysTo(*d1));
                line.from = 2;
            }
        } else if (n0) {
            type = SeriesOptions::Arithmetic;
            if (const auto n1 = numberIn(second)) {
                // Without a second number the step from the options stays.
                step = *n1 - *n0;
                line.from = 2;
            }
        } else if (const auto t0 = numberedText(first.text); t0 && first.formula.isEmpty()) {
            qint64 by = 1;
            // The second cell's difference counts only when the text around its number matches:
            // "第1组", "第3组" step by 2, while "第1组", "第3队" keep step 1.
            if (const auto t1 = numberedText(second.text); t1 && t1->before == t0->before && t1->after == t0->after) {
                by = t1->number - t0->number;
                line.from = 2;
            }
            // Returned at once with endsAtStop false: a text has no value to compare with the
            // stop, so the series ends only at the end of the line.
            line.make = [=](int k) -> std::optional<Cell> {
                Cell c = first;
                c.text = t0->before + QStringLiteral("%1").arg(t0->number + by * k, t0->width, 10, QLatin1Char('0')) + t0->after;
                return c;
            };
            return line;
        }
    }
    if (type == SeriesOptions::Dates && d0) {
        // A date step is rounded to whole units: 1.6 becomes 2.
        const qint64 whole = std::llround(step);
        line.endsAtStop = true;
        line.make = [=](int k) -> std::optional<Cell> {
            const QDate d = stepDate(*d0, o.unit, whole * k);
            const double v = toOleDate(d);
            // The date number is what is compared with the stop; an invalid date ends the line.
            if (!d.isValid() || past(v, double(whole)))
                return std::nullopt;
            Cell c = first;
            c.text.clear();
            c.number = v;
            // A date read from text gets a date format, so the number written shows as a date;
            // text with 年 gets style 12, other text style 1.
            if (c.format.numType != NumDate) {
                c.format.numType = NumDate;
                c.format.dateStyle = first.text.contains(u'年') ? 12 : 1;
            }
            return c;
        };
    } else if ((type == SeriesOptions::Arithmetic || type == SeriesOptions::Geometric) && n0) {
        // the way the series runs decides which side of the stop value ends it
        const double direction = type == SeriesOptions::Geometric ? *n0 * (step - 1) : step;
        line.endsAtStop = true;
        line.make = [=](int k) -> std::optional<Cell> {
            // Each value is computed from the first, so rounding does not build up; an overflowing
            // power is non-finite and ends the line.
            const double v = type == SeriesOptions::Geometric ? *n0 * std::pow(step, k) : *n0 + step * k;
            if (!std::isfinite(v) || past(v, direction))
                return std::nullopt;
            Cell c = first;
            c.text.clear();
            c.number = v;
            return c;
        };
    }
    // Dates without a starting date, or numbers without a starting number, leave make empty: the
    // line cannot start.
    return line;
}

qint64 storedCellsOf(const Workbook &book)
{
    qint64 n = 0;
    for (const Sheet &s : book.data().sheets)
        n += s.cells.count();
    return n;
}

} // namespace

std::variant<CellRange, QString> seriesBlock(const Workbook &book, int sheet, const CellRange &input, const SeriesOptions &o)
{
    const CellRange b = input.normalized();
    if (!validBlock(book, sheet, b))
        return QStringLiteral("请先选择要填充的区域。");
    // NaN makes every comparison in past false, so such a stop would never end a run.
    if (!std::isfinite(o.step) || (o.stop && !std::isfinite(*o.stop)))
        return QStringLiteral("步长或终止值不是合法的数值。");
    // A block of several cells is filled as selected, each line ending at the block's edge or at
    // the stop.
    if (!b.isSingleCell())
        return b;
    // One cell: the series runs from it down its column (or right along its row) until the
    // stop value, as far as the sheet may grow.
    const int col = b.col1, row = b.row1;
    if (!o.stop)
        return QStringLiteral("只选定了一个单元格：请输入终止值，或选定要填充的区域。");
    // An empty second cell leaves Auto with the first alone: step 1 for dates, the options' step
    // for numbers.
    const LineSeries line = lineSeries(book.cell(col, row, sheet), Cell(), o);
    if (!line.make)
        return QStringLiteral("选定的单元格中没有可以开始序列的数值或日期。");
    if (!line.endsAtStop)
        return QStringLiteral("文字序列不能按终止值填充，请选定要填充的区域。");
    // The last cell the sheet may ever have along the way.
    const int room = o.alongRows ? MaxCols - 1 - col : MaxRows - 1 - row;
    int steps = 0;
    // Cell 1 with step 2 and stop 10 yields 3, 5, 7, 9 and stops at 11: steps is 4, and the run
    // covers five cells.
    while (steps < room && line.make(steps + 1))
        ++steps;
    if (steps == 0)
        return QStringLiteral("序列的下一个值已超过终止值，没有可填充的单元格。");
    // Reaching room with another value still due means the stop lies beyond the sheet, so nothing
    // is written rather than a cut-short run.
    if (steps == room && line.make(steps + 1))
        return o.alongRows ? QStringLiteral("到终止值的序列超出了表页的最大列数（%1列），请修改步长值或终止值。").arg(MaxCols - 1)
                           : QStringLiteral("到终止值的序列超出了表页的最大行数（%1行），请修改步长值或终止值。").arg(MaxRows - 1);
    // Each written cell counts as newly stored; the message counts the starting cell too, hence
    // steps + 1.
    if (storedCellsOf(book) + steps > MaxStoredCells)
        return QStringLiteral("到终止值的序列有%1个单元格，超出了工作簿能容纳的单元格数，请修改步长值或终止值。").arg(steps + 1);
    return o.alongRows ? CellRange(col, row, col + steps, row) : CellRange(col, row, col, row + steps);
}

int fillSeries(Workbook &book, int sheet, const CellRange &input, const SeriesOptions &o, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return 0;
    };
    const auto block = seriesBlock(book, sheet, input, o);
    if (const QString *why = std::get_if<QString>(&block))
        return fail(*why);
    const CellRange b = std::get<CellRange>(block);
    // A line is one row when alongRows, else one column; length is how many cells it has.
    const int lines = o.alongRows ? b.row2 - b.row1 + 1 : b.col2 - b.col1 + 1;
    const int length = o.alongRows ? b.col2 - b.col1 + 1 : b.row2 - b.row1 + 1;
    auto at = [&](int line, int k) {
        return o.alongRows ? QPoint(b.col1 + k, b.row1 + line) : QPoint(b.col1 + line, b.row1 + k);
    };
    int written = 0;
    bool started = false;
    book.beginBulk();
    // A run from one cell may reach past the sheet's last row or column: the sheet grows to hold
    // it, as it does for a paste.
    const Sheet &s = book.sheet(sheet);
    // Grows only; for a block within the sheet the size stays.
    if (b.col2 >= s.cols || b.row2 >= s.rows)
        book.setSheetSize(sheet, std::max(s.cols, b.col2 + 1), std::max(s.rows, b.row2 + 1));
    for (int line = 0; line < lines; ++line) {
        const QPoint p0 = at(line, 0);
        const Cell first = book.cell(p0.x(), p0.y(), sheet);
        // A one-cell line has no second cell, so Auto uses the first alone.
        const Cell second = length > 1 ? book.cell(at(line, 1).x(), at(line, 1).y(), sheet) : Cell();
        const LineSeries series = lineSeries(first, second, o);
        if (!series.make)
            continue;
        // A line counts as started even if it writes nothing, so a stop below the first value
        // gives 0 without an error.
        started = true;
        for (int k = series.from; k < length; ++k) {
            const std::optional<Cell> value = series.make(k);
            // A value past the stop ends this line only; later lines still run.
            if (!value)
                break;
            const QPoint p = at(line, k);
            // A covered cell still uses up its step, so the values after it stay in place.
            if (hiddenByMerge(book, p.x(), p.y(), sheet))
                continue;
            book.modifyCell(p.x(), p.y(), sheet, [&](Cell &c) {
                const Cell keep = c;
                // Series cells never carry a formula, since each kind of series starts only from a
                // formula-free cell, so offsets of 0 shift nothing.
                c = filled(*value, keep, 0, 0);
            });
            ++written;
        }
    }
    book.endBulk();
    if (!started)
        return fail(QStringLiteral("选定区域的第一个单元格中没有可以开始序列的数值或日期。"));
    return written;
}

} // namespace cellctrl
