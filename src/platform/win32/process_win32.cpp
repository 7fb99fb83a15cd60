// The Windows process: its command line (UTF-16), standard streams,
// working folder and devices.  The user's character set of the standard
// streams is UTF-8 (charset_win32.cpp), which holds every character of the
// command line; a console on a standard stream gets UTF-16.
#include <windows.h>
// after windows.h, whose types it uses
#include <shellapi.h>

#include <memory>

#include "platform/common/program_title.h"
#include "platform/process.h"
#include "platform/win32/console_events.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32.h"

namespace quelvane {

namespace {

using win32::console_events::isConsole;

// Bytes in the user's character set (UTF-8) to a standard stream: a
// console gets them as UTF-16, whatever its own code page; a file or pipe
// gets the bytes.
void writeStream(DWORD which, std::string_view bytes) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || bytes.empty())
    return;
  if (isConsole(handle)) {
    if (std::optional<std::wstring> wide =
            win32::wideFrom(bytes, win32::kUtf8)) {
      DWORD written;
      WriteConsoleW(handle, wide->data(), static_cast<DWORD>(wide->size()),
                    &written, nullptr);
      return;
    }
  }
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &put,
                   nullptr) ||
        put == 0)
      return;
    bytes.remove_prefix(put);
  }
}

}  // namespace

std::vector<std::string> processArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::wstring_view argument = wide[i];
    std::optional<std::string> text = win32::bytesFrom(argument, win32::kUtf8);
    if (!text) {
      // Unit by unit, an unpaired surrogate as U+FFFD.
      text.emplace();
      for (wchar_t unit : argument)
        *text += win32::bytesFrom(std::wstring_view(&unit, 1), win32::kUtf8)
                     .value_or("\xEF\xBF\xBD");
    }
    texts.push_back(std::move(*text));
  }
  LocalFree(wide);
  return texts;
}

// Windows gives a process without a standard stream no handle for it, and
// hands out no handle of a file in its place: nothing needs opening.  A
// disk missing from its drive is an error of the open, not a dialog of
// the system's.
void prepareStandardStreams() { SetErrorMode(SEM_FAILCRITICALERRORS); }

ProcessDevices openProcessDevices(std::string_view programName,
                                  bool scriptOnly) {
  ProcessDevices devices;
  if (!scriptOnly && isConsole(GetStdHandle(STD_INPUT_HANDLE)) &&
      isConsole(GetStdHandle(STD_OUTPUT_HANDLE)))
    devices.console = makeWindowsConsole(programTitle(programName, "\\/"));
  if (!devices.console) devices.console = makeScriptedConsole();
  devices.fileSystem = makeWin32FileSystem();
  devices.settings = openProcessSettings();
  return devices;
}

ProcessDevices openWindowDevices(std::string_view programName) {
  ProcessDevices devices;
  const std::string_view title = programTitle(programName, "\\/");
  devices.console = makeTextWindow(title);
  if (!devices.console)
    devices.console = makeWindowlessConsole(title, makeScriptedConsole());
  devices.fileSystem = makeWin32FileSystem();
  devices.settings = openProcessSettings();
  return devices;
}

bool showWarningBox(std::string_view title, std::string_view text) {
  const std::wstring wideTitle =
      win32::wideFrom(title, win32::kUtf8).value_or(L"quelvane");
  const std::wstring wideText =
      win32::wideFrom(text, win32::kUtf8).value_or(L"?");
  MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(),
              MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
  return true;
}

bool standardErrorIsOpen() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

std::unique_ptr<Settings> openProcessSettings() {
  return makeRegistrySettings();
}

std::optional<std::string> changeDirectory(const std::string& folder) {
  std::optional<std::wstring> wide = win32::wideFrom(folder, win32::kUtf8);
  if (wide && SetCurrentDirectoryW(wide->c_str())) return std::nullopt;
  const DWORD code = wide ? GetLastError() : ERROR_INVALID_NAME;
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string message = "system error " + std::to_string(code);
  if (text != nullptr) {
    std::wstring_view shown = text;
    while (!shown.empty() && (shown.back() == L'\r' || shown.back() == L'\n' ||
                              shown.back() == L' ' || shown.back() == L'.'))
      shown.remove_suffix(1);
    if (std::optional<std::string> utf8 = win32::bytesFrom(shown, win32::kUtf8))
      message = *utf8;
    LocalFree(text);
  }
  return message;
}

bool standardOutputIsTerminal() {
  return isConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool standardErrorIsTerminal() {
  return isConsole(GetStdHandle(STD_ERROR_HANDLE));
}

// A process has one console: both on it are the same one.
bool standardOutputSharesErrorTerminal() {
  return standardOutputIsTerminal() && standardErrorIsTerminal();
}

void writeStandardError(std::string_view bytes) {
  writeStream(STD_ERROR_HANDLE, bytes);
}

void writeStandardOutput(std::string_view bytes) {
  writeStream(STD_OUTPUT_HANDLE, bytes);
}

}  // namespace quelvane
