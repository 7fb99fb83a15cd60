// What every scripted console does, whatever system reads the script: a
// prompt takes the next line of input (the last one also without a line
// end), a key wait takes one byte, and the end of the input is the console
// going away.  A system's scripted console says how it reads more input,
// what ends a wait (a break, the end, the console gone), how typed bytes
// become code page 932 and whether it shows the typed line itself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/common/script_lines.h"
#include "platform/console_device.h"

namespace quelvane {

class ScriptConsole : public ConsoleDevice {
 public:
  Line readLine(size_t maxBytes) override;
  Outcome waitKey() override;

  void discardTypeAhead() override {}  // script input is never dropped
  bool givesKeys() const override { return false; }
  Events waitEvents() override { return pollEvents(); }
  void showEditedLine(std::string_view, size_t) override {}
  void beep() override {}

 protected:
  // A break, the end or the console gone that has come, which ends a wait.
  virtual std::optional<Outcome> interruption() = 0;
  // Waits until input arrives (into lines_), the input ends (inputEnded_)
  // or something wakes the wait; the caller looks at which.
  virtual void waitForInput() = 0;
  // Typed bytes as code page 932.
  virtual std::string fromTyped(const std::string& typed) = 0;
  // Whether the typed line is to be shown after the prompt, as a window
  // would show what was typed (not when a terminal or console has shown it
  // itself).
  virtual bool echoesLines() const = 0;

  ScriptLines lines_;
  bool inputEnded_ = false;
};

}  // namespace quelvane
