// Folders converted side by side: each folder of the list on one of N
// worker threads, into memory, and written by one writer (the run's own
// thread) in the order of the list, so that both files and the console get
// exactly the bytes of a run that converts one folder after another.
//
// A worker converts its folder with the layers' own code over channels of
// its own: the arc files are read through the run's file system, and the
// pieces for the .mif and .mid files, and the captions for the console,
// are kept in order with the step that made each, and for each piece its
// end and the channel's column after it.  The writer then writes those
// pieces on the run's channels: runs of them go into the write blocks at
// once, with the checks of their steps taken together, and the piece that
// fills a block goes on its own with its step begun, so that the checks,
// the break, a failing write and the step numbers are the run's own.
// The writer holds one folder more than there are workers, so that no
// worker waits while it writes.  An error that stopped a worker's folder is
// carried with its pieces and raised by the writer where that folder's
// pieces end, at the step that met it.  What a worker holds is bounded: a
// folder whose pieces would pass the bound is dropped by its worker and
// converted by the writer itself, in its turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/platform.h"
#include "textio/textio.h"

namespace quelvane {

// How many folders are converted side by side (1: one after another, on
// the run's thread alone), and how many bytes a worker may hold for one
// folder.
struct FolderJobs {
  unsigned workers = 1;
  size_t folderBytes = size_t{64} << 20;
};

// A file system that one thread at a time may call: every call of the one
// it stands for is made under a lock, so that the writer and the workers
// can share a file system that keeps state of its own.  Where the one it
// stands for writes with writeToFile, which keeps no state, the channels
// call that directly, outside the lock: the writer's block writes then
// hold no worker's reads up while they go out.
class LockedFileSystem final : public FileSystem {
 public:
  explicit LockedFileSystem(FileSystem& files) : files_(files) {}

  Opened openForInput(std::string_view path, FileShare share) override;
  Opened createNew(std::string_view path, FileShare share) override;
  Transfer readAt(Handle handle, uint64_t offset, char* buffer,
                  size_t size) override;
  SystemFailure write(Handle handle, std::string_view bytes) override;
  SystemFailure truncate(Handle handle, uint64_t size) override;
  void close(Handle handle) override;
  void remove(const std::string& fullPath) override;
  SystemFailure removeRegularFile(std::string_view path) override;
  bool isFolder(std::string_view path) override;
  bool writesWithWriteToFile() const override {
    return files_.writesWithWriteToFile();
  }

 private:
  FileSystem& files_;
  std::mutex lock_;
};

// The folder loop of the run (steps 72 to 322 for every line of the folder
// list on channel 1) with the folders converted on `jobs.workers` worker
// threads; `folderText` holds each line in turn, as the loop's own does.
// The files, the console and the steps are those of the loop that converts
// one folder after another.
void convertFoldersSideBySide(ConsolePort& console, FileChannels& channels,
                              std::string& folderText, const FolderJobs& jobs);

}  // namespace quelvane
