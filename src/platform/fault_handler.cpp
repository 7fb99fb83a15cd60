#include "platform/fault_handler.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/terminal_state.h"

extern char** environ;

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

// `value` in `base` into `text`, ended by a NUL, without the library: the
// handler may call nothing that takes a lock or memory.  24 bytes hold a
// 64-bit number in decimal (20 digits) or in hex with its "0x" (18), and
// the NUL.
void numberText(uintptr_t value, unsigned base, char (&text)[24]) {
  char digits[24];
  size_t count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  size_t at = 0;
  if (base == 16) {
    text[at++] = '0';
    text[at++] = 'x';
  }
  while (count > 0) text[at++] = digits[--count];
  text[at] = '\0';
}

// Starts the program again to write the record, and waits for it.
void writeRecord(unsigned step, uintptr_t address, int number) {
  static char stepText[24], addressText[24], signalText[24];
  numberText(step, 10, stepText);
  numberText(address, 16, addressText);
  numberText(static_cast<uintptr_t>(number), 10, signalText);
  static char program[] = "/proc/self/exe";
  static char argument[kFaultRecordArgument.size() + 1];
  for (size_t i = 0; i < kFaultRecordArgument.size(); ++i)
    argument[i] = kFaultRecordArgument[i];
  char* arguments[] = {program,     argument,   stepText,
                       addressText, signalText, nullptr};
  // _Fork, not fork: fork runs the process's fork handlers and takes the
  // allocator's locks, which the faulting code may hold, and would then
  // wait for ever.
  const pid_t child = _Fork();
  if (child == 0) {
    execve(program, arguments, environ);
    _exit(127);
  }
  if (child < 0) return;
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void onFault(int number, siginfo_t* info, void*) {
  const int savedErrno = errno;
  terminal_state::restore();
  unsigned step = 0;
  if (gReport != nullptr) {
    step = gReport->step != nullptr ? *gReport->step : 0;
    writeAll(gReport->before.data(), gReport->before.size());
    char digits[24];
    numberText(step, 10, digits);
    size_t length = 0;
    while (digits[length] != '\0') ++length;
    writeAll(digits, length);
    writeAll(gReport->after.data(), gReport->after.size());
    // Only a fault of the machine has an address, and only when the
    // machine raised it: a signal sent by a process (a code of 0 or less)
    // holds the sender's process and user in that field, and an abort or
    // a quit holds none.
    const bool hasAddress = number != SIGABRT && number != SIGQUIT &&
                            info->si_code > 0 && info->si_code != SI_KERNEL;
    const uintptr_t address =
        hasAddress ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    if (gReport->writeRecord) writeRecord(step, address, number);
  }
  errno = savedErrno;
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
  action.sa_sigaction = onFault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_SIGINFO;
  for (int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGQUIT})
    sigaction(number, &action, nullptr);
}

}  // namespace quelvane
