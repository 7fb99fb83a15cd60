// The command line and the process around the run: the options, the
// working folder, standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset.h"

namespace quelvane {

struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<std::string> directory;  // -C, --directory
  std::optional<std::string> zone;       // -z, --zone
  std::optional<std::string> output;     // -o, --output
  bool buffered = false;                 // --buffered
  std::string usageError;  // an unknown option, a stray argument, ...
};

// The options of `argv`, as getopt_long reads them.
CommandLine parseCommandLine(int argc, char** argv);

// The arguments of the process as texts: those of main() on Linux; on
// Windows the UTF-16 command line of the process as UTF-8, in which a unit
// that is no character (an unpaired surrogate) becomes U+FFFD, which code
// page 932 cannot hold.
std::vector<std::string> processArguments(int argc, char** argv);
// The character set of those texts: the user's on Linux, UTF-8 on Windows.
Charset argumentCharset();

// Changes the working folder; the system's message when it cannot.
std::optional<std::string> changeDirectory(const std::string& folder);

bool standardOutputIsTerminal();
void writeStandardError(std::string_view bytes);
void writeStandardOutput(std::string_view bytes);

}  // namespace quelvane
