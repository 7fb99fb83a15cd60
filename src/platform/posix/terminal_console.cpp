// The console device on a terminal: raw mode, keys decoded from the bytes
// the terminal sends, and the line being typed drawn after its prompt.
//
// Input that arrives raises SIGIO (the descriptor is put in asynchronous
// mode), so an event check with nothing waiting costs no system call: it
// looks at the signal flags only.  Output keeps the terminal's own line-end
// translation (a line feed goes out as CR LF).
//
// The line being typed is drawn again whole at every change: back to its
// start, the screen cleared from there, the text written, the cursor put
// at its place.  Rows are counted in the terminal's width; a text that ends
// exactly at the right margin gets a line end of its own, so that the
// cursor is never left in the margin.  A resized terminal gets the prompt
// and the line drawn anew on a row of their own.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <string>
#include <utility>

#include "platform/charset.h"
#include "platform/common/terminal_keys.h"
#include "platform/console_device.h"
#include "platform/key_codes.h"
#include "platform/posix/console_signals.h"
#include "platform/posix/io_loops.h"
#include "platform/posix/posix.h"
#include "platform/posix/terminal_state.h"

namespace quelvane {

namespace {

using console_signals::kHangUp;
using console_signals::kInput;
using console_signals::kInterrupt;
using console_signals::kResize;
using console_signals::kTerminate;

// How long the rest of an escape sequence may take to arrive before a lone
// ESC counts as the Escape key.
constexpr long kEscapeTimeoutMs = 50;

constexpr std::string_view kPushTitle = "\x1b[22;0t";
constexpr std::string_view kPopTitle = "\x1b[23;0t";
constexpr std::string_view kClearToEnd = "\x1b[J";

TerminalFraming framingOf(const Charset& charset) {
  switch (charset.kind) {
    case CharsetKind::kUtf8:
      return TerminalFraming::kUtf8;
    case CharsetKind::kShiftJis:
      return TerminalFraming::kShiftJis;
    case CharsetKind::kOther:
      break;
  }
  return TerminalFraming::kSingleByte;
}

// The terminal cells that code page 932 text takes as it is shown: two for
// a two-byte character and for a control byte in caret notation, one for
// every other byte.
size_t cellsOf(std::string_view cp932) {
  size_t cells = 0;
  for (size_t i = 0; i < cp932.size(); ++i) {
    const auto byte = static_cast<unsigned char>(cp932[i]);
    if (cp932CharacterLength(cp932, i) == 2) {
      cells += 2;
      ++i;
    } else {
      cells += isCp932ControlByte(byte) ? 2 : 1;
    }
  }
  return cells;
}

long nowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

void appendMove(std::string& out, size_t count, char direction) {
  if (count == 0) return;
  out += "\x1b[";
  out += std::to_string(count);
  out += direction;
}

class TerminalConsole : public ConsoleDevice {
 public:
  TerminalConsole(int inputFd, int outputFd, Charset charset,
                  std::string_view title)
      : inputFd_(inputFd),
        outputFd_(outputFd),
        converter_(std::move(charset)),
        decoder_(framingOf(converter_.charset())) {
    console_signals::install();
    terminal_state::enterRawMode(inputFd_, outputFd_);
    std::string titleText(kPushTitle);
    titleText += "\x1b]0;";
    for (char c : title)
      if (!isCp932ControlByte(static_cast<unsigned char>(c))) titleText += c;
    titleText += '\a';
    writeOut(titleText);
    width_ = queryWidth();
  }

  ~TerminalConsole() override {
    writeOut(kPopTitle);
    terminal_state::restore();
  }

  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void show(std::string_view text) override {
    editing_ = false;
    writeOut(converter_.toDisplay(text));
    const size_t lineEnd = text.rfind("\r\n");
    if (lineEnd == std::string_view::npos)
      lineShown_.append(text);
    else
      lineShown_.assign(text.substr(lineEnd + 2));
  }

  Events pollEvents() override {
    Events events;
    events.closed = closed_;
    if (!console_signals::anyPending() && pending_.empty()) return events;
    takeSignals(events);
    if (!closed_) readWaiting(events.keys, /*wait=*/false);
    events.closed = closed_;
    return events;
  }

  // What pollEvents looks at before it gives nothing.
  bool eventsWaiting() const override {
    return closed_ || console_signals::anyPending() || !pending_.empty();
  }

  void discardTypeAhead() override {
    std::string dropped;
    readWaiting(dropped, /*wait=*/false);
    pending_.clear();
  }

  bool givesKeys() const override { return true; }
  Line readLine(size_t) override { return Line{Outcome::kClosed, {}}; }
  Outcome waitKey() override { return Outcome::kClosed; }

  Events waitEvents() override {
    for (;;) {
      Events events = pollEvents();
      if (events.closed || events.terminated || events.breakRequested ||
          !events.keys.empty())
        return events;
      readWaiting(events.keys, /*wait=*/true);
      events.closed = closed_;
      if (events.closed || !events.keys.empty()) return events;
    }
  }

  void showEditedLine(std::string_view text, size_t cursor) override {
    if (!editing_) {
      // The prompt was just shown: the text starts after it.
      startColumn_ = cellsOf(lineShown_) % width_;
      drawnCursor_ = 0;
      editing_ = true;
    }
    editedText_.assign(text);
    editedCursor_ = cursor;
    draw();
  }

  void beep() override { writeOut("\a"); }

 private:
  void writeOut(std::string_view bytes) {
    if (closed_ || bytes.empty()) return;
    const IoResult result = writeFully(::write, outputFd_, bytes);
    if (result.error == EPIPE || result.error == EIO) closed_ = true;
  }

  size_t queryWidth() const {
    winsize size{};
    if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
      return size.ws_col;
    return 80;
  }

  void takeSignals(Events& events) {
    const unsigned taken = console_signals::take(kInterrupt | kTerminate |
                                                 kHangUp | kResize | kInput);
    events.breakRequested = taken & kInterrupt;
    events.terminated = taken & kTerminate;
    if (taken & kHangUp) closed_ = true;
    if (taken & kResize) {
      width_ = queryWidth();
      if (editing_ && !closed_) {
        // The old rows may have been reflowed: the prompt and the text again
        // on a row of their own.
        writeOut("\r\n" + converter_.toDisplay(lineShown_));
        startColumn_ = cellsOf(lineShown_) % width_;
        drawnCursor_ = 0;
        draw();
      }
    }
  }

  // Reads what the terminal has sent and appends the codes of its keys:
  // all that is waiting, and when `wait`, first waiting until something
  // comes (a signal ends that wait too) and then up to the escape timeout
  // for the rest of an escape sequence.  Without `wait` an unfinished
  // sequence stays for a later look, until its timeout has passed.
  void readWaiting(std::string& keys, bool wait) {
    bool received = false;
    for (;;) {
      int timeout = wait && !received ? -1 : 0;
      if (!pending_.empty()) {
        const long left = kEscapeTimeoutMs - (nowMs() - pendingSince_);
        if (left <= 0) {
          decode(keys, /*final=*/true);
          received = true;
          continue;
        }
        if (wait) timeout = static_cast<int>(left);
      }
      const int wake = console_signals::wakeDescriptor();
      std::array<pollfd, 2> watched = {pollfd{inputFd_, POLLIN, 0},
                                       pollfd{wake, POLLIN, 0}};
      const int ready = poll(watched.data(), wake >= 0 ? 2 : 1, timeout);
      if (ready < 0) return;  // EINTR: a signal, for the caller to take
      // Without `wait` an unfinished sequence stays; with it, its timeout
      // has passed, and the top of the loop ends it.
      if (ready == 0 && (pending_.empty() || !wait)) return;
      if (ready == 0) continue;
      if (watched[1].revents != 0) console_signals::drainWake();
      if (watched[0].revents & POLLIN) {
        std::array<char, 1024> chunk;
        const ssize_t got = ::read(inputFd_, chunk.data(), chunk.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
          closed_ = true;  // the terminal went away
          return;
        }
        if (pending_.empty()) pendingSince_ = nowMs();
        pending_.append(chunk.data(), static_cast<size_t>(got));
        decode(keys, /*final=*/false);
        received = true;  // something came: now only what else is waiting
        continue;
      }
      if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        closed_ = true;
        return;
      }
      return;  // woken by a signal
    }
  }

  void decode(std::string& keys, bool final) {
    DecodedKeys decoded = decoder_.decode(pending_, final);
    pending_.erase(0, decoded.consumed);
    for (const TerminalKey& key : decoded.keys) {
      KeyCodes codes = keyCodesOf(key, [this](std::string_view character) {
        return converter_.fromTyped(character);
      });
      if (codes.empty()) {
        if (key.kind == TerminalKey::Kind::kCharacter) beep();
        continue;
      }
      keys.append(codes.view());
    }
  }

  // Draws the edited text again from its start and puts the cursor at its
  // place.  Within one row the cursor moves by counts of cells back from
  // where it stands, which needs no knowledge of the prompt's width; across
  // rows, it moves to columns counted from the prompt's width.
  void draw() {
    const size_t width = width_;
    std::string out;
    const size_t from = startColumn_ + drawnCursor_;
    if (from / width == 0) {
      appendMove(out, drawnCursor_, 'D');
    } else {
      appendMove(out, from / width, 'A');
      out += '\r';
      appendMove(out, startColumn_, 'C');
    }
    out += kClearToEnd;
    out += converter_.toDisplay(editedText_);
    const size_t textCells = cellsOf(editedText_);
    const size_t end = startColumn_ + textCells;
    // A text that ends at the right margin: on to the next row, so that
    // the cursor stands in a column of its own.
    if (textCells > 0 && end % width == 0) out += "\r\n";
    const size_t cursorCells =
        cellsOf(std::string_view(editedText_).substr(0, editedCursor_));
    const size_t target = startColumn_ + cursorCells;
    if (end / width == target / width) {
      appendMove(out, end % width - target % width, 'D');
    } else {
      appendMove(out, end / width - target / width, 'A');
      out += '\r';
      appendMove(out, target % width, 'C');
    }
    drawnCursor_ = cursorCells;
    writeOut(out);
  }

  int inputFd_;
  int outputFd_;
  CharsetConverter converter_;
  TerminalKeyDecoder decoder_;
  size_t width_ = 80;
  bool closed_ = false;
  std::string pending_;  // bytes read, not yet whole keys
  long pendingSince_ = 0;
  std::string lineShown_;  // what was shown since the last line end
  bool editing_ = false;   // a line is being typed after lineShown_
  std::string editedText_;
  size_t editedCursor_ = 0;
  size_t startColumn_ = 0;  // where the edited text starts, counted
  size_t drawnCursor_ = 0;  // the cursor's cells into the text, as drawn
};

}  // namespace

std::unique_ptr<ConsoleDevice> makeTerminalConsole(int inputFd, int outputFd,
                                                   Charset charset,
                                                   std::string_view title) {
  return std::make_unique<TerminalConsole>(inputFd, outputFd,
                                           std::move(charset), title);
}

}  // namespace quelvane
