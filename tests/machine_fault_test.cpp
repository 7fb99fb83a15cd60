// Faults of the machine, end to end on the built program: a disk that
// fills, a process killed at random moments, and output folders that
// cannot take the files.  What was written before the fault must be an
// exact prefix of a complete conversion's output, and nothing may be
// written anywhere else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "console/console.h"
#include "fake_settings.h"
#include "guarded_run.h"
#include "in_process_run.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "program_runner.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::GuardedRun;
using testing::InProcessRun;
using testing::PieceRecorder;
using testing::ProgramCopy;
using testing::reportLine;
using testing::runGuarded;
using testing::runInProcess;
using testing::ScratchFolder;
using testing::startProgram;
using testing::treeOf;
using testing::unprivilegedUser;

namespace fs = std::filesystem;

const char* const kLayerFiles[] = {"GYOUSEI/GYOUSEI.ARC", "ROAD/ROADNTWK.ARC",
                                   "MIZU/MIZU.ARC", "TATEMONO/TATEMONO.ARC",
                                   "OTHERS/OTHERS.ARC"};
const std::string kHeader = "a,b,c,d,e,f,g,h,-36000.0,-12000.0,x\r\n";

// A map folder "m" whose first layer holds `records` passing records of
// `points` points each and whose other layers hold a header only.
void writeLargeFolder(const ScratchFolder& folder, int records, int points) {
  std::string arc = kHeader;
  arc.reserve(static_cast<size_t>(records) * (20 + 20 * points));
  std::minstd_rand random(7);
  for (int r = 0; r < records; ++r) {
    arc += "L2101," + std::to_string(1 + r % 4) + ",S" + std::to_string(r) +
           "," + std::to_string(points) + "\r\n";
    for (int p = 0; p < points; ++p)
      arc += "  " + std::to_string(random() % 100000) + "." +
             std::to_string(random() % 100) + ",  " +
             std::to_string(random() % 100000) + ".5\r\n";
  }
  folder.write(std::string("m/") + kLayerFiles[0], arc);
  for (int layer = 1; layer < 5; ++layer)
    folder.write(std::string("m/") + kLayerFiles[layer], kHeader);
  folder.write("folder_name.txt", "m\r\n");
}

// Whether `written` is the start of `complete` (a whole output, its end
// byte last), with or without an end byte of its own after it.
::testing::AssertionResult isPrefixOfOutput(const std::string& written,
                                            const std::string& complete) {
  const std::string body = complete.substr(0, complete.size() - 1);
  std::string_view kept = written;
  if (!kept.empty() && kept.back() == '\x1a' &&
      kept.size() <= body.size() + 1 &&
      body.compare(0, kept.size() - 1, kept.substr(0, kept.size() - 1)) == 0)
    return ::testing::AssertionSuccess();
  if (kept.size() <= body.size() && body.compare(0, kept.size(), kept) == 0)
    return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < kept.size() && at < body.size() && kept[at] == body[at]) ++at;
  return ::testing::AssertionFailure()
         << "the " << written.size() << " bytes differ from the complete "
         << "output at byte " << at;
}

// Mounts a tmpfs of `options` on a new folder `name` of `folder`, and
// unmounts it again; not mounted when this process may not mount.
class SmallDisk {
 public:
  SmallDisk(const ScratchFolder& folder, const std::string& name,
            const std::string& options)
      : path_(folder.path() / name) {
    fs::create_directory(path_);
    if (geteuid() != 0) {
      why_ = "not running as root";
      return;
    }
    if (mount("quelvane-test", path_.c_str(), "tmpfs", 0, options.c_str()) !=
        0) {
      why_ = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& path() const { return path_; }
  // A read-only tmpfs: mounted writable, then remounted read-only.
  void makeReadOnly() {
    if (mounted_ && mount("quelvane-test", path_.c_str(), "tmpfs",
                          MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      why_ = std::string("remount read-only failed: ") + std::strerror(errno);
  }

 private:
  fs::path path_;
  bool mounted_ = false;
  std::string why_;
};

std::map<std::string, std::set<uint64_t>> pieceEndsOfRun(
    const ScratchFolder& folder);

TEST(MachineFaults, DiskFullKeepsWhatWasWritten) {
  ScratchFolder complete;
  writeLargeFolder(complete, 400, 10);
  auto reference = runGuarded(complete.path());
  ASSERT_EQ(reference.status, 0) << reference.output;
  const std::string fullMif = complete.read("out.mif");
  const std::string fullMid = complete.read("out.mid");

  ScratchFolder folder;
  writeLargeFolder(folder, 400, 10);
  SmallDisk disk(folder, "disk", "size=64k");
  if (!disk.mounted())
    GTEST_SKIP() << "no small disk to fill (" << disk.why()
                 << "): the disk-full test needs root";
  ASSERT_GT(fullMif.size(), 64u * 1024) << "the data must not fit the disk";
  const std::set<std::string> before = treeOf(folder.path());

  GuardedRun run;
  run.input = "09\ndisk/out\n\n";
  auto result = runGuarded(folder.path(), run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 1);
  // The writes of the first layer (base 77): the row's three pieces, the
  // Pline line, the x and the y field, the pen line.
  bool reported = false;
  for (int offset : {26, 27, 28, 29, 34, 35, 39})
    reported |= result.output.find("\n" + reportLine(77 + offset, 67) + "\n") !=
                std::string::npos;
  EXPECT_TRUE(reported) << result.output;

  // The two files on the disk, and nothing else anywhere.
  std::set<std::string> after = treeOf(folder.path());
  EXPECT_EQ(after.erase("disk/out.mif") + after.erase("disk/out.mid"), 2u);
  EXPECT_EQ(after, before);
  const std::string mif = folder.read("disk/out.mif");
  const std::string mid = folder.read("disk/out.mid");
  EXPECT_TRUE(isPrefixOfOutput(mif, fullMif));
  EXPECT_TRUE(isPrefixOfOutput(mid, fullMid));
  // The disk filled inside the objects, not in the header.
  EXPECT_GT(mif.size(), fullMif.find("Pline"));
  EXPECT_GT(mid.size(), 0u);
  // The piece that did not fit was taken back whole: each file holds whole
  // pieces and then its 0x1A byte, never part of a field.
  ScratchFolder recorded;
  writeLargeFolder(recorded, 400, 10);
  auto ends = pieceEndsOfRun(recorded);
  ASSERT_FALSE(mif.empty());
  ASSERT_FALSE(mid.empty());
  EXPECT_EQ(mif.back(), '\x1a');
  EXPECT_EQ(mid.back(), '\x1a');
  EXPECT_TRUE(ends["out.mif"].count(mif.size() - 1))
      << mif.size() - 1 << " bytes end inside a piece of the .mif";
  EXPECT_TRUE(ends["out.mid"].count(mid.size() - 1))
      << mid.size() - 1 << " bytes end inside a piece of the .mid";
}

// The ends of the pieces of a whole run in this process.
std::map<std::string, std::set<uint64_t>> pieceEndsOfRun(
    const ScratchFolder& folder) {
  PieceRecorder recorder;
  EXPECT_EQ(runInProcess(folder, recorder, RunOptions{}).status, 0);
  return recorder.ends;
}

// Kills the program once its .mif file has grown to `bytes` (or when it
// ends first); gives whether it was still running then.
bool killAtSize(pid_t pid, const fs::path& mif, uintmax_t bytes) {
  for (;;) {
    int wstatus = 0;
    if (waitpid(pid, &wstatus, WNOHANG) == pid) return false;
    std::error_code error;
    const uintmax_t size = fs::file_size(mif, error);
    if (!error && size >= bytes) break;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return true;
}

TEST(MachineFaults, KilledAtRandomMomentsLeavesWholePieces) {
  ScratchFolder complete;
  writeLargeFolder(complete, 20000, 20);
  // The limit only keeps a hung run from holding the suite: a sanitizer
  // build on a busy machine takes more than the usual ten seconds for this
  // many points.
  testing::GuardedRun whole;
  whole.limit = std::chrono::minutes(2);
  auto reference = runGuarded(complete.path(), whole);
  ASSERT_FALSE(reference.timedOut);
  ASSERT_EQ(reference.status, 0);
  const std::string fullMif = complete.read("out.mif");
  const std::string fullMid = complete.read("out.mid");

  // Where each write ended, from the same run in this process; its bytes
  // are the program's.
  ScratchFolder recorded;
  writeLargeFolder(recorded, 20000, 20);
  auto ends = pieceEndsOfRun(recorded);
  ASSERT_EQ(recorded.read("out.mif"), fullMif);
  ASSERT_EQ(recorded.read("out.mid"), fullMid);

  // The moments are chosen by how far the conversion has come, so that they
  // fall inside it however fast the machine runs it.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<uintmax_t> moment(fullMif.size() / 20,
                                                  fullMif.size() * 9 / 10);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const uintmax_t pageSize = static_cast<uintmax_t>(sysconf(_SC_PAGESIZE));
  int inside = 0;
  constexpr int kKills = 6;
  for (int kill = 0; kill < kKills; ++kill) {
    ScratchFolder folder;
    writeLargeFolder(folder, 20000, 20);
    const std::set<std::string> before = treeOf(folder.path());
    const uintmax_t threshold = moment(random);
    pid_t pid = startProgram(folder.path(), {}, null);
    ASSERT_GT(pid, 0);
    const bool killed = killAtSize(pid, folder.path() / "out.mif", threshold);
    SCOPED_TRACE("killed once the .mif held " + std::to_string(threshold) +
                 " bytes");

    std::set<std::string> after = treeOf(folder.path());
    for (const char* name : {"out.mif", "out.mid"}) {
      if (!after.erase(name)) continue;
      const std::string written = folder.read(name);
      const std::string& full =
          std::string(name) == "out.mif" ? fullMif : fullMid;
      EXPECT_TRUE(written == full || isPrefixOfOutput(written, full)) << name;
      // A killed run closes nothing: the file ends where a write ended, or
      // at a page boundary inside one, since the kernel copies a write into
      // the file a page at a time and stops between pages for SIGKILL.
      if (written != full) {
        EXPECT_TRUE(ends[name].count(written.size()) ||
                    written.size() % pageSize == 0)
            << name << ": " << written.size() << " bytes end inside a piece";
      }
    }
    EXPECT_EQ(after, before);
    const std::string mif = folder.read("out.mif");
    if (killed && mif.size() < fullMif.size() - 1) ++inside;
    RecordProperty("kill" + std::to_string(kill),
                   "at " + std::to_string(threshold) + ": " +
                       std::to_string(mif.size()) + " of " +
                       std::to_string(fullMif.size()) + " .mif bytes, " +
                       std::to_string(folder.read("out.mid").size()) + " of " +
                       std::to_string(fullMid.size()) + " .mid bytes");
  }
  close(null);
  // Kills that always came too late would show nothing.
  EXPECT_GT(inside, kKills / 2) << "the kills did not land inside the run";
}

// Output folders that cannot take the files: the open of the .mif file at
// step 12 fails with the number of its condition, and nothing is created.
struct Refusal {
  const char* name;
  const char* outputName;
  int number;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class OutputFolderRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(OutputFolderRefusals, NothingIsCreated) {
  const Refusal& refusal = GetParam();
  ScratchFolder folder;
  writeLargeFolder(folder, 1, 1);
  GuardedRun run;
  run.input = std::string("09\n") + refusal.outputName + "\n\n";
  std::optional<SmallDisk> disk;
  std::optional<ProgramCopy> copy;
  if (refusal.number == 73) {
    disk.emplace(folder, "disk", "size=64k");
    disk->makeReadOnly();
    if (!disk->mounted() || !disk->why().empty())
      GTEST_SKIP() << "no read-only file system (" << disk->why()
                   << "): the test needs root";
  }
  if (refusal.number == 75) {
    fs::create_directory(folder.path() / "locked");
    fs::permissions(folder.path() / "locked",
                    fs::perms::owner_read | fs::perms::owner_exec |
                        fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    if (geteuid() == 0) {
      // Root writes anywhere: the run drops to a user who may read the
      // folder but not write into "locked".
      run.user = unprivilegedUser();
      if (!run.user)
        GTEST_SKIP() << "running as root without a user \"nobody\" to "
                        "drop to";
      copy.emplace();
      run.binary = copy->path();
      fs::permissions(folder.path(),
                      fs::perms::others_read | fs::perms::others_exec,
                      fs::perm_options::add);
    }
  }
  const std::set<std::string> before = treeOf(folder.path());
  auto result = runGuarded(folder.path(), run);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("\n" + reportLine(12, refusal.number) + "\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(treeOf(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    MachineFaults, OutputFolderRefusals,
    ::testing::Values(Refusal{"ReadOnlyFileSystem", "disk/out", 73},
                      Refusal{"MissingFolder", "missing/out", 63},
                      Refusal{"FolderWithoutWritePermission", "locked/out",
                              75}),
    [](const auto& info) { return std::string(info.param.name); });

// Output lost where the files cannot grow: a file size limit (RLIMIT_FSIZE,
// which would end the program with SIGXFSZ) or a full disk, in the default
// mode and with --buffered.  Every run ends with error 67, its report and
// its record, and leaves each file an exact start of the complete output
// that ends where a piece ends, then its 0x1A byte; a piece that does not
// fit is taken back, and so is the last whole one where the 0x1A would not
// fit after it.  One map folder of 50,000 one-point records: a .mif of
// about 2.4 MiB (three blocks of --buffered) and a .mid of about 1.2 MiB
// (two).
constexpr uint64_t kBlockBytes = uint64_t{1} << 20;
constexpr int kCloseStep = 328;

struct CompleteOutput {
  std::string mif, mid;
  std::map<std::string, std::set<uint64_t>> ends;  // "out.mif", "out.mid"
};

// The file offset at which --buffered sends its last block of a file whose
// pieces end at `ends`: a block goes out at the first piece end that makes
// it hold a whole block or more.
uint64_t lastBlockStart(const std::set<uint64_t>& ends, uint64_t size) {
  uint64_t start = 0;
  for (uint64_t end : ends)
    if (end < size && end - start >= kBlockBytes) start = end;
  return start;
}

// The end of the last piece that lies below `limit`.
uint64_t lastPieceEndBelow(const std::set<uint64_t>& ends, uint64_t limit) {
  auto it = ends.lower_bound(limit);
  return it == ends.begin() ? 0 : *std::prev(it);
}

enum class Room { kFileSize, kDisk };

struct OutputLoss {
  const char* name;
  bool buffered;
  Room room;
  // The bytes the files may take: the size limit of each file, or the room
  // left on the disk for both.
  std::function<uint64_t(const CompleteOutput&)> bytes;
  int firstStep, lastStep;  // the steps at which the failure may come
  bool midCreated = true;
};

void PrintTo(const OutputLoss& loss, std::ostream* out) { *out << loss.name; }

// The header's writes are steps 13 to 67; the first layer's writes of an
// object are steps 103 to 116 (base 77); the channels are closed at 328.
const OutputLoss kOutputLosses[] = {
    {"SizeLimitInTheHeader", false, Room::kFileSize,
     [](const CompleteOutput&) -> uint64_t { return 200; }, 13, 67, false},
    {"SizeLimitInTheObjects", false, Room::kFileSize,
     [](const CompleteOutput&) -> uint64_t { return 5000; }, 103, 116},
    // The limit where a piece ends: the 0x1A does not fit after that piece.
    {"SizeLimitWhereAPieceEnds", false, Room::kFileSize,
     [](const CompleteOutput& c) {
       return *c.ends.at("out.mif").lower_bound(100000);
     },
     103, 116},
    // Everything fits but the 0x1A: the last piece makes room for it, and
    // the close reports the loss.
    {"SizeLimitOneByteShortOfTheEnd", false, Room::kFileSize,
     [](const CompleteOutput& c) { return c.mif.size() - 1; }, kCloseStep,
     kCloseStep},
    {"BufferedSizeLimitInTheFirstBlock", true, Room::kFileSize,
     [](const CompleteOutput&) -> uint64_t { return 600000; }, 103, 116},
    {"BufferedSizeLimitInTheLastBlock", true, Room::kFileSize,
     [](const CompleteOutput& c) {
       const uint64_t start =
           lastBlockStart(c.ends.at("out.mif"), c.mif.size() - 1);
       return (start + c.mif.size()) / 2;
     },
     kCloseStep, kCloseStep},
    {"BufferedSizeLimitOneByteShortOfTheEnd", true, Room::kFileSize,
     [](const CompleteOutput& c) { return c.mif.size() - 1; }, kCloseStep,
     kCloseStep},
    {"DiskFullInTheObjects", false, Room::kDisk,
     [](const CompleteOutput& c) { return (c.mif.size() + c.mid.size()) / 2; },
     103, 116},
    // Both files have sent their blocks but the last; the .mif's last block
    // (sent first at the close) fills the disk in its middle, and the
    // .mid's finds no room at all.
    {"BufferedDiskFullAtTheLastBlock", true, Room::kDisk,
     [](const CompleteOutput& c) {
       const uint64_t mif =
           lastBlockStart(c.ends.at("out.mif"), c.mif.size() - 1);
       const uint64_t mid =
           lastBlockStart(c.ends.at("out.mid"), c.mid.size() - 1);
       return mif + mid + (c.mif.size() - mif) / 2;
     },
     kCloseStep, kCloseStep},
};

// Whether `written` is the complete output up to the end of one of its
// pieces, then 0x1A.
::testing::AssertionResult wholePiecesAndEndByte(
    const std::string& written, const std::string& complete,
    const std::set<uint64_t>& ends) {
  if (written.empty() || written.back() != '\x1a')
    return ::testing::AssertionFailure()
           << "the " << written.size() << " bytes do not end with 0x1A";
  const size_t body = written.size() - 1;
  if (complete.compare(0, body, written, 0, body) != 0)
    return ::testing::AssertionFailure()
           << "the " << written.size() << " bytes are not the output's start";
  if (!ends.count(body))
    return ::testing::AssertionFailure() << body << " bytes end inside a piece";
  return ::testing::AssertionSuccess();
}

class OutputLosses : public ::testing::TestWithParam<OutputLoss> {
 protected:
  static void SetUpTestSuite() {
    ScratchFolder folder;
    writeLargeFolder(folder, 50000, 1);
    complete_ = new CompleteOutput;
    complete_->ends = pieceEndsOfRun(folder);
    complete_->mif = folder.read("out.mif");
    complete_->mid = folder.read("out.mid");
  }
  static void TearDownTestSuite() { delete complete_; }
  static CompleteOutput* complete_;
};
CompleteOutput* OutputLosses::complete_ = nullptr;

TEST_P(OutputLosses, EndWithWholePiecesAndTheEndByte) {
  const OutputLoss& loss = GetParam();
  const CompleteOutput& complete = *complete_;
  ASSERT_GT(complete.mif.size(), 2 * kBlockBytes);
  ASSERT_GT(complete.mid.size(), kBlockBytes);
  const uint64_t bytes = loss.bytes(complete);
  SCOPED_TRACE("room for " + std::to_string(bytes) + " bytes");

  ScratchFolder folder;
  writeLargeFolder(folder, 50000, 1);
  const std::set<std::string> before = treeOf(folder.path());
  int status;
  std::string shown;
  std::map<std::string, std::string> record;
  if (loss.room == Room::kFileSize) {
    GuardedRun run;
    run.fileSizeLimit = bytes;
    if (loss.buffered) run.arguments = {"--buffered"};
    const std::string config = (folder.path() / "config").string();
    run.environment = {"XDG_CONFIG_HOME=" + config,
                       "XDG_CONFIG_DIRS=" + config};
    auto result = runGuarded(folder.path(), run);
    ASSERT_FALSE(result.timedOut);
    status = result.status;
    shown = result.output;
    record = testing::recordIn(folder.read("config/quelvane/settings.ini"));
    fs::remove_all(folder.path() / "config");
  } else {
    PieceRecorder disk;
    disk.spaceLeft = bytes;
    RunOptions options;
    options.bufferedWrites = loss.buffered;
    InProcessRun run = runInProcess(folder, disk, options);
    status = run.status;
    shown = run.shown;
    ASSERT_EQ(run.records.size(), 1u);
    for (const RecordValue& value : run.records[0])
      record[value.name] = std::holds_alternative<int32_t>(value.value)
                               ? std::to_string(std::get<int32_t>(value.value))
                               : std::get<std::string>(value.value);
  }
  EXPECT_EQ(status, 1);
  // The report and the record name the same step, one the row allows.
  const int step = std::atoi(record["LINE"].c_str());
  EXPECT_GE(step, loss.firstStep);
  EXPECT_LE(step, loss.lastStep);
  EXPECT_NE(shown.find("\n" + reportLine(step, 67) + "\n"), std::string::npos)
      << shown;
  EXPECT_EQ(record["CODE"], "67");
  EXPECT_EQ(record["APIERR"],
            std::to_string(loss.room == Room::kFileSize ? EFBIG : ENOSPC));
  if (step == kCloseStep) {
    // The close's own check: 0x1e02.
    EXPECT_EQ(record["FUNC"], "30");
    EXPECT_EQ(record["INFO"], "2");
  }

  // The run's own files, and nothing else.
  std::set<std::string> after = treeOf(folder.path());
  for (const char* name : {"out.mif", "out.mid"}) after.erase(name);
  EXPECT_EQ(after, before);
  const std::string mif = folder.read("out.mif");
  EXPECT_TRUE(
      wholePiecesAndEndByte(mif, complete.mif, complete.ends.at("out.mif")));
  if (loss.room == Room::kFileSize) {
    // Every piece that fits below the limit, with room for the 0x1A.
    EXPECT_EQ(mif.size() - 1,
              lastPieceEndBelow(complete.ends.at("out.mif"), bytes));
  }
  EXPECT_EQ(folder.exists("out.mid"), loss.midCreated);
  if (loss.midCreated) {
    const std::string mid = folder.read("out.mid");
    EXPECT_TRUE(
        wholePiecesAndEndByte(mid, complete.mid, complete.ends.at("out.mid")));
    if (loss.room == Room::kDisk) {
      // What fitted was kept: less room is left than the longest piece.
      EXPECT_LE(mif.size() + mid.size(), bytes);
      EXPECT_GE(mif.size() + mid.size() + 64, bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MachineFaults, OutputLosses,
                         ::testing::ValuesIn(kOutputLosses),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quelvane
