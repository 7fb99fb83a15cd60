// The console device on a Windows console.
//
// Keys come from ReadConsoleInputW: characters as their code page 932
// bytes (one the code page cannot hold is refused with a beep), the
// editing keys as their codes, Ctrl+C and Ctrl+Break as the break key.
// The line being typed is drawn again whole at every change, from the
// place where it starts: the text, blanks over what is left of the last
// drawing, and the cursor put back at its place.  Where it starts is
// worked out from where the text ended, so that a console that scrolled
// while it was written is followed.
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/common/console_cells.h"
#include "platform/common/event_wait.h"
#include "platform/common/shown_line.h"
#include "platform/key_codes.h"
#include "platform/win32/console_events.h"
#include "platform/win32/virtual_keys.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32.h"

namespace quelvane {

namespace {

namespace events = win32::console_events;

// The codes of a key that went down; none for a key with no meaning here
// (function keys, Shift, Ctrl or Alt alone).  `refused` is set for a
// character that code page 932 cannot hold.
KeyCodes codesOf(const KEY_EVENT_RECORD& key, bool& refused) {
  const bool shift = key.dwControlKeyState & SHIFT_PRESSED;
  if (KeyCodes editing = win32::editingKeyCodes(key.wVirtualKeyCode, shift);
      !editing.empty())
    return editing;
  switch (key.wVirtualKeyCode) {
    case VK_RETURN:
      return KeyCodes(kKeyEnter);
    case VK_BACK:
      return KeyCodes(kKeyBackspace);
    default:
      break;
  }
  const wchar_t unit = key.uChar.UnicodeChar;
  return win32::typedKeyCodes(std::wstring_view(&unit, 1), refused);
}

class WindowsConsole : public ConsoleDevice {
 public:
  WindowsConsole(HANDLE input, HANDLE output, DWORD inputMode,
                 std::string_view title)
      : input_(input), output_(output), inputMode_(inputMode) {
    events::install();
    // Window input for the resize; no processed input, no line input, no
    // echo: every key comes as it is typed.
    SetConsoleMode(input_, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    std::array<wchar_t, 1024> old{};
    if (GetConsoleTitleW(old.data(), old.size()) > 0) oldTitle_ = old.data();
    events::rememberConsole(input_, inputMode_, oldTitle_.c_str());
    std::optional<std::wstring> wide = win32::wideFrom(title, win32::kUtf8);
    if (!wide) wide = win32::wideFrom(title, win32::kCp932);
    if (wide) SetConsoleTitleW(wide->c_str());
    width_ = bufferWidth();
  }

  ~WindowsConsole() override {
    events::giveConsoleBack();
    events::runEnded();
  }

  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  void show(std::string_view text) override {
    editing_ = false;
    write(text);
    lineShown_.follow(text);
  }

  Events pollEvents() override {
    Events happened;
    takeEvents(happened);
    readWaiting(happened.keys);
    happened.closed = happened.closed || closed_;
    return happened;
  }

  void discardTypeAhead() override { FlushConsoleInputBuffer(input_); }

  bool givesKeys() const override { return true; }
  Line readLine(size_t) override { return Line{Outcome::kClosed, {}}; }
  Outcome waitKey() override { return Outcome::kClosed; }

  Events waitEvents() override {
    return waitByPolling(*this, [this] {
      const HANDLE waited[] = {input_, events::wakeEvent()};
      if (WaitForMultipleObjects(2, waited, FALSE, INFINITE) != WAIT_FAILED)
        return true;
      closed_ = true;
      return false;
    });
  }

  void showEditedLine(std::string_view text, size_t cursor) override {
    if (!editing_) {
      drawnCells_ = 0;
      start_ = cursorPosition();
      editing_ = true;
    }
    editedText_.assign(text);
    editedCursor_ = cursor;
    draw();
  }

  void beep() override { MessageBeep(MB_OK); }

 private:
  void write(std::string_view cp932) {
    if (closed_ || cp932.empty()) return;
    std::optional<std::wstring> wide =
        win32::wideFrom(shown_.toDisplay(cp932), win32::kCp932);
    if (!wide) return;
    DWORD written;
    if (!WriteConsoleW(output_, wide->data(), static_cast<DWORD>(wide->size()),
                       &written, nullptr))
      closed_ = true;
  }

  size_t bufferWidth() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(output_, &info) && info.dwSize.X > 0)
      return static_cast<size_t>(info.dwSize.X);
    return 80;
  }

  // The cursor as a count of cells from the top left of the buffer.
  size_t cursorPosition() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output_, &info)) return 0;
    return static_cast<size_t>(info.dwCursorPosition.Y) * width_ +
           static_cast<size_t>(info.dwCursorPosition.X);
  }

  void moveTo(size_t cells) {
    COORD place;
    place.X = static_cast<SHORT>(cells % width_);
    place.Y = static_cast<SHORT>(cells / width_);
    SetConsoleCursorPosition(output_, place);
  }

  void takeEvents(Events& happened) {
    if (!events::anyPending()) return;
    const unsigned taken = events::take(events::kBreak | events::kClosed);
    happened.breakRequested = taken & events::kBreak;
    if (taken & events::kClosed) closed_ = true;
  }

  // Appends the codes of every key that is waiting, without waiting.
  void readWaiting(std::string& keys) {
    for (;;) {
      DWORD count = 0;
      if (!GetNumberOfConsoleInputEvents(input_, &count)) {
        closed_ = true;
        return;
      }
      if (count == 0) return;
      std::array<INPUT_RECORD, 64> records;
      DWORD got = 0;
      if (!ReadConsoleInputW(input_, records.data(), records.size(), &got) ||
          got == 0)
        return;
      for (DWORD i = 0; i < got; ++i) take(records[i], keys);
    }
  }

  void take(const INPUT_RECORD& record, std::string& keys) {
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      resized();
      return;
    }
    if (record.EventType != KEY_EVENT) return;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (!key.bKeyDown) return;
    bool refused = false;
    const KeyCodes codes = codesOf(key, refused);
    if (refused) beep();
    if (codes.empty()) return;
    for (WORD i = 0; i < (key.wRepeatCount == 0 ? 1 : key.wRepeatCount); ++i)
      keys.append(codes.view());
  }

  // A resized buffer reflows what was drawn: the prompt and the line again
  // on a row of their own.
  void resized() {
    width_ = bufferWidth();
    if (!editing_) return;
    write("\r\n");
    write(lineShown_.text());
    start_ = cursorPosition();
    drawnCells_ = 0;
    draw();
  }

  void draw() {
    moveTo(start_);
    const size_t cells = consoleCellsOf(editedText_);
    std::string out = editedText_;
    if (drawnCells_ > cells) out.append(drawnCells_ - cells, ' ');
    write(out);
    // The console may have scrolled: the text starts where it ends, less
    // what was written.
    const size_t end = cursorPosition();
    const size_t written = consoleCellsOf(out);
    start_ = end >= written ? end - written : 0;
    drawnCells_ = cells;
    moveTo(
        start_ +
        consoleCellsOf(std::string_view(editedText_).substr(0, editedCursor_)));
  }

  HANDLE input_;
  HANDLE output_;
  DWORD inputMode_;
  std::wstring oldTitle_;
  CharsetConverter shown_{Charset{CharsetKind::kShiftJis, "CP932"}};
  size_t width_ = 80;
  bool closed_ = false;
  ShownLine lineShown_;
  bool editing_ = false;
  std::string editedText_;
  size_t editedCursor_ = 0;
  size_t start_ = 0;       // where the edited text starts, in cells
  size_t drawnCells_ = 0;  // the cells of the text as drawn last
};

}  // namespace

std::unique_ptr<ConsoleDevice> makeWindowsConsole(std::string_view title) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inputMode = 0, outputMode = 0;
  if (!GetConsoleMode(input, &inputMode) ||
      !GetConsoleMode(output, &outputMode))
    return nullptr;
  return std::make_unique<WindowsConsole>(input, output, inputMode, title);
}

}  // namespace quelvane
