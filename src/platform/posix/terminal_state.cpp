/*
 * Switches a terminal to raw input and back: enterRawMode() keeps the settings and descriptor
 * flags in the globals, and restore() writes them back if gRaw is up.
 */
#include "platform/posix/terminal_state.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

namespace quelvane::terminal_state {

namespace {

// What the handlers of faults may read: set before raw mode begins.
termios gSaved{};
int gFd = -1;
int gSavedFlags = 0;
std::atomic<bool> gRaw{false};

}  // namespace

void enterRawMode(int inputFd, int) {
  termios settings;
  if (tcgetattr(inputFd, &settings) != 0) return;
  gSaved = settings;
  gFd = inputFd;
  gSavedFlags = fcntl(inputFd, F_GETFL);
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  settings.c_iflag &=
      ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  // Raised before tcsetattr(), so that a handler running between the two calls still gives the
  // saved settings back.
  gRaw.store(true);
  tcsetattr(inputFd, TCSANOW, &settings);
  if (gSavedFlags >= 0 && fcntl(inputFd, F_SETOWN, getpid()) == 0)
    fcntl(inputFd, F_SETFL, gSavedFlags | O_ASYNC);
}

void restore() {
  if (!gRaw.exchange(false)) return;
  tcsetattr(gFd, TCSANOW, &gSaved);
  if (gSavedFlags >= 0) fcntl(gFd, F_SETFL, gSavedFlags);
}

}  // namespace quelvane::terminal_state
