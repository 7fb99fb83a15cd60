// A helper of the window tests, a console program of the system's:
//
//   window_probe texts TITLE
//     prints the text of the top-level window titled TITLE and of each of
//     its child windows, one "class<TAB>text" line each (UTF-8).
//   window_probe end-session TITLE query|end
//     ends the user's session for the window titled TITLE as the system
//     does: "query" sends WM_QUERYENDSESSION first and goes on only when
//     the window answers yes, "end" sends WM_ENDSESSION alone (a session
//     ended without asking); once WM_ENDSESSION has returned, the window's
//     process is ended at once, with status 99.  Prints what was answered.
//   window_probe refuse-window HOOK_DLL PROGRAM [ARGUMENT...]
//     runs PROGRAM (its standard streams are this program's) while the
//     hook of the system's in HOOK_DLL refuses the making of its text
//     window, and ends with PROGRAM's exit status.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  char bytes[4096];
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes,
                                       sizeof bytes, nullptr, nullptr);
  return size > 0 ? std::string(bytes, static_cast<size_t>(size - 1)) : "";
}

// A window's text and class, as one line.
void printWindow(HWND window) {
  wchar_t name[256] = {};
  wchar_t text[4096] = {};
  GetClassNameW(window, name, 256);
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
  std::string shown = utf8(text);
  // One line each: the text's line ends as "\n".
  std::string line;
  for (char c : shown) {
    if (c == '\r') continue;
    line += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  std::printf("%s\t%s\n", utf8(name).c_str(), line.c_str());
}

BOOL CALLBACK printChild(HWND window, LPARAM) {
  printWindow(window);
  return TRUE;
}

int texts(const wchar_t* title) {
  HWND window = FindWindowW(nullptr, title);
  if (window == nullptr) return 1;
  printWindow(window);
  EnumChildWindows(window, printChild, 0);
  return 0;
}

int endSession(const wchar_t* title, bool query) {
  HWND window = FindWindowW(nullptr, title);
  if (window == nullptr) return 1;
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return 1;
  DWORD_PTR answer = 0;
  if (query) {
    const LRESULT sent =
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                            SMTO_NORMAL, 10000, &answer);
    std::printf("query %s %lu\n", sent ? "answered" : "unanswered",
                static_cast<unsigned long>(answer));
    if (!sent || !answer) return 2;
  }
  const LRESULT sent =
      SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                          SMTO_NORMAL, 10000, &answer);
  TerminateProcess(process, 99);
  std::printf("end %s\n", sent ? "answered" : "unanswered");
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  return 0;
}

int refuseWindow(int count, wchar_t** arguments) {
  HMODULE hook = LoadLibraryW(arguments[2]);
  if (hook == nullptr) return 1;
  auto procedure = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(GetProcAddress(hook, "refuseWindowHook")));
  if (procedure == nullptr) return 1;
  HHOOK installed = SetWindowsHookExW(WH_CBT, procedure, hook, 0);
  if (installed == nullptr) return 1;
  std::wstring line;
  for (int i = 3; i < count; ++i) {
    if (i > 3) line += L' ';
    line += L'"';
    line += arguments[i];
    line += L'"';
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(arguments[3], line.data(), nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &startup, &started))
    return 1;
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  UnhookWindowsHookEx(installed);
  return static_cast<int>(status);
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
  const std::wstring command = count > 1 ? arguments[1] : L"";
  if (command == L"texts" && count == 3) return texts(arguments[2]);
  if (command == L"end-session" && count == 4)
    return endSession(arguments[2], std::wstring(arguments[3]) == L"query");
  if (command == L"refuse-window" && count >= 4)
    return refuseWindow(count, arguments);
  std::fprintf(stderr, "usage: window_probe texts|end-session|refuse-window\n");
  return 2;
}
