#include "run/folder_workers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "layers/layers.h"
#include "values/values.h"

namespace quelvane {

// ---- LockedFileSystem: each call under the lock.

FileSystem::Opened LockedFileSystem::openForInput(std::string_view path,
                                                  FileShare share) {
  std::lock_guard<std::mutex> held(lock_);
  return files_.openForInput(path, share);
}
FileSystem::Opened LockedFileSystem::createNew(std::string_view path,
                                               FileShare share) {
  std::lock_guard<std::mutex> held(lock_);
  return files_.createNew(path, share);
}
FileSystem::Transfer LockedFileSystem::readAt(Handle handle, uint64_t offset,
                                              char* buffer, size_t size) {
  std::lock_guard<std::mutex> held(lock_);
  return files_.readAt(handle, offset, buffer, size);
}
SystemFailure LockedFileSystem::write(Handle handle, std::string_view bytes) {
  std::lock_guard<std::mutex> held(lock_);
  return files_.write(handle, bytes);
}
SystemFailure LockedFileSystem::truncate(Handle handle, uint64_t size) {
  std::lock_guard<std::mutex> held(lock_);
  return files_.truncate(handle, size);
}
void LockedFileSystem::close(Handle handle) {
  std::lock_guard<std::mutex> held(lock_);
  files_.close(handle);
}
void LockedFileSystem::remove(const std::string& fullPath) {
  std::lock_guard<std::mutex> held(lock_);
  files_.remove(fullPath);
}
SystemFailure LockedFileSystem::removeRegularFile(std::string_view path) {
  std::lock_guard<std::mutex> held(lock_);
  return files_.removeRegularFile(path);
}
bool LockedFileSystem::isFolder(std::string_view path) {
  std::lock_guard<std::mutex> held(lock_);
  return files_.isFolder(path);
}

namespace {

namespace step = driver_step;

// Thrown by a worker's file system when the folder's pieces would pass
// the bound, and by its console when the run is ending.
struct FolderTooLarge {};
struct WorkerStopped {};

// The pieces are mostly coordinate fields of ten bytes and lines a little
// longer: a chunk of n bytes has room for the records of n / 10 pieces.
constexpr size_t kUsualPieceBytes = 10;

// The output channels of a folder, as indexes.
enum OutputIndex : uint8_t { kMifOutput, kMidOutput, kOutputs };
constexpr int kOutputChannel[kOutputs] = {channel::kMif, channel::kMid};

// The steps whose pieces the tally counts, by output: the Y field of a
// point on the .mif (one a point) and the row's first field on the .mid
// (one an object).  A byte a step, 1 where it counts, so that counting the
// pieces of a run is a load and an add each.
using StepCounts = std::array<uint8_t, size_t{UINT16_MAX} + 1>;
const StepCounts kCountedAt[kOutputs] = {
    [] {
      StepCounts steps{};
      for (uint16_t base : kLayerStepBases)
        steps[base + static_cast<size_t>(LayerStep::kWriteY)] = 1;
      return steps;
    }(),
    [] {
      StepCounts steps{};
      for (uint16_t base : kLayerStepBases)
        steps[base + static_cast<size_t>(LayerStep::kWriteRowId)] = 1;
      return steps;
    }()};

// What the writer needs of a piece besides its bytes.  Its event is its
// place among everything the folder did (pieces on both outputs and texts
// on the console), in order.  Whether the tally counts it (a point on the
// .mif, an object on the .mid) the writer tells from its step.
struct PieceInfo {
  uint32_t event;
  uint16_t step;
  uint16_t column;  // the channel's column after it
};

// The pieces of one output in a chunk of a fixed size (a piece never spans
// two): their bytes end to end, the offset after each, and what else the
// writer needs of each, with records for `room` pieces.  The records are
// plain arrays, so that a worker's sink fills them with a store each.
struct PieceChunk {
  std::unique_ptr<char[]> bytes;
  size_t capacity = 0;
  std::unique_ptr<uint32_t[]> endsAt;
  std::unique_ptr<PieceInfo[]> infoAt;
  size_t pieces = 0;
  size_t room = 0;

  std::span<const uint32_t> ends() const { return {endsAt.get(), pieces}; }
  std::span<const PieceInfo> info() const { return {infoAt.get(), pieces}; }
  size_t used() const { return pieces == 0 ? 0 : endsAt[pieces - 1]; }
};

// What one record of a piece takes.
constexpr size_t kPieceRecordBytes = sizeof(uint32_t) + sizeof(PieceInfo);

// The records and arc files a folder's conversion had counted when it came
// to an event: the tally that a run broken off at that event's check shows.
struct TallyMark {
  uint32_t event;
  uint64_t records;
  uint64_t files;
};

// A text a folder's conversion showed, at its event and step.
struct FolderText {
  uint32_t event;
  uint16_t step;
  bool line;  // with a line end
  std::string text;
};

// The chunks that folders gave back, for the next folders to fill: their
// bytes and records keep their memory, so that a worker writes into pages
// it has touched before instead of fresh ones that fault in one by one.
// Only chunks of the usual size are kept, and only so many; memory is
// allocated only when none is kept, so that what the chunks take together
// never passes what the folders being converted hold at once.
class ChunkPool {
 public:
  // Room for every chunk it keeps from the start, so that giving them back
  // (also while an error unwinds) allocates nothing.
  ChunkPool(size_t chunkBytes, size_t kept)
      : chunkBytes_(chunkBytes), most_(kept) {
    kept_.reserve(most_);
  }

  size_t chunkBytes() const { return chunkBytes_; }
  // A kept chunk, emptied; or none (`bytes` null).
  PieceChunk take() {
    std::lock_guard<std::mutex> held(lock_);
    if (kept_.empty()) return {};
    PieceChunk chunk = std::move(kept_.back());
    kept_.pop_back();
    return chunk;
  }
  void give(std::vector<PieceChunk>& chunks) {
    std::lock_guard<std::mutex> held(lock_);
    for (PieceChunk& chunk : chunks) {
      if (chunk.capacity != chunkBytes_ || kept_.size() == most_) continue;
      chunk.pieces = 0;
      kept_.push_back(std::move(chunk));
    }
    chunks.clear();
  }

 private:
  const size_t chunkBytes_;
  const size_t most_;
  std::mutex lock_;
  std::vector<PieceChunk> kept_;
};

// The usual size of a chunk for folders bounded by `bound` bytes: a
// sixteenth of it, so that a folder's last chunks waste little of what it
// may hold, between a page and 1 MiB.
size_t chunkBytesFor(size_t bound) {
  return std::clamp<size_t>(bound / 16, 4096, size_t{1} << 20);
}

// The bytes a chunk holds on to, records included.
size_t heldBy(const PieceChunk& chunk) {
  return chunk.capacity + chunk.room * kPieceRecordBytes;
}

// What a folder's conversion did, in order: the pieces of each output in
// chunks, so that what is held grows by one chunk at a time and never by
// a copy of everything held, and the texts shown on the console.  Its
// chunks go back to the pool when it is cleared or goes.
class FolderOutput {
 public:
  FolderOutput(size_t bound, ChunkPool& pool) : bound_(bound), pool_(pool) {}
  ~FolderOutput() { clear(); }
  FolderOutput(const FolderOutput&) = delete;
  FolderOutput& operator=(const FolderOutput&) = delete;

  // The tally of the conversion, looked at as each event comes.
  void watchTally(const RunTally& tally) { tally_ = &tally; }

  // A piece of `output` at `step`, with the column after it: a mark first when
  // the tally has moved, a new chunk when the open one has no room, more room
  // for the records when they are full.  The usual piece takes the sink's own
  // way (OutputSink::put), which comes here for every other.
  [[gnu::noinline]] void addPiece(OutputIndex output, uint16_t step,
                                  std::string_view bytes, uint16_t column) {
    holding([&] {
      markTally();
      std::vector<PieceChunk>& chunks = chunks_[output];
      if (chunks.empty() ||
          chunks.back().capacity - chunks.back().used() < bytes.size())
        addChunk(chunks, bytes.size());
      PieceChunk& chunk = chunks.back();
      if (chunk.pieces == chunk.room) {
        // Pieces shorter than the usual: their records grow by copying.
        const size_t adding = chunk.room * kPieceRecordBytes;
        if (held_ + adding > bound_) throw FolderTooLarge{};
        growRecords(chunk, 2 * chunk.room);
        held_ += adding;
      }
      const size_t at = chunk.used();
      std::memcpy(chunk.bytes.get() + at, bytes.data(), bytes.size());
      chunk.endsAt[chunk.pieces] = static_cast<uint32_t>(at + bytes.size());
      chunk.infoAt[chunk.pieces] = {events_++, step, column};
      ++chunk.pieces;
    });
  }
  void addText(uint16_t step, bool line, std::string_view text) {
    holding([&] {
      markTally();
      const size_t adding = sizeof(FolderText) + text.size();
      if (held_ + adding > bound_) throw FolderTooLarge{};
      held_ += adding;
      texts_.push_back({events_++, step, line, std::string(text)});
    });
  }
  void clear() {
    for (std::vector<PieceChunk>& chunks : chunks_) pool_.give(chunks);
    texts_.clear();
    marks_.clear();
    held_ = 0;
    events_ = 0;
  }

  uint32_t events() const { return events_; }
  // The place of the next event among the folder's, taken.
  uint32_t takeEvent() { return events_++; }
  // The chunk that the next piece of `output` goes into, when it has room.
  PieceChunk* openChunk(OutputIndex output) {
    std::vector<PieceChunk>& chunks = chunks_[output];
    return chunks.empty() ? nullptr : &chunks.back();
  }
  // The records and arc files counted at the last mark (none yet: 0).
  TallyMark lastMark() const {
    return marks_.empty() ? TallyMark{0, 0, 0} : marks_.back();
  }
  // A mark before the event to come when the tally has moved since the
  // last one, as a piece or a text makes it.
  void markBeforeEvent() {
    holding([&] { markTally(); });
  }
  const std::vector<PieceChunk>& chunks(OutputIndex output) const {
    return chunks_[output];
  }
  const std::deque<FolderText>& texts() const { return texts_; }
  const std::vector<TallyMark>& marks() const { return marks_; }

 private:
  // Runs `work`, which holds more of the folder: memory that cannot be had
  // for it makes the folder one that the writer converts itself in its
  // turn, as one over the bound, since converting one folder after another
  // needs none of it.
  template <typename Work>
  static void holding(Work&& work) {
    try {
      work();
    } catch (const std::bad_alloc&) {
      throw FolderTooLarge{};
    } catch (const std::length_error&) {
      throw FolderTooLarge{};
    }
  }
  // Room for the records of `pieces` pieces in `chunk`, those it holds
  // kept.
  static void growRecords(PieceChunk& chunk, size_t pieces) {
    auto ends = std::make_unique_for_overwrite<uint32_t[]>(pieces);
    auto info = std::make_unique_for_overwrite<PieceInfo[]>(pieces);
    if (chunk.pieces != 0) {
      std::memcpy(ends.get(), chunk.endsAt.get(),
                  chunk.pieces * sizeof(uint32_t));
      std::memcpy(info.get(), chunk.infoAt.get(),
                  chunk.pieces * sizeof(PieceInfo));
    }
    chunk.endsAt = std::move(ends);
    chunk.infoAt = std::move(info);
    chunk.room = pieces;
  }
  // Whether the records or arc files counted differ from the last mark's.
  bool tallyMoved() const {
    if (tally_ == nullptr) return false;
    const TallyMark& last = marks_.empty() ? TallyMark{0, 0, 0} : marks_.back();
    return tally_->records != last.records || tally_->files != last.files;
  }
  // A mark before the event to come when the records or files counted
  // have changed since the last one: once a record line or an arc file.
  void markTally() {
    if (!tallyMoved()) return;
    if (held_ + sizeof(TallyMark) > bound_) throw FolderTooLarge{};
    held_ += sizeof(TallyMark);
    marks_.push_back({events_, tally_->records, tally_->files});
  }

  // A chunk with room for a piece of `pieceBytes`: a kept one when the
  // piece fits the usual size, else a new one.
  void addChunk(std::vector<PieceChunk>& chunks, size_t pieceBytes) {
    const size_t size = std::max(pool_.chunkBytes(), pieceBytes);
    // Room for the records of the chunk's pieces from the start, so that
    // they are not copied as they grow.
    const size_t pieces = size / kUsualPieceBytes + 1;
    PieceChunk chunk;
    if (size == pool_.chunkBytes()) chunk = pool_.take();
    size_t adding =
        chunk.bytes ? heldBy(chunk) : size + pieces * kPieceRecordBytes;
    if (held_ + adding > bound_) {
      std::vector<PieceChunk> back;
      if (chunk.bytes) back.push_back(std::move(chunk));
      pool_.give(back);
      throw FolderTooLarge{};
    }
    if (!chunk.bytes) {
      chunk.bytes = std::make_unique_for_overwrite<char[]>(size);
      chunk.capacity = size;
      growRecords(chunk, pieces);
    }
    chunks.push_back(std::move(chunk));
    held_ += adding;
  }

  size_t bound_;
  ChunkPool& pool_;
  std::vector<PieceChunk> chunks_[kOutputs];
  std::deque<FolderText> texts_;
  std::vector<TallyMark> marks_;
  const RunTally* tally_ = nullptr;
  size_t held_ = 0;      // the bytes of the chunks, records and texts
  uint32_t events_ = 0;  // pieces and texts so far
};

// One folder of the list, as a worker leaves it for the writer.
struct FolderJob {
  enum class Outcome { kPending, kConverted, kFailed, kTooLarge, kStopped };

  FolderJob(std::string text, size_t bound, ChunkPool& pool)
      : folderText(std::move(text)), output(bound, pool) {}

  const std::string folderText;
  FolderOutput output;
  // Set by the worker before it sets the outcome; read by the writer after.
  Outcome outcome = Outcome::kPending;  // under the workers' lock
  std::exception_ptr error;             // kFailed: what stopped the folder
  uint16_t errorStep = 0;               // kFailed: the step that met it
  RunTally tally;                       // what the conversion counted
  unsigned flagsAfter = 0;              // the arithmetic flags it left
  // Set by the writer when it converts the folder itself: the worker
  // drops it at its next check, or leaves it when it has not begun.
  std::atomic<bool> cancelled = false;
};

// The console of a worker: what the layers show goes into the folder's
// events; its checks only look whether the run is ending.
class WorkerConsole final : public ConsolePort {
 public:
  WorkerConsole(FolderOutput& output, const std::atomic<bool>& stopping,
                const std::atomic<bool>& cancelled)
      : output_(output), stopping_(stopping), cancelled_(cancelled) {}

  void printText(std::string_view text) override {
    output_.addText(stepNumber(), false, text);
  }
  void printLine(std::string_view text) override {
    output_.addText(stepNumber(), true, text);
  }
  std::string promptLine(std::string_view, AnswerRule) override {
    throw std::logic_error("a folder's conversion asks for nothing");
  }
  void setCloseReason(EndReason) override {}
  void checkWhileReading() override {
    if (stopping_.load(std::memory_order_relaxed) ||
        cancelled_.load(std::memory_order_relaxed))
      throw WorkerStopped{};
  }

 protected:
  void processEvents(uint16_t) override {
    countdown_ = kCountdownReload;
    checkWhileReading();
  }

 private:
  FolderOutput& output_;
  const std::atomic<bool>& stopping_;
  const std::atomic<bool>& cancelled_;
};

// The file system of a worker: the arc files are the run's (through its
// file system), and the two outputs are the folder's events.
class WorkerFiles final : public FileSystem {
 public:
  static constexpr std::string_view kMifName = "mif";
  static constexpr std::string_view kMidName = "mid";

  explicit WorkerFiles(FileSystem& files) : files_(files) {}

  Opened openForInput(std::string_view path, FileShare share) override {
    return files_.openForInput(path, share);
  }
  Opened createNew(std::string_view path, FileShare) override {
    Opened opened;
    opened.handle = path == kMifName ? kMifHandle : kMidHandle;
    return opened;
  }
  Transfer readAt(Handle handle, uint64_t offset, char* buffer,
                  size_t size) override {
    return files_.readAt(handle, offset, buffer, size);
  }
  // The outputs' pieces go to their sinks (OutputSink), never here.
  SystemFailure write(Handle, std::string_view) override {
    return {error::kSystemFailure, 0};
  }
  // The outputs are never cut back nor removed: a worker's channels are
  // dropped, never closed.
  SystemFailure truncate(Handle, uint64_t) override {
    return {error::kSystemFailure, 0};
  }
  void close(Handle handle) override {
    if (handle != kMifHandle && handle != kMidHandle) files_.close(handle);
  }
  void remove(const std::string&) override {}
  bool isFolder(std::string_view path) override {
    return files_.isFolder(path);
  }

 private:
  // Below kNone, so never the handle of a file that the run's file system
  // opened.
  static constexpr Handle kMifHandle = static_cast<Handle>(-2);
  static constexpr Handle kMidHandle = static_cast<Handle>(-3);

  FileSystem& files_;
};

// Where the pieces of one output of a worker go: into the folder's output,
// at the step the worker's console has come to, with the column after them.
// The usual piece (the open chunk has room for its bytes and records) is
// put here, through a cursor on the open chunk, after a mark when a record
// line or an arc file has been counted since the last one; every other
// goes to the folder's output, and the cursor is set again from what that
// left.
class OutputSink final : public PieceSink {
 public:
  OutputSink(FolderOutput& output, OutputIndex index,
             const ConsolePort& console)
      : output_(output),
        index_(index),
        step_(*console.stepNumberAddress()),
        tally_(console.tally()) {}
  void put(std::string_view bytes, uint16_t columnAfter) override {
    const size_t n = bytes.size();
    // A chunk has room for pieces_ < room_ only once one is open.
    if (pieces_ < room_ && n <= capacity_ - used_) [[likely]] {
      // Once a record line: the mark, and on in the open chunk.
      if (tally_.records != marked_.records || tally_.files != marked_.files)
        mark();
      char* const to = bytes_ + used_;
      if (n >= 8 && n <= 16) {
        // The usual field or short line: two words that overlap, no call.
        uint64_t head, tail;
        std::memcpy(&head, bytes.data(), 8);
        std::memcpy(&tail, bytes.data() + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
      } else {
        std::memcpy(to, bytes.data(), n);
      }
      used_ += n;
      ends_[pieces_] = static_cast<uint32_t>(used_);
      info_[pieces_] = {output_.takeEvent(), step_, columnAfter};
      chunk_->pieces = ++pieces_;
      return;
    }
    putOther(bytes, columnAfter);
  }

 private:
  [[gnu::noinline]] void mark() {
    output_.markBeforeEvent();
    marked_ = output_.lastMark();
  }
  [[gnu::noinline]] void putOther(std::string_view bytes,
                                  uint16_t columnAfter) {
    output_.addPiece(index_, step_, bytes, columnAfter);
    // The piece went into the open chunk: the cursor stands after it.
    chunk_ = output_.openChunk(index_);
    bytes_ = chunk_->bytes.get();
    capacity_ = chunk_->capacity;
    used_ = chunk_->used();
    ends_ = chunk_->endsAt.get();
    info_ = chunk_->infoAt.get();
    pieces_ = chunk_->pieces;
    room_ = chunk_->room;
    marked_ = output_.lastMark();
  }

  FolderOutput& output_;
  const OutputIndex index_;
  const uint16_t& step_;   // the step the worker's console has come to
  const RunTally& tally_;  // what the worker's conversion has counted
  // The open chunk and where its next piece goes; none open: no room.
  PieceChunk* chunk_ = nullptr;
  char* bytes_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
  uint32_t* ends_ = nullptr;
  PieceInfo* info_ = nullptr;
  size_t pieces_ = 0;
  size_t room_ = 0;
  TallyMark marked_{0, 0, 0};  // the folder's last mark, as last looked at
};

constexpr int kOutput = static_cast<int>(OpenMode::kOutput);

// Converts the folder of `job` as the run's folder loop would, into the
// job's events; gives how it ended.
FolderJob::Outcome convertFolder(FileSystem& files, FolderJob& job,
                                 const std::atomic<bool>& stopping) {
  WorkerConsole console(job.output, stopping, job.cancelled);
  WorkerFiles workerFiles(files);
  OutputSink sinks[kOutputs] = {{job.output, kMifOutput, console},
                                {job.output, kMidOutput, console}};
  FileChannels channels(workerFiles);
  channels.watchReads(console);
  job.output.watchTally(console.tally());
  arithmeticFlags() = 0;
  // A fault of the machine here reports this folder's step, as it would
  // in the run that converts one folder after another.
  struct StepWatch {
    explicit StepWatch(const ConsolePort& console) {
      watchThreadStep(console.stepNumberAddress());
    }
    ~StepWatch() { watchThreadStep(nullptr); }
  } stepWatch(console);
  FolderJob::Outcome outcome = FolderJob::Outcome::kConverted;
  try {
    // Short of memory, as the run's own catcher knows it, with the file
    // and line that the serial run names.
    raisingMemoryFailures([&] {
      channels.openChannel(WorkerFiles::kMifName, kOutput, kShareRead,
                           channel::kMif);
      channels.openChannel(WorkerFiles::kMidName, kOutput, kShareRead,
                           channel::kMid);
      for (int o = 0; o < kOutputs; ++o)
        channels.setPieceSink(kOutputChannel[o], &sinks[o]);
      convertFolderLayers(console, channels, job.folderText);
    });
  } catch (const RuntimeError& raised) {
    // Where it points is worked out now, while the channels stand where
    // the error left them.
    RuntimeError carried = raised;
    const ErrorPoint point = errorPoint(channels, raised, channel::kArc);
    carried.file = point.file;
    carried.action = point.action;
    carried.line = point.line;
    job.error = std::make_exception_ptr(std::move(carried));
    outcome = FolderJob::Outcome::kFailed;
  } catch (const FolderTooLarge&) {
    job.output.clear();
    outcome = FolderJob::Outcome::kTooLarge;
  } catch (const WorkerStopped&) {
    outcome = FolderJob::Outcome::kStopped;
  } catch (...) {
    // Anything else goes to the run's own catcher as it came.
    job.error = std::current_exception();
    outcome = FolderJob::Outcome::kFailed;
  }
  job.errorStep = console.stepNumber();
  job.tally = console.tally();
  job.flagsAfter = arithmeticFlags();
  return outcome;
}

// The worker threads and their one queue of folders.
class FolderWorkers {
 public:
  FolderWorkers(FileSystem& files, unsigned count) : files_(files) {
    // Each worker computes in the floating-point environment of the run's
    // thread.
    std::fegetenv(&environment_);
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i)
      threads_.emplace_back([this] { work(); });
  }
  // Stops the workers (a folder being converted is dropped at its next
  // check) and waits for them.
  ~FolderWorkers() {
    {
      std::lock_guard<std::mutex> held(lock_);
      stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  FolderWorkers(const FolderWorkers&) = delete;
  FolderWorkers& operator=(const FolderWorkers&) = delete;

  void start(FolderJob& job) {
    {
      std::lock_guard<std::mutex> held(lock_);
      queue_.push_back(&job);
    }
    queued_.notify_one();
  }
  // The writer converts `job` itself: a worker that has it drops it at its
  // next check; one that has not taken it leaves it.
  void cancel(FolderJob& job) {
    job.cancelled = true;
    std::lock_guard<std::mutex> held(lock_);
    const auto queued = std::find(queue_.begin(), queue_.end(), &job);
    if (queued != queue_.end()) {
      queue_.erase(queued);
      job.outcome = FolderJob::Outcome::kStopped;
    }
  }
  // Waits for `job` to be done, for `timeout` at most: whether it is.
  bool waitFor(const FolderJob& job, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> held(lock_);
    return finished_.wait_for(held, timeout, [&] {
      return job.outcome != FolderJob::Outcome::kPending;
    });
  }

 private:
  void work() {
    std::fesetenv(&environment_);
    for (;;) {
      FolderJob* job = nullptr;
      {
        std::unique_lock<std::mutex> held(lock_);
        queued_.wait(held, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = queue_.front();
        queue_.pop_front();
      }
      const FolderJob::Outcome outcome = convertFolder(files_, *job, stopping_);
      {
        std::lock_guard<std::mutex> held(lock_);
        job->outcome = outcome;
      }
      finished_.notify_all();
    }
  }

  FileSystem& files_;
  std::fenv_t environment_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<FolderJob*> queue_;
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> threads_;
};

// How often the writer looks at the console while it waits for a folder.
constexpr std::chrono::milliseconds kWaitSlice{10};

// The flags that make the next test after a sum raise.
bool flagsRaise(unsigned flags) { return (flags & kRaisingFlags) != 0; }

// A line of the folder list as the writer read it ahead: a folder, the
// end of the list, or the error that reading it met at its step.
struct ListEntry {
  std::unique_ptr<FolderJob> job;
  bool end = false;
  std::exception_ptr error;
  uint16_t errorStep = 0;
};

// Where the writer stands in the pieces of one output of a folder: the
// chunk and the piece in it that come next.
struct PieceCursor {
  const std::vector<PieceChunk>* chunks;
  size_t chunk = 0;
  size_t piece = 0;

  bool done() const { return chunk == chunks->size(); }
  const PieceChunk& current() const { return (*chunks)[chunk]; }
  // The event of the next piece; past the folder's events when none is.
  uint32_t nextEvent() const {
    return done() ? UINT32_MAX : current().info()[piece].event;
  }
  uint32_t startOffset() const {
    return piece == 0 ? 0 : current().ends()[piece - 1];
  }
  // The column the next piece was made at: that after the piece before it.
  uint16_t columnBefore() const {
    if (piece != 0) return current().info()[piece - 1].column;
    return chunk == 0 ? 0 : (*chunks)[chunk - 1].info().back().column;
  }
  // Moves `count` pieces on, within the chunk.
  void advance(size_t count) {
    piece += count;
    if (piece == current().ends().size()) {
      ++chunk;
      piece = 0;
    }
  }
};

// The records and arc files the run has counted while the writer writes a
// folder: those before it and, from the folder's marks, those its
// conversion had counted at the event the writer has come to.
class MarkedTally {
 public:
  MarkedTally(RunTally& tally, const std::vector<TallyMark>& marks)
      : tally_(tally), marks_(marks), before_(tally) {}

  // As a run broken off at the check of `event` shows it.
  void at(uint32_t event) {
    while (next_ < marks_.size() && marks_[next_].event <= event) ++next_;
    if (next_ == 0) return;
    tally_.records = before_.records + marks_[next_ - 1].records;
    tally_.files = before_.files + marks_[next_ - 1].files;
  }
  // The folder written (or stopped by its error): everything its
  // conversion counted, also what no piece shows.
  void finish(const RunTally& folder) {
    tally_.records = before_.records + folder.records;
    tally_.files = before_.files + folder.files;
    tally_.objects = before_.objects + folder.objects;
    tally_.points = before_.points + folder.points;
  }

 private:
  RunTally& tally_;
  const std::vector<TallyMark>& marks_;
  const RunTally before_;
  size_t next_ = 0;
};

// How many pieces from the cursor on can go into the channel's block at
// once: those of the chunk that leave the block short of full, and start
// at the column they were made at.
size_t piecesThatFit(const PieceCursor& cursor, size_t room,
                     uint16_t columnNow) {
  const std::span<const uint32_t> ends = cursor.current().ends();
  // Made at another column (a folder that follows one the writer wrote
  // without a line end at its end): its column is worked out piece by piece
  // until a line end sets it right.
  if (cursor.columnBefore() != columnNow) return 0;
  const uint64_t limit = uint64_t{cursor.startOffset()} + room;
  const auto first = ends.begin() + static_cast<ptrdiff_t>(cursor.piece);
  return static_cast<size_t>(std::upper_bound(first, ends.end(), limit) -
                             first);
}

// How many of `pieces` of `output` the tally counts.
uint32_t countedIn(OutputIndex output, std::span<const PieceInfo> pieces) {
  uint32_t counted = 0;
  for (const PieceInfo& info : pieces) counted += kCountedAt[output][info.step];
  return counted;
}

// Before the check of a row's first piece (at `rowStep`): the object
// counted and its row filter's step recorded, as the feature writer does
// them, so that a run broken off at that check shows that step and counts
// the object as one that converts one folder after another.
void beginObject(ConsolePort& console, uint16_t rowStep, uint32_t objects) {
  console.recordStep(static_cast<uint16_t>(
      rowStep - static_cast<uint16_t>(LayerStep::kWriteRowId) +
      static_cast<uint16_t>(LayerStep::kTestRowFilter)));
  console.tally().objects += objects;
}

// The pieces and texts of a converted folder, at their steps, on the
// run's console and channels; then the error that stopped it, if one did.
// The pieces go into the write blocks in runs, each at once with the
// checks of its steps, while they leave the blocks short of full; the
// piece that fills a block goes on its own with its step begun, so that a
// failing block stops at that piece's step as in the serial run.
void writeConverted(ConsolePort& console, FileChannels& channels,
                    FolderJob& job) {
  RunTally& tally = console.tally();
  const FolderOutput& output = job.output;
  PieceCursor cursors[kOutputs] = {{&output.chunks(kMifOutput)},
                                   {&output.chunks(kMidOutput)}};
  uint64_t* const tallied[kOutputs] = {&tally.points, &tally.objects};
  MarkedTally marked(tally, output.marks());
  auto text = output.texts().begin();
  const uint32_t events = output.events();
  uint32_t event = 0;
  while (event < events) {
    marked.at(event);
    if (text != output.texts().end() && text->event == event) {
      console.beginStep(text->step);
      if (text->line)
        console.printLine(text->text);
      else
        console.printText(text->text);
      ++text;
      ++event;
      continue;
    }
    // The run ends before the next text, and before the first piece of
    // either output that does not fit.
    uint32_t runEnd = text != output.texts().end() ? text->event : events;
    size_t fit[kOutputs] = {0, 0};
    for (int o = 0; o < kOutputs; ++o) {
      PieceCursor& cursor = cursors[o];
      if (cursor.done()) continue;
      const int ch = kOutputChannel[o];
      fit[o] =
          piecesThatFit(cursor, channels.pieceRoom(ch), channels.column(ch));
      const PieceChunk& chunk = cursor.current();
      // A run takes one chunk's bytes: it ends where the next chunk starts.
      if (cursor.piece + fit[o] < chunk.ends().size())
        runEnd = std::min(runEnd, chunk.info()[cursor.piece + fit[o]].event);
      else if (cursor.chunk + 1 < cursor.chunks->size())
        runEnd = std::min(runEnd,
                          (*cursor.chunks)[cursor.chunk + 1].info()[0].event);
    }
    if (runEnd == event) {
      // The next event is a piece that goes on its own.
      const int o =
          cursors[kMifOutput].nextEvent() == event ? kMifOutput : kMidOutput;
      PieceCursor& cursor = cursors[o];
      const PieceChunk& chunk = cursor.current();
      const PieceInfo& info = chunk.info()[cursor.piece];
      const uint32_t start = cursor.startOffset();
      const bool counted = kCountedAt[o][info.step] != 0;
      // Counted as the feature writer counts them, so that a run that ends
      // inside the folder has counted what it wrote: an object before the
      // check of its row's first piece, a point once its line is written.
      if (o == kMidOutput && counted) beginObject(console, info.step, 1);
      console.beginStep(info.step);
      channels.writePiece(kOutputChannel[o],
                          std::string_view(chunk.bytes.get() + start,
                                           chunk.ends()[cursor.piece] - start),
                          writeKindAtStep(info.step));
      if (o == kMifOutput && counted) ++tally.points;
      cursor.advance(1);
      ++event;
      continue;
    }
    // The pieces of each output before the run's end, and the step of the
    // last of them all.
    uint16_t lastStep = 0;
    uint32_t lastEvent = 0;
    size_t taken[kOutputs] = {0, 0};
    for (int o = 0; o < kOutputs; ++o) {
      const PieceCursor& cursor = cursors[o];
      if (cursor.done() || fit[o] == 0) continue;
      const PieceChunk& chunk = cursor.current();
      const auto first =
          chunk.info().begin() + static_cast<ptrdiff_t>(cursor.piece);
      taken[o] = static_cast<size_t>(
          std::partition_point(
              first, first + static_cast<ptrdiff_t>(fit[o]),
              [&](const PieceInfo& info) { return info.event < runEnd; }) -
          first);
      if (taken[o] != 0 && first[taken[o] - 1].event >= lastEvent) {
        lastEvent = first[taken[o] - 1].event;
        lastStep = first[taken[o] - 1].step;
      }
    }
    // A run broken off at its checks has written none of its pieces, as
    // one broken off at the check of its first: that has counted the
    // object whose row it begins.
    uint32_t early = 0;
    if (taken[kMidOutput] != 0 && cursors[kMidOutput].nextEvent() == event) {
      const PieceCursor& mid = cursors[kMidOutput];
      const PieceInfo& first = mid.current().info()[mid.piece];
      if (kCountedAt[kMidOutput][first.step] != 0) {
        early = 1;
        beginObject(console, first.step, early);
      }
    }
    console.beginSteps(runEnd - event, lastStep);
    for (int o = 0; o < kOutputs; ++o) {
      if (taken[o] == 0) continue;
      PieceCursor& cursor = cursors[o];
      const PieceChunk& chunk = cursor.current();
      const uint32_t start = cursor.startOffset();
      const size_t last = cursor.piece + taken[o] - 1;
      const uint32_t counted =
          countedIn(static_cast<OutputIndex>(o),
                    chunk.info().subspan(cursor.piece, taken[o])) -
          (o == kMidOutput ? early : 0);
      channels.appendPieces(kOutputChannel[o],
                            std::string_view(chunk.bytes.get() + start,
                                             chunk.ends()[last] - start),
                            std::span<const uint32_t>(
                                chunk.ends().data() + cursor.piece, taken[o]),
                            start, chunk.info()[last].column);
      *tallied[o] += counted;
      cursor.advance(taken[o]);
    }
    event = runEnd;
  }
  marked.finish(job.tally);
  arithmeticFlags() = job.flagsAfter;
  if (job.outcome == FolderJob::Outcome::kFailed) {
    if (job.errorStep != console.stepNumber()) console.beginStep(job.errorStep);
    std::rethrow_exception(job.error);
  }
}

// Waits for the worker of `job`, looking at the console all the while, so
// that a break, the end or the console going away is honoured at once.
void waitFor(ConsolePort& console, FolderWorkers& workers,
             const FolderJob& job) {
  while (!workers.waitFor(job, kWaitSlice)) console.checkWhileReading();
}

}  // namespace

void convertFoldersSideBySide(ConsolePort& console, FileChannels& channels,
                              std::string& folderText, const FolderJobs& jobs) {
  // Declared before the workers, so that they have stopped before the
  // jobs they work on go, and the pool before the jobs that give back to
  // it.  It keeps what the folders in the window use at a time, about two
  // chunks each (one an output).
  ChunkPool pool(chunkBytesFor(jobs.folderBytes), 4 * (jobs.workers + 1));
  std::deque<ListEntry> window;
  FolderWorkers workers(channels.fileSystem(), jobs.workers);
  bool listRead = false;
  // The folder list read ahead, one job for each worker and one more at
  // most, so that no worker waits while the writer writes a folder: what
  // is held stays within (workers + 1) x folderBytes.  A break or the end
  // met while reading goes on at once; an error of the list waits for its
  // turn.
  const auto readAhead = [&] {
    while (!listRead && window.size() <= jobs.workers) {
      ListEntry entry;
      entry.errorStep = step::kTestListEnd;
      try {
        if (channels.atEnd(channel::kFolderList)) {
          entry.end = true;
        } else {
          entry.errorStep = step::kReadFolderLine;
          std::string line;
          channels.readLine(channel::kFolderList, line);
          entry.job = std::make_unique<FolderJob>(std::move(line),
                                                  jobs.folderBytes, pool);
          workers.start(*entry.job);
        }
      } catch (const RunEnd&) {
        throw;
      } catch (const RuntimeError& raised) {
        if (raised.number == error::kInterrupted) throw;
        entry.error = std::current_exception();
      } catch (...) {
        entry.error = std::current_exception();
      }
      listRead = entry.end || entry.error;
      window.push_back(std::move(entry));
    }
  };

  for (;;) {
    readAhead();
    ListEntry& entry = window.front();
    console.beginStep(step::kTestListEnd);
    if (entry.end) break;
    if (entry.error && entry.errorStep == step::kTestListEnd)
      std::rethrow_exception(entry.error);
    console.beginStep(step::kReadFolderLine);
    if (entry.error) std::rethrow_exception(entry.error);
    FolderJob& job = *entry.job;
    folderText = job.folderText;
    console.beginStep(step::kShowFolder);
    console.printText(folderText);
    // A break that the wait below honours is the next check's, the first
    // caption's, as one folder after another meets it: that check comes
    // before the caption's step is recorded, so the run shows this
    // folder's step and no caption.
    // A folder that starts with flags that raise (left by the one before)
    // is converted here, where those flags are: its worker began without
    // them.
    const bool flagsLeft = flagsRaise(arithmeticFlags());
    if (flagsLeft)
      workers.cancel(job);
    else
      waitFor(console, workers, job);
    if (flagsLeft || job.outcome == FolderJob::Outcome::kTooLarge) {
      convertFolderLayers(console, channels, folderText);
      // A worker that had begun it stops at its next check; the job goes
      // only once it has.
      waitFor(console, workers, job);
    } else {
      writeConverted(console, channels, job);
    }
    ++console.tally().folders;
    console.beginStep(step::kNextFolder);
    window.pop_front();
  }
}

}  // namespace quelvane
