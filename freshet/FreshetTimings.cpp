/*
 * Looks up one named wait in FRESHET_TIMINGS, a comma-separated list of name=ms items. It returns
 * the first item for that name whose value is a non-negative integer, otherwise the default.
 */
#include "FreshetTimings.h"

#include <QString>
#include <QStringList>

int FreshetTiming(const char *name, int defaultMs)
{
    const QString wanted = QString::fromLatin1(name);
    const QStringList items = qEnvironmentVariable("FRESHET_TIMINGS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq <= 0 || item.left(eq).trimmed() != wanted)
            continue;
        bool ok = false;
        const int ms = item.mid(eq + 1).trimmed().toInt(&ok);
        if (ok && ms >= 0)
            return ms;
    }
    return defaultMs;
}
