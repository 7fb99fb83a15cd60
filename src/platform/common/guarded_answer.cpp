#include "platform/common/guarded_answer.h"

#include <algorithm>
#include <cstring>

namespace quelvane {

namespace {

// Bytes after the library's buffer that it must leave as they are: a
// library that writes past its buffer has overwritten the text's end as
// well, and gives none.
constexpr size_t kGuardBytes = 1024;
constexpr unsigned char kGuardByte = 0xA5;

}  // namespace

std::optional<std::string> askGuarded(MessageEntry entry, void* library,
                                      unsigned number) {
  // One array, the buffer and its guard behind it, so that a write past
  // the buffer stays inside what the check below reads.
  static char space[kMessageBufferBytes + kGuardBytes];
  std::memset(space, 0, kMessageBufferBytes);
  std::memset(space + kMessageBufferBytes, kGuardByte, kGuardBytes);
  const bool given = entry(library, number, space, kMessageBufferBytes) != 0;
  const bool guardKept = std::all_of(
      space + kMessageBufferBytes, space + sizeof space,
      [](char byte) { return static_cast<unsigned char>(byte) == kGuardByte; });
  if (!given || !guardKept) return std::nullopt;
  // A library that fills the whole buffer still gives a text that ends.
  space[kMessageBufferBytes - 1] = '\0';
  return std::string(space);
}

}  // namespace quelvane
