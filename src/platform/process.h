// The process around the run: its arguments, its standard streams, its
// working folder, and the devices it has (a console, the file system, the
// settings), each made as this system makes it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_device.h"
#include "platform/file_system.h"
#include "platform/settings.h"

namespace quelvane {

// Makes the standard streams sound, before anything opens a file: a
// standard stream that is closed would otherwise be taken by the next file
// the process opens, which would then pass for the console.
void prepareStandardStreams();

// The arguments of the process (the program's name first) as texts in the
// user's character set (userCharset()), from what main() was given.
std::vector<std::string> processArguments(int argc, char** argv);

// What the process has.
struct ProcessDevices {
  // A terminal or console window when standard input and standard output
  // both are one (and not `scriptOnly`), else the script on standard
  // input; its title is `programName` without folder and extension.
  std::unique_ptr<ConsoleDevice> console;
  std::unique_ptr<FileSystem> fileSystem;
  std::unique_ptr<Settings> settings;
};
ProcessDevices openProcessDevices(std::string_view programName,
                                  bool scriptOnly);

// The devices of the window program, which has no console: its own text
// window, titled `programName` without folder and extension, else (no
// window can be made) the script on standard input, with the reports and
// key waits in message boxes (ConsoleDevice::showsText is false).  On a
// system without windows, openProcessDevices(programName, false).
ProcessDevices openWindowDevices(std::string_view programName);

// A message box of the system's, for a program without a console: `text`
// in the user's character set, titled `title`, with the warning icon and
// an OK button; returns when it is closed.  False, and nothing shown, on a
// system without them.
bool showWarningBox(std::string_view title, std::string_view text);

// Whether standard error goes somewhere: a file, a pipe, a terminal.
bool standardErrorIsOpen();

// The settings store of this process's user alone: for the process that
// writes the record of a fault.
std::unique_ptr<Settings> openProcessSettings();

// Changes the working folder (a path in the user's character set); the
// system's message when it cannot.
std::optional<std::string> changeDirectory(const std::string& folder);

// Whether standard output is a terminal or a console window.
bool standardOutputIsTerminal();
// Whether standard error is one.
bool standardErrorIsTerminal();
// Whether standard output and standard error are the same terminal.
bool standardOutputSharesErrorTerminal();
void writeStandardError(std::string_view bytes);
void writeStandardOutput(std::string_view bytes);

}  // namespace quelvane
