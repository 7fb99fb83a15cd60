// The device under the text console: it shows code page 932 text and
// delivers what the user types, a break request and the console going
// away.  The console's own rules (prompts, answer scan, line editor, key
// buffer, step checks, break) live above it, in console/.
//
// A device gives typed lines whole (a script on standard input) or keys (a
// terminal), from which the console's line editor makes each line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/charset.h"

namespace quelvane {

class ConsoleDevice {
 public:
  // What happened since the last look.
  struct Events {
    bool closed = false;          // gone away: hung up, or nobody reads it
    bool terminated = false;      // told to end (SIGTERM)
    bool breakRequested = false;  // SIGINT (a terminal gives Ctrl+C as a key)
    std::string keys;             // key codes typed: a terminal's
  };
  enum class Outcome { kDone, kClosed, kTerminated, kBreak };
  struct Line {
    Outcome outcome = Outcome::kDone;
    std::string text;  // code page 932, at most the bytes asked for
  };

  virtual ~ConsoleDevice() = default;
  // Shows code page 932 text at the print position; CR LF is a line end.
  virtual void show(std::string_view text) = 0;
  // Processes what is waiting, without waiting for more, and without a
  // system call when nothing waits.
  virtual Events pollEvents() = 0;
  // Drops what was typed ahead and not yet given (nothing of a script).
  virtual void discardTypeAhead() = 0;

  // Whether the device gives keys (else whole lines).
  virtual bool givesKeys() const = 0;

  // A device that gives lines: the next typed line, which stays shown with
  // its line end after the prompt; and one byte of input, for a key wait.
  virtual Line readLine(size_t maxBytes) = 0;
  virtual Outcome waitKey() = 0;

  // A device that gives keys: waits until keys or an event arrive; shows the
  // line being typed after what was shown last (its bytes, and the cursor
  // as a byte offset into them, which is also its column offset); beeps.
  virtual Events waitEvents() = 0;
  virtual void showEditedLine(std::string_view text, size_t cursor) = 0;
  virtual void beep() = 0;
};

// Opens the standard descriptors that are closed on /dev/null: a closed one
// would be taken by the next file the process opens.
void openClosedStandardDescriptors();

// The console of this process: the terminal when standard input and
// standard output both are one (and not `scriptOnly`), else the script on
// standard input.  Closed standard descriptors are opened on /dev/null.
// `ambiguousCells` (1 or 2) is what the terminal shows a character of
// ambiguous width in.
std::unique_ptr<ConsoleDevice> makeConsole(std::string_view programName,
                                           bool scriptOnly = false,
                                           size_t ambiguousCells = 1);

// The scripted console on the given descriptors (not closed by it) and
// character set: shown text is converted to the character set (control
// bytes in caret notation, invalid bytes as a replacement character), a
// prompt takes the next line of input and echoes it, and the end of input
// is the console going away.  SIGINT is a break request, SIGTERM the end.
std::unique_ptr<ConsoleDevice> makeScriptedConsole(int inputFd, int outputFd,
                                                   Charset charset);

// The terminal console on the given terminal descriptors: raw mode (no
// echo, no line buffering, Ctrl+C and the other control keys arrive as
// keys) and the window title set to `title` until the device is destroyed,
// which gives them back.  The line being typed counts a character of
// ambiguous width as `ambiguousCells` columns (1 or 2).
std::unique_ptr<ConsoleDevice> makeTerminalConsole(int inputFd, int outputFd,
                                                   Charset charset,
                                                   std::string_view title,
                                                   size_t ambiguousCells = 1);

}  // namespace quelvane
