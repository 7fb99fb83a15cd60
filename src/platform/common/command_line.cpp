// The options of the command line, read the same way on every system:
// short options alone or together ("-hV"), a short option's value in the
// same argument or the next ("-z09", "-z 09"), long options with "=" or
// the next argument for the value, a long option named by any unambiguous
// beginning of its name ("--zo=09"), options and other arguments in any
// order, and "--" ending the options.
#include "platform/command_line.h"

#include <array>
#include <optional>
#include <string_view>

#include "platform/translation.h"

namespace quelvane {

namespace {

// Each option by its letter, or by its name alone (a letter of '\0').
enum class Option {
  kDirectory,
  kZone,
  kOutput,
  kBuffered,
  kJobs,
  kCheck,
  kVerbose,
  kOverwrite,
  kProgress,
  kHelp,
  kVersion
};
struct OptionSpec {
  Option option;
  char letter;
  std::string_view name;
  bool takesValue;
};

constexpr std::array<OptionSpec, 11> kOptions = {{
    {Option::kDirectory, 'C', "directory", true},
    {Option::kZone, 'z', "zone", true},
    {Option::kOutput, 'o', "output", true},
    {Option::kBuffered, '\0', "buffered", false},
    {Option::kJobs, 'j', "jobs", true},
    {Option::kCheck, '\0', "check", false},
    {Option::kVerbose, 'v', "verbose", false},
    {Option::kOverwrite, '\0', "overwrite", false},
    {Option::kProgress, '\0', "progress", false},
    {Option::kHelp, 'h', "help", false},
    {Option::kVersion, 'V', "version", false},
}};

void apply(const OptionSpec& entry, const std::string& value,
           CommandLine& line) {
  switch (entry.option) {
    case Option::kDirectory:
      line.directory = value;
      break;
    case Option::kZone:
      line.zone = value;
      break;
    case Option::kOutput:
      line.output = value;
      break;
    case Option::kBuffered:
      line.buffered = true;
      break;
    case Option::kJobs:
      line.jobs = value;
      break;
    case Option::kCheck:
      line.check = true;
      break;
    case Option::kVerbose:
      line.verbose = true;
      break;
    case Option::kOverwrite:
      line.overwrite = true;
      break;
    case Option::kProgress:
      line.progress = true;
      break;
    case Option::kHelp:
      line.help = true;
      break;
    case Option::kVersion:
      line.version = true;
      break;
  }
}

// The long option that `name` names: exactly, else as the beginning of
// exactly one option's name.
const OptionSpec* longOption(std::string_view name) {
  const OptionSpec* found = nullptr;
  int beginnings = 0;
  for (const OptionSpec& entry : kOptions) {
    if (entry.name == name) return &entry;
    if (!name.empty() && entry.name.starts_with(name)) {
      found = &entry;
      ++beginnings;
    }
  }
  return beginnings == 1 ? found : nullptr;
}

const OptionSpec* shortOption(char letter) {
  for (const OptionSpec& entry : kOptions)
    if (entry.letter != '\0' && entry.letter == letter) return &entry;
  return nullptr;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             bool folderArgument) {
  CommandLine line;
  std::vector<std::string> others;
  const size_t count = arguments.size();
  for (size_t i = 1; i < count; ++i) {
    const std::string& argument = arguments[i];
    // An option's value: the rest of its word when it has one, else the
    // next argument; false, with the usage error, when there is none.
    const auto applyValue = [&](const OptionSpec& entry,
                                std::optional<std::string> inWord) {
      if (!inWord && i + 1 == count) {
        line.usageError = translated("option {1} needs a value", {argument});
        return false;
      }
      apply(entry, inWord ? *inWord : arguments[++i], line);
      return true;
    };
    if (argument == "--") {
      others.insert(others.end(), arguments.begin() + i + 1, arguments.end());
      break;
    }
    if (argument.size() < 2 || argument[0] != '-') {
      others.push_back(argument);
      continue;
    }
    if (argument[1] == '-') {
      const size_t equals = argument.find('=');
      const std::string_view name =
          std::string_view(argument).substr(2, equals - 2);
      const OptionSpec* entry = longOption(name);
      // Named as written, up to its value.
      const std::string written = argument.substr(0, equals);
      if (entry == nullptr) {
        line.usageError = translated("unknown option {1}", {written});
        return line;
      }
      if (!entry->takesValue) {
        if (equals != std::string::npos) {
          line.usageError = translated("option {1} takes no value", {written});
          return line;
        }
        apply(*entry, {}, line);
        continue;
      }
      if (!applyValue(*entry, equals != std::string::npos
                                  ? std::optional(argument.substr(equals + 1))
                                  : std::nullopt))
        return line;
      continue;
    }
    for (size_t at = 1; at < argument.size(); ++at) {
      const OptionSpec* entry = shortOption(argument[at]);
      if (entry == nullptr) {
        line.usageError =
            translated("unknown option {1}", {std::string("-") + argument[at]});
        return line;
      }
      if (!entry->takesValue) {
        apply(*entry, {}, line);
        continue;
      }
      if (!applyValue(*entry, at + 1 < argument.size()
                                  ? std::optional(argument.substr(at + 1))
                                  : std::nullopt))
        return line;
      break;
    }
  }
  if (folderArgument && others.size() == 1) {
    if (line.directory) {
      line.usageError = translated("a folder and -C: {1}", {others[0]});
      return line;
    }
    line.directory = others[0];
    others.clear();
  }
  if (!others.empty())
    line.usageError =
        translated("unexpected argument {1}", {others[folderArgument ? 1 : 0]});
  return line;
}

}  // namespace quelvane
