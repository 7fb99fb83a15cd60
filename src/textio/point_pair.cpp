// A numeric item of the general reader is its leading blanks, dropped, then
// its bytes up to a blank, a comma, a colon or a CR: a blank completes it,
// further blanks are dropped, and then a comma or colon is consumed as its
// delimiter, a CR with an LF after it as its line end, and any other byte
// begins the next item.  The number read from it is the longest number at
// its start.  So for an item whose bytes are one plain number, the number
// and what follows it are all that the general reader looks at, and this
// reader looks at the same; NULs, end marks, quotes, other bytes after the
// number, long runs of blanks and the end of the buffered bytes it leaves
// to the general one.
#include "textio/point_pair.h"

#include <bit>
#include <cstring>

#include "textio/item_bytes.h"
#include "values/values.h"

namespace quelvane {

namespace {

// The most bytes one item of this reader spans: up to seven blanks, a
// sign, a number that ends within eight bytes, up to seven blanks after
// it, the byte after them and an LF.  Two items, and eight bytes more for
// the word that the last blank test loads.
constexpr size_t kItemBytes = 7 + 1 + 8 + 7 + 2;
constexpr size_t kPairBytes = 2 * kItemBytes + 8;
static_assert(kShortPlainBytes <= 8 + 1);

// The first byte from `p` on that is not a blank, among the next eight;
// nullptr when all eight are blanks.
const char* skipShortBlanks(const char* p) {
  constexpr uint64_t kEightBlanks = 0x2020202020202020u;
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  const uint64_t others = word ^ kEightBlanks;
  if (others == 0) return nullptr;
  const int first = std::endian::native == std::endian::little
                        ? std::countr_zero(others)
                        : std::countl_zero(others);
  return p + first / 8;
}

// One item from `p` on: its value, and where the next one begins; nullptr
// when the general reader must take it.
[[gnu::always_inline]] inline const char* plainItem(const char* p,
                                                    float& value) {
  p = skipShortBlanks(p);
  if (p == nullptr) return nullptr;
  const char* const after = readShortPlainSingle(p, value);
  if (after == nullptr) return nullptr;
  const char* next = after;
  if (*next == ' ') [[unlikely]] {
    next = skipShortBlanks(next);
    if (next == nullptr) return nullptr;
  }
  const char c = *next;
  if (c == ',' || c == ':') [[likely]]
    return next + 1;
  if (c == kCR) [[likely]]
    return next + 1 + (next[1] == kLF);
  if (next != after && c != '\0' && c != kEndOfFileMark) return next;
  return nullptr;
}

}  // namespace

bool readPlainPair(ChannelState& state, float& first, float& second) {
  const std::string_view bytes = state.available(item_location::kRead);
  if (bytes.size() < kPairBytes) return false;
  float a, b;
  const char* const end = plainItem(bytes.data(), a);
  if (end == nullptr) return false;
  const char* const end2 = plainItem(end, b);
  if (end2 == nullptr) return false;
  state.consume(static_cast<size_t>(end2 - bytes.data()));
  first = a;
  second = b;
  return true;
}

}  // namespace quelvane
