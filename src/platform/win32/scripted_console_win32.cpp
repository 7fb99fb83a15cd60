// The console device on standard input and output when they are a script,
// on Windows: the input read in chunks into the script's lines
// (common/script_lines.h), shown text written at once.  A console on
// either side is read or written in UTF-16, whatever its code page; a file
// or pipe gets the user's character set.
#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "platform/charset.h"
#include "platform/common/script_console.h"
#include "platform/console_device.h"
#include "platform/win32/console_events.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32.h"

namespace quelvane {

namespace {

namespace events = win32::console_events;
using events::isConsole;

bool isUsable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

class ScriptedConsole : public ScriptConsole {
 public:
  explicit ScriptedConsole(Charset charset)
      : input_(GetStdHandle(STD_INPUT_HANDLE)),
        output_(GetStdHandle(STD_OUTPUT_HANDLE)),
        inputIsConsole_(isConsole(input_)),
        outputIsConsole_(isConsole(output_)),
        // A console's input is read as UTF-16 and given on as UTF-8.
        typed_(inputIsConsole_ ? Charset{CharsetKind::kUtf8, "UTF-8"}
                               : charset),
        shown_(outputIsConsole_ ? Charset{CharsetKind::kShiftJis, "CP932"}
                                : std::move(charset)) {
    events::install();
    inputEnded_ = !isUsable(input_);
  }
  ~ScriptedConsole() override { events::runEnded(); }

  void show(std::string_view text) override {
    if (outputClosed_ || text.empty() || !isUsable(output_)) return;
    const std::string bytes = shown_.toDisplay(text);
    if (outputIsConsole_) {
      std::optional<std::wstring> wide = win32::wideFrom(bytes, win32::kCp932);
      DWORD written;
      if (wide)
        WriteConsoleW(output_, wide->data(), static_cast<DWORD>(wide->size()),
                      &written, nullptr);
      return;
    }
    std::string_view left = bytes;
    while (!left.empty()) {
      DWORD put = 0;
      if (!WriteFile(output_, left.data(), static_cast<DWORD>(left.size()),
                     &put, nullptr)) {
        const DWORD code = GetLastError();
        // Nobody reads the pipe any more.
        if (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE)
          outputClosed_ = true;
        return;
      }
      if (put == 0) return;
      left.remove_prefix(put);
    }
  }

  Events pollEvents() override {
    Events happened;
    happened.closed = outputClosed_;
    if (!events::anyPending()) return happened;
    const unsigned taken = events::take(events::kBreak | events::kClosed);
    happened.breakRequested = taken & events::kBreak;
    happened.closed = happened.closed || (taken & events::kClosed);
    return happened;
  }

 private:
  std::string fromTyped(const std::string& typed) override {
    return typed_.fromTyped(typed);
  }
  // A console has shown the typed line and its line end itself.
  bool echoesLines() const override { return !inputIsConsole_; }

  // A break or the console going away, which ends a wait.
  std::optional<Outcome> interruption() override {
    if (outputClosed_) return Outcome::kClosed;  // nobody sees the console
    if (!events::anyPending()) return std::nullopt;
    const unsigned taken = events::take(events::kBreak | events::kClosed);
    if (taken & events::kClosed) return Outcome::kClosed;
    if (taken & events::kBreak) return Outcome::kBreak;
    return std::nullopt;
  }

  // Whether a read that `succeeded` or not, just made, and gave `got`
  // units leaves nothing to take: a failure ends the input unless the event
  // handler cut the read short, and a read of nothing is the end of the
  // input (of a file, or of a pipe's writer).
  bool nothingRead(bool succeeded, DWORD got) {
    if (!succeeded) {
      if (GetLastError() != ERROR_OPERATION_ABORTED) inputEnded_ = true;
      return true;
    }
    if (got == 0) {
      inputEnded_ = true;
      return true;
    }
    return false;
  }

  // Reads what the input has, blocking until some comes, it ends, or the
  // event handler cuts the read short.
  void waitForInput() override {
    if (inputIsConsole_) {
      std::array<wchar_t, 1024> chunk;
      DWORD got = 0;
      const bool succeeded =
          ReadConsoleW(input_, chunk.data(), chunk.size(), &got, nullptr);
      if (nothingRead(succeeded, got)) return;
      std::wstring_view units(chunk.data(), got);
      // Ctrl+Z at the start of a console line is the end of the input.
      if (units.front() == L'\x1A') {
        inputEnded_ = true;
        return;
      }
      lines_.append(
          win32::bytesFrom(units, win32::kUtf8).value_or("\xEF\xBF\xBD"));
      return;
    }
    std::array<char, 4096> chunk;
    DWORD got = 0;
    const bool succeeded =
        ReadFile(input_, chunk.data(), chunk.size(), &got, nullptr);
    if (nothingRead(succeeded, got)) return;
    lines_.append(std::string_view(chunk.data(), got));
  }

  HANDLE input_;
  HANDLE output_;
  bool inputIsConsole_;
  bool outputIsConsole_;
  CharsetConverter typed_;
  CharsetConverter shown_;
  bool outputClosed_ = false;
};

}  // namespace

std::unique_ptr<ConsoleDevice> makeScriptedConsole() {
  return std::make_unique<ScriptedConsole>(userCharset());
}

}  // namespace quelvane
