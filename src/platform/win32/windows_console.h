// The console device on a Windows console, for a process whose standard
// input and output both are one.
#pragma once

#include <memory>
#include <string_view>

#include "platform/console_device.h"

namespace quelvane {

// Raw keys from the console (processed input off, so that Ctrl+C and
// Ctrl+Break arrive as keys), text shown as UTF-16 whatever the console's
// code page, the title set to `title` until the device is destroyed, which
// gives back the modes and the title.  None when the console's modes
// cannot be taken.
std::unique_ptr<ConsoleDevice> makeWindowsConsole(std::string_view title);

}  // namespace quelvane
