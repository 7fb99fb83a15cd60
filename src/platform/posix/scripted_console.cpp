// The console device on standard input and output when they are a script.
//
// Standard input is read in chunks into a buffer of its own, so a prompt
// takes exactly one line and leaves the rest for later prompts.  A line
// longer than an answer can hold is kept only as far as it is needed and
// the rest of it is read and dropped in small pieces, so that a huge line
// costs no memory.  Shown text goes to the output descriptor at once,
// converted for the terminal.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "platform/charset.h"
#include "platform/console_device.h"
#include "platform/posix/console_signals.h"
#include "platform/posix/io_loops.h"
#include "platform/posix/posix.h"

namespace quelvane {

namespace {

using console_signals::kHangUp;
using console_signals::kInput;
using console_signals::kInterrupt;
using console_signals::kResize;
using console_signals::kTerminate;

// Typed bytes kept of one line: an answer of at most 255 code page 932
// bytes comes from at most four bytes of the user's set per byte, and a
// character cut at the limit needs a few bytes more.
constexpr size_t kKeptLineBytes = 4 * 256 + 8;

// The bytes of `cp932` that fit in `maxBytes` without cutting a character.
size_t wholeCharactersWithin(std::string_view cp932, size_t maxBytes) {
  size_t end = 0;
  while (end < cp932.size()) {
    // A lead byte counts with its trail byte, even one that is not there:
    // a lone lead byte at the limit is left out.
    size_t length = cp932LeadLength(static_cast<unsigned char>(cp932[end]));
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
    const unsigned taken = takeSignals();
    events.breakRequested = taken & kInterrupt;
    events.terminated = taken & kTerminate;
    events.closed = events.closed || (taken & kHangUp);
    return events;
  }

  // What pollEvents looks at before it gives nothing.
  bool eventsWaiting() const override {
    return outputClosed_ || console_signals::anyPending();
  }

  void discardTypeAhead() override {}  // script input is never dropped
  bool givesKeys() const override { return false; }

  Line readLine(size_t maxBytes) override {
    Line line;
    std::string typed;
    while (true) {
      if (std::optional<Outcome> end = interruption()) {
        line.outcome = *end;
        return line;
      }
      if (takeLine(typed)) break;
      if (inputEnded_) {
        if (pending_.empty() && !dropping_) {
          line.outcome = Outcome::kClosed;
          return line;
        }
        typed = std::move(pending_);  // a last line without a line end
        pending_.clear();
        dropping_ = false;
        break;
      }
      waitForInput();
    }
    line.text = converter_.fromTyped(typed);
    line.text.resize(wholeCharactersWithin(line.text, maxBytes));
    // A terminal has shown the typed line and its line end itself; a script
    // is shown as a window would show what was typed.
    if (!inputIsTerminal_) show(line.text + "\r\n");
    return line;
  }

  Outcome waitKey() override {
    while (true) {
      if (std::optional<Outcome> end = interruption()) return *end;
      if (!pending_.empty()) {
        pending_.erase(0, 1);
        scanned_ = 0;
        return Outcome::kDone;
      }
      if (inputEnded_) return Outcome::kClosed;
      waitForInput();
    }
  }

  Events waitEvents() override { return pollEvents(); }
  void showEditedLine(std::string_view, size_t) override {}
  void beep() override {}

 private:
  // Every flag that has come; a resize and input signals mean nothing to
  // a script and are only cleared.
  static unsigned takeSignals() {
    return console_signals::take(kInterrupt | kTerminate | kHangUp | kResize |
                                 kInput);
  }

  // A break, the end or a hang-up that has come, which ends a wait.
  std::optional<Outcome> interruption() {
    if (outputClosed_) return Outcome::kClosed;  // nobody sees the console
    if (!console_signals::anyPending()) return std::nullopt;
    const unsigned taken = takeSignals();
    if (taken & kTerminate) return Outcome::kTerminated;
    if (taken & kHangUp) return Outcome::kClosed;
    if (taken & kInterrupt) return Outcome::kBreak;
    return std::nullopt;
  }

  // Moves the next whole line (without its line end) from pending_ into
  // `typed`; false when its line end has not been read yet.  Past
  // kKeptLineBytes the rest of a line is dropped as it comes.
  bool takeLine(std::string& typed) {
    const size_t lineFeed = pending_.find('\n', scanned_);
    if (lineFeed == std::string::npos) {
      if (pending_.size() > kKeptLineBytes) {
        pending_.resize(kKeptLineBytes);
        dropping_ = true;
      }
      scanned_ = pending_.size();
      return false;
    }
    if (dropping_) {
      // The kept part of the line is all before the drop; what came since
      // up to the line feed goes.
      typed = pending_.substr(0, std::min(lineFeed, kKeptLineBytes));
      pending_.erase(0, lineFeed + 1);
      dropping_ = false;
    } else {
      size_t end = lineFeed;
      if (end > 0 && pending_[end - 1] == '\r') --end;  // CR LF
      typed = pending_.substr(0, end);
      pending_.erase(0, lineFeed + 1);
    }
    scanned_ = 0;
    return true;
  }

  // Waits until input arrives (appended to pending_, or dropped past the
  // kept part of a line), the input ends (inputEnded_) or a signal wakes
  // the wait; the caller looks at which.
  void waitForInput() {
    const int wake = console_signals::wakeDescriptor();
    std::array<pollfd, 2> watched = {pollfd{inputFd_, POLLIN, 0},
                                     pollfd{wake, POLLIN, 0}};
    if (poll(watched.data(), wake >= 0 ? 2 : 1, -1) < 0) return;  // EINTR
    if (watched[1].revents != 0) console_signals::drainWake();
    if (watched[0].revents == 0) return;  // woken by a signal
    std::array<char, 4096> chunk;
    ssize_t got = ::read(inputFd_, chunk.data(), chunk.size());
    if (got > 0) {
      std::string_view bytes(chunk.data(), static_cast<size_t>(got));
      if (dropping_) {
        // Only the end of the line that is being dropped matters.
        const size_t lineFeed = bytes.find('\n');
        if (lineFeed == std::string_view::npos) return;
        pending_.append(1, '\n');
        pending_.append(bytes.substr(lineFeed + 1));
        // takeLine finds the line end where the kept part stops.
        return;
      }
      pending_.append(bytes);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      inputEnded_ = true;  // the end, or input that cannot be read any more
    }
  }

  int inputFd_;
  int outputFd_;
  bool inputIsTerminal_;
  CharsetConverter converter_;
  std::string pending_;    // input read but not yet taken
  size_t scanned_ = 0;     // bytes of pending_ known to hold no line feed
  bool dropping_ = false;  // the rest of the current line is dropped
  bool inputEnded_ = false;
  bool outputClosed_ = false;
};

}  // namespace

std::unique_ptr<ConsoleDevice> makeScriptedConsole(int inputFd, int outputFd,
                                                   Charset charset) {
  return std::make_unique<ScriptedConsole>(inputFd, outputFd,
                                           std::move(charset));
}

}  // namespace quelvane
