#include "platform/fault_handler.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/terminal_state.h"

namespace quelvane {

namespace {

const FaultReport* gReport = nullptr;

void writeAll(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, bytes, size);
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void onFault(int number) {
  terminal_state::restore();
  if (gReport != nullptr) {
    writeAll(gReport->before.data(), gReport->before.size());
    // The step in decimal, without the library.
    char digits[8];
    size_t count = 0;
    unsigned step = gReport->step != nullptr ? *gReport->step : 0;
    do {
      digits[sizeof digits - 1 - count++] = static_cast<char>('0' + step % 10);
      step /= 10;
    } while (step != 0);
    writeAll(digits + sizeof digits - count, count);
    writeAll(gReport->after.data(), gReport->after.size());
  }
  // The system's own handling: the default action, when the handler
  // returns to the faulting instruction (or at once for a sent signal).
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

void installFaultHandler(const FaultReport& report) {
  gReport = &report;
  static char stack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = sizeof stack;
  sigaltstack(&alternate, nullptr);
  struct sigaction action = {};
  action.sa_handler = onFault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
    sigaction(number, &action, nullptr);
}

}  // namespace quelvane
