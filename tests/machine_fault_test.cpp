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
#include <vector>

#include "console/console.h"
#include "fake_settings.h"
#include "guarded_run.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "program_runner.h"

namespace quelvane {
namespace {

using testing::GuardedRun;
using testing::ProgramCopy;
using testing::reportLine;
using testing::runGuarded;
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

// The real file system, with the size of each output file after each of
// its writes: the places where a kill may leave it.
class PieceRecorder : public FileSystem {
 public:
  std::map<std::string, std::set<uint64_t>> ends;  // by the created path

  Opened openForInput(std::string_view path, FileShare share) override {
    return real_->openForInput(path, share);
  }
  Opened createNew(std::string_view path, FileShare share) override {
    Opened opened = real_->createNew(path, share);
    if (!opened.failure) {
      names_[opened.handle] = std::string(path);
      sizes_[opened.handle] = 0;
      ends[std::string(path)].insert(0);
    }
    return opened;
  }
  Transfer readAt(Handle handle, uint64_t offset, char* buffer,
                  size_t size) override {
    return real_->readAt(handle, offset, buffer, size);
  }
  SystemFailure write(Handle handle, std::string_view bytes) override {
    SystemFailure failure = real_->write(handle, bytes);
    if (!failure && names_.count(handle)) {
      sizes_[handle] += bytes.size();
      ends[names_[handle]].insert(sizes_[handle]);
    }
    return failure;
  }
  void close(Handle handle) override { real_->close(handle); }
  void remove(const std::string& fullPath) override { real_->remove(fullPath); }

 private:
  std::unique_ptr<FileSystem> real_ = makePosixFileSystem();
  std::map<Handle, std::string> names_;
  std::map<Handle, uint64_t> sizes_;
};

// The conversion run in this process, as the program runs it, with the
// answers "09", "out" and Enter; gives the ends of its pieces.
std::map<std::string, std::set<uint64_t>> pieceEndsOfRun(
    const ScratchFolder& folder) {
  PieceRecorder recorder;
  testing::FakeSettings settings;
  int answers[2];
  EXPECT_EQ(pipe(answers), 0);
  EXPECT_EQ(::write(answers[1], "09\nout\n\n", 8), 8);
  close(answers[1]);
  const int shown = open("/dev/null", O_WRONLY);
  const fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  {
    std::unique_ptr<ConsoleDevice> console =
        makeScriptedConsole(answers[0], shown, Charset{});
    EXPECT_EQ(runProgram(*console, recorder, settings), 0);
  }
  fs::current_path(previous);
  close(answers[0]);
  close(shown);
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
      // A killed run closes nothing: the file ends where a write ended.
      if (written != full) {
        EXPECT_TRUE(ends[name].count(written.size()))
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

}  // namespace
}  // namespace quelvane
