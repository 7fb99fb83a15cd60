// The console device on standard input and output when they are a script.
//
// Standard input is read in chunks into the script's lines (script_lines.h).
// Shown text goes to the output descriptor at once, converted for the
// terminal.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "platform/charset.h"
#include "platform/common/script_console.h"
#include "platform/console_device.h"
#include "platform/posix/console_signals.h"
#include "platform/posix/io_loops.h"
#include "platform/posix/posix.h"

namespace quelvane {

namespace {

class ScriptedConsole : public ScriptConsole {
 public:
  ScriptedConsole(int inputFd, int outputFd, Charset charset)
      : inputFd_(inputFd),
        outputFd_(outputFd),
        inputIsTerminal_(isatty(inputFd) == 1),
        converter_(std::move(charset)) {
    console_signals::install();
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
    if (!console_signals::anyPending()) return events;
    // A resize means nothing to a script: its flag is only cleared.
    const console_signals::Taken taken = console_signals::takeAll();
    events.breakRequested = taken.interrupt;
    events.terminated = taken.terminate;
    events.closed = events.closed || taken.hangUp;
    return events;
  }

  // What pollEvents looks at before it gives nothing.
  bool eventsWaiting() const override {
    return outputClosed_ || console_signals::anyPending();
  }
  // The same two flags, where the console's check reads them.
  WaitingWords waitingWords() const override {
    return {&console_signals::pendingWord(), &outputClosed_};
  }

 private:
  std::string fromTyped(const std::string& typed) override {
    return converter_.fromTyped(typed);
  }
  // A terminal has shown the typed line and its line end itself.
  bool echoesLines() const override { return !inputIsTerminal_; }

  // A break, the end or a hang-up that has come, which ends a wait.
  std::optional<Outcome> interruption() override {
    if (outputClosed_) return Outcome::kClosed;  // nobody sees the console
    if (!console_signals::anyPending()) return std::nullopt;
    const console_signals::Taken taken = console_signals::takeAll();
    if (taken.terminate) return Outcome::kTerminated;
    if (taken.hangUp) return Outcome::kClosed;
    if (taken.interrupt) return Outcome::kBreak;
    return std::nullopt;
  }

  // Waits until input arrives (into the script's lines), the input ends
  // (inputEnded_) or a signal wakes the wait; the caller looks at which.
  void waitForInput() override {
    const int wake = console_signals::wakeDescriptor();
    std::array<pollfd, 2> watched = {pollfd{inputFd_, POLLIN, 0},
                                     pollfd{wake, POLLIN, 0}};
    if (poll(watched.data(), wake >= 0 ? 2 : 1, -1) < 0) return;  // EINTR
    if (watched[1].revents != 0) console_signals::drainWake();
    if (watched[0].revents == 0) return;  // woken by a signal
    std::array<char, 4096> chunk;
    ssize_t got = ::read(inputFd_, chunk.data(), chunk.size());
    if (got > 0) {
      lines_.append(std::string_view(chunk.data(), static_cast<size_t>(got)));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      inputEnded_ = true;  // the end, or input that cannot be read any more
    }
  }

  int inputFd_;
  int outputFd_;
  bool inputIsTerminal_;
  CharsetConverter converter_;
  bool outputClosed_ = false;
};

}  // namespace

std::unique_ptr<ConsoleDevice> makeScriptedConsole(int inputFd, int outputFd,
                                                   Charset charset) {
  return std::make_unique<ScriptedConsole>(inputFd, outputFd,
                                           std::move(charset));
}

}  // namespace quelvane
