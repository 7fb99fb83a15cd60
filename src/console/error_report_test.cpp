// The report of a run-time error beyond its line: the error record it
// writes and the message text it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "console/console.h"
#include "fake_console.h"
#include "fake_file_system.h"
#include "fake_settings.h"
#include "generated_set.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::cp932;
using testing::FakeConsole;
using testing::FakeFileSystem;
using testing::FakeSettings;

const std::string kMessageFixtures = QUELVANE_MESSAGE_FIXTURES;

struct Session {
  FakeConsole console;
  FakeFileSystem files;
  FakeSettings settings;
  int status = -1;
  void go() {
    console.lines = {"09", "out", ""};
    status = runProgram(console, files, settings);
  }
};

// A record as name=value texts, numbers in decimal.
std::vector<std::pair<std::string, std::string>> asTexts(
    const std::vector<RecordValue>& record) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const RecordValue& value : record) {
    if (const int32_t* number = std::get_if<int32_t>(&value.value))
      texts.emplace_back(value.name, std::to_string(*number));
    else
      texts.emplace_back(value.name, std::get<std::string>(value.value));
  }
  return texts;
}

TEST(ErrorReport, WritesTheRecordOfTheError) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    const char *step, *code, *func, *info;
    const char* apiErr;  // none: the error did not come from the system
  } cases[] = {
      {"no folder list", {}, "11", "63", "32", "8", "2"},
      {"the mif exists",
       {{"folder_name.txt", ""}, {"out.mif", "old"}},
       "12",
       "64",
       "32",
       "8",
       "17"},
      {"a folder line too long",
       {{"folder_name.txt", std::string(40000, 'a')}},
       nullptr,
       "15",
       "80",
       "2",
       nullptr},
  };
  for (const Case& c : cases) {
    Session run;
    run.files.files = c.files;
    const std::string before = recordTimeText(localTimeNow());
    run.go();
    const std::string after = recordTimeText(localTimeNow());
    EXPECT_EQ(run.status, 1) << c.name;
    ASSERT_EQ(run.settings.records.size(), 1u) << c.name;
    auto record = asTexts(run.settings.records[0]);
    // The step, as the report line shows it.
    const std::string shownStep =
        run.console.shown.substr(run.console.shown.find("Quelvane [") + 10,
                                 run.console.shown.find(cp932("行]")) -
                                     run.console.shown.find("Quelvane [") - 10);
    if (c.step) {
      EXPECT_EQ(shownStep, c.step) << c.name;
    }
    ASSERT_GE(record.size(), 8u) << c.name;
    const std::string time = record[5].second;
    EXPECT_TRUE(time >= before && time <= after)
        << c.name << ": " << before << " " << time << " " << after;
    std::vector<std::pair<std::string, std::string>> expected = {
        {"MODL", "Quelvane"},      {"LINE", shownStep},
        {"CODE", c.code},          {"FUNC", c.func},
        {"INFO", c.info},          {"TIME", time},
        {"MODE", cp932("独立型")}, {"RTL", QUELVANE_EXPECTED_VERSION},
    };
    if (c.apiErr) expected.emplace_back("APIERR", c.apiErr);
    EXPECT_EQ(record, expected) << c.name;
  }
}

TEST(ErrorReport, TimeIsWrittenWithTwoDigitFields) {
  EXPECT_EQ(recordTimeText({2024, 3, 5, 7, 8, 9}), "2024/03/05 07:08:09");
  EXPECT_EQ(recordTimeText({1999, 12, 31, 23, 59, 60}), "1999/12/31 23:59:60");
}

TEST(ErrorReport, TheMessageTextFollowsTheReportLine) {
  const FakeSettings::Key folder = {"MessageLibrary", "Folder"};
  struct Case {
    const char* name;
    std::string machine, user;
    std::string shownAfterReport;
  } cases[] = {
      {"the per-machine library", kMessageFixtures + "/machine",
       kMessageFixtures + "/user", "\r\nmachine 63 260 own"},
      {"the per-user library", "", kMessageFixtures + "/user",
       "\r\nuser 63 260 own"},
      {"a library without the entry point", kMessageFixtures + "/noentry", "",
       ""},
      {"no library", "", "", ""},
  };
  for (const Case& c : cases) {
    Session run;
    if (!c.machine.empty()) run.settings.machine[folder] = c.machine;
    if (!c.user.empty()) run.settings.user[folder] = c.user;
    run.go();
    EXPECT_EQ(run.status, 1) << c.name;
    const std::string report = cp932("\r\nQuelvane [11行]:エラー[63]");
    const size_t at = run.console.shown.find(report);
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_EQ(run.console.shown.substr(at + report.size()),
              c.shownAfterReport + cp932("\r\n任意のキーを押してください\r\n"))
        << c.name;
  }
}

TEST(ErrorReport, ABreakWritesNoRecordAndLooksUpNoText) {
  Session run;
  run.settings.machine[{"MessageLibrary", "Folder"}] =
      kMessageFixtures + "/machine";
  run.console.breakAtPrompt = true;
  run.go();
  EXPECT_EQ(run.status, 130);
  EXPECT_TRUE(run.settings.records.empty());
  EXPECT_EQ(run.settings.reads, 0);
  EXPECT_EQ(run.console.shown.find("machine"), std::string::npos);
}

// A window program whose window could not be made: a run that waits for
// the user shows its report, and its break, in the device's boxes, and
// nothing as text; an unattended run shows no box.
TEST(ErrorReport, WithoutAWindowTheReportAndTheBreakAreBoxes) {
  using Box = ConsoleDevice::Box;
  const std::string report = cp932("\r\nQuelvane [11行]:エラー[63]");
  struct Case {
    const char* name;
    bool textShown = false;  // the window could be made
    bool unattended = false;
    bool library = true;
    bool breakAtPrompt = false;
    int status = 1;
    std::vector<FakeConsole::ShownBox> boxes = {};
    std::string shownAtEnd = {};  // what the console shows last
  } cases[] = {
      {.name = "the window shows the report",
       .textShown = true,
       .shownAtEnd = report + cp932("\r\nmachine 63 260 own\r\n"
                                    "任意のキーを押してください\r\n")},
      {.name = "the report with the library's text",
       .boxes = {{Box::kReport, report + "\nmachine 63 260 own"}},
       .shownAtEnd = cp932("名? out\r\n")},
      {.name = "the report without a text",
       .library = false,
       .boxes = {{Box::kReport, report}},
       .shownAtEnd = cp932("名? out\r\n")},
      {.name = "unattended: shown, no box",
       .unattended = true,
       .shownAtEnd = report + "\r\nmachine 63 260 own\r\n"},
      {.name = "the break",
       .breakAtPrompt = true,
       .status = 130,
       .boxes = {{Box::kKeyWait, cp932("\r\n中断しました Quelvane[5行] \r\n"
                                       "任意のキーを押してください")}},
       .shownAtEnd = cp932("? ")},
  };
  for (const Case& c : cases) {
    FakeConsole console;
    FakeFileSystem files;
    FakeSettings settings;
    console.textShown = c.textShown;
    console.breakAtPrompt = c.breakAtPrompt;
    if (c.library)
      settings.machine[{"MessageLibrary", "Folder"}] =
          kMessageFixtures + "/machine";
    RunOptions options;
    if (c.unattended) {
      options.answers = {"09", "out", ""};
      options.unattended = true;
    } else {
      console.lines = {"09", "out", ""};
    }
    const int status = runProgram(console, files, settings, options).status;
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(console.boxes, c.boxes) << c.name;
    EXPECT_TRUE(console.shown.ends_with(c.shownAtEnd))
        << c.name << ": " << testing::utf8Of(console.shown);
    // The record is written whether the report is a box or not.
    EXPECT_EQ(settings.records.size(), c.status == 1 ? 1u : 0u) << c.name;
  }
}

TEST(ErrorReport, TheReportBoxOffersTheHelpOfItsNumber) {
  FakeConsole console;
  FakeFileSystem files;
  FakeSettings settings;
  console.textShown = false;
  console.lines = {"09", "out", ""};
  settings.user[{std::string(kHelpSection), std::string(kHelpFolderName)}] =
      "/help";
  EXPECT_EQ(runProgram(console, files, settings), 1);
  ASSERT_EQ(console.boxes.size(), 1u);
  EXPECT_EQ(console.helpPages, std::vector<std::string>{"/help/e63.html"});
}

// The system ends the session in the middle of the run: before the device
// lets it go on, every channel is closed, each output with its 0x1A, and
// the run then ends as when the console is closed.
TEST(UrgentEnd, ClosesEveryChannelBeforeTheDeviceAnswers) {
  int endedWithOutputs = 0;
  for (int poll = 1; poll <= 8; ++poll) {
    FakeConsole console;
    FakeFileSystem files;
    FakeSettings settings;
    testing::writeGeneratedSet([&](std::string path, const std::string& bytes) {
      std::replace(path.begin(), path.end(), '/', '\\');
      files.files[path] = bytes;
    });
    console.lines = {"09", "out", ""};
    console.urgentEndAtPoll = poll;
    std::map<std::string, std::string> atUrgentEnd;
    int closesAtUrgentEnd = -1;
    console.afterUrgentEnd = [&] {
      atUrgentEnd = files.files;
      closesAtUrgentEnd = files.closes;
    };
    const RunResult result = runProgram(console, files, settings, {});
    EXPECT_EQ(result.status, 129) << "poll " << poll;
    // Nothing is written or closed after the urgent end.
    EXPECT_EQ(atUrgentEnd, files.files) << "poll " << poll;
    EXPECT_EQ(closesAtUrgentEnd, files.closes) << "poll " << poll;
    for (const char* name : {"out.mif", "out.mid"}) {
      if (files.files.count(name)) {
        EXPECT_TRUE(files.files[name].ends_with('\x1a'))
            << "poll " << poll << ": " << name;
      }
    }
    endedWithOutputs += atUrgentEnd.count("out.mid") ? 1 : 0;
    // The urgent end is the run's only: it is taken back at the end.
    EXPECT_FALSE(console.urgentEnd) << "poll " << poll;
  }
  // Most of the polls come while the outputs are being written.
  EXPECT_GE(endedWithOutputs, 5);
}

}  // namespace
}  // namespace quelvane
