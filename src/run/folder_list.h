// The folder list: the file in the working folder that names the folders
// to convert, one per line.
#pragma once

#include <string_view>

namespace quelvane {

inline constexpr std::string_view kFolderListName = "folder_name.txt";

}  // namespace quelvane
