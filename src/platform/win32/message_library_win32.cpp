// The message library on Windows: quelvane-messages.dll in a folder given
// as UTF-8 (the registry's REG_SZ values, the program's own folder).
//
// The library is code from outside that the run must survive: it is never
// loaded into the process of the run (its start-up code could change the
// floating-point state of the run's thread, its faults would be the run's).
// A fresh process of the program, started with the library's path and the
// number, loads it by its full path only (never through the search path,
// with its own folder and the system's folder as the only places for what
// it needs itself), asks it, and writes the text and a 0 byte to its
// standard output, a pipe that is the only handle it inherits.  A library
// that ends that process, crashes it, writes past its buffer or gives no
// answer within the time limit gives no text; the process is killed with
// whatever it started.
#include <windows.h>
// after windows.h, whose types it uses
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/common/guarded_answer.h"
#include "platform/message_library.h"
#include "platform/win32/console_events.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32.h"

namespace quelvane {

namespace {

constexpr wchar_t kLibraryFile[] = L"quelvane-messages.dll";
// "C:\..." or "\\server\share\...": a folder that does not depend on the
// working folder or the working drive.
bool isAbsolute(std::wstring_view folder) {
  if (folder.size() >= 3 && folder[1] == L':' &&
      (folder[2] == L'\\' || folder[2] == L'/'))
    return true;
  return folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') &&
         (folder[1] == L'\\' || folder[1] == L'/');
}

std::optional<std::wstring> programPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(),
                                            static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() > 32768) return std::nullopt;
    path.resize(path.size() * 2);
  }
}

// A command line argument as CommandLineToArgvW reads it back: in double
// quotes, a quote escaped, the backslashes before a quote doubled.
void appendQuoted(std::wstring& line, std::wstring_view argument) {
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The console's events that end the wait for an answer, taken, as the
// outcome of a console's wait; kDone when none has come.
ConsoleDevice::Outcome takeEndingEvent() {
  namespace events = win32::console_events;
  if (!events::anyPending()) return ConsoleDevice::Outcome::kDone;
  const unsigned taken = events::take(events::kBreak | events::kClosed);
  if (taken & events::kClosed) return ConsoleDevice::Outcome::kClosed;
  if (taken & events::kBreak) return ConsoleDevice::Outcome::kBreak;
  return ConsoleDevice::Outcome::kDone;
}

// Reads the fresh process's answer until it is whole (its 0 byte has
// come), the pipe ends, it grows past the buffer, the time limit passes or
// the console's break or close ends the wait.
MessageText readAnswer(HANDLE pipe, HANDLE process) {
  MessageText result;
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + kMessageAnswerLimit;
  for (;;) {
    result.end = takeEndingEvent();
    if (result.end != ConsoleDevice::Outcome::kDone) return result;
    DWORD waiting = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr))
      return result;  // the process ended and the pipe with it
    if (waiting > 0) {
      char chunk[kMessageBufferBytes + 1];
      DWORD got = 0;
      if (!ReadFile(pipe, chunk, std::min<DWORD>(waiting, sizeof chunk), &got,
                    nullptr) ||
          got == 0)
        return result;
      answer.append(chunk, got);
      const size_t end = answer.find('\0');
      if (end != std::string::npos) {
        if (end < kMessageBufferBytes) result.text = answer.substr(0, end);
        return result;
      }
      if (answer.size() >= kMessageBufferBytes) return result;
      continue;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return result;
    // The pipe cannot be waited on: the process's end can, a little at a
    // time, while the answer comes.
    WaitForSingleObject(
        process, static_cast<DWORD>(std::min<long long>(left.count(), 10)));
  }
}

// Asks a fresh process of the program for the text of `number` from the
// library at `path`.
MessageText askFreshProcess(const std::wstring& path, unsigned number) {
  const std::optional<std::wstring> program = programPath();
  if (!program) return {};
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return {};
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  std::wstring line;
  appendQuoted(line, *program);
  line += L' ';
  line.append(kMessageTextArgument.begin(), kMessageTextArgument.end());
  line += L' ';
  appendQuoted(line, path);
  line += L' ' + std::to_wstring(number);

  // Only the pipe is inherited, whatever else of the run is inheritable.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string attributes(size, '\0');
  auto* list =
      reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  const bool listed =
      InitializeProcThreadAttributeList(list, 1, 0, &size) &&
      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                &writeEnd, sizeof writeEnd, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdOutput = writeEnd;
  startup.lpAttributeList = listed ? list : nullptr;
  // A job that kills the process, and what it starts, when it is closed.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                            sizeof limits);
  }
  PROCESS_INFORMATION process{};
  const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED |
                      (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  const bool started =
      CreateProcessW(program->c_str(), line.data(), nullptr, nullptr, TRUE,
                     flags, nullptr, nullptr, &startup.StartupInfo, &process);
  if (listed) DeleteProcThreadAttributeList(list);
  CloseHandle(writeEnd);
  MessageText text;
  if (started) {
    if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    text = readAnswer(readEnd, process.hProcess);
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (job != nullptr) CloseHandle(job);
  CloseHandle(readEnd);
  return text;
}

// The one place where a message library is loaded, which runs only in the
// fresh process: the raw text of its buffer, when it gives one and leaves
// what lies past its buffer as it was.
std::optional<std::string> textFromLibrary(const std::wstring& path,
                                           unsigned number) {
  HMODULE library = LoadLibraryExW(
      path.c_str(), nullptr,
      LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return std::nullopt;
  std::optional<std::string> text;
  const auto entry = reinterpret_cast<MessageEntry>(reinterpret_cast<void*>(
      GetProcAddress(library, std::string(kMessageEntryName).c_str())));
  if (entry != nullptr) text = askGuarded(entry, library, number);
  FreeLibrary(library);
  return text;
}

}  // namespace

MessageText lookUpMessageTextIn(std::string_view folder, unsigned number) {
  if (folder.empty() || folder.size() > kMaxMessageFolderBytes) return {};
  std::optional<std::wstring> path = win32::wideFrom(folder, win32::kUtf8);
  if (!path || !isAbsolute(*path) || path->find(L'\0') != std::wstring::npos)
    return {};
  if (path->back() != L'\\' && path->back() != L'/') *path += L'\\';
  *path += kLibraryFile;
  MessageText found = askFreshProcess(*path, number);
  if (found.text) {
    std::string_view given = *found.text;
    given = given.substr(0, given.find_first_of("\r\n"));
    if (given.empty())
      found.text.reset();
    else
      found.text = std::string(given);
  }
  return found;
}

std::optional<std::string> programLibraryFolder() {
  std::optional<std::wstring> path = programPath();
  if (!path) return std::nullopt;
  const size_t slash = path->find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::nullopt;
  return win32::bytesFrom(path->substr(0, slash), win32::kUtf8);
}

namespace {

// The fresh process's side, from its UTF-16 arguments.
[[noreturn]] void answerMessageQuestion(const std::wstring& libraryPath,
                                        const std::wstring& numberText) {
  unsigned long number = 0;
  bool valid = !numberText.empty() && numberText.size() <= 5;
  for (wchar_t c : numberText) {
    if (c < L'0' || c > L'9') valid = false;
    number = number * 10 + static_cast<unsigned long>(c - L'0');
  }
  // A library that crashes ends this process without the system's dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  std::string answer;
  if (valid && number <= 0xFFFF && isAbsolute(libraryPath)) {
    if (std::optional<std::string> text =
            textFromLibrary(libraryPath, static_cast<unsigned>(number)))
      answer = *text + '\0';
  }
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (!answer.empty() && out != nullptr && out != INVALID_HANDLE_VALUE)
    WriteFile(out, answer.data(), static_cast<DWORD>(answer.size()), &written,
              nullptr);
  ExitProcess(0);
}

}  // namespace

// The question is read from the UTF-16 command line, which holds the
// library's path whole; `argv` (in the system's code page) does not.
void answerIfMessageQuestion(int, char**) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return;
  const std::wstring question(kMessageTextArgument.begin(),
                              kMessageTextArgument.end());
  if (count == 4 && question == arguments[1])
    answerMessageQuestion(arguments[2], arguments[3]);
  LocalFree(arguments);
}

}  // namespace quelvane
