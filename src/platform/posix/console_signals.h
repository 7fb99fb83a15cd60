// The signals that reach a console: a break request (SIGINT), the end
// (SIGTERM), the terminal hanging up (SIGHUP), a resized window (SIGWINCH)
// and input that has arrived (SIGIO, for a terminal in raw mode).  Each
// handler only sets its flag and writes a byte to a wake-up pipe, so that a
// wait for input returns even when the signal comes just before it begins;
// the console takes the flags at its event checks.  SIGPIPE is ignored: a
// reader that went away shows as EPIPE from write().  So is SIGXFSZ: a file
// that reaches the size limit shows as EFBIG from write().
#pragma once

#include <atomic>

namespace quelvane::console_signals {

enum Signal : unsigned {
  kInterrupt = 1u << 0,
  kTerminate = 1u << 1,
  kHangUp = 1u << 2,
  kResize = 1u << 3,
  kInput = 1u << 4,
};

// Installs the handlers, once per process.
void install();
// Whether any flag is set: one load, no system call.
bool anyPending();
// The word of the flags, for a look without a call: 0 exactly when
// anyPending() is false.
const std::atomic<unsigned>& pendingWord();
// Takes (returns and clears) the flags of `which`: one atomic operation,
// no system call.
unsigned take(unsigned which);
// Every flag taken at once, as what each asks of a console (the flag of
// input that has arrived is cleared and asks nothing more).
struct Taken {
  bool interrupt = false;
  bool terminate = false;
  bool hangUp = false;
  bool resize = false;
};
Taken takeAll();
// The read end of the wake-up pipe, for poll(); -1 when there is none.
int wakeDescriptor();
// Empties the wake-up pipe.  A wait that the pipe has ended calls it and
// then looks at the flags again before it waits once more: a signal that
// comes after that look writes a byte that ends the next wait, and no byte
// is left behind to end every wait at once.
void drainWake();

}  // namespace quelvane::console_signals
