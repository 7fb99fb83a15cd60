// The text console: prompts and their answers, the check that begins every
// step, the break, the wait for a key.  It works over a ConsoleDevice, so
// the rules here are the same on a terminal, a script and a test fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_buffer.h"
#include "console/line_editor.h"
#include "platform/platform.h"
#include "textio/textio.h"

namespace quelvane {

inline constexpr std::string_view kModuleName = "Quelvane";
// "行]": closes the step number in the break message and a fault's line.
inline constexpr std::string_view kStepClose = "\x8d\x73]";
inline constexpr size_t kMaxAnswerBytes = LineEditor::kMaxBytes;

class TextConsole final : public ConsolePort {
 public:
  // The checks read the device's waiting words when it has them.
  explicit TextConsole(ConsoleDevice& device) : device_(device) {
    const ConsoleDevice::WaitingWords words = device.waitingWords();
    if (words.signals != nullptr && words.own != nullptr)
      readWaitingFrom(words.signals, words.own);
  }

  void printText(std::string_view text) override;
  void printLine(std::string_view text) override;
  std::string promptLine(std::string_view prompt,
                         AnswerRule rule = nullptr) override;
  void setCloseReason(EndReason reason) override { closeReason_ = reason; }
  void checkWhileReading() override { takeEvents(); }

  // Answers given ahead of time, one for each prompt in turn (none: that
  // prompt reads the console); each is shown after its prompt with a line
  // end, as a typed one.  `unattended`: the key waits end at once.
  void presetAnswers(std::vector<std::optional<std::string>> answers,
                     bool unattended) {
    presets_ = std::move(answers);
    unattended_ = unattended;
  }

  // Shows the lead text, a line end and the request to press a key, waits
  // for one (or for the console to close) and shows a line end.  An
  // unattended console shows the lead text and the line end only.  A
  // device that shows no text gets the three parts in its key-wait box
  // instead, and the wait ends when the box is closed.
  void waitAnyKey(std::string_view leadText);
  // Whether a report goes to the device's box: the device shows no text
  // and the run is one that waits for the user.
  bool reportsInBox() const { return !unattended_ && !device_.showsText(); }
  // The text shown when a break is honoured, before the key wait.
  std::string breakLeadText() const;

  // The events of the console: typed keys (into the key buffer), a break
  // request (Ctrl+C among the keys, or one from outside), the console closed,
  // the end.  A break request is honoured as soon as it is seen: run-time error
  // 98, reported at the step before `step`.
  [[gnu::noinline]] void processEvents(uint16_t step) override;

 private:
  // The events that have come, taken as processEvents takes them, with
  // the countdown left as it is.
  void takeEvents();
  // Those events once the device says some wait.
  [[gnu::noinline]] void takeWaitingEvents();
  // The line typed for a prompt: whole from a device that gives lines,
  // with the line editor from one that gives keys.
  std::string readTypedLine();
  std::string editLine();
  // Keys into the key buffer, each whole or not at all (then a beep).
  void putKeys(std::string_view codes);
  // The run's end that `events` bring, at once: the console gone or the
  // end asked for.
  void endIfGone(const ConsoleDevice::Events& events);
  // The wait of waitAnyKey on a device that gives keys.
  void waitForKeyCode();

  ConsoleDevice& device_;
  EndReason closeReason_ = EndReason::kConsoleClosed;
  KeyBuffer keyBuffer_;
  LineEditor editor_;
  std::vector<std::optional<std::string>> presets_;
  size_t nextPreset_ = 0;
  bool unattended_ = false;
};

}  // namespace quelvane
