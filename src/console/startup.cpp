#include "console/startup.h"

#include <functional>
#include <optional>

#include "console/error_record.h"
#include "console/text_console.h"
#include "run/run.h"
#include "textio/textio.h"
#include "values/values.h"

namespace quelvane {

namespace {

constexpr size_t kWriteBlockBytes = size_t{1} << 20;

// "行]:エラー["
constexpr std::string_view kReportMiddle =
    "\x8d\x73]:\x83\x47\x83\x89\x81\x5b[";

// Runs `work`, which looks at the console as the reads do: the exit
// status of the run's end when what came meanwhile ends it (a break, the
// end, the console gone), else none.
std::optional<ExitStatus> endedDuring(const std::function<void()>& work) {
  try {
    work();
  } catch (const RunEnd& end) {
    return exitStatusOf(end.reason);
  } catch (const RuntimeError&) {
    return ExitStatus::kInterrupted;  // the looks raise only the break
  }
  return std::nullopt;
}

// Shows the report of a raised error (or the break message) and waits
// for a key.  The report of an error (a break has none) first writes its
// record, then shows the report line and, below it, the message text of
// the number when the message library gives one.  On a device that shows
// no text, in a run that waits for the user, the report line and the
// message text (after a line feed) are the text of the device's report
// box instead.  Before the report's wait (for the key, or for the box),
// `beforeWait` runs, and what the console brings meanwhile ends the run
// there, as it does during the wait for the message text.
ExitStatus report(
    TextConsole& console, ConsoleDevice& device, Settings& settings,
    const RuntimeError& raised, std::string& messageText,
    const std::function<void()>& beforeWait = [] {}) {
  if (raised.number == error::kInterrupted) {
    console.waitAnyKey(console.breakLeadText());
    return ExitStatus::kInterrupted;
  }
  // The help key opens the page of the number being reported.
  device.offerHelp(helpPagesOf(settings, raised.number));
  const uint16_t step = console.stepNumber();
  try {
    settings.writeErrorRecord(errorRecordValues(step, raised, localTimeNow()));
  } catch (const std::exception&) {
    // Short of memory, perhaps: the report goes on without its record.
  }
  const std::string line = errorReportText(step, raised.number);
  const bool inBox = console.reportsInBox();
  if (!inBox) console.printText(line);
  const MessageText found = lookUpMessageText(settings, raised.number);
  // A signal that ended the wait for the text ends the run there, as it
  // ends it at a prompt: the console has been told to go.
  switch (found.end) {
    case ConsoleDevice::Outcome::kTerminated:
      return ExitStatus::kTerminated;
    case ConsoleDevice::Outcome::kClosed:
      return ExitStatus::kConsoleClosed;
    case ConsoleDevice::Outcome::kBreak:
      return ExitStatus::kInterrupted;
    case ConsoleDevice::Outcome::kDone:
      break;
  }
  if (found.text) messageText = *found.text;
  if (const std::optional<ExitStatus> ended = endedDuring(beforeWait))
    return *ended;
  if (inBox) {
    // The run ends when the box is closed: it is the report's wait.
    device.showBox(ConsoleDevice::Box::kReport,
                   found.text ? line + "\n" + *found.text : line);
    return ExitStatus::kRuntimeError;
  }
  std::string message;
  if (found.text) {
    message = "\r\n";
    message += *found.text;
  }
  console.waitAnyKey(message);
  return ExitStatus::kRuntimeError;
}

}  // namespace

ExitStatus exitStatusOf(EndReason reason) {
  switch (reason) {
    case EndReason::kFinished:
      return ExitStatus::kNormal;
    case EndReason::kZoneNotInTable:
      return ExitStatus::kBadZone;
    case EndReason::kConsoleClosed:
      return ExitStatus::kConsoleClosed;
    case EndReason::kTerminated:
      break;
  }
  return ExitStatus::kTerminated;
}

std::string errorReportText(uint16_t step, uint16_t number) {
  std::string text = "\r\n";
  text.append(kModuleName);
  text.append(" [");
  text.append(std::to_string(step));
  text.append(kReportMiddle);
  text.append(std::to_string(number));
  text.push_back(']');
  return text;
}

FaultReport faultReportFor(const Charset& charset) {
  // "続行不可能なエラーが発生しました "
  constexpr std::string_view kFault =
      "\x91\xb1\x8d\x73\x95\x73\x89\xc2\x94\x5c\x82\xc8\x83\x47\x83\x89"
      "\x81\x5b\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd ";
  CharsetConverter converter(charset);
  FaultReport report;
  report.before = converter.toDisplay(std::string(kFault) +
                                      std::string(kModuleName) + " [");
  report.after = converter.toDisplay(std::string(kStepClose) + "\r\n");
  return report;
}

RunResult runProgram(ConsoleDevice& device, FileSystem& fileSystem,
                     Settings& settings, const RunOptions& options) {
  std::optional<ProgressDevice> progress;
  if (options.progress)
    progress.emplace(device, *options.progress, countFolders(fileSystem));
  TextConsole console(progress ? *progress : device);
  if (progress) progress->watch(&console.tally());
  console.presetAnswers(options.answers, options.unattended);
  FaultReport* fault = options.fault;
  if (fault != nullptr) {
    fault->step = console.stepNumberAddress();
    installFaultHandler(*fault);
  }
  // Folders converted side by side share the file system with the writer.
  const bool sideBySide = options.bufferedWrites && options.jobs.workers > 1;
  std::optional<LockedFileSystem> shared;
  if (sideBySide) shared.emplace(fileSystem);
  FileChannels channels(sideBySide ? *shared : fileSystem);
  if (options.bufferedWrites) channels.setWriteBlock(kWriteBlockBytes);
  channels.watchReads(console);
  channels.setReplaceOutputs(options.overwrite);
  // A device that the system may end without a further look closes the
  // channels first; the run then ends as when it is closed.
  device.setUrgentEnd([&channels] { channels.closeAllAtEnd(); });
  arithmeticFlags() = 0;
  RunResult result;
  ExitStatus status = ExitStatus::kNormal;
  try {
    raisingMemoryFailures([&] {
      runConversion(console, channels,
                    sideBySide ? options.jobs : FolderJobs{});
    });
  } catch (const RunEnd& end) {
    status = exitStatusOf(end.reason);
    result.reason = end.reason;
  } catch (const RuntimeError& raised) {
    arithmeticFlags() = 0;  // the working state is set again after an error
    // Before the report's key wait and the closing: the channels still
    // stand where the error left them.  The line is counted last before
    // the report's wait: it reads the file again, which takes its time in
    // a huge file.
    if (raised.number != error::kInterrupted)
      result.point = errorFile(channels, raised, channel::kArc);
    status = report(console, device, settings, raised, result.message,
                    [&] { findErrorLine(channels, result.point); });
    if (raised.number == error::kInterrupted)
      result.interrupted = true;
    else
      result.error = raised;
  }
  // Every channel is closed, in order, whatever ended the run: each output
  // file ends with its single 0x1A.
  channels.closeAllAtEnd();
  device.setUrgentEnd(nullptr);
  if (progress) progress->finish();
  if (fault != nullptr) fault->step = nullptr;
  result.tally = console.tally();
  result.outputs = channels.closedOutputs();
  result.status = static_cast<int>(status);
  result.step = console.stepNumber();
  return result;
}

}  // namespace quelvane
