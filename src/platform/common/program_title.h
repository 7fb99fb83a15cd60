// The title of a console: the executable's file name without its folder
// and its extension.
#pragma once

#include <string_view>

namespace quelvane {

// `separators` are the bytes that end a folder in `programName`: "/" on
// Linux, "\" and "/" on Windows.
std::string_view programTitle(std::string_view programName,
                              std::string_view separators);

}  // namespace quelvane
