/*
 * Runs the splash's start-up sequence: a silent update check, a private-font registration unless
 * that is skipped, then a loading message. Each step's text goes through the optional status
 * callback, and pauses block the calling thread between steps.
 */
#include "uInitDatas.h"

#include "FontCreateReg.h"
#include "FreshetInt.h"

#include <QThread>

void StartupPause(int milliseconds)
{
    bool ok = false;
    const double factor = qEnvironmentVariable("QUARROW_SPLASH_PAUSES").toDouble(&ok);
    // An unreadable or negative factor keeps the given length. For example, factor 0.5 turns 800
    // into 400 ms, while factor 0 gives 0, which is below 1, so there is no sleep at all.
    const double scaled = ok && factor >= 0 ? milliseconds * factor : milliseconds;
    if (scaled >= 1)
        QThread::msleep(static_cast<unsigned long>(scaled));
}

void RunStartupTasks(const StatusSetter &status)
{
    auto show = [&status](const QString &text) {
        if (status)
            status(text);
    };
    show(QStringLiteral("正在检查是否存在更新..."));
    CheckUpdateSilent();
    show(QStringLiteral("检查更新完成."));
    StartupPause(200);

    if (!IsFontRegistrationSkipped()) {
        show(QStringLiteral("正在注册字体..."));
        const bool registered = CustomFontManager()->RegisterEudcFont();
        show(registered ? QStringLiteral("字体注册完成...") : QStringLiteral("字体注册失败..."));
        StartupPause(800);
    }

    show(QStringLiteral("软件正在加载。。。"));
    StartupPause(1500);
}
