/*
 * Converts dates and times to and from OLE automation serial numbers, and renders a serial as text
 * in one of many numbered date or time styles, some with Chinese numerals. In a serial, the whole
 * part counts days from 1899-12-30 and the fraction is the time of day. Both formatters first
 * decode the serial with fromOleDate and return an empty string when it is invalid. chineseNumber
 * spells values below 100 with 十 and spells larger values digit by digit through chineseDigits.
 */
#include "CellDateTime.h"

#include <cmath>

namespace cellctrl {

namespace {

// A function, not a global: other units' globals may be computed from it before it is made.
QDate oleEpoch()
{
    // Serial 0 is this day, so 1900-01-01 is serial 2.
    return QDate(1899, 12, 30);
}
constexpr qint64 SecondsPerDay = 86400;

const char16_t *const ChineseDigit[] = {u"零", u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九"};
const char *const MonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const MonthLong[] = {"January", "February", "March", "April", "May", "June", "July", "August",
                                 "September", "October", "November", "December"};

QString two(int v)
{
    // Pads to at least two digits: 7 gives "07", while 123 stays "123".
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Noon and after is 下午 / PM; the hour on a twelve-hour clock runs 12, 1 .. 11.
int twelveHour(int h)
{
    // For example, 0 gives 12, 12 gives 12 and 13 gives 1.
    const int t = h % 12;
    return t == 0 ? 12 : t;
}

QString ampm(int h) { return h < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); }
QString chineseHalf(int h) { return h < 12 ? QStringLiteral("上午") : QStringLiteral("下午"); }

} // namespace

QString chineseDigits(int value)
{
    QString out;
    // Each decimal digit becomes its Chinese digit and any other character, such as "-", passes
    // through, so 2024 gives 二零二四.
    for (QChar ch : QString::number(value)) {
        if (ch.isDigit())
            out += QString::fromUtf16(ChineseDigit[ch.digitValue()]);
        else
            out += ch;
    }
    return out;
}

QString chineseNumber(int value)
{
    // A negative value is spelled as its magnitude after 负.
    if (value < 0)
        return u'负' + chineseNumber(-value);
    if (value < 10)
        return QString::fromUtf16(ChineseDigit[value]);
    if (value < 100) {
        // For 10..99 a tens digit of one is not written: 10 gives 十, 15 gives 十五, 20 gives 二十 and
        // 35 gives 三十五.
        const int tens = value / 10, ones = value % 10;
        QString out = tens == 1 ? QString() : QString::fromUtf16(ChineseDigit[tens]);
        out += u'十';
        if (ones)
            out += QString::fromUtf16(ChineseDigit[ones]);
        return out;
    }
    // From 100 up the digits are read one by one, so 120 gives 一二零.
    return chineseDigits(value);
}

double toOleDate(const QDate &date)
{
    return double(oleEpoch().daysTo(date));
}

double toOleTime(const QTime &time)
{
    // An invalid time counts as midnight; 18:00 gives 64800000 / 86400000 = 0.75.
    return time.isValid() ? double(time.msecsSinceStartOfDay()) / (SecondsPerDay * 1000.0) : 0.0;
}

double toOleDate(const QDateTime &moment)
{
    // Before the epoch the whole part counts back while the fraction still counts forward.
    const double days = toOleDate(moment.date());
    // For example, 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
    return days < 0 ? days - toOleTime(moment.time()) : days + toOleTime(moment.time());
}

QDateTime fromOleDate(double value)
{
    // A non-finite serial, or one more than 3e6 days from the epoch, gives an invalid QDateTime.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    // The whole part counts days; the fraction is the time of day, also before the epoch.
    double whole = std::trunc(value);
    // The fraction is rounded to whole seconds, so -1.25 gives whole = -1 and 21600 seconds, which
    // is 1899-12-29 06:00.
    qint64 seconds = std::llround(std::fabs(value - whole) * double(SecondsPerDay));
    // A fraction that rounds to a full day carries into the whole part, away from zero: 1.9999999
    // gives 86400 seconds, so the result is day 2 at 00:00:00.
    if (seconds >= SecondsPerDay) {
        seconds -= SecondsPerDay;
        whole += value < 0 ? -1 : 1;
    }
    const QDate date = oleEpoch().addDays(qint64(whole));
    // Only years 100..9999 are accepted.
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return {};
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)));
}

QString formatDateStyle(double value, int style)
{
    const QDateTime moment = fromOleDate(value);
    if (!moment.isValid())
        return {};
    const QDate d = moment.date();
    const QTime t = moment.time();
    const int y = d.year(), m = d.month(), day = d.day(), h = t.hour();
    // The two-digit year: 2024 gives "24".
    const QString yy = two(y % 100);
    const QString mon = QString::fromLatin1(MonthShort[m - 1]);
    // An unknown style falls back to unpadded y-m-d, such as 2024-3-5.
    switch (style) {
    case 2: return QStringLiteral("%1-%2-%3 %4:%5:%6").arg(y).arg(two(m), two(day), two(h), two(t.minute()), two(t.second()));
    case 3: return QStringLiteral("%1-%2-%3 %4:%5 %6").arg(y).arg(m).arg(day).arg(twelveHour(h)).arg(two(t.minute()), ampm(h));
    case 4: return QStringLiteral("%1-%2-%3 %4:%5").arg(y).arg(m).arg(day).arg(h).arg(two(t.minute()));
    case 5: return QStringLiteral("%1-%2-%3").arg(yy).arg(m).arg(day);
    case 6: return QStringLiteral("%1-%2-%3").arg(m).arg(day).arg(yy);
    case 7: return QStringLiteral("%1-%2-%3").arg(two(m), two(day), yy);
    case 8: return QStringLiteral("%1-%2").arg(m).arg(day);
    // 2024-03-05 gives 二零二四年三月五日.
    case 9: return chineseDigits(y) + u'年' + chineseNumber(m) + u'月' + chineseNumber(day) + u'日';
    case 10: return chineseDigits(y) + u'年' + chineseNumber(m) + u'月';
    case 11: return chineseNumber(m) + u'月' + chineseNumber(day) + u'日';
    case 12: return QStringLiteral("%1年%2月%3日").arg(y).arg(m).arg(day);
    case 13: return QStringLiteral("%1年%2月").arg(y).arg(m);
    case 14: return QStringLiteral("%1月%2日").arg(m).arg(day);
    // dayOfWeek runs 1 (Monday) to 7, and Sunday is written 日 rather than 七.
    case 15: return QStringLiteral("星期") + (d.dayOfWeek() == 7 ? QStringLiteral("日") : chineseNumber(d.dayOfWeek()));
    case 16: return d.dayOfWeek() == 7 ? QStringLiteral("日") : chineseNumber(d.dayOfWeek());
    case 17: return QStringLiteral("%1-%2").arg(day).arg(mon);
    // For example, 5-Mar-24.
    case 18: return QStringLiteral("%1-%2-%3").arg(day).arg(mon, yy);
    case 19: return QStringLiteral("%1-%2-%3").arg(two(day), mon, yy);
    case 20: return QStringLiteral("%1-%2").arg(mon, yy);
    case 21: return QStringLiteral("%1-%2").arg(QString::fromLatin1(MonthLong[m - 1]), yy);
    case 22: return QStringLiteral("%1-%2-%3").arg(y).arg(two(m), two(day));
    case 23: return QStringLiteral("%1/%2/%3").arg(y).arg(m).arg(day);
    case 24: return QStringLiteral("%1/%2/%3").arg(y).arg(two(m), two(day));
    case 25: return QStringLiteral("%1年%2月%3日").arg(y).arg(two(m), two(day));
    default: return QStringLiteral("%1-%2-%3").arg(y).arg(m).arg(day);
    }
}

QString formatTimeStyle(double value, int style)
{
    const QDateTime moment = fromOleDate(value);
    if (!moment.isValid())
        return {};
    const QTime t = moment.time();
    const int h = t.hour(), m = t.minute(), s = t.second(), h12 = twelveHour(h);
    // An unknown style falls back to 24-hour H:MM, such as 9:05.
    switch (style) {
    case 2: return QStringLiteral("%1:%2 %3").arg(h12).arg(two(m), ampm(h));
    case 3: return QStringLiteral("%1:%2:%3").arg(h).arg(two(m), two(s));
    case 4: return QStringLiteral("%1:%2:%3 %4").arg(h12).arg(two(m), two(s), ampm(h));
    case 5: return QStringLiteral("%1时%2分").arg(h).arg(two(m));
    case 6: return QStringLiteral("%1时%2分%3秒").arg(h).arg(two(m), two(s));
    // 13:05 gives 下午1时05分.
    case 7: return chineseHalf(h) + QStringLiteral("%1时%2分").arg(h12).arg(two(m));
    case 8: return chineseHalf(h) + QStringLiteral("%1时%2分%3秒").arg(h12).arg(two(m), two(s));
    // 13:05 gives 十三时五分, and zero minutes give 零分.
    case 9: return chineseNumber(h) + u'时' + chineseNumber(m) + u'分';
    case 10: return chineseHalf(h) + chineseNumber(h12) + u'时' + chineseNumber(m) + u'分';
    default: return QStringLiteral("%1:%2").arg(h).arg(two(m));
    }
}

} // namespace cellctrl
