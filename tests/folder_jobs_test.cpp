// Folders converted side by side (--buffered -j N): whatever happens, the
// files, the console, the report and the exit status are those of the run
// that converts one folder after another.  A run-time error in a folder in
// the middle of a long list; a write that fails; a folder whose output
// passes what a worker may hold; a break or SIGTERM in the middle.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "guarded_run.h"
#include "in_process_run.h"
#include "layers/layers.h"
#include "program_runner.h"

// Arrays of a megabyte (a worker's chunk) on threads other than the
// test's, refused once when armed: the memory that a worker's holding of a
// folder takes and converting one folder after another never does.  Inert
// unless a test arms it.  Not in a build with AddressSanitizer, whose own
// array news and deletes must stay paired.
namespace worker_memory {
std::atomic<int> refuseAt{0};  // the how-many-th such array fails; 0: none
std::atomic<int> seen{0};
const std::thread::id testThread = std::this_thread::get_id();
}  // namespace worker_memory

#ifndef __SANITIZE_ADDRESS__
void* operator new[](std::size_t size) {
  if (worker_memory::refuseAt.load() != 0 && size == (std::size_t{1} << 20) &&
      std::this_thread::get_id() != worker_memory::testThread &&
      ++worker_memory::seen == worker_memory::refuseAt.load())
    throw std::bad_alloc();
  return ::operator new(size);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
#endif

namespace quelvane {
namespace {

using testing::GuardedRun;
using testing::InProcessRun;
using testing::PieceRecorder;
using testing::ProgramRun;
using testing::runGuarded;
using testing::runInProcess;
using testing::runProgramWith;
using testing::ScratchFolder;

const char* const kLayerFiles[] = {"GYOUSEI/GYOUSEI.ARC", "ROAD/ROADNTWK.ARC",
                                   "MIZU/MIZU.ARC", "TATEMONO/TATEMONO.ARC",
                                   "OTHERS/OTHERS.ARC"};

std::string folderName(int index) {
  return "f" + std::to_string(100 + index).substr(1);
}

// One layer's arc file: its header and `records` records of a few points
// each, some of them of line types that the filter drops.
std::string arcFile(std::minstd_rand& random, int records) {
  std::string arc = "a,b,c,d,e,f,g,h,-36000.0,-12000.0,x\r\n";
  for (int r = 0; r < records; ++r) {
    const int points = 1 + static_cast<int>(random() % 6);
    arc += "L2101," + std::to_string(1 + random() % 8) + ",S" +
           std::to_string(r) + "," + std::to_string(points) + "\r\n";
    for (int p = 0; p < points; ++p)
      arc += "  " + std::to_string(random() % 100000) + "." +
             std::to_string(random() % 100) + ",  " +
             std::to_string(random() % 10000) + ".25\r\n";
  }
  return arc;
}

// `count` map folders f00, f01, ... of different sizes, listed in order.
void writeFolders(const ScratchFolder& folder, int count, int records) {
  std::minstd_rand random(19);
  std::string list;
  for (int i = 0; i < count; ++i) {
    for (const char* layer : kLayerFiles)
      folder.write(folderName(i) + "/" + layer,
                   arcFile(random, records + static_cast<int>(random() % 40)));
    list += folderName(i) + "\r\n";
  }
  folder.write("folder_name.txt", list);
}

// The same fixture spoilt in one place.
struct FailingList {
  const char* name;
  std::function<void(const ScratchFolder&)> spoil;
  int status;
};

void PrintTo(const FailingList& list, std::ostream* out) { *out << list.name; }

constexpr int kFolders = 24;

const FailingList kFailingLists[] = {
    // A point item that is no number, in the second point of a record
    // that passes the filter: the row, the Pline line and the first point
    // are written, then 58 at the pair's step.
    {"PointItemNoNumber",
     [](const ScratchFolder& folder) {
       const std::string path = folderName(13) + "/ROAD/ROADNTWK.ARC";
       folder.write(path, folder.read(path) +
                              "L2101,2,SX,3\r\n  1.5,  2.5\r\n  x,  1.0\r\n");
     },
     1},
    // An arc file that is not there: 63 where the layer opens it.
    {"MissingArcFile",
     [](const ScratchFolder& folder) {
       std::filesystem::remove(folder.path() / folderName(11) /
                               "MIZU/MIZU.ARC");
     },
     1},
    // A header line without the sheet origin.
    {"HeaderWithoutOrigin",
     [](const ScratchFolder& folder) {
       folder.write(folderName(0) + "/GYOUSEI/GYOUSEI.ARC", "a,b,c\r\n");
     },
     1},
    // The last folder of the list is not there.
    {"LastFolderMissing",
     [](const ScratchFolder& folder) {
       folder.write("folder_name.txt",
                    folder.read("folder_name.txt") + "nowhere\r\n");
     },
     1},
    // A line of the folder list too long to read: 15 at step 73, after
    // every folder before it.
    {"FolderListLineTooLong",
     [](const ScratchFolder& folder) {
       std::string list;
       for (int i = 0; i < kFolders; ++i) {
         list += folderName(i) + "\r\n";
         if (i == 9) list += std::string(40000, 'x') + "\r\n";
       }
       folder.write("folder_name.txt", list);
     },
     1},
    // A record whose points end with the file before its count: 54 at
    // the pair's step, in the last layer.
    {"PointsEndBeforeTheCount",
     [](const ScratchFolder& folder) {
       const std::string path = folderName(17) + "/OTHERS/OTHERS.ARC";
       folder.write(path,
                    folder.read(path) + "L2101,2,SY,3\r\n  1.0,  2.0\r\n");
     },
     1},
    // Nothing wrong: the whole list.
    {"NoError", [](const ScratchFolder&) {}, 0},
};

struct Outcome {
  int status = -1;
  std::string output, errors, mif, mid;
};

Outcome runMode(const FailingList& list, const std::vector<std::string>& mode) {
  ScratchFolder folder;
  writeFolders(folder, kFolders, 30);
  list.spoil(folder);
  std::vector<std::string> arguments = {"-z", "09", "-o", "out"};
  arguments.insert(arguments.end(), mode.begin(), mode.end());
  auto result =
      runProgramWith(folder, ProgramRun{"", arguments, "C.UTF-8", {}, {}});
  return {result.status, result.output, result.errors, folder.read("out.mif"),
          folder.read("out.mid")};
}

class FailingLists : public ::testing::TestWithParam<FailingList> {};

// Every mode gives the files, the console, the standard error line (the
// error, its step, the file and line it points at) and the status of the
// run as typed, one folder after another.
TEST_P(FailingLists, GiveTheBytesNumberAndStepOfTheSerialRun) {
  const FailingList& list = GetParam();
  const Outcome serial = runMode(list, {});
  EXPECT_EQ(serial.status, list.status) << serial.errors;
  if (list.status != 0) {
    EXPECT_NE(serial.errors.find(" at step "), std::string::npos);
  }
  for (const std::vector<std::string>& mode :
       std::vector<std::vector<std::string>>{{"--buffered"},
                                             {"--buffered", "-j", "4"},
                                             {"--buffered", "-j", "2"},
                                             {"--buffered", "--jobs=0"}}) {
    SCOPED_TRACE(mode.back());
    const Outcome side = runMode(list, mode);
    EXPECT_EQ(side.status, serial.status);
    EXPECT_EQ(side.errors, serial.errors);
    EXPECT_EQ(side.output, serial.output);
    EXPECT_TRUE(side.mif == serial.mif)
        << side.mif.size() << " bytes against " << serial.mif.size();
    EXPECT_TRUE(side.mid == serial.mid)
        << side.mid.size() << " bytes against " << serial.mid.size();
  }
}

INSTANTIATE_TEST_SUITE_P(FolderJobs, FailingLists,
                         ::testing::ValuesIn(kFailingLists),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

// The values of an error record by name.
std::map<std::string, std::string> recordOf(const InProcessRun& run) {
  std::map<std::string, std::string> record;
  if (run.records.empty()) return record;
  for (const RecordValue& value : run.records.back())
    record[value.name] = std::holds_alternative<int32_t>(value.value)
                             ? std::to_string(std::get<int32_t>(value.value))
                             : std::get<std::string>(value.value);
  return record;
}

RunOptions bufferedOptions(unsigned workers, size_t folderBytes) {
  RunOptions options;
  options.bufferedWrites = true;
  options.jobs.workers = workers;
  options.jobs.folderBytes = folderBytes;
  return options;
}

// A disk that fills: at a block in the middle of the objects, and at the
// last blocks.  Side by side, the writer writes the same blocks and takes
// back the same pieces: the same files, the same error, step and location.
TEST(FolderJobs, AFullDiskEndsTheRunAsTheSerialOneDoes) {
  ScratchFolder complete;
  writeFolders(complete, kFolders, 400);
  PieceRecorder whole;
  ASSERT_EQ(runInProcess(complete, whole, bufferedOptions(1, 0)).status, 0);
  const uint64_t total =
      complete.read("out.mif").size() + complete.read("out.mid").size();
  ASSERT_GT(total, uint64_t{3} << 20);
  for (const uint64_t room : {total / 3, total - 5000, total - 1}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    std::map<std::string, std::string> records[2];
    std::string files[2][2];
    RunResult results[2];
    for (int side = 0; side < 2; ++side) {
      ScratchFolder folder;
      writeFolders(folder, kFolders, 400);
      PieceRecorder disk;
      disk.spaceLeft = room;
      const InProcessRun run = runInProcess(
          folder, disk, bufferedOptions(side == 0 ? 1 : 4, size_t{64} << 20));
      EXPECT_EQ(run.status, 1);
      records[side] = recordOf(run);
      results[side] = run.result;
      files[side][0] = folder.read("out.mif");
      files[side][1] = folder.read("out.mid");
    }
    EXPECT_EQ(records[1]["CODE"], "67");
    for (const char* name : {"CODE", "LINE", "FUNC", "INFO", "APIERR"})
      EXPECT_EQ(records[1][name], records[0][name]) << name;
    EXPECT_EQ(results[1].step, results[0].step);
    EXPECT_TRUE(files[1][0] == files[0][0]);
    EXPECT_TRUE(files[1][1] == files[0][1]);
    EXPECT_EQ(results[1].tally.points, results[0].tally.points);
  }
}

// The real file system, short of memory at the `failAt`th read of the arc
// file `name` of the folder `folder` (a read in the middle of it), as an
// allocation of the system's would leave it.
class MemoryShortRead : public PieceRecorder {
 public:
  MemoryShortRead(std::string folder, std::string name, int failAt)
      : folder_(std::move(folder)), name_(std::move(name)), failAt_(failAt) {}
  Opened openForInput(std::string_view path, FileShare share) override {
    Opened opened = PieceRecorder::openForInput(path, share);
    if (!opened.failure && path.find(folder_) != std::string_view::npos &&
        path.find(name_) != std::string_view::npos)
      watched_.insert(opened.handle);
    return opened;
  }
  Transfer readAt(Handle handle, uint64_t offset, char* buffer,
                  size_t size) override {
    if (watched_.count(handle) && ++reads_ == failAt_) throw std::bad_alloc();
    return PieceRecorder::readAt(handle, offset, buffer, size);
  }

 private:
  std::string folder_, name_;
  int failAt_;
  std::set<Handle> watched_;
  int reads_ = 0;
};

// Memory that runs out in a worker, in the middle of an arc file of a
// folder in the middle of the list: the serial run's files, error, step,
// file and line, and tallies.
TEST(FolderJobs, MemoryShortInAWorkerIsReportedAsInTheSerialRun) {
  const auto make = [](const ScratchFolder& folder) {
    writeFolders(folder, 12, 60);
    std::minstd_rand random(11);
    folder.write(folderName(7) + "/ROAD/ROADNTWK.ARC", arcFile(random, 2000));
  };
  InProcessRun runs[2];
  std::string files[2][2];
  for (int side = 0; side < 2; ++side) {
    ScratchFolder folder;
    make(folder);
    MemoryShortRead disk(folderName(7), "ROADNTWK.ARC", 2);
    runs[side] = runInProcess(
        folder, disk, bufferedOptions(side == 0 ? 1 : 4, size_t{64} << 20));
    files[side][0] = folder.read("out.mif");
    files[side][1] = folder.read("out.mid");
  }
  const RunResult& serial = runs[0].result;
  const RunResult& side = runs[1].result;
  ASSERT_TRUE(serial.error.has_value());
  EXPECT_EQ(serial.error->number, error::kOutOfMemory);
  EXPECT_NE(serial.point.file.find("ROADNTWK.ARC"), std::string::npos);
  EXPECT_GT(serial.point.line, 1u);
  ASSERT_TRUE(side.error.has_value());
  EXPECT_EQ(side.error->number, serial.error->number);
  EXPECT_EQ(side.error->location, serial.error->location);
  EXPECT_EQ(side.step, serial.step);
  EXPECT_EQ(side.point.file, serial.point.file);
  EXPECT_EQ(side.point.line, serial.point.line);
  EXPECT_EQ(runs[1].status, runs[0].status);
  EXPECT_EQ(runs[1].shown, runs[0].shown);
  EXPECT_TRUE(files[1][0] == files[0][0]);
  EXPECT_TRUE(files[1][1] == files[0][1]);
  for (auto count : {&RunTally::folders, &RunTally::files, &RunTally::records,
                     &RunTally::objects, &RunTally::points})
    EXPECT_EQ(side.tally.*count, serial.tally.*count);
}

// The real file system, with a break (SIGINT to the process) after the
// `breakAt`th write of the output files: by the thread that writes them,
// in the middle of a folder's pieces.
class BreakAtWrite : public PieceRecorder {
 public:
  explicit BreakAtWrite(int breakAt) : breakAt_(breakAt) {}
  SystemFailure write(Handle handle, std::string_view bytes) override {
    SystemFailure failure = PieceRecorder::write(handle, bytes);
    if (bytes.size() > 1 && ++writes_ == breakAt_) raise(SIGINT);
    return failure;
  }

 private:
  const int breakAt_;
  int writes_ = 0;
};

// Whether a line of the .mif (without its CR LF) is a point's: two fields
// of "########.#".
bool isPointLine(std::string_view line) {
  if (line.size() != 20) return false;
  for (size_t i = 0; i < line.size(); ++i) {
    const bool dot = i == 8 || i == 18;
    if (dot != (line[i] == '.')) return false;
    if (!dot && line[i] != ' ' && line[i] != '-' &&
        (line[i] < '0' || line[i] > '9'))
      return false;
  }
  return true;
}

// The lines of a file's bytes before its end byte.
std::vector<std::string_view> linesOf(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\x1a') bytes.remove_suffix(1);
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) break;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Whether each record of the folders, in the order the run reads them,
// passes the line-type filter.
std::vector<bool> recordsPassing(const ScratchFolder& folder, int folders) {
  std::vector<bool> passing;
  for (int i = 0; i < folders; ++i)
    for (const char* layer : kLayerFiles)
      for (const std::string arc = folder.read(folderName(i) + "/" + layer);
           std::string_view line : linesOf(arc))
        if (line.substr(0, 6) == "L2101,") {
          // Line types below 5, and 7, are drawn.
          const int code = std::atoi(std::string(line.substr(6)).c_str());
          passing.push_back(code < 5 || code == 7);
        }
  return passing;
}

// A break in the middle of a folder: the tallies are those the serial run
// shows at a check there.  Each point counted has its line in the .mif and
// each object its row in the .mid, but for the object whose row filter's
// step is shown (counted, its row not yet written); the records counted
// are those read up to the last object counted, and at most those before
// the next.
TEST(FolderJobs, ABreakInsideAFolderCountsAsTheSerialRun) {
  constexpr int kCount = 10;
  std::set<int> rowFilterSteps;
  for (uint16_t base : kLayerStepBases)
    rowFilterSteps.insert(base + static_cast<int>(LayerStep::kTestRowFilter));
  for (const unsigned workers : {1u, 4u}) {
    for (const int breakAt : {1, 2, 3, 4}) {
      SCOPED_TRACE("-j " + std::to_string(workers) + ", break after write " +
                   std::to_string(breakAt));
      ScratchFolder folder;
      writeFolders(folder, kCount, 2000);
      const std::vector<bool> passing = recordsPassing(folder, kCount);
      BreakAtWrite disk(breakAt);
      const InProcessRun run = runInProcess(
          folder, disk, bufferedOptions(workers, size_t{64} << 20));
      ASSERT_TRUE(run.result.interrupted);
      const RunTally& tally = run.result.tally;
      const std::string mif = folder.read("out.mif");
      const std::string mid = folder.read("out.mid");
      uint64_t points = 0;
      for (std::string_view line : linesOf(mif)) points += isPointLine(line);
      const uint64_t rows = linesOf(mid).size();
      EXPECT_EQ(tally.points, points);
      EXPECT_EQ(tally.objects,
                rows + (rowFilterSteps.count(run.result.step) ? 1 : 0))
          << "step " << run.result.step;
      // The records up to the last object counted, and those between it
      // and the next.
      uint64_t least = 0, most = passing.size();
      for (uint64_t r = 0, objects = 0; r < passing.size(); ++r) {
        if (!passing[r]) continue;
        if (objects == tally.objects) {
          most = r;
          break;
        }
        if (++objects == tally.objects) least = r + 1;
      }
      EXPECT_GE(tally.records, least);
      EXPECT_LE(tally.records, most);
    }
  }
}

// A folder whose output passes what a worker may hold is converted by the
// writer itself in its turn: the same bytes, whether one folder, some or
// all of them pass the bound.
// A worker short of memory for the chunks that hold its folder's pieces:
// the writer converts that folder itself in its turn, as one over the
// bound, and the run is the serial run, which needs none of that memory.
TEST(FolderJobs, AWorkerShortOfMemoryToHoldAFolderLeavesItToTheWriter) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the array news are the sanitizer's own";
#endif
  InProcessRun runs[2];
  std::string files[2][2];
  for (int side = 0; side < 2; ++side) {
    ScratchFolder folder;
    writeFolders(folder, 12, 6000);
    PieceRecorder disk;
    worker_memory::seen = 0;
    worker_memory::refuseAt = 3;
    runs[side] = runInProcess(
        folder, disk, bufferedOptions(side == 0 ? 1 : 4, size_t{64} << 20));
    worker_memory::refuseAt = 0;
    files[side][0] = folder.read("out.mif");
    files[side][1] = folder.read("out.mid");
  }
  ASSERT_GE(worker_memory::seen.load(), 3) << "no chunk was refused";
  EXPECT_EQ(runs[0].status, 0);
  EXPECT_FALSE(runs[0].result.error.has_value());
  EXPECT_EQ(runs[1].status, runs[0].status);
  EXPECT_FALSE(runs[1].result.error.has_value());
  EXPECT_EQ(runs[1].result.step, runs[0].result.step);
  EXPECT_TRUE(files[1][0] == files[0][0]);
  EXPECT_TRUE(files[1][1] == files[0][1]);
  EXPECT_EQ(runs[1].shown, runs[0].shown);
}

TEST(FolderJobs, FoldersOverTheBoundGiveTheSameBytes) {
  ScratchFolder reference;
  writeFolders(reference, 12, 60);
  // One folder far larger than the others.
  std::minstd_rand random(5);
  reference.write(folderName(6) + "/ROAD/ROADNTWK.ARC", arcFile(random, 3000));
  PieceRecorder files;
  const InProcessRun serial = runInProcess(reference, files, RunOptions{});
  ASSERT_EQ(serial.status, 0);
  const std::string mif = reference.read("out.mif");
  const std::string mid = reference.read("out.mid");
  for (const size_t bound :
       {size_t{64} << 20, size_t{256} << 10, size_t{16} << 10, size_t{1}}) {
    SCOPED_TRACE("bound " + std::to_string(bound));
    ScratchFolder folder;
    writeFolders(folder, 12, 60);
    std::minstd_rand same(5);
    folder.write(folderName(6) + "/ROAD/ROADNTWK.ARC", arcFile(same, 3000));
    PieceRecorder disk;
    const InProcessRun run =
        runInProcess(folder, disk, bufferedOptions(3, bound));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.shown, serial.shown);
    EXPECT_TRUE(folder.read("out.mif") == mif);
    EXPECT_TRUE(folder.read("out.mid") == mid);
    EXPECT_EQ(run.result.tally.points, serial.result.tally.points);
    EXPECT_EQ(run.result.tally.objects, serial.result.tally.objects);
  }
}

// The steps at which the writer may stand: the folder loop's own, every
// step of a layer that writes a piece or shows a caption, and the row
// filter's, at which a run broken off before a row stands.
std::set<int> stepsThatWrite() {
  std::set<int> steps = {driver_step::kTestListEnd,
                         driver_step::kReadFolderLine, driver_step::kShowFolder,
                         driver_step::kNextFolder};
  for (uint16_t base : kLayerStepBases)
    for (LayerStep step :
         {LayerStep::kShowCaption, LayerStep::kTestRowFilter,
          LayerStep::kWriteRowId, LayerStep::kWriteRowClass,
          LayerStep::kWriteRowLineType, LayerStep::kWritePlineLine,
          LayerStep::kWriteX, LayerStep::kWriteY, LayerStep::kWritePenLine})
      steps.insert(base + static_cast<int>(step));
  return steps;
}

// The real file system for the arc files, with the outputs kept in
// memory, each with the ends of its pieces: a whole run's output quickly.
class MemoryOutputs : public FileSystem {
 public:
  struct Output {
    std::string bytes;
    std::set<uint64_t> ends = {0};
  };
  std::map<std::string, Output> outputs;  // by the created path

  Opened openForInput(std::string_view path, FileShare share) override {
    return real_->openForInput(path, share);
  }
  Opened createNew(std::string_view path, FileShare) override {
    Opened opened;
    opened.handle = static_cast<Handle>(kFirstHandle + names_.size());
    names_.push_back(&outputs[std::string(path)]);
    return opened;
  }
  Transfer readAt(Handle handle, uint64_t offset, char* buffer,
                  size_t size) override {
    return real_->readAt(handle, offset, buffer, size);
  }
  SystemFailure write(Handle handle, std::string_view bytes) override {
    Output& output = *names_.at(static_cast<size_t>(handle) - kFirstHandle);
    output.bytes.append(bytes);
    output.ends.insert(output.bytes.size());
    return {};
  }
  SystemFailure truncate(Handle, uint64_t) override { return {67, ENOSPC}; }
  void close(Handle handle) override {
    if (static_cast<intptr_t>(handle) < kFirstHandle) real_->close(handle);
  }
  void remove(const std::string&) override {}

 private:
  static constexpr intptr_t kFirstHandle = intptr_t{1} << 30;
  std::unique_ptr<FileSystem> real_ = makePosixFileSystem();
  std::vector<Output*> names_;
};

// A break or SIGTERM in the middle of the folders: the run ends soon, each
// file is an exact start of the complete output that ends where a piece
// ends, then its 0x1A, and the step named is one at which a piece or a
// text was written.
TEST(FolderJobs, ABreakOrSigtermLeavesWholePiecesAndTheEndByte) {
  ScratchFolder complete;
  writeFolders(complete, 40, 1000);
  MemoryOutputs whole;
  ASSERT_EQ(runInProcess(complete, whole, RunOptions{}).status, 0);
  const std::set<int> writing = stepsThatWrite();
  struct Stop {
    int signal, status;
    const char* words;
  };
  for (const Stop stop : {Stop{SIGTERM, 143, "terminated at step "},
                          Stop{SIGINT, 130, "interrupted at step "}}) {
    for (const char* after : {"f03 ", "f20 "}) {
      SCOPED_TRACE(std::string(stop.words) + after);
      ScratchFolder folder;
      writeFolders(folder, 40, 1000);
      GuardedRun run;
      run.input = "";
      run.arguments = {"-z", "09", "-o", "out", "--buffered", "-j", "4"};
      run.signal = stop.signal;
      run.signalAfterShown = after;
      run.signalDelay = std::chrono::milliseconds(5);
      run.limit = std::chrono::milliseconds(20000);
      run.errorsToOutput = true;
      const auto start = std::chrono::steady_clock::now();
      auto result = runGuarded(folder.path(), run);
      ASSERT_FALSE(result.timedOut);
      ASSERT_TRUE(result.signalled) << "the run ended before the signal";
      EXPECT_EQ(result.status, stop.status);
      EXPECT_LT(std::chrono::steady_clock::now() - start,
                std::chrono::seconds(15));
      const size_t said = result.output.find(stop.words);
      ASSERT_NE(said, std::string::npos) << result.output;
      const int step = std::atoi(result.output.c_str() + said +
                                 std::string(stop.words).size());
      EXPECT_TRUE(writing.count(step)) << "step " << step;
      for (const char* name : {"out.mif", "out.mid"}) {
        const MemoryOutputs::Output& output = whole.outputs[name];
        const std::string written = folder.read(name);
        ASSERT_FALSE(written.empty()) << name;
        EXPECT_EQ(written.back(), '\x1a') << name;
        const size_t body = written.size() - 1;
        EXPECT_LT(body, output.bytes.size() - 1) << name << " is whole";
        EXPECT_EQ(output.bytes.compare(0, body, written, 0, body), 0)
            << name << " is not the output's start";
        EXPECT_TRUE(output.ends.count(body))
            << name << ": " << body << " bytes end inside a piece";
      }
    }
  }
}

// A break while the writer waits for a folder's worker, its text shown:
// the one-after-another run shows that text only after the check of
// kShowFolder, so the break is the next check's, the first caption's,
// which comes before the caption's step is recorded: the run shows
// kShowFolder's step.
TEST(FolderJobs, ABreakWhileWaitingIsTheNextStepsCheck) {
  ScratchFolder folder;
  std::minstd_rand random(7);
  for (const char* layer : kLayerFiles)
    folder.write(folderName(0) + "/" + layer, arcFile(random, 40000));
  folder.write("folder_name.txt", folderName(0) + "\r\n");
  GuardedRun run;
  run.input = "";
  run.arguments = {"-z", "09", "-o", "out", "--buffered", "-j", "2"};
  run.signal = SIGINT;
  run.signalAfterShown = folderName(0);
  run.signalDelay = std::chrono::milliseconds(5);
  run.limit = std::chrono::milliseconds(20000);
  run.errorsToOutput = true;
  auto result = runGuarded(folder.path(), run);
  ASSERT_FALSE(result.timedOut);
  ASSERT_TRUE(result.signalled) << "the run ended before the signal";
  const std::string words = "interrupted at step ";
  const size_t said = result.output.find(words);
  ASSERT_NE(said, std::string::npos) << result.output;
  const int step = std::atoi(result.output.c_str() + said + words.size());
  EXPECT_EQ(step, driver_step::kShowFolder) << result.output;
}

}  // namespace
}  // namespace quelvane
