#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace quelvane::win32 {

std::optional<std::wstring> wideFrom(std::string_view bytes,
                                     unsigned codePage) {
  if (bytes.empty()) return std::wstring();
  if (bytes.size() > INT_MAX / 2) return std::nullopt;
  const int size = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS,
                                        bytes.data(), size, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                      wide.data(), units);
  return wide;
}

std::optional<std::string> bytesFrom(std::wstring_view wide,
                                     unsigned codePage) {
  if (wide.empty()) return std::string();
  if (wide.size() > INT_MAX / 4) return std::nullopt;
  const int units = static_cast<int>(wide.size());
  // UTF-8 has no default character: an unpaired surrogate is refused by
  // WC_ERR_INVALID_CHARS instead.
  const bool utf8 = codePage == kUtf8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  BOOL* usedDefault = utf8 ? nullptr : &defaulted;
  const int bytes = WideCharToMultiByte(codePage, flags, wide.data(), units,
                                        nullptr, 0, nullptr, usedDefault);
  if (bytes <= 0 || defaulted) return std::nullopt;
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, flags, wide.data(), units, out.data(), bytes,
                      nullptr, usedDefault);
  if (defaulted) return std::nullopt;
  // A character without a mapping that the code page's tables give back as
  // another one is a best fit all the same: it must come back unchanged.
  if (!utf8) {
    std::optional<std::wstring> back = wideFrom(out, codePage);
    if (!back || *back != wide) return std::nullopt;
  }
  return out;
}

}  // namespace quelvane::win32
