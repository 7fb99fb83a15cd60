// The terminal's own settings, taken at start-up and given back at every
// end of the program: normal ends, a run-time error, a break, SIGTERM, the
// terminal closed, and a fault of the machine (from its signal handler,
// with async-signal-safe calls only).
#pragma once

namespace quelvane::terminal_state {

// Takes the settings of the terminal on `inputFd` and puts it into raw
// mode: no echo, no line buffering, no signals from keys (Ctrl+C, Ctrl+Z,
// Ctrl+S and the rest arrive as keys), and input that arrives raises
// SIGIO.  The output keeps its line-end translation.
void enterRawMode(int inputFd, int outputFd);
// Gives back what enterRawMode took, once; async-signal-safe.
void restore();

}  // namespace quelvane::terminal_state
