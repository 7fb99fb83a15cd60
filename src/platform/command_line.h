// The options of the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// The options of `arguments` (the program's name first, as
// processArguments() gives them): options and other arguments in any
// order, a long option by any unambiguous beginning of its name, "--"
// ending the options.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace quelvane
