// The POSIX side of the platform: what only a POSIX machine has, for the
// other modules of this folder and for the tests that drive them on
// descriptors and files of their own.  Code above platform/ does not include
// it: it asks for what the process has through platform/process.h.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset.h"
#include "platform/console_device.h"
#include "platform/file_system.h"
#include "platform/settings.h"

namespace quelvane {

// ---------------------------------------------------------------------------
// Files

// The real file system of this machine.  Its handles are file descriptors.
std::unique_ptr<FileSystem> makePosixFileSystem();

inline FileSystem::Handle handleOfDescriptor(int fd) {
  return static_cast<FileSystem::Handle>(fd);
}
inline int descriptorOfHandle(FileSystem::Handle handle) {
  return static_cast<int>(handle);
}

// ---------------------------------------------------------------------------
// Consoles

// Opens the standard descriptors that are closed on /dev/null: a closed one
// would be taken by the next file the process opens.
void openClosedStandardDescriptors();

// The scripted console on the given descriptors (not closed by it) and
// character set: shown text is converted to the character set (control
// bytes in caret notation, invalid bytes as a replacement character), a
// prompt takes the next line of input and echoes it, and the end of input
// is the console going away.  SIGINT is a break request, SIGTERM the end.
std::unique_ptr<ConsoleDevice> makeScriptedConsole(int inputFd, int outputFd,
                                                   Charset charset);

// The terminal console on the given terminal descriptors: raw mode (no
// echo, no line buffering, Ctrl+C and the other control keys arrive as
// keys) and the window title set to `title` until the device is destroyed,
// which gives them back.
// The line being typed counts a character of ambiguous width as
// `ambiguousCells` columns (1 or 2).
std::unique_ptr<ConsoleDevice> makeTerminalConsole(int inputFd, int outputFd,
                                                   Charset charset,
                                                   std::string_view title,
                                                   size_t ambiguousCells = 1);

// The character set named by the locale variables: the first non-empty of
// LC_ALL, LC_CTYPE and LANG.  "C", "POSIX", no value, no codeset and a
// codeset that iconv cannot convert all give UTF-8; any other codeset is
// converted by iconv under its own name.
Charset charsetFromLocale(std::string_view lcAll, std::string_view lcCtype,
                          std::string_view lang);

// The columns that a terminal gives a character of ambiguous width, by the
// locale's convention: two in a Japanese, Chinese or Korean locale (the
// first non-empty of LC_ALL, LC_CTYPE and LANG beginning with "ja", "zh" or
// "ko"), else one.
size_t ambiguousCellsOfLocale(std::string_view lcAll, std::string_view lcCtype,
                              std::string_view lang);
// ambiguousCellsOfLocale() of this process's environment.
size_t userAmbiguousCells();

// ---------------------------------------------------------------------------
// Settings files
//
// INI-style text in UTF-8: per user
// ${XDG_CONFIG_HOME:-$HOME/.config}/quelvane/settings.ini; per machine
// quelvane/settings.ini under each folder of XDG_CONFIG_DIRS (/etc/xdg
// when it is empty), then in ../etc from the program's own folder, then
// under the configuration folder the program was built for and /etc.  The
// first per-machine file that holds a value gives it; a file counts only
// when no one but root and the effective user can have written it
// (isTrustedFile(), platform/posix/trusted_path.h).
//
// The error record is written under a lock, an exclusive flock on the
// settings file's name with ".lock" added, in the same folder, through a
// new file of the name with ".new" added (a leftover of a killed write is
// removed first).  A file with more than 1 MiB outside its error record, or
// with more than 16 MiB in all, is left alone.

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
// settingsPlacesFor() of this process's environment and program.
SettingsPlaces settingsPlacesFromEnvironment();

// How long a record waits for one being written at the same time, in
// slices of a hundredth of a second; a pending signal of the console's
// (console_signals::anyPending()) ends the wait at once.
inline constexpr std::chrono::milliseconds kRecordLockWait{1000};

// The settings in the files of `places`.  A per-user file counts only when
// it is the effective user's; a folder that is not the effective user's, a
// symbolic link at the file that is not theirs, or one on the way to the
// folder that is neither theirs nor root's is passed over.
std::unique_ptr<Settings> makeFileSettings(
    SettingsPlaces places,
    std::chrono::milliseconds lockWait = kRecordLockWait);

}  // namespace quelvane
