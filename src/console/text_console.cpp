#include "console/text_console.h"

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
// "行]"
constexpr std::string_view kStepClose = "\x8d\x73]";
// Events are processed at a check when the countdown is 0; it is then
// reloaded with 10, so every 11th check processes them.
constexpr int kCountdownReload = 10;
}  // namespace

void TextConsole::processEvents(uint16_t) {
  countdown_ = kCountdownReload;
  const ConsoleDevice::Events events = device_.pollEvents();
  if (events.closed) endRun(closeReason_);
  if (events.breakRequested) raiseError(error::kInterrupted, 0);
}

void TextConsole::printText(std::string_view text) { device_.show(text); }

void TextConsole::printLine(std::string_view text) {
  std::string line(text);
  line.append(kLineEnd);
  device_.show(line);
}

std::string TextConsole::promptLine(std::string_view prompt) {
  std::string shownPrompt(prompt);
  shownPrompt.append(kPromptTail);
  for (;;) {
    device_.show(shownPrompt);
    ConsoleDevice::Line typed = device_.readLine(kMaxAnswerBytes);
    if (typed.outcome == ConsoleDevice::Outcome::kClosed) endRun(closeReason_);
    if (typed.outcome == ConsoleDevice::Outcome::kBreak)
      raiseError(error::kInterrupted, 0);
    device_.discardTypeAhead();
    std::string answer;
    ScanOutcome scan = scanItem(typed.text, 0, &answer);
    // One item, and nothing after it: a comma or colon outside quotes, even
    // at the end of the line, leaves text for a second item.
    if (scan.ok && !scan.continuation) return answer;
    printLine(kReentryMessage);
  }
}

void TextConsole::waitAnyKey(std::string_view leadText) {
  std::string shown(leadText);
  shown.append(kLineEnd);
  shown.append(kPressAnyKey);
  device_.show(shown);
  device_.discardTypeAhead();
  // The console closing ends the wait as a key would; the run ends after it
  // either way.
  device_.waitKey();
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
