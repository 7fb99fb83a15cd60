// The file system of a POSIX machine under code page 932 paths.
//
// A path is split into components at "\" and "/" (a 0x5C that is the trail
// byte of a double-byte character belongs to that character), and each
// component is found in its folder by name: its UTF-8 form, else its raw
// bytes, else the one entry that equals either ignoring ASCII case.  The
// full path that comes out is the machine's own bytes.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "platform/charset.h"
#include "platform/file_system.h"
#include "platform/posix/io_loops.h"
#include "platform/posix/posix.h"
#include "values/values.h"

namespace quelvane {

namespace {

struct ErrorMapping {
  int systemCode;
  uint16_t onRead;
  uint16_t onWrite;
};

// The one table from system codes to run-time numbers.  Only an I/O error
// depends on the direction: a read fault when reading, a write fault (which
// shares its number with a full disk) when writing.
constexpr ErrorMapping kErrorTable[] = {
    {ENOENT, error::kFileNotFound, error::kFileNotFound},
    {ENOTDIR, error::kFileNotFound, error::kFileNotFound},
    {EEXIST, error::kFileExists, error::kFileExists},
    {EACCES, error::kAccessDenied, error::kAccessDenied},
    {EPERM, error::kAccessDenied, error::kAccessDenied},
    {EISDIR, error::kAccessDenied, error::kAccessDenied},
    {EROFS, error::kWriteProtected, error::kWriteProtected},
    {ENOSPC, error::kDiskFull, error::kDiskFull},
    {EDQUOT, error::kDiskFull, error::kDiskFull},
    {EFBIG, error::kDiskFull, error::kDiskFull},
    {EMFILE, error::kTooManyFiles, error::kTooManyFiles},
    {ENFILE, error::kTooManyFiles, error::kTooManyFiles},
    {ENOMEM, error::kOutOfMemory, error::kOutOfMemory},
    {ENAMETOOLONG, error::kBadFileName, error::kBadFileName},
    {EIO, error::kReadFailure, error::kDiskFull},
    {EINVAL, error::kIllegalCall, error::kIllegalCall},
};

// A drive letter names a device that this system does not have; "no such
// device" is the nearest system code, recorded with the invalid-drive number.
constexpr int kNoSuchDrive = ENODEV;

SystemFailure failureOf(int systemCode, IoDirection direction) {
  return {mapSystemError(systemCode, direction), systemCode};
}

// Shortens the file to `size` bytes and puts the write position there;
// the errno of a failure, or 0.
int cutBack(int fd, off_t size) {
  int result;
  do {
    result = ::ftruncate(fd, size);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return errno;
  if (::lseek(fd, size, SEEK_SET) < 0) return errno;
  return 0;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

struct SplitPath {
  bool fromRoot = false;
  std::vector<std::string_view> components;  // none empty
  // The text after the last separator (empty when the path ends with one).
  std::string_view last;
};

// Splits at the separators.  A lead byte takes its trail byte with it, so
// the 0x5C in a character such as 0x95 0x5C is no separator.
SplitPath splitPath(std::string_view path) {
  SplitPath split;
  split.fromRoot = !path.empty() && isSeparator(path[0]);
  size_t start = 0;
  size_t i = 0;
  auto take = [&](size_t end) {
    split.last = path.substr(start, end - start);
    if (!split.last.empty()) split.components.push_back(split.last);
  };
  while (i < path.size()) {
    if (cp932CharacterLength(path, i) == 2) {
      i += 2;
      continue;
    }
    if (isSeparator(path[i])) {
      take(i);
      start = i + 1;
    }
    ++i;
  }
  take(path.size());
  return split;
}

std::string joinPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// The folder above `path`, by its text: "/a/b" gives "/a", "/" stays "/".
void dropLastComponent(std::string& path) {
  size_t slash = path.find_last_of('/');
  path.erase(slash == 0 || slash == std::string::npos ? 1 : slash);
}

// The errno with which unlinkat would refuse to remove `name`, a regular
// file whose status is `file`, from the open folder `dir`, or 0; told
// without removing it.  The folder must let the process write and search
// it (a read-only file system and an immutable folder refuse writing
// too); in a sticky folder the file or the folder must be the process's
// own unless it is root's; an immutable or append-only file stays.
int removalRefusal(int dir, const char* name, const struct stat& file) {
  if (faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
  struct stat folder;
  if (fstat(dir, &folder) != 0) return errno;
  const uid_t self = geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && self != 0 && file.st_uid != self &&
      folder.st_uid != self)
    return EPERM;
  struct statx attributes;
  if (statx(dir, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &attributes) ==
      0) {
    const uint64_t kept = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if ((attributes.stx_attributes & attributes.stx_attributes_mask & kept) !=
        0)
      return EPERM;
  }
  return 0;
}

int currentFolder(std::string& path) {
  char* current = getcwd(nullptr, 0);  // glibc allocates what it needs
  if (current == nullptr) return errno;
  path = current;
  std::free(current);
  return 0;
}

class PosixFileSystem : public FileSystem {
 public:
  // Linux has no mandatory file sharing: the share mode holds nobody off.
  Opened openForInput(std::string_view path, FileShare) override {
    Opened opened;
    std::string full;
    opened.failure = resolve(path, /*keepLast=*/false, full);
    if (opened.failure) return opened;
    opened.foundName = std::move(foundName_);
    // O_NONBLOCK: a FIFO must not hold the open up; it is refused below.
    int fd;
    do {
      fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      opened.failure = failureOf(errno, IoDirection::kRead);
      return opened;
    }
    struct stat status;
    int problem = 0;
    if (fstat(fd, &status) != 0)
      problem = errno;
    else if (S_ISDIR(status.st_mode))
      problem = EISDIR;  // open() lets a folder be read; a file is meant
    else if (!S_ISREG(status.st_mode))
      problem = EACCES;  // a FIFO, socket or device has no length to read
    else if (fcntl(fd, F_SETFL, 0) != 0)
      problem = errno;
    if (problem != 0) {
      ::close(fd);
      opened.failure = failureOf(problem, IoDirection::kRead);
      return opened;
    }
    opened.handle = handleOfDescriptor(fd);
    opened.size = static_cast<uint64_t>(status.st_size);
    opened.fullPath = std::move(full);
    return opened;
  }

  Opened createNew(std::string_view path, FileShare) override {
    Opened opened;
    const Place place = targetOf(path);
    if ((opened.failure = place.failure)) return opened;
    Lookup existing = findEntry(place.folder, place.component);
    if (existing.error != ENOENT) {
      // Found (also as a case variant): the name is taken.
      opened.failure = failureOf(existing.error == 0 ? EEXIST : existing.error,
                                 IoDirection::kWrite);
      return opened;
    }
    std::string full = joinPath(place.folder, place.name);
    // O_EXCL: never replace a file, never follow a symbolic link here.
    int fd =
        ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      opened.failure = failureOf(errno, IoDirection::kWrite);
      return opened;
    }
    opened.handle = handleOfDescriptor(fd);
    opened.fullPath = std::move(full);
    return opened;
  }

  Transfer readAt(Handle handle, uint64_t offset, char* buffer,
                  size_t size) override {
    IoResult result =
        readFullyAt(::pread, descriptorOfHandle(handle), offset, buffer, size);
    Transfer transfer;
    transfer.bytes = result.bytes;
    if (result.error != 0)
      transfer.failure = failureOf(result.error, IoDirection::kRead);
    return transfer;
  }

  SystemFailure write(Handle handle, std::string_view bytes) override {
    return writeToFile(handle, bytes);
  }
  bool writesWithWriteToFile() const override { return true; }

  SystemFailure truncate(Handle handle, uint64_t size) override {
    if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
      return failureOf(EINVAL, IoDirection::kWrite);
    if (int error =
            cutBack(descriptorOfHandle(handle), static_cast<off_t>(size));
        error != 0)
      return failureOf(error, IoDirection::kWrite);
    return {};
  }

  SystemFailure removeRegularFile(std::string_view path) override {
    // A failure on the way is createNew's to report.
    Place place = placeOf(path);
    if (place.failure) return {};
    // The look and the removal go through one open folder: a folder on the
    // way that is swapped for a link to another one between the two (by a
    // user who owns it, when the run is root's) cannot move the removal of
    // a regular file into that other folder.
    struct stat status;
    int problem = 0;
    if (fstatat(place.dir, place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        S_ISREG(status.st_mode) &&
        ::unlinkat(place.dir, place.name.c_str(), 0) != 0 && errno != ENOENT)
      problem = errno;  // unlinkat never follows a link put there since
    ::close(place.dir);
    if (problem != 0) return failureOf(problem, IoDirection::kWrite);
    return {};
  }

  Replacement foreseeReplacement(std::string_view path) override {
    Replacement foreseen;
    Place place = placeOf(path);
    if ((foreseen.failure = place.failure)) return foreseen;
    struct stat status;
    int problem = 0;
    if (fstatat(place.dir, place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        S_ISREG(status.st_mode)) {
      foreseen.removes = true;
      problem = removalRefusal(place.dir, place.name.c_str(), status);
    }
    if (problem == 0) {
      // What createNew meets once that file is gone: another entry that
      // takes the name (its other form, another case), or a folder that
      // takes no new file.
      Lookup other = findEntry(place.folder, place.component,
                               foreseen.removes ? place.name : "");
      if (other.error == 0)
        problem = EEXIST;
      else if (other.error != ENOENT)
        problem = other.error;
      else if (!foreseen.removes &&
               faccessat(place.dir, ".", W_OK | X_OK, AT_EACCESS) != 0)
        problem = errno;
    }
    ::close(place.dir);
    if (problem != 0)
      foreseen.failure = failureOf(problem, IoDirection::kWrite);
    return foreseen;
  }

  bool isFolder(std::string_view path) override {
    std::string full;
    if (resolve(path, /*keepLast=*/false, full)) return false;
    struct stat status;
    return stat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }

  // A failing close has nothing left to retry: Linux releases the
  // descriptor either way, and every byte was written already.
  void close(Handle handle) override { ::close(descriptorOfHandle(handle)); }

  void remove(const std::string& fullPath) override {
    ::unlink(fullPath.c_str());
  }

 private:
  struct Lookup {
    std::string name;     // the entry's name on the disk
    int error = 0;        // 0: found; ENOENT: no such entry; else the failure
    bool byCase = false;  // found only ignoring ASCII case
  };

  // The name that a new file of this component gets: its UTF-8 form, or its
  // raw bytes when it is not valid code page 932.
  std::string nameOnDisk(std::string_view component) {
    std::optional<std::string> utf8 = decoder_.toUtf8(component);
    return utf8 ? *utf8 : std::string(component);
  }

  // Finds `component` in `folder`: the UTF-8 form exactly, else the raw
  // bytes exactly, else the one entry that equals either ignoring ASCII case
  // (two such entries: none is chosen).  The entry named `gone` counts as
  // not there.
  Lookup findEntry(const std::string& folder, std::string_view component,
                   std::string_view gone = {}) {
    std::string utf8 = nameOnDisk(component);
    std::string raw(component);
    std::vector<std::string> forms{utf8};
    if (raw != utf8) forms.push_back(raw);
    for (const std::string& form : forms) {
      if (form == gone) continue;
      struct stat status;
      if (lstat(joinPath(folder, form).c_str(), &status) == 0) return {form, 0};
      if (errno != ENOENT) return {{}, errno};
    }
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return {{}, errno};
    Lookup found{{}, ENOENT};
    int matches = 0;
    while (const dirent* entry = readdir(listing)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == ".." || name == gone) continue;
      if (equalsIgnoringAsciiCase(name, utf8) ||
          equalsIgnoringAsciiCase(name, raw)) {
        ++matches;
        found.name = name;
      }
    }
    closedir(listing);
    if (matches == 1) {
      found.error = 0;
      found.byCase = true;
    }
    return found;
  }

  // Where createNew(path) makes its file: the folder and the name there;
  // or the failure that stops the way to it.  placeOf opens the folder too
  // (no folder is open after a failure).
  struct Place {
    int dir = -1;
    std::string folder;          // as resolved
    std::string name;            // the file's name on the disk
    std::string_view component;  // the last component of the path
    SystemFailure failure;
  };
  Place targetOf(std::string_view path) {
    Place place;
    if ((place.failure = checkPath(path))) return place;
    SplitPath split = splitPath(path);
    if (split.last.empty() || split.last == "." || split.last == "..") {
      // No file name at the end: the path names a folder.
      place.failure = failureOf(EISDIR, IoDirection::kWrite);
      return place;
    }
    if ((place.failure = resolve(path, /*keepLast=*/true, place.folder)))
      return place;
    place.component = split.last;
    place.name = nameOnDisk(split.last);
    return place;
  }
  Place placeOf(std::string_view path) {
    Place place = targetOf(path);
    if (place.failure) return place;
    do {
      place.dir =
          ::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (place.dir < 0 && errno == EINTR);
    if (place.dir < 0) place.failure = failureOf(errno, IoDirection::kWrite);
    return place;
  }

  // What a path can be refused for before any folder is looked at.
  static SystemFailure checkPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos)
      return {error::kBadFileName, EINVAL};  // no name can hold a NUL
    if (beginsWithDriveLetter(path)) return {error::kBadDrive, kNoSuchDrive};
    if (path.empty()) return failureOf(ENOENT, IoDirection::kRead);
    return {};
  }

  // Resolves `path` to a full path in `full`: every component, or all but
  // the last one when `keepLast` (the name of a file to be created).
  SystemFailure resolve(std::string_view path, bool keepLast,
                        std::string& full) {
    if (SystemFailure failure = checkPath(path)) return failure;
    SplitPath split = splitPath(path);
    if (split.fromRoot) {
      full = "/";
    } else if (int error = currentFolder(full); error != 0) {
      return failureOf(error, IoDirection::kRead);
    }
    size_t count = split.components.size();
    if (keepLast && count > 0) --count;
    foundName_.clear();
    // Where the case fallback changed the path: the component's offset and
    // length in `path`, and its name on the disk.
    std::vector<std::tuple<size_t, size_t, std::string>> changed;
    for (size_t i = 0; i < count; ++i) {
      std::string_view component = split.components[i];
      if (component == ".") continue;
      if (component == "..") {
        dropLastComponent(full);
        continue;
      }
      Lookup entry = findEntry(full, component);
      if (entry.error != 0) return failureOf(entry.error, IoDirection::kRead);
      if (entry.byCase)
        changed.emplace_back(
            static_cast<size_t>(component.data() - path.data()),
            component.size(), entry.name);
      full = joinPath(full, entry.name);
    }
    if (!changed.empty()) {
      foundName_ = std::string(path);
      // From the last one back, so that the offsets before stay right.
      for (auto it = changed.rbegin(); it != changed.rend(); ++it)
        foundName_.replace(std::get<0>(*it), std::get<1>(*it),
                           cp932Form(std::get<2>(*it)));
    }
    return {};
  }

  // An entry's name on the disk as code page 932: its UTF-8 converted, or
  // its bytes as they are when they are not UTF-8 that code page 932 holds
  // (then they are most likely code page 932 already).
  std::string cp932Form(const std::string& name) {
    bool dropped = false;
    std::string converted = utf8Converter_.fromTyped(name, &dropped);
    return dropped ? name : converted;
  }

  Cp932Decoder decoder_;
  CharsetConverter utf8Converter_{Charset{}};
  // The found name of the last resolve(), for openForInput.
  std::string foundName_;
};

}  // namespace

uint16_t mapSystemError(int systemCode, IoDirection direction) {
  for (const ErrorMapping& mapping : kErrorTable)
    if (mapping.systemCode == systemCode)
      return direction == IoDirection::kRead ? mapping.onRead : mapping.onWrite;
  return error::kSystemFailure;
}

namespace {

// The failure of a write on `fd` that wrote `result.bytes` of its piece.
// A piece that the system took in part (a disk that filled in the middle
// of it) is taken back whole: the file then ends where the last whole
// piece ended, and its final 0x1A byte goes there, not after half a field.
[[gnu::noinline, gnu::cold]] SystemFailure failedWrite(int fd,
                                                       IoResult result) {
  if (result.bytes > 0) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    const off_t start = end - static_cast<off_t>(result.bytes);
    if (end >= 0 && start >= 0) cutBack(fd, start);
  }
  return failureOf(result.error, IoDirection::kWrite);
}

}  // namespace

// Small enough to be inlined where it is called: the call of write(2) and
// its test, and the failure's own call.
SystemFailure writeToFile(FileSystem::Handle handle, std::string_view bytes) {
  const int fd = descriptorOfHandle(handle);
  const IoResult result = writeFully(::write, fd, bytes);
  if (result.error == 0) [[likely]]
    return {};
  return failedWrite(fd, result);
}

std::unique_ptr<FileSystem> makePosixFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace quelvane
