// What a POSIX process has: its standard descriptors made sound, its
// arguments, the terminal or the script as its console, the file system,
// the settings files.
#include <fcntl.h>
#include <unistd.h>

#include "platform/charset.h"
#include "platform/common/program_title.h"
#include "platform/posix/posix.h"
#include "platform/process.h"

namespace quelvane {

// A standard descriptor that is closed would be taken by the next file the
// program opens (the wake-up pipe, an output file), which would then pass
// for the console: /dev/null stands in for it instead.  Input from it ends
// at once; output to it goes nowhere.
void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      ::close(opened);
    }
  }
}

namespace {

// The columns in which the terminal shows a character of ambiguous width:
// AmbiguousWidth of the section [Terminal] of the per-user settings, when
// it is 1 or 2; else the locale's convention.
size_t ambiguousCells(Settings& settings) {
  const std::optional<std::string> value =
      settings.userText("Terminal", "AmbiguousWidth");
  if (value == "1") return 1;
  if (value == "2") return 2;
  return userAmbiguousCells();
}

std::unique_ptr<ConsoleDevice> makeConsole(std::string_view programName,
                                           bool scriptOnly,
                                           size_t ambiguousCells) {
  openClosedStandardDescriptors();
  if (!scriptOnly && isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1)
    return makeTerminalConsole(STDIN_FILENO, STDOUT_FILENO, userCharset(),
                               programTitle(programName, "/"), ambiguousCells);
  return makeScriptedConsole(STDIN_FILENO, STDOUT_FILENO, userCharset());
}

}  // namespace

void prepareStandardStreams() { openClosedStandardDescriptors(); }

// The bytes of the arguments are already in the user's character set.
std::vector<std::string> processArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i)
    arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return arguments;
}

ProcessDevices openProcessDevices(std::string_view programName,
                                  bool scriptOnly) {
  ProcessDevices devices;
  devices.settings = openProcessSettings();
  devices.console =
      makeConsole(programName, scriptOnly, ambiguousCells(*devices.settings));
  devices.fileSystem = makePosixFileSystem();
  return devices;
}

std::unique_ptr<Settings> openProcessSettings() {
  return makeFileSettings(settingsPlacesFromEnvironment());
}

}  // namespace quelvane
