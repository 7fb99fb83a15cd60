#include "console/command.h"

#include <optional>
#include <string>
#include <vector>

#include "console/error_record.h"
#include "console/startup.h"
#include "platform/platform.h"
#include "run/run.h"
#include "textio/textio.h"

#ifndef QUELVANE_VERSION
#error "the build gives the version"
#endif

namespace quelvane {

namespace {

constexpr int kUsageStatus = 2;

// The English texts of the command line; translated() gives each in the
// user's language (the catalogue po/ja.po holds the Japanese).  A text
// written with "{1}", "{2}" gets the values at those places.
constexpr std::string_view kUsage = textToTranslate(
    "usage: quelvane [-C DIR] [-z ZONE] [-o NAME] [--buffered]\n");

constexpr std::string_view kHelp = textToTranslate(
    "usage: quelvane [-C DIR] [-z ZONE] [-o NAME] [--buffered]\n"
    "\n"
    "Converts the line data of the 1:2500 base-map folders listed in\n"
    "folder_name.txt (in the working folder) into one MapInfo Interchange\n"
    "Format pair, NAME.mif and NAME.mid.  The program asks for the plane\n"
    "rectangular coordinate zone and for NAME; the options answer those\n"
    "prompts ahead of time.\n"
    "\n"
    "  -C, --directory=DIR  change to DIR first, where folder_name.txt is\n"
    "  -z, --zone=ZONE      answer the zone prompt: 01 to 19\n"
    "  -o, --output=NAME    answer the name prompt: writes NAME.mif, NAME.mid\n"
    "      --buffered       write in blocks of 1 MiB: the same bytes, much\n"
    "                       faster, but a killed run keeps whole blocks only\n"
    "  -h, --help           show this text\n"
    "  -V, --version        show the name and version\n"
    "\n"
    "With both -z and -o the run is unattended: standard input is not read,\n"
    "the end prompt is answered at once, and a report does not wait for a\n"
    "key.  Ctrl+C still breaks the run off.\n"
    "\n"
    "Exit status: 0 done; 1 a run-time error; 2 the zone is not one of 01\n"
    "to 19, or a usage error; 129 the console went away before the end\n"
    "prompt; 130 a break (Ctrl+C, Ctrl+X); 143 terminated (SIGTERM).\n"
    "\n"
    "See the README and quelvane(1).\n");

constexpr std::string_view kCannotEnter =
    textToTranslate("-C: cannot enter the folder {1}: {2}");
constexpr std::string_view kZoneOption =
    textToTranslate("-z {1}: the zone is not one of 01 to 19");
constexpr std::string_view kNotCp932 =
    textToTranslate("-o {1}: code page 932 cannot hold all of it");
constexpr std::string_view kRefusedName = textToTranslate(
    "-o {1}: the name prompt would refuse it (a comma or a colon goes inside "
    "double quotes)");
constexpr std::string_view kEmptyName =
    textToTranslate("-o: the name is empty");
constexpr std::string_view kNoFileName =
    textToTranslate("-o {1}: no file name after the last / or \\");
constexpr std::string_view kErrorAtStep =
    textToTranslate("error {1} at step {2}");
constexpr std::string_view kInterrupted =
    textToTranslate("interrupted at step {1}");
constexpr std::string_view kZoneNotInTable =
    textToTranslate("the zone is not one of 01 to 19");
constexpr std::string_view kConsoleGone =
    textToTranslate("the console went away at step {1}");
constexpr std::string_view kTerminated =
    textToTranslate("terminated at step {1}");

int usageError(const std::string& message) {
  writeStandardError("quelvane: " + message + "\n" + translated(kUsage));
  return kUsageStatus;
}

// An option's answer as the prompt would take it: typed text in the
// user's character set, through the same answer scan.  None, and `dropped`
// set, when code page 932 cannot hold all of the text: a prompt would have
// refused or dropped a part of it, an option is refused whole.
std::optional<std::string> scannedAnswer(CharsetConverter& converter,
                                         const std::string& option,
                                         std::string& answer, bool& dropped) {
  std::string cp932 = converter.fromTyped(option, &dropped);
  if (dropped) return std::nullopt;
  ScanOutcome scan = scanItem(cp932, 0, &answer);
  if (!scan.ok || scan.continuation) return std::nullopt;
  return cp932;
}

// The line on standard error for a run that did not end normally.
std::string failureLine(const RunResult& result, CharsetConverter& converter) {
  const std::string step = std::to_string(result.step);
  if (result.error) {
    std::string line =
        "quelvane: " +
        translated(kErrorAtStep, {std::to_string(result.error->number), step});
    if (!result.error->file.empty())
      line += ": " + converter.toDisplay(result.error->file);
    if (!result.message.empty())
      line += ": " + converter.toDisplay(result.message);
    return line + "\n";
  }
  if (result.interrupted)
    return "quelvane: " + translated(kInterrupted, {step}) + "\n";
  switch (result.reason) {
    case EndReason::kZoneNotInTable:
      return "quelvane: " + translated(kZoneNotInTable) + "\n";
    case EndReason::kConsoleClosed:
      return "quelvane: " + translated(kConsoleGone, {step}) + "\n";
    case EndReason::kTerminated:
      return "quelvane: " + translated(kTerminated, {step}) + "\n";
    case EndReason::kFinished:
      break;
  }
  return {};
}

// The process that the fault handler starts: writes the fault's values
// into the error record and ends.  Arguments that are not what the
// handler gives write nothing.
int writeFaultRecord(const std::vector<std::string>& arguments) {
  const std::optional<FaultRecordArguments> fault =
      readFaultRecordArguments(arguments);
  if (!fault) return kUsageStatus;
  openProcessSettings()->writeErrorRecord(faultRecordValues(
      fault->step, faultAddressText(fault->address), fault->code));
  return 0;
}

}  // namespace

int runCommand(int argc, char** argv) {
  answerIfMessageQuestion(argc, argv);
  const std::vector<std::string> arguments = processArguments(argc, argv);
  if (isFaultRecordProcess(arguments)) return writeFaultRecord(arguments);
  // Before anything opens a file: a closed standard stream would be taken
  // by it.
  prepareStandardStreams();
  const CommandLine line = parseCommandLine(arguments);
  if (!line.usageError.empty()) return usageError(line.usageError);
  if (line.help) {
    writeStandardOutput(translated(kHelp));
    return 0;
  }
  if (line.version) {
    writeStandardOutput("quelvane " QUELVANE_VERSION "\n");
    return 0;
  }
  if (line.directory) {
    if (std::optional<std::string> failure = changeDirectory(*line.directory))
      return usageError(translated(kCannotEnter, {*line.directory, *failure}));
  }

  CharsetConverter converter(userCharset());
  RunOptions options;
  std::string answer;
  std::optional<std::string> zone, name;
  bool dropped = false;
  if (line.zone) {
    zone = scannedAnswer(converter, *line.zone, answer, dropped);
    if (!zone || !isZoneCode(answer))
      return usageError(translated(kZoneOption, {*line.zone}));
  }
  if (line.output) {
    name = scannedAnswer(converter, *line.output, answer, dropped);
    if (dropped) return usageError(translated(kNotCp932, {*line.output}));
    if (!name) return usageError(translated(kRefusedName, {*line.output}));
    if (answer.empty()) return usageError(translated(kEmptyName));
    if (!isOutputName(answer))
      return usageError(translated(kNoFileName, {*line.output}));
  }
  options.unattended = line.zone && line.output;
  options.answers = {zone, name};
  if (options.unattended) options.answers.push_back(std::string());
  options.bufferedWrites = line.buffered;

  ProcessDevices devices = openProcessDevices(
      !arguments.empty() ? arguments[0] : "quelvane", options.unattended);
  // The handler stays installed to the end of the process, past this call.
  static FaultReport fault;
  fault = faultReportFor(userCharset());
  fault.writeRecord = true;
  options.fault = &fault;
  const RunResult result = runProgram(*devices.console, *devices.fileSystem,
                                      *devices.settings, options);
  // The console itself says it all on a terminal; a caller that reads the
  // output gets one line more.
  if (result.status != 0 && !standardOutputIsTerminal())
    writeStandardError(failureLine(result, converter));
  return result.status;
}

}  // namespace quelvane
