#pragma once
// The programs speak Chinese, and so do the texts Qt writes for them: dates in file dialogs are
// formatted by the system locale, which Qt reads from the environment once, when the application
// object is made. Call before constructing it.
namespace ProgramLocale {

// Makes the process's time formats Chinese (LC_TIME), whatever the session's locale; the other
// categories stay as the session has them. A session-wide LC_ALL is spread over LANG first, since
// it would otherwise outrank LC_TIME.
void prepareChineseDates();

} // namespace ProgramLocale
