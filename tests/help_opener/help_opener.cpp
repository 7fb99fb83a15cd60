// A stand-in for the system's viewer of HTML pages, for the window tests:
// a program without a window or a console that writes the command line
// it was started with (UTF-8) into the file that the environment's
// QUELVANE_OPENED names, and ends.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR line, int) {
  wchar_t path[MAX_PATH * 2];
  const DWORD length = GetEnvironmentVariableW(L"QUELVANE_OPENED", path,
                                               sizeof path / sizeof *path);
  if (length == 0 || length >= sizeof path / sizeof *path) return 1;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  char bytes[MAX_PATH * 8];
  const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes,
                                       sizeof bytes, nullptr, nullptr);
  DWORD written = 0;
  if (size > 1) WriteFile(file, bytes, size - 1, &written, nullptr);
  CloseHandle(file);
  return 0;
}
