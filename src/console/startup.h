// The program's start-up and its only catcher: runs one conversion on the
// given console device and file system, reports a run-time error or a
// break, closes every channel and gives the exit status.
#pragma once

#include <string>

#include "platform/platform.h"

namespace quelvane {

// How a run ends, as the process's exit status.
enum class ExitStatus : int {
  kNormal = 0,           // the end prompt answered, or the console closed there
  kRuntimeError = 1,     // after a run-time error report
  kBadZone = 2,          // the zone answer is not in the zone table
  kConsoleClosed = 129,  // the console went away before the end prompt
  kInterrupted = 130,    // a break: Ctrl+C, SIGINT, Ctrl+X
  kTerminated = 143,     // SIGTERM
};

// With a `fault` report, a fault of the machine during the run shows its
// line with the step that was running.
int runProgram(ConsoleDevice& device, FileSystem& fileSystem,
               FaultReport* fault = nullptr);

// The fault report of a console showing in `charset`:
// "続行不可能なエラーが発生しました Quelvane [<step>行]" and a line end.
FaultReport faultReportFor(const Charset& charset);

// "\r\nQuelvane [<step>行]:エラー[<number>]"
std::string errorReportText(uint16_t step, uint16_t number);

}  // namespace quelvane
