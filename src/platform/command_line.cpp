/*
 * Turns argv into a CommandLine through getopt_long, keeping option values as unchecked text. The
 * first bad option ends the scan and returns usageError along with whatever was read before it;
 * leftover arguments are looked at only after the options.
 */
#include "platform/command_line.h"

#include <getopt.h>

namespace quelvane {

CommandLine parseCommandLine(int argc, char** argv) {
  static const option kOptions[] = {
      {"directory", required_argument, nullptr, 'C'},
      {"zone", required_argument, nullptr, 'z'},
      {"output", required_argument, nullptr, 'o'},
      {"buffered", no_argument, nullptr, 'b'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  CommandLine line;
  opterr = 0;  // the caller words the usage error
  optind = 1;
  for (;;) {
    // The leading colon makes a missing value come back as ':' rather than '?'. 'b' is not among
    // the short letters, so only --buffered yields it.
    const int option = getopt_long(argc, argv, ":C:z:o:hV", kOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'C':
        line.directory = optarg;
        break;
      case 'z':
        line.zone = optarg;
        break;
      case 'o':
        line.output = optarg;
        break;
      case 'b':
        line.buffered = true;
        break;
      case 'h':
        line.help = true;
        break;
      case 'V':
        line.version = true;
        break;
      case ':':
        line.usageError =
            std::string("option ") + argv[optind - 1] + " needs a value";
        return line;
      default:
        // optopt is 0 for an unknown long option, so the word itself is shown.
        line.usageError =
            std::string("unknown option ") +
            (optopt != 0 ? std::string("-") + static_cast<char>(optopt)
                         : std::string(argv[optind - 1]));
        return line;
    }
  }
  if (optind < argc)
    line.usageError = std::string("unexpected argument ") + argv[optind];
  return line;
}

}  // namespace quelvane
