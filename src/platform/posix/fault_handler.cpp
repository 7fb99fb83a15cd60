// The fault handler of a POSIX machine: a signal handler on a stack of its
// own; the record is written by a process of this program started with
// _Fork and execve.
#include "platform/fault_handler.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/common/fault_record_arguments.h"
#include "platform/posix/terminal_state.h"

extern char** environ;

namespace quelvane {

namespace {

const FaultReport* gReport = nullptr;
// The step of a fault on this thread, when it is not the report's.
thread_local const volatile uint16_t* tThreadStep = nullptr;
constexpr size_t kHandlerStackBytes = 64 * 1024;

void writeAll(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, bytes, size);
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// Starts the program again to write the record, and waits for it.
void writeRecord(const FaultRecordArguments& values) {
  static FaultRecordArgumentTexts texts;
  writeFaultRecordArguments(values, texts);
  static char program[] = "/proc/self/exe";
  static char argument[kFaultRecordArgument.size() + 1];
  for (size_t i = 0; i < kFaultRecordArgument.size(); ++i)
    argument[i] = kFaultRecordArgument[i];
  char* arguments[] = {program,       argument,   texts.step,
                       texts.address, texts.code, nullptr};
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
    const volatile uint16_t* source =
        tThreadStep != nullptr ? tThreadStep : gReport->step;
    step = source != nullptr ? *source : 0;
    writeAll(gReport->before.data(), gReport->before.size());
    NumberText digits;
    writeAll(digits, writeNumberText(step, false, digits));
    writeAll(gReport->after.data(), gReport->after.size());
    // Only a fault of the machine has an address, and only when the
    // machine raised it: a signal sent by a process (a code of 0 or less)
    // holds the sender's process and user in that field, and an abort or
    // a quit holds none.
    const bool hasAddress = number != SIGABRT && number != SIGQUIT &&
                            info->si_code > 0 && info->si_code != SI_KERNEL;
    const uintptr_t address =
        hasAddress ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    if (gReport->writeRecord)
      writeRecord({static_cast<uint16_t>(step), address,
                   static_cast<uint32_t>(number)});
  }
  errno = savedErrno;
  // The system's own handling: the default action, when the handler
  // returns to the faulting instruction (or at once for a sent signal).
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

void watchThreadStep(const volatile uint16_t* step) {
  // The thread's own stack for the handler, kept while the thread lives.
  thread_local std::unique_ptr<char[]> stack;
  stack_t alternate{};
  if (step != nullptr) {
    // Without memory for it the thread goes on without one: a fault there
    // is still reported, unless it is the stack's own overflow.
    if (!stack) stack.reset(new (std::nothrow) char[kHandlerStackBytes]);
    if (stack) {
      alternate.ss_sp = stack.get();
      alternate.ss_size = kHandlerStackBytes;
    } else {
      alternate.ss_flags = SS_DISABLE;
    }
  } else {
    // Before the stack goes with the thread.
    alternate.ss_flags = SS_DISABLE;
  }
  tThreadStep = nullptr;
  sigaltstack(&alternate, nullptr);
  tThreadStep = step;
}

void installFaultHandler(const FaultReport& report) {
  gReport = &report;
  static char stack[kHandlerStackBytes];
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

// A terminal program has no box: the fault's line is on standard error.
void showFaultBoxIfAsked(std::string_view, std::string_view) {}

}  // namespace quelvane
