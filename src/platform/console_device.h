// The device under the text console: it shows code page 932 text, delivers
// typed lines and keys, and reports a break request or the console being
// closed.  The console's own rules (prompts, answer scan, step checks, break)
// live above it, in console/.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/charset.h"

namespace quelvane {

class ConsoleDevice {
 public:
  struct Events {
    bool closed = false;          // the console has gone away
    bool breakRequested = false;  // Ctrl+C, or SIGINT
  };
  enum class Outcome { kDone, kClosed, kBreak };
  struct Line {
    Outcome outcome = Outcome::kDone;
    std::string text;  // code page 932, at most the bytes asked for
  };

  virtual ~ConsoleDevice() = default;
  // Shows code page 932 text at the print position; CR LF is a line end.
  virtual void show(std::string_view text) = 0;
  // Processes what is waiting, without waiting for more.
  virtual Events pollEvents() = 0;
  // Reads one typed line of at most `maxBytes` bytes; the line and its line
  // end stay shown after the prompt.
  virtual Line readLine(size_t maxBytes) = 0;
  // Waits for one key.
  virtual Outcome waitKey() = 0;
  // Drops keys typed ahead (a no-op where input is a script).
  virtual void discardTypeAhead() = 0;
};

// The console on standard input and output when input is not a terminal:
// shown text is converted to the locale's character set (control bytes in
// caret notation, invalid bytes as a replacement character), a prompt takes
// the next line of standard input and echoes it, and the end of input is the
// console being closed.  SIGINT is a break request.
std::unique_ptr<ConsoleDevice> makeScriptedConsole();
// The same on the given descriptors (not closed by the console) and
// character set.
std::unique_ptr<ConsoleDevice> makeScriptedConsole(int inputFd, int outputFd,
                                                   Charset charset);

}  // namespace quelvane
