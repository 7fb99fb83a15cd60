// The console device on standard input and output when input is a script.
//
// Standard input is read in chunks into a buffer of its own, so a prompt
// takes exactly one line and leaves the rest for later prompts.  Shown text
// goes to the output descriptor at once, converted for the terminal.
// SIGINT sets a flag and wakes a waiting prompt through a pipe (the
// handler's write makes poll() return even when the signal arrives just
// before the wait begins).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "platform/charset.h"
#include "platform/console_device.h"
#include "platform/io_loops.h"

namespace quelvane {

namespace {

volatile sig_atomic_t gBreakRequested = 0;
int gWakeRead = -1;
int gWakeWrite = -1;

void onInterrupt(int) {
  int saved = errno;
  gBreakRequested = 1;
  if (gWakeWrite >= 0) {
    char wake = 1;
    // A full pipe already wakes the waiter: the result does not matter.
    [[maybe_unused]] ssize_t ignored = ::write(gWakeWrite, &wake, 1);
  }
  errno = saved;
}

// Installs the handlers once per process.
void installSignalHandlers() {
  static const bool installed = [] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      gWakeRead = fds[0];
      gWakeWrite = fds[1];
    }
    struct sigaction interrupt = {};
    interrupt.sa_handler = onInterrupt;
    sigemptyset(&interrupt.sa_mask);
    interrupt.sa_flags = 0;  // no SA_RESTART: a waiting read returns EINTR
    sigaction(SIGINT, &interrupt, nullptr);
    // A reader that went away shows as EPIPE from write(), not as death.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    return true;
  }();
  (void)installed;
}

// Reports and clears a break request, emptying the wake pipe with it.
bool takeBreakRequest() {
  if (!gBreakRequested) return false;
  gBreakRequested = 0;
  std::array<char, 64> drain;
  while (gWakeRead >= 0 && ::read(gWakeRead, drain.data(), drain.size()) > 0) {
  }
  return true;
}

// The bytes of `cp932` that fit in `maxBytes` without cutting a character.
size_t wholeCharactersWithin(std::string_view cp932, size_t maxBytes) {
  size_t end = 0;
  while (end < cp932.size()) {
    size_t length =
        isCp932LeadByte(static_cast<unsigned char>(cp932[end])) ? 2 : 1;
    if (end + length > maxBytes) break;
    end += length;
  }
  return std::min(end, cp932.size());
}

class ScriptedConsole : public ConsoleDevice {
 public:
  ScriptedConsole(int inputFd, int outputFd, Charset charset)
      : inputFd_(inputFd),
        outputFd_(outputFd),
        inputIsTerminal_(isatty(inputFd) == 1),
        converter_(std::move(charset)) {
    installSignalHandlers();
  }

  void show(std::string_view text) override {
    if (outputClosed_ || text.empty()) return;
    IoResult result =
        writeFully(::write, outputFd_, converter_.toDisplay(text));
    if (result.error == EPIPE) outputClosed_ = true;
  }

  Events pollEvents() override {
    Events events;
    events.closed = outputClosed_;
    events.breakRequested = takeBreakRequest();
    return events;
  }

  Line readLine(size_t maxBytes) override {
    Line line;
    std::string typed;
    while (true) {
      if (outputClosed_) {  // nobody sees the console any more
        line.outcome = Outcome::kClosed;
        return line;
      }
      if (takeBreakRequest()) {
        line.outcome = Outcome::kBreak;
        return line;
      }
      size_t lineFeed = pending_.find('\n', scanned_);
      if (lineFeed != std::string::npos) {
        size_t end = lineFeed;
        if (end > 0 && pending_[end - 1] == '\r') --end;  // CR LF
        typed = pending_.substr(0, end);
        pending_.erase(0, lineFeed + 1);
        break;
      }
      scanned_ = pending_.size();
      if (inputEnded_) {
        if (pending_.empty()) {
          line.outcome = Outcome::kClosed;
          return line;
        }
        typed = std::move(pending_);  // a last line without a line end
        pending_.clear();
        break;
      }
      waitForInput();
    }
    scanned_ = 0;
    line.text = converter_.fromTyped(typed);
    line.text.resize(wholeCharactersWithin(line.text, maxBytes));
    // A terminal has shown the typed line and its line end itself; a script
    // is shown as a window would show what was typed.
    if (!inputIsTerminal_) show(line.text + "\r\n");
    return line;
  }

  Outcome waitKey() override {
    while (true) {
      if (takeBreakRequest()) return Outcome::kBreak;
      if (!pending_.empty()) {
        pending_.erase(0, 1);
        scanned_ = 0;
        return Outcome::kDone;
      }
      if (inputEnded_) return Outcome::kClosed;
      waitForInput();
    }
  }

  // Script input is never dropped.
  void discardTypeAhead() override {}

 private:
  // Waits until input arrives (appended to pending_), the input ends
  // (inputEnded_) or a signal wakes the wait; the caller looks at which.
  void waitForInput() {
    std::array<pollfd, 2> watched = {pollfd{inputFd_, POLLIN, 0},
                                     pollfd{gWakeRead, POLLIN, 0}};
    nfds_t count = gWakeRead >= 0 ? 2 : 1;
    if (poll(watched.data(), count, -1) < 0) return;  // EINTR: look again
    if (watched[0].revents == 0) return;              // woken by a signal
    std::array<char, 4096> chunk;
    ssize_t got = ::read(inputFd_, chunk.data(), chunk.size());
    if (got > 0) {
      pending_.append(chunk.data(), static_cast<size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      inputEnded_ = true;  // the end, or input that cannot be read any more
    }
  }

  int inputFd_;
  int outputFd_;
  bool inputIsTerminal_;
  CharsetConverter converter_;
  std::string pending_;  // input read but not yet taken
  size_t scanned_ = 0;   // bytes of pending_ known to hold no line feed
  bool inputEnded_ = false;
  bool outputClosed_ = false;
};

}  // namespace

std::unique_ptr<ConsoleDevice> makeScriptedConsole(int inputFd, int outputFd,
                                                   Charset charset) {
  return std::make_unique<ScriptedConsole>(inputFd, outputFd,
                                           std::move(charset));
}

std::unique_ptr<ConsoleDevice> makeScriptedConsole() {
  return makeScriptedConsole(STDIN_FILENO, STDOUT_FILENO, userCharset());
}

}  // namespace quelvane
