// What the conversion needs of the console.  Every step of the run begins
// with beginStep, which checks the console (and may end the run on a break
// or when the console has been closed) and then records the step's number
// for the error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "values/runtime_error.h"

namespace quelvane {

class ConsolePort {
 public:
  virtual ~ConsolePort() = default;
  virtual void beginStep(uint16_t step) = 0;
  virtual void printText(std::string_view text) = 0;
  virtual void printLine(std::string_view text) = 0;
  // Shows the prompt and "? " and returns the answer.
  virtual std::string promptLine(std::string_view prompt) = 0;
  // From now on the console being closed ends the run with `status`
  // (before the end prompt a close breaks the run off; from there on it
  // ends it as Enter would).
  virtual void setStatusIfClosed(ExitStatus status) = 0;
};

}  // namespace quelvane
