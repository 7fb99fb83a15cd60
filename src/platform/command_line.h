// The command line and the process around the run: the options, the
// working folder, standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelvane {

struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<std::string> directory;  // -C, --directory
  std::optional<std::string> zone;       // -z, --zone
  std::optional<std::string> output;     // -o, --output
  bool buffered = false;                 // --buffered
  bool check = false;                    // --check
  bool verbose = false;                  // -v, --verbose
  bool overwrite = false;                // --overwrite
  bool progress = false;                 // --progress
  std::string usageError;  // an unknown option, a stray argument, ...
};

// The options of `argv`, as getopt_long reads them.
CommandLine parseCommandLine(int argc, char** argv);

// Changes the working folder; the system's message when it cannot.
std::optional<std::string> changeDirectory(const std::string& folder);

bool standardOutputIsTerminal();
bool standardErrorIsTerminal();
// Whether standard output and standard error are the same terminal.
bool standardOutputSharesErrorTerminal();
void writeStandardError(std::string_view bytes);
void writeStandardOutput(std::string_view bytes);

}  // namespace quelvane
