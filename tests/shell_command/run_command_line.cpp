// A stand-in for the shell starting a folder verb's command, for the
// installer's test: the one argument is the command line as the registry
// holds it, with the folder put in for %1, and it is started as it is with
// CreateProcessW (the program named by its first, quoted part; the started
// program splits the rest itself).  This program ends with the started
// one's exit status, or 255 when it cannot start it.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 255;
  // CreateProcessW may write into the command line it is given.
  std::wstring line = argv[1];
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process))
    return 255;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 255;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
