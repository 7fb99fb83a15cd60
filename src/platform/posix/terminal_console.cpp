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
// at its place.  The cursor goes to a place by rows up and then a column
// counted from the start of the row, never by a count of cells back, so
// that a character the terminal shows narrower or wider than counted cannot
// take the cursor into the prompt.  Cells are counted as the terminal shows
// the characters: two for a wide one, one for a narrow one, and for one of
// ambiguous width the count given (by the locale or the settings); a wide
// character that does not fit on the rest of a row starts the next one.
// A text that ends exactly at the right margin gets a line end of its own,
// so that the cursor is never left in the margin.  A resized terminal
// reflows the rows of the prompt and the text: the cursor goes back to the
// start of the prompt as the new width lays them out, the screen is cleared
// from there, and the prompt and the line are drawn again, once.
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
#include "platform/common/shown_line.h"
#include "platform/common/terminal_keys.h"
#include "platform/console_device.h"
#include "platform/key_codes.h"
#include "platform/posix/console_signals.h"
#include "platform/posix/io_loops.h"
#include "platform/posix/posix.h"
#include "platform/posix/terminal_state.h"

namespace quelvane {

namespace {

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

// A place on the screen: the row counted from the first row of the prompt
// line, and the column.  A column equal to the width is the margin, where a
// terminal leaves the cursor after the last cell of a row.
struct Place {
  size_t row = 0;
  size_t column = 0;
};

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
                  std::string_view title, size_t ambiguousCells)
      : inputFd_(inputFd),
        outputFd_(outputFd),
        converter_(std::move(charset)),
        decoder_(framingOf(converter_.charset())),
        ambiguousCells_(ambiguousCells == 2 ? 2 : 1) {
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
    lineShown_.follow(text);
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
      startEditing();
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
    const console_signals::Taken taken = console_signals::takeAll();
    events.breakRequested = taken.interrupt;
    events.terminated = taken.terminate;
    if (taken.hangUp) closed_ = true;
    if (taken.resize) {
      width_ = queryWidth();
      if (editing_ && !closed_) {
        // The terminal has laid the prompt and the text out anew in the
        // new width: back to the start of the prompt as they lie now, the
        // old rows cleared, and both drawn again.
        const std::string_view beforeCursor =
            std::string_view(editedText_).substr(0, editedCursor_);
        Place cursor = placeAfter(Place{}, lineShown_.text());
        cursor = placeAfter(cursor, beforeCursor);
        cursor = nextStart(cursor,
                           std::string_view(editedText_).substr(editedCursor_));
        std::string out;
        appendMove(out, cursor.row, 'A');
        out += '\r';
        out += kClearToEnd;
        out += converter_.toDisplay(lineShown_.text());
        writeOut(out);
        startEditing();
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

  // The cells that one unit of code page 932 text takes as it is shown,
  // and its length in bytes.
  std::pair<size_t, size_t> unitAt(std::string_view cp932) {
    const auto byte = static_cast<unsigned char>(cp932[0]);
    if (isCp932ControlByte(byte)) return {2, 1};  // caret notation
    const Cp932Decoder::Unit unit = cellDecoder_.next(cp932);
    // A terminal in code page 932 shows each byte in a cell of its own.
    if (converter_.charset().kind == CharsetKind::kShiftJis)
      return {unit.length, unit.length};
    const bool replaced =
        !unit.valid || (unit.codePoint >= 0x80 && unit.codePoint <= 0x9F);
    if (replaced)  // U+FFFD, of ambiguous width; "?" in other sets
      return {
          converter_.charset().kind == CharsetKind::kUtf8 ? ambiguousCells_ : 1,
          unit.length};
    return {cellsOfCodePoint(unit.codePoint, ambiguousCells_), unit.length};
  }

  // Where the terminal leaves the cursor after showing `cp932` from `from`:
  // a character that does not fit on the rest of the row goes to the start
  // of the next one.
  Place placeAfter(Place from, std::string_view cp932) {
    const size_t width = width_;
    Place place = from;
    while (!cp932.empty()) {
      const auto [cells, length] = unitAt(cp932);
      if (place.column + cells > width && place.column > 0) {
        ++place.row;
        place.column = 0;
      }
      place.column += cells;
      cp932.remove_prefix(length);
    }
    return place;
  }

  // Where the next character, the first of `rest`, starts after `place`:
  // on the next row when it does not fit on this one (and always from the
  // margin).
  Place nextStart(Place place, std::string_view rest) {
    const size_t cells = rest.empty() ? 1 : unitAt(rest).first;
    if (place.column > 0 && place.column + cells > width_)
      return Place{place.row + 1, 0};
    return place;
  }

  // The prompt was just shown: the text starts after it, where the
  // terminal's cursor stands; from the margin it starts on the next row,
  // to which the cursor is taken.
  void startEditing() {
    const Place end = placeAfter(Place{}, lineShown_.text());
    start_ = end;
    if (end.column >= width_) {
      writeOut("\r\n");
      start_ = Place{end.row + 1, 0};
    }
    drawn_ = start_;
  }

  // Moves from the row of `from` to the start of the text: rows up, then
  // the start's column counted from the left edge.
  static void appendMoveTo(std::string& out, Place from, Place to) {
    if (from.row > to.row) appendMove(out, from.row - to.row, 'A');
    if (to.row > from.row) appendMove(out, to.row - from.row, 'B');
    out += '\r';
    appendMove(out, to.column, 'C');
  }

  // Draws the edited text again from its start and puts the cursor at its
  // place.
  void draw() {
    std::string out;
    appendMoveTo(out, drawn_, start_);
    out += kClearToEnd;
    out += converter_.toDisplay(editedText_);
    Place end = placeAfter(start_, editedText_);
    // A text that ends at the right margin: on to the next row, so that
    // the cursor stands in a column of its own.
    if (end.column >= width_) {
      out += "\r\n";
      end = Place{end.row + 1, 0};
    }
    const std::string_view text = editedText_;
    const Place target =
        nextStart(placeAfter(start_, text.substr(0, editedCursor_)),
                  text.substr(editedCursor_));
    if (target.row != end.row || target.column != end.column)
      appendMoveTo(out, end, target);
    drawn_ = target;
    writeOut(out);
  }

  int inputFd_;
  int outputFd_;
  CharsetConverter converter_;
  TerminalKeyDecoder decoder_;
  Cp932Decoder cellDecoder_;  // for the cells of what is shown
  size_t ambiguousCells_;
  size_t width_ = 80;
  bool closed_ = false;
  std::string pending_;  // bytes read, not yet whole keys
  long pendingSince_ = 0;
  ShownLine lineShown_;
  bool editing_ = false;  // a line is being typed after lineShown_
  std::string editedText_;
  size_t editedCursor_ = 0;
  Place start_;  // where the edited text starts
  Place drawn_;  // where the cursor was put last
};

}  // namespace

std::unique_ptr<ConsoleDevice> makeTerminalConsole(int inputFd, int outputFd,
                                                   Charset charset,
                                                   std::string_view title,
                                                   size_t ambiguousCells) {
  return std::make_unique<TerminalConsole>(
      inputFd, outputFd, std::move(charset), title, ambiguousCells);
}

}  // namespace quelvane
