// The events that the system sends a console program (SetConsoleCtrlHandler):
// Ctrl+C and Ctrl+Break as a break request, and the console's close, the
// user's logoff and the system's shutdown as the console going away.  The
// handler runs on a thread of its own: it only sets a flag, wakes the
// main thread's wait (and cancels a read it is blocked in), and, for the
// close, logoff and shutdown, waits a few seconds for the run to end (the
// process ends when the handler returns), while the main thread ends the
// run and closes the channels.  It closes nothing itself and does no
// arithmetic.
#pragma once

#include <windows.h>

namespace quelvane::win32::console_events {

enum Event : unsigned {
  kBreak = 1u << 0,
  kClosed = 1u << 1,
};

// Installs the handler, once per process.
void install();
// Whether any flag is set: one load.
bool anyPending();
// Takes (returns and clears) the flags of `which`.
unsigned take(unsigned which);
// An event object that is set with every flag, for a wait on input.
HANDLE wakeEvent();
// The run has ended and every channel is closed: a close handler waiting
// for it returns.
void runEnded();

// The console's input mode and title as they were before the program took
// the console, for a fault to give back; giveConsoleBack() does, once.
void rememberConsole(HANDLE input, DWORD inputMode, const wchar_t* title);
void giveConsoleBack();

// Whether `handle` is a console's: a handle whose console mode can be read.
bool isConsole(HANDLE handle);

}  // namespace quelvane::win32::console_events
