// The four fixed channel numbers of a run.
#pragma once

namespace quelvane::channel {

inline constexpr int kFolderList = 1;  // folder_name.txt, read line by line
inline constexpr int kMif = 2;         // the .mif file: header and objects
inline constexpr int kArc = 3;         // the arc file of the current layer
inline constexpr int kMid = 4;         // the .mid file: one row per object

}  // namespace quelvane::channel
