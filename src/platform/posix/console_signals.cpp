#include "platform/posix/console_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace quelvane::console_signals {

namespace {

// A lock-free atomic is safe to change in a handler.
std::atomic<unsigned> gPending{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);
int gWakeRead = -1;
int gWakeWrite = -1;

void onSignal(int number) {
  const int saved = errno;
  unsigned flag = 0;
  switch (number) {
    case SIGINT:
      flag = kInterrupt;
      break;
    case SIGTERM:
      flag = kTerminate;
      break;
    case SIGHUP:
      flag = kHangUp;
      break;
    case SIGWINCH:
      flag = kResize;
      break;
    case SIGIO:
      flag = kInput;
      break;
    default:
      break;
  }
  gPending.fetch_or(flag, std::memory_order_relaxed);
  if (gWakeWrite >= 0) {
    const char wake = 1;
    // A full pipe already wakes the waiter: the result does not matter.
    [[maybe_unused]] ssize_t ignored = ::write(gWakeWrite, &wake, 1);
  }
  errno = saved;
}

}  // namespace

void install() {
  static const bool installed = [] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      gWakeRead = fds[0];
      gWakeWrite = fds[1];
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting read returns EINTR
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGIO})
      sigaction(number, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // A file that reaches the size limit fails its write with EFBIG, which
    // the run reports as a full disk, instead of ending the program there.
    sigaction(SIGXFSZ, &ignore, nullptr);
    return true;
  }();
  (void)installed;
}

bool anyPending() { return gPending.load(std::memory_order_relaxed) != 0; }

const std::atomic<unsigned>& pendingWord() { return gPending; }

unsigned take(unsigned which) {
  return gPending.fetch_and(~which, std::memory_order_relaxed) & which;
}

Taken takeAll() {
  const unsigned taken =
      take(kInterrupt | kTerminate | kHangUp | kResize | kInput);
  return {(taken & kInterrupt) != 0, (taken & kTerminate) != 0,
          (taken & kHangUp) != 0, (taken & kResize) != 0};
}

void drainWake() {
  std::array<char, 64> drain;
  while (gWakeRead >= 0 && ::read(gWakeRead, drain.data(), drain.size()) > 0) {
  }
}

int wakeDescriptor() { return gWakeRead; }

}  // namespace quelvane::console_signals
