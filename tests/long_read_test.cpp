// A break, SIGTERM and a hang-up while one read goes on for a long time
// (an arc file that is one hole of NUL bytes, or a run of NUL bytes between
// point lines): the run ends soon after the signal with the signal's
// status and report, as the next step's check would end it, and both files
// end with their 0x1A byte.  The files are sparse, so their size costs no
// disk; read through, they would take about a minute.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "guarded_run.h"
#include "program_runner.h"

namespace quelvane {
namespace {

using testing::GuardedRun;
using testing::runGuarded;
using testing::ScratchFolder;

constexpr uint64_t kHoleBytes = uint64_t{64} << 30;
const std::string kHeader = "a,b,c,d,e,f,g,h,-20.0,100.0,x\r\n";
const std::string kRecordStart = "L2101,1,S0,3\r\n  1.5,  2.5\r\n";
const std::string kRecordEnd = "  3.5,  4.5\r\n  5.5,  6.5\r\n";

// `before`, then `holeBytes` NUL bytes that take no room, then `after`.
void writeWithHole(const std::filesystem::path& path, const std::string& before,
                   uint64_t holeBytes, const std::string& after) {
  std::filesystem::create_directories(path.parent_path());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, before.data(), before.size(), 0),
            static_cast<ssize_t>(before.size()));
  const off_t end = static_cast<off_t>(before.size() + holeBytes);
  if (after.empty())
    ASSERT_EQ(ftruncate(fd, end), 0);
  else
    ASSERT_EQ(pwrite(fd, after.data(), after.size(), end),
              static_cast<ssize_t>(after.size()));
  close(fd);
}

// A map folder "m" whose first layer is `before`, the hole and `after`, and
// whose other layers hold a header only.
void writeFolder(const ScratchFolder& folder, const std::string& before,
                 uint64_t holeBytes, const std::string& after) {
  writeWithHole(folder.path() / "m/GYOUSEI/GYOUSEI.ARC", before, holeBytes,
                after);
  for (const char* layer : {"ROAD/ROADNTWK.ARC", "MIZU/MIZU.ARC",
                            "TATEMONO/TATEMONO.ARC", "OTHERS/OTHERS.ARC"})
    folder.write(std::string("m/") + layer, kHeader);
  folder.write("folder_name.txt", "m\r\n");
}

// What the run showed after the caption of the folder's first layer (all
// it showed when the caption is not there).
std::string afterCaption(const testing::GuardedResult& result) {
  const std::string caption = "m 行政界 ";
  const size_t shown = result.output.find(caption);
  if (shown == std::string::npos) return "no caption in: " + result.output;
  return result.output.substr(shown + caption.size());
}

struct LongRead {
  const char* name;
  std::string before, after;  // around the hole
  int signal;
  int status;
  std::string report;  // what the run shows and says on standard error
};

void PrintTo(const LongRead& read, std::ostream* out) { *out << read.name; }

// The first layer's steps count from 77: its header line is read at step
// 79, its points at step 109.
const LongRead kLongReads[] = {
    {"HeaderLineBreak", "", "", SIGINT, 130,
     "\n中断しました Quelvane[79行] \n任意のキーを押してください\n"
     "quelvane: interrupted at step 79\n"},
    {"HeaderLineTerminate", "", "", SIGTERM, 143,
     "quelvane: terminated at step 79\n"},
    {"HeaderLineHangUp", "", "", SIGHUP, 129,
     "quelvane: the console went away at step 79\n"},
    {"PointLinesTerminate", kHeader + kRecordStart, kRecordEnd, SIGTERM, 143,
     "quelvane: terminated at step 109\n"},
    {"PointLinesBreak", kHeader + kRecordStart, kRecordEnd, SIGINT, 130,
     "\n中断しました Quelvane[109行] \n任意のキーを押してください\n"
     "quelvane: interrupted at step 109\n"},
};

class LongReads : public ::testing::TestWithParam<LongRead> {};

TEST_P(LongReads, EndSoonAfterTheSignal) {
  const LongRead& read = GetParam();
  // The same data without the hole (a header alone for a file that is all
  // hole), converted whole: what the files must begin with.
  ScratchFolder complete;
  if (read.before.empty())
    writeFolder(complete, kHeader, 0, "");
  else
    writeFolder(complete, read.before, 0, read.after);
  ASSERT_EQ(runGuarded(complete.path()).status, 0);

  ScratchFolder folder;
  writeFolder(folder, read.before, kHoleBytes, read.after);
  const std::string config = (folder.path() / "config").string();
  GuardedRun run;
  run.environment = {"XDG_CONFIG_HOME=" + config, "XDG_CONFIG_DIRS=" + config};
  run.errorsToOutput = true;
  run.signal = read.signal;
  run.signalAfterShown = "m 行政界 ";
  // Generous: the signal comes 0.2 s after the caption, and the program
  // ends a few milliseconds after it; reading the hole through would take
  // about a minute.
  run.limit = std::chrono::milliseconds(5000);
  const auto result = runGuarded(folder.path(), run);
  ASSERT_TRUE(result.signalled) << result.output;
  ASSERT_FALSE(result.timedOut) << "still reading when the time was up";
  EXPECT_EQ(result.status, read.status);
  EXPECT_EQ(afterCaption(result), read.report);
  // What was converted before the hole, and each file's 0x1A.
  for (const char* name : {"out.mif", "out.mid"}) {
    SCOPED_TRACE(name);
    const std::string written = folder.read(name);
    const std::string whole = complete.read(name);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), '\x1a');
    EXPECT_EQ(
        whole.compare(0, written.size() - 1, written, 0, written.size() - 1),
        0);
  }
  if (!read.before.empty()) {
    EXPECT_NE(folder.read("out.mif").find("Pline  3\r\n"), std::string::npos);
  }
  // A break and the end write no error record.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "config"));
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, LongReads, ::testing::ValuesIn(kLongReads),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

// A check ended by a break or SIGTERM in a long read says so on standard
// error as a conversion ends: the signal's status and the step of the read.
// It shows nothing before, and no summary after it.
struct LongCheck {
  const char* name;
  int signal;
  int status;
  std::string report;
};

void PrintTo(const LongCheck& check, std::ostream* out) { *out << check.name; }

const LongCheck kLongChecks[] = {
    {"Terminate", SIGTERM, 143, "quelvane: terminated at step 79\n"},
    {"Break", SIGINT, 130, "quelvane: interrupted at step 79\n"},
};

class LongChecks : public ::testing::TestWithParam<LongCheck> {};

TEST_P(LongChecks, EndSoonAfterTheSignal) {
  const LongCheck& check = GetParam();
  ScratchFolder folder;
  writeFolder(folder, "", kHoleBytes, "");
  GuardedRun run;
  run.arguments = {"--check"};
  run.errorsToOutput = true;
  run.signal = check.signal;
  run.signalAfterRead = uint64_t{1} << 20;
  run.limit = std::chrono::milliseconds(5000);
  const auto result = runGuarded(folder.path(), run);
  ASSERT_TRUE(result.signalled) << result.output;
  ASSERT_FALSE(result.timedOut) << "still reading when the time was up";
  EXPECT_EQ(result.status, check.status);
  EXPECT_EQ(result.output, check.report);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, LongChecks, ::testing::ValuesIn(kLongChecks),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

// After a run-time error the line it points at is counted by reading the
// file again up to where the reading stood, which takes as long as the
// reading did: a break, SIGTERM and a hang-up end that count as they end a
// read, and the run ends with the signal's status, the report shown and
// recorded, and both files ending with their 0x1A byte.  Here a bad item
// lies after a hole of 2 GiB, and the signal comes once the program has
// read the hole once: in the count.
constexpr uint64_t kCountHoleBytes = uint64_t{2} << 30;

struct LongCount {
  const char* name;
  int signal;
  int status;
};

void PrintTo(const LongCount& count, std::ostream* out) { *out << count.name; }

const LongCount kLongCounts[] = {
    {"Terminate", SIGTERM, 143},
    {"Break", SIGINT, 130},
    {"HangUp", SIGHUP, 129},
};

class LongCounts : public ::testing::TestWithParam<LongCount> {};

TEST_P(LongCounts, EndSoonAfterTheSignal) {
  const LongCount& count = GetParam();
  ScratchFolder folder;
  writeFolder(folder, kHeader + kRecordStart, kCountHoleBytes,
              "  x,  4.5\r\n  5.5,  6.5\r\n");
  const std::string config = (folder.path() / "config").string();
  GuardedRun run;
  run.arguments = {"-z", "09", "-o", "out"};
  run.environment = {"XDG_CONFIG_HOME=" + config, "XDG_CONFIG_DIRS=" + config};
  run.errorsToOutput = true;
  run.signal = count.signal;
  run.signalAfterRead = kCountHoleBytes + (uint64_t{1} << 20);
  // Reading the hole once takes a few seconds; counting it through again
  // takes about as long, where the program ends a few milliseconds after
  // the signal.
  run.limit = std::chrono::milliseconds(120000);
  run.limitAfterSignal = std::chrono::milliseconds(1500);
  const auto result = runGuarded(folder.path(), run);
  ASSERT_TRUE(result.signalled) << result.output;
  ASSERT_FALSE(result.timedOut) << "still counting 1.5 s after the signal";
  EXPECT_EQ(result.status, count.status);
  // The report comes before the count; the line that was not counted is
  // not named.
  EXPECT_EQ(afterCaption(result),
            "\nQuelvane [109行]:エラー[58]"
            "quelvane: error 58 at step 109: m\\GYOUSEI\\GYOUSEI.ARC\n");
  for (const char* name : {"out.mif", "out.mid"}) {
    const std::string written = folder.read(name);
    ASSERT_FALSE(written.empty()) << name;
    EXPECT_EQ(written.back(), '\x1a') << name;
  }
  EXPECT_NE(folder.read("config/quelvane/settings.ini").find("CODE=58"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, LongCounts, ::testing::ValuesIn(kLongCounts),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quelvane
