/*
 * Supplies the value rules the formula engine runs on: error texts, number and date display, date
 * serials counted from 1899-12-30, text-to-number coercion, the arithmetic and comparison
 * operators, and runProgram, the stack machine that executes a compiled Program against an
 * EvalContext. References stay on the stack unresolved until an operator or the end of the program
 * dereferences them, so a called function can receive a whole range. A run stops as soon as the
 * context sets waiting and returns a blank, which lets the engine compute what was read and then
 * run the program again.
 */
#include "FormulaEval.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace cellctrl::formula {

// ---------------------------------------------------------------- values

QString errorText(ErrorCode code)
{
    switch (code) {
    case ErrorCode::Div0: return QStringLiteral("#DIV/0!");
    case ErrorCode::Value: return QStringLiteral("#VALUE!");
    case ErrorCode::Ref: return QStringLiteral("#REF!");
    case ErrorCode::Name: return QStringLiteral("#NAME?");
    case ErrorCode::Num: return QStringLiteral("#NUM!");
    case ErrorCode::NA: return QStringLiteral("#N/A");
    case ErrorCode::Cycle: return QStringLiteral("#CYCLE!");
    case ErrorCode::None: break;
    }
    return {};
}

ErrorCode errorFromText(QStringView text)
{
    // The comparison is case-insensitive, so "#div/0!" gives Div0; any other text gives None.
    static const ErrorCode kAll[] = {ErrorCode::Div0, ErrorCode::Value, ErrorCode::Ref, ErrorCode::Name,
                                     ErrorCode::Num, ErrorCode::NA, ErrorCode::Cycle};
    for (ErrorCode e : kAll) {
        if (text.compare(errorText(e), Qt::CaseInsensitive) == 0)
            return e;
    }
    return ErrorCode::None;
}

QString numberText(double v)
{
    // Infinite and NaN results print as #NUM!.
    if (!std::isfinite(v))
        return errorText(ErrorCode::Num);
    // v == 0 also holds for -0, so both print "0".
    if (v == 0)
        return QStringLiteral("0");   // no "-0"
    // Fifteen significant digits hide the binary remainder, so 0.1+0.2 prints as 0.3.
    return QString::number(v, 'G', 15);   // "1E-05", "1E+15", as spreadsheets write numbers
}

QString Value::display() const
{
    switch (type) {
    case Blank:
        return {};
    case Number:
        // A date number outside the serial range falls back to plain number text.
        if (date) {
            int y = 0, m = 0, d = 0;
            if (serialToDate(number, y, m, d)) {
                QString s = QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0'))
                                .arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
                // The time is shown when the day's fraction rounds to between 1 and 1439 minutes:
                // 0.5 shows 12:00, and a fraction that rounds to a whole day shows no time.
                const double frac = number - std::floor(number);
                const int minutes = int(std::lround(frac * 24 * 60));
                if (minutes > 0 && minutes < 24 * 60)
                    s += QStringLiteral(" %1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
                return s;
            }
        }
        return numberText(number);
    case Text:
        return text;
    case Bool:
        // Logicals keep 1 or 0 in number.
        return number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Error:
        return errorText(error);
    }
    return {};
}

// ---------------------------------------------------------------- dates

double dateSerial(int year, int month, int day)
{
    // Months past 12 or below 1 roll into the years, days into the months, as spreadsheets do.
    const int m0 = month - 1;
    // Month 13 of 2023 gives m0 = 12, so year 2024, month 1. Month 0 of 2024 gives m0 = -1, so
    // year 2023, month 12.
    year += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
    month = ((m0 % 12) + 12) % 12 + 1;
    const QDate first(year, month, 1);
    // Only a year that QDate cannot hold fails, and it gives NaN.
    if (!first.isValid())
        return NAN;
    static const QDate epoch(1899, 12, 30);
    // Day is an offset from the first of the month, so day 0 is the last day of the month before;
    // 1900-01-01 gives 2.
    return double(epoch.daysTo(first) + day - 1);
}

bool serialToDate(double serial, int &year, int &month, int &day)
{
    // 0 is the system's first day, 1899-12-30; the last is 9999-12-31.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return false;
    static const QDate epoch(1899, 12, 30);
    // The fraction of the serial, the time of day, is dropped.
    const QDate d = epoch.addDays(qint64(std::floor(serial)));
    year = d.year();
    month = d.month();
    day = d.day();
    return true;
}

double EvalContext::today() const
{
    static const QDate epoch(1899, 12, 30);
    // Whole days from the epoch to the local date.
    return double(epoch.daysTo(QDate::currentDate()));
}

double EvalContext::now() const
{
    const QDateTime t = QDateTime::currentDateTime();
    // Adds the share of the day gone by on the local clock: 18:00 adds 0.75.
    return today() + t.time().msecsSinceStartOfDay() / 86400000.0;
}

// ---------------------------------------------------------------- coercions

bool numberFromText(QStringView text, double &out, bool *isDate)
{
    // Three forms are tried in order: a plain number, a number with thousands groups, then a date.
    // isDate is set only by the date form.
    if (isDate)
        *isDate = false;
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A non-finite result from the parser is not taken as a number.
    if (ok && std::isfinite(v)) {
        out = v;
        return true;
    }
    // Thousands separators as the number formats write them.
    static const QRegularExpression grouped(QStringLiteral("^[-+]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    // Groups must be exact: "1,234.5" gives 1234.5, while "12,34" does not match.
    if (grouped.match(t).hasMatch()) {
        QString plain = t.toString();
        plain.remove(u',');
        out = plain.toDouble(&ok);
        return ok;
    }
    // Dates as clerks write them: 2024-1-5, 2024/01/05, 2024.1.5, 2024年1月5日.
    static const QRegularExpression dated(
        QStringLiteral("^(\\d{4})(?:[-/.](\\d{1,2})[-/.](\\d{1,2})|年(\\d{1,2})月(\\d{1,2})日)$"));
    const QRegularExpressionMatch m = dated.match(t);
    if (m.hasMatch()) {
        const int y = m.captured(1).toInt();
        const int mo = m.captured(2).isEmpty() ? m.captured(4).toInt() : m.captured(2).toInt();
        const int d = m.captured(3).isEmpty() ? m.captured(5).toInt() : m.captured(3).toInt();
        // A date that does not exist, such as 2024-2-30, is not a number.
        if (!QDate(y, mo, d).isValid())
            return false;
        out = dateSerial(y, mo, d);
        if (isDate)
            *isDate = true;
        return true;
    }
    return false;
}

bool toNumber(const Value &v, double &out, ErrorCode &err, bool *isDate)
{
    // The date flag follows the value; for text it is replaced by what the parse finds.
    if (isDate)
        *isDate = v.date;
    switch (v.type) {
    // Blank counts as 0 and a logical as 1 or 0; err is written only on failure.
    case Value::Blank:
        out = 0;
        return true;
    case Value::Number:
    case Value::Bool:
        out = v.number;
        return true;
    case Value::Text:
        if (numberFromText(v.text, out, isDate))
            return true;
        err = ErrorCode::Value;
        return false;
    case Value::Error:
        err = v.error;
        return false;
    }
    return false;
}

QString toText(const Value &v)
{
    return v.display();
}

bool toLogical(const Value &v, bool &out, ErrorCode &err)
{
    switch (v.type) {
    case Value::Blank:
        out = false;
        return true;
    case Value::Number:
    case Value::Bool:
        out = v.number != 0;
        return true;
    case Value::Text:
        if (v.text.compare(u"TRUE", Qt::CaseInsensitive) == 0 || v.text.compare(u"FALSE", Qt::CaseInsensitive) == 0) {
            // Both words pass the test above, and the length tells them apart: TRUE has 4 letters.
            out = v.text.size() == 4;
            return true;
        }
        err = ErrorCode::Value;
        return false;
    case Value::Error:
        err = v.error;
        return false;
    }
    return false;
}

Value derefScalar(const Item &item, EvalContext &ctx)
{
    // A single-cell reference reads that cell; a wider range used as a scalar is #VALUE!.
    if (!item.isRef)
        return item.v;
    if (!item.ref.isCell())
        return Value::err(ErrorCode::Value);
    return ctx.cellValue(item.ref.sheet, item.ref.col1, item.ref.row1);
}

// ---------------------------------------------------------------- operators

namespace {

Value arithmetic(OpCode op, const Value &a, const Value &b)
{
    double x = 0, y = 0;
    bool dx = false, dy = false;          // a date cell, or a date cell kept as text
    ErrorCode e = ErrorCode::None;
    // The left operand's error comes first.
    if (!toNumber(a, x, e, &dx) || !toNumber(b, y, e, &dy))
        return Value::err(e);
    double r = 0;
    bool date = false;
    switch (op) {
    // Amounts that agree to 15 digits cancel to 0, not to the binary rest (0.1+0.2-0.3).
    case OpCode::Add:
        r = sameNumber(x, -y) ? 0 : x + y;
        date = dx != dy;                  // a date plus days is a date
        break;
    case OpCode::Sub:
        r = sameNumber(x, y) ? 0 : x - y;
        date = dx && !dy;                 // a date minus days is a date; two dates give days
        break;
    case OpCode::Mul: r = x * y; break;
    case OpCode::Div:
        if (y == 0)
            return Value::err(ErrorCode::Div0);
        r = x / y;
        break;
    case OpCode::Pow:
        // 0 to a negative power counts as a division by zero.
        if (x == 0 && y < 0)
            return Value::err(ErrorCode::Div0);
        r = std::pow(x, y);
        break;
    default: break;
    }
    // Overflow, or a NaN such as (-8)^0.5, gives #NUM!.
    if (!std::isfinite(r))
        return Value::err(ErrorCode::Num);
    return Value::num(r, date);
}

} // namespace

// Two numbers are equal when they print the same to 15 significant digits.
bool sameNumber(double a, double b)
{
    if (a == b)
        return true;
    // Numbers of differing sign are unequal here; 0 against -0 was already caught by a == b.
    if (!std::isfinite(a) || !std::isfinite(b) || (a < 0) != (b < 0))
        return false;
    // Far apart before the 15th digit: not equal, without formatting anything.
    if (std::fabs(a - b) > std::max(std::fabs(a), std::fabs(b)) * 1e-13)
        return false;
    char x[32], y[32];
    // %.14e writes one digit before the point and 14 after, so 0.1+0.2 and 0.3 both print
    // 3.00000000000000e-01.
    std::snprintf(x, sizeof x, "%.14e", a);
    std::snprintf(y, sizeof y, "%.14e", b);
    return std::strcmp(x, y) == 0;
}

namespace {

// Order across kinds as spreadsheets compare: numbers < texts < logicals; blank is 0 or "".
int compareValues(const Value &a, const Value &b)
{
    auto rank = [](const Value &v) {
        switch (v.type) {
        case Value::Number: return 0;
        case Value::Text: return 1;
        case Value::Bool: return 2;
        default: return 0;
        }
    };
    // A blank takes the other side's kind, so it equals "", FALSE or 0.
    Value x = a, y = b;
    if (x.type == Value::Blank)
        x = y.type == Value::Text ? Value::str(QString()) : (y.type == Value::Bool ? Value::boolean(false) : Value::num(0));
    if (y.type == Value::Blank)
        y = x.type == Value::Text ? Value::str(QString()) : (x.type == Value::Bool ? Value::boolean(false) : Value::num(0));
    // Errors do not reach this point, because comparison() returns them first.
    if (rank(x) != rank(y))
        return rank(x) < rank(y) ? -1 : 1;
    if (x.type == Value::Text)
        return x.text.compare(y.text, Qt::CaseInsensitive);
    if (sameNumber(x.number, y.number))
        return 0;
    return x.number < y.number ? -1 : 1;
}

Value comparison(OpCode op, const Value &a, const Value &b)
{
    // The left error wins when both sides are errors.
    if (a.isError())
        return a;
    if (b.isError())
        return b;
    const int c = compareValues(a, b);
    switch (op) {
    case OpCode::Eq: return Value::boolean(c == 0);
    case OpCode::Ne: return Value::boolean(c != 0);
    case OpCode::Lt: return Value::boolean(c < 0);
    case OpCode::Gt: return Value::boolean(c > 0);
    case OpCode::Le: return Value::boolean(c <= 0);
    case OpCode::Ge: return Value::boolean(c >= 0);
    default: return Value::err(ErrorCode::Value);
    }
}

} // namespace

Value runProgram(const Program &p, EvalContext &ctx)
{
    // Each item holds either a value or an unresolved reference; ops that need a scalar call
    // derefScalar.
    std::vector<Item> stack;
    stack.reserve(8);
    const int n = int(p.ops.size());
    auto pop = [&]() {
        Item it = std::move(stack.back());
        stack.pop_back();
        return it;
    };
    auto pushValue = [&](Value v) {
        Item it;
        it.v = std::move(v);
        stack.push_back(std::move(it));
    };
    // waiting is checked before each op, so reading a dirty formula stops the run after that op.
    for (int pc = 0; pc < n && !ctx.waiting; ++pc) {
        const Op &op = p.ops[size_t(pc)];
        switch (op.code) {
        case OpCode::Number: pushValue(Value::num(p.numbers[size_t(op.a)])); break;
        case OpCode::String: pushValue(Value::str(p.strings[size_t(op.a)])); break;
        case OpCode::Bool: pushValue(Value::boolean(op.a != 0)); break;
        case OpCode::Error: pushValue(Value::err(ErrorCode(op.a))); break;
        case OpCode::Missing: pushValue(Value()); break;
        case OpCode::Reference: {
            Item it;
            it.isRef = true;
            it.ref = p.refs[size_t(op.a)];
            stack.push_back(std::move(it));
            break;
        }
        case OpCode::Neg:
        case OpCode::Percent: {
            const Value v = derefScalar(pop(), ctx);
            double x = 0;
            ErrorCode e = ErrorCode::None;
            if (!toNumber(v, x, e))
                pushValue(Value::err(e));
            else
                pushValue(op.code == OpCode::Neg ? Value::num(-x + 0.0) : Value::num(x / 100.0));
            break;
        }
        case OpCode::Add: case OpCode::Sub: case OpCode::Mul: case OpCode::Div: case OpCode::Pow: {
            // The right operand is on top, so it is popped first.
            const Value b = derefScalar(pop(), ctx);
            const Value a = derefScalar(pop(), ctx);
            pushValue(arithmetic(op.code, a, b));
            break;
        }
        case OpCode::Concat: {
            const Value b = derefScalar(pop(), ctx);
            const Value a = derefScalar(pop(), ctx);
            if (a.isError())
                pushValue(a);
            else if (b.isError())
                pushValue(b);
            else
                pushValue(Value::str(toText(a) + toText(b)));
            break;
        }
        case OpCode::Eq: case OpCode::Ne: case OpCode::Lt: case OpCode::Gt: case OpCode::Le: case OpCode::Ge: {
            const Value b = derefScalar(pop(), ctx);
            const Value a = derefScalar(pop(), ctx);
            pushValue(comparison(op.code, a, b));
            break;
        }
        case OpCode::Call: {
            // The op.b arguments are the topmost items; they are passed in place and then replaced
            // by the result.
            const size_t first = stack.size() - size_t(op.b);
            Item r = callFunction(op.a, ctx, stack.data() + first, op.b);
            stack.resize(first);
            stack.push_back(std::move(r));
            break;
        }
        case OpCode::JumpIfFalse: {
            bool taken = false;
            ErrorCode e = ErrorCode::None;
            // op.a is where the else-branch starts. The op before it is the then-branch's closing
            // Jump, whose a is the If's end. pc is set one short because the loop adds one.
            if (!toLogical(derefScalar(pop(), ctx), taken, e)) {
                // The If gives the condition's error: skip both branches.
                pc = p.ops[size_t(op.a - 1)].a - 1;   // the Jump that closes the then-branch
                pushValue(Value::err(e));
                break;
            }
            if (!taken)
                pc = op.a - 1;
            break;
        }
        case OpCode::Jump:
            pc = op.a - 1;
            break;
        }
    }
    if (ctx.waiting)
        return {};
    if (stack.empty())
        return Value::err(ErrorCode::Value);
    // A final reference is read like an operand, so =A1 gives A1's value.
    return derefScalar(stack.back(), ctx);
}

} // namespace cellctrl::formula
