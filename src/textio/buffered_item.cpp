#include "textio/file_item.h"
#include "textio/item_bytes.h"

namespace quelvane {

// The usual item, taken where it lies in the buffered bytes: blanks and
// NULs, then a run of plain bytes, then a comma, a colon or a CR, all
// within the bytes, and for a CR one byte more, where an LF would be.  The
// general reader drops the blanks and NULs, collects the run and ends the
// item at its delimiter in the same way, so the run is the item.  The
// channel moves past the delimiter and an LF after a CR; the buffer is not
// refilled (the position stays inside it), so the text stays valid.
// Every other item gives none, with nothing consumed.
std::optional<std::string_view> bufferedItem(ChannelState& state,
                                             std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\0')) ++i;
  const size_t run = kPlainBytes.runFrom(bytes, i);
  const size_t end = i + run;
  if (run == 0 || end + 1 >= bytes.size()) return std::nullopt;
  const char delimiter = bytes[end];
  if (delimiter == ',' || delimiter == ':') {
    state.consume(end + 1);
  } else if (delimiter == kCR) {
    state.consume(end + 1 + (bytes[end + 1] == kLF));
  } else {
    return std::nullopt;
  }
  return bytes.substr(i, run);
}

}  // namespace quelvane
