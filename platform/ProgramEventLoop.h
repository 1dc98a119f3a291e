#pragma once
// The main program runs Qt's own event loop, not the GLib one Qt picks by default on Linux. GLib's
// loop wakes the window thread with a system call for every event posted to it, and opening a
// window posts hundreds (each widget made, laid out or shown posts its own); Qt's loop makes one
// such call until the thread next looks at its events. On virtual machines, where a system call
// costs microseconds, that is a good part of a window's opening. The program uses nothing of GLib
// that needs its loop: its file and colour dialogs are Qt's own.
namespace ProgramEventLoop {

// Call before constructing the application object, which chooses its loop when it is made. A
// choice already made in the environment (QT_NO_GLIB) is kept.
void prepare();

} // namespace ProgramEventLoop
