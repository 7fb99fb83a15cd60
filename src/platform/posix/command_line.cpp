#include "platform/command_line.h"

#include <errno.h>
#include <getopt.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/io_loops.h"
#include "platform/process.h"
#include "platform/translation.h"

namespace quelvane {

namespace {

// The value getopt_long gives for a long option without a short one: past
// every byte, so that an unknown short option (whose byte getopt_long
// gives in optopt) is never taken for it.
constexpr int kBufferedOption = 256;
constexpr int kCheckOption = 257;
constexpr int kOverwriteOption = 258;
constexpr int kProgressOption = 259;

// The usage error of an option that getopt_long refused, with `option` its
// value in optopt and `written` the argument it last took.  A long option
// given a value that it takes none of comes back with its own value in
// optopt and is named as written, up to its "="; an unknown short option
// comes back with its byte; an unknown long one with 0.
std::string refusedOption(int option, std::string_view written,
                          const struct option* options) {
  for (const struct option* known = options; known->name != nullptr; ++known)
    if (option != 0 && known->val == option)
      return translated("option {1} takes no value",
                        {written.substr(0, written.find('='))});
  if (option != 0)
    return translated("unknown option {1}",
                      {std::string("-") + static_cast<char>(option)});
  return translated("unknown option {1}",
                    {written.substr(0, written.find('='))});
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  // getopt_long reorders the pointers, never the texts.
  std::vector<std::string> texts = arguments;
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  const int argc = static_cast<int>(texts.size());
  char** argv = pointers.data();
  static const option kOptions[] = {
      {"directory", required_argument, nullptr, 'C'},
      {"zone", required_argument, nullptr, 'z'},
      {"output", required_argument, nullptr, 'o'},
      {"buffered", no_argument, nullptr, kBufferedOption},
      {"check", no_argument, nullptr, kCheckOption},
      {"verbose", no_argument, nullptr, 'v'},
      {"overwrite", no_argument, nullptr, kOverwriteOption},
      {"progress", no_argument, nullptr, kProgressOption},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0}};
  CommandLine line;
  opterr = 0;  // the caller words the usage error
  optind = 1;
  for (;;) {
    const int option = getopt_long(argc, argv, ":C:z:o:hVv", kOptions, nullptr);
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
      case kBufferedOption:
        line.buffered = true;
        break;
      case kCheckOption:
        line.check = true;
        break;
      case 'v':
        line.verbose = true;
        break;
      case kOverwriteOption:
        line.overwrite = true;
        break;
      case kProgressOption:
        line.progress = true;
        break;
      case 'h':
        line.help = true;
        break;
      case 'V':
        line.version = true;
        break;
      case ':':
        line.usageError =
            translated("option {1} needs a value", {argv[optind - 1]});
        return line;
      default:
        line.usageError = refusedOption(optopt, argv[optind - 1], kOptions);
        return line;
    }
  }
  if (optind < argc)
    line.usageError = translated("unexpected argument {1}", {argv[optind]});
  return line;
}

std::optional<std::string> changeDirectory(const std::string& folder) {
  if (::chdir(folder.c_str()) == 0) return std::nullopt;
  return std::string(strerror(errno));
}

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool standardOutputSharesErrorTerminal() {
  struct stat out, err;
  return standardOutputIsTerminal() && standardErrorIsTerminal() &&
         fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_rdev == err.st_rdev;
}

void writeStandardError(std::string_view bytes) {
  writeFully(::write, STDERR_FILENO, bytes);
}

void writeStandardOutput(std::string_view bytes) {
  writeFully(::write, STDOUT_FILENO, bytes);
}

}  // namespace quelvane
