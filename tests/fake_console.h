// A console device for tests: replays typed lines and keys and records what
// was shown, byte for byte (code page 932, CR LF line ends).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quelvane::testing {

class FakeConsole : public ConsoleDevice {
 public:
  std::deque<std::string> lines;  // typed lines; none left: closed
  int keys = 1;                   // keys available to waitKey
  std::string shown;
  int polls = 0;
  int breakAtPoll = 0;   // the poll (1-based) that reports a break request
  int closedAtPoll = 0;  // from this poll on the console is closed
  bool breakAtPrompt = false;
  // False: a window program whose window could not be made; its reports
  // and key waits are boxes.
  bool textShown = true;
  struct ShownBox {
    Box box;
    std::string text;
    bool operator==(const ShownBox&) const = default;
  };
  std::vector<ShownBox> boxes;
  std::vector<std::string> helpPages;  // what the help key would open
  // The poll (1-based) at which the system ends the session: the urgent
  // end is called, then `afterUrgentEnd`, and the console is closed.
  int urgentEndAtPoll = 0;
  std::function<void()> afterUrgentEnd;
  std::function<void()> urgentEnd;

  void show(std::string_view text) override { shown.append(text); }
  Events pollEvents() override {
    ++polls;
    Events events;
    events.breakRequested = polls == breakAtPoll;
    events.closed = closedAtPoll > 0 && polls >= closedAtPoll;
    if (urgentEndAtPoll > 0 && polls >= urgentEndAtPoll) {
      if (polls == urgentEndAtPoll && urgentEnd) urgentEnd();
      if (polls == urgentEndAtPoll && afterUrgentEnd) afterUrgentEnd();
      events.closed = true;
    }
    return events;
  }
  bool showsText() const override { return textShown; }
  void showBox(Box box, std::string_view text) override {
    boxes.push_back({box, std::string(text)});
  }
  void offerHelp(std::vector<std::string> pages) override {
    helpPages = std::move(pages);
  }
  void setUrgentEnd(std::function<void()> end) override {
    urgentEnd = std::move(end);
  }
  Line readLine(size_t maxBytes) override {
    Line line;
    if (breakAtPrompt) {
      line.outcome = Outcome::kBreak;
      return line;
    }
    if (lines.empty()) {
      line.outcome = Outcome::kClosed;
      return line;
    }
    line.text = lines.front().substr(0, maxBytes);
    lines.pop_front();
    shown.append(line.text + "\r\n");  // a typed line stays shown
    return line;
  }
  Outcome waitKey() override {
    if (keys == 0) return Outcome::kClosed;
    --keys;
    return Outcome::kDone;
  }
  void discardTypeAhead() override {}
  bool givesKeys() const override { return false; }
  Events waitEvents() override { return {}; }
  void showEditedLine(std::string_view, size_t) override {}
  void beep() override {}
};

}  // namespace quelvane::testing
