// The console of the process: its standard descriptors made sound, then
// the terminal or the script.
#include <fcntl.h>
#include <unistd.h>

#include "platform/charset.h"
#include "platform/console_device.h"

namespace quelvane {

namespace {}  // namespace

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

// The executable's file name without its folder and its extension.
std::string_view titleOf(std::string_view programName) {
  const size_t slash = programName.rfind('/');
  if (slash != std::string_view::npos) programName.remove_prefix(slash + 1);
  const size_t dot = programName.rfind('.');
  if (dot != std::string_view::npos && dot > 0)
    programName = programName.substr(0, dot);
  return programName;
}

}  // namespace

std::unique_ptr<ConsoleDevice> makeConsole(std::string_view programName,
                                           bool scriptOnly,
                                           size_t ambiguousCells) {
  openClosedStandardDescriptors();
  if (!scriptOnly && isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1)
    return makeTerminalConsole(STDIN_FILENO, STDOUT_FILENO, userCharset(),
                               titleOf(programName), ambiguousCells);
  return makeScriptedConsole(STDIN_FILENO, STDOUT_FILENO, userCharset());
}

}  // namespace quelvane
