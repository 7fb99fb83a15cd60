// Whole runs over the fake console and file system: what the console shows,
// what the files hold, and the exit status.
#include "console/startup.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "console/check_run.h"
#include "fake_console.h"
#include "fake_file_system.h"
#include "fake_settings.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::cp932;
using testing::FakeConsole;
using testing::FakeFileSystem;

const std::string kHeader09 =
    "Version 300\r\n"
    "Charset \"WindowsJapanese\"\r\n"
    "Delimiter \",\"\r\n"
    "CoordSys Earth Projection 8, 97, \"m\", 139.833333, 36, 0.9999, 0, 0 "
    "Bounds (-8247318.51127, -13984603.2178) (8247318.51127, "
    "6015108.14029)\r\n"
    "Columns 3\r\n"
    "  id Char(20)\r\n" +
    cp932("  図式分類 Char(20)") + "\r\n" + cp932("  線種 Smallint") +
    "\r\n"
    "Data\r\n"
    "\r\n";

const std::string kUnfinishedHeader =
    "Version 300\r\n"
    "Charset \"WindowsJapanese\"\r\n"
    "Delimiter \",\"\r\n"
    "CoordSys Earth Projection 8, 97, \"m\"";

std::string banner() {
  return cp932(
      "ダウンロードデータ変換専用\r\n"
      "国土地理院数値地図２５００　変換(ラインデータのみ)\r\n");
}
std::string zonePrompt(const std::string& typed) {
  return cp932("日本直角座標系№　（01,02,……,19の内１個入力）? ") + typed +
         "\r\n";
}
std::string namePrompt(const std::string& typed) {
  return cp932("出力ファイル名? ") + typed + "\r\n";
}
std::string endPrompt(const std::string& typed) {
  return cp932("終了　(Push Enter key) ? ") + typed + "\r\n";
}

struct Session {
  FakeConsole console;
  FakeFileSystem files;
  testing::FakeSettings settings;
  int status = -1;
  void go() { status = runProgram(console, files, settings); }
};

TEST(WholeRun, EmptyFolderListWritesHeaderAndEmptyMid) {
  Session run;
  run.files.files["folder_name.txt"] = "";
  run.console.lines = {"09", "out", ""};
  run.go();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.files.files["out.mif"], kHeader09 + "\x1a");
  EXPECT_EQ(run.files.files["out.mid"], "\x1a");
  EXPECT_EQ(run.console.shown,
            banner() + zonePrompt("09") + namePrompt("out") + endPrompt(""));
}

std::string captions() {
  return cp932(" 行政界  道路  内水面  公共建物  その他 \r\n");
}

// Five arc files holding only a header line.
void addEmptyFolder(FakeFileSystem& fs, const std::string& folder) {
  for (const char* path :
       {"\\GYOUSEI\\GYOUSEI.ARC", "\\ROAD\\ROADNTWK.ARC", "\\MIZU\\MIZU.ARC",
        "\\TATEMONO\\TATEMONO.ARC", "\\OTHERS\\OTHERS.ARC"})
    fs.files[folder + path] = "a,b,c,d,e,f,g,h,0,0,x\r\n";
}

TEST(WholeRun, FolderLinesAreEchoedOneLineEach) {
  Session run;
  // A trailing blank, a final empty line, no final line end, an end mark.
  run.files.files["folder_name.txt"] = "A\r\nB \r\n\r\nC\x1a";
  for (const char* folder : {"A", "B ", "", "C"})
    addEmptyFolder(run.files, folder);
  run.console.lines = {" 09 ", "\"out\"", "x"};
  run.go();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console.shown, banner() + zonePrompt(" 09 ") +
                                   namePrompt("\"out\"") + "A" + captions() +
                                   "B " + captions() + captions() + "C" +
                                   captions() + endPrompt("x"));
  EXPECT_EQ(run.files.files["out.mif"], kHeader09 + "\x1a");
  EXPECT_EQ(run.files.files["out.mid"], "\x1a");
}

TEST(WholeRun, ZoneNotInTableEndsWithMessageAndNoFiles) {
  for (const std::string& zone : std::vector<std::string>{
           "9", "001", "20", "", "00", "1", " 0 9", cp932("０９")}) {
    Session run;
    run.files.files["folder_name.txt"] = "A\r\n";
    run.console.lines = {zone, "out", ""};
    run.go();
    EXPECT_EQ(run.status, 2) << zone;
    EXPECT_EQ(run.files.files.count("out.mif"), 0u) << zone;
    EXPECT_EQ(run.files.files.count("out.mid"), 0u) << zone;
    EXPECT_EQ(run.console.shown,
              banner() + zonePrompt(zone) + namePrompt("out") +
                  cp932("座標系番号が正しくありません（01 から 19 の 2 "
                        "桁で入力してください）\r\n"))
        << zone;
  }
}

TEST(WholeRun, OpenFailuresReportStepAndNumber) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> before;
    std::string step, number;
    std::map<std::string, std::string> after;
  } cases[] = {
      {"no folder list", {}, "11", "63", {}},
      {"mif exists",
       {{"folder_name.txt", ""}, {"out.mif", "old"}},
       "12",
       "64",
       {{"folder_name.txt", ""}, {"out.mif", "old"}}},
      {"mid exists",
       {{"folder_name.txt", ""}, {"out.mid", "old"}},
       "70",
       "64",
       // The .mif this run created goes with the failure: it would block
       // the next run.
       {{"folder_name.txt", ""}, {"out.mid", "old"}}},
  };
  for (const Case& c : cases) {
    Session run;
    run.files.files = c.before;
    run.console.lines = {"09", "out"};
    run.go();
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.files.files, c.after) << c.name;
    EXPECT_EQ(run.console.shown,
              banner() + zonePrompt("09") + namePrompt("out") +
                  cp932("\r\nQuelvane [" + c.step + "行]:エラー[" + c.number +
                        "]\r\n任意のキーを押してください\r\n"))
        << c.name;
  }
}

TEST(WholeRun, RefusedAnswerIsAskedAgain) {
  Session run;
  run.files.files["folder_name.txt"] = "";
  // A drive letter, a comma, and an empty name (Enter alone, or blanks) or
  // an empty last component, which would give files that a listing hides.
  // A name that ends in 表, whose second byte is that of a backslash, is a
  // name.
  const std::string hyo = cp932("表");
  run.console.lines = {"09", "C:\\work\\out", "a,",     "",  "   ",
                       "d/", "d\\",           "\"d/\"", hyo, ""};
  run.go();
  EXPECT_EQ(run.status, 0);
  std::string again = cp932("もう一度入力してください\r\n");
  EXPECT_EQ(run.console.shown,
            banner() + zonePrompt("09") + namePrompt("C:\\work\\out") + again +
                namePrompt("a,") + again + namePrompt("") + again +
                namePrompt("   ") + again + namePrompt("d/") + again +
                namePrompt("d\\") + again + namePrompt("\"d/\"") + again +
                namePrompt(hyo) + endPrompt(""));
  EXPECT_EQ(run.files.files.count(hyo + ".mif"), 1u);
}

TEST(WholeRun, ClosingTheConsoleEndsTheRun) {
  // Closed at the name prompt: nothing opened yet.
  Session early;
  early.files.files["folder_name.txt"] = "A\r\n";
  early.console.lines = {"09"};
  early.go();
  EXPECT_EQ(early.status, 129);
  EXPECT_EQ(early.files.files.size(), 1u);

  // Closed at the end prompt: as if Enter was pressed.
  Session late;
  late.files.files["folder_name.txt"] = "";
  late.console.lines = {"09", "out"};
  late.go();
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(late.files.files["out.mif"], kHeader09 + "\x1a");
  EXPECT_EQ(late.files.files["out.mid"], "\x1a");
}

TEST(WholeRun, BreakShowsTheLastStepAndWaitsForAKey) {
  // Events are processed at the first check (step 3) and then at every 11th:
  // the second processing is the check of step 19, after step 17 has run.
  Session run;
  run.files.files["folder_name.txt"] = "";
  run.console.lines = {"09", "out"};
  run.console.breakAtPoll = 2;
  run.go();
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.console.shown, banner() + zonePrompt("09") + namePrompt("out") +
                                   cp932("\r\n中断しました Quelvane[17行] \r\n"
                                         "任意のキーを押してください\r\n"));
  EXPECT_EQ(run.files.files["out.mif"], kUnfinishedHeader + "\x1a");
  EXPECT_EQ(run.files.files.count("out.mid"), 0u);

  Session atPrompt;
  atPrompt.console.lines = {"09"};
  atPrompt.console.breakAtPrompt = true;
  atPrompt.go();
  EXPECT_EQ(atPrompt.status, 130);
  EXPECT_NE(atPrompt.console.shown.find(cp932("Quelvane[5行] ")),
            std::string::npos);
}

// A failure of the standard library to allocate is run-time error 7, in a
// conversion and in a check alike.
class FailingToAllocate final : public FakeFileSystem {
 public:
  explicit FailingToAllocate(std::function<void()> fail)
      : fail_(std::move(fail)) {}
  Opened openForInput(std::string_view path, FileShare share) override {
    if (path == "folder_name.txt") fail_();
    return FakeFileSystem::openForInput(path, share);
  }

 private:
  std::function<void()> fail_;
};

TEST(WholeRun, FailingToAllocateIsError7) {
  const std::function<void()> failures[] = {
      [] { throw std::bad_alloc(); },
      [] { throw std::length_error("a size past the limit"); }};
  for (const auto& fail : failures) {
    FakeConsole console;
    FailingToAllocate files(fail);
    testing::FakeSettings settings;
    console.lines = {"09", "out", ""};
    const RunResult result = runProgram(console, files, settings, RunOptions{});
    EXPECT_EQ(result.status, 1);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->number, 7);
    EXPECT_NE(console.shown.find(cp932("Quelvane [11行]:エラー[7]")),
              std::string::npos)
        << console.shown;
    struct Listener final : CheckListener {
      void problem(const CheckProblem&) override { ++problems; }
      int problems = 0;
    } listener;
    FakeConsole checkConsole;
    const CheckRun check =
        runCheckProgram(checkConsole, files, listener, nullptr);
    EXPECT_EQ(check.status, 1);
    ASSERT_TRUE(check.error.has_value());
    EXPECT_EQ(check.error->number, 7);
    EXPECT_EQ(listener.problems, 0);
  }
}

}  // namespace
}  // namespace quelvane
