// Settings files on a POSIX machine.
#include "platform/settings.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "platform/charset.h"
#include "platform/ini_text.h"
#include "platform/io_loops.h"

#ifndef QUELVANE_SYSCONFDIR
#define QUELVANE_SYSCONFDIR "/etc"
#endif

namespace quelvane {

namespace {

constexpr std::string_view kFileInFolder = "quelvane/settings.ini";
// Far more than a settings file ever holds: a larger file is not read, and
// not replaced either, so that nothing of it is lost.
constexpr uint64_t kMaxFileBytes = 1 << 20;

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

// The whole of a regular file.  O_NONBLOCK: a FIFO in the file's place must
// not hold the program up.
ReadOutcome readWholeFile(const std::string& path, std::string& text,
                          mode_t* mode = nullptr, uid_t* owner = nullptr,
                          gid_t* group = nullptr) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kUnusable;
  struct stat status;
  ReadOutcome outcome = ReadOutcome::kUnusable;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<uint64_t>(status.st_size) <= kMaxFileBytes) {
    text.assign(static_cast<size_t>(status.st_size), '\0');
    const IoResult read = readFullyAt(::pread, fd, 0, text.data(), text.size());
    if (read.error == 0) {
      text.resize(read.bytes);
      outcome = ReadOutcome::kRead;
      if (mode) *mode = status.st_mode & 07777;
      if (owner) *owner = status.st_uid;
      if (group) *group = status.st_gid;
    }
  }
  ::close(fd);
  return outcome;
}

// Makes every missing folder of `path` (an absolute path), private to the
// user as settings folders are.
bool makeFolders(const std::string& path) {
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string prefix = path.substr(0, at);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) break;
  }
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The file that `path` names, through a symbolic link: a settings file kept
// elsewhere and linked in is replaced where it is.  Empty when the link
// leads nowhere.
std::string fileBehind(const std::string& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
    return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string resolved = real;
  ::free(real);
  return resolved;
}

// Replaces the file at `path` with `text`: written to a new file in the
// same folder, flushed to the disk, then renamed over the old one, so that
// a crash leaves the old file or the new one, never a part of either.
void replaceFile(const std::string& path, const std::string& text, mode_t mode,
                 const uid_t* owner, const gid_t* group) {
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return;
  bool written = ::fchmod(fd, mode) == 0 &&
                 writeFully(::write, fd, text).error == 0 && ::fsync(fd) == 0;
  // Root writing a user's file (sudo keeps HOME) leaves it the user's.
  if (written && owner && group && ::geteuid() == 0)
    written = ::fchown(fd, *owner, *group) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return;
  }
  // The rename itself is made durable by flushing the folder.
  const int folder =
      ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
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
  explicit FileSettings(SettingsPlaces places) : places_(std::move(places)) {}

  std::optional<std::string> machineText(std::string_view section,
                                         std::string_view name) override {
    for (const std::string& file : places_.machineFiles)
      if (std::optional<std::string> text = textIn(file, section, name))
        return text;
    return std::nullopt;
  }

  std::optional<std::string> userText(std::string_view section,
                                      std::string_view name) override {
    if (places_.userFile.empty()) return std::nullopt;
    return textIn(places_.userFile, section, name);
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
      if (readWholeFile(file, text) != ReadOutcome::kRead) return std::nullopt;
      return IniText(text).value(section, name);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  void write(const std::vector<RecordValue>& values) {
    if (places_.userFile.empty()) return;
    if (!makeFolders(parentOf(places_.userFile))) return;
    const std::string file = fileBehind(places_.userFile);
    if (file.empty()) return;
    std::string text;
    mode_t mode = 0600;
    uid_t owner = 0;
    gid_t group = 0;
    const ReadOutcome read = readWholeFile(file, text, &mode, &owner, &group);
    // A file that is there but cannot be read is left alone: replacing it
    // would lose what it holds.
    if (read == ReadOutcome::kUnusable) return;
    IniText settings(text);
    for (const RecordValue& value : values)
      if (std::optional<std::string> stored = storedText(value))
        settings.setValue(kErrorRecordSection, value.name, *stored);
    const bool existed = read == ReadOutcome::kRead;
    replaceFile(file, settings.text(), mode, existed ? &owner : nullptr,
                existed ? &group : nullptr);
  }

  SettingsPlaces places_;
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
  for (const std::string& folder : fixedFolders)
    if (isAbsolute(folder))
      addOnce(places.machineFiles, joined(folder, kFileInFolder));
  return places;
}

SettingsPlaces settingsPlacesFromEnvironment() {
  return settingsPlacesFor({variable("HOME"), variable("XDG_CONFIG_HOME"),
                            variable("XDG_CONFIG_DIRS")},
                           {QUELVANE_SYSCONFDIR, "/etc"});
}

std::unique_ptr<Settings> makeFileSettings(SettingsPlaces places) {
  return std::make_unique<FileSettings>(std::move(places));
}

}  // namespace quelvane
