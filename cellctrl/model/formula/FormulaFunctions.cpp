// The functions of the formula language: what a clerk's forms compute (sums, averages, rounding,
// texts, dates, conditions) and the surface's own CurCell and OffsetCell.
#include "FormulaEval.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace cellctrl::formula {

// Rounds as people expect from the decimal digits they see: 2.675 to 2 places is 2.68. The
// rounding is done on the 15 significant digits a cell shows, as decimal digits, so that no
// power of ten has to be held in a double: any digit count reaches the same result a
// spreadsheet gives, from 1E-300 to 1E+308. A result past the largest double is infinite.
double roundDigits(double x, int digits, int mode)
{
    if (!std::isfinite(x) || x == 0)
        return x;
    // Past these the result no longer depends on the count: every shown digit is kept, or none.
    digits = std::clamp(digits, -400, 400);
    // The magnitude is written with 14 digits after the point, the 15 significant digits a cell
    // shows: 2.675 becomes "2.67500000000000e+00". The last byte is kept free for the terminator
    // set through the returned pointer.
    char shown[32];
    *std::to_chars(shown, shown + sizeof shown - 1, std::abs(x), std::chars_format::scientific, 14).ptr = 0;
    // "d.dddddddddddddde±x": fifteen digits, the first one's place being 10^exponent.
    char mantissa[15];
    // mantissa holds the 15 digits without the point ("267500000000000" for 2.675). It is not
    // terminated and is read only at indexes 0 to 14.
    mantissa[0] = shown[0];
    std::memcpy(mantissa + 1, shown + 2, 14);
    int exponent = 0;
    // The exponent's sign sits at index 17, after one digit, the point, 14 digits and the "e".
    // from_chars refuses a leading "+", so that sign is skipped, while a "-" is read with the
    // number: "e-05" gives -5.
    std::from_chars(shown + (shown[17] == '+' ? 18 : 17), shown + std::strlen(shown), exponent);
    // For 2.675 to 2 places this is 0 + 2 + 1 = 3, the digits 267. It is 0 or negative when the
    // rounding place lies above the first digit.
    const int kept = exponent + digits + 1;   // digits at or above the rounding place
    // The double nearest to a decimal text; the C library's reader would follow the locale.
    const auto read = [](const char *text, bool large) {
        double v = 0;
        // from_chars reports out of range both for overflow and for underflow; `large` says which
        // one the caller can be facing.
        const auto [end, ec] = std::from_chars(text, text + std::strlen(text), v);
        Q_UNUSED(end);
        if (ec == std::errc::result_out_of_range)
            return large ? std::numeric_limits<double>::infinity() : 0.0;
        return ec == std::errc() ? v : 0.0;
    };
    double magnitude = 0;
    // Here the rounding place lies past the shown digits, so the result is the shown number
    // itself: 0.1+0.2 rounded to 20 places reads back as 0.3.
    if (kept >= 15) {
        // every shown digit kept; a value that reads past the largest double stays as it is
        magnitude = read(shown, exponent > 0);
        if (!std::isfinite(magnitude))
            magnitude = std::abs(x);
    } else {
        long long whole = 0;
        // At most 14 digits are gathered, so whole stays far inside long long even after the
        // increment below.
        for (int i = 0; i < kept; ++i)
            whole = whole * 10 + (mantissa[i] - '0');
        // The dropped digits start at `from`; when kept is negative, every shown digit is dropped.
        const int from = std::max(kept, 0);
        const bool anyDropped = std::any_of(mantissa + from, mantissa + 15, [](char c) { return c != '0'; });
        // To nearest, the first dropped digit decides. Example: 0.6 to 0 places has exponent -1
        // and kept 0, and mantissa[0] is '6', so whole becomes 1. For 0.004, kept is -2 and the
        // result is 0.
        const bool halfOrMore = kept >= 0 && mantissa[kept] >= '5';
        // Mode 1 raises on any nonzero dropped digit, and mode -1 never raises, so it only cuts.
        // Example: 0.001 to 0 places in mode 1 has kept -2, whole 0 and a dropped 1, so the result
        // is 1.
        if ((mode == 0 && halfOrMore) || (mode > 0 && anyDropped))
            ++whole;
        if (whole != 0) {
            // whole * 10^-digits
            char text[48];
            // The result is built as a decimal text and read once, so no power of ten is applied
            // in binary: 268 with 2 places gives "268e-2", read as 2.68.
            std::snprintf(text, sizeof text, "%llde%d", whole, -digits);
            // A negative digit count makes the text large, so out of range then means infinity.
            // Otherwise it means a value below the smallest double, read as 0.
            magnitude = read(text, digits < 0);
        }
    }
    if (magnitude == 0)
        return 0;   // never -0
    // The sign is put back last because the digits came from the absolute value. Modes 1 and -1
    // therefore act on the magnitude for either sign.
    return x < 0 ? -magnitude : magnitude;
}

namespace {

using Fn = Item (*)(EvalContext &, Item *, int);

Item valueItem(Value v)
{
    Item it;
    it.v = std::move(v);
    return it;
}

Item errItem(ErrorCode e)
{
    return valueItem(Value::err(e));
}

// The numbers of the arguments as Sum reads them: numbers in ranges (texts and logicals there
// are skipped), and each direct argument coerced. The first error met is the result.
// `firstDate`: whether the first number is a date; spreadsheets give Sum, Max and the like the
// kind of their first number, so the latest of two dates is shown as a date.
bool collectNumbers(EvalContext &ctx, Item *args, int argc, std::vector<double> &out, ErrorCode &err,
                    bool countOnly = false, bool *firstDate = nullptr)
{
    // note runs before each push, so only the first number met, in argument order and then range
    // order, sets firstDate.
    const auto note = [&](const Value &v) {
        if (firstDate && out.empty())
            *firstDate = v.date;
    };
    for (int i = 0; i < argc; ++i) {
        const Item &a = args[i];
        if (a.isRef) {
            bool bad = false;
            // The visit cannot be left from inside, so after the first error `bad` makes the
            // remaining cells be passed over.
            ctx.visitRange(a.ref, [&](int, int, const Value &v) {
                if (bad)
                    return;
                // Ranges give only numbers; logicals and texts there are left out. The same values
                // given directly are coerced by toNumber below.
                if (v.type == Value::Number) {
                    note(v);
                    out.push_back(v.number);
                } else if (v.type == Value::Error && !countOnly) {
                    // With countOnly an error cell is simply not counted, and Count goes on past
                    // it.
                    err = v.error;
                    bad = true;
                }
            });
            if (bad)
                return false;
            continue;
        }
        const Value &v = a.v;
        if (v.type == Value::Blank)
            continue;   // a missing argument
        double x = 0;
        ErrorCode e = ErrorCode::None;
        // A direct text such as "12" or a date text counts as a number here, and TRUE counts as 1.
        if (toNumber(v, x, e)) {
            note(v);
            out.push_back(x);
        } else if (!countOnly) {
            // For Count, a direct argument that is no number is dropped without an error.
            err = e;
            return false;
        }
    }
    return true;
}

bool scalarNumber(EvalContext &ctx, const Item &arg, double &out, ErrorCode &err)
{
    return toNumber(derefScalar(arg, ctx), out, err);
}

Value scalar(EvalContext &ctx, const Item &arg)
{
    return derefScalar(arg, ctx);
}

// ---------------------------------------------------------------- aggregates

Item fnSum(EvalContext &ctx, Item *a, int n)
{
    std::vector<double> xs;
    ErrorCode e = ErrorCode::None;
    bool date = false;
    if (!collectNumbers(ctx, a, n, xs, e, false, &date))
        return errItem(e);
    double s = 0;
    // Adding 0.1, 0.2 and -0.3 would leave about 5.6E-17. At the third step 0.30000000000000004
    // and 0.3 agree to 15 digits, so the sum is set to exactly 0.
    for (double x : xs)
        s = sameNumber(s, -x) ? 0 : s + x;   // amounts that cancel give 0, as "-" does
    return valueItem(Value::num(s, date));
}

Item fnProduct(EvalContext &ctx, Item *a, int n)
{
    std::vector<double> xs;
    ErrorCode e = ErrorCode::None;
    bool date = false;
    if (!collectNumbers(ctx, a, n, xs, e, false, &date))
        return errItem(e);
    // With no numbers at all, Product gives 0, not 1.
    double s = xs.empty() ? 0 : 1;
    for (double x : xs)
        s *= x;
    // An overflow to infinity becomes a Num error.
    return valueItem(std::isfinite(s) ? Value::num(s, date) : Value::err(ErrorCode::Num));
}

Item fnAverage(EvalContext &ctx, Item *a, int n)
{
    std::vector<double> xs;
    ErrorCode e = ErrorCode::None;
    bool date = false;
    if (!collectNumbers(ctx, a, n, xs, e, false, &date))
        return errItem(e);
    // No numbers, for example a range of texts only, gives a division-by-zero error.
    if (xs.empty())
        return errItem(ErrorCode::Div0);
    double s = 0;
    for (double x : xs)
        s += x;
    return valueItem(Value::num(s / double(xs.size()), date));
}

Item minMax(EvalContext &ctx, Item *a, int n, bool max)
{
    std::vector<double> xs;
    ErrorCode e = ErrorCode::None;
    bool date = false;
    if (!collectNumbers(ctx, a, n, xs, e, false, &date))
        return errItem(e);
    // With no numbers, Max and Min give a plain 0 without the date kind.
    if (xs.empty())
        return valueItem(Value::num(0));
    return valueItem(Value::num(max ? *std::max_element(xs.begin(), xs.end()) : *std::min_element(xs.begin(), xs.end()), date));
}

Item fnMax(EvalContext &ctx, Item *a, int n) { return minMax(ctx, a, n, true); }
Item fnMin(EvalContext &ctx, Item *a, int n) { return minMax(ctx, a, n, false); }

Item fnCount(EvalContext &ctx, Item *a, int n)
{
    std::vector<double> xs;
    ErrorCode e = ErrorCode::None;
    // The result of collectNumbers is not needed. With countOnly it never stops early, and xs
    // holds exactly the numbers found.
    collectNumbers(ctx, a, n, xs, e, true);
    return valueItem(Value::num(double(xs.size())));
}

Item fnCountA(EvalContext &ctx, Item *a, int n)
{
    double count = 0;
    for (int i = 0; i < n; ++i) {
        if (a[i].isRef) {
            ctx.visitRange(a[i].ref, [&](int, int, const Value &v) {
                // In ranges an empty text counts like a blank cell. A direct argument counts
                // whenever it is not blank, even an error or an empty text.
                if (v.type != Value::Blank && !(v.type == Value::Text && v.text.isEmpty()))
                    ++count;
            });
        } else if (a[i].v.type != Value::Blank) {
            ++count;
        }
    }
    return valueItem(Value::num(count));
}

// Does `text` match `pattern`, where "*" stands for any run of characters, "?" for one, and
// "~" makes the next character plain? Case does not count.
bool wildcardMatch(QStringView text, QStringView pattern)
{
    // starP is the pattern position just after the last "*" and starT the text position that star
    // began at. Only that last star is returned to on a mismatch.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    const auto same = [](QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); };
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = ++p;
            starT = t;
            continue;
        }
        if (p < pattern.size()) {
            // A "~" with nothing after it is no escape and must meet a "~" in the text. "~*" and
            // "~?" meet a plain "*" or "?".
            const bool escaped = pattern[p] == u'~' && p + 1 < pattern.size();
            const QChar want = escaped ? pattern[p + 1] : pattern[p];
            // Only an unescaped "?" takes any one character. Everything else, an escaped "?"
            // included, is compared ignoring case.
            if ((!escaped && want == u'?') || same(text[t], want)) {
                p += escaped ? 2 : 1;
                ++t;
                continue;
            }
        }
        // With no star to fall back on, a mismatch, or a pattern used up before the text, is a
        // failure.
        if (starP < 0)
            return false;
        p = starP;     // let the last "*" take one more character
        // Example, "abc" against "a*c": the star first takes nothing, "c" fails against "b", so
        // the star takes "b" and then "c" meets "c".
        t = ++starT;
    }
    // Once the text is used up, only trailing stars may remain: "ab" matches "ab**" but not "ab?".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// A criterion as SumIf and CountIf take it: ">5", "<>0", "=甲", "甲*", "", TRUE or a number.
// Blank cells are met by "" and "=" and by every "<>" but "<>" itself; numbers by numbers, a
// number in text also by the same text; words by texts, with wildcards for "=" and "<>".
struct Criterion {
    enum Op { Eq, Ne, Lt, Gt, Le, Ge };
    Op op = Eq;
    // Number and Logical compare against `number`. Error also keeps its code in `number`. Word
    // compares `text`.
    enum Kind { Number, Logical, Word, Error } kind = Word;
    double number = 0;
    QString text;              // the operand as written; a pattern for Word
    bool wild = false;         // the pattern has "*", "?" or "~"
    bool plainEmpty = false;   // the criterion is "": blank cells and empty texts

    explicit Criterion(const Value &v)
    {
        // A number or logical given as a value leaves text empty. It then meets only numbers or
        // logicals, never the text "5", because equals needs a non-empty text for that.
        if (v.type == Value::Number || v.type == Value::Bool) {
            kind = v.type == Value::Bool ? Logical : Number;
            number = v.number;
            return;
        }
        if (v.type == Value::Error) {
            kind = Error;
            number = int(v.error);
            return;
        }
        // Other value types read as an empty text, like a blank criterion, and so meet blank cells
        // and empty texts.
        QString t = v.type == Value::Text ? v.text : QString();
        static const struct { const char16_t *prefix; Op op; } kOps[] = {
            {u"<>", Ne}, {u"<=", Le}, {u">=", Ge}, {u"<", Lt}, {u">", Gt}, {u"=", Eq}};
        bool written = false;
        // Two-character operators come first, so "<=5" is not taken as "<" followed by "=5".
        for (const auto &o : kOps) {
            if (t.startsWith(QStringView(o.prefix))) {
                op = o.op;
                t.remove(0, QStringView(o.prefix).size());
                written = true;
                break;
            }
        }
        text = t;
        // Only a criterion with neither operator nor operand is plainEmpty. "=" sets written, so
        // it meets blank cells but not empty texts.
        plainEmpty = !written && t.isEmpty();
        // The operand is tried as an error text, then as a number or date text, then as a logical.
        // Only what is none of these stays a Word.
        if (const ErrorCode e = errorFromText(t); e != ErrorCode::None) {
            kind = Error;
            number = int(e);
        } else if (numberFromText(t, number)) {
            kind = Number;
        } else if (t.compare(u"TRUE", Qt::CaseInsensitive) == 0 || t.compare(u"FALSE", Qt::CaseInsensitive) == 0) {
            kind = Logical;
            // TRUE has four letters and FALSE five, so the length tells which one matched.
            number = t.size() == 4 ? 1 : 0;
        } else {
            // With "<" or ">" a "*" is an ordinary character in the comparison.
            wild = (op == Eq || op == Ne) && (t.contains(u'*') || t.contains(u'?') || t.contains(u'~'));
        }
    }

    // With "=", only an empty word operand ("" or "=") meets blanks, so "=0" does not. With "<>",
    // any non-empty operand does, so "<>5" counts blank cells but "<>" alone does not. Ordered
    // operators never meet a blank.
    bool matchesBlank() const { return op == Eq ? text.isEmpty() && kind == Word : op == Ne && !text.isEmpty(); }

    bool matches(const Value &v) const
    {
        if (v.type == Value::Blank)
            return matchesBlank();
        if (op == Eq)
            return equals(v);
        // Otherwise "<>" is the exact negation of "=", so "<>5" also meets texts and logicals.
        if (op == Ne)
            return (kind == Word && text.isEmpty()) || !equals(v);   // "<>": anything stored
        // For ordered operators the cell must have the operand's own type. A number cell against a
        // word criterion, or the reverse, is never met.
        int c = 0;
        switch (kind) {
        case Number:
            if (v.type != Value::Number)
                return false;
            // Numbers that agree to 15 digits are equal here, so "<=0.3" meets a cell holding
            // 0.1+0.2.
            c = sameNumber(v.number, number) ? 0 : (v.number < number ? -1 : 1);
            break;
        case Logical:
            if (v.type != Value::Bool)
                return false;
            c = v.number < number ? -1 : (v.number > number ? 1 : 0);
            break;
        case Word:
            if (v.type != Value::Text)
                return false;
            // Words are ordered by case-insensitive comparison without wildcards: ">b" meets "C"
            // and "ba" but not "B".
            c = v.text.compare(text, Qt::CaseInsensitive);
            break;
        case Error:
            return false;
        }
        switch (op) {
        case Lt: return c < 0;
        case Gt: return c > 0;
        case Le: return c <= 0;
        // Eq and Ne have already returned, so this default is Ge.
        default: return c >= 0;
        }
    }

private:
    // "=" for a stored, non-blank value.
    bool equals(const Value &v) const
    {
        switch (kind) {
        case Number:
            if (v.type == Value::Number)
                return sameNumber(v.number, number);
            // A number criterion also meets a text cell spelled like its operand, ignoring case:
            // "5" meets the text "5", but "5.0" does not.
            return v.type == Value::Text && !text.isEmpty() && v.text.compare(text, Qt::CaseInsensitive) == 0;
        case Logical:
            if (v.type == Value::Bool)
                return v.number == number;
            return v.type == Value::Text && !text.isEmpty() && v.text.compare(text, Qt::CaseInsensitive) == 0;
        case Error:
            return v.isError() && int(v.error) == int(number);
        case Word:
            if (v.type != Value::Text)
                return false;
            // An empty word operand comes from "" or "=", and only "" meets stored empty texts.
            if (text.isEmpty())
                return plainEmpty && v.text.isEmpty();
            return wild ? wildcardMatch(v.text, text) : v.text.compare(text, Qt::CaseInsensitive) == 0;
        }
        return false;
    }
};

Item ifAggregate(EvalContext &ctx, Item *a, int n, bool sum)
{
    if (!a[0].isRef)
        return errItem(ErrorCode::Value);
    // An error criterion is returned as it is, before any cell is read.
    const Value critValue = scalar(ctx, a[1]);
    if (critValue.isError())
        return valueItem(critValue);
    const Criterion crit(critValue);
    const Ref range = a[0].ref;
    Ref target = range;
    // SumIf with two arguments sums the criterion range itself. CountIf never reads a third
    // argument.
    if (sum && n > 2) {
        if (!a[2].isRef)
            return errItem(ErrorCode::Value);
        // Only the target's top-left corner counts; the summed cells take the criterion range's
        // size. Criterion B2:B5 with target D3 gives an offset of two columns and one row, so a
        // match in B4 sums D5.
        target = a[2].ref;
    }
    // The summed cells stand where the criterion's cells do, counted from the target's corner.
    const int dc = target.col1 - range.col1, dr = target.row1 - range.row1;
    double total = 0;
    ErrorCode bad = ErrorCode::None;
    // Texts and logicals in the target are passed over. The first error met becomes the result
    // after all cells are seen.
    const auto add = [&](const Value &t) {
        if (t.type == Value::Number)
            total += t.number;
        else if (t.isError() && bad == ErrorCode::None)
            bad = t.error;
    };
    // Only stored cells are visited; the blank ones are what is left of the range.
    std::vector<quint64> stored;
    // When blanks meet the criterion, every stored cell is recorded, matched or not. Blanks are
    // then the range's cells missing from that list.
    const bool blanksCount = crit.matchesBlank();
    ctx.visitRange(range, [&](int col, int row, const Value &v) {
        if (blanksCount)
            stored.push_back((quint64(quint32(row)) << 32) | quint32(col));
        if (!crit.matches(v))
            return;
        // Once a read has set waiting, no more target cells are read. The engine computes that
        // cell and runs the formula again.
        if (!sum)
            total += 1;
        else if (!ctx.waiting)
            add(ctx.cellValue(target.sheet, col + dc, row + dr));
    });
    if (blanksCount && !ctx.waiting) {
        if (!sum) {
            // Blanks are the range's size less its stored cells: A1:B3 has 6 cells, so with 2
            // stored, 4 blanks are counted.
            total += double(range.col2 - range.col1 + 1) * double(range.row2 - range.row1 + 1) - double(stored.size());
        } else {
            // Sorted so that each target cell below can be looked up with binary_search.
            std::sort(stored.begin(), stored.end());
            const Ref shifted{target.sheet, range.col1 + dc, range.row1 + dr, range.col2 + dc, range.row2 + dr};
            // Each stored target cell whose criterion cell is not stored, that is blank, is
            // summed. Blank target cells add nothing, so not visiting them loses nothing.
            ctx.visitRange(shifted, [&](int col, int row, const Value &t) {
                const quint64 at = (quint64(quint32(row - dr)) << 32) | quint32(col - dc);
                if (!std::binary_search(stored.begin(), stored.end(), at))
                    add(t);
            });
        }
    }
    if (bad != ErrorCode::None)
        return errItem(bad);
    return valueItem(Value::num(total));
}

Item fnSumIf(EvalContext &ctx, Item *a, int n) { return ifAggregate(ctx, a, n, true); }
Item fnCountIf(EvalContext &ctx, Item *a, int n) { return ifAggregate(ctx, a, n, false); }

// ---------------------------------------------------------------- arithmetic

// A rounded date stays a date.
template <int Mode> Item fnRoundMode(EvalContext &ctx, Item *a, int n)
{
    double x = 0, d = 0;
    bool date = false;
    ErrorCode e = ErrorCode::None;
    // The first argument keeps its date kind; without a second argument the count is 0 places.
    if (!toNumber(scalar(ctx, a[0]), x, e, &date) || (n > 1 && !scalarNumber(ctx, a[1], d, e)))
        return errItem(e);
    // Spreadsheets take a digit count of 16 bits and refuse a larger one.
    d = std::trunc(d);
    // The negated range test also fails for a NaN count, which gives Num.
    if (!(d >= -32768 && d <= 32767))
        return errItem(ErrorCode::Num);
    const double r = roundDigits(x, int(d), Mode);
    return std::isfinite(r) ? valueItem(Value::num(r, date)) : errItem(ErrorCode::Num);
}

template <double (*F)(double)> Item unaryMath(EvalContext &ctx, Item *a, int)
{
    double x = 0;
    ErrorCode e = ErrorCode::None;
    if (!scalarNumber(ctx, a[0], x, e))
        return errItem(e);
    const double r = F(x);
    // Adding 0.0 turns a -0 result into 0.
    return valueItem(std::isfinite(r) ? Value::num(r + 0.0) : Value::err(ErrorCode::Num));
}

double absOf(double x) { return std::fabs(x); }
double intOf(double x) { return std::floor(x); }
// A NaN is not finite, so unaryMath turns a negative root into a Num error.
double sqrtOf(double x) { return x < 0 ? NAN : std::sqrt(x); }

Item fnMod(EvalContext &ctx, Item *a, int)
{
    double x = 0, y = 0;
    ErrorCode e = ErrorCode::None;
    if (!scalarNumber(ctx, a[0], x, e) || !scalarNumber(ctx, a[1], y, e))
        return errItem(e);
    // A zero divisor is a division error. Examples: MOD(-7, 3) is -7 - 3 * floor(-2.33) = 2, and
    // MOD(7, -3) is 7 - (-3) * (-3) = -2.
    if (y == 0)
        return errItem(ErrorCode::Div0);
    return valueItem(Value::num(x - y * std::floor(x / y)));   // the sign of the divisor
}

Item fnPower(EvalContext &ctx, Item *a, int)
{
    double x = 0, y = 0;
    ErrorCode e = ErrorCode::None;
    if (!scalarNumber(ctx, a[0], x, e) || !scalarNumber(ctx, a[1], y, e))
        return errItem(e);
    // Zero to a negative power is a division error, not the infinity pow gives.
    if (x == 0 && y < 0)
        return errItem(ErrorCode::Div0);
    const double r = std::pow(x, y);
    // A negative base to a fraction gives NaN and an overflow gives infinity; both become Num.
    return valueItem(std::isfinite(r) ? Value::num(r) : Value::err(ErrorCode::Num));
}

// ---------------------------------------------------------------- logic

Item andOr(EvalContext &ctx, Item *a, int n, bool isAnd)
{
    // result starts at TRUE for And and FALSE for Or, and every value is folded in without a short
    // cut.
    bool result = isAnd;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        std::vector<Value> values;
        if (a[i].isRef) {
            // From a range only numbers, logicals and errors are taken, and texts there are
            // ignored. A direct text must be "TRUE" or "FALSE".
            ctx.visitRange(a[i].ref, [&](int, int, const Value &v) {
                if (v.type == Value::Number || v.type == Value::Bool || v.isError())
                    values.push_back(v);
            });
        } else {
            values.push_back(a[i].v);
        }
        for (const Value &v : values) {
            bool b = false;
            ErrorCode e = ErrorCode::None;
            if (v.type == Value::Blank)
                continue;
            // A value toLogical refuses ends the call with its error, even after earlier values
            // have decided the result.
            if (!toLogical(v, b, e))
                return errItem(e);
            any = true;
            result = isAnd ? (result && b) : (result || b);
        }
    }
    // Nothing logical at all, for example a range of texts only, is a Value error.
    if (!any)
        return errItem(ErrorCode::Value);
    return valueItem(Value::boolean(result));
}

Item fnAnd(EvalContext &ctx, Item *a, int n) { return andOr(ctx, a, n, true); }
Item fnOr(EvalContext &ctx, Item *a, int n) { return andOr(ctx, a, n, false); }

Item fnNot(EvalContext &ctx, Item *a, int)
{
    bool b = false;
    ErrorCode e = ErrorCode::None;
    if (!toLogical(scalar(ctx, a[0]), b, e))
        return errItem(e);
    return valueItem(Value::boolean(!b));
}

Item fnTrue(EvalContext &, Item *, int) { return valueItem(Value::boolean(true)); }
Item fnFalse(EvalContext &, Item *, int) { return valueItem(Value::boolean(false)); }

Item fnIfError(EvalContext &ctx, Item *a, int)
{
    // Both arguments are already evaluated; the second is read only when the first is an error.
    const Value v = scalar(ctx, a[0]);
    return valueItem(v.isError() ? scalar(ctx, a[1]) : v);
}

Item fnIsError(EvalContext &ctx, Item *a, int) { return valueItem(Value::boolean(scalar(ctx, a[0]).isError())); }
Item fnIsBlank(EvalContext &ctx, Item *a, int)
{
    const Value v = scalar(ctx, a[0]);
    // An empty text counts as blank only when read through a reference. A literal "" given
    // directly is not blank.
    return valueItem(Value::boolean(v.type == Value::Blank || (v.type == Value::Text && v.text.isEmpty() && a[0].isRef)));
}
Item fnIsNumber(EvalContext &ctx, Item *a, int) { return valueItem(Value::boolean(scalar(ctx, a[0]).type == Value::Number)); }
Item fnIsText(EvalContext &ctx, Item *a, int) { return valueItem(Value::boolean(scalar(ctx, a[0]).type == Value::Text)); }

// ---------------------------------------------------------------- text

bool textArg(EvalContext &ctx, const Item &arg, QString &out, Value &error)
{
    // An error argument is handed back whole, so text functions return the original error.
    const Value v = scalar(ctx, arg);
    if (v.isError()) {
        error = v;
        return false;
    }
    out = toText(v);
    return true;
}

bool countArg(EvalContext &ctx, Item *a, int n, int index, int fallback, int &out, ErrorCode &e)
{
    // A missing argument, or an empty one written in the call, takes the fallback. A reference,
    // even to a blank cell, goes through scalarNumber.
    if (index >= n || (!a[index].isRef && a[index].v.type == Value::Blank)) {
        out = fallback;
        return true;
    }
    double x = 0;
    if (!scalarNumber(ctx, a[index], x, e))
        return false;
    // The upper bound keeps the int conversion in range. Fractions are cut, so LEFT("abc", 1.9) is
    // "a".
    if (x < 0 || x > MaxFormulaLength * 1024.0) {
        e = ErrorCode::Value;
        return false;
    }
    out = int(std::trunc(x));
    return true;
}

Item fnLen(EvalContext &ctx, Item *a, int)
{
    QString s;
    Value bad;
    if (!textArg(ctx, a[0], s, bad))
        return valueItem(bad);
    return valueItem(Value::num(double(s.size())));
}

Item leftRight(EvalContext &ctx, Item *a, int n, bool left)
{
    QString s;
    Value bad;
    if (!textArg(ctx, a[0], s, bad))
        return valueItem(bad);
    int count = 1;
    ErrorCode e = ErrorCode::None;
    // The count defaults to 1, so LEFT("abc") is "a". A count past the length gives the whole
    // text.
    if (!countArg(ctx, a, n, 1, 1, count, e))
        return errItem(e);
    return valueItem(Value::str(left ? s.left(count) : s.right(count)));
}

Item fnLeft(EvalContext &ctx, Item *a, int n) { return leftRight(ctx, a, n, true); }
Item fnRight(EvalContext &ctx, Item *a, int n) { return leftRight(ctx, a, n, false); }

Item fnMid(EvalContext &ctx, Item *a, int n)
{
    QString s;
    Value bad;
    if (!textArg(ctx, a[0], s, bad))
        return valueItem(bad);
    int start = 0, count = 0;
    ErrorCode e = ErrorCode::None;
    if (!countArg(ctx, a, n, 1, 1, start, e) || !countArg(ctx, a, n, 2, 0, count, e))
        return errItem(e);
    // start is 1-based, so 0 is refused. A start past the end gives an empty text.
    if (start < 1)
        return errItem(ErrorCode::Value);
    return valueItem(Value::str(s.mid(start - 1, count)));
}

Item fnConcatenate(EvalContext &ctx, Item *a, int n)
{
    QString out;
    for (int i = 0; i < n; ++i) {
        QString s;
        Value bad;
        if (!textArg(ctx, a[i], s, bad))
            return valueItem(bad);
        out += s;
        // The limit is tested after each piece, so a long result fails as soon as it passes
        // MaxFormulaLength * 1024 characters.
        if (out.size() > MaxFormulaLength * 1024)
            return errItem(ErrorCode::Value);
    }
    return valueItem(Value::str(out));
}

Item fnTrim(EvalContext &ctx, Item *a, int)
{
    QString s;
    Value bad;
    if (!textArg(ctx, a[0], s, bad))
        return valueItem(bad);
    // simplified also turns inner runs of whitespace, tabs and line breaks included, into one
    // space.
    return valueItem(Value::str(s.simplified()));
}

Item fnUpper(EvalContext &ctx, Item *a, int)
{
    QString s;
    Value bad;
    if (!textArg(ctx, a[0], s, bad))
        return valueItem(bad);
    return valueItem(Value::str(s.toUpper()));
}

Item fnLower(EvalContext &ctx, Item *a, int)
{
    QString s;
    Value bad;
    if (!textArg(ctx, a[0], s, bad))
        return valueItem(bad);
    return valueItem(Value::str(s.toLower()));
}

Item fnValue(EvalContext &ctx, Item *a, int)
{
    const Value v = scalar(ctx, a[0]);
    // A number passes through with its date kind.
    if (v.isError() || v.type == Value::Number)
        return valueItem(v);
    double x = 0;
    bool date = false;
    // A date text becomes its plain serial; the date kind found is dropped.
    if (v.type == Value::Text && numberFromText(v.text, x, &date))
        return valueItem(Value::num(x));
    if (v.type == Value::Blank)
        return valueItem(Value::num(0));
    // Logicals and texts that are no numbers give a Value error.
    return errItem(ErrorCode::Value);
}

// ---------------------------------------------------------------- dates

Item fnToday(EvalContext &ctx, Item *, int) { return valueItem(Value::num(ctx.today(), true)); }
// TODAY and NOW are marked volatile in the table, and both results carry the date kind.
Item fnNow(EvalContext &ctx, Item *, int) { return valueItem(Value::num(ctx.now(), true)); }

Item fnDate(EvalContext &ctx, Item *a, int)
{
    double y = 0, m = 0, d = 0;
    ErrorCode e = ErrorCode::None;
    if (!scalarNumber(ctx, a[0], y, e) || !scalarNumber(ctx, a[1], m, e) || !scalarNumber(ctx, a[2], d, e))
        return errItem(e);
    // Years 0 to 1899 are offsets from 1900: DATE(24, 1, 5) is 5 January 1924.
    if (y >= 0 && y < 1900)
        y += 1900;   // two-digit years as spreadsheets read them
    // The bounds keep the int conversions in range. Month and day are not held to 1-12 and 1-31
    // here.
    if (y < 1900 || y > 9999 || std::abs(m) > 120000 || std::abs(d) > 3650000)
        return errItem(ErrorCode::Num);
    const double s = dateSerial(int(y), int(std::trunc(m)), int(std::trunc(d)));
    int yy = 0, mm = 0, dd = 0;
    // A serial that serialToDate cannot turn back into a date is refused.
    if (!serialToDate(s, yy, mm, dd))
        return errItem(ErrorCode::Num);
    return valueItem(Value::num(s, true));
}

template <int Part> Item datePart(EvalContext &ctx, Item *a, int)
{
    double s = 0;
    ErrorCode e = ErrorCode::None;
    if (!scalarNumber(ctx, a[0], s, e))
        return errItem(e);
    int y = 0, m = 0, d = 0;
    if (!serialToDate(s, y, m, d))   // an empty cell is day 0 of the date system, not an error
        return errItem(ErrorCode::Num);
    return valueItem(Value::num(Part == 0 ? y : (Part == 1 ? m : d)));
}

// RGB(red, green, blue): a colour as the number colour formulas give, red in the low byte.
Item fnRgb(EvalContext &ctx, Item *a, int)
{
    double c[3] = {0, 0, 0};
    ErrorCode e = ErrorCode::None;
    for (int i = 0; i < 3; ++i) {
        if (!scalarNumber(ctx, a[i], c[i], e))
            return errItem(e);
        // Each part is cut to a whole number and held to 0..255. RGB(300, 128.7, -1) reads as 255,
        // 128 and 0, which gives 255 + 128 * 256 = 33023.
        c[i] = std::clamp(std::trunc(c[i]), 0.0, 255.0);
    }
    return valueItem(Value::num(c[0] + c[1] * 256 + c[2] * 65536));
}

// ---------------------------------------------------------------- the surface's own

Item fnCurCell(EvalContext &ctx, Item *, int)
{
    Item it;
    it.isRef = true;
    // The result is a reference, so OffsetCell can start from the running cell:
    // OffsetCell(CurCell(), -1, 0) is the cell to its left.
    it.ref = Ref::cell(ctx.sheet, ctx.col, ctx.row);
    return it;
}

// OffsetCell(cell, dcol, drow[, dsheet]): the cell that many columns, rows and sheets away.
// Past the first or last sheet or the sheet's edge there is no cell: #REF!.
Item fnOffsetCell(EvalContext &ctx, Item *a, int n)
{
    if (!a[0].isRef)
        return errItem(ErrorCode::Ref);
    double dc = 0, dr = 0, ds = 0;
    ErrorCode e = ErrorCode::None;
    if (!scalarNumber(ctx, a[1], dc, e) || !scalarNumber(ctx, a[2], dr, e) || (n > 3 && !scalarNumber(ctx, a[3], ds, e)))
        return errItem(e);
    // Moves larger than these are refused before the int conversions, which keeps them in range.
    if (std::abs(dc) > MaxFormulaCol || std::abs(dr) > MaxFormulaRow || std::abs(ds) > 1e6)
        return errItem(ErrorCode::Ref);
    Ref r = a[0].ref;
    // The whole range moves and keeps its size. Fractional steps are cut towards zero.
    r.sheet += int(std::trunc(ds));
    r.col1 += int(std::trunc(dc));
    r.col2 += int(std::trunc(dc));
    r.row1 += int(std::trunc(dr));
    r.row2 += int(std::trunc(dr));
    // Columns and rows count from 1. sheetCols includes header column 0, so with 11 the last
    // usable column is 10.
    if (r.sheet < 0 || r.sheet >= ctx.sheetCount() || r.col1 < 1 || r.row1 < 1
        || r.col2 >= ctx.sheetCols(r.sheet) || r.row2 >= ctx.sheetRows(r.sheet))
        return errItem(ErrorCode::Ref);
    Item it;
    it.isRef = true;
    it.ref = r;
    return it;
}

struct Entry {
    FunctionInfo info;
    Fn fn;
};

Item fnIfUnused(EvalContext &, Item *, int) { return errItem(ErrorCode::Value); }   // If is compiled to jumps

// A function's id is its index here, so the first three rows must stay where FunctionId puts them.
// The functions read their arguments by position up to their minimum count without looking at
// argc.
const Entry kFunctions[] = {
    {{"IF", 2, 3, false}, fnIfUnused},
    {{"CURCELL", 0, 0, false}, fnCurCell},
    {{"OFFSETCELL", 3, 4, false}, fnOffsetCell},
    {{"SUM", 1, -1, false}, fnSum},
    {{"AVERAGE", 1, -1, false}, fnAverage},
    {{"MAX", 1, -1, false}, fnMax},
    {{"MIN", 1, -1, false}, fnMin},
    {{"COUNT", 1, -1, false}, fnCount},
    {{"COUNTA", 1, -1, false}, fnCountA},
    {{"PRODUCT", 1, -1, false}, fnProduct},
    {{"SUMIF", 2, 3, false}, fnSumIf},
    {{"COUNTIF", 2, 2, false}, fnCountIf},
    {{"ROUND", 1, 2, false}, fnRoundMode<0>},
    {{"ROUNDUP", 1, 2, false}, fnRoundMode<1>},
    {{"ROUNDDOWN", 1, 2, false}, fnRoundMode<-1>},
    {{"INT", 1, 1, false}, unaryMath<intOf>},
    {{"ABS", 1, 1, false}, unaryMath<absOf>},
    {{"SQRT", 1, 1, false}, unaryMath<sqrtOf>},
    {{"MOD", 2, 2, false}, fnMod},
    {{"POWER", 2, 2, false}, fnPower},
    {{"AND", 1, -1, false}, fnAnd},
    {{"OR", 1, -1, false}, fnOr},
    {{"NOT", 1, 1, false}, fnNot},
    {{"TRUE", 0, 0, false}, fnTrue},
    {{"FALSE", 0, 0, false}, fnFalse},
    {{"IFERROR", 2, 2, false}, fnIfError},
    {{"ISERROR", 1, 1, false}, fnIsError},
    {{"ISBLANK", 1, 1, false}, fnIsBlank},
    {{"ISNUMBER", 1, 1, false}, fnIsNumber},
    {{"ISTEXT", 1, 1, false}, fnIsText},
    {{"LEN", 1, 1, false}, fnLen},
    {{"LEFT", 1, 2, false}, fnLeft},
    {{"RIGHT", 1, 2, false}, fnRight},
    {{"MID", 3, 3, false}, fnMid},
    {{"CONCATENATE", 1, -1, false}, fnConcatenate},
    {{"TRIM", 1, 1, false}, fnTrim},
    {{"UPPER", 1, 1, false}, fnUpper},
    {{"LOWER", 1, 1, false}, fnLower},
    {{"VALUE", 1, 1, false}, fnValue},
    {{"TODAY", 0, 0, true}, fnToday},
    {{"NOW", 0, 0, true}, fnNow},
    {{"DATE", 3, 3, false}, fnDate},
    {{"YEAR", 1, 1, false}, datePart<0>},
    {{"MONTH", 1, 1, false}, datePart<1>},
    {{"DAY", 1, 1, false}, datePart<2>},
    {{"RGB", 3, 3, false}, fnRgb},
};

} // namespace

int findFunction(QStringView name)
{
    // The search is linear and ignores case: "sum" and "Sum" both give SUM's id.
    for (int i = 0; i < int(std::size(kFunctions)); ++i) {
        if (name.compare(QLatin1String(kFunctions[i].info.name), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const FunctionInfo &functionInfo(int id)
{
    // id must be below functionCount(), as findFunction returns for a known name.
    return kFunctions[id].info;
}

int functionCount()
{
    return int(std::size(kFunctions));
}

Item callFunction(int id, EvalContext &ctx, Item *args, int argc)
{
    // An id outside the table, such as the -1 findFunction gives for an unknown name, is a Name
    // error. argc is passed on as given.
    if (id < 0 || id >= functionCount())
        return errItem(ErrorCode::Name);
    return kFunctions[id].fn(ctx, args, argc);
}

} // namespace cellctrl::formula
