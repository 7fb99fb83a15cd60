// The run driver's folder list and step numbers.  The numbers between
// the steps belong to the header (13 to 67) and the layers (77 to 319), or
// to no step at all.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelvane {
inline constexpr std::string_view kFolderListName = "folder_name.txt";
}  // namespace quelvane

namespace quelvane::step {

inline constexpr uint16_t kBanner1 = 3;
inline constexpr uint16_t kBanner2 = 4;
inline constexpr uint16_t kZonePrompt = 5;
inline constexpr uint16_t kNamePrompt = 6;
inline constexpr uint16_t kOpenFolderList = 11;
inline constexpr uint16_t kCreateMif = 12;
inline constexpr uint16_t kCreateMid = 70;
inline constexpr uint16_t kTestListEnd = 72;
inline constexpr uint16_t kReadFolderLine = 73;
inline constexpr uint16_t kShowFolder = 74;
inline constexpr uint16_t kNextFolder = 322;
inline constexpr uint16_t kEndPrompt = 327;
inline constexpr uint16_t kCloseChannels = 328;
inline constexpr uint16_t kEndRun = 330;

}  // namespace quelvane::step
