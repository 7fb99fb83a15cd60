#include "textio/file_item.h"
#include "textio/item_bytes.h"

namespace quelvane {

// The usual item, taken where it lies in the buffered bytes: blanks and
// NULs, then a run of plain bytes, then its end, all within the bytes:
//   - a comma, a colon, or a CR (with one byte more, where an LF would be),
//     which ends the item and is consumed with it;
//   - for a numeric item, blanks, which complete it, and then one of those
//     delimiters, consumed too, or any other byte but a NUL and the end
//     mark, which begins the next item.
// The general reader drops the blanks and NULs, collects the run and ends
// the item in the same way, so the run is the item.  The channel moves past
// what is consumed; the buffer is not refilled (the position stays inside
// it), so the text stays valid.  Every other item gives none, with nothing
// consumed.
std::optional<std::string_view> bufferedItem(ChannelState& state,
                                             std::string_view bytes,
                                             bool numeric) {
  size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\0')) ++i;
  const size_t run = kPlainBytes.runFrom(bytes, i);
  if (run == 0) return std::nullopt;
  size_t end = i + run;
  bool complete = false;
  if (numeric) {
    while (end < bytes.size() && bytes[end] == ' ') ++end;
    complete = end != i + run;
  }
  if (end + 1 >= bytes.size()) return std::nullopt;
  const char next = bytes[end];
  if (next == ',' || next == ':') {
    state.consume(end + 1);
  } else if (next == kCR) {
    state.consume(end + 1 + (bytes[end + 1] == kLF));
  } else if (complete && next != '\0' && next != kEndOfFileMark) {
    state.consume(end);
  } else {
    return std::nullopt;
  }
  return bytes.substr(i, run);
}

}  // namespace quelvane
