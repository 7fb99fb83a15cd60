// The working folder and the standard streams of a POSIX process.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/io_loops.h"
#include "platform/process.h"

namespace quelvane {

// An empty optional means success; otherwise it holds the system's text for errno.
std::optional<std::string> changeDirectory(const std::string& folder) {
  if (::chdir(folder.c_str()) == 0) return std::nullopt;
  return std::string(strerror(errno));
}

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool standardOutputSharesErrorTerminal() {
  struct stat out, err;
  // st_rdev is the number of the terminal device itself, so equal values mean one terminal behind
  // both streams; a redirected stream gives false before fstat runs.
  return standardOutputIsTerminal() && standardErrorIsTerminal() &&
         fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_rdev == err.st_rdev;
}

// Goes straight to the descriptor, past stdio's buffers; writeFully continues after a partial
// write or EINTR.
void writeStandardError(std::string_view bytes) {
  writeFully(::write, STDERR_FILENO, bytes);
}

void writeStandardOutput(std::string_view bytes) {
  writeFully(::write, STDOUT_FILENO, bytes);
}

}  // namespace quelvane
