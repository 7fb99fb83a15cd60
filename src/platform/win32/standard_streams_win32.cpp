// The working folder and the standard streams of a Windows process, and
// its command line as UTF-16.
#include <shellapi.h>
#include <windows.h>

#include "platform/command_line.h"
#include "platform/win32/wide_text.h"

namespace quelvane {

namespace {

// GetConsoleMode fails for a file or a pipe, so its success is the test; the mode itself is not
// used.
bool isConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetConsoleMode(handle, &mode);
}

// Bytes in the user's code page to a standard stream: a console gets them
// as UTF-16, whatever its own code page; a file or pipe gets the bytes.
void writeStream(DWORD which, std::string_view bytes) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || bytes.empty())
    return;
  if (isConsole(handle)) {
    const Charset charset = userCharset();
    // The code page must be the one the bytes were written in, or the console would show other
    // characters.
    const unsigned codePage = charset.kind == CharsetKind::kUtf8 ? win32::kUtf8
                              : charset.kind == CharsetKind::kShiftJis
                                  ? win32::kCp932
                                  : GetConsoleOutputCP();
    // Bytes that are invalid in the code page give no wide text; they then fall through to the
    // loop below and go out raw.
    if (std::optional<std::wstring> wide = win32::wideFrom(bytes, codePage)) {
      DWORD written;
      WriteConsoleW(handle, wide->data(), static_cast<DWORD>(wide->size()),
                    &written, nullptr);
      return;
    }
  }
  // A pipe may take less than was asked: of 10 bytes with put at 4, the last 6 go round again. A
  // put of 0 ends the loop, which could otherwise spin forever.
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
  // One block holds the array and all its strings, so a single call frees it, after the last view
  // into it is gone.
  LocalFree(wide);
  return texts;
}

// Must agree with the code page processArguments converts to.
Charset argumentCharset() { return {CharsetKind::kUtf8, "UTF-8"}; }

// Returns nothing on success, otherwise the text of the error.
std::optional<std::string> changeDirectory(const std::string& folder) {
  std::optional<std::wstring> wide = win32::wideFrom(folder, win32::kUtf8);
  if (wide && SetCurrentDirectoryW(wide->c_str())) return std::nullopt;
  // Read before any other system call can overwrite it. A folder that did not convert never
  // reached the system, so it gets a code of its own.
  const DWORD code = wide ? GetLastError() : ERROR_INVALID_NAME;
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer through this argument, hence the cast. If it
  // finds no text, the numbered message stands, such as "system error 2".
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string message = "system error " + std::to_string(code);
  if (text != nullptr) {
    std::wstring_view shown = text;
    // System texts end in a full stop and a line end: "Access is denied.\r\n" becomes "Access is
    // denied".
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

void writeStandardError(std::string_view bytes) {
  writeStream(STD_ERROR_HANDLE, bytes);
}

void writeStandardOutput(std::string_view bytes) {
  writeStream(STD_OUTPUT_HANDLE, bytes);
}

}  // namespace quelvane
