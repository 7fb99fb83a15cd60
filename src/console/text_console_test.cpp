#include "console/text_console.h"

#include <gtest/gtest.h>

#include <atomic>

#include "fake_console.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::cp932;
using testing::FakeConsole;

TEST(CheckConsole, ProcessesEventsAtTheFirstAndEveryEleventhCheck) {
  FakeConsole device;
  TextConsole console(device);
  std::vector<int> pollsAfter;
  for (int call = 1; call <= 23; ++call) {
    console.beginStep(static_cast<uint16_t>(call));
    pollsAfter.push_back(device.polls);
  }
  EXPECT_EQ(pollsAfter[0], 1);
  EXPECT_EQ(pollsAfter[10], 1);
  EXPECT_EQ(pollsAfter[11], 2);
  EXPECT_EQ(pollsAfter[21], 2);
  EXPECT_EQ(pollsAfter[22], 3);
}

// Runs of checks taken at once, as the pair loop takes them (six or four
// a pass), process the events at the same checks as checks made one at a
// time, and leave the same step numbers.
TEST(CheckConsole, ChecksTakenAtOnceProcessAtTheSameChecks) {
  FakeConsole eachDevice, takenDevice;
  TextConsole each(eachDevice), taken(takenDevice);
  int takenRuns = 0;
  uint16_t step = 0;
  for (int run = 0; run < 120; ++run) {
    const int checks = run % 7 == 3 ? 4 : 6;
    const bool atOnce = taken.takeChecks(checks);
    takenRuns += atOnce;
    for (int i = 0; i < checks; ++i) {
      ++step;
      each.beginStep(step);
      if (atOnce)
        taken.recordStep(step);
      else
        taken.beginStep(step);
      ASSERT_EQ(takenDevice.polls, eachDevice.polls) << "check " << step;
      ASSERT_EQ(taken.stepNumber(), each.stepNumber());
    }
  }
  EXPECT_GT(eachDevice.polls, 60);
  EXPECT_GT(takenRuns, 40);  // not every run went one check at a time
}

TEST(CheckConsole, BreakIsHonouredAtTheCheckAndNamesTheLastStep) {
  FakeConsole device;
  device.breakAtPoll = 2;
  TextConsole console(device);
  for (uint16_t step = 1; step <= 11; ++step) console.beginStep(step);
  // The twelfth check processes the break before step 12 sets its number.
  EXPECT_RAISES(console.beginStep(12), 98, 0);
  EXPECT_EQ(console.stepNumber(), 11);
  EXPECT_EQ(console.breakLeadText(), cp932("\r\n中断しました Quelvane[11行] "));
  console.beginStep(13);  // the request was cleared when honoured
}

// Checks taken at once (a run of pieces written together) process the
// events as often as the same checks taken one by one, and a break they
// meet ends the run before any of their steps.
TEST(CheckConsole, ChecksTakenAtOnceProcessEventsAsOftenAsOneByOne) {
  const std::vector<uint32_t> splits[] = {
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      {10, 1, 11, 12},
      {11, 22, 33},
      {60},
      {3, 0, 40, 2, 9, 1},
  };
  for (const std::vector<uint32_t>& split : splits) {
    FakeConsole oneByOneDevice, atOnceDevice;
    TextConsole oneByOne(oneByOneDevice), atOnce(atOnceDevice);
    uint16_t step = 0;
    for (uint32_t count : split) {
      SCOPED_TRACE("after step " + std::to_string(step) + " and " +
                   std::to_string(count) + " more");
      for (uint32_t i = 0; i < count; ++i) oneByOne.beginStep(++step);
      atOnce.beginSteps(count, step);
      EXPECT_EQ(atOnceDevice.polls, oneByOneDevice.polls);
      EXPECT_EQ(atOnce.stepNumber(), step);
    }
  }
  FakeConsole device;
  device.breakAtPoll = 2;
  TextConsole console(device);
  console.beginSteps(11, 11);
  EXPECT_RAISES(console.beginSteps(5, 16), 98, 0);
  EXPECT_EQ(console.stepNumber(), 11);
}

// A device that tells through two words whether anything waits
// (ConsoleDevice::WaitingWords): the due checks read them, and only one
// that finds a word set looks at the device.
class WordedConsole : public FakeConsole {
 public:
  std::atomic<unsigned> signals{0};
  bool own = false;
  mutable int asked = 0;  // calls of eventsWaiting
  bool eventsWaiting() const override {
    ++asked;
    return signals.load() != 0 || own;
  }
  WaitingWords waitingWords() const override { return {&signals, &own}; }
};

TEST(CheckConsole, QuietWaitingWordsLeaveTheDeviceUnaskedAtDueChecks) {
  // The due checks are the 1st, 12th, 23rd, 34th...: a word set after
  // check `setAfter` is seen at the next of them, whether the checks come
  // one at a time or in runs of five taken at once (beginSteps), and the
  // break it brings names the last step recorded before it.
  struct Case {
    int setAfter;
    bool signal;  // the process's word, else the device's own
    bool inRuns;  // checks in runs of five; setAfter ends a run
    int seenAt;
  };
  const Case cases[] = {
      {0, true, false, 1},   {0, false, true, 1},    {1, false, false, 12},
      {11, true, false, 12}, {10, false, true, 12},  {12, true, false, 23},
      {20, true, true, 23},  {22, false, false, 23}, {25, false, true, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("set after check " + std::to_string(c.setAfter) +
                 (c.signal ? " (signals)" : " (own)") +
                 (c.inRuns ? " in runs" : ""));
    WordedConsole device;
    device.breakAtPoll = 1;
    TextConsole console(device);
    const int size = c.inRuns ? 5 : 1;
    int seen = 0;  // the last check of the call that raised
    for (int last = size; last <= 40 && seen == 0; last += size) {
      if (last - size == c.setAfter) {
        if (c.signal)
          device.signals = 1;
        else
          device.own = true;
      }
      const auto step = static_cast<uint16_t>(last);
      try {
        if (c.inRuns)
          console.beginSteps(5, step);
        else
          console.beginStep(step);
      } catch (const RuntimeError& raised) {
        EXPECT_EQ(raised.number, 98);
        seen = last;
      }
    }
    // The call that holds the due check raised, before its steps.
    EXPECT_EQ((seen - 1) / size, (c.seenAt - 1) / size);
    EXPECT_EQ(console.stepNumber(), seen - size);
    // The quiet due checks asked nothing: the device was asked once, by
    // the check that found a word set, and polled then.
    EXPECT_EQ(device.asked, 1);
    EXPECT_EQ(device.polls, 1);
  }
}

TEST(CheckConsole, ClosedConsoleEndsWithTheReasonSetLast) {
  for (EndReason reason : {EndReason::kConsoleClosed, EndReason::kFinished}) {
    FakeConsole device;
    device.closedAtPoll = 1;
    TextConsole console(device);
    if (reason == EndReason::kFinished) console.setCloseReason(reason);
    try {
      console.beginStep(328);
      ADD_FAILURE() << "the check did not end the run";
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.reason, reason);
    }
  }
}

TEST(PromptLine, ClosedConsoleEndsWithTheReasonSetLast) {
  FakeConsole device;
  TextConsole console(device);
  for (EndReason reason : {EndReason::kConsoleClosed, EndReason::kFinished}) {
    if (reason == EndReason::kFinished) console.setCloseReason(reason);
    try {
      console.promptLine("p");
      ADD_FAILURE() << "the prompt returned";
    } catch (const RunEnd& end) {
      EXPECT_EQ(end.reason, reason);
    }
  }
}

TEST(WaitAnyKey, ShowsLeadTextRequestAndLineEnd) {
  FakeConsole device;
  TextConsole console(device);
  console.waitAnyKey("lead");
  device.keys = 0;  // the console closed meanwhile ends the wait too
  console.waitAnyKey("");
  EXPECT_EQ(device.shown, cp932("lead\r\n任意のキーを押してください\r\n"
                                "\r\n任意のキーを押してください\r\n"));
}

TEST(WaitAnyKey, ADeviceThatShowsNoTextWaitsInItsBox) {
  FakeConsole device;
  device.textShown = false;
  device.keys = 0;  // the box is the wait: no key is read
  TextConsole console(device);
  console.waitAnyKey("lead");
  EXPECT_EQ(device.shown, "");
  ASSERT_EQ(device.boxes.size(), 1u);
  EXPECT_EQ(device.boxes[0].box, ConsoleDevice::Box::kKeyWait);
  EXPECT_EQ(device.boxes[0].text, cp932("lead\r\n任意のキーを押してください"));
  // Unattended, nothing waits: the lead text goes where text goes.
  console.presetAnswers({}, /*unattended=*/true);
  console.waitAnyKey("lead");
  EXPECT_EQ(device.boxes.size(), 1u);
  EXPECT_EQ(device.shown, "lead\r\n");
}

}  // namespace
}  // namespace quelvane
