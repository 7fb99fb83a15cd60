// The settings of the program in files: per machine (written by whoever
// installs it) and per user.  What the program reads there is a named text
// of a section, the folder of the message library for one; what it writes
// is the error record of a reported error, into the per-user file.
//
// The files are INI-style text in UTF-8: per user
// ${XDG_CONFIG_HOME:-$HOME/.config}/quelvane/settings.ini; per machine
// quelvane/settings.ini under each folder of XDG_CONFIG_DIRS (/etc/xdg
// when it is empty), then in ../etc from the program's own folder, then
// under the configuration folder the program was built for and /etc.  The
// first per-machine file that holds a value gives it; a file counts only
// when no one but root and the effective user can have written it
// (isTrustedFile()).
//
// The error record is written under a lock, the settings file's name with
// ".lock" added in the same folder, through a new file of the name with
// ".new" added.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelvane {

// One value of the error record: a text in code page 932 (stored as UTF-8)
// or a 32-bit number (stored in decimal).
struct RecordValue {
  std::string name;
  std::variant<std::string, int32_t> value;
};

class Settings {
 public:
  virtual ~Settings() = default;
  // The text of `name` in `section`, as stored; none when no file that
  // counts holds it or the file cannot be read.
  virtual std::optional<std::string> machineText(std::string_view section,
                                                 std::string_view name) = 0;
  // The same of the per-user file, and only when that file is the
  // effective user's, found as writeErrorRecord() would find it.
  virtual std::optional<std::string> userText(std::string_view section,
                                              std::string_view name) = 0;
  // Writes `values` into the error record, the section "ErrorRecord" of the
  // per-user file: values of the same names are replaced, every other value
  // and section of the file is kept.  The file is replaced as a whole (a new
  // file in the same folder, then renamed over it), so that it is never
  // left half written, and under the record lock, so that two records
  // written at once both arrive.  The record is passed over when the lock
  // cannot be had within the lock wait, or as soon as a signal is pending
  // while it waits; and when the file holds more than 1 MiB outside its
  // error record.  A file or folder that cannot be read or written is
  // passed over without a word, and so is a folder that is not the
  // effective user's, a symbolic link at the file that is not theirs, or
  // one on the way to the folder that is neither theirs nor root's.
  virtual void writeErrorRecord(const std::vector<RecordValue>& values) = 0;
};

inline constexpr std::string_view kErrorRecordSection = "ErrorRecord";

// Where the settings files are.
struct SettingsPlaces {
  std::string userFile;                   // empty: there is no per-user file
  std::vector<std::string> machineFiles;  // the first holding a value wins
};

// The variables that place the files; an empty one counts as unset.
struct SettingsEnvironment {
  std::string_view home;
  std::string_view configHome;   // XDG_CONFIG_HOME
  std::string_view configDirs;   // XDG_CONFIG_DIRS, folders split by ":"
  std::string_view programFile;  // the running program's file
};

// The files for `environment`: the XDG_CONFIG_DIRS folders, the folder
// "etc" beside the program's folder, then `fixedFolders`.  A folder that is
// not absolute is ignored, as is a folder named twice after its first
// place.
SettingsPlaces settingsPlacesFor(const SettingsEnvironment& environment,
                                 const std::vector<std::string>& fixedFolders);
// settingsPlacesFor() of this process's environment.
SettingsPlaces settingsPlacesFromEnvironment();

// How long a record waits for one being written at the same time.
inline constexpr std::chrono::milliseconds kRecordLockWait{1000};

std::unique_ptr<Settings> makeFileSettings(
    SettingsPlaces places,
    std::chrono::milliseconds lockWait = kRecordLockWait);

}  // namespace quelvane
