// The program's start-up and its only catcher: runs one conversion on the
// given console device and file system, reports a run-time error or a
// break, closes every channel and gives the exit status.  The report of a
// run-time error writes its error record into the settings and adds the
// message library's text for the number when there is one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/progress_line.h"
#include "platform/platform.h"
#include "run/run.h"
#include "textio/textio.h"
#include "values/values.h"

namespace quelvane {

// How a run ends, as the process's exit status.
enum class ExitStatus : int {
  kNormal = 0,           // the end prompt answered, or the console closed there
  kRuntimeError = 1,     // after a run-time error report
  kBadZone = 2,          // the zone answer is not in the zone table
  kConsoleClosed = 129,  // the console went away before the end prompt
  kInterrupted = 130,    // a break: Ctrl+C (a key or from outside), Ctrl+X
  kTerminated = 143,     // told to end by the system
};

// The exit status of a run that the console or the system ended early.
ExitStatus exitStatusOf(EndReason reason);

struct RunOptions {
  // A fault of the machine during the run shows this report's line, with
  // the step that was running.
  FaultReport* fault = nullptr;
  // Output written in blocks of 1 MiB instead of one system write a piece.
  bool bufferedWrites = false;
  // Answers given ahead of time, one for each prompt in turn; none: that
  // prompt reads the console.
  std::vector<std::optional<std::string>> answers;
  // Nothing waits for a key: the key wait of a report or a break ends at
  // once.
  bool unattended = false;
  // An output file of exactly the output's name is removed first when it
  // is a regular file.
  bool overwrite = false;
  // With bufferedWrites: the folders converted side by side on this many
  // worker threads (1: one after another), each holding at most this many
  // bytes of a folder's output.
  FolderJobs jobs;
  // The progress line, when one is shown.
  std::optional<ProgressMode> progress;
};

// How a run ended.
struct RunResult {
  int status = 0;
  std::optional<RuntimeError> error;  // the error that ended it, if one did
  EndReason reason = EndReason::kFinished;  // else why it ended
  bool interrupted = false;                 // a break ended it
  uint16_t step = 0;                        // the last step begun
  std::string message;  // the message library's text of the error, if any
  ErrorPoint point;     // the file and line the error points at
  RunTally tally;       // what the run did
  std::vector<FileChannels::ClosedOutput> outputs;  // the files it closed
};

RunResult runProgram(ConsoleDevice& device, FileSystem& fileSystem,
                     Settings& settings, const RunOptions& options);

inline int runProgram(ConsoleDevice& device, FileSystem& fileSystem,
                      Settings& settings) {
  return runProgram(device, fileSystem, settings, RunOptions{}).status;
}

// The fault report of a console showing in `charset`:
// "続行不可能なエラーが発生しました Quelvane [<step>行]" and a line end.
FaultReport faultReportFor(const Charset& charset);

// "\r\nQuelvane [<step>行]:エラー[<number>]"
std::string errorReportText(uint16_t step, uint16_t number);

}  // namespace quelvane
