#pragma once
// The start-up tasks run by the splash: the silent update check and the private font.
#include <QString>
#include <functional>

using StatusSetter = std::function<void(const QString &text)>;

// Runs the tasks in order; each step's text goes to `status` when one is given.
void RunStartupTasks(const StatusSetter &status);

// The pauses between the steps block the UI thread as the splash expects. The environment
// variable QUARROW_SPLASH_PAUSES scales them (a factor; 0 skips them, e.g. in tests).
void StartupPause(int milliseconds);
