// The built program's report of a run-time error, with its settings in
// scratch folders: the error record in the per-user file and the message
// text of the installed library.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "program_runner.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::ProgramRun;
using testing::runProgramIn;
using testing::runProgramWith;
using testing::ScratchFolder;

const std::string kLibraryFolder = QUELVANE_MESSAGE_LIBRARY_DIR;
const std::string kFixtures = QUELVANE_MESSAGE_FIXTURES;

using testing::utf8Of;

// The console text after the name prompt of a run that fails at once.
std::string reportShown(const std::string& messageUtf8) {
  return "\nQuelvane [11行]:エラー[63]" +
         (messageUtf8.empty() ? "" : "\n" + messageUtf8) +
         "\n任意のキーを押してください\n";
}

std::string afterNamePrompt(const std::string& output) {
  const std::string prompt = "出力ファイル名? out\n";
  const size_t at = output.find(prompt);
  return at == std::string::npos ? "(no name prompt) " + output
                                 : output.substr(at + prompt.size());
}

using testing::recordIn;

// "yyyy/mm/dd hh:mm:ss"
bool isRecordTime(const std::string& text) {
  const std::string shape = "dddd/dd/dd dd:dd:dd";
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? (text[i] < '0' || text[i] > '9')
                        : text[i] != shape[i])
      return false;
  return true;
}

TEST(ReportEndToEnd, RecordAndMessageOfAMissingFolderList) {
  // No folder_name.txt: error 63 at step 11.
  const std::string message = utf8Of(*messageTextIn(kLibraryFolder, 63));
  struct Case {
    const char* name;
    std::string machineIni;  // in machine/quelvane/settings.ini
    std::string userIni;     // in config/quelvane/settings.ini before the run
    std::string shown;
  } cases[] = {
      {"the per-machine setting names the library",
       "[MessageLibrary]\nFolder=" + kLibraryFolder + "\n", "",
       reportShown(message)},
      // An empty per-machine value shadows any installed on this machine.
      {"the per-user setting names it", "[MessageLibrary]\nFolder=\n",
       "; mine\n[MessageLibrary]\nFolder=" + kLibraryFolder + "\n",
       reportShown(message)},
      {"no setting names it", "[MessageLibrary]\nFolder=\n",
       "[Other]\nkept=1\n", reportShown("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    scratch.write("run/.keep", "");
    scratch.write("machine/quelvane/settings.ini", c.machineIni);
    if (!c.userIni.empty())
      scratch.write("config/quelvane/settings.ini", c.userIni);
    ScratchFolder run;
    const std::string root = scratch.path().string();
    const auto result = runProgramIn(
        run, "09\nout\n\n", "C.UTF-8",
        {"HOME=" + root + "/home", "XDG_CONFIG_HOME=" + root + "/config",
         "XDG_CONFIG_DIRS=" + root + "/machine"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(afterNamePrompt(result.output), c.shown);
    // The line on standard error carries the same text.
    const bool named = c.shown != reportShown("");
    EXPECT_EQ(result.errors,
              "quelvane: error 63 at step 11: reading folder_name.txt" +
                  (named ? ": " + message : "") + "\n");

    const std::string ini = scratch.read("config/quelvane/settings.ini");
    // What the file held before is still there, word for word.
    EXPECT_EQ(ini.substr(0, c.userIni.size()), c.userIni);
    auto record = recordIn(ini);
    EXPECT_TRUE(isRecordTime(record["TIME"])) << record["TIME"];
    record.erase("TIME");
    const std::map<std::string, std::string> expected = {
        {"MODL", "Quelvane"},
        {"LINE", "11"},
        {"CODE", "63"},
        {"FUNC", "32"},
        {"INFO", "8"},
        {"MODE", "独立型"},
        {"RTL", QUELVANE_EXPECTED_VERSION},
        {"APIERR", "2"}};
    EXPECT_EQ(record, expected);
    EXPECT_FALSE(scratch.exists("home"));  // XDG_CONFIG_HOME came first
  }
}

TEST(ReportEndToEnd, AnUnwritableSettingsPlaceLeavesTheReportAsItIs) {
  ScratchFolder scratch;
  scratch.write("home", "a file, not a folder");
  ScratchFolder run;
  const auto result =
      runProgramIn(run, "09\nout\n\n", "C.UTF-8",
                   {"HOME=" + scratch.path().string() + "/home",
                    "XDG_CONFIG_DIRS=" + scratch.path().string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(afterNamePrompt(result.output), reportShown(""));
  EXPECT_EQ(scratch.read("home"), "a file, not a folder");
}

// A message library is outside code: whatever it does, the run keeps its
// report, its key wait, its files with their 0x1A bytes, its record, its
// status and its line on standard error; only the text line comes or
// not.  The folder list names a missing map folder, so the error (63 at
// step 78) comes after both files are created and the header is written.
TEST(ReportEndToEnd, ALibraryThatMisbehavesTakesOnlyItsOwnLine) {
  const std::string kReport = "\nQuelvane [78行]:エラー[63]";
  const std::string kKeyWait = "\n任意のキーを押してください\n";
  const std::string kErrorLine =
      "quelvane: error 63 at step 78: reading m\\GYOUSEI\\GYOUSEI.ARC";
  struct Case {
    const char* library;  // the fixture that the per-machine setting names
    int signal;           // sent once the report line is shown; 0: none
    int status;
    std::string message;  // the text line; empty: none
  } cases[] = {
      {"machine", 0, 1, "machine 63 260 own"},
      // Its process has nothing of the run open, only the answer's pipe:
      // not the output files, not the console.
      {"descriptors", 0, 1, "descriptors 3"},
      {"exits", 0, 1, ""},
      {"crashes", 0, 1, ""},
      {"overflows", 0, 1, ""},
      {"hangs", 0, 1, ""},
      // A signal ends the wait for the text and the run, as it would at a
      // prompt, without the key wait.
      {"hangs", SIGTERM, 143, ""},
      {"hangs", SIGINT, 130, ""},
      {"hangs", SIGHUP, 129, ""},
  };
  for (const bool buffered : {false, true}) {
    const std::vector<std::string> arguments =
        buffered ? std::vector<std::string>{"--buffered"}
                 : std::vector<std::string>{};
    const auto run = [&](const ScratchFolder& settings, const char* library,
                         int signal, ScratchFolder& folder) {
      const std::string root = settings.path().string();
      if (library != nullptr)
        settings.write(
            "machine/quelvane/settings.ini",
            "[MessageLibrary]\nFolder=" + kFixtures + "/" + library + "\n");
      folder.write("folder_name.txt", "m\r\n");
      return runProgramWith(
          folder,
          ProgramRun{
              "09\nout\n\n",
              arguments,
              "C.UTF-8",
              {},
              {"HOME=" + root + "/home", "XDG_CONFIG_HOME=" + root + "/config",
               "XDG_CONFIG_DIRS=" + root + "/machine",
               "QUELVANE_FIXTURE_PID_FILE=" + root + "/pid"}},
          testing::SignalWhen{signal, kReport});
    };
    // The same run without a library: what every row must keep.
    ScratchFolder plainSettings, plain;
    const auto expected = run(plainSettings, nullptr, 0, plain);
    ASSERT_EQ(expected.status, 1);
    ASSERT_EQ(expected.errors, kErrorLine + "\n");
    const size_t reportAt = expected.output.find(kReport);
    ASSERT_NE(reportAt, std::string::npos) << expected.output;
    ASSERT_EQ(expected.output.substr(reportAt), kReport + kKeyWait);
    const std::string shownBefore = expected.output.substr(0, reportAt);
    const std::string mif = plain.read("out.mif"), mid = plain.read("out.mid");
    ASSERT_GT(mif.size(), 1u);
    ASSERT_EQ(mif.back(), '\x1a');
    ASSERT_EQ(mid, "\x1a");

    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.library) + " signal " +
                   std::to_string(c.signal) + (buffered ? " buffered" : ""));
      ScratchFolder settings, folder;
      const auto started = std::chrono::steady_clock::now();
      const auto result = run(settings, c.library, c.signal, folder);
      const auto took = std::chrono::steady_clock::now() - started;
      EXPECT_EQ(result.status, c.status);
      EXPECT_EQ(result.output, shownBefore + kReport +
                                   (c.message.empty() ? "" : "\n" + c.message) +
                                   (c.signal == 0 ? kKeyWait : ""));
      EXPECT_EQ(
          result.errors,
          kErrorLine + (c.message.empty() ? "" : ": " + c.message) + "\n");
      EXPECT_EQ(folder.read("out.mif"), mif);
      EXPECT_EQ(folder.read("out.mid"), mid);
      auto record = recordIn(settings.read("config/quelvane/settings.ini"));
      EXPECT_EQ(record["CODE"], "63");
      EXPECT_EQ(record["LINE"], "78");
      if (std::string(c.library) != "hangs") continue;
      // The library that hangs is given about two seconds, no more, and
      // its process is gone when the run ends.
      if (c.signal == 0) {
        EXPECT_GE(took, std::chrono::milliseconds(1900));
        EXPECT_LT(took, std::chrono::seconds(10));
        EXPECT_TRUE(settings.exists("pid"));
      }
      if (settings.exists("pid")) {
        const pid_t pid = std::stoi(settings.read("pid"));
        EXPECT_EQ(kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
      }
    }
  }
}

// Whether process `pid` has ended: gone, or a zombie that nobody reaps.
bool hasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // "pid (name) state ppid ...": the name may hold blanks and brackets.
  const size_t close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

// The parent of process `pid`, from the same line.
pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// A run killed outright while it waits for the library leaves no process
// of the library behind.
TEST(ReportEndToEnd, ARunKilledWhileItAsksTheLibraryLeavesNoProcess) {
  ScratchFolder settings, folder;
  const std::string root = settings.path().string();
  settings.write("machine/quelvane/settings.ini",
                 "[MessageLibrary]\nFolder=" + kFixtures + "/hangs\n");
  folder.write("folder_name.txt", "m\r\n");
  testing::ProgramResult result;
  std::thread runner([&] {
    result = runProgramWith(
        folder, ProgramRun{"09\nout\n\n",
                           {},
                           "C.UTF-8",
                           {},
                           {"HOME=" + root + "/home",
                            "XDG_CONFIG_HOME=" + root + "/config",
                            "XDG_CONFIG_DIRS=" + root + "/machine",
                            "QUELVANE_FIXTURE_PID_FILE=" + root + "/pid"}});
  });
  // The library's process says who it is once it waits for ever.
  pid_t library = 0;
  for (int tries = 0; tries < 500 && library == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string text = settings.read("pid");
    if (!text.empty()) library = std::stoi(text);
  }
  ASSERT_NE(library, 0) << "the library was never asked";
  const pid_t program = parentOf(library);
  ASSERT_GT(program, 1);
  kill(program, SIGKILL);
  runner.join();
  EXPECT_EQ(result.status, -1);  // killed
  bool ended = false;
  for (int tries = 0; tries < 200 && !ended; ++tries) {
    ended = hasEnded(library);
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended);
  if (!ended) kill(library, SIGKILL);
}

}  // namespace
}  // namespace quelvane
