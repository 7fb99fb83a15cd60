// A numeric item of the general reader is its leading blanks, dropped, then
// its bytes up to a blank, a comma, a colon or a CR: a blank completes it,
// further blanks are dropped, and then a comma or colon is consumed as its
// delimiter, a CR with an LF after it as its line end, and any other byte
// begins the next item.  The number read from it is the longest number at
// its start.  So for an item whose bytes are one plain number, the number
// and what follows it are all that the general reader looks at, and this
// reader looks at the same; NULs, end marks, quotes, other bytes after the
// number and the end of the buffered bytes it leaves to the general one.
#include "textio/point_pair.h"

#include <bit>
#include <cstring>

#include "textio/item_bytes.h"
#include "values/values.h"

namespace quelvane {

namespace {

// A plain number longer than this is left to the general reader, which
// knows the longest item.
constexpr size_t kMaxQuickItemBytes = 64;

// The first byte from `i` on that is not a blank, eight bytes at a time.
size_t skipBlanks(std::string_view bytes, size_t i) {
  constexpr uint64_t kEightBlanks = 0x2020202020202020u;
  if constexpr (std::endian::native == std::endian::little) {
    while (bytes.size() - i >= sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      const uint64_t others = word ^ kEightBlanks;
      if (others != 0)
        return i + static_cast<size_t>(std::countr_zero(others)) / 8;
      i += sizeof word;
    }
  }
  while (i < bytes.size() && bytes[i] == ' ') ++i;
  return i;
}

// One item from `i` on: its value, and where the next one begins; 0 when
// the general reader must take it.  Flattened, so that the number's reading
// is inlined here (in a build that optimises across files): the call, with
// its saved registers, cost about a tenth of the item.
[[gnu::flatten]] size_t plainItem(std::string_view bytes, size_t i,
                                  float& value) {
  i = skipBlanks(bytes, i);
  const size_t length = readPlainSingle(bytes.substr(i), value);
  if (length == 0 || length > kMaxQuickItemBytes) return 0;
  const size_t after = i + length;
  const size_t next = skipBlanks(bytes, after);
  // One byte more than the delimiter, where an LF after a CR would be.
  if (next + 1 >= bytes.size()) return 0;
  const char c = bytes[next];
  if (c == ',' || c == ':') return next + 1;
  if (c == kCR) return next + 1 + (bytes[next + 1] == kLF);
  if (next != after && c != '\0' && c != kEndOfFileMark) return next;
  return 0;
}

}  // namespace

bool readPlainPair(ChannelState& state, float& first, float& second) {
  const std::string_view bytes = state.available(item_location::kRead);
  float a, b;
  const size_t end = plainItem(bytes, 0, a);
  if (end == 0) return false;
  const size_t end2 = plainItem(bytes, end, b);
  if (end2 == 0) return false;
  state.consume(end2);
  first = a;
  second = b;
  return true;
}

}  // namespace quelvane
