#include "console/text_console.h"

#include <algorithm>
#include <optional>

#include "values/values.h"

namespace quelvane {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kPromptTail = "? ";
// "もう一度入力してください"
constexpr std::string_view kReentryMessage =
    "\x82\xe0\x82\xa4\x88\xea\x93\x78\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad"
    "\x82\xbe\x82\xb3\x82\xa2";
// "任意のキーを押してください"
constexpr std::string_view kPressAnyKey =
    "\x94\x43\x88\xd3\x82\xcc\x83\x4c\x81\x5b\x82\xf0\x89\x9f\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2";
// "中断しました"
constexpr std::string_view kInterrupted =
    "\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
}  // namespace

void TextConsole::processEvents(uint16_t) {
  countdown_ = kCountdownReload;
  takeEvents();
}

void TextConsole::takeEvents() {
  // Nearly always nothing waits: then there is nothing to take or to raise,
  // and the test is all that is done.
  if (device_.eventsWaiting()) [[unlikely]]
    takeWaitingEvents();
}

void TextConsole::takeWaitingEvents() {
  const ConsoleDevice::Events events = device_.pollEvents();
  endIfGone(events);
  if (events.keys.empty() && !events.breakRequested) return;  // the usual
  putKeys(events.keys);
  if (events.breakRequested ||
      events.keys.find(static_cast<char>(kKeyCtrlC)) != std::string::npos)
    raiseError(error::kInterrupted, 0);
}

void TextConsole::endIfGone(const ConsoleDevice::Events& events) {
  if (events.terminated) endRun(EndReason::kTerminated);
  if (events.closed) endRun(closeReason_);
}

void TextConsole::putKeys(std::string_view codes) {
  while (!codes.empty()) {
    const size_t length = std::min(
        keyCodeLength(static_cast<unsigned char>(codes[0])), codes.size());
    if (!keyBuffer_.put(codes.substr(0, length))) device_.beep();
    codes.remove_prefix(length);
  }
}

void TextConsole::printText(std::string_view text) { device_.show(text); }

void TextConsole::printLine(std::string_view text) {
  std::string line(text);
  line.append(kLineEnd);
  device_.show(line);
}

std::string TextConsole::editLine() {
  editor_.startLine();
  device_.showEditedLine("", 0);
  for (;;) {
    while (std::optional<KeyCodes> key = keyBuffer_.take()) {
      switch (editor_.apply(*key)) {
        case LineEditor::Result::kNothing:
          break;
        case LineEditor::Result::kChanged:
        case LineEditor::Result::kModeChanged:
          device_.showEditedLine(editor_.text(), editor_.cursor());
          break;
        case LineEditor::Result::kBeep:
          device_.beep();
          break;
        case LineEditor::Result::kEnter:
          // The print position goes to the end of the typed text.
          device_.showEditedLine(editor_.text(), editor_.text().size());
          device_.show(kLineEnd);
          return editor_.text();
        case LineEditor::Result::kBreak:
          raiseError(error::kInterrupted, 0);
        case LineEditor::Result::kInterrupt:
          device_.show(kLineEnd);
          raiseError(error::kInterrupted, 0);
      }
    }
    const ConsoleDevice::Events events = device_.waitEvents();
    endIfGone(events);
    if (events.breakRequested) raiseError(error::kInterrupted, 0);
    putKeys(events.keys);
  }
}

std::string TextConsole::readTypedLine() {
  if (device_.givesKeys()) return editLine();
  ConsoleDevice::Line line = device_.readLine(kMaxAnswerBytes);
  if (line.outcome == ConsoleDevice::Outcome::kTerminated)
    endRun(EndReason::kTerminated);
  if (line.outcome == ConsoleDevice::Outcome::kClosed) endRun(closeReason_);
  if (line.outcome == ConsoleDevice::Outcome::kBreak)
    raiseError(error::kInterrupted, 0);
  return std::move(line.text);
}

std::string TextConsole::promptLine(std::string_view prompt, AnswerRule rule) {
  std::string shownPrompt(prompt);
  shownPrompt.append(kPromptTail);
  // This prompt's answer given ahead of time, if there is one; a refused
  // answer is asked for again on the console.
  std::optional<std::string> preset;
  if (nextPreset_ < presets_.size()) preset = presets_[nextPreset_++];
  for (;;) {
    device_.show(shownPrompt);
    std::string typed;
    if (preset) {
      typed = std::move(*preset);
      preset.reset();
      device_.show(typed + std::string(kLineEnd));  // shown as a typed one
    } else {
      typed = readTypedLine();
    }
    // Keys typed after the Enter are dropped.
    keyBuffer_.clear();
    device_.discardTypeAhead();
    std::string answer;
    ScanOutcome scan = scanItem(typed, 0, &answer);
    // One item, and nothing after it: a comma or colon outside quotes, even
    // at the end of the line, leaves text for a second item.
    const bool refused =
        !scan.ok || scan.continuation || (rule != nullptr && !rule(answer));
    if (!refused) return answer;
    printLine(kReentryMessage);
  }
}

void TextConsole::waitForKeyCode() {
  while (keyBuffer_.empty()) {
    const ConsoleDevice::Events events = device_.waitEvents();
    // The console gone, the end or a break ends the wait; the run ends
    // after it either way.
    if (events.closed || events.terminated || events.breakRequested) return;
    putKeys(events.keys);
  }
}

void TextConsole::waitAnyKey(std::string_view leadText) {
  std::string shown(leadText);
  shown.append(kLineEnd);
  // Nobody is asked to press a key that nothing waits for.
  if (unattended_) {
    device_.show(shown);
    return;
  }
  shown.append(kPressAnyKey);
  if (!device_.showsText()) {
    device_.showBox(ConsoleDevice::Box::kKeyWait, shown);
    return;
  }
  device_.show(shown);
  // Keys typed before the wait do not count.
  keyBuffer_.clear();
  device_.discardTypeAhead();
  if (device_.givesKeys())
    waitForKeyCode();
  else
    device_.waitKey();
  keyBuffer_.clear();
  device_.discardTypeAhead();
  device_.show(kLineEnd);
}

std::string TextConsole::breakLeadText() const {
  std::string text(kLineEnd);
  text.append(kInterrupted);
  text.push_back(' ');
  text.append(kModuleName);
  text.push_back('[');
  text.append(std::to_string(stepNumber()));
  text.append(kStepClose);
  text.push_back(' ');
  return text;
}

}  // namespace quelvane
