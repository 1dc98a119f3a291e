#pragma once
// The updater's waits and timers. Each has the length the program is specified with; the
// environment variable FRESHET_TIMINGS ("name=ms,name=ms") shortens them for tests.
//   startDelay 1000, silentTimeout 20000, keepAlive 120000, expireTick 100, autoCheck 300,
//   mainExitPatience 30000, soapTimeout 15000, hintTimeout 15000
int FreshetTiming(const char *name, int defaultMs);
