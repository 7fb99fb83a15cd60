// The file system as the channels see it: open for input, create new, read
// at an offset, write, cut back, close, remove.  Failures come back as the
// run-time error number of their condition together with the system's own code;
// the channels decide where to raise them.
//
// Paths are code page 932 byte strings as the user and the data set write
// them: "\" and "/" both separate components, a leading separator starts at
// the root, and a component that does not exist with exactly its name is
// matched ignoring ASCII case when exactly one entry of its folder does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quelvane {

struct SystemFailure {
  uint16_t number = 0;  // run-time error number; 0: no failure
  int systemCode = 0;   // the system's own code of the failure
  explicit operator bool() const { return number != 0; }
};

enum class IoDirection { kRead, kWrite };

// Sorts a system error code into the condition that gives its run-time error
// number (EIO is a read fault when reading and a write fault when writing).
uint16_t mapSystemError(int systemCode, IoDirection direction);

// What other programs may do with a file while it is open.  A system
// without mandatory file sharing does not hold anybody off.
enum class FileShare { kRead, kWrite, kReadWrite, kNone };

class FileSystem {
 public:
  // An open file, as the system names it: only the file system that gave it
  // knows what it holds.
  enum class Handle : intptr_t { kNone = -1 };

  struct Opened {
    SystemFailure failure;
    Handle handle = Handle::kNone;
    uint64_t size = 0;     // length at opening; 0 for a new file
    std::string fullPath;  // as resolved, for removing the file again
    // The path as given, with each component that was found under another
    // letter case written as it is on the disk (code page 932 when it
    // converts); empty when every component was found as given.
    std::string foundName;
  };
  struct Transfer {
    SystemFailure failure;
    size_t bytes = 0;  // bytes read (fewer only at the end of the file)
  };

  virtual ~FileSystem() = default;
  // An existing file, for reading, opened for others as `share` says.
  virtual Opened openForInput(std::string_view path, FileShare share) = 0;
  // A new file, for writing; fails (64) when the name exists.
  virtual Opened createNew(std::string_view path, FileShare share) = 0;
  virtual Transfer readAt(Handle handle, uint64_t offset, char* buffer,
                          size_t size) = 0;
  // Writes every byte, or fails having written none of them: a write that
  // the system takes in part is continued, an interrupted one repeated, and
  // the part of a failed one is taken back.
  virtual SystemFailure write(Handle handle, std::string_view bytes) = 0;
  // Cuts the file back to its first `size` bytes, and the next write goes
  // there: a piece taken back.
  virtual SystemFailure truncate(Handle handle, uint64_t size) = 0;
  // Whether write is writeToFile, which callers may then call directly.
  virtual bool writesWithWriteToFile() const { return false; }
  virtual void close(Handle handle) = 0;
  virtual void remove(const std::string& fullPath) = 0;
  // Removes the file that createNew(path) would create, when it exists as a
  // regular file of exactly that name; a symbolic link, a folder, or a name
  // that only matches ignoring case is left, so that createNew refuses it.
  // A failure to remove comes back; a name that is not there is none.  A
  // file system that cannot remove keeps every file.
  virtual SystemFailure removeRegularFile(std::string_view path) {
    (void)path;
    return {};
  }
  // What removeRegularFile(path) and then createNew(path) would meet, told
  // without changing anything: whether a file would be removed, and the
  // failure that its removal or the creation after it would meet, as far
  // as the system tells it beforehand (a full disk, for one, shows only
  // when the file is made).  A file system that cannot remove foresees
  // nothing.
  struct Replacement {
    bool removes = false;
    SystemFailure failure;
  };
  virtual Replacement foreseeReplacement(std::string_view path) {
    (void)path;
    return {};
  }
  // Whether the path names a folder that is there.  A file system that
  // cannot tell takes every folder to be there.
  virtual bool isFolder(std::string_view path) {
    (void)path;
    return true;
  }
};

// The write of the machine's own file system (the one the process is given
// at start-up), as a plain function: the one call of a write on the
// per-point path, made directly where writesWithWriteToFile says so.
SystemFailure writeToFile(FileSystem::Handle handle, std::string_view bytes);

}  // namespace quelvane
