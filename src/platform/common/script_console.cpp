/*
 * Both waits run the same loop: an interruption goes first, then input already held, then the end
 * of the input, and only when there is none of these does waitForInput() run.
 */
#include "platform/common/script_console.h"

namespace quelvane {

ConsoleDevice::Line ScriptConsole::readLine(size_t maxBytes) {
  Line line;
  std::string typed;
  while (true) {
    if (std::optional<Outcome> end = interruption()) {
      line.outcome = *end;
      return line;
    }
    if (lines_.takeLine(typed)) break;
    if (inputEnded_) {
      if (!lines_.takeLastLine(typed)) {
        line.outcome = Outcome::kClosed;
        return line;
      }
      break;  // a last line without a line end
    }
    waitForInput();
  }
  line.text = fromTyped(typed);
  // The limit counts converted bytes, not typed ones, and the echo shows the text as cut.
  line.text.resize(wholeCharactersWithin(line.text, maxBytes));
  if (echoesLines()) show(line.text + "\r\n");
  return line;
}

ConsoleDevice::Outcome ScriptConsole::waitKey() {
  while (true) {
    if (std::optional<Outcome> end = interruption()) return *end;
    if (lines_.takeByte()) return Outcome::kDone;
    if (inputEnded_) return Outcome::kClosed;
    waitForInput();
  }
}

}  // namespace quelvane
