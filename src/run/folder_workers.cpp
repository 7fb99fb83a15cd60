#include "run/folder_workers.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <new>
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

// What a folder's conversion did, in order: a piece written on the .mif
// or the .mid channel, or a text shown on the console with or without a
// line end; each with the step that did it and the length of its bytes.
enum class EventKind : uint8_t { kMifPiece, kMidPiece, kText, kLine };
struct FolderEvent {
  uint32_t length;
  uint16_t step;
  EventKind kind;
  bool newChunk;  // its bytes start the next chunk
};

// Thrown by a worker's file system when the folder's pieces would pass
// the bound, and by its console when the run is ending.
struct FolderTooLarge {};
struct WorkerStopped {};

// The bytes of a folder's events, in chunks of a fixed size (a piece never
// spans two), so that what is held grows by one chunk at a time and never
// by a copy of everything held.
class FolderOutput {
 public:
  explicit FolderOutput(size_t bound)
      : bound_(bound),
        chunkBytes_(std::clamp<size_t>(bound / 16, 4096, size_t{1} << 20)) {}

  void add(EventKind kind, uint16_t step, std::string_view bytes) {
    bool newChunk = false;
    if (chunks_.empty() || lastChunkBytes_ - used_ < bytes.size()) {
      newChunk = !chunks_.empty();
      const size_t size = std::max(chunkBytes_, bytes.size());
      if (heldBytes() + size > bound_) throw FolderTooLarge{};
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      held_ += size;
      lastChunkBytes_ = size;
      used_ = 0;
    }
    if (heldBytes() + sizeof(FolderEvent) > bound_) throw FolderTooLarge{};
    std::copy(bytes.begin(), bytes.end(), chunks_.back().get() + used_);
    used_ += bytes.size();
    events_.push_back(
        {static_cast<uint32_t>(bytes.size()), step, kind, newChunk});
  }
  void clear() {
    events_.clear();
    events_.shrink_to_fit();
    chunks_.clear();
    held_ = lastChunkBytes_ = used_ = 0;
  }

  // Calls `each(event, bytes)` for every event in order.
  template <typename Each>
  void forEach(Each&& each) const {
    size_t chunk = 0, at = 0;
    for (const FolderEvent& event : events_) {
      if (event.newChunk) {
        ++chunk;
        at = 0;
      }
      each(event, std::string_view(chunks_[chunk].get() + at, event.length));
      at += event.length;
    }
  }

 private:
  size_t heldBytes() const {
    return held_ + events_.size() * sizeof(FolderEvent);
  }

  size_t bound_;
  size_t chunkBytes_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::deque<FolderEvent> events_;  // grows by blocks, never by copying
  size_t held_ = 0;                 // the bytes of the chunks
  size_t lastChunkBytes_ = 0;       // the size of the last chunk
  size_t used_ = 0;                 // its bytes in use
};

// One folder of the list, as a worker leaves it for the writer.
struct FolderJob {
  enum class Outcome { kPending, kConverted, kFailed, kTooLarge, kStopped };

  FolderJob(std::string text, size_t bound)
      : folderText(std::move(text)), output(bound) {}

  const std::string folderText;
  FolderOutput output;
  // Set by the worker before it sets the outcome; read by the writer after.
  Outcome outcome = Outcome::kPending;  // under the workers' lock
  std::exception_ptr error;             // kFailed: what stopped the folder
  uint16_t errorStep = 0;               // kFailed: the step that met it
  RunTally tally;                       // what the conversion counted
  unsigned flagsAfter = 0;              // the arithmetic flags it left
};

// The console of a worker: what the layers show goes into the folder's
// events; its checks only look whether the run is ending.
class WorkerConsole final : public ConsolePort {
 public:
  WorkerConsole(FolderOutput& output, const std::atomic<bool>& stopping)
      : output_(output), stopping_(stopping) {}

  void printText(std::string_view text) override {
    output_.add(EventKind::kText, stepNumber(), text);
  }
  void printLine(std::string_view text) override {
    output_.add(EventKind::kLine, stepNumber(), text);
  }
  std::string promptLine(std::string_view, AnswerRule) override {
    throw std::logic_error("a folder's conversion asks for nothing");
  }
  void setCloseReason(EndReason) override {}
  void checkWhileReading() override {
    if (stopping_.load(std::memory_order_relaxed)) throw WorkerStopped{};
  }

 protected:
  void processEvents(uint16_t) override {
    countdown_ = kCountdownReload;
    checkWhileReading();
  }

 private:
  static constexpr int kCountdownReload = 10;
  FolderOutput& output_;
  const std::atomic<bool>& stopping_;
};

// The file system of a worker: the arc files are the run's (through its
// file system), and the two outputs are the folder's events.
class WorkerFiles final : public FileSystem {
 public:
  static constexpr std::string_view kMifName = "mif";
  static constexpr std::string_view kMidName = "mid";

  WorkerFiles(FileSystem& files, FolderOutput& output,
              const ConsolePort& console)
      : files_(files), output_(output), console_(console) {}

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
  SystemFailure write(Handle handle, std::string_view bytes) override {
    output_.add(
        handle == kMifHandle ? EventKind::kMifPiece : EventKind::kMidPiece,
        console_.stepNumber(), bytes);
    return {};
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
  FolderOutput& output_;
  const ConsolePort& console_;
};

constexpr int kOutput = static_cast<int>(OpenMode::kOutput);

// Converts the folder of `job` as the run's folder loop would, into the
// job's events; gives how it ended.
FolderJob::Outcome convertFolder(FileSystem& files, FolderJob& job,
                                 const std::atomic<bool>& stopping) {
  WorkerConsole console(job.output, stopping);
  WorkerFiles workerFiles(files, job.output, console);
  FileChannels channels(workerFiles);
  channels.watchReads(console);
  arithmeticFlags() = 0;
  FolderJob::Outcome outcome = FolderJob::Outcome::kConverted;
  try {
    channels.openChannel(WorkerFiles::kMifName, kOutput, kShareRead,
                         channel::kMif);
    channels.openChannel(WorkerFiles::kMidName, kOutput, kShareRead,
                         channel::kMid);
    for (const LayerSpec& layer : kLayerTable)
      convertLayer(console, channels, layer, job.folderText);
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
    // Short of memory, as the run's own catcher knows it.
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

// The step that follows the folder's text: its first layer's caption.
constexpr uint16_t kFirstCaptionStep = static_cast<uint16_t>(
    kLayerStepBases[0] + static_cast<uint16_t>(LayerStep::kShowCaption));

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

// The pieces and texts of a converted folder, at their steps, on the
// run's console and channels; then the error that stopped it, if one did.
void writeConverted(ConsolePort& console, FileChannels& channels,
                    FolderJob& job) {
  RunTally& tally = console.tally();
  job.output.forEach([&](const FolderEvent& event, std::string_view bytes) {
    console.beginStep(event.step);
    switch (event.kind) {
      case EventKind::kMifPiece:
        channels.writePiece(channel::kMif, bytes, writeKindAtStep(event.step));
        // Counted as the feature writer counts them, so that a run that
        // ends inside the folder has counted what it wrote.
        if (layerStepAt(event.step) == LayerStep::kWriteY) ++tally.points;
        break;
      case EventKind::kMidPiece:
        if (layerStepAt(event.step) == LayerStep::kWriteRowId) ++tally.objects;
        channels.writePiece(channel::kMid, bytes, writeKindAtStep(event.step));
        break;
      case EventKind::kText:
        console.printText(bytes);
        break;
      case EventKind::kLine:
        console.printLine(bytes);
        break;
    }
  });
  // The records and files of the folder are counted once its pieces are
  // written.
  tally.files += job.tally.files;
  tally.records += job.tally.records;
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
  // jobs they work on go.
  std::deque<ListEntry> window;
  FolderWorkers workers(channels.fileSystem(), jobs.workers);
  bool listRead = false;
  // The folder list read ahead, one job for each worker at most: what is
  // held stays within workers x folderBytes.  A break or the end met while
  // reading goes on at once; an error of the list waits for its turn.
  const auto readAhead = [&] {
    while (!listRead && window.size() < jobs.workers) {
      ListEntry entry;
      entry.errorStep = step::kTestListEnd;
      try {
        if (channels.atEnd(channel::kFolderList)) {
          entry.end = true;
        } else {
          entry.errorStep = step::kReadFolderLine;
          std::string line;
          channels.readLine(channel::kFolderList, line);
          entry.job =
              std::make_unique<FolderJob>(std::move(line), jobs.folderBytes);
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
    // The text is shown after the check of its step: what the wait below
    // honours is the next check's, the first caption's, as one folder
    // after another meets it.
    console.recordStep(kFirstCaptionStep);
    // A folder that starts with flags that raise (left by the one before)
    // is converted here, where those flags are: its worker began without
    // them.
    const bool flagsLeft = flagsRaise(arithmeticFlags());
    if (!flagsLeft) waitFor(console, workers, job);
    if (flagsLeft || job.outcome == FolderJob::Outcome::kTooLarge) {
      for (const LayerSpec& layer : kLayerTable)
        convertLayer(console, channels, layer, folderText);
      // Its worker may still be at it: the job goes only once it is done.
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
