// The program's start-up and its only catcher: runs one conversion on the
// given console device and file system, reports a run-time error or a
// break, closes every channel and gives the exit status.  The report of a
// run-time error writes its error record into the settings and adds the
// message library's text for the number when there is one.
#pragma once

#include <string>

#include "platform/platform.h"

namespace quelvane {

// How a run ends, as the process's exit status.
enum class ExitStatus : int {
  kNormal = 0,        // the end prompt answered, or the console closed there
  kRuntimeError = 1,  // after a run-time error report
  kBadZone = 2,       // the zone answer is not in the zone table
  kInterrupted = 130  // a break, or the console closed before the end prompt
};

int runProgram(ConsoleDevice& device, FileSystem& fileSystem,
               Settings& settings);

// "\r\nQuelvane [<step>行]:エラー[<number>]"
std::string errorReportText(uint16_t step, uint16_t number);

}  // namespace quelvane
