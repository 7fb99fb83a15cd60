// The Windows side of the platform: what only a Windows machine has, for
// the other modules of this folder and for the tests that drive them.
// Code above platform/ does not include it: it asks for what the process
// has through platform/process.h.
#pragma once

#include <memory>
#include <string_view>

#include "platform/console_device.h"
#include "platform/file_system.h"
#include "platform/settings.h"

namespace quelvane {

// The real file system of this machine (CreateFileW on the UTF-16 of the
// code page 932 path).  Its handles are the system's file handles.
std::unique_ptr<FileSystem> makeWin32FileSystem();

// The settings in the registry: per machine under
// HKEY_LOCAL_MACHINE\<root>\<section>, per user under the same key of
// HKEY_CURRENT_USER, the error record in HKEY_CURRENT_USER\<root>\ErrorRecord
// (texts as REG_SZ, numbers as REG_DWORD).  The program's root is
// Software\Quelvane; a test gives a key of its own.
inline constexpr std::wstring_view kRegistryRoot = L"Software\\Quelvane";
std::unique_ptr<Settings> makeRegistrySettings(
    std::wstring_view root = kRegistryRoot);

// The console device on the process's standard streams when they are a
// script: shown text in the user's character set (a console gets it as
// UTF-16), a prompt takes the next line of input and echoes it, the end of
// input is the console going away; Ctrl+C and Ctrl+Break are a break
// request, the console's close, logoff and shutdown the console going away.
std::unique_ptr<ConsoleDevice> makeScriptedConsole();

// The console device on a console window, for a process whose standard
// input and output both are one: raw keys from ReadConsoleInputW
// (processed input off, so that Ctrl+C and Ctrl+Break arrive as keys),
// text shown as UTF-16 whatever the console's code page, the title set to
// `title` until the device is destroyed, which gives back the modes and
// the title.  None when the console's modes cannot be taken.
std::unique_ptr<ConsoleDevice> makeWindowsConsole(std::string_view title);

// The console device of the window program: a top-level window of its own
// titled `title` (UTF-8), with a scrolling text area; keys from its
// messages.  None when no window can be made (no desktop).
std::unique_ptr<ConsoleDevice> makeTextWindow(std::string_view title);

// The window program where no window could be made: `script` (the
// scripted console) for the text and the lines, and the report of an
// error and a key wait in message boxes titled `title` (UTF-8) and ".EXE".
std::unique_ptr<ConsoleDevice> makeWindowlessConsole(
    std::string_view title, std::unique_ptr<ConsoleDevice> script);

}  // namespace quelvane
