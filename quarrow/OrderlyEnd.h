#pragma once
// A polite request to end (SIGTERM, as the updater sends when the program is still there after
// its patience; SIGINT; SIGHUP) is an orderly end: the shown table of every editor is saved and
// the project writes are finished without asking anything, then the program quits. Nothing typed
// is lost to it; a project that cannot be written leaves its content in a backup copy.

// Starts watching for the signals (main() does, before the splash).
void InstallOrderlyEnd();
// What a request does; a request while an earlier one is being handled only quits again.
void EndInOrder(int signalNumber);
