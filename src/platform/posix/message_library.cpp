#include "platform/message_library.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/common/guarded_answer.h"
#include "platform/posix/console_signals.h"
#include "platform/posix/io_loops.h"
#include "platform/posix/trusted_path.h"

extern char** environ;

namespace quelvane {

namespace {

using console_signals::kHangUp;
using console_signals::kInterrupt;
using console_signals::kTerminate;

constexpr std::string_view kMessageLibraryFile = "libquelvane-messages.so";

// The fresh process's answer goes out on this descriptor, its only one:
// the text of the buffer and then a 0 byte, which says that the answer is
// whole.
constexpr int kAnswerDescriptor = 3;

// Loads the library at `path`, asks it for the text of `number` and
// unloads it: the one place where a message library is loaded, which runs
// only in the fresh process.
std::optional<std::string> textFromLibrary(const char* path, unsigned number) {
  // Its constructor runs as this user: only a library that no one but root
  // and the effective user can have placed is loaded.
  if (!isTrustedFile(path)) return std::nullopt;
  void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  std::optional<std::string> text;
  const auto entry = reinterpret_cast<MessageEntry>(
      ::dlsym(library, std::string(kMessageEntryName).c_str()));
  if (entry != nullptr) text = askGuarded(entry, library, number);
  ::dlclose(library);
  return text;
}

// The child, from fork to exec: only calls that a forked child of a
// process with other threads may make.  The answer pipe becomes
// kAnswerDescriptor and every other descriptor is closed; the child leads
// a process group of its own, so that whatever the library starts is
// killed with it, and it is killed when the run's process ends (also by
// SIGKILL, which leaves the run no time to kill it), even before this.
[[noreturn]] void execAnswerer(pid_t parent, int answerFd, char* program,
                               char* const* arguments) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
    ::_exit(127);
  ::setpgid(0, 0);
  if (answerFd == kAnswerDescriptor) {
    if (::fcntl(answerFd, F_SETFD, 0) != 0) ::_exit(127);
  } else if (::dup2(answerFd, kAnswerDescriptor) != kAnswerDescriptor) {
    ::_exit(127);
  }
  ::close_range(0, kAnswerDescriptor - 1, 0);
  ::close_range(kAnswerDescriptor + 1, ~0U, 0);
  ::execve(program, arguments, environ);
  ::_exit(127);
}

// The signals that end the wait for an answer, taken, as the outcome of a
// console's wait; kDone when none has come.
ConsoleDevice::Outcome takeEndingSignal() {
  if (!console_signals::anyPending()) return ConsoleDevice::Outcome::kDone;
  const unsigned taken =
      console_signals::take(kTerminate | kHangUp | kInterrupt);
  if (taken & kTerminate) return ConsoleDevice::Outcome::kTerminated;
  if (taken & kHangUp) return ConsoleDevice::Outcome::kClosed;
  if (taken & kInterrupt) return ConsoleDevice::Outcome::kBreak;
  return ConsoleDevice::Outcome::kDone;
}

// Reads the answer from `fd` until it is whole (its 0 byte has come), the
// pipe ends, it grows past the buffer's bytes, the time limit passes or a
// signal ends the wait.
MessageText readAnswer(int fd) {
  MessageText result;
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + kMessageAnswerLimit;
  for (;;) {
    result.end = takeEndingSignal();
    if (result.end != ConsoleDevice::Outcome::kDone) return result;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return result;
    const int wake = console_signals::wakeDescriptor();
    pollfd watched[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready =
        ::poll(watched, wake >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return result;
    if (ready <= 0) continue;
    if (wake >= 0 && watched[1].revents != 0) console_signals::drainWake();
    if (watched[0].revents == 0) continue;
    char chunk[kMessageBufferBytes + 1];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return result;  // ended without a whole answer
    answer.append(chunk, static_cast<size_t>(got));
    const size_t end = answer.find('\0');
    if (end != std::string::npos) {
      if (end < kMessageBufferBytes) result.text = answer.substr(0, end);
      return result;
    }
    if (answer.size() >= kMessageBufferBytes) return result;
  }
}

// Asks a fresh process of the program for the text of `number` from the
// library at `path`; the raw text of its buffer, when the answer is whole.
MessageText askFreshProcess(std::string path, unsigned number) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  char program[] = "/proc/self/exe";
  std::string argument(kMessageTextArgument);
  std::string numberText = std::to_string(number);
  char* arguments[] = {program, argument.data(), path.data(), numberText.data(),
                       nullptr};
  // _Fork, not fork: no fork handler of the process runs for a child that
  // only sets up its descriptors and starts the program again.
  const pid_t parent = ::getpid();
  const pid_t child = ::_Fork();
  if (child == 0) execAnswerer(parent, pipeFds[1], program, arguments);
  ::close(pipeFds[1]);
  if (child < 0) {
    ::close(pipeFds[0]);
    return {};
  }
  ::setpgid(child, child);  // in case the parent gets here first
  MessageText result = readAnswer(pipeFds[0]);
  ::close(pipeFds[0]);
  // Whatever it is doing now (ending, or still waiting for the library),
  // the child and what it started go.
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  int status;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

// The error number of a question: one to five decimal digits, at most
// 65535 (an error number is 16 bits).
std::optional<unsigned> questionNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return value;
}

}  // namespace

// The library is installed under lib/, never beside the program in bin/.
std::optional<std::string> programLibraryFolder() { return std::nullopt; }

MessageText lookUpMessageTextIn(std::string_view folder, unsigned number) {
  if (folder.empty() || folder.size() > kMaxMessageFolderBytes) return {};
  // A relative folder would be looked for in the working folder, which
  // holds the user's data and no library of the program.
  if (folder[0] != '/' || folder.find('\0') != std::string_view::npos)
    return {};
  std::string path(folder);
  if (path.back() != '/') path += '/';
  path += kMessageLibraryFile;
  MessageText asked = askFreshProcess(std::move(path), number);
  if (asked.text) {
    const std::string_view given(*asked.text);
    const std::string_view line = given.substr(0, given.find_first_of("\r\n"));
    if (line.empty())
      asked.text.reset();
    else
      asked.text = std::string(line);
  }
  return asked;
}

void answerIfMessageQuestion(int argc, char** argv) {
  if (argc != 4 || argv[1] != kMessageTextArgument) return;
  const std::optional<unsigned> number = questionNumber(argv[3]);
  if (!number) ::_exit(2);
  std::optional<std::string> text = textFromLibrary(argv[2], *number);
  if (text) {
    text->push_back('\0');
    writeFully(::write, kAnswerDescriptor, *text);
  }
  // Nothing of the library is left to run: no exit handler, no destructor.
  ::_exit(0);
}

}  // namespace quelvane
