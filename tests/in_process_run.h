// The conversion run inside the test's own process, as the program runs
// it, over a file system of the test's choice: the real one, which records
// where each output file's pieces end and can play a disk that fills.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "fake_settings.h"
#include "platform/platform.h"
#include "platform/posix/posix.h"
#include "program_runner.h"

namespace quelvane::testing {

// The real file system, with the size of each output file after each of
// its writes: the places where a kill may leave it.  Optionally a disk
// that takes only so many bytes more in the files it creates: a write that
// does not fit fails whole, as a real one that the file system takes back.
class PieceRecorder : public FileSystem {
 public:
  std::map<std::string, std::set<uint64_t>> ends;  // by the created path
  uint64_t spaceLeft = UINT64_MAX;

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
    const bool created = names_.count(handle) != 0;
    if (created && bytes.size() > spaceLeft) return {67, ENOSPC};
    SystemFailure failure = real_->write(handle, bytes);
    if (!failure && created) {
      spaceLeft -= bytes.size();
      sizes_[handle] += bytes.size();
      ends[names_[handle]].insert(sizes_[handle]);
    }
    return failure;
  }
  SystemFailure truncate(Handle handle, uint64_t size) override {
    SystemFailure failure = real_->truncate(handle, size);
    if (!failure && sizes_.count(handle) && size < sizes_[handle]) {
      spaceLeft += sizes_[handle] - size;
      sizes_[handle] = size;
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

struct InProcessRun {
  int status = -1;
  std::string shown;  // the console's text, in UTF-8
  std::vector<std::vector<RecordValue>> records;
  RunResult result;  // how it ended
};

// The conversion run in this process, as the program runs it, with the
// answers "09", "out" and Enter, over `files`.
inline InProcessRun runInProcess(const ScratchFolder& folder, FileSystem& files,
                                 const RunOptions& options) {
  FakeSettings settings;
  int answers[2];
  EXPECT_EQ(pipe(answers), 0);
  EXPECT_EQ(::write(answers[1], "09\nout\n\n", 8), 8);
  close(answers[1]);
  FILE* shown = std::tmpfile();
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  InProcessRun run;
  {
    std::unique_ptr<ConsoleDevice> console =
        makeScriptedConsole(answers[0], fileno(shown), Charset{});
    run.result = runProgram(*console, files, settings, options);
    run.status = run.result.status;
  }
  std::filesystem::current_path(previous);
  close(answers[0]);
  std::rewind(shown);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, shown)) > 0)
    run.shown.append(buffer, got);
  std::fclose(shown);
  run.records = settings.records;
  return run;
}

}  // namespace quelvane::testing
