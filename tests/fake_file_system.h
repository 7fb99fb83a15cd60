// An in-memory file system for the tests and the benchmarks: files are byte
// strings by path, and a test can make a write or a read fail, give the
// disk a number of bytes it still takes, or count the system calls that the
// channels make.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "platform/platform.h"

namespace quelvane::testing {

class FakeFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  int reads = 0;   // readAt calls
  int writes = 0;  // write calls
  // The write with this number (1-based) fails with `writeFailure`.
  int failWriteNumber = 0;
  SystemFailure writeFailure{67, 28 /* ENOSPC */};
  // Every read fails with this when set.
  SystemFailure readFailure{};
  int closes = 0;
  // The bytes that the disk still takes, over all files.
  uint64_t spaceLeft = UINT64_MAX;
  int truncates = 0;
  // False: writes are counted in writtenBytes and not kept (for long runs).
  bool keepWrites = true;
  uint64_t writtenBytes = 0;
  // The share mode of the last opening of each path.
  std::map<std::string, FileShare> shares;

  Opened openForInput(std::string_view path, FileShare share) override {
    Opened result;
    shares[std::string(path)] = share;
    auto it = files.find(std::string(path));
    if (it == files.end()) {
      result.failure = {63, 2 /* ENOENT */};
      return result;
    }
    result.handle = handleFor(it->first);
    result.size = it->second.size();
    result.fullPath = "/fake/" + it->first;
    return result;
  }
  Opened createNew(std::string_view path, FileShare share) override {
    Opened result;
    std::string name(path);
    shares[name] = share;
    if (files.count(name)) {
      result.failure = {64, 17 /* EEXIST */};
      return result;
    }
    files[name] = "";
    result.handle = handleFor(name);
    result.fullPath = "/fake/" + name;
    return result;
  }
  Transfer readAt(Handle handle, uint64_t offset, char* buffer,
                  size_t size) override {
    ++reads;
    Transfer result;
    if (readFailure) {
      result.failure = readFailure;
      return result;
    }
    const std::string& content = files[names[handle]];
    if (offset < content.size()) {
      result.bytes = std::min<size_t>(size, content.size() - offset);
      std::memcpy(buffer, content.data() + offset, result.bytes);
    }
    return result;
  }
  SystemFailure write(Handle handle, std::string_view bytes) override {
    ++writes;
    if (writes == failWriteNumber) return writeFailure;
    // A write that does not fit fails whole, as the real one (which takes
    // back what it took of it) does.
    if (bytes.size() > spaceLeft) return writeFailure;
    spaceLeft -= bytes.size();
    writtenBytes += bytes.size();
    if (keepWrites) files[names[handle]].append(bytes);
    return {};
  }
  SystemFailure truncate(Handle handle, uint64_t size) override {
    ++truncates;
    std::string& content = files[names[handle]];
    if (size < content.size()) {
      spaceLeft += content.size() - size;
      content.resize(size);
    }
    return {};
  }
  void close(Handle) override { ++closes; }
  void remove(const std::string& fullPath) override {
    files.erase(fullPath.substr(6));
  }

 private:
  Handle handleFor(const std::string& name) {
    const Handle handle = static_cast<Handle>(nextHandle++);
    names[handle] = name;
    return handle;
  }
  std::map<Handle, std::string> names;
  intptr_t nextHandle = 3;
};

}  // namespace quelvane::testing
