#include "console/command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/check_run.h"
#include "console/error_record.h"
#include "console/progress_line.h"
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
    "usage: quelvane [-C DIR] [-z ZONE] [-o NAME] [--buffered [-j N]]\n"
    "                [--overwrite] [-v] [--progress]\n"
    "       quelvane --check [-C DIR] [-z ZONE]\n");

constexpr std::string_view kHelp = textToTranslate(
    "usage: quelvane [-C DIR] [-z ZONE] [-o NAME] [--buffered [-j N]]\n"
    "                [--overwrite] [-v] [--progress]\n"
    "       quelvane --check [-C DIR] [-z ZONE]\n"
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
    "                       faster; a killed run's files are still an exact\n"
    "                       start of the output\n"
    "  -j, --jobs=N         with --buffered: N folders converted at a time,\n"
    "                       on N threads (0: as many as the cores; 1, the\n"
    "                       default: one after another); the same bytes\n"
    "      --overwrite      with -o: a regular file NAME.mif or NAME.mid is\n"
    "                       removed first (a link or a folder never is)\n"
    "  -v, --verbose        at the end, a summary on standard error: folders,\n"
    "                       objects, points, bytes, time, the zone's EPSG "
    "code\n"
    "      --progress       the progress line of an unattended run also when\n"
    "                       standard error is no terminal: a line per folder\n"
    "      --check          read every folder as a conversion would, write\n"
    "                       nothing, list every problem with its file and "
    "line\n"
    "  -h, --help           show this text\n"
    "  -V, --version        show the name and version\n"
    "\n"
    "With both -z and -o the run is unattended: standard input is not read,\n"
    "the end prompt is answered at once, and a report does not wait for a\n"
    "key.  Ctrl+C still breaks the run off.  When standard error is a\n"
    "terminal, it shows a progress line.\n"
    "\n"
    "A run that ends otherwise than normally says on standard error where:\n"
    "  quelvane: error 58 at step 157: A\\ROAD\\ROADNTWK.ARC:1234: <text>\n"
    "\n"
    "Exit status: 0 done (--check: nothing to stop a conversion); 1 a\n"
    "run-time error (--check: problems listed); 2 the zone is not one of 01\n"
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
constexpr std::string_view kCheckWritesNothing = textToTranslate(
    "--check writes nothing: -o, --overwrite, --buffered and --progress do "
    "not go with it");
constexpr std::string_view kJobsUnbuffered =
    textToTranslate("-j: only a --buffered run converts folders side by side");
constexpr std::string_view kJobsCount =
    textToTranslate("-j {1}: the number of jobs is one of 0 to 64");
constexpr std::string_view kOverwriteWithoutName =
    textToTranslate("--overwrite: only a name given with -o is replaced");
constexpr std::string_view kProgressAttended = textToTranslate(
    "--progress: only an unattended run (-z and -o) shows progress");
constexpr std::string_view kReadingFile = textToTranslate("reading {1}");
constexpr std::string_view kCreatingFile = textToTranslate("creating {1}");
constexpr std::string_view kWritingFile = textToTranslate("writing {1}");

// The window's title: the executable's file name without its folder
// and extension.
std::string windowTitleOf(std::string_view programName) {
  return std::string(programTitle(programName, "\\/"));
}

// Where the program's own texts (usage, help, version) go: standard error
// or output, or a message box for the window program when standard error
// goes nowhere (started from a desktop, it has no standard streams).
struct TextSink {
  Program program = Program::kConsole;
  std::string boxTitle;  // the program's file name with ".EXE"

  bool inBox() const {
    return program == Program::kWindow && !standardErrorIsOpen();
  }
  void error(std::string_view text) const {
    if (!inBox() || !showWarningBox(boxTitle, text)) writeStandardError(text);
  }
  void output(std::string_view text) const {
    if (!inBox() || !showWarningBox(boxTitle, text)) writeStandardOutput(text);
  }
};
TextSink gSink;

int usageError(const std::string& message) {
  gSink.error("quelvane: " + message + "\n" + translated(kUsage));
  return kUsageStatus;
}

// The most folders converted side by side.
constexpr unsigned kMaxJobs = 64;

// The number of jobs that -j gives: digits only, 0 for one a core; none
// when the text is no such number.
std::optional<unsigned> jobsOf(const std::string& text) {
  if (text.empty() || text.size() > 3 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const unsigned count = static_cast<unsigned>(std::stoul(text));
  if (count > kMaxJobs) return std::nullopt;
  if (count != 0) return count;
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, kMaxJobs);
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

// Where an error points, as the line on standard error names it: the file
// with what was being done with it, or with the line being read.
std::string pointText(const ErrorPoint& point, CharsetConverter& converter) {
  const std::string file = converter.toDisplay(point.file);
  if (point.line != 0) return file + ":" + std::to_string(point.line);
  switch (point.action) {
    case FileAction::kOpeningToRead:
      return translated(kReadingFile, {file});
    case FileAction::kCreating:
      return translated(kCreatingFile, {file});
    case FileAction::kWriting:
      return translated(kWritingFile, {file});
    case FileAction::kReading:
    case FileAction::kNone:
      break;
  }
  return file;
}

// The line on standard error for a run that did not end normally.
std::string failureLine(const RunResult& result, CharsetConverter& converter) {
  const std::string step = std::to_string(result.step);
  if (result.error) {
    std::string line =
        "quelvane: " +
        translated(kErrorAtStep, {std::to_string(result.error->number), step});
    if (!result.point.file.empty())
      line += ": " + pointText(result.point, converter);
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

// A check that a break, SIGTERM or a failure to allocate ended, as the run
// that ends so, whose failure line words it; none for a check that went
// through, which ends with its summary instead.
std::optional<RunResult> stoppedCheck(const CheckRun& run) {
  if (!run.interrupted && !run.error && run.reason != EndReason::kTerminated)
    return std::nullopt;
  RunResult stopped;
  stopped.error = run.error;
  if (run.reason) stopped.reason = *run.reason;
  stopped.interrupted = run.interrupted;
  stopped.step = run.step;
  return stopped;
}

// The summary of -v: "quelvane: 4 folders, 2460 objects, 123456 points;
// out.mif 761805 bytes, out.mid 86347 bytes; 0.41 s; EPSG:30169 (Tokyo /
// Japan Plane Rectangular CS IX)".
std::string summaryLine(const RunResult& result, double seconds,
                        CharsetConverter& converter) {
  std::string line =
      "quelvane: " +
      countedText(result.tally.folders, "{1} folder", "{1} folders") + ", " +
      countedText(result.tally.objects, "{1} object", "{1} objects") + ", " +
      countedText(result.tally.points, "{1} point", "{1} points");
  for (size_t i = 0; i < result.outputs.size(); ++i)
    line += (i == 0 ? "; " : ", ") +
            converter.toDisplay(result.outputs[i].name) + " " +
            countedText(result.outputs[i].bytes, "{1} byte", "{1} bytes");
  char time[32];
  std::snprintf(time, sizeof time, "%.2f", seconds);
  line += "; " + translated("{1} s", {time});
  const ZoneEpsg epsg = zoneEpsg(result.tally.zone);
  if (epsg.code != 0)
    line += "; EPSG:" + std::to_string(epsg.code) + " (" + epsg.name + ")";
  return line + "\n";
}

// The lines of --check: one per problem, on standard output, and the
// summary after them.
class CheckListing final : public CheckListener {
 public:
  CheckListing(CharsetConverter& converter, Settings& settings)
      : converter_(converter), settings_(settings) {}

  void problem(const CheckProblem& problem) override {
    const RuntimeError& raised = problem.error;
    const std::string where = translated(
        kErrorAtStep,
        {std::to_string(raised.number), std::to_string(problem.step)});
    std::string line;
    if (problem.kind == CheckProblem::Kind::kFolderMissing) {
      line = translated("{1}: no such folder ({2})",
                        {converter_.toDisplay(problem.folderText), where});
    } else if (isMissingInput(raised)) {
      line = translated("{1}: no such file ({2})",
                        {converter_.toDisplay(problem.point.file), where});
    } else {
      line = problem.point.file.empty()
                 ? where
                 : pointText(problem.point, converter_) + ": " + where;
      if (const std::optional<std::string>& text = messageText(raised.number))
        line += ": " + converter_.toDisplay(*text);
    }
    writeStandardOutput(line + "\n");
  }

  // The text of an error number, asked for once per number.  A signal that
  // ended the wait for it ends the check as it would end it elsewhere.
  const std::optional<std::string>& messageText(uint16_t number) {
    auto known = texts_.find(number);
    if (known != texts_.end()) return known->second;
    const MessageText found = lookUpMessageText(settings_, number);
    switch (found.end) {
      case ConsoleDevice::Outcome::kTerminated:
        endRun(EndReason::kTerminated);
      case ConsoleDevice::Outcome::kClosed:
        endRun(EndReason::kConsoleClosed);
      case ConsoleDevice::Outcome::kBreak:
        raiseError(error::kInterrupted, 0);
      case ConsoleDevice::Outcome::kDone:
        break;
    }
    return texts_.emplace(number, found.text).first->second;
  }

  static std::string summary(const CheckRun& run) {
    return "quelvane: " +
           translated(
               "checked {1}, {2}, {3}; {4} would be written; {5}",
               {countedText(run.summary.folders, "{1} folder", "{1} folders"),
                countedText(run.summary.files, "{1} arc file", "{1} arc files"),
                countedText(run.tally.records, "{1} record", "{1} records"),
                countedText(run.tally.points, "{1} point", "{1} points"),
                countedText(run.summary.problems, "{1} problem",
                            "{1} problems")}) +
           "\n";
  }

 private:
  CharsetConverter& converter_;
  Settings& settings_;
  std::map<uint16_t, std::optional<std::string>> texts_;
};

// The process that the fault handler starts: writes the fault's values
// into the error record and ends.  Arguments that are not what the
// handler gives write nothing.
int writeFaultRecord(const std::vector<std::string>& arguments) {
  const std::optional<FaultRecordArguments> fault =
      readFaultRecordArguments(arguments);
  if (!fault) return kUsageStatus;
  // The window program's fault is shown in a box first, titled as its
  // window was, by this process: the faulted one is trusted with nothing.
  const FaultReport line = faultReportFor(userCharset());
  showFaultBoxIfAsked(windowTitleOf(arguments[0]),
                      line.before + std::to_string(fault->step) + line.after);
  openProcessSettings()->writeErrorRecord(faultRecordValues(
      fault->step, faultAddressText(fault->address), fault->code));
  return 0;
}

}  // namespace

int runCommand(int argc, char** argv, Program program) {
  answerIfMessageQuestion(argc, argv);
  const std::vector<std::string> arguments = processArguments(argc, argv);
  if (isFaultRecordProcess(arguments)) return writeFaultRecord(arguments);
  // Before anything opens a file: a closed standard stream would be taken
  // by it.
  prepareStandardStreams();
  const std::string programName =
      !arguments.empty() ? arguments[0] : "quelvane";
  gSink = TextSink{program, windowTitleOf(programName) + ".EXE"};
  const CommandLine line =
      parseCommandLine(arguments, program == Program::kWindow);
  if (!line.usageError.empty()) return usageError(line.usageError);
  if (line.help) {
    gSink.output(translated(kHelp));
    return 0;
  }
  if (line.version) {
    gSink.output("quelvane " QUELVANE_VERSION "\n");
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
  if (line.check &&
      (line.output || line.overwrite || line.buffered || line.progress))
    return usageError(translated(kCheckWritesNothing));
  if (line.jobs && !line.buffered)
    return usageError(translated(kJobsUnbuffered));
  const std::optional<unsigned> jobs = line.jobs ? jobsOf(*line.jobs) : 1u;
  if (!jobs) return usageError(translated(kJobsCount, {*line.jobs}));
  if (line.overwrite && !line.output)
    return usageError(translated(kOverwriteWithoutName));
  if (line.progress && !(line.zone && line.output))
    return usageError(translated(kProgressAttended));
  options.unattended = line.zone && line.output;
  options.answers = {zone, name};
  if (options.unattended) options.answers.push_back(std::string());
  options.bufferedWrites = line.buffered;
  options.jobs.workers = *jobs;
  options.overwrite = line.overwrite;
  if (options.unattended) {
    if (standardErrorIsTerminal())
      options.progress = standardOutputSharesErrorTerminal()
                             ? ProgressMode::kInPlaceShared
                             : ProgressMode::kInPlace;
    else if (line.progress)
      options.progress = ProgressMode::kLinePerFolder;
  }

  // The window program shows its window in an unattended run too, where
  // nothing waits for a key; a check writes its listing as the console
  // program's does.
  ProcessDevices devices =
      program == Program::kWindow && !line.check
          ? openWindowDevices(programName)
          : openProcessDevices(programName, options.unattended || line.check);
  // The handler stays installed to the end of the process, past this call.
  static FaultReport fault;
  fault = faultReportFor(userCharset());
  fault.writeRecord = true;
  fault.showBox = program == Program::kWindow && !options.unattended;
  options.fault = &fault;
  if (line.check) {
    CheckListing listing(converter, *devices.settings);
    const CheckRun run =
        runCheckProgram(*devices.console, *devices.fileSystem, listing, &fault);
    if (const std::optional<RunResult> stopped = stoppedCheck(run))
      writeStandardError(failureLine(*stopped, converter));
    else
      writeStandardOutput(CheckListing::summary(run));
    return run.status;
  }
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = runProgram(*devices.console, *devices.fileSystem,
                                      *devices.settings, options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  // The console itself says it all on a terminal; a caller that reads the
  // output gets one line more.
  if (result.status != 0 && !standardOutputIsTerminal())
    writeStandardError(failureLine(result, converter));
  if (line.verbose) writeStandardError(summaryLine(result, seconds, converter));
  return result.status;
}

}  // namespace quelvane
