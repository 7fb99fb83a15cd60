// A ConsolePort for tests of the run's steps: it records the steps begun
// and what was shown and answers every prompt with the empty text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "textio/textio.h"

namespace quelvane::testing {

class RecordingConsole : public ConsolePort {
 public:
  std::vector<uint16_t> steps;
  std::string shown;
  int readChecks = 0;  // looks at the console from refills of a read

  uint16_t lastStep() const { return steps.empty() ? 0 : steps.back(); }
  // The countdown is reloaded with 0: every check comes here.
  void processEvents(uint16_t step) override {
    countdown_ = 0;
    steps.push_back(step);
  }
  void printText(std::string_view text) override { shown.append(text); }
  void printLine(std::string_view text) override {
    shown.append(text);
    shown.append("\r\n");
  }
  std::string promptLine(std::string_view, AnswerRule) override { return ""; }
  void setCloseReason(EndReason) override {}
  void checkWhileReading() override { ++readChecks; }
};

}  // namespace quelvane::testing
