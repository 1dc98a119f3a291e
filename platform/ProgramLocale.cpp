/*
 * Rewrites the locale variables so that Qt, reading them at start-up, formats dates in Chinese.
 */
#include "ProgramLocale.h"

#include <QByteArray>
#include <QtGlobal>

namespace ProgramLocale {

void prepareChineseDates()
{
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        qputenv("LANG", all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_TIME", "zh_CN.UTF-8");
}

} // namespace ProgramLocale
