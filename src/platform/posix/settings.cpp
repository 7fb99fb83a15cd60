// Settings files on a POSIX machine.
#include "platform/settings.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "platform/charset.h"
#include "platform/common/ini_text.h"
#include "platform/posix/console_signals.h"
#include "platform/posix/io_loops.h"
#include "platform/posix/posix.h"
#include "platform/posix/trusted_path.h"

#ifndef QUELVANE_SYSCONFDIR
#define QUELVANE_SYSCONFDIR "/etc"
#endif

namespace quelvane {

namespace {

constexpr std::string_view kFileInFolder = "quelvane/settings.ini";
// Far more than a settings file ever holds besides its error record: a file
// with more is not one of the program's, and the record leaves it alone.
// The record itself does not count, so that the program's own values are
// always updated, whatever has piled up among them.
constexpr size_t kMaxSettingsBytes = size_t{1} << 20;
// A larger file is not read, and so not replaced either: nothing of it is
// lost.
constexpr uint64_t kMaxReadBytes = uint64_t{16} << 20;

bool isAbsolute(std::string_view path) {
  return !path.empty() && path[0] == '/';
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

enum class ReadOutcome { kRead, kMissing, kUnusable };

// The whole of a regular file, `name` in the folder `at`.  O_NONBLOCK: a
// FIFO in the file's place must not hold the program up.
ReadOutcome readWholeFile(int at, const std::string& name, std::string& text,
                          struct stat* found = nullptr, int flags = 0) {
  int fd;
  do {
    fd = ::openat(at, name.c_str(),
                  O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kUnusable;
  struct stat status;
  ReadOutcome outcome = ReadOutcome::kUnusable;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<uint64_t>(status.st_size) <= kMaxReadBytes) {
    text.assign(static_cast<size_t>(status.st_size), '\0');
    const IoResult read = readFullyAt(::pread, fd, 0, text.data(), text.size());
    if (read.error == 0) {
      text.resize(read.bytes);
      outcome = ReadOutcome::kRead;
      if (found) *found = status;
    }
  }
  ::close(fd);
  return outcome;
}

// A file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// An entry itself, a symbolic link too, for looking at and as the folder of
// the *at calls.
constexpr int kEntryFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;

bool isOwn(const struct stat& status) { return status.st_uid == ::geteuid(); }

bool isOwn(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && isOwn(status);
}

// The text of the symbolic link open as `link`; empty when it cannot be read.
std::string linkText(int link) {
  char text[PATH_MAX];
  const ssize_t size = ::readlinkat(link, "", text, sizeof text);
  if (size <= 0 || static_cast<size_t>(size) >= sizeof text) return {};
  return std::string(text, static_cast<size_t>(size));
}

// Opens the folder `path` from the folder `start` (from the root when the
// path is absolute) one component at a time, so that the folder looked at
// is the folder used.  A symbolic link on the way is followed only when it
// is the effective user's or root's: another user's link could lead a run
// as root into any folder.  With `make`, a missing folder is made, private
// to the user as settings folders are, but only inside a folder of the
// effective user's: root would lock a user out of a folder it made in the
// user's home.  Not open when the path leads to no folder or `links` runs
// out.
Descriptor openFolder(int start, std::string_view path, bool make, int& links) {
  std::vector<std::string> rest;  // the next component last
  const auto push = [&rest](std::string_view more) {
    pushPathComponents(more, rest);
  };
  const bool absolute = isAbsolute(path);
  Descriptor folder(::openat(absolute ? AT_FDCWD : start, absolute ? "/" : ".",
                             O_PATH | O_DIRECTORY | O_CLOEXEC));
  push(path);
  while (folder.ok() && !rest.empty()) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    Descriptor next(::openat(folder.get(), name.c_str(), kEntryFlags));
    if (!next.ok() && errno == ENOENT && make && isOwn(folder.get()) &&
        (::mkdirat(folder.get(), name.c_str(), 0700) == 0 || errno == EEXIST))
      next = Descriptor(::openat(folder.get(), name.c_str(), kEntryFlags));
    struct stat status;
    if (!next.ok() || ::fstat(next.get(), &status) != 0) return Descriptor();
    if (S_ISLNK(status.st_mode)) {
      if ((!isOwn(status) && status.st_uid != 0) || --links < 0)
        return Descriptor();
      const std::string target = linkText(next.get());
      if (target.empty()) return Descriptor();
      if (isAbsolute(target))
        folder = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      push(target);
      continue;
    }
    if (!S_ISDIR(status.st_mode)) return Descriptor();
    folder = std::move(next);
  }
  return folder;
}

// Where the per-user file is: its folder, open, and its name there.
struct FilePlace {
  Descriptor folder;
  std::string name;
};

// The place of the file `path`.  A symbolic link at the file is followed
// only when it is the effective user's (a settings file kept elsewhere and
// linked in is replaced where it is), and the folder that holds the file
// must be the effective user's: root run with a user's HOME (sudo keeps it)
// must not replace what that user could have put there.  None when the link
// leads nowhere.  With `make`, the folders of `path` that are missing are
// made.
std::optional<FilePlace> placeOf(const std::string& path, bool make) {
  int links = kMaxLinks;
  const size_t slash = path.find_last_of('/');
  FilePlace place{openFolder(AT_FDCWD, parentOf(path), make, links),
                  path.substr(slash + 1)};
  bool followed = false;
  while (true) {
    if (!place.folder.ok() || !isOwn(place.folder.get()) ||
        place.name.empty() || place.name == "." || place.name == "..")
      return std::nullopt;
    Descriptor entry(
        ::openat(place.folder.get(), place.name.c_str(), kEntryFlags));
    struct stat status;
    if (!entry.ok()) {
      if (errno == ENOENT && !followed) return place;
      return std::nullopt;
    }
    if (::fstat(entry.get(), &status) != 0) return std::nullopt;
    if (!S_ISLNK(status.st_mode)) return place;
    if (!isOwn(status) || --links < 0) return std::nullopt;
    const std::string target = linkText(entry.get());
    const size_t end = target.find_last_of('/');
    if (target.empty()) return std::nullopt;
    const std::string folder = end == std::string::npos ? "."
                               : end == 0               ? "/"
                                                        : target.substr(0, end);
    place.folder = openFolder(place.folder.get(), folder, false, links);
    place.name = target.substr(end + 1);
    followed = true;
  }
}

// The lock of one file's record: an exclusive flock on the file's name with
// ".lock" added, in the same folder, taken around reading, changing and
// replacing the file, so that two records written at once do not lose one.
// The lock file is the effective user's, as the folder is.  It is removed
// before the lock is let go; whoever then gets the lock of the removed file
// sees that the name no longer leads to it and tries again.
class RecordLock {
 public:
  // Waits for the lock at most `wait`, in short slices, and gives up at
  // once when a signal that ends the run (or any other of the console's)
  // is pending: the record is passed over rather than hold up the end.
  RecordLock(const FilePlace& place, std::chrono::milliseconds wait)
      : folder_(place.folder.get()), name_(place.name + ".lock") {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Each round opens the lock file anew: the one locked before was
    // removed by the writer that held it.
    for (bool first = true;
         first || std::chrono::steady_clock::now() < deadline; first = false) {
      Descriptor lock(::openat(
          folder_, name_.c_str(),
          O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
          0600));
      struct stat status;
      if (!lock.ok() || ::fstat(lock.get(), &status) != 0 ||
          !S_ISREG(status.st_mode) || !isOwn(status))
        return;
      while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            console_signals::anyPending() ||
            std::chrono::steady_clock::now() >= deadline)
          return;
        // A signal cuts the slice short.
        const struct timespec slice = {0, kSliceNanoseconds};
        ::nanosleep(&slice, nullptr);
      }
      struct stat named;
      if (::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          named.st_dev == status.st_dev && named.st_ino == status.st_ino) {
        lock_ = std::move(lock);
        return;
      }
    }
  }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;
  ~RecordLock() {
    if (lock_.ok()) ::unlinkat(folder_, name_.c_str(), 0);
  }
  bool held() const { return lock_.ok(); }

 private:
  // A hundredth of a second: a signal is noticed within a slice even when
  // it comes just before the sleep begins.
  static constexpr long kSliceNanoseconds = 10'000'000;
  int folder_;
  std::string name_;
  Descriptor lock_;
};

// Replaces the file at `place` with `text`: written to a new file in the
// same folder, flushed to the disk, then renamed over the old one, so that
// a crash leaves the old file or the new one, never a part of either.  The
// new file has one name per file, its name with ".new" added; the record
// lock makes it this writer's alone, and a leftover of a write that was
// killed is removed first, so that nothing piles up.
void replaceFile(const FilePlace& place, const std::string& text, mode_t mode,
                 const uid_t* owner, const gid_t* group) {
  const int folder = place.folder.get();
  const std::string temporary = place.name + ".new";
  if (::unlinkat(folder, temporary.c_str(), 0) != 0 && errno != ENOENT) return;
  const int fd =
      ::openat(folder, temporary.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  bool written = ::fchmod(fd, mode) == 0 &&
                 writeFully(::write, fd, text).error == 0 && ::fsync(fd) == 0;
  // Root replacing a file of another user's in its own folder leaves it
  // that user's.
  if (written && owner && group && ::geteuid() == 0)
    written = ::fchown(fd, *owner, *group) == 0;
  written = ::close(fd) == 0 && written;
  if (!written ||
      ::renameat(folder, temporary.c_str(), folder, place.name.c_str()) != 0) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return;
  }
  // The rename itself is made durable by flushing the folder.
  const int flushed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (flushed >= 0) {
    ::fsync(flushed);
    ::close(flushed);
  }
}

// The text as it is stored: UTF-8, on one line.  None when it is not code
// page 932.
std::optional<std::string> storedText(const RecordValue& value) {
  if (const int32_t* number = std::get_if<int32_t>(&value.value))
    return std::to_string(*number);
  Cp932Decoder decoder;
  std::optional<std::string> utf8 =
      decoder.toUtf8(std::get<std::string>(value.value));
  if (!utf8) return std::nullopt;
  std::erase_if(*utf8, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  return utf8;
}

class FileSettings final : public Settings {
 public:
  FileSettings(SettingsPlaces places, std::chrono::milliseconds lockWait)
      : places_(std::move(places)), lockWait_(lockWait) {}

  // Only a file that no one but root and the effective user can have
  // written: XDG_CONFIG_DIRS may lead a run as root (sudo -E keeps it) into
  // a user's folder, whose settings would name the library root loads.
  std::optional<std::string> machineText(std::string_view section,
                                         std::string_view name) override {
    for (const std::string& file : places_.machineFiles)
      if (isTrustedFile(file))
        if (std::optional<std::string> text = textIn(file, section, name))
          return text;
    return std::nullopt;
  }

  // Only a file of the effective user's, found as the record would be
  // written: run as root with a user's HOME, the user's choices (the
  // message library to load, for one) are not root's.
  std::optional<std::string> userText(std::string_view section,
                                      std::string_view name) override {
    if (places_.userFile.empty()) return std::nullopt;
    try {
      const std::optional<FilePlace> place = placeOf(places_.userFile, false);
      std::string text;
      struct stat status;
      if (!place ||
          readWholeFile(place->folder.get(), place->name, text, &status,
                        O_NOFOLLOW) != ReadOutcome::kRead ||
          !isOwn(status))
        return std::nullopt;
      return IniText(text).value(section, name);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  void writeErrorRecord(const std::vector<RecordValue>& values) override {
    // Nothing that fails here may stop the report.
    try {
      write(values);
    } catch (const std::exception&) {
    }
  }

 private:
  static std::optional<std::string> textIn(const std::string& file,
                                           std::string_view section,
                                           std::string_view name) {
    try {
      std::string text;
      if (readWholeFile(AT_FDCWD, file, text) != ReadOutcome::kRead)
        return std::nullopt;
      return IniText(text).value(section, name);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  void write(const std::vector<RecordValue>& values) {
    if (places_.userFile.empty()) return;
    const std::optional<FilePlace> place = placeOf(places_.userFile, true);
    if (!place) return;
    const RecordLock lock(*place, lockWait_);
    if (!lock.held()) return;
    std::string text;
    struct stat status {};
    const ReadOutcome read = readWholeFile(place->folder.get(), place->name,
                                           text, &status, O_NOFOLLOW);
    // A file that is there but cannot be read is left alone: replacing it
    // would lose what it holds.
    if (read == ReadOutcome::kUnusable) return;
    IniText settings(text);
    if (settings.bytesOutside(kErrorRecordSection) > kMaxSettingsBytes) return;
    for (const RecordValue& value : values)
      if (std::optional<std::string> stored = storedText(value))
        settings.setValue(kErrorRecordSection, value.name, *stored);
    const bool existed = read == ReadOutcome::kRead;
    replaceFile(*place, settings.text(),
                existed ? status.st_mode & 07777 : mode_t{0600},
                existed ? &status.st_uid : nullptr,
                existed ? &status.st_gid : nullptr);
  }

  SettingsPlaces places_;
  std::chrono::milliseconds lockWait_;
};

void addOnce(std::vector<std::string>& files, std::string file) {
  if (std::find(files.begin(), files.end(), file) == files.end())
    files.push_back(std::move(file));
}

std::string_view variable(const char* name) {
  const char* value = ::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

SettingsPlaces settingsPlacesFor(const SettingsEnvironment& environment,
                                 const std::vector<std::string>& fixedFolders) {
  SettingsPlaces places;
  if (isAbsolute(environment.configHome))
    places.userFile = joined(environment.configHome, kFileInFolder);
  else if (isAbsolute(environment.home))
    places.userFile =
        joined(joined(environment.home, ".config"), kFileInFolder);

  std::string_view dirs = environment.configDirs;
  if (dirs.empty()) dirs = "/etc/xdg";
  while (true) {
    const size_t colon = dirs.find(':');
    const std::string_view folder = dirs.substr(0, colon);
    if (isAbsolute(folder))
      addOnce(places.machineFiles, joined(folder, kFileInFolder));
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  // The configuration folder of the prefix the program is installed
  // under, "../etc" from its folder: an install moved elsewhere finds its
  // own settings, also with no environment at all.
  if (isAbsolute(environment.programFile)) {
    const std::string programFolder =
        parentOf(std::string(environment.programFile));
    addOnce(places.machineFiles,
            joined(joined(parentOf(programFolder), "etc"), kFileInFolder));
  }
  for (const std::string& folder : fixedFolders)
    if (isAbsolute(folder))
      addOnce(places.machineFiles, joined(folder, kFileInFolder));
  return places;
}

SettingsPlaces settingsPlacesFromEnvironment() {
  // The program's own file, its links resolved; none when it cannot be
  // read.
  char program[PATH_MAX];
  const ssize_t size = ::readlink("/proc/self/exe", program, sizeof program);
  const std::string_view programFile =
      size > 0 && static_cast<size_t>(size) < sizeof program
          ? std::string_view(program, static_cast<size_t>(size))
          : std::string_view();
  return settingsPlacesFor({variable("HOME"), variable("XDG_CONFIG_HOME"),
                            variable("XDG_CONFIG_DIRS"), programFile},
                           {QUELVANE_SYSCONFDIR, "/etc"});
}

std::unique_ptr<Settings> makeFileSettings(SettingsPlaces places,
                                           std::chrono::milliseconds lockWait) {
  return std::make_unique<FileSettings>(std::move(places), lockWait);
}

}  // namespace quelvane
