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

  // The countdown after each processing of events: with 0 every check comes
  // here and is recorded; with more, most checks only count down.
  int reload = 0;

  uint16_t lastStep() const { return steps.empty() ? 0 : steps.back(); }
  void processEvents(uint16_t step) override {
    countdown_ = reload;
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
