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
  std::optional<std::string> jobs;       // -j, --jobs
  bool check = false;                    // --check
  bool verbose = false;                  // -v, --verbose
  bool overwrite = false;                // --overwrite
  bool progress = false;                 // --progress
  std::string usageError;  // an unknown option, a stray argument, ...
};

// The options of `arguments` (the program's name first, as
// processArguments() gives them): options and other arguments in any
// order, a long option by any unambiguous beginning of its name, "--"
// ending the options.  With `folderArgument` (the window program, to which
// a folder dropped on it or chosen in a file manager comes as the only
// argument) one argument that is no option names the folder to work in, as
// -C does; it cannot come with -C.  Without it, any such argument is a
// usage error.
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             bool folderArgument = false);

}  // namespace quelvane
