// The program's start-up and its only catcher: runs one conversion on the
// given console device and file system, reports a run-time error or a
// break, closes every channel and gives the exit status.
#pragma once

#include <string>

#include "platform/console_device.h"
#include "platform/file_system.h"
#include "values/runtime_error.h"

namespace quelvane {

int runProgram(ConsoleDevice& device, FileSystem& fileSystem);

// "\r\nQuelvane [<step>行]:エラー[<number>]"
std::string errorReportText(uint16_t step, uint16_t number);

}  // namespace quelvane
