// quelvane's own message library on Windows: the same line of Japanese for
// every error number as on Linux, held as a string table resource (UTF-16)
// and given in code page 932, whatever the system's own code page.
#include <windows.h>

#include <cstddef>

#include "quelvane_messages.h"

extern "C" __declspec(dllexport) int quelvaneMessageText(void* library,
                                                         unsigned number,
                                                         char* buffer,
                                                         size_t size) {
  if (library == nullptr || buffer == nullptr || size == 0 || number == 0 ||
      number > 0xffff)
    return 0;
  // With no room given, LoadStringW points at the resource's own text,
  // which is not ended by a 0.
  const wchar_t* text = nullptr;
  const int units = LoadStringW(static_cast<HINSTANCE>(library), number,
                                reinterpret_cast<LPWSTR>(&text), 0);
  if (units <= 0 || text == nullptr) return 0;
  BOOL defaulted = FALSE;
  const int bytes = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, text, units,
                                        nullptr, 0, nullptr, &defaulted);
  // A cut text could end inside a character: a text too long is none.
  if (bytes <= 0 || defaulted || static_cast<size_t>(bytes) >= size) return 0;
  WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, text, units, buffer, bytes,
                      nullptr, nullptr);
  buffer[bytes] = '\0';
  return 1;
}
