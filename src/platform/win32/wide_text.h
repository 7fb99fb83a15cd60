// Texts between the program's code page 932 bytes, UTF-8 and the UTF-16
// of the Windows calls, by the system's own tables.  A byte sequence that
// is not valid in its code page, or a character that the target cannot
// hold, is no text: nothing is replaced by a look-alike ("best fit") or a
// default character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelvane::win32 {

inline constexpr unsigned kCp932 = 932;
inline constexpr unsigned kUtf8 = 65001;

std::optional<std::wstring> wideFrom(std::string_view bytes, unsigned codePage);
std::optional<std::string> bytesFrom(std::wstring_view wide, unsigned codePage);

}  // namespace quelvane::win32
