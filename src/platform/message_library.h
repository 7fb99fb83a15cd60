// The message library: a shared library, installed apart from the program,
// that gives a one-line text (code page 932) for an error number.  The
// setting "Folder" of the section "MessageLibrary" names its folder, per
// machine and per user; the library in it is always a file of one fixed
// name (the system's own: messageTextIn() knows it), loaded by its absolute
// path, so that no other library and no library of the working folder is
// ever loaded.
//
// Its one entry point, C linkage:
//   int quelvaneMessageText(void* library, unsigned number, char* buffer,
//                           size_t size);
// `library` is the library's own handle (as the system gave it), `buffer` has
// room for `size` bytes; it answers non-zero when it has put the text of
// `number` in the buffer, ended by a 0 byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/settings.h"

namespace quelvane {

inline constexpr std::string_view kMessageLibrarySection = "MessageLibrary";
inline constexpr std::string_view kMessageLibraryFolderName = "Folder";
inline constexpr std::string_view kMessageEntryName = "quelvaneMessageText";
using MessageEntry = int (*)(void* library, unsigned number, char* buffer,
                             size_t size);

// A longer folder text is not looked in.
inline constexpr size_t kMaxMessageFolderBytes = 247;
inline constexpr size_t kMessageBufferBytes = 260;

// The text of `number` from the library in `folder`, loaded for the
// question and unloaded at once.  None when the folder is not an absolute
// path or is longer than kMaxMessageFolderBytes, when the library or its
// entry point is not found, or when it has no text (or an empty one) for
// the number.  The text ends at its first line end.
std::optional<std::string> messageTextIn(std::string_view folder,
                                         unsigned number);

// The message text of `number`: from the library of the per-machine
// folder setting, else from that of the per-user one (which counts only
// when the store is the user's own, see Settings::userText); none when
// neither gives a text.  The order is the same on every system
// (platform/common/message_lookup.cpp).
std::optional<std::string> lookUpMessageText(Settings& settings,
                                             unsigned number);

}  // namespace quelvane
