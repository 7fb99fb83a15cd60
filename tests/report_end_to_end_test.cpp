// The built program's report of a run-time error, with its settings in
// scratch folders: the error record in the per-user file and the message
// text of the installed library.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "platform/platform.h"
#include "program_runner.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::runProgramIn;
using testing::ScratchFolder;

const std::string kLibraryFolder = QUELVANE_MESSAGE_LIBRARY_DIR;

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
    EXPECT_EQ(result.errors, "quelvane: error 63 at step 11: folder_name.txt" +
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

}  // namespace
}  // namespace quelvane
